// The steps of qz_protection_journey_test.sh that need windows, each run
// alone by the script between its own steps (--gtest_filter): a tracking
// cookie planted after a fresh install goes within a minute; the main
// program's Active Protection settings reach the running protection on
// Apply; the programs stopped; on damaged definitions the protection's own
// settings window and the main program's home page say the same.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/common/program_names.h"
#include "client/main/dialogs/active_protection_dialog_ids.h"
#include "client/main/pages/home_page_ids.h"
#include "setup/products/tests/protection_settings_window.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"

namespace olvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kNotProtecting[] = L"Active Protection is not protecting your computer.";
// The protection's own window (shown from its icon): its boxes, status,
// Cancel; the icon's id and its callback's double-click.
constexpr int kProtectionMemoryBox = 1000;
constexpr int kProtectionCookiesBox = 1001;
constexpr int kProtectionStatus = 1020;
constexpr int kProtectionCancel = 1014;
constexpr WPARAM kTrayIconId = 129;
constexpr LPARAM kDoubleClick = WM_LBUTTONDBLCLK;
constexpr UINT kTrayMessage = 1026;
constexpr wchar_t kProtectionMessageCaption[] = L"Kelvan Gorsewatch Active Protection";
// A cookie of the package's sample definitions ("olvextest-tracker.example").
constexpr wchar_t kCookieFile[] = L"bob@olvextest-tracker.example[1].txt";
constexpr DWORD kMinuteMs = 60000;

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

fs::path Cookie() {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COOKIES | CSIDL_FLAG_CREATE, nullptr, 0, folder);
    return fs::path(folder) / kCookieFile;
}

void PlantCookie() {
    std::ofstream(Cookie(), std::ios::binary) << "id\n1234\nolvextest-tracker.example/\n";
}

bool CookieThere() {
    return fs::exists(Cookie());
}

// A screenshot once the window's thread has served what came before.
void Screenshot(HWND window, const std::string& name) {
    gui::WaitUntilServed(window);
    gui::SaveScreenshot(window, name);
}

HWND ProtectionWindow(DWORD wait_ms = 0) {
    return gui::FindTopLevelWindow({.title = kProtectionTitle}, wait_ms);
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

bool MutexExists(const char* name) {
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex == nullptr)
        return false;
    CloseHandle(mutex);
    return true;
}

// Sets a box of a dialog as a user would click it.
void SetBox(HWND dialog, int id, bool checked) {
    const HWND box = GetDlgItem(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    if ((gui::GetCheck(box) == BST_CHECKED) != checked) {
        ASSERT_TRUE(gui::ClickButton(box));
        ASSERT_TRUE(
            gui::WaitUntil([&] { return (gui::GetCheck(box) == BST_CHECKED) == checked; }, 5000));
    }
}

// The protection's own settings window, as its icon's double-click shows
// it; null when it did not come.
HWND ShowProtectionSettings() {
    const HWND window = ProtectionWindow(30000);
    if (window == nullptr)
        return nullptr;
    gui::PostWindowMessage(window, kTrayMessage, kTrayIconId, kDoubleClick);
    return gui::WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, 20000) ? window
                                                                                   : nullptr;
}

// After a fresh install the protection watches cookies from its start: one
// planted a few seconds later is gone within a minute.
TEST(ProtectionJourney, AFreshInstallRemovesATrackingCookieWithinAMinute) {
    ASSERT_NE(ProtectionWindow(30000), nullptr);
    Sleep(3000);  // truly a time: the cookie comes a few seconds after the start
    PlantCookie();
    const DWORD planted = GetTickCount();
    EXPECT_TRUE(gui::WaitUntil([] { return !CookieThere(); }, kMinuteMs, 250))
        << "the cookie stays";
    std::printf("the cookie went after %.1f s\n", (GetTickCount() - planted) / 1000.0);
}

// The main program's settings: the cookie box cleared and applied, a cookie
// stays; ticked, applied, then OK, the running protection removes it within
// a minute. The same protection runs throughout (told, not restarted), and
// its own window shows what was applied.
TEST(ProtectionJourney, ApplyInTheMainProgramReachesTheRunningProtection) {
    const HWND protection = ProtectionWindow(30000);
    ASSERT_NE(protection, nullptr);
    const DWORD protection_process = ProcessOf(protection);
    const HWND dialog = OpenProtectionSettings(60000);
    ASSERT_NE(dialog, nullptr);
    // The recommended settings of the install.
    for (const int box : {IDC_AP_MEMORY, IDC_AP_COOKIES, IDC_AP_ON_BOOT})
        EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, box)), BST_CHECKED) << box;
    Screenshot(dialog, "settings-after-a-fresh-install");

    SetBox(dialog, IDC_AP_COOKIES, false);
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_AP_APPLY)));
    PlantCookie();
    // Two passes or more (they start ten seconds apart) leave it (truly a
    // time: nothing happens to wait for).
    Sleep(25000);
    EXPECT_TRUE(CookieThere()) << "the cleared box did not reach the protection";

    SetBox(dialog, IDC_AP_COOKIES, true);
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_AP_APPLY)));
    const HWND status = GetDlgItem(dialog, IDC_AP_STATUS);
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return gui::GetText(status) == L"Active Protection is protecting your computer."; },
        10000))
        << Narrow(gui::GetText(status));
    Screenshot(dialog, "settings-applied");
    ASSERT_TRUE(gui::PressButton(dialog, IDOK));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 30000));
    const DWORD applied = GetTickCount();
    EXPECT_TRUE(gui::WaitUntil([] { return !CookieThere(); }, kMinuteMs, 250))
        << "the ticked box did not reach the protection";
    std::printf("the cookie went %.1f s after Apply and OK\n", (GetTickCount() - applied) / 1000.0);
    const HWND still = ProtectionWindow();
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(ProcessOf(still), protection_process) << "the protection was restarted";

    const HWND own = ShowProtectionSettings();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(gui::GetCheck(GetDlgItem(own, kProtectionMemoryBox)), BST_CHECKED);
    EXPECT_EQ(gui::GetCheck(GetDlgItem(own, kProtectionCookiesBox)), BST_CHECKED);
    EXPECT_EQ(gui::GetText(GetDlgItem(own, kProtectionStatus)),
              L"Active Protection is protecting your computer.");
    Screenshot(own, "protection-window-after-apply");
    ASSERT_TRUE(gui::PressButton(own, kProtectionCancel));
    EXPECT_TRUE(gui::WaitUntil([&] { return IsWindowVisible(own) == FALSE; }, 10000));
}

// The main program and the protection closed as another program closes
// them, so that the script can damage the definitions.
TEST(ProtectionJourney, StopTheProgramsOfTheProduct) {
    for (const wchar_t* title : {kMainTitle, kProtectionTitle}) {
        if (const HWND window = gui::FindTopLevelWindow({.title = title})) {
            ASSERT_TRUE(gui::PostWindowMessage(window, WM_CLOSE, 0, 0));
            ASSERT_TRUE(gui::WaitForWindowGone(window, 30000)) << Narrow(title);
        }
    }
    EXPECT_TRUE(gui::WaitUntil([] { return !MutexExists(names::kProtectionInstanceMutex.c_str()); },
                               30000));
    EXPECT_TRUE(
        gui::WaitUntil([] { return !MutexExists(names::kMainInstanceMutex.c_str()); }, 30000));
}

// Damaged definitions: the protection says so once; its own settings
// window then says that it does not protect, whatever its boxes say.
TEST(ProtectionJourney, DamagedDefinitionsTheProtectionsOwnWindowSaysItDoesNotProtect) {
    const HWND protection = ProtectionWindow(60000);
    ASSERT_NE(protection, nullptr);
    const HWND box = gui::FindDialog(
        {.title = kProtectionMessageCaption, .process_id = ProcessOf(protection)}, 90000);
    ASSERT_NE(box, nullptr);
    const std::wstring told = gui::ReadDialog(box).text;
    EXPECT_EQ(told.rfind(L"Error! Database init failed", 0), 0u) << Narrow(told);
    Screenshot(box, "damaged-definitions-protection-box");
    ASSERT_TRUE(gui::PressButton(box, IDOK));
    ASSERT_TRUE(gui::WaitForWindowGone(box, 20000));
    ASSERT_TRUE(gui::WaitUntil(
        [] { return MutexExists(names::kProtectionCannotScanMutex.c_str()); }, 30000));

    const HWND own = ShowProtectionSettings();
    ASSERT_NE(own, nullptr);
    const HWND status = GetDlgItem(own, kProtectionStatus);
    EXPECT_TRUE(gui::WaitUntil([&] { return gui::GetText(status) == kNotProtecting; }, 5000))
        << Narrow(gui::GetText(status));
    EXPECT_EQ(gui::GetCheck(GetDlgItem(own, kProtectionCookiesBox)), BST_CHECKED)
        << "the boxes still say what it was asked to watch";
    Screenshot(own, "damaged-definitions-protection-window");
    ASSERT_TRUE(gui::PressButton(own, kProtectionCancel));
    EXPECT_TRUE(gui::WaitUntil([&] { return IsWindowVisible(own) == FALSE; }, 10000));
}

// ... and the main program's home page says the same. Whatever the main
// program itself says of the definitions at its start is answered.
TEST(ProtectionJourney, DamagedDefinitionsTheHomePageSaysTheSame) {
    HWND main = nullptr;
    DWORD main_process = 0;
    const auto answer_its_boxes = [&] {
        for (const auto& window : gui::ListTopLevelWindows()) {
            if (window.process_id == main_process && window.visible &&
                window.class_name == L"#32770" && window.title != kMainTitle)
                gui::PressButton(window.handle, IDOK);
        }
    };
    HWND status = nullptr;
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            if (main == nullptr) {
                main = gui::FindTopLevelWindow({.title = kMainTitle});
                main_process = main != nullptr ? ProcessOf(main) : 0;
            }
            if (main == nullptr)
                return false;
            answer_its_boxes();
            status = gui::FindChild(main, IDC_HOME_PROTECTION_STATUS);
            return IsWindowVisible(main) && status && gui::GetText(status) == kNotProtecting;
        },
        120000, 250))
        << (status ? Narrow(gui::GetText(status)) : "no home page");
    ASSERT_NE(main, nullptr);
    // The picture once no more of its boxes came for a few seconds.
    DWORD quiet_since = GetTickCount();
    gui::WaitUntil(
        [&] {
            for (const auto& window : gui::ListTopLevelWindows()) {
                if (window.process_id == main_process && window.visible &&
                    window.class_name == L"#32770" && window.title != kMainTitle)
                    quiet_since = GetTickCount();
            }
            answer_its_boxes();
            return GetTickCount() - quiet_since > 3000;
        },
        60000, 250);
    EXPECT_EQ(gui::GetText(status), kNotProtecting);
    Screenshot(main, "damaged-definitions-home-page");
}

}  // namespace
}  // namespace olvex::testing
