// The protection program's alerts, scan reminder and log viewer under Wine
// on a virtual desktop, shown by WakenorDialogHost.exe from the program's own
// sources and resources and driven from outside: where they stand, what they
// say, what their buttons answer, how the reminder reaches the main program
// and the log viewer sorts. Also: dates the user's locale writes read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/common/activity_log.h"
#include "client/protect/protection_test_support.h"
#include "client/protect/wakenor_resources.h"

namespace olvex::protect::testing {
namespace {

using namespace olvex::gui;

// The first dialog may wait up to two minutes while the desktop comes up. Every later wait gets
// twenty seconds.
constexpr DWORD kFirstStartMs = 120000;
constexpr DWORD kWaitMs = 20000;
// The host's probe window answers this message with the cursor the dialog last set, which
// CursorOver compares with 1 or 2.
constexpr UINT kQueryCursor = WM_APP + 1;
// The log viewer has no control id of its own to find it by, so it is found by this title together
// with the host's process id.
constexpr wchar_t kLogTitle[] = L"Kelvan Gorsewatch Active Protection -- Log";

// The desktop's client rectangle starts at 0,0, so its right and bottom are the screen's width and
// height.
RECT DesktopRect() {
    RECT rect{};
    GetClientRect(GetDesktopWindow(), &rect);
    return rect;
}

// Gives, for example, "1024x768", which keeps traces and screenshots from the two screen sizes
// apart.
std::string SizeName() {
    const RECT desktop = DesktopRect();
    return std::to_string(desktop.right) + "x" + std::to_string(desktop.bottom);
}

// Each test gets its own scratch install folder and runs at most one host at a time, so Result
// always reads the dialog that was started last.
class DialogHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_ = scratch_.path() / "Kelvan Gorsewatch";
        fs::create_directories(install_);
    }

    // The host is also ended when an assertion stops a test early, so no dialog outlives it.
    void TearDown() override { host_.End(); }

    void StartHost(const std::wstring& arguments) {
        // Any earlier host is ended first, so the dialog lookup and exit code belong to the new
        // one.
        host_.End();
        ASSERT_TRUE(host_.Start(Quote(WindowsPath(OLVEX_DIALOG_HOST)) + L" --install " +
                                Quote(install_.wstring()) + L" " + arguments));
    }

    // The host's dialog with the control; the first one waits for the desktop.
    HWND WaitForDialog(int control_id) {
        return FindDialogWithControl(host_.id(), control_id, kFirstStartMs);
    }

    // This is the host's exit code, which is the answer of the dialog it showed.
    std::optional<DWORD> Result() { return host_.Wait(kWaitMs); }

    // Only the right and bottom edges are compared, so a dialog of any size passes as long as it
    // touches the screen's lower-right corner.
    bool FlushInTheCorner(HWND dialog) const {
        const RECT rect = WindowRectOf(dialog);
        const RECT desktop = DesktopRect();
        return rect.right == desktop.right && rect.bottom == desktop.bottom;
    }

    // Whether the host shows the cursor (1 the link hand, 2 the arrow) with
    // the mouse over the control: the dialog handles WM_SETCURSOR as a move
    // of the mouse makes it. The pointer reaches the other program a moment
    // later, so the question is asked until the answer comes or time is up.
    bool CursorOver(HWND dialog, HWND control, LRESULT cursor) const {
        const RECT rect = WindowRectOf(control);
        // The cursor is moved to the control's centre, so the pointer really lies over that
        // control.
        SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        // Without the host's message-only probe window the cursor cannot be asked for, and the
        // check fails.
        const HWND probe = FindWindowExW(HWND_MESSAGE, nullptr, L"WakenorDialogHostProbe", nullptr);
        return probe != nullptr &&
               WaitUntil(
                   [&] {
                       // WM_SETCURSOR is sent naming the control as the window under the mouse,
                       // hit-test client, as a mouse move would send it.
                       SendWindowMessage(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                       return SendWindowMessage(probe, kQueryCursor, 0, 0).result == cursor;
                   },
                   5000, 100);
    }

    olvex::testing::ScratchDir scratch_;
    fs::path install_;
    RunningProgram host_;
};

// Each dialog runs at two screen sizes and is checked for its position, empty caption, texts,
// screenshot and the exit code of the button pressed.
TEST_F(DialogHostTest,
       AlertsStandFlushInTheCornerWhateverTheScreensSizeAndAnswerAsTheirCallersRead) {
    const std::wstring name = L"Adware.Test & Co";
    const std::wstring location = L"File \"C:\\Program Files\\Test Pest\\pest.exe\"";
    // A word of the command line with its quotes escaped.
    const auto word = [](std::wstring text) {
        // Each quote gets a backslash inserted before it. Stepping by two skips the inserted
        // backslash and the quote, so a"b becomes a\"b before it is quoted.
        for (std::size_t at = 0; (at = text.find(L'"', at)) != std::wstring::npos; at += 2)
            text.insert(at, 1, L'\\');
        return Quote(text);
    };
    // The Step struct's control is a child id that only the wanted dialog has. The press value is
    // the button id to press, and result is the exit code expected.
    struct Step {
        const char* shot;
        std::wstring command;
        int control;  // finds the dialog
        int press;    // 0: Escape
        DWORD result;
    };
    // The larger size runs first, and the screen is set back to it at the end.
    const std::vector<std::pair<int, int>> sizes = {{1024, 768}, {800, 600}};
    for (const auto& [width, height] : sizes) {
        ASSERT_TRUE(ResizeScreen(width, height));
        ASSERT_TRUE(WaitUntil([&] { return DesktopRect().right == width; }, kWaitMs));
        const bool first = width == 1024;
        // At 1024x768 the rights alert and the advice box are answered OK, giving 1. At 800x600
        // they get Cancel, giving 2. The user alert is always cancelled, giving 2.
        const std::vector<Step> steps = {
            {"pest-found", L"pest-found " + word(name) + L" " + word(location), IDC_PEST_NAME,
             first ? IDOK : IDCANCEL, first ? 1u : 2u},
            {"pest-found-user", L"pest-found-user " + word(name) + L" " + word(location),
             IDC_PEST_NAME, IDCANCEL, 2u},
            {"scan-advice", L"scan-advice", IDOK, first ? IDOK : IDCANCEL, first ? 1u : 2u},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.shot) + " at " + SizeName());
            StartHost(step.command);
            const HWND dialog = WaitForDialog(step.control);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(FlushInTheCorner(dialog));
            EXPECT_EQ(GetText(dialog), L"") << "no caption";
            // Only the two alerts show a pest name and location, and the advice box has neither.
            if (step.control == IDC_PEST_NAME) {
                EXPECT_EQ(GetText(FindChild(dialog, IDC_PEST_NAME)), name);
                EXPECT_EQ(GetText(FindChild(dialog, IDC_PEST_LOCATION)), location);
            }
            // Screenshots are named by dialog and size, for example "pest-found-800x600".
            EXPECT_FALSE(Shot(dialog, std::string(step.shot) + "-" + SizeName()).empty());
            ASSERT_TRUE(PressButton(dialog, step.press));
            EXPECT_EQ(Result(), step.result);
        }
    }
    // Escape on the alert for users with rights answers Cancel: its caller
    // excludes the pest.
    StartHost(L"pest-found " + word(name) + L" " + word(location));
    const HWND dialog = WaitForDialog(IDC_PEST_NAME);
    ASSERT_NE(dialog, nullptr);
    // The key is posted to the OK button itself, so it is the dialog's own Escape handling that
    // answers 2, not a button press.
    PostWindowMessage(FindChild(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(Result(), 2u);

    // The alert for other users: its "Ok" is hidden, its visible OK cancels.
    StartHost(L"pest-found-user " + word(name) + L" " + word(location));
    const HWND user = WaitForDialog(IDC_PEST_NAME);
    ASSERT_NE(user, nullptr);
    // The user alert's OK button is there but hidden and disabled, so only its Cancel, labelled
    // OK, can answer it.
    EXPECT_FALSE(IsWindowVisible(FindChild(user, IDOK)));
    EXPECT_FALSE(IsWindowEnabled(FindChild(user, IDOK)));
    EXPECT_EQ(GetText(FindChild(user, IDCANCEL)), L"OK");
    PressButton(user, IDCANCEL);
    EXPECT_EQ(Result(), 2u);
    // The screen goes back to the size the other tests expect.
    ASSERT_TRUE(ResizeScreen(1024, 768));
}

TEST_F(DialogHostTest, ReminderScanNowAsksTheMainProgramOrStartsItAndKeepsOutOfARunningScan) {
    const fs::path log = scratch_.path() / "main-window.log";
    RunningProgram main_window;
    ASSERT_TRUE(StartWhenReady(main_window, Quote(GuiProgramPath(L"stand_in.exe")) +
                                                L" --title \"Kelvan Gorsewatch by Brackwith\""
                                                L" --log " +
                                                Quote(log.wstring())));
    StartHost(L"reminder");
    HWND reminder = WaitForDialog(IDC_SCAN_NOW);
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(FlushInTheCorner(reminder));
    EXPECT_EQ(GetText(FindChild(reminder, IDC_DISABLE_REMINDER)), L"Disable this message.");
    EXPECT_FALSE(Shot(reminder, "reminder").empty());
    // The hand shows over the link only.
    EXPECT_TRUE(CursorOver(reminder, FindChild(reminder, IDC_DISABLE_REMINDER), 1));
    EXPECT_TRUE(CursorOver(reminder, FindChild(reminder, IDC_SCAN_NOW), 2));
    EXPECT_TRUE(CursorOver(reminder, FindChild(reminder, IDC_REMINDER_PICTURE), 2));
    EXPECT_TRUE(CursorOver(reminder, FindChild(reminder, IDC_DISABLE_REMINDER), 1));

    {
        // A scan or clean runs: Scan Now does nothing.
        RunningProgram activity;
        // While this helper holds the named mutex, the reminder's Scan Now does nothing and the
        // reminder stays open.
        ASSERT_TRUE(StartWhenReady(
            activity, Quote(GuiProgramPath(L"mutex_holder.exe")) + L" GorsewatchV5PestActivity"));
        ASSERT_TRUE(ClickButton(FindChild(reminder, IDC_SCAN_NOW)));
        // The absence of a message cannot be waited for, so a fixed second has to pass.
        Sleep(1000);  // truly a time: no request reaches the main program
        EXPECT_TRUE(IsWindow(reminder));
        EXPECT_TRUE(LoggedMessages(log, 1027).empty());
    }
    ASSERT_TRUE(ClickButton(FindChild(reminder, IDC_SCAN_NOW)));
    EXPECT_EQ(Result(), 1u) << "the reminder closes once the scan is asked for";
    // The request is posted, so it can reach the log after the host has already ended.
    ASSERT_TRUE(WaitUntil([&] { return !LoggedMessages(log, 1027).empty(); }, kWaitMs));
    const auto scan = LoggedMessages(log, 1027);
    // The check expects exactly one request with these parameters, not one per click.
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(scan[0].wparam), 0xFFFFFFFFu);
    EXPECT_EQ(scan[0].lparam, 515);
    main_window.End();
    ASSERT_TRUE(WaitForNoWindow({.title = kMainTitle}, kWaitMs));

    // No main program running: Gorsewatch5.exe is started and asked.
    const fs::path started_log = InstallMainProgramStandIn(install_);
    StartHost(L"reminder");
    reminder = WaitForDialog(IDC_SCAN_NOW);
    ASSERT_NE(reminder, nullptr);
    ASSERT_TRUE(ClickButton(FindChild(reminder, IDC_SCAN_NOW)));
    EXPECT_EQ(Result(), 1u);
    EXPECT_TRUE(Started(started_log));
    ASSERT_TRUE(WaitUntil([&] { return !LoggedMessages(started_log, 1027).empty(); }, kWaitMs));
    EXPECT_EQ(LoggedMessages(started_log, 1027)[0].lparam, 515);
    if (const HWND started = FindTopLevelWindow({.title = kMainTitle}))
        PostWindowMessage(started, WM_CLOSE, 0, 0);

    // Later closes it.
    StartHost(L"reminder");
    reminder = WaitForDialog(IDC_SCAN_LATER);
    ASSERT_NE(reminder, nullptr);
    ASSERT_TRUE(ClickButton(FindChild(reminder, IDC_SCAN_LATER)));
    EXPECT_EQ(Result(), 1u);
}

// The first round reads the stop address from the install folder's table. The table is then
// removed, so the second round falls back to the built-in address.
TEST_F(DialogHostTest, ReminderLinkOpensTheTablesAddressOrTheBuiltInOne) {
    // This records each address that the host asks to have opened.
    const UrlLog urls;
    WriteUrlTable(install_ / "URLs.ini",
                  "XJHOME_URL=http://home.example/\r\n"
                  "STOP_SCANREMINDER_URL=http://stop.reminder.test.example/\r\n");
    for (const char* expected : {"http://stop.reminder.test.example/",
                                 "http://www.kelvangorsewatch.example/scanreminder/stop.html"}) {
        SCOPED_TRACE(expected);
        StartHost(L"reminder");
        const HWND reminder = WaitForDialog(IDC_DISABLE_REMINDER);
        ASSERT_NE(reminder, nullptr);
        ASSERT_TRUE(ClickControl(FindChild(reminder, IDC_DISABLE_REMINDER)));
        EXPECT_EQ(Result(), 1u);
        EXPECT_TRUE(urls.WaitFor(expected, kWaitMs));
        // The table goes after the first round, so the second round finds none.
        fs::remove(install_ / "URLs.ini");
    }
}

// Four entries whose date texts sort the other way round from their times.
std::string FixtureLog() {
    const struct {
        const char* text;
        std::uint64_t time;
        const char* action;
        const char* name;
        const char* category;
    } entries[] = {
        {"9/9/2006-9:00:00 AM", 0x01C6D40000000300ull, "Deleted", "Beta", "Trojan"},
        {"10/1/2006-8:00:00 AM", 0x01C6D40000000100ull, "Detected", "Delta", "Adware"},
        {"1/1/2006-7:00:00 AM", 0x01C6D40000000400ull, "Quarantined", "Alpha", "Dialer"},
        {"12/12/2006-6:00:00 AM", 0x01C6D40000000200ull, "Excluded", "Gamma", "Adware"},
    };
    std::string text;
    for (const auto& e : entries) {
        ActivityLogEntry entry;
        entry.date_time = e.text;
        entry.time = e.time;
        entry.action = e.action;
        entry.pest_name = e.name;
        entry.category = e.category;
        // Fields that no column sorts on are the same in every entry.
        entry.pest_id = 7;
        entry.location = std::string("File \"C:\\Pests\\") + e.name + ".exe\"";
        entry.pvt = 1;
        // Each entry becomes one formatted log line, in the order of the table.
        text += FormatActivityLogLine(entry);
    }
    return text;
}

// A row with too few cells gives an empty text, not an out-of-range access.
std::vector<std::wstring> Column(const ListViewContents& list, std::size_t column) {
    std::vector<std::wstring> texts;
    for (const auto& row : list.rows)
        texts.push_back(row.size() > column ? row[column] : L"");
    return texts;
}

TEST_F(DialogHostTest, LogViewerSortsByTimeOrTextAndKeepsItsOpeningSize) {
    const fs::path log = scratch_.path() / "QZv5Log.txt";
    WriteText(log, FixtureLog());
    StartHost(L"log " + Quote(log.wstring()));
    const HWND viewer =
        FindTopLevelWindow({.title = kLogTitle, .process_id = host_.id()}, kFirstStartMs);
    ASSERT_NE(viewer, nullptr);
    const HWND list = FindChild(viewer, IDC_LOG_LIST);
    auto shown = ReadListView(list);
    EXPECT_EQ(shown.columns, (std::vector<std::wstring>{L"Date", L"Action", L"Pest Name",
                                                        L"Category", L"Pest Location"}));
    // Before any sort, the rows stand in the file's order.
    EXPECT_EQ(Column(shown, 2), (std::vector<std::wstring>{L"Beta", L"Delta", L"Alpha", L"Gamma"}))
        << "in the file's order";
    EXPECT_EQ(shown.rows[0][4], L"File \"C:\\Pests\\Beta.exe\"");
    // The viewer's Cancel button is hidden, so only OK closes it.
    EXPECT_FALSE(IsWindowVisible(FindChild(viewer, IDCANCEL)));
    // Typing picks the first row whose date begins so (Delta's); the picked
    // entry stays picked wherever the sorts below put it.
    SendWindowMessage(list, WM_CHAR, L'1', 1);
    EXPECT_EQ(ReadListView(list).selected, (std::vector<bool>{false, true, false, false}));
    const std::vector<std::wstring> by_time = {L"Delta", L"Gamma", L"Beta", L"Alpha"};
    // The Date column sorts by the stored time, not the text, and a second click keeps the same
    // ascending order.
    for (int click = 0; click < 2; ++click) {
        ASSERT_TRUE(ClickListViewColumn(list, 0));
        shown = ReadListView(list);
        EXPECT_EQ(Column(shown, 2), by_time) << "click " << click;
        EXPECT_EQ(shown.selected, (std::vector<bool>{true, false, false, false}));
    }
    // Action sorts by text, and the picked Delta moves to the second row with its "Detected".
    ASSERT_TRUE(ClickListViewColumn(list, 1));
    shown = ReadListView(list);
    EXPECT_EQ(Column(shown, 1),
              (std::vector<std::wstring>{L"Deleted", L"Detected", L"Excluded", L"Quarantined"}));
    EXPECT_EQ(shown.selected, (std::vector<bool>{false, true, false, false}));
    // Category also sorts by text, and the two Adware entries stand together.
    ASSERT_TRUE(ClickListViewColumn(list, 3));
    EXPECT_EQ(Column(ReadListView(list), 3),
              (std::vector<std::wstring>{L"Adware", L"Adware", L"Dialer", L"Trojan"}));
    EXPECT_FALSE(Shot(viewer, "log-viewer").empty());

    // Shrinking below the opening size snaps back; growing moves OK down and
    // grows the list.
    const RECT opening = WindowRectOf(viewer);
    const int width = opening.right - opening.left;
    const int height = opening.bottom - opening.top;
    // The window is shrunk by 120 by 80, and the wait expects it to return to exactly its opening
    // size.
    SetWindowPos(viewer, nullptr, 0, 0, width - 120, height - 80,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT now = WindowRectOf(viewer);
            return now.right - now.left == width && now.bottom - now.top == height;
        },
        kWaitMs));
    const RECT ok_before = RectIn(FindChild(viewer, IDOK), viewer);
    const RECT list_before = RectIn(list, viewer);
    // After growing by 100 by 50, OK moves down by the added height, and the list grows by both
    // amounts.
    SetWindowPos(viewer, nullptr, 0, 0, width + 100, height + 50,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(
        WaitUntil([&] { return RectIn(FindChild(viewer, IDOK), viewer).top == ok_before.top + 50; },
                  kWaitMs));
    const RECT list_after = RectIn(list, viewer);
    EXPECT_EQ(list_after.right - list_after.left, list_before.right - list_before.left + 100);
    EXPECT_EQ(list_after.bottom - list_after.top, list_before.bottom - list_before.top + 50);
    ASSERT_TRUE(PressButton(viewer, IDOK));
    EXPECT_EQ(Result(), static_cast<DWORD>(IDOK));
}

// An empty log and one that cannot be opened both give the five columns and no rows, and the
// viewer still closes with OK.
TEST_F(DialogHostTest, LogViewerOpensEmptyOnAnEmptyOrLockedLog) {
    const fs::path log = scratch_.path() / "QZv5Log.txt";
    WriteText(log, "");
    StartHost(L"log " + Quote(log.wstring()));
    HWND viewer = FindTopLevelWindow({.title = kLogTitle, .process_id = host_.id()}, kFirstStartMs);
    ASSERT_NE(viewer, nullptr);
    auto shown = ReadListView(FindChild(viewer, IDC_LOG_LIST));
    EXPECT_EQ(shown.columns.size(), 5u);
    EXPECT_TRUE(shown.rows.empty());
    PressButton(viewer, IDOK);
    EXPECT_EQ(Result(), static_cast<DWORD>(IDOK));

    WriteText(log, FixtureLog());
    // This helper keeps the log file locked while the viewer reads it.
    RunningProgram locker;
    ASSERT_TRUE(StartWhenReady(
        locker, Quote(GuiProgramPath(L"file_locker.exe")) + L" " + Quote(log.wstring())));
    StartHost(L"log " + Quote(log.wstring()));
    viewer = FindTopLevelWindow({.title = kLogTitle, .process_id = host_.id()}, kWaitMs);
    ASSERT_NE(viewer, nullptr);
    shown = ReadListView(FindChild(viewer, IDC_LOG_LIST));
    EXPECT_EQ(shown.columns.size(), 5u);
    EXPECT_TRUE(shown.rows.empty());
    PressButton(viewer, IDOK);
    EXPECT_EQ(Result(), static_cast<DWORD>(IDOK));
}

// Sets values of HKEY_CURRENT_USER\Control Panel\International; the key is
// put back as it was afterwards.
void SetInternational(const std::vector<std::pair<const char*, const char*>>& values) {
    HKEY key = nullptr;
    // The key is created when it is missing. Each value is written as REG_SZ with its terminating
    // null counted in the size.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}

// For each locale, the host's date-check mode is given three times. An exit code of 0 means the
// date it wrote in that locale read back to the same minute.
TEST_F(DialogHostTest, DatesTheUsersLocaleWritesReadBackToTheMinute) {
    // The snapshot puts Control Panel\International back as it was when the test ends, since each
    // locale only overwrites its own values.
    const olvex::testing::RegistrySnapshot international(
        HKEY_CURRENT_USER, std::vector<std::wstring>{L"Control Panel\\International"});
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> values;
    } locales[] = {
        {"German", {{"sShortDate", "dd.MM.yy"}, {"sTimeFormat", "HH:mm:ss"}}},
        {"US 12-hour",
         {{"sShortDate", "M/d/yyyy"},
          {"sTimeFormat", "h:mm:ss tt"},
          {"s1159", "AM"},
          {"s2359", "PM"}}},
        {"two-character separator",
         {{"sShortDate", "d. M. yyyy"}, {"sTimeFormat", "h:mm tt"}, {"s2359", "nachm."}}},
        {"ISO-like", {{"sShortDate", "yyyy-MM-dd"}, {"sTimeFormat", "HH:mm"}}},
    };
    for (const auto& locale : locales) {
        SetInternational(locale.values);
        // Times are given as year, month, day, hour, minute, second. They include half past
        // midnight and one past noon, the hours a 12-hour clock writes as 12.
        for (const wchar_t* time :
             {L"2006 4 20 17 5 34", L"2006 12 31 0 30 0", L"2007 1 2 12 1 0"}) {
            const auto run =
                RunForOutput(Quote(WindowsPath(OLVEX_DIALOG_HOST)) + L" date-check " + time);
            EXPECT_TRUE(run.ended);
            // The host's output is printed with the locale's name, so a failure shows what was
            // written and what was read back.
            EXPECT_EQ(run.exit_code, 0u) << locale.name << ": " << run.output;
        }
    }
}

}  // namespace
}  // namespace olvex::protect::testing
