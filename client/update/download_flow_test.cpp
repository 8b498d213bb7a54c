/*
 * Drives DownloadFlow through a recording FakeView and checks what the flow asks of its window in
 * each kind of run: interactive Check Now, a start with an option (silent or prompted), and hidden
 * automatic apply. Each test builds a fresh view and flow, then calls the flow's steps in the
 * order the window would: Open, Next, BeginCheck or BeginSilentCheck, the check's answer, the
 * engine's callbacks, then OnWorkerEnded. It then reads back what the fake recorded: status,
 * button, worker and utility starts, End calls and problem lines. The fake keeps only the latest
 * status and button, so each expectation reads the state at that point in the sequence.
 */
#include "client/update/download_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace olvex {
namespace {

// Records what the flow asks of its window.
class FakeView : public DownloadView {
  public:
    // Only the latest status survives. The parameter is named file, but it also carries a failed
    // check's cause, which AFailedCheckShowsItsCause reads back from status_file.
    void ShowStatus(DownloadStatus s, const std::string& file) override {
        status = s;
        status_file = file;
    }
    void ShowButton(DownloadButton b) override { button = b; }
    void ShowNext(bool shown) override { next_shown = shown; }
    void ShowProgress(bool shown) override { progress_shown = shown; }
    // Counted rather than flagged, so a test can show that the worker starts once, or never after
    // a late check answer.
    void StartWorker() override { ++workers; }
    // Each call appends its ask argument, so asked_with tells whether and how the flow asked. It
    // holds {true} for a prompted run, {false} for one without questions, and stays empty when
    // nothing was to be applied.
    bool ConfirmApply(bool ask) override {
        asked_with.push_back(ask);
        return confirm;
    }
    void StartUpdateUtility() override { ++utility_starts; }
    void ReportProblem(const std::string& text) override { problems.push_back(text); }
    void End() override { ++ends; }

    // These start as a window before Open would look: kReady, Close, Next shown.
    DownloadStatus status = DownloadStatus::kReady;
    std::string status_file;
    DownloadButton button = DownloadButton::kClose;
    bool next_shown = true;
    bool progress_shown = false;
    int workers = 0;
    // The answer ConfirmApply returns; tests change it before OnWorkerEnded to decline.
    bool confirm = true;
    std::vector<bool> asked_with;
    int utility_starts = 0;
    int ends = 0;
    std::vector<std::string> problems;
};

// Each entry answers one existing channel in channel order: core first, program second (the suite
// channel starts absent). kUpdates means three updates of 1200 bytes on core, and kOneFailed is
// the same with program's negative count marking a failed check.
const std::vector<ChannelCheck> kNothingNew = {{0, 0, {}}, {0, 0, {}}};
const std::vector<ChannelCheck> kUpdates = {{3, 1200, {}}, {0, 0, {}}};
const std::vector<ChannelCheck> kOneFailed = {{3, 1200, {}}, {-1, 0, {}}};

// An interactive run up to a download in progress.
void StartDownload(DownloadFlow& flow) {
    flow.Open();
    flow.OnNext();
    flow.BeginCheck();
    flow.OnChecked(kUpdates);
}

// After BeginCheck every case must show kChecking with Cancel, and Next stays shown only when the
// run asks questions. After OnChecked, a positive count with zero bytes still counts as up to
// date, and a failed check leaves check_done false. Only a run without questions ends the window
// by itself.
TEST(DownloadFlowTest, CheckOutcomes) {
    struct Case {
        const char* name;
        std::vector<ChannelCheck> checks;
        bool no_question;
        DownloadStatus status;
        bool check_done;
        int workers;
        int ends;
    };
    const Case cases[] = {
        {"up to date", kNothingNew, false, DownloadStatus::kUpToDate, true, 0, 0},
        {"up to date, silent", kNothingNew, true, DownloadStatus::kUpToDate, true, 0, 1},
        {"updates but no bytes",
         {{2, 0, {}}, {0, 0, {}}},
         false,
         DownloadStatus::kUpToDate,
         true,
         0,
         0},
        {"a check failed", kOneFailed, false, DownloadStatus::kCheckFailed, false, 0, 0},
        {"a check failed, silent", kOneFailed, true, DownloadStatus::kCheckFailed, false, 0, 1},
        {"updates", kUpdates, false, DownloadStatus::kDownloading, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        DownloadFlow flow(view, DownloadRunKind::kRunUpdate, c.no_question, false);
        flow.Open();
        flow.BeginCheck();
        EXPECT_EQ(view.status, DownloadStatus::kChecking);
        EXPECT_EQ(view.button, DownloadButton::kCancel);
        EXPECT_EQ(view.next_shown, !c.no_question);
        flow.OnChecked(c.checks);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(flow.check_done(), c.check_done);
        EXPECT_EQ(view.workers, c.workers);
        EXPECT_EQ(view.ends, c.ends);
        // Derived from the worker count: the button stays Cancel only while a download runs, and
        // otherwise falls back to Close.
        EXPECT_EQ(view.button, c.workers ? DownloadButton::kCancel : DownloadButton::kClose);
        EXPECT_EQ(view.progress_shown, c.workers == 1);
        EXPECT_EQ(view.utility_starts, 0);
    }
}

// Traces the bytes: OnUpdateBegin announces 1200 for core. After a 200-byte file the status still
// names the file; after another 1000 the received total reaches 1200 and the status turns to
// kFilesReceived.
TEST(DownloadFlowTest, InteractiveDownloadThenApply) {
    FakeView view;
    DownloadFlow flow(view, DownloadRunKind::kCheckNow, false, false);
    flow.Open();
    EXPECT_EQ(view.button, DownloadButton::kClose);
    StartDownload(flow);
    EXPECT_FALSE(view.next_shown);
    ASSERT_TRUE(flow.worker_running());

    flow.OnUpdateBegin(UpdateChannel::kCore, 1200);
    flow.OnFileProgress("qzinfo.dat");
    EXPECT_EQ(view.status, DownloadStatus::kDownloadingFile);
    EXPECT_EQ(view.status_file, "qzinfo.dat");
    flow.OnFileFinished(UpdateChannel::kCore, 200);
    EXPECT_EQ(view.status, DownloadStatus::kDownloadingFile);
    flow.OnFileFinished(UpdateChannel::kCore, 1000);
    EXPECT_EQ(view.status, DownloadStatus::kFilesReceived);

    // A Check Now run asks with ask true. The accepted answer shows the restart text and turns the
    // button into Apply Updates without ending the window.
    view.confirm = true;
    flow.OnWorkerEnded();
    EXPECT_EQ(view.asked_with, std::vector<bool>{true});
    EXPECT_EQ(view.status, DownloadStatus::kRestartNeeded);
    EXPECT_EQ(view.button, DownloadButton::kApply);
    EXPECT_FALSE(view.progress_shown);
    EXPECT_EQ(view.ends, 0);

    // Only pressing Apply starts the utility, and the window then ends. That run counts as
    // completed with the apply decided.
    flow.OnButton();
    EXPECT_EQ(view.utility_starts, 1);
    EXPECT_EQ(view.ends, 1);
    EXPECT_TRUE(flow.completed());
    EXPECT_TRUE(flow.apply_decided());
}

// A declined question keeps the restart text but the button reads Close, so pressing it ends the
// window without the utility.
TEST(DownloadFlowTest, DeclinedQuestionLeavesTheDownloadsAndReadsClose) {
    FakeView view;
    DownloadFlow flow(view, DownloadRunKind::kRunUpdate, false, false);
    StartDownload(flow);
    view.confirm = false;
    flow.OnWorkerEnded();
    EXPECT_EQ(view.status, DownloadStatus::kRestartNeeded);
    EXPECT_EQ(view.button, DownloadButton::kClose);
    flow.OnButton();
    EXPECT_EQ(view.utility_starts, 0);
    EXPECT_EQ(view.ends, 1);
    // Declined is still a completed check: the files wait for the next run.
    EXPECT_TRUE(flow.completed());
}

// A silent run still calls ConfirmApply, but with ask false. With the fake's default yes, the
// utility starts and the window ends without any button press.
TEST(DownloadFlowTest, SilentRunAppliesWithoutAsking) {
    FakeView view;
    DownloadFlow flow(view, DownloadRunKind::kRunUpdate, true, false);
    ASSERT_TRUE(flow.starts_by_itself());
    ASSERT_FALSE(flow.hidden());
    flow.Open();
    flow.BeginCheck();
    flow.OnChecked(kUpdates);
    flow.OnWorkerEnded();
    EXPECT_EQ(view.asked_with, std::vector<bool>{false});
    EXPECT_EQ(view.utility_starts, 1);
    EXPECT_EQ(view.ends, 1);
}

// A failure marked during the download cancels the whole apply, even though the other channel's
// data came in: no question is asked and no utility starts. An interactive window stays with
// Close; a silent one ends.
TEST(DownloadFlowTest, AnErrorOnOneChannelAppliesNothing) {
    for (const bool no_question : {false, true}) {
        FakeView view;
        DownloadFlow flow(view, DownloadRunKind::kRunUpdate, no_question, false);
        flow.Open();
        flow.BeginCheck();
        flow.OnChecked(kUpdates);
        flow.MarkFailed(UpdateChannel::kProgram);
        flow.OnWorkerEnded();
        EXPECT_EQ(view.status, DownloadStatus::kCancelled);
        EXPECT_EQ(view.button, DownloadButton::kClose);
        EXPECT_TRUE(view.asked_with.empty());
        EXPECT_EQ(view.utility_starts, 0);
        EXPECT_EQ(view.ends, no_question ? 1 : 0);
        // The flags are cleared for a later run; the check stays done, but a
        // failed update is no completed one.
        EXPECT_FALSE(flow.AnyExistingFailed());
        EXPECT_TRUE(flow.check_done());
        EXPECT_FALSE(flow.completed());
    }
}

TEST(DownloadFlowTest, TheWindowStaysWhileTheWorkerRuns) {
    // Cancel stops the download and keeps the window; a close request then
    // closes it only once the worker has ended.
    FakeView view;
    DownloadFlow flow(view, DownloadRunKind::kCheckNow, false, false);
    StartDownload(flow);
    // The first press is Cancel: it marks every existing channel failed, so the worker stops, and
    // the button reads Close while End still waits for the worker.
    flow.OnButton();
    EXPECT_TRUE(flow.AllExistingFailed());
    EXPECT_EQ(view.button, DownloadButton::kClose);
    EXPECT_EQ(view.ends, 0);
    // A progress report already on its way offers no Cancel again.
    flow.OnFileProgress("qzfile.dat");
    flow.OnUpdateProgress();
    EXPECT_EQ(view.button, DownloadButton::kClose);
    // A close request and a Close press while the worker runs only remember the close; the single
    // End comes from OnWorkerEnded.
    flow.OnCloseRequest();
    flow.OnButton();
    EXPECT_EQ(view.ends, 0);
    flow.OnWorkerEnded();
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(view.utility_starts, 0);

    // Escape during the download: cancelled, closed when the worker ends.
    FakeView escape_view;
    DownloadFlow escape(escape_view, DownloadRunKind::kCheckNow, false, false);
    StartDownload(escape);
    // A close request during a download cancels the same way Cancel does, and neither applies nor
    // completes.
    escape.OnCloseRequest();
    EXPECT_EQ(escape_view.ends, 0);
    EXPECT_TRUE(escape.AllExistingFailed());
    escape.OnWorkerEnded();
    EXPECT_EQ(escape_view.ends, 1);
    EXPECT_FALSE(escape.apply_decided());
    EXPECT_FALSE(escape.completed());

    // Cancel in a run without questions closes once the worker is done.
    FakeView silent_view;
    // Built with no_question, so the Cancel press is followed by an automatic close once the
    // worker ends.
    DownloadFlow silent(silent_view, DownloadRunKind::kRunUpdate, true, false);
    silent.Open();
    silent.BeginCheck();
    silent.OnChecked(kUpdates);
    silent.OnButton();
    EXPECT_EQ(silent_view.ends, 0);
    silent.OnWorkerEnded();
    EXPECT_EQ(silent_view.ends, 1);
    EXPECT_EQ(silent_view.utility_starts, 0);

    // Without a worker a close request ends at once.
    FakeView idle_view;
    // No check and no worker have started, so nothing needs to wind down before End.
    DownloadFlow idle(idle_view, DownloadRunKind::kCheckNow, false, false);
    idle.Open();
    idle.OnCloseRequest();
    EXPECT_EQ(idle_view.ends, 1);
}

// A hidden run goes straight from Open to OnSilentChecked. In every case it ends the window
// exactly once, whatever the check or download did. Declining while the main program runs applies
// nothing, yet still counts as completed, because completed needs only a done check and no failed
// download.
TEST(DownloadFlowTest, AutomaticApply) {
    struct Case {
        const char* name;
        std::vector<ChannelCheck> checks;
        bool fail_download;
        bool confirm;
        bool check_done;
        int utility_starts;
    };
    const Case cases[] = {
        {"updates", kUpdates, false, true, true, 1},
        {"declined while the main program runs", kUpdates, false, false, true, 0},
        {"nothing new", kNothingNew, false, true, true, 0},
        // A failed check is no check: the caller keeps "lastupdate".
        {"a check failed", kOneFailed, false, true, false, 0},
        {"a download failed", kUpdates, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        view.confirm = c.confirm;
        DownloadFlow flow(view, DownloadRunKind::kAutoApply, false, false);
        EXPECT_TRUE(flow.hidden());
        EXPECT_TRUE(flow.starts_by_itself());
        flow.Open();
        flow.OnSilentChecked(c.checks);
        // A worker runs only in the kUpdates cases. For nothing new or a failed check, the flow
        // ends inside OnSilentChecked.
        if (flow.worker_running()) {
            if (c.fail_download)
                flow.MarkFailed(UpdateChannel::kCore);
            flow.OnWorkerEnded();
        }
        EXPECT_EQ(flow.check_done(), c.check_done);
        EXPECT_EQ(flow.completed(), c.check_done && !c.fail_download);
        EXPECT_EQ(view.utility_starts, c.utility_starts);
        EXPECT_EQ(view.ends, 1);
    }
}

// The check runs off the window's thread: Close, Cancel and the run's time
// limit never wait for it, and its late answer changes nothing.
TEST(DownloadFlowTest, ACheckThatHangsNeverHoldsTheWindow) {
    // ends counts End calls made right after giving up. The close box ends at once and leaves
    // kChecking shown. Cancel and the time limit show kCancelled; an interactive window then stays
    // with Close, while runs without questions end.
    struct Case {
        const char* name;
        DownloadRunKind kind;
        bool no_question;
        std::function<void(DownloadFlow&)> give_up;
        int ends;  // at once
        DownloadStatus status;
    };
    const Case cases[] = {
        {"close box, interactive", DownloadRunKind::kCheckNow, false,
         [](DownloadFlow& f) { f.OnCloseRequest(); }, 1, DownloadStatus::kChecking},
        {"Cancel, interactive", DownloadRunKind::kCheckNow, false,
         [](DownloadFlow& f) { f.OnButton(); }, 0, DownloadStatus::kCancelled},
        {"Cancel, silent", DownloadRunKind::kRunUpdate, true, [](DownloadFlow& f) { f.OnButton(); },
         1, DownloadStatus::kCancelled},
        {"time limit, interactive", DownloadRunKind::kCheckNow, false,
         [](DownloadFlow& f) { f.OnTimeLimit(1000); }, 0, DownloadStatus::kCancelled},
        {"time limit, silent", DownloadRunKind::kRunUpdate, true,
         [](DownloadFlow& f) { f.OnTimeLimit(1000); }, 1, DownloadStatus::kCancelled},
        {"time limit, automatic apply", DownloadRunKind::kAutoApply, false,
         [](DownloadFlow& f) { f.OnTimeLimit(1000); }, 1, DownloadStatus::kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        DownloadFlow flow(view, c.kind, c.no_question, false);
        flow.Open();
        if (c.kind == DownloadRunKind::kAutoApply) {
            flow.BeginSilentCheck();
        } else {
            flow.OnNext();
            flow.BeginCheck();
        }
        EXPECT_TRUE(flow.checking());
        c.give_up(flow);
        EXPECT_FALSE(flow.checking());
        EXPECT_EQ(view.ends, c.ends);
        EXPECT_EQ(view.status, c.status);
        if (c.ends == 0) {
            EXPECT_EQ(view.button, DownloadButton::kClose);
        }
        // The late answer: nothing starts, nothing is recorded.
        flow.OnChecked(kUpdates);
        flow.OnSilentChecked(kUpdates);
        EXPECT_EQ(view.workers, 0);
        EXPECT_FALSE(flow.check_done());
        EXPECT_FALSE(flow.completed());
        // The total stays at one End. A window that already ended is not ended again, and one that
        // stayed ends now.
        flow.OnCloseRequest();
        EXPECT_EQ(view.ends, 1);
        EXPECT_EQ(view.utility_starts, 0);
    }
}

TEST(DownloadFlowTest, TheTimeLimitStopsADownloadAsAFailure) {
    for (const bool no_question : {false, true}) {
        SCOPED_TRACE(no_question ? "silent" : "interactive");
        FakeView view;
        DownloadFlow flow(view, DownloadRunKind::kRunUpdate, no_question, false);
        StartDownload(flow);
        ASSERT_TRUE(flow.worker_running());
        // Marks both existing channels failed, exactly as Cancel does, so the engine's next
        // progress report stops the worker.
        flow.OnTimeLimit(1000);
        // The engine's next progress report is answered "stop".
        EXPECT_TRUE(flow.IsFailed(UpdateChannel::kCore));
        EXPECT_TRUE(flow.IsFailed(UpdateChannel::kProgram));
        EXPECT_EQ(view.ends, 0) << "the window waits for the worker";
        // The run then counts as failed, not completed. A silent window ends, and an interactive
        // one shows kCancelled with Close.
        flow.OnWorkerEnded();
        EXPECT_FALSE(flow.completed());
        EXPECT_EQ(view.utility_starts, 0);
        EXPECT_EQ(view.ends, no_question ? 1 : 0);
        if (!no_question) {
            EXPECT_EQ(view.status, DownloadStatus::kCancelled);
            EXPECT_EQ(view.button, DownloadButton::kClose);
        }
    }
}

// Every run that installs nothing because of a fault leaves exactly one
// problem line, naming what failed: the address of a failed check, the file
// refused, what the run waited for when its time ran out. What a fault or the
// user stopped afterwards is no problem of its own, and a run that was up to
// date, cancelled by the user or done leaves none.
TEST(DownloadFlowTest, OneProblemLinePerFailedRun) {
    // The error strings stand for the updater's reasons and are quoted after the address in the
    // problem line.
    const std::vector<ChannelCheck> core_failed = {
        {-1, 0, "Error retrieving remote update database."}, {0, 0, {}}};
    const std::vector<ChannelCheck> program_failed = {{0, 0, {}}, {-1, 0, "Redirected too often."}};
    struct Case {
        const char* name;
        DownloadRunKind kind;
        bool no_question;
        std::function<void(DownloadFlow&)> run;
        std::vector<std::string> problems;
    };
    // Picks the check entry that matches the flow's kind, so one case list covers automatic apply
    // and the other runs alike.
    const auto check = [](const std::vector<ChannelCheck>& checks) {
        return [checks](DownloadFlow& f) {
            if (f.automatic_apply()) {
                f.BeginSilentCheck();
                f.OnSilentChecked(checks);
            } else {
                f.OnNext();
                f.BeginCheck();
                f.OnChecked(checks);
            }
        };
    };
    const Case cases[] = {
        {"a core check that failed, silent",
         DownloadRunKind::kRunUpdate,
         true,
         check(core_failed),
         {"The check for updates at http://h/core/qzmaster.dat failed: Error retrieving remote "
          "update database."}},
        {"a program check that failed, interactive",
         DownloadRunKind::kCheckNow,
         false,
         check(program_failed),
         {"The check for updates at http://h/prog/qzmaster.dat failed: Redirected too often."}},
        {"a check that failed, automatic apply",
         DownloadRunKind::kAutoApply,
         false,
         check(core_failed),
         {"The check for updates at http://h/core/qzmaster.dat failed: Error retrieving remote "
          "update database."}},
        {"a failed check without a reason",
         DownloadRunKind::kRunUpdate,
         true,
         check({{-1, 0, {}}, {-1, 0, {}}}),
         {"The check for updates at http://h/core/qzmaster.dat failed: no reason given"}},
        {"the time limit during the check",
         DownloadRunKind::kRunUpdate,
         true,
         [](DownloadFlow& f) {
             f.OnNext();
             f.BeginCheck();
             // The 20000 ms limit is written as 20 s, and the line lists both addresses the check
             // waited on. The late failed answer after it adds no second line.
             f.OnTimeLimit(20000);
             f.OnChecked({{-1, 0, "late"}, {-1, 0, "late"}});
         },
         {"No answer came in time: the update was given up after its time limit of 20 s while it "
          "checked for updates at http://h/core/qzmaster.dat, http://h/prog/qzmaster.dat"}},
        {"the time limit during a download",
         DownloadRunKind::kRunUpdate,
         true,
         [](DownloadFlow& f) {
             StartDownload(f);
             f.OnFileProgress("qzfile.dat");
             // The 3600000 ms limit is written as 60 min, and the line names the file last passed
             // to OnFileProgress. The channel error that follows is a consequence and adds
             // nothing.
             f.OnTimeLimit(60 * 60 * 1000);
             f.OnChannelError(UpdateChannel::kCore, "Error processing file \"qzfile.dat\"");
             f.OnWorkerEnded();
         },
         {"The update was given up after its time limit of 60 min while it downloaded "
          "qzfile.dat"}},
        {"a refused file, then the neighbour it stopped",
         DownloadRunKind::kRunUpdate,
         true,
         [](DownloadFlow& f) {
             StartDownload(f);
             // Only the run's first channel error becomes the line. Later ones add nothing,
             // whether from the same channel or another.
             f.OnChannelError(UpdateChannel::kCore, "refused qzinfo.dat");
             f.OnChannelError(UpdateChannel::kCore, "stopped qzloc.dat");
             f.OnChannelError(UpdateChannel::kProgram, "another channel's file");
             f.OnWorkerEnded();
         },
         {"refused qzinfo.dat"}},
        {"the user's Cancel, then the file it stopped",
         DownloadRunKind::kCheckNow,
         false,
         [](DownloadFlow& f) {
             StartDownload(f);
             // The user's Cancel is no fault, so the error for the file it stopped leaves no line.
             f.OnButton();
             f.OnChannelError(UpdateChannel::kCore, "stopped qzinfo.dat");
             f.OnWorkerEnded();
         },
         {}},
        {"up to date", DownloadRunKind::kRunUpdate, true, check(kNothingNew), {}},
        {"done",
         DownloadRunKind::kRunUpdate,
         true,
         [](DownloadFlow& f) {
             StartDownload(f);
             f.OnWorkerEnded();
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        DownloadFlow flow(view, c.kind, c.no_question, false);
        // Set before the run, because the check and time-limit problem texts quote these
        // addresses.
        flow.SetChannelAddress(UpdateChannel::kCore, "http://h/core/qzmaster.dat");
        flow.SetChannelAddress(UpdateChannel::kProgram, "http://h/prog/qzmaster.dat");
        flow.Open();
        c.run(flow);
        EXPECT_EQ(view.problems, c.problems);
    }
}

// A failed check shows its cause in the window: what the updater's text says
// after its published lead; nothing more when the text gives no cause.
TEST(DownloadFlowTest, AFailedCheckShowsItsCause) {
    // The detail is what follows the lead sentence and its space. A text that is only the lead, or
    // one without the lead, shows no detail. The problem line still contains the whole error text,
    // which find checks as a substring.
    const struct {
        const char* error;
        const char* detail;
    } cases[] = {
        {"Error retrieving remote update database. The proxy 127.0.0.1:3128 refused the request "
         "(HTTP status 403).",
         "The proxy 127.0.0.1:3128 refused the request (HTTP status 403)."},
        {"Error retrieving remote update database. What the address delivers is not an update "
         "control file.",
         "What the address delivers is not an update control file."},
        {"Error retrieving remote update database.", ""},
        {"Not initialized.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        FakeView view;
        DownloadFlow flow(view, DownloadRunKind::kCheckNow, false, false);
        flow.Open();
        flow.OnNext();
        flow.BeginCheck();
        // Only the program channel fails here; core's zero answer counts as a check that
        // succeeded.
        flow.OnChecked({{0, 0, {}}, {-1, 0, c.error}});
        EXPECT_EQ(view.status, DownloadStatus::kCheckFailed);
        EXPECT_EQ(view.status_file, c.detail);
        ASSERT_EQ(view.problems.size(), 1u);
        EXPECT_NE(view.problems[0].find(c.error), std::string::npos);
    }
}

TEST(DownloadFlowTest, ChannelsAndRestrictedNext) {
    FakeView view;
    // Built restricted, with the suite channel absent by default, so marks on it are ignored by
    // both AnyExistingFailed and AllExistingFailed.
    DownloadFlow flow(view, DownloadRunKind::kCheckNow, false, true);
    EXPECT_FALSE(flow.ChannelExists(UpdateChannel::kSuite));
    flow.MarkFailed(UpdateChannel::kSuite);
    // A channel the machine does not have never counts.
    EXPECT_FALSE(flow.AnyExistingFailed());
    flow.MarkFailed(UpdateChannel::kCore);
    // With core alone marked, one existing channel remains healthy. Marking program next makes
    // every existing channel failed.
    EXPECT_FALSE(flow.AllExistingFailed());
    flow.MarkFailed(UpdateChannel::kProgram);
    EXPECT_TRUE(flow.AllExistingFailed());
    // The suite channel now exists and was marked earlier. AnyExistingFailed being false therefore
    // shows that ResetChannels cleared its flag as well.
    flow.SetChannelExists(UpdateChannel::kSuite, true);
    flow.ResetChannels();
    EXPECT_FALSE(flow.AnyExistingFailed());

    flow.Open();
    // In a restricted run Next does not hide and the button stays Close, unlike the interactive
    // runs above.
    flow.OnNext();
    EXPECT_TRUE(view.next_shown);
    EXPECT_EQ(view.button, DownloadButton::kClose);
}

}  // namespace
}  // namespace olvex
