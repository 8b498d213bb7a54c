// The Schedule dialog's operations over the in-memory Task Scheduler, with
// the dialog's controls and messages recorded.
#include "client/main/schedule/schedule_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "client/main/schedule/fake_scan_scheduler.h"

namespace olvex {
namespace {

// Install folder with its trailing backslash; the tests expect it as the job's working directory
// and, followed by the program file name, inside the quoted application path.
constexpr char kInstall[] = "C:\\Program Files\\Kelvan Gorsewatch\\";

// A ScheduleView with no window: the control values are public fields that a test sets before
// calling the controller, the Set and Entry calls write them back, and every message, question and
// enable call is appended for the test to compare.
class RecordingView final : public ScheduleView {
  public:
    // What was shown and asked, as "message 253" or "ask 294 <text>".
    std::vector<std::string> events;
    // Each question takes the front answer; once the queue is empty every further question is
    // answered Yes, so a test lists only the No answers and the answers before them.
    std::deque<bool> answers;  // Yes/No for the questions, in order (none: Yes)

    // Defaults as the dialog opens on NT: 8:00, quarantine chosen, run as the current user, an
    // empty account and password, and no list selection.
    TimeOfDay time{8, 0};
    bool quarantine = true;
    bool current_user = true;
    std::string account;
    std::string password;
    // The logon name that the expected job names and current-user accounts carry.
    std::string logon = "alice";
    std::vector<std::string> entries;
    int selected = -1;
    // Every EnableControl call in order, as an id and its state; LastEnabled reads the latest one
    // for an id.
    std::vector<std::pair<int, bool>> enabled;

    void ShowMessage(int id, int) override { events.push_back("message " + std::to_string(id)); }
    // Formatted texts are recorded without a prefix, so a conflict shown this way appears as 321
    // "J0" and not as message 321.
    void ShowMessageText(const std::string& text, int) override { events.push_back(text); }
    bool Ask(int id) override {
        events.push_back("ask " + std::to_string(id));
        return Answer();
    }
    bool AskText(const std::string& text) override {
        events.push_back("ask " + text);
        return Answer();
    }
    // Each table string becomes its id followed by a quoted %s, so formatting 294 with the job
    // description J0 gives 294 "J0", and the events show which string and which job were used.
    std::string Text(int id) override { return std::to_string(id) + " \"%s\""; }
    TimeOfDay ChosenTime() override { return time; }
    std::string FormatTime(const TimeOfDay& t) override {
        // A 12-hour clock: hour 20 with minute 30 gives 8:30 PM, hour 0 gives 12 AM and hour 12
        // gives 12 PM; minutes always get two digits, as in 7:05 AM.
        const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
        char text[16];
        std::snprintf(text, sizeof(text), "%d:%02d %s", hour, t.minute, t.hour < 12 ? "AM" : "PM");
        return text;
    }
    bool QuarantineChosen() override { return quarantine; }
    bool CurrentUserChosen() override { return current_user; }
    std::string AccountText() override { return account; }
    std::string PasswordText() override { return password; }
    std::string LogonName() override { return logon; }
    // A fixed day, so the start date of a trigger the controller writes can be compared exactly.
    LocalDate Today() override { return {2026, 12, 11}; }
    void SetTime(const TimeOfDay& t) override { time = t; }
    void SetQuarantine(bool q) override { quarantine = q; }
    void SetCurrentUser(bool c) override { current_user = c; }
    void SetAccountText(const std::string& a) override { account = a; }
    void ClearAccountAndPassword() override { account.clear(), password.clear(); }
    int SelectedEntry() override { return selected; }
    std::string EntryText(int index) override { return entries.at(index); }
    int EntryCount() override { return static_cast<int>(entries.size()); }
    void AppendEntry(const std::string& text) override { entries.push_back(text); }
    // Deletion leaves nothing selected here, and the delete tests check the buttons the controller
    // disables after it.
    void DeleteEntry(int index) override {
        entries.erase(entries.begin() + index);
        selected = -1;
    }
    void SelectEntry(int index) override { selected = index; }
    void EnableControl(int id, bool enable) override { enabled.emplace_back(id, enable); }
    void FocusOk() override {}
    void Redraw() override {}

    // Searching from the back gives the state the control was left in; nullopt means the
    // controller never touched that control.
    std::optional<bool> LastEnabled(int id) const {
        for (auto it = enabled.rbegin(); it != enabled.rend(); ++it) {
            if (it->first == id)
                return it->second;
        }
        return std::nullopt;
    }

  private:
    bool Answer() {
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Each test gets a fresh in-memory scheduler store and recording view, and every controller is
// made over both.
class ScheduleControllerTest : public ::testing::Test {
  protected:
    // A job of the program at the time, as the dialog would have made it.
    void PlantJob(const std::string& description, int hour, int minute,
                  std::uint32_t flags = 0x2002) {
        // A job as the dialog would have saved it: its file name wraps the description in the
        // QZv5Scan_ prefix and the .job extension, the description is also the list text, and it
        // has one daily trigger at the given time, /ignore parameters, which load as quarantine
        // off, and the fixture's logon account.
        FakeWorkItem item;
        item.application = "\"C:\\x\\Marvolt.exe\"";
        item.parameters = "/ignore";
        item.flags = flags;
        item.account = "alice";
        item.triggers.push_back(DailyTrigger({2026, 1, 1}, hour, minute));
        store.Put("QZv5Scan_" + description + ".job", item);
    }

    // The controller keeps a reference to the fixture's view and takes the store's factory, so it
    // must not outlive the fixture; it is NT family with the default install folder unless a test
    // chooses otherwise.
    ScheduleController Controller(bool nt = true, std::string install = kInstall) {
        return ScheduleController(view, store.Factory(), std::move(install), nt);
    }

    FakeSchedulerStore store;
    RecordingView view;
};

// A current-user scan on NT asks question 249 and, on Yes, saves the job with the logon account
// and no password. The name comes from the chosen time: FormatTime gives 8:30 PM, and the expected
// name has the colon as a space. Scheduling clears the dirty flag that SettingChanged set.
TEST_F(ScheduleControllerTest, NewScanMakesTheJobAndListsIt) {
    auto controller = Controller();
    controller.SettingChanged();
    view.time = {20, 30};
    controller.ScheduleScan(true);
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 249"});
    ASSERT_EQ(view.entries, std::vector<std::string>{"Daily as alice at 8 30 PM"});
    const FakeWorkItem* job = store.Find("QZv5Scan_Daily as alice at 8 30 PM.job");
    ASSERT_NE(job, nullptr);
    // The application is the install folder plus the program file, in quotes, and quarantine
    // chosen gives /quarantine.
    EXPECT_EQ(job->application, "\"C:\\Program Files\\Kelvan Gorsewatch\\Marvolt.exe\"");
    EXPECT_EQ(job->parameters, "/quarantine");
    EXPECT_EQ(job->working_directory, kInstall);
    EXPECT_EQ(job->flags, 0x2002u);
    EXPECT_EQ(job->account, "alice");
    EXPECT_FALSE(job->password);
    ASSERT_EQ(job->triggers.size(), 1u);
    // The trigger starts on the view's Today at the chosen 20:30.
    EXPECT_EQ(job->triggers[0], DailyTrigger({2026, 12, 11}, 20, 30));
    EXPECT_FALSE(controller.dirty());
}

// Each case plants jobs J0, J1 and so on at the given times, then schedules a new scan at the
// wanted time. An exact clash is refused with the formatted text 321 and makes no job; a job 15
// minutes away, here across midnight from 23:50 to 0:05, asks 294, where No shows 253 and makes
// nothing; 20 minutes apart asks nothing; two jobs 10 minutes either side each get a question
// before the job is made.
TEST_F(ScheduleControllerTest, ConflictsWithOtherJobs) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> existing;
        TimeOfDay wanted;
        std::deque<bool> answers;
        std::vector<std::string> events;
        bool created;
    };
    const Case cases[] = {
        {"same time refused", {{8, 0}}, {8, 0}, {}, {"321 \"J0\""}, false},
        {"over midnight, No",
         {{0, 5}},
         {23, 50},
         {false},
         {"ask 294 \"J0\"", "message 253"},
         false},
        {"over midnight, Yes", {{0, 5}}, {23, 50}, {true}, {"ask 294 \"J0\""}, true},
        {"20 minutes apart", {{8, 0}}, {8, 20}, {}, {}, true},
        {"two near ones",
         {{7, 50}, {8, 10}},
         {8, 0},
         {},
         {"ask 294 \"J0\"", "ask 294 \"J1\""},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store and view are reassigned in place rather than replaced, so the references that
        // the next controller and the fixture helpers take point at the same objects.
        store = FakeSchedulerStore();
        view = RecordingView();
        for (std::size_t i = 0; i < c.existing.size(); ++i)
            PlantJob("J" + std::to_string(i), c.existing[i].first, c.existing[i].second);
        // Another account with a password, so question 249, asked for the current user, stays out
        // of the events.
        view.current_user = false;
        view.account = "bob";
        view.password = "pw";
        view.time = c.wanted;
        view.answers = c.answers;
        auto controller = Controller();
        controller.SettingChanged();
        controller.ScheduleScan(true);
        EXPECT_EQ(view.events, c.events);
        // The store gains the new job only when the case expects it, and dirty is cleared whether
        // or not the job was made.
        EXPECT_EQ(store.Names().size(), c.existing.size() + (c.created ? 1 : 0));
        EXPECT_FALSE(controller.dirty());
    }
}

// Only files with the exact-case prefix that the scheduler can load are listed, by the text
// between prefix and extension: another program's job, a damaged one and one with a lower-case
// prefix are all left out.
TEST_F(ScheduleControllerTest, ListShowsOnlyThisProgramsLoadableJobs) {
    PlantJob("Daily as alice at 8 00 AM", 8, 0);
    store.Put("Other program.job", FakeWorkItem{});
    FakeWorkItem damaged;
    damaged.loadable = false;
    store.Put("QZv5Scan_bad.job", damaged);
    store.Put("qzv5scan_lower.job", FakeWorkItem{});
    auto controller = Controller();
    EXPECT_TRUE(controller.FillScanList());
    EXPECT_EQ(view.entries, std::vector<std::string>{"Daily as alice at 8 00 AM"});
}

// Each call made while building a job fails once, on its first occurrence, and each failure must
// show its own message and nothing else.
TEST_F(ScheduleControllerTest, SchedulerFailuresShowTheirMessages) {
    struct Case {
        SchedulerCall call;
        int message;
        bool current_user;
    };
    const Case cases[] = {
        {SchedulerCall::kCreate, 246, false},
        {SchedulerCall::kEnum, 247, false},
        {SchedulerCall::kNewWorkItem, 255, false},
        {SchedulerCall::kSetApplicationName, 258, false},
        {SchedulerCall::kSetParameters, 259, false},
        {SchedulerCall::kSetFlags, 260, false},
        {SchedulerCall::kSetAccountInformation, 261, false},
        {SchedulerCall::kSetWorkingDirectory, 266, false},
        {SchedulerCall::kCreateTrigger, 262, false},
        {SchedulerCall::kSetTrigger, 263, false},
        {SchedulerCall::kQueryPersist, 264, false},
        {SchedulerCall::kSave, 265, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        store = FakeSchedulerStore();
        view = RecordingView();
        view.current_user = c.current_user;
        view.account = "bob";
        view.password = "pw";
        // The fault injector wraps the store's factory, so every scheduler the controller makes
        // passes through it; occurrence 1 fails the first call of that kind.
        FaultInjector faults({c.call, 1, static_cast<SchedulerResult>(0x80070005)});
        ScheduleController controller(view, faults.Wrap(store.Factory()), kInstall, true);
        controller.ScheduleScan(true);
        EXPECT_EQ(view.events, std::vector<std::string>{"message " + std::to_string(c.message)});
        // No job is left behind, half made or refused on saving.
        EXPECT_TRUE(store.Names().empty());
        EXPECT_TRUE(view.entries.empty());
    }
}

// Loading the selected job with one read call failing shows only that call's message and ends with
// editing() false.
TEST_F(ScheduleControllerTest, LoadingFailuresShowTheirMessagesAndEndTheEdit) {
    struct Case {
        SchedulerCall call;
        int message;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {SchedulerCall::kCreate, 246, 0x2},
        {SchedulerCall::kActivate, 268, 0x2},
        {SchedulerCall::kGetTrigger, 272, 0x2},
        {SchedulerCall::kGetTriggerRecord, 273, 0x2},
        {SchedulerCall::kGetParameters, 274, 0x2},
        {SchedulerCall::kGetFlags, 275, 0x2},
        {SchedulerCall::kGetAccountInformation, 276, 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        store = FakeSchedulerStore();
        view = RecordingView();
        // The entry text J is what leads the controller to the file QZv5Scan_J.job, and selecting
        // it makes that the job to load.
        PlantJob("J", 9, 15, c.flags);
        view.entries = {"J"};
        view.selected = 0;
        FaultInjector faults({c.call, 1, kSchedulerFail});
        ScheduleController controller(view, faults.Wrap(store.Factory()), kInstall, true);
        controller.LoadSelectedScan();
        EXPECT_EQ(view.events, std::vector<std::string>{"message " + std::to_string(c.message)});
        EXPECT_FALSE(controller.editing());
    }
}

// Replaces the planted job with a copy that has a domain account; a selection change then fills
// the controls from the job, with the trigger's time, quarantine off for /ignore, This User with
// the stored account, Apply Edits and the account box enabled, and a fresh load not marked dirty.
TEST_F(ScheduleControllerTest, LoadingShowsTheJobsSettings) {
    PlantJob("J", 9, 15, 0x2);
    store.Put("QZv5Scan_J.job", [&] {
        FakeWorkItem item = *store.Find("QZv5Scan_J.job");
        item.account = "CORP\\bob";
        return item;
    }());
    view.entries = {"J"};
    auto controller = Controller();
    view.selected = 0;
    controller.OnScanListSelChange();
    EXPECT_TRUE(controller.editing());
    EXPECT_FALSE(controller.dirty());
    EXPECT_EQ(view.time.hour, 9);
    EXPECT_EQ(view.time.minute, 15);
    EXPECT_FALSE(view.quarantine);
    EXPECT_FALSE(view.current_user);
    EXPECT_EQ(view.account, "CORP\\bob");
    EXPECT_EQ(view.LastEnabled(kScheduleApplyButton), true);
    EXPECT_EQ(view.LastEnabled(kScheduleAccountEdit), true);
}

// On a non-NT platform, loading never reads the account, which the fault proves: such a call would
// have shown a message. A new current-user scan there is made without question 249, with an empty
// account and the same flags as a current-user job on NT.
TEST_F(ScheduleControllerTest, WindowsNineXNeverAsksForAnAccount) {
    PlantJob("J", 9, 15, 0x2);
    view.entries = {"J"};
    view.selected = 0;
    // The account call would fail: it must not be made.
    FaultInjector faults({SchedulerCall::kGetAccountInformation, 1, kSchedulerFail});
    ScheduleController controller(view, faults.Wrap(store.Factory()), kInstall, false);
    controller.LoadSelectedScan();
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(controller.editing());
    // A new current-user scan: no question 249 and no account set.
    view.time = {14, 0};
    view.current_user = true;
    controller.ScheduleScan(true);
    const FakeWorkItem* job = store.Find("QZv5Scan_Daily as alice at 2 00 PM.job");
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(job->account, "");
    EXPECT_EQ(job->flags, 0x2002u);
}

// Run as a typed domain account: the password's leading space is kept as typed, the account's
// backslash becomes a space in the entry and the job name, and the job gets other flags than a
// current-user job. A password of spaces only is refused with 270.
TEST_F(ScheduleControllerTest, DomainAccountAndPasswordAsTyped) {
    view.current_user = false;
    view.account = "CORP\\alice";
    view.password = " secret";
    view.time = {7, 5};
    auto controller = Controller();
    controller.ScheduleScan(true);
    EXPECT_EQ(view.entries, std::vector<std::string>{"Daily as CORP alice at 7 05 AM"});
    const FakeWorkItem* job = store.Find("QZv5Scan_Daily as CORP alice at 7 05 AM.job");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->account, "CORP\\alice");
    EXPECT_EQ(job->password, " secret");
    EXPECT_EQ(job->flags, 0x2u);
    // A blank password is refused.
    view.password = "  ";
    controller.ScheduleScan(true);
    EXPECT_EQ(view.events.back(), "message 270");
}

TEST_F(ScheduleControllerTest, TooLongAnApplicationPathIsRefused) {
    // The drive with its backslash takes 3 characters, 86 f's and a closing backslash follow,
    // giving a 90-character folder; with two quotes and the 11-character program file name the
    // application path is 103 characters, which the controller refuses with 312 before any job is
    // saved.
    const std::string install = "C:\\" + std::string(102 - 2 - 11 - 3 + 1 - 1, 'f') + "\\";
    ASSERT_EQ(install.size() + 2 + 11, 103u);
    auto controller = Controller(true, install);
    view.current_user = false;
    view.account = "bob";
    view.password = "pw";
    controller.ScheduleScan(true);
    EXPECT_EQ(view.events, std::vector<std::string>{"message 312"});
    EXPECT_TRUE(store.Names().empty());
}

// Deleting removes the job file and its entry, and with nothing selected afterwards Delete, Edit
// and Apply Edits are disabled; deleting the last remaining entry does the same and empties the
// store.
TEST_F(ScheduleControllerTest, DeleteRemovesTheJobAndTheEntry) {
    PlantJob("A", 8, 0);
    PlantJob("B", 9, 0);
    auto controller = Controller();
    controller.FillScanList();
    view.selected = 0;
    controller.DeleteSelectedScan();
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(store.Names(), std::vector<std::string>{"QZv5Scan_B.job"});
    EXPECT_EQ(view.entries, std::vector<std::string>{"B"});
    // The deleted entry was the selected one: nothing is selected now, so
    // nothing is there to delete, edit or apply to.
    for (const int id : {kScheduleDeleteButton, kScheduleEditButton, kScheduleApplyButton})
        EXPECT_EQ(view.LastEnabled(id), false) << id;
    view.selected = 0;
    controller.DeleteSelectedScan();
    EXPECT_TRUE(store.Names().empty());
    for (const int id : {kScheduleDeleteButton, kScheduleEditButton, kScheduleApplyButton})
        EXPECT_EQ(view.LastEnabled(id), false) << id;
}

// When the scheduler refuses the deletion, message 268 is shown and the entry stays, so the list
// still matches the store.
TEST_F(ScheduleControllerTest, AFailedDeletionKeepsTheEntry) {
    PlantJob("A", 8, 0);
    view.entries = {"A"};
    view.selected = 0;
    FaultInjector faults({SchedulerCall::kDelete, 1, static_cast<SchedulerResult>(0x80070020)});
    ScheduleController controller(view, faults.Wrap(store.Factory()), kInstall, true);
    controller.DeleteSelectedScan();
    EXPECT_EQ(view.events, std::vector<std::string>{"message 268"});
    EXPECT_EQ(view.entries, std::vector<std::string>{"A"});
    EXPECT_EQ(store.Names().size(), 1u);
}

// An edit that keeps the time keeps the name, so the job is changed in its file rather than made
// again: one file, one trigger, the new /ignore parameters, and both flags cleared afterwards.
// Question 249 comes again because the edit still runs as the current user.
TEST_F(ScheduleControllerTest, EditWithTheSameNameChangesTheJobInPlace) {
    view.time = {8, 0};
    auto controller = Controller();
    controller.ScheduleScan(true);
    view.selected = 0;
    controller.OnScanListSelChange();
    view.quarantine = false;
    controller.SettingChanged();
    // Clearing the events drops the question asked when the job was first scheduled.
    view.events.clear();
    controller.ApplyEdits();
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 249"});
    EXPECT_EQ(view.entries, std::vector<std::string>{"Daily as alice at 8 00 AM"});
    ASSERT_EQ(store.Names().size(), 1u);
    const FakeWorkItem* job = store.Find("QZv5Scan_Daily as alice at 8 00 AM.job");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->parameters, "/ignore");
    EXPECT_EQ(job->triggers.size(), 1u);
    EXPECT_FALSE(controller.editing());
    EXPECT_FALSE(controller.dirty());
}

// Editing the job to 8:05 changes its name. The conflict check skips the job being edited, so
// 8:05, near only its own 8:00, asks nothing; the new file is made and the old one deleted,
// leaving one file.
TEST_F(ScheduleControllerTest, EditWithANewTimeMakesTheNewJobBeforeTheOldGoes) {
    PlantJob("Daily as alice at 8 00 AM", 8, 0);
    auto controller = Controller();
    controller.FillScanList();
    view.selected = 0;
    controller.OnScanListSelChange();
    view.time = {8, 5};  // near only to the job being edited: no question
    controller.SettingChanged();
    controller.ApplyEdits();
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 249"});
    EXPECT_EQ(store.Names(), std::vector<std::string>{"QZv5Scan_Daily as alice at 8 05 AM.job"});
    EXPECT_EQ(view.entries, std::vector<std::string>{"Daily as alice at 8 05 AM"});
    // The renamed job's entry is new and not selected: Delete and Apply
    // Edits wait for a selection; Schedule New Scan is usable again.
    EXPECT_EQ(view.selected, -1);
    for (const int id : {kScheduleDeleteButton, kScheduleEditButton, kScheduleApplyButton})
        EXPECT_EQ(view.LastEnabled(id), false) << id;
    EXPECT_EQ(view.LastEnabled(kScheduleNewButton), true);
    // Selecting it makes them usable again.
    view.selected = 0;
    controller.OnScanListSelChange();
    EXPECT_EQ(view.LastEnabled(kScheduleDeleteButton), true);
    EXPECT_EQ(view.LastEnabled(kScheduleApplyButton), true);

    // The new job cannot be saved: the old one stays.
    view.selected = 0;
    controller.OnScanListSelChange();
    view.time = {10, 0};
    view.events.clear();
    // A second controller over the same view and store, with Save failing once; it loads the
    // selection itself, so it has an edit under way when ApplyEdits runs.
    FaultInjector faults({SchedulerCall::kSave, 1, kSchedulerFail});
    ScheduleController failing(view, faults.Wrap(store.Factory()), kInstall, true);
    failing.OnScanListSelChange();
    // Loading reset the time control to the job's 8:05, so the new time is set again.
    view.time = {10, 0};
    failing.ApplyEdits();
    EXPECT_EQ(view.events.back(), "message 265");
    EXPECT_EQ(store.Names(), std::vector<std::string>{"QZv5Scan_Daily as alice at 8 05 AM.job"});
    EXPECT_EQ(view.entries, std::vector<std::string>{"Daily as alice at 8 05 AM"});
}

// With an unapplied change, selecting another entry asks 271; No puts the selection back on the
// edited entry, keeps the edit and its change, and loads nothing. MayClose asks the same question,
// and a Yes to the next selection loads the other job and clears dirty.
TEST_F(ScheduleControllerTest, UnappliedEditStaysWithItsJobWhenTheUserSaysNo) {
    PlantJob("A", 8, 0);
    PlantJob("B", 9, 0);
    auto controller = Controller();
    controller.FillScanList();
    view.selected = 0;
    controller.OnScanListSelChange();
    view.time = {12, 0};
    controller.SettingChanged();
    view.selected = 1;
    view.answers = {false};
    controller.OnScanListSelChange();
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 271"});
    EXPECT_EQ(view.selected, 0);
    EXPECT_TRUE(controller.editing());
    EXPECT_TRUE(controller.dirty());
    EXPECT_EQ(view.time.hour, 12);  // nothing loaded
    // Leaving asks 271 as well; Yes to the next selection loads it.
    view.answers = {false};
    EXPECT_FALSE(controller.MayClose());
    view.selected = 1;
    // The answer queue is empty, so 271 is answered Yes here.
    controller.OnScanListSelChange();
    EXPECT_EQ(view.time.hour, 9);
    EXPECT_FALSE(controller.dirty());
}

// With nothing changed the dialog may close without a question; a change outside an edit asks 269
// instead of 271, and No keeps the dialog open.
TEST_F(ScheduleControllerTest, LeavingAsksOnlyWithUnsavedChanges) {
    auto controller = Controller();
    EXPECT_TRUE(controller.MayClose());
    controller.SettingChanged();
    view.answers = {false};
    EXPECT_FALSE(controller.MayClose());
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 269"});
}

}  // namespace
}  // namespace olvex

namespace olvex {
namespace {

// A fault is written as call name, occurrence and result, separated by colons, the result here in
// hex. Each rejected text lacks a part, names no known call, has an occurrence of zero or one that
// is not a number, or has a result wider than 32 bits.
TEST(SchedulerFaultTest, ParsesCallOccurrenceAndResult) {
    const auto fault = ParseSchedulerFault("SetParameters:2:0x80070005");
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->call, SchedulerCall::kSetParameters);
    EXPECT_EQ(fault->occurrence, 2);
    EXPECT_EQ(fault->result, static_cast<SchedulerResult>(0x80070005));
    for (const char* bad : {"", "Save", "Save:1", "Nothing:1:1", "Save:0:1", "Save:x:1",
                            "Save:1:", "Save:1:0x1FFFFFFFF"})
        EXPECT_FALSE(ParseSchedulerFault(bad)) << bad;
}

// The occurrence counts calls of one kind across every scheduler the wrapped factory makes: of
// three schedulers each enumerating once, only the second fails.
TEST(SchedulerFaultTest, FailsOnlyTheChosenCallOfItsKind) {
    FakeSchedulerStore store;
    FaultInjector faults({SchedulerCall::kEnum, 2, kSchedulerFail});
    const auto factory = faults.Wrap(store.Factory());
    std::vector<std::string> names;
    for (const bool fails : {false, true, false}) {
        std::unique_ptr<ScanScheduler> scheduler;
        ASSERT_EQ(factory(scheduler), kSchedulerOk);
        EXPECT_EQ(Succeeded(scheduler->Enum(names)), !fails);
    }
}

}  // namespace
}  // namespace olvex
