// The Schedule dialog of the real Gorsewatch5.exe under Wine, with Wine's
// Task Scheduler (its "Schedule" service, which the program's start-up
// check starts) and its store of work items, read back with jobs.exe.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/main/pages/home_page_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/schedule/schedule_dialog_ids.h"
#include "client/main/shared/main_test_support.h"
#include "client/main/shared/test_hook_names.h"

namespace olvex::testing {
namespace {

// Each test finds the Schedule dialog by this caption, looked up only among the windows of the
// program's own process.
constexpr wchar_t kScheduleTitle[] = L"Kelvan Gorsewatch -- Schedule";
// The caption of the program's message boxes and questions, which Answer and the leave-question
// wait in the same-time test match.
constexpr wchar_t kProductTitle[] = L"Kelvan Gorsewatch";
// The tests compare paths in a job's details with this folder, so it is where each TestInstall
// puts the program.
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\Kelvan Gorsewatch";

// Runs the jobs tool with the given arguments ("list", "show <name>", "plant ...") and returns its
// output and exit code; the tool's path is quoted so a folder with blanks stays one argument.
gui::ProgramOutput Jobs(const std::wstring& arguments) {
    return gui::RunForOutput(gui::Quote(WindowsPath(OLVEX_JOBS_TOOL_PATH)) + L" " + arguments);
}

// Splits the output of "list" into one name per line, dropping the '\r' of each CRLF and any blank
// line; the names keep their ".job" ending, which is why callers count job + ".job".
std::vector<std::string> JobNames() {
    std::vector<std::string> names;
    std::istringstream lines(Jobs(L"list").output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

// The folder that holds one ".job" file per work item; tests check a job's file here and
// TasksPutBack empties it.
fs::path TasksFolder() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return fs::path(windows) / "Tasks";
}

// Widens one char to one wchar_t, so the result matches the narrow text only for single-byte
// characters such as those in the job names built here.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Every work item goes before and after each test.
class TasksPutBack {
  public:
    // As a fixture member, it clears the work items before each test body runs and again after it
    // ends, whether the test passed or not.
    TasksPutBack() { Clear(); }
    ~TasksPutBack() { Clear(); }
    static void Clear() {
        // With an error_code, neither the iterator nor remove throws: a missing folder gives an
        // empty loop and a file that cannot be removed is skipped.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(TasksFolder(), ignored))
            fs::remove(entry.path(), ignored);
    }
};

// The account the program runs as; a current-user job's description reads "Daily as <this name> at
// ...".
std::string UserName() {
    char name[128] = {};
    DWORD size = sizeof(name);
    GetUserNameA(name, &size);
    return name;
}

// "7 05 AM" for 07:05, as the job names show a time of the en-US locale.
std::string TwelveHourText(int hour, int minute) {
    // The hour is taken modulo 12, with 0 shown as 12: 21:00 gives "9 00 PM", 0:30 gives "12 30
    // AM" and 7:05 gives "7 05 AM". The longest result, "12 59 PM", fits in the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof(text), "%d %02d %s", hour % 12 == 0 ? 12 : hour % 12, minute,
                  hour < 12 ? "AM" : "PM");
    return text;
}

// Reads the list box as the user sees it, in its own order: LB_GETCOUNT once, then LB_GETTEXT for
// each index into a 512-character buffer.
std::vector<std::wstring> ListEntries(HWND list) {
    std::vector<std::wstring> entries;
    const auto count = gui::SendWindowMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count.result; ++i) {
        wchar_t text[512] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

// The dialog greys controls as its state changes, so tests poll this to know when a load, apply or
// delete has finished.
bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

class ScheduleDialogTest : public ::testing::Test {
  protected:
    // The tests that steer the program through environment variables (faults, clock, platform)
    // pass true for a test build.
    InstallOptions Options(bool test_build = false) {
        InstallOptions options;
        options.folder = kInstallFolder;
        options.test_build = test_build;
        return options;
    }

    // The program started and its Schedule dialog opened from the scan page.
    HWND OpenDialog(Gorsewatch5Process& program, const TestInstall& install) {
        // Starts the program only if it is not running, so a test that closes the dialog and
        // reopens it keeps the same process and its state.
        if (!program.running()) {
            EXPECT_TRUE(program.Start(install));
            EXPECT_NE(program.WaitForMainWindow(), nullptr);
            EXPECT_TRUE(program.WaitUntilIdle());
            EXPECT_TRUE(PressDialogButton(program.ShownPage(), IDC_HOME_NAV_SCAN));
            EXPECT_TRUE(
                gui::WaitUntil([&] { return program.PageControl(IDC_SCAN_SCHEDULE); }, 10000));
        }
        const HWND button = program.PageControl(IDC_SCAN_SCHEDULE);
        // The scan page enables this button only while the Task Scheduler is available, so a grey
        // button means the scheduler service did not start.
        EXPECT_TRUE(IsWindowEnabled(button)) << "the Task Scheduler was not found running";
        EXPECT_TRUE(PressDialogButton(program.ShownPage(), IDC_SCAN_SCHEDULE));
        // Returns nullptr if no such window appears within 20 seconds; each caller asserts on
        // that.
        return FindShownWindow(kScheduleTitle, program.id(), 20000);
    }

    // Presses the given button on the program's message box and returns the box's contents, so
    // callers can check the text of the question they answered.
    std::optional<gui::DialogContents> Answer(const Gorsewatch5Process& program, int button) {
        return gui::AnswerDialog({.title = kProductTitle, .process_id = program.id()}, button,
                                 20000);
    }

    // Uses ASSERT, so callers wrap it in ASSERT_NO_FATAL_FAILURE; the click is handled by the
    // dialog's own thread, so the check state is polled until it shows.
    void ClickRadio(HWND dialog, int id) {
        ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, id)));
        ASSERT_TRUE(gui::WaitUntil(
            [&] { return gui::GetCheck(GetDlgItem(dialog, id)) == BST_CHECKED; }, 5000));
    }

    // LB_SETCURSEL moves the selection without sending LBN_SELCHANGE, so the notification is
    // posted by hand to make the dialog react as to a click. Because it is posted, Select returns
    // before the dialog handles it, and callers wait on the result.
    void Select(HWND dialog, int index) {
        const HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
        gui::SendWindowMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        gui::PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_LIST, LBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(list));
    }

    // Declared as a member, so its clearing runs before and after every TEST_F of this fixture.
    TasksPutBack tasks_;
};

TEST_F(ScheduleDialogTest, NewScanIsScheduledListedEditedAndDeleted) {
    TestInstall install(Options());
    // Another program's job and a damaged job file of ours are never listed.
    ASSERT_EQ(Jobs(L"plant \"Other program\" 09:00").exit_code, 0u);
    // The name carries the program's job prefix, but the file is not a valid job, so only the
    // prefix would list it.
    WriteText(TasksFolder() / "QZv5Scan_bad.job", "not a job");
    Gorsewatch5Process program;
    HWND dialog = OpenDialog(program, install);
    ASSERT_NE(dialog, nullptr);
    // Neither the other program's job nor the damaged file gets an entry.
    EXPECT_TRUE(ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST)).empty());
    // The start state: log only, the current user, the account greyed.
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_LOG_ONLY)), BST_CHECKED);
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_CURRENT_USER)), BST_CHECKED);
    // With no entry selected, Delete, Edit and Apply stay grey; with the current user checked, so
    // do the account and password fields.
    for (const int id : {IDC_SCHEDULE_ACCOUNT, IDC_SCHEDULE_PASSWORD, IDC_SCHEDULE_DELETE,
                         IDC_SCHEDULE_EDIT, IDC_SCHEDULE_APPLY})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    ScreenshotWhenDrawn(dialog, "schedule-dialog");

    // Quarantine, as the current user, 249 answered Yes.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_SCHEDULE_QUARANTINE)));
    ASSERT_TRUE(gui::WaitUntil(
        [&] { return gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_QUARANTINE)) == BST_CHECKED; },
        5000));
    // With quarantine and the current user, New asks a question before it saves; Yes goes on.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_NEW));
    const auto question = Answer(program, IDYES);
    ASSERT_TRUE(question);
    EXPECT_NE(question->text.find(L"only run when the user is logged in"), std::wstring::npos);
    const HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
    // The job is saved by the program's own thread, so the entry is waited for rather than read at
    // once.
    ASSERT_TRUE(gui::WaitUntil([&] { return ListEntries(list).size() == 1; }, 10000));
    const std::wstring entry = ListEntries(list)[0];
    // A job's name is the prefix followed by the entry's text, so the list shows names with the
    // prefix cut off.
    const std::string job = "QZv5Scan_" + std::string(entry.begin(), entry.end());

    const auto shown = Jobs(L"show " + gui::Quote(Wide(job)));
    ASSERT_EQ(shown.exit_code, 0u) << shown.output;
    // The job's application path and its working folder both start with the install folder and a
    // backslash.
    const std::string install_folder = install.folder().string() + "\\";
    EXPECT_NE(shown.output.find("application: \"" + install_folder + "Marvolt.exe\""),
              std::string::npos)
        << shown.output;
    EXPECT_NE(shown.output.find("parameters: /quarantine\r\n"), std::string::npos);
    EXPECT_NE(shown.output.find("directory: " + install_folder + "\r\n"), std::string::npos);
    // The flags are compared as the jobs tool prints them.
    EXPECT_NE(shown.output.find("flags: 0x2002\r\n"), std::string::npos);
    EXPECT_NE(shown.output.find("triggers: 1\r\n"), std::string::npos);
    // The trigger starts today, but its time is whatever the time picker held, so the test reads
    // the time back from the job instead of choosing it.
    SYSTEMTIME today{};
    GetLocalTime(&today);
    char begin[64];
    std::snprintf(begin, sizeof(begin), "type 1 every 1 from %04u-%02u-%02u at ", today.wYear,
                  today.wMonth, today.wDay);
    const std::size_t at = shown.output.find(begin);
    ASSERT_NE(at, std::string::npos) << shown.output;
    int hour = -1;
    int minute = -1;
    // Reads "HH:MM" right after the date; for "21:00" this gives hour 21 and minute 0, and the
    // entry must then end in "at 9 00 PM".
    std::sscanf(shown.output.c_str() + at + std::strlen(begin), "%d:%d", &hour, &minute);
    // The list's entry names the trigger's time.
    EXPECT_EQ(std::string(entry.begin(), entry.end()),
              "Daily as " + UserName() + " at " + TwelveHourText(hour, minute));
    ScreenshotWhenDrawn(dialog, "schedule-dialog-scheduled");

    // OK closes without a question: nothing waits.
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    // Cancel with no unsaved work closes the dialog at once.
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));

    // Reopened, only the job made here is listed.
    dialog = OpenDialog(program, install);
    ASSERT_NE(dialog, nullptr);
    // The reopened dialog lists the saved job under the same text, and the damaged file is still
    // left out.
    EXPECT_EQ(ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST)), std::vector<std::wstring>{entry});

    // Selecting it loads it: Apply Edits with the same name changes it in place.
    Select(dialog, 0);
    // Apply becomes enabled only once the selected job has been loaded into the controls.
    ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_SCHEDULE_APPLY); }, 10000));
    // Loading restores the job's action, here quarantine.
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_QUARANTINE)), BST_CHECKED);
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_SCHEDULE_LOG_ONLY)));
    ASSERT_TRUE(gui::WaitUntil(
        [&] { return gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_LOG_ONLY)) == BST_CHECKED; },
        5000));
    // Switching to log only and applying asks a question; Yes saves.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_APPLY));
    ASSERT_TRUE(Answer(program, IDYES));
    // Apply greys again once the edit has been saved.
    ASSERT_TRUE(gui::WaitUntil([&] { return !Enabled(dialog, IDC_SCHEDULE_APPLY); }, 10000));
    // Log only is saved as the "/ignore" parameter; the name is unchanged, so the same job is
    // rewritten and its entry stays as it was.
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            return Jobs(L"show " + gui::Quote(Wide(job))).output.find("parameters: /ignore\r\n") !=
                   std::string::npos;
        },
        10000));
    // The entry keeps its text and position after an in-place edit.
    EXPECT_EQ(ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST)), std::vector<std::wstring>{entry});

    // Delete removes the job's file and its entry; the other jobs stay.
    Select(dialog, 0);
    // Selecting the entry enables Delete; this time the delete is not asked about.
    ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_SCHEDULE_DELETE); }, 10000));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_DELETE));
    ASSERT_TRUE(gui::WaitUntil([&] { return ListEntries(list).empty(); }, 10000));
    // Deleting removes both the job file and the list entry, but they are checked separately
    // because they may not happen at the same moment.
    EXPECT_TRUE(gui::WaitUntil([&] { return !fs::exists(TasksFolder() / (job + ".job")); }, 10000));
    // The scheduler's list no longer holds our job, while the other program's job is untouched.
    const auto names = JobNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), job + ".job"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Other program.job"), 1);
    // With nothing selected after the delete, the buttons that act on an entry grey again.
    for (const int id : {IDC_SCHEDULE_DELETE, IDC_SCHEDULE_EDIT, IDC_SCHEDULE_APPLY})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));

    // Not listed again.
    dialog = OpenDialog(program, install);
    // A fresh open reads the store again and finds nothing of ours.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST)).empty());
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

TEST_F(ScheduleDialogTest, EditToANewTimeMakesTheNewJobBeforeTheOldGoes) {
    TestInstall install(Options());
    // A job of ours named for another account (Wine's scheduler keeps no
    // account in a job's file, so a job loads only as a current-user one),
    // and one more of ours.
    const std::wstring old_job = L"QZv5Scan_Daily as bob at 9 00 PM";
    // Plants a job of ours at 21:00 that runs notepad with "/ignore", named for the account "bob".
    ASSERT_EQ(Jobs(L"plant " + gui::Quote(old_job) + L" 21:00 notepad.exe /ignore *").exit_code,
              0u);
    // A second job of ours, so that the list holds another entry to switch to.
    ASSERT_EQ(Jobs(L"plant QZv5Scan_Other 01:10 notepad.exe /ignore *").exit_code, 0u);
    Gorsewatch5Process program;
    const HWND dialog = OpenDialog(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
    const auto entries = ListEntries(list);
    ASSERT_EQ(entries.size(), 2u);
    // The test does not rely on the list's order: the old job is at whichever index "Other" is
    // not.
    const int old_index = entries[0] == L"Other" ? 1 : 0;
    ASSERT_EQ(entries[old_index], L"Daily as bob at 9 00 PM");

    // Loading it shows its time, its action and the current user.
    Select(dialog, old_index);
    // If loading fails, the streamed text shows the program's message instead of only a timeout.
    ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_SCHEDULE_APPLY); }, 10000))
        << (program.HasMessageDialog() ? *program.AnswerMessage() : L"no message");
    // The job's file keeps no account, so it loads as a current-user job with log only and the
    // account field grey.
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_CURRENT_USER)), BST_CHECKED);
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_LOG_ONLY)), BST_CHECKED);
    EXPECT_FALSE(Enabled(dialog, IDC_SCHEDULE_ACCOUNT));
    // Changed to quarantine.
    ASSERT_NO_FATAL_FAILURE(ClickRadio(dialog, IDC_SCHEDULE_QUARANTINE));
    // Leaving now asks 271; No keeps the dialog and the edit.
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    // No keeps the dialog open with the edit.
    const auto unapplied = Answer(program, IDNO);
    ASSERT_TRUE(unapplied);
    EXPECT_NE(unapplied->text.find(L"being edited"), std::wstring::npos);
    // Another entry with the edit unapplied: 271 again; No selects the
    // edited job again and keeps the edit.
    Select(dialog, 1 - old_index);
    // Changing the selection with an unapplied edit asks the same question; No puts the selection
    // back on the edited job.
    ASSERT_TRUE(Answer(program, IDNO));
    // The dialog restores the list selection itself, so it is polled until it returns to the
    // edited entry.
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return gui::SendWindowMessage(list, LB_GETCURSEL, 0, 0).result == old_index; },
        5000));
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_QUARANTINE)), BST_CHECKED);

    // Apply now saves a job for the current user.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_APPLY));
    ASSERT_TRUE(Answer(program, IDYES));
    // The current user replaces "bob" and the time stays 9 PM, so the name changes and a new job
    // must be made instead of the old one being rewritten.
    const std::string new_job = "QZv5Scan_Daily as " + UserName() + " at 9 00 PM";
    ASSERT_TRUE(gui::WaitUntil([&] { return !Enabled(dialog, IDC_SCHEDULE_APPLY); }, 10000));
    // The old file goes once the new job exists, so at most one of the two is ever missing.
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return !fs::exists(TasksFolder() / (std::wstring(old_job) + L".job")); }, 10000));
    const auto names = JobNames();
    // Exactly one new job exists, and the unrelated job of ours is kept.
    EXPECT_EQ(std::count(names.begin(), names.end(), new_job + ".job"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "QZv5Scan_Other.job"), 1);
    const auto shown = Jobs(L"show " + gui::Quote(Wide(new_job)));
    EXPECT_NE(shown.output.find("flags: 0x2002\r\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("parameters: /quarantine\r\n"), std::string::npos) << shown.output;
    // The new job keeps the old trigger time, 21:00, along with the new action.
    EXPECT_NE(shown.output.find(" at 21:00\r\n"), std::string::npos) << shown.output;
    // substr(9) drops the 9 characters of "QZv5Scan_"; the new entry comes after "Other" because
    // the old entry is deleted and the new one added at the end.
    std::vector<std::wstring> expected{L"Other", Wide(new_job.substr(9))};
    EXPECT_EQ(ListEntries(list), expected);
    ScreenshotWhenDrawn(dialog, "schedule-dialog-edited");
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// A scan at the same time as another is refused with a message that names
// the other by its description, which can be long and hold a name without
// a blank (an account of a domain): the message shows all of its text.
TEST_F(ScheduleDialogTest, ASameTimeMessageShowsItsWholeText) {
    TestInstall install(Options());
    // The description holds a long unbroken word, like a domain account, so a message box wrapping
    // only at blanks would cut it off.
    const std::wstring description =
        L"Daily as RECORDSOFFICE-NIGHTSHIFT-SERVICEACCOUNT-FOR-THE-WEEKLY-ARCHIVE-AND-THE-"
        L"BACKUP-OF-THE-THIRD-FLOOR-PRINTERS-AND-SCANNERS at 10 00 AM, kept for the auditors "
        L"of the regional office until further notice";
    // Both jobs are planted at 10:00, so saving either one again at that time clashes with the
    // other.
    ASSERT_EQ(
        Jobs(L"plant " + gui::Quote(L"QZv5Scan_" + description) + L" 10:00 notepad.exe /ignore *")
            .exit_code,
        0u);
    // A short-named job at the same time as the long one.
    ASSERT_EQ(Jobs(L"plant QZv5Scan_Short 10:00 notepad.exe /ignore *").exit_code, 0u);
    Gorsewatch5Process program;
    const HWND dialog = OpenDialog(program, install);
    ASSERT_NE(dialog, nullptr);
    const auto entries = ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST));
    // The list's order is not relied on; the short entry is found by its text.
    const auto short_entry = std::find(entries.begin(), entries.end(), L"Short");
    ASSERT_NE(short_entry, entries.end());
    // The short one edited and applied at its time: the long one is there.
    Select(dialog, static_cast<int>(short_entry - entries.begin()));
    // The short job is applied unchanged at 10:00, which clashes with the long job.
    ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_SCHEDULE_APPLY); }, 10000));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_APPLY));
    ASSERT_TRUE(Answer(program, IDYES));
    // The clash is reported in a message box of its own, not as a question.
    const HWND message = program.WaitForMessageDialog(30000);
    ASSERT_NE(message, nullptr);
    ScreenshotWhenDrawn(message, "schedule-same-time-message");
    // Checks that every part of the message is visible, not only that the text is stored.
    EXPECT_TRUE(MessageShowsItsWholeText(message));
    const auto text = program.AnswerMessage();
    ASSERT_TRUE(text);
    // The whole description appears inside the quotes, not shortened.
    EXPECT_EQ(*text,
              L"The new scan is being scheduled to run at the same time as the existing "
              L"scan \"" +
                  description +
                  L"\". Scans cannot be scheduled to run at the same time, as one or both "
                  L"of them may not run.");
    // Its result is not checked, since what follows Cancel is handled below.
    PressDialogButton(dialog, IDCANCEL);
    // The edit was not applied: leaving is asked about (the question comes,
    // or the dialog goes).
    HWND question = nullptr;
    // Either a question about the unapplied edit appears or the dialog closes; the timeout of 0
    // makes FindDialog look only once on each poll.
    gui::WaitUntil(
        [&] {
            question = gui::FindDialog({.title = kProductTitle, .process_id = program.id()}, 0);
            return question != nullptr || !IsWindow(dialog);
        },
        20000);
    // If the question came, Yes leaves without saving.
    if (question != nullptr)
        ASSERT_TRUE(Answer(program, IDYES));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

TEST_F(ScheduleDialogTest, SchedulerFailuresShowTheirMessages) {
    // Each case is a fault value passed through unchanged to the program and the text its message
    // must contain.
    struct Case {
        const wchar_t* fault;
        const wchar_t* message;
        // Faults hit while the list is filled show their message before the dialog can be used, so
        // those cases open it by hand.
        bool at_open;  // the failure comes while the dialog fills its list
    };
    // The first two fail while the list is read; the others fail while a new job is built and
    // saved.
    const Case cases[] = {
        {L"Create:1:0x80004005", L"start up communications with the Windows Task Scheduler", true},
        {L"Enum:1:0x80004005", L"begin the process of enumerating", true},
        {L"SetParameters:1:0x80070005", L"Cannot set parameters for scan executable", false},
        {L"SetFlags:1:0x80070005", L"Cannot set behavior of scan", false},
        {L"SetAccountInformation:1:0x80070005", L"Cannot set account information for scan", false},
        {L"CreateTrigger:1:0x80070005", L"Cannot create timing object", false},
        {L"Save:1:0x80070005", L"bad account name or password", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fixture clears the jobs only around the whole test, so each case clears them itself.
        TasksPutBack::Clear();
        TestInstall install(Options(true));
        // Set before the program starts so its process inherits the fault.
        SetEnvironmentVariableW(kTestSchedulerFaultVariable, c.fault);
        Gorsewatch5Process program;
        HWND dialog = nullptr;
        // The message appears while the dialog is being opened, so OpenDialog's wait for the
        // dialog cannot be used here.
        if (c.at_open) {
            ASSERT_TRUE(program.Start(install));
            ASSERT_NE(program.WaitForMainWindow(), nullptr);
            ASSERT_TRUE(program.WaitUntilIdle());
            ASSERT_TRUE(PressDialogButton(program.ShownPage(), IDC_HOME_NAV_SCAN));
            ASSERT_TRUE(
                gui::WaitUntil([&] { return program.PageControl(IDC_SCAN_SCHEDULE); }, 10000));
            ASSERT_TRUE(PressDialogButton(program.ShownPage(), IDC_SCAN_SCHEDULE));
        } else {
            dialog = OpenDialog(program, install);
            ASSERT_NE(dialog, nullptr);
            // Choosing another account enables the account fields, so a save sets the account
            // information that some cases fail on.
            ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_SCHEDULE_THIS_USER)));
            ASSERT_TRUE(
                gui::WaitUntil([&] { return Enabled(dialog, IDC_SCHEDULE_ACCOUNT); }, 5000));
            gui::SetText(GetDlgItem(dialog, IDC_SCHEDULE_ACCOUNT), L"bob");
            gui::SetText(GetDlgItem(dialog, IDC_SCHEDULE_PASSWORD), L"pw");
            ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_NEW));
        }
        // Waits for the program's message and answers it, returning its text.
        const auto message = program.AnswerMessage();
        // Cleared at once so later cases and processes do not inherit the fault.
        SetEnvironmentVariableW(kTestSchedulerFaultVariable, nullptr);
        ASSERT_TRUE(message);
        EXPECT_NE(message->find(c.message), std::wstring::npos) << *message;
        // In the open-time cases the dialog is looked for only after its message has been
        // answered.
        if (dialog == nullptr)
            dialog = FindShownWindow(kScheduleTitle, program.id(), 20000);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(ListEntries(GetDlgItem(dialog, IDC_SCHEDULE_LIST)).empty());
        // No job is left, the refused save's neither.
        EXPECT_TRUE(JobNames().empty());
        PressDialogButton(dialog, IDCANCEL);
        // A new scan was set up and not scheduled: 269, Yes leaves.
        if (!c.at_open) {
            ASSERT_TRUE(Answer(program, IDYES));
        }
        ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
        EXPECT_TRUE(program.Close());
    }
}

// Failures on a listed job: loading it, and deleting it (the entry stays).
TEST_F(ScheduleDialogTest, FailuresOnAListedJobShowTheirMessages) {
    struct Case {
        const wchar_t* fault;
        // With 0, the fault hits when the selected entry is loaded; otherwise it hits when this
        // button is pressed.
        int button;  // pressed after selecting the entry (0: none)
        const wchar_t* message;
    };
    // Each fault aims at one call made while a listed job is loaded or deleted.
    const Case cases[] = {
        {L"Activate:2:0x80070002", 0, L"could not be located or retrieved"},
        {L"GetTrigger:1:0x80004005", 0, L"Cannot get information about scheduled scan time."},
        {L"GetTriggerRecord:1:0x80004005", 0, L"Cannot get time at which scan is scheduled"},
        {L"GetParameters:1:0x80004005", 0, L"Cannot get action to perform"},
        {L"GetFlags:1:0x80004005", 0, L"Cannot get account information for scheduled scan."},
        {L"Delete:1:0x80070020", IDC_SCHEDULE_DELETE, L"could not be located or retrieved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        TasksPutBack::Clear();
        // One job of ours is planted for the dialog to list.
        ASSERT_EQ(Jobs(L"plant QZv5Scan_Listed 10:00 notepad.exe /ignore *").exit_code, 0u);
        TestInstall install(Options(true));
        SetEnvironmentVariableW(kTestSchedulerFaultVariable, c.fault);
        Gorsewatch5Process program;
        const HWND dialog = OpenDialog(program, install);
        // The running program has already inherited the fault, so the variable is cleared here to
        // keep the jobs tool and later cases free of it.
        SetEnvironmentVariableW(kTestSchedulerFaultVariable, nullptr);
        ASSERT_NE(dialog, nullptr);
        const HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
        // The fault does not stop the listing, so the entry is there before it is selected.
        ASSERT_EQ(ListEntries(list), std::vector<std::wstring>{L"Listed"});
        Select(dialog, 0);
        // For the delete case the load must finish, shown by the button enabling, before Delete is
        // pressed.
        if (c.button != 0) {
            ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, c.button); }, 10000));
            ASSERT_TRUE(PressDialogButton(dialog, c.button));
        }
        const auto message = program.AnswerMessage();
        ASSERT_TRUE(message);
        EXPECT_NE(message->find(c.message), std::wstring::npos) << *message;
        // The job and its entry stay; a failed load starts no edit.
        EXPECT_EQ(ListEntries(list), std::vector<std::wstring>{L"Listed"});
        EXPECT_TRUE(fs::exists(TasksFolder() / "QZv5Scan_Listed.job"));
        // A failed load leaves Apply grey, because no edit begins.
        if (c.button == 0) {
            EXPECT_FALSE(Enabled(dialog, IDC_SCHEDULE_APPLY));
        }
        ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
        ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
        EXPECT_TRUE(program.Close());
    }
}

TEST_F(ScheduleDialogTest, ClockFormatAndWindowsNineXSeams) {
    TestInstall install(Options(true));
    // Makes the time picker use a 24-hour clock instead of the locale's.
    SetEnvironmentVariableW(kTestClockVariable, L"24");
    // Sets the platform id the program sees, in place of the one it found at start-up.
    SetEnvironmentVariableW(kTestSchedulePlatformVariable, L"1");
    Gorsewatch5Process program;
    // The variables are read while the dialog opens, so they are cleared right after.
    const HWND dialog = OpenDialog(program, install);
    SetEnvironmentVariableW(kTestClockVariable, nullptr);
    SetEnvironmentVariableW(kTestSchedulePlatformVariable, nullptr);
    ASSERT_NE(dialog, nullptr);
    // On this platform every run-as control is grey, and the current user stays checked.
    for (const int id : {IDC_SCHEDULE_RUN_AS_LABEL, IDC_SCHEDULE_CURRENT_USER,
                         IDC_SCHEDULE_THIS_USER, IDC_SCHEDULE_ACCOUNT_LABEL,
                         IDC_SCHEDULE_PASSWORD_LABEL, IDC_SCHEDULE_ACCOUNT, IDC_SCHEDULE_PASSWORD})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, IDC_SCHEDULE_CURRENT_USER)), BST_CHECKED);
    ScreenshotWhenDrawn(dialog, "schedule-dialog-24-hours-9x");
    // Windows 9x asks no question 249 and sets no account.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCHEDULE_NEW));
    const HWND list = GetDlgItem(dialog, IDC_SCHEDULE_LIST);
    ASSERT_TRUE(gui::WaitUntil([&] { return ListEntries(list).size() == 1; }, 10000));
    const std::wstring entry = ListEntries(list)[0];
    // The saved job's flags are the same as those of a current-user job on other platforms.
    const auto shown = Jobs(L"show " + gui::Quote(L"QZv5Scan_" + entry));
    EXPECT_NE(shown.output.find("flags: 0x2002\r\n"), std::string::npos) << shown.output;
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

}  // namespace
}  // namespace olvex::testing
