/*
 * The controller behind the scheduled-scan dialog: it lists the scan jobs the Task Scheduler
 * holds, loads one into the view for editing, and creates, changes and deletes jobs, warning when
 * a chosen time clashes with another job. Each operation opens its own scheduler session through
 * the factory and releases every job it opened before it returns. editing_ marks a listed job
 * loaded into the controls, edited_entry_ is that job's list index, and dirty_ marks settings
 * changed since they were loaded or applied. The selection handler and MayClose read these flags
 * to ask before an edit is lost.
 */
#include "client/main/schedule/schedule_controller.h"

#include <utility>

#include "client/common/program_names.h"
#include "client/main/shared/message_rules.h"

namespace olvex {
namespace {

// The format's first "%s" replaced by the job's description, which is never
// read as a format itself.
std::string FormatWithDescription(std::string format, const std::string& description) {
    // Only the first "%s" is replaced, and the search does not resume inside the inserted text:
    // format "A %s B" with description "x%sy" gives "A x%sy B". A format without "%s" comes back
    // unchanged.
    const std::size_t at = format.find("%s");
    if (at != std::string::npos)
        format.replace(at, 2, description);
    return format;
}

}  // namespace

// A job as the settings describe it.
struct ScheduleController::JobSettings {
    std::string name;  // without ".job"
    std::string description;
    std::string account;
    std::optional<std::string> password;  // none: the logged-on user
    std::string application;
    std::string parameters;
    std::string working_directory;
    std::uint32_t flags = 0;
    TriggerRecord trigger;
};

ScheduleController::ScheduleController(ScheduleView& view, ScanSchedulerFactory scheduler,
                                       std::string install_folder, bool nt_family)
    : view_(view),
      scheduler_(std::move(scheduler)),
      install_folder_(std::move(install_folder)),
      nt_family_(nt_family) {}

// Returns null after showing kTextSchedulerFailed when the factory reports a failure or reports
// success without giving a session. Callers simply return on null.
std::unique_ptr<ScanScheduler> ScheduleController::CreateScheduler() {
    std::unique_ptr<ScanScheduler> scheduler;
    if (!Succeeded(scheduler_(scheduler)) || !scheduler) {
        view_.ShowMessage(kTextSchedulerFailed, kSoundWarning);
        return nullptr;
    }
    return scheduler;
}

// The list shows job descriptions, so JobFileNameOf maps an entry's text back to its job file
// name.
std::string ScheduleController::FileNameOfEntry(int index) {
    return JobFileNameOf(view_.EntryText(index));
}

// Returns false only when no session can be made or enumeration fails. File names that yield no
// description are not scan jobs and are skipped.
bool ScheduleController::FillScanList() {
    const auto scheduler = CreateScheduler();
    if (!scheduler)
        return false;
    std::vector<std::string> names;
    if (!Succeeded(scheduler->Enum(names))) {
        view_.ShowMessage(kTextEnumFailed, kSoundWarning);
        return false;
    }
    for (const std::string& name : names) {
        const auto description = DescriptionOfJobFile(name);
        if (!description)
            continue;
        // A damaged job file is not listed.
        std::unique_ptr<ScanJob> job;
        // Activate takes the name without ".job", because the scheduler refuses a name that has
        // it. The job is released at once, since it was opened only to prove it loads.
        if (Succeeded(scheduler->Activate(BareJobName(name), job)) && job) {
            view_.AppendEntry(*description);
            job->Release();
        }
    }
    return true;
}

// Compares minutes with the first trigger of every other scan job; skip leaves out the job being
// replaced. A job that cannot be activated is passed over, but an unreadable trigger stops the
// whole check and ends editing. A clash at the same time always stops the check; a near clash
// stops it only when ask is set and the user declines.
ScheduleController::CheckOutcome ScheduleController::CheckConflicts(ScanScheduler& scheduler,
                                                                    int minutes, bool ask,
                                                                    const std::string& skip) {
    std::vector<std::string> names;
    if (!Succeeded(scheduler.Enum(names))) {
        view_.ShowMessage(kTextEnumFailed, kSoundWarning);
        return CheckOutcome::kStopped;
    }
    for (const std::string& name : names) {
        const auto description = DescriptionOfJobFile(name);
        if (!description || (!skip.empty() && SameJobFile(name, skip)))
            continue;
        std::unique_ptr<ScanJob> job;
        if (!Succeeded(scheduler.Activate(BareJobName(name), job)) || !job)
            continue;
        TriggerRecord trigger;
        const SchedulerResult got = job->GetTrigger(0);
        // The conditional calls GetTriggerRecord only after GetTrigger succeeded, and picks the
        // first failing step's message. The job is released before any message is shown.
        const int failure = !Succeeded(got)                              ? kTextGetTriggerFailed
                            : !Succeeded(job->GetTriggerRecord(trigger)) ? kTextGetTimeFailed
                                                                         : 0;
        job->Release();
        if (failure != 0) {
            view_.ShowMessage(failure, kSoundWarning);
            editing_ = false;
            return CheckOutcome::kStopped;
        }
        switch (ConflictBetween(minutes, TriggerMinutes(trigger))) {
            case TimeConflict::kSameTime:
                view_.ShowMessageText(
                    FormatWithDescription(view_.Text(kTextSameTime), *description), kSoundWarning);
                // Stopping clears dirty_, so MayClose no longer asks about the refused settings.
                dirty_ = false;
                return CheckOutcome::kStopped;
            case TimeConflict::kNear:
                if (ask && !view_.AskText(FormatWithDescription(view_.Text(kTextNearQuestion),
                                                                *description))) {
                    view_.ShowMessage(kTextScheduleCanceled, kSoundDone);
                    dirty_ = false;
                    return CheckOutcome::kStopped;
                }
                break;
            case TimeConflict::kNone:
                break;
        }
    }
    return CheckOutcome::kGoOn;
}

// With the current user chosen, the NT family can ask for confirmation, and declining cancels with
// canceled_text. Otherwise the logon name comes back with an empty password. A typed account that
// TypedRunAsAccount rejects yields nullopt and the account-required message.
std::optional<RunAsAccount> ScheduleController::ChosenAccount(bool ask_current_user,
                                                              int canceled_text) {
    if (view_.CurrentUserChosen()) {
        if (nt_family_ && ask_current_user && !view_.Ask(kTextCurrentUserQuestion)) {
            view_.ShowMessage(canceled_text, kSoundDone);
            dirty_ = false;
            return std::nullopt;
        }
        return RunAsAccount{view_.LogonName(), {}};
    }
    auto typed = TypedRunAsAccount(view_.AccountText(), view_.PasswordText());
    if (!typed)
        view_.ShowMessage(kTextAccountRequired, kSoundWarning);
    return typed;
}

namespace {

// The settings written into a job; each failure shows its message. The
// trigger is a new one, or the job's first for a job changed in place.
bool WriteJob(ScheduleView& view, ScanJob& job, const ScheduleController::JobSettings& settings,
              bool nt_family, bool new_trigger) {
    // Shows the call's own message and reports true on failure, so each || chain stops at the
    // first failing call.
    auto failed = [&](SchedulerResult result, int text) {
        if (Succeeded(result))
            return false;
        view.ShowMessage(text, kSoundWarning);
        return true;
    };
    if (failed(job.SetApplicationName(settings.application), kTextSetApplicationFailed) ||
        failed(job.SetParameters(settings.parameters), kTextSetParametersFailed) ||
        failed(job.SetFlags(settings.flags), kTextSetFlagsFailed))
        return false;
    // Only the NT family takes account information; an absent password is passed as null.
    if (nt_family &&
        failed(job.SetAccountInformation(settings.account,
                                         settings.password ? &*settings.password : nullptr),
               kTextSetAccountFailed))
        return false;
    if (failed(job.SetWorkingDirectory(settings.working_directory), kTextSetFolderFailed))
        return false;
    // CreateJob asks for a new trigger, while ChangeJobInPlace overwrites the job's first trigger.
    // QueryPersist comes last, and the caller does the Save.
    if (failed(new_trigger ? job.CreateTrigger() : job.GetTrigger(0),
               new_trigger ? kTextCreateTriggerFailed : kTextGetTriggerFailed) ||
        failed(job.SetTrigger(settings.trigger), kTextSetTriggerFailed) ||
        failed(job.QueryPersist(), kTextPersistFailed))
        return false;
    return true;
}

}  // namespace

// new_scan only decides whether the current-user choice is confirmed. Returns nullopt after
// showing a message, or after a cancellation, whenever the job cannot be described.
std::optional<ScheduleController::JobSettings> ScheduleController::PrepareJob(bool new_scan,
                                                                              int canceled_text) {
    auto account = ChosenAccount(new_scan, canceled_text);
    if (!account)
        return std::nullopt;
    JobSettings settings;
    const TimeOfDay time = view_.ChosenTime();
    std::string time_text = view_.FormatTime(time);
    // The formatted time is cut to kMaxTimeText characters before it becomes part of the job name.
    if (time_text.size() > kMaxTimeText)
        time_text.resize(kMaxTimeText);
    const auto name = MakeScanJobName(account->account, time_text);
    if (!name) {
        view_.ShowMessage(kTextCreateFailed, kSoundWarning);
        return std::nullopt;
    }
    const auto application = ScannerApplicationName(install_folder_);
    // Fails when the scanner path cannot be formed or the install folder exceeds
    // kMaxWorkingDirectory, as both become job settings.
    if (!application || install_folder_.size() > kMaxWorkingDirectory) {
        view_.ShowMessage(kTextPathTooLong, kSoundWarning);
        return std::nullopt;
    }
    settings.name = *name;
    // The description is the job name without the scan-job prefix, the same text the list shows
    // and FileNameOfEntry maps back.
    settings.description = name->substr(names::kScanJobPrefix.view().size());
    settings.account = account->account;
    // A password is kept only for a typed account; for the current user it stays empty, so the job
    // runs only while that user is logged on.
    if (!view_.CurrentUserChosen())
        settings.password = account->password;
    settings.application = *application;
    settings.parameters = ScanParameters(view_.QuarantineChosen());
    settings.working_directory = install_folder_;
    settings.flags = ScanJobFlags(view_.CurrentUserChosen());
    settings.trigger = DailyTrigger(view_.Today(), time.hour, time.minute);
    return settings;
}

// new_scan decides whether a near clash is asked about; skip is the job being replaced, so it is
// left out of the check.
bool ScheduleController::CreateJob(const JobSettings& settings, bool new_scan,
                                   const std::string& skip) {
    const auto scheduler = CreateScheduler();
    if (!scheduler)
        return false;
    if (CheckConflicts(*scheduler, TriggerMinutes(settings.trigger), new_scan, skip) ==
        CheckOutcome::kStopped)
        return false;
    std::unique_ptr<ScanJob> job;
    if (!Succeeded(scheduler->NewWorkItem(settings.name, job)) || !job) {
        view_.ShowMessage(kTextCreateFailed, kSoundWarning);
        return false;
    }
    if (!WriteJob(view_, *job, settings, nt_family_, true)) {
        job->Release();
        return false;
    }
    const SchedulerResult saved = job->Save();
    // The job is released before Delete, because Delete fails while any part of the job is held.
    job->Release();
    if (!Succeeded(saved)) {
        // A job the scheduler would not take (a bad account) is not left half made.
        scheduler->Delete(settings.name);
        view_.ShowMessage(kTextSaveFailed, kSoundWarning);
        return false;
    }
    view_.AppendEntry(settings.description);
    view_.FocusOk();
    dirty_ = false;
    return true;
}

void ScheduleController::ScheduleScan(bool new_scan) {
    if (const auto settings = PrepareJob(new_scan, kTextScheduleCanceled))
        CreateJob(*settings, new_scan, {});
}

// Any failure clears editing_, so the controls no longer count as an edit of a listed job.
void ScheduleController::LoadSelectedScan() {
    const int selected = view_.SelectedEntry();
    if (selected < 0) {
        editing_ = false;
        return;
    }
    std::unique_ptr<ScanJob> job;
    {
        // The braces end the scheduler session once the job is opened; the job itself is read
        // after that.
        const auto scheduler = CreateScheduler();
        if (!scheduler) {
            editing_ = false;
            return;
        }
        if (!Succeeded(scheduler->Activate(BareJobName(FileNameOfEntry(selected)), job)) || !job) {
            editing_ = false;
            view_.ShowMessage(kTextJobNotFound, kSoundWarning);
            return;
        }
    }
    TriggerRecord trigger;
    std::string parameters;
    // This default stands on Windows 9x, where flags are never read.
    std::uint32_t flags = kTaskFlagDeleteWhenDone;
    std::string account;
    int failure = 0;
    // The first failing read picks the message. The account is read only for a job that does not
    // run just while its user is logged on.
    if (!Succeeded(job->GetTrigger(0)))
        failure = kTextGetTriggerFailed;
    else if (!Succeeded(job->GetTriggerRecord(trigger)))
        failure = kTextGetTimeFailed;
    else if (!Succeeded(job->GetParameters(parameters)))
        failure = kTextGetActionFailed;
    else if (nt_family_ && !Succeeded(job->GetFlags(flags)))
        failure = kTextGetFlagsFailed;
    // Windows 9x keeps no account with a job.
    else if (nt_family_ && (flags & kTaskFlagRunOnlyIfLoggedOn) == 0 &&
             !Succeeded(job->GetAccountInformation(account)))
        failure = kTextGetAccountFailed;
    job->Release();
    if (failure != 0) {
        editing_ = false;
        view_.ShowMessage(failure, kSoundWarning);
        return;
    }
    view_.SetTime({trigger.wStartHour, trigger.wStartMinute});
    view_.SetQuarantine(ParametersQuarantine(parameters));
    if (nt_family_) {
        const bool current_user = (flags & kTaskFlagRunOnlyIfLoggedOn) != 0;
        view_.SetCurrentUser(current_user);
        if (current_user)
            view_.ClearAccountAndPassword();
        else
            view_.SetAccountText(account);
        // Filling the edits reported changes of their own.
        dirty_ = false;
        view_.EnableControl(kScheduleAccountEdit, !current_user);
        view_.EnableControl(kSchedulePasswordEdit, !current_user);
    }
    // edited_entry_ lets OnScanListSelChange return the selection to this job when the user keeps
    // an unapplied edit.
    editing_ = true;
    edited_entry_ = selected;
    view_.EnableControl(kScheduleApplyButton, true);
    view_.Redraw();
}

// The steps run in order: activate, persistence object, trigger count, strip triggers, release,
// delete. Only a failing trigger count returns false without a message.
bool ScheduleController::DeleteJob(const std::string& file_name) {
    const auto scheduler = CreateScheduler();
    if (!scheduler)
        return false;
    const std::string name = BareJobName(file_name);
    std::unique_ptr<ScanJob> job;
    if (!Succeeded(scheduler->Activate(name, job)) || !job) {
        view_.ShowMessage(kTextJobNotFound, kSoundWarning);
        return false;
    }
    if (!Succeeded(job->QueryPersist())) {
        job->Release();
        view_.ShowMessage(kTextPersistFailed, kSoundWarning);
        return false;
    }
    std::uint16_t count = 0;
    if (!Succeeded(job->GetTriggerCount(count))) {
        job->Release();
        return false;
    }
    // The job loses its triggers first: should the deletion fail, it no
    // longer runs.
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each removed trigger is saved at once, so the removal holds even if the deletion below
        // fails.
        if (Succeeded(job->GetTriggerString(i)) && Succeeded(job->DeleteTrigger(0)))
            job->Save();
    }
    // The scheduler refuses to delete a job while anything of it is held.
    job->Release();
    // Dropping the wrapper as well leaves nothing of the job held when Delete runs.
    job.reset();
    if (!Succeeded(scheduler->Delete(name))) {
        view_.ShowMessage(kTextJobNotFound, kSoundWarning);
        return false;
    }
    return true;
}

void ScheduleController::DeleteSelectedScan() {
    const int selected = view_.SelectedEntry();
    if (selected < 0)
        return;
    // The list entry goes only once the job is really deleted.
    if (!DeleteJob(FileNameOfEntry(selected)))
        return;
    RemoveEntry(selected);
}

// Button states follow from the remaining entries and selection, and the edit state is cleared
// because the entry it referred to is gone.
void ScheduleController::RemoveEntry(int index) {
    view_.DeleteEntry(index);
    const ScanListButtons buttons =
        ScanListButtonsAfterRemoval(view_.EntryCount(), view_.SelectedEntry());
    view_.EnableControl(kScheduleDeleteButton, buttons.delete_enabled);
    view_.EnableControl(kScheduleEditButton, buttons.edit_enabled);
    view_.EnableControl(kScheduleApplyButton, buttons.apply_enabled);
    dirty_ = false;
    editing_ = false;
    edited_entry_ = -1;
}

void ScheduleController::ApplyEdits() {
    view_.EnableControl(kScheduleDeleteButton, true);
    // Passing true asks the current-user question and near-clash questions here, as for a new
    // scan.
    const auto settings = PrepareJob(true, kTextEditCanceled);
    if (!settings)
        return;
    const int selected = view_.SelectedEntry();
    if (selected < 0) {
        dirty_ = false;
        return;
    }
    const std::string old_file = FileNameOfEntry(selected);
    {
        // This session only checks conflicts and closes before the change, which opens its own.
        const auto scheduler = CreateScheduler();
        if (!scheduler)
            return;
        if (CheckConflicts(*scheduler, TriggerMinutes(settings->trigger), true, old_file) ==
            CheckOutcome::kStopped)
            return;
    }
    editing_ = false;
    view_.EnableControl(kScheduleNewButton, true);
    view_.EnableControl(kScheduleApplyButton, false);

    // The description maps to the same file name as before, so the existing job is rewritten
    // rather than replaced.
    if (SameJobFile(old_file, JobFileNameOf(settings->description))) {
        ChangeJobInPlace(*settings);
        return;
    }
    // The new job first: the user never loses the old one to a failure.
    if (!CreateJob(*settings, false, old_file))
        return;
    // If deleting the old job fails, its entry stays listed beside the new one.
    if (DeleteJob(old_file))
        RemoveEntry(selected);
    dirty_ = false;
}

void ScheduleController::ChangeJobInPlace(const JobSettings& settings) {
    const auto scheduler = CreateScheduler();
    if (!scheduler)
        return;
    std::unique_ptr<ScanJob> job;
    if (!Succeeded(scheduler->Activate(settings.name, job)) || !job) {
        view_.ShowMessage(kTextJobNotFound, kSoundWarning);
        return;
    }
    const bool written = WriteJob(view_, *job, settings, nt_family_, false);
    // Save runs only after every setting was written; the job is released on both paths before any
    // result is acted on.
    const SchedulerResult saved = written ? job->Save() : kSchedulerOk;
    job->Release();
    if (!written)
        return;
    if (!Succeeded(saved)) {
        view_.ShowMessage(kTextSaveFailed, kSoundWarning);
        return;
    }
    view_.FocusOk();
    dirty_ = false;
}

// Choosing a typed account marks the settings changed and opens the account fields.
void ScheduleController::OnThisUser() {
    dirty_ = true;
    view_.EnableControl(kScheduleAccountEdit, true);
    view_.EnableControl(kSchedulePasswordEdit, true);
}

void ScheduleController::OnCurrentUser() {
    dirty_ = true;
    view_.ClearAccountAndPassword();
    view_.EnableControl(kScheduleAccountEdit, false);
    view_.EnableControl(kSchedulePasswordEdit, false);
}

// Declining the question puts the selection back on the job being edited, leaving its controls
// untouched.
void ScheduleController::OnScanListSelChange() {
    if (editing_ && dirty_ && !view_.Ask(kTextUnappliedEdit)) {
        // The unapplied edit stays with its own job.
        view_.SelectEntry(edited_entry_);
        return;
    }
    view_.EnableControl(kScheduleDeleteButton, true);
    view_.EnableControl(kScheduleEditButton, true);
    LoadSelectedScan();
}

void ScheduleController::OnScanListSelCancel() {
    editing_ = false;
    view_.EnableControl(kScheduleDeleteButton, false);
    view_.EnableControl(kScheduleEditButton, false);
}

void ScheduleController::OnEditScan() {
    view_.EnableControl(kScheduleDeleteButton, false);
    view_.EnableControl(kScheduleNewButton, false);
    LoadSelectedScan();
}

// Asks only when settings changed, with the question matching an open edit or an unsaved new scan.
bool ScheduleController::MayClose() {
    if (!dirty_)
        return true;
    return view_.Ask(editing_ ? kTextUnappliedEdit : kTextUnsavedNewScan);
}

}  // namespace olvex
