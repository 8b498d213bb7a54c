/*
 * Drives the download window through one update run: a check of every channel, a download by a
 * worker, then the choice to apply, with at most one call to the view's End. Events from the
 * engine (OnChecked, OnFileProgress, OnWorkerEnded) and from the user or the clock (OnButton,
 * OnCloseRequest, OnTimeLimit) move the flags checking_, worker_running_, close_pending_ and
 * ended_. Each of these events picks the button and status the view shows. The per-channel failed_
 * flags are atomics, so a channel error and a cancel can overlap. A no-question run presses its
 * final button itself.
 */
#include "client/update/download_flow.h"

#include "olvex/update/update_check_failure.h"

namespace olvex {

DownloadFlow::DownloadFlow(DownloadView& view, DownloadRunKind kind, bool no_question,
                           bool restricted)
    : view_(view), kind_(kind), no_question_(no_question), restricted_(restricted) {}

void DownloadFlow::SetChannelExists(UpdateChannel channel, bool exists) {
    exists_[ChannelIndex(channel)] = exists;
}

bool DownloadFlow::ChannelExists(UpdateChannel channel) const {
    return exists_[ChannelIndex(channel)];
}

void DownloadFlow::ResetChannels() {
    for (auto& flag : failed_)
        flag.store(false);
}

void DownloadFlow::SetChannelAddress(UpdateChannel channel, std::string address) {
    addresses_[ChannelIndex(channel)] = std::move(address);
}

void DownloadFlow::Problem(const std::string& text) {
    // Because the flag is exchanged, only the first problem text of a run reaches the view, even
    // from overlapping callers.
    if (!problem_reported_.exchange(true))
        view_.ReportProblem(text);
}

namespace {

// Whether the channels' checks together offer at least one file of at
// least one byte.
bool OffersAnything(const std::vector<ChannelCheck>& checks) {
    // Totals are summed over all checks. For example, checks of 0 files/0 bytes and 2 files/5000
    // bytes offer something, while a single check of 1 file/0 bytes does not.
    long count = 0;
    long bytes = 0;
    for (const ChannelCheck& check : checks) {
        count += check.count;
        bytes += check.bytes;
    }
    return count >= 1 && bytes >= 1;
}

}  // namespace

const ChannelCheck* DownloadFlow::FailedCheck(const std::vector<ChannelCheck>& checks) {
    std::size_t i = 0;
    for (const ChannelCheck& check : checks) {
        // There is one check per existing channel, in channel order, so i skips absent channels to
        // pair each check with its address. With exists_ = {true, false, true}, the second check
        // belongs to channel index 2.
        while (i < kUpdateChannelCount && !exists_[i])
            ++i;
        // A negative count marks a failed check, and only the first one is reported. Checks beyond
        // the existing channels get an empty address.
        if (check.count < 0) {
            Problem(CheckProblemText(i < kUpdateChannelCount ? addresses_[i] : std::string(),
                                     check.error));
            return &check;
        }
        ++i;
    }
    return nullptr;
}

void DownloadFlow::OnChannelError(UpdateChannel channel, const std::string& text) {
    // Marked first: a cancel or a time limit that comes meanwhile finds the
    // channel failed, and nothing of it is applied either way.
    const bool failed_before = failed_[ChannelIndex(channel)].exchange(true);
    if (!failed_before)
        Problem(text);
}

void DownloadFlow::MarkFailed(UpdateChannel channel) {
    failed_[ChannelIndex(channel)].store(true);
}

bool DownloadFlow::IsFailed(UpdateChannel channel) const {
    return failed_[ChannelIndex(channel)].load();
}

bool DownloadFlow::AnyExistingFailed() const {
    for (std::size_t i = 0; i < kUpdateChannelCount; ++i) {
        if (exists_[i] && failed_[i].load())
            return true;
    }
    return false;
}

bool DownloadFlow::AllExistingFailed() const {
    // With no existing channel at all, this answers true.
    for (std::size_t i = 0; i < kUpdateChannelCount; ++i) {
        if (exists_[i] && !failed_[i].load())
            return false;
    }
    return true;
}

void DownloadFlow::SetButton(DownloadButton button) {
    button_ = button;
    view_.ShowButton(button);
}

void DownloadFlow::Open() {
    SetButton(DownloadButton::kClose);
    view_.ShowStatus(DownloadStatus::kReady, {});
}

void DownloadFlow::BeginCheck() {
    SetButton(DownloadButton::kCancel);
    view_.ShowStatus(DownloadStatus::kChecking, {});
    // A run that asks nothing hides the Next control at once.
    if (no_question_)
        view_.ShowNext(false);
    apply_decision_ = false;
    checking_ = true;
}

void DownloadFlow::BeginSilentCheck() {
    // A silent check changes nothing on screen and only sets the flags that OnSilentChecked reads.
    apply_decision_ = false;
    checking_ = true;
}

void DownloadFlow::AbandonCheck() {
    checking_ = false;
    check_abandoned_ = true;
    update_failed_ = true;
}

void DownloadFlow::OnChecked(const std::vector<ChannelCheck>& checks) {
    // A late answer to an abandoned check, or one arriving after the window ended, is ignored.
    if (check_abandoned_ || ended_)
        return;
    checking_ = false;
    if (const ChannelCheck* failed = FailedCheck(checks)) {
        view_.ShowStatus(DownloadStatus::kCheckFailed, CheckFailureCause(failed->error));
        SetButton(DownloadButton::kClose);
        // Pressing the Close button here ends the run: apply_decision_ was cleared when the check
        // began.
        if (no_question_)
            OnButton();
        return;
    }
    check_done_ = true;
    if (!OffersAnything(checks)) {
        view_.ShowStatus(DownloadStatus::kUpToDate, {});
        SetButton(DownloadButton::kClose);
        if (no_question_)
            OnButton();
        return;
    }
    view_.ShowStatus(DownloadStatus::kDownloading, {});
    // The flag is set before the worker starts, because OnWorkerEnded does nothing while it is
    // false.
    worker_running_ = true;
    view_.StartWorker();
    SetButton(DownloadButton::kCancel);
    view_.ShowProgress(true);
}

void DownloadFlow::OnSilentChecked(const std::vector<ChannelCheck>& checks) {
    if (check_abandoned_ || ended_)
        return;
    checking_ = false;
    apply_decision_ = false;
    // A failed check is no check: "lastupdate" stays, and the next daily
    // start tries again.
    if (FailedCheck(checks)) {
        Finish();
        return;
    }
    check_done_ = true;
    if (!OffersAnything(checks)) {
        Finish();
        return;
    }
    worker_running_ = true;
    view_.StartWorker();
}

void DownloadFlow::OnUpdateBegin(UpdateChannel channel, std::int64_t total_bytes) {
    total_bytes_[ChannelIndex(channel)] = total_bytes;
    // Each new total also zeroes the received count, so OnFileFinished compares against this
    // update only.
    received_bytes_[ChannelIndex(channel)] = 0;
}

void DownloadFlow::OnFileProgress(const std::string& file) {
    current_file_ = file;
    view_.ShowStatus(DownloadStatus::kDownloadingFile, file);
    // Once cancelled, a late progress report must not offer Cancel again.
    if (!AnyExistingFailed())
        SetButton(DownloadButton::kCancel);
}

void DownloadFlow::OnFileFinished(UpdateChannel channel, std::int64_t size) {
    const std::size_t i = ChannelIndex(channel);
    received_bytes_[i] += size;
    // With a total of 3000 bytes, files of 1000 and 2000 bytes reach equality on the second file.
    // A total of 0 never shows the files as received.
    if (total_bytes_[i] > 0 && received_bytes_[i] == total_bytes_[i]) {
        view_.ShowStatus(DownloadStatus::kFilesReceived, {});
        if (!AnyExistingFailed())
            SetButton(DownloadButton::kClose);
    }
}

void DownloadFlow::OnUpdateProgress() {
    if (!AnyExistingFailed())
        SetButton(DownloadButton::kCancel);
}

void DownloadFlow::OnWorkerEnded() {
    // The guard makes a second end report for the same worker do nothing.
    if (!worker_running_)
        return;
    worker_running_ = false;
    view_.ShowStatus(DownloadStatus::kStopping, {});
    view_.ShowProgress(false);
    // A close asked for while the worker ran ends the run now as a failure, without asking to
    // apply.
    if (close_pending_) {
        apply_decision_ = false;
        update_failed_ = true;
        Finish();
        return;
    }
    if (AnyExistingFailed()) {
        // One channel's error keeps every channel's downloads from being applied.
        apply_decision_ = false;
        update_failed_ = true;
        view_.ShowStatus(DownloadStatus::kCancelled, {});
        SetButton(DownloadButton::kClose);
    } else {
        // ConfirmApply is told whether it may ask, and its answer becomes the apply decision.
        apply_decision_ = view_.ConfirmApply(!no_question_);
        if (automatic_apply()) {
            if (apply_decision_)
                view_.StartUpdateUtility();
            Finish();
            return;
        }
        view_.ShowStatus(DownloadStatus::kRestartNeeded, {});
        SetButton(apply_decision_ ? DownloadButton::kApply : DownloadButton::kClose);
        // Through OnButton this presses Apply, which starts the update utility and finishes.
        if (apply_decision_ && no_question_)
            OnButton();
    }
    // Only the failed flags are cleared; exists_ and addresses_ stay for a later run.
    ResetChannels();
    // Finish does nothing a second time, so a run already ended by OnButton is unaffected.
    if (no_question_ || automatic_apply())
        Finish();
}

void DownloadFlow::CancelChannels() {
    // Marking every channel failed is what makes the worker's later end count as a failure in
    // OnWorkerEnded.
    for (auto& flag : failed_)
        flag.store(true);
    apply_decision_ = false;
    SetButton(DownloadButton::kClose);
}

void DownloadFlow::OnButton() {
    if (ended_)
        return;
    if (checking_) {
        // Cancel while the check waits on the server: the check is given
        // up, its late answer ignored.
        AbandonCheck();
        view_.ShowStatus(DownloadStatus::kCancelled, {});
        SetButton(DownloadButton::kClose);
        if (no_question_)
            Finish();
        return;
    }
    if (worker_running_) {
        // The window stays until the worker has ended: its callbacks still
        // report to it. Cancel stops the download; any other press (or a run
        // that asks nothing) also closes the window once the worker is done.
        const bool close = button_ != DownloadButton::kCancel || no_question_;
        CancelChannels();
        // A Cancel press never clears a close that was asked for earlier.
        close_pending_ = close_pending_ || close;
        return;
    }
    // Cancel with neither a check nor a worker running only marks the channels; the window stays
    // unless no question is asked.
    if (button_ == DownloadButton::kCancel) {
        CancelChannels();
        if (no_question_)
            Finish();
        return;
    }
    if (apply_decision_)
        view_.StartUpdateUtility();
    Finish();
}

void DownloadFlow::OnCloseRequest() {
    if (ended_)
        return;
    if (checking_) {
        // The check holds nothing of the window's: the window goes at once.
        AbandonCheck();
        apply_decision_ = false;
        Finish();
        return;
    }
    if (worker_running_) {
        CancelChannels();
        close_pending_ = true;
        return;
    }
    apply_decision_ = false;
    Finish();
}

void DownloadFlow::OnTimeLimit(unsigned limit_ms) {
    if (ended_)
        return;
    // A run that asks nothing, or applies by itself, ends on its own rather than waiting for
    // Close.
    const bool ends_by_itself = no_question_ || automatic_apply();
    if (checking_ || worker_running_) {
        std::vector<std::string> addresses;
        for (std::size_t i = 0; i < kUpdateChannelCount; ++i) {
            if (exists_[i] && !addresses_[i].empty())
                addresses.push_back(addresses_[i]);
        }
        // While checking, the problem names every existing channel's address; while downloading,
        // it names the current file instead.
        Problem(TimeLimitProblemText(limit_ms, checking_ ? addresses : std::vector<std::string>(),
                                     checking_ ? std::string() : current_file_));
    }
    if (checking_) {
        AbandonCheck();
        view_.ShowStatus(DownloadStatus::kCancelled, {});
        SetButton(DownloadButton::kClose);
        if (ends_by_itself)
            Finish();
        return;
    }
    if (worker_running_) {
        // The download stops at its next report; the outcome is a failure.
        CancelChannels();
        close_pending_ = close_pending_ || ends_by_itself;
    }
}

void DownloadFlow::OnNext() {
    // A restricted run ignores Next entirely.
    if (restricted_)
        return;
    view_.ShowNext(false);
    SetButton(DownloadButton::kCancel);
}

std::string CheckProblemText(const std::string& address, const std::string& error) {
    return "The check for updates at " + (address.empty() ? std::string("(no address)") : address) +
           " failed: " + (error.empty() ? std::string("no reason given") : error);
}

std::string TimeLimitProblemText(unsigned limit_ms, const std::vector<std::string>& addresses,
                                 const std::string& file) {
    const unsigned seconds = limit_ms / 1000;
    // Whole minutes are shown as minutes: 180000 ms gives 3 min, 90000 ms gives 90 s, and anything
    // under 1000 ms gives 0 s.
    const std::string limit = seconds >= 60 && seconds % 60 == 0
                                  ? std::to_string(seconds / 60) + " min"
                                  : std::to_string(seconds) + " s";
    const std::string given_up = "update was given up after its time limit of " + limit;
    // A file being downloaded takes precedence over the addresses; with neither, the text states
    // only the limit.
    if (!file.empty())
        return "The " + given_up + " while it downloaded " + file;
    if (addresses.empty())
        return "The " + given_up;
    std::string text =
        "No answer came in time: the " + given_up + " while it checked for updates at ";
    for (std::size_t i = 0; i < addresses.size(); ++i)
        text += (i == 0 ? "" : ", ") + addresses[i];
    return text;
}

void DownloadFlow::Finish() {
    // After this, every event handler returns at once, and the view's End is called only once.
    if (ended_)
        return;
    ended_ = true;
    view_.End();
}

}  // namespace olvex
