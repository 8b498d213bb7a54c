// The home page of Gorsewatch5.exe under Wine with the real engine: the
// protection status as the background protection comes and goes and its
// settings change, the last update line from the update history, and the
// three web links through the URL table to the prefix's URL recorder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/common/scrambled_file.h"
#include "client/main/pages/home_page_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/main_test_support.h"

namespace olvex::testing {
namespace {

constexpr int kStatus = 1001;
constexpr int kLastUpdate = 1012;
constexpr wchar_t kStopped[] = L"Stopped";
constexpr wchar_t kProtecting[] = L"Protecting your computer";
constexpr wchar_t kNotProtecting[] = L"Active Protection is not protecting your computer.";
constexpr wchar_t kLastUpdateCaption[] = L"Your last update was on: ";

fs::path ProtectionSettingsFile() {
    return ProductDataFolder() / "qzad.ini";
}
fs::path UpdateHistoryFile() {
    return ProductDataFolder() / "qzupdateshistory.txt";
}

void WriteProtectionSettings(bool memory, bool cookies) {
    WriteText(ProtectionSettingsFile(), std::string("mem=") + (memory ? "on" : "off") +
                                            "\r\ncookies=" + (cookies ? "on" : "off") +
                                            "\r\nheur=off\r\nonboot=on\r\n");
}

// The background protection, as far as the main program sees it: the
// holder of its single-instance mutex.
bool StartBackgroundProtection(gui::RunningProgram& holder) {
    return gui::StartWhenReady(holder, gui::Quote(gui::GuiProgramPath(L"mutex_holder.exe")) +
                                           L" WakenorMAINAPP --seconds 120");
}

class HomePageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::error_code ignored;
        fs::remove(ProtectionSettingsFile(), ignored);
    }

    // Starts the program and waits until its start-up is over.
    void StartProgram() {
        ASSERT_TRUE(program_.Start(install_));
        frame_ = program_.WaitForMainWindow();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(program_.WaitUntilIdle());
    }

    // The status follows a timer of a quarter second; a loaded machine may
    // serve it seconds late.
    bool StatusBecomes(const std::wstring& text, DWORD timeout_ms = 20000) const {
        return gui::WaitUntil([&] { return gui::GetText(program_.PageControl(kStatus)) == text; },
                              timeout_ms);
    }
    std::wstring Status() const { return gui::GetText(program_.PageControl(kStatus)); }

    // Shows another page and the home page again: the page reads the update
    // history each time it shows.
    void ShowHomePageAgain() const {
        gui::SendWindowMessage(frame_, 1028, 2, 0);
        gui::SendWindowMessage(frame_, 1028, 1, 0);
    }

    TestInstall install_;
    Gorsewatch5Process program_;
    HWND frame_ = nullptr;
};

TEST_F(HomePageTest, StatusFollowsTheBackgroundProtectionAndItsSettings) {
    StartProgram();
    EXPECT_TRUE(StatusBecomes(kStopped)) << Status();
    ScreenshotWhenDrawn(frame_, "home-page-stopped");

    WriteProtectionSettings(true, false);
    {
        gui::RunningProgram protection;
        ASSERT_TRUE(StartBackgroundProtection(protection));
        EXPECT_TRUE(StatusBecomes(kProtecting)) << Status();
        ScreenshotWhenDrawn(frame_, "home-page-protecting");

        // It runs but cannot scan (its definitions do not load): whatever it
        // was asked to watch, it does not protect.
        {
            gui::RunningProgram cannot_scan;
            ASSERT_TRUE(gui::StartWhenReady(cannot_scan,
                                            gui::Quote(gui::GuiProgramPath(L"mutex_holder.exe")) +
                                                L" WakenorCannotScan --seconds 120"));
            EXPECT_TRUE(StatusBecomes(kNotProtecting)) << Status();
        }
        EXPECT_TRUE(StatusBecomes(kProtecting)) << Status();

        WriteProtectionSettings(false, false);
        EXPECT_TRUE(StatusBecomes(kNotProtecting)) << Status();
        ScreenshotWhenDrawn(frame_, "home-page-not-protecting");

        // Cookies alone protect.
        WriteProtectionSettings(false, true);
        EXPECT_TRUE(StatusBecomes(kProtecting)) << Status();
    }
    // The holder ended: its mutex went with it.
    EXPECT_TRUE(StatusBecomes(kStopped)) << Status();

    // No settings file: the defaults (both protections off), and the page
    // makes neither the file nor anything else.
    std::error_code ignored;
    fs::remove(ProtectionSettingsFile(), ignored);
    gui::RunningProgram protection;
    ASSERT_TRUE(StartBackgroundProtection(protection));
    EXPECT_TRUE(StatusBecomes(kNotProtecting)) << Status();
    // Truly a time: a few more of the timer's looks make no file either.
    Sleep(1000);
    EXPECT_FALSE(fs::exists(ProtectionSettingsFile()));
    protection.End();
    EXPECT_TRUE(StatusBecomes(kStopped)) << Status();
    EXPECT_TRUE(program_.Close());
}

TEST_F(HomePageTest, NoSettingsFolderIsMadeForTheStatus) {
    // The product's data folder is made by the start-up; taken away again
    // while the program runs, the status timer does not make it back. The
    // status turns from protecting to not protecting once the timer has
    // looked without the folder. The scan page looks at its scan history
    // every 5 seconds and makes the folder as it does: the folder is taken
    // away right after one such look (its page shows a line written for
    // it) and looked at well before the next.
    WriteProtectionSettings(true, false);
    StartProgram();
    gui::RunningProgram protection;
    ASSERT_TRUE(StartBackgroundProtection(protection));
    ASSERT_TRUE(StatusBecomes(kProtecting)) << Status();
    const std::string marker = "history-look-" + std::to_string(GetTickCount());
    WriteText(ProductDataFolder() / "qzscanhistory.txt", marker + "\r\n");
    const std::wstring shown(marker.begin(), marker.end());
    ASSERT_TRUE(gui::WaitUntil(
        [&] {
            for (const gui::ChildWindow& child : gui::ListChildren(frame_))
                if (child.text.find(shown) != std::wstring::npos)
                    return true;
            return false;
        },
        20000));
    const DWORD history_looked = GetTickCount();
    const fs::path company = ProductDataFolder().parent_path();
    const fs::path moved = company.parent_path() / "XJ-moved-by-test";
    std::error_code ignored;
    fs::remove_all(moved, ignored);
    fs::rename(company, moved);
    EXPECT_TRUE(StatusBecomes(kNotProtecting)) << Status();
    const DWORD since_look = GetTickCount() - history_looked;
    if (since_look < 2500) {
        EXPECT_FALSE(fs::exists(company));
    } else {
        std::printf(
            "the status changed %lu ms after the history's look: too late to tell who "
            "made the folder\n",
            static_cast<unsigned long>(since_look));
    }
    protection.End();
    // Back before the program ends: it saves its settings there.
    fs::remove_all(company, ignored);
    fs::rename(moved, company);
    EXPECT_TRUE(program_.Close());
}

TEST_F(HomePageTest, LastUpdateLineComesFromTheHistorysFirstLine) {
    WriteText(UpdateHistoryFile(), "12/10/2026-10:15:00 AM\r\n11/30/2026-09:00:00 AM\r\n");
    StartProgram();
    EXPECT_EQ(gui::GetText(program_.PageControl(kLastUpdate)),
              std::wstring(kLastUpdateCaption) + L"12/10/2026-10:15:00 AM");

    // An empty history: the caption alone.
    WriteText(UpdateHistoryFile(), "");
    ShowHomePageAgain();
    EXPECT_EQ(gui::GetText(program_.PageControl(kLastUpdate)), kLastUpdateCaption);

    // No history: it is made empty, and the caption stands alone.
    WriteText(UpdateHistoryFile(), "01/02/2026-03:04:05 AM\r\n");
    ShowHomePageAgain();
    EXPECT_EQ(gui::GetText(program_.PageControl(kLastUpdate)),
              std::wstring(kLastUpdateCaption) + L"01/02/2026-03:04:05 AM");
    fs::remove(UpdateHistoryFile());
    ShowHomePageAgain();
    EXPECT_EQ(gui::GetText(program_.PageControl(kLastUpdate)), kLastUpdateCaption);
    ASSERT_TRUE(fs::exists(UpdateHistoryFile()));
    EXPECT_EQ(fs::file_size(UpdateHistoryFile()), 0u);
    EXPECT_TRUE(program_.Close());
}

TEST(HomePageHelpTest, TheHelpFileIsInstalledWithTheProgram) {
    const TestInstall install({.help_file = true});
    EXPECT_EQ(ReadText(install.folder() / "KvQZHelp.chm").substr(0, 4), "ITSF");
}

TEST_F(HomePageTest, LinksOpenTheTablesWebAddressesElseTheBuiltInOnes) {
    const std::wstring url_log = gui::Environment(L"OLVEX_URL_LOG");
    ASSERT_FALSE(url_log.empty());
    std::error_code ignored;
    fs::remove(fs::path(url_log), ignored);
    // Support from the table; the research centre's entry names a program
    // (the built-in page opens, nothing starts); no entry for the home page.
    const std::string table =
        "QZSUPPORT_URL=https://support.example.org/kelvan  \r\n"
        "KXRHOME_URL=C:\\windows\\notepad.exe\r\n"
        "QZTOUR_URL=http://tour.example.org/\r\n";
    ASSERT_EQ(WriteScrambledFile(
                  (install_.folder() / "URLs.ini").string(),
                  std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size())),
              ScrambledError::kNone);
    StartProgram();
    const std::vector<std::string> expected = {"https://support.example.org/kelvan",
                                               "http://www.example.com/research/",
                                               "http://www.example.com/"};
    std::vector<std::string> so_far;
    for (std::size_t i = 0; i < 3; ++i) {
        const int link = 1007 + static_cast<int>(i == 0 ? 0 : i == 1 ? 1 : 3);
        SCOPED_TRACE(link);
        ASSERT_TRUE(gui::ClickControl(program_.PageControl(link)));
        so_far.push_back(expected[i]);
        EXPECT_TRUE(gui::WaitUntil([&] { return gui::ReadLines(url_log) == so_far; }, 10000))
            << ReadText(fs::path(url_log));
    }
    EXPECT_EQ(gui::FindTopLevelWindow({.title = L"Untitled - Notepad"}, 500), nullptr);
    ScreenshotWhenDrawn(frame_, "home-page-after-links");
    EXPECT_TRUE(program_.Close());
}

// Keyboard only, the focus read after every key: the window starts with its
// page's first control focused; Tab visits the links in order; Enter on a
// link does what its click does; after a dialog the focus is back where it
// was; a page shown gives its first control the focus.
TEST_F(HomePageTest, TheKeyboardWorksFromTheStartAndAfterADialog) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const auto focus_is = [&](int id) {
        return gui::WaitUntil(
            [&] {
                const HWND control = program_.PageControl(id);
                return control != nullptr && gui::FocusedWindow(frame_) == control;
            },
            5000);
    };
    ASSERT_TRUE(focus_is(IDC_HOME_NAV_SCAN)) << "the page's first control has the focus at start";
    ScreenshotWhenDrawn(frame_, "keyboard-home-at-start");
    for (const int id : {IDC_HOME_NAV_CONFIG, IDC_HOME_PROTECTION_STATUS, IDC_HOME_SUPPORT_LINK,
                         IDC_HOME_RESEARCH_LINK, IDC_HOME_XJ_LINK, IDC_HOME_HELP, IDC_HOME_ABOUT}) {
        gui::PressKeys(frame_, {VK_TAB});
        EXPECT_TRUE(focus_is(id)) << "Tab to control " << id;
    }
    ScreenshotWhenDrawn(frame_, "keyboard-home-on-about");
    gui::PressKeys(frame_, {VK_RETURN});
    const HWND about = gui::FindDialog(
        {.title = std::wstring(L"Kelvan Gorsewatch -- About"), .process_id = program_.id()}, 10000);
    ASSERT_NE(about, nullptr) << "Enter on the About link opens the About box";
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            const HWND focused = gui::FocusedWindow(about);
            return focused != nullptr && IsChild(about, focused);
        },
        5000));
    gui::PressKeys(about, {VK_ESCAPE});
    ASSERT_TRUE(gui::WaitForWindowGone(about, 10000));
    EXPECT_TRUE(focus_is(IDC_HOME_ABOUT)) << "the focus is back where it was before the box";

    gui::PressKeys(frame_, {VK_TAB});
    EXPECT_TRUE(focus_is(IDC_HOME_NAV_SCAN));
    gui::PressKeys(frame_, {VK_RETURN});
    EXPECT_TRUE(focus_is(IDC_SCAN_NAV_HOME)) << "the scan page shown, its first control has it";
    ScreenshotWhenDrawn(frame_, "keyboard-scan-page");
    EXPECT_TRUE(program_.Close());
}

}  // namespace
}  // namespace olvex::testing
