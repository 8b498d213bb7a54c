// Gorsewatch5.exe under Wine with the system's font size set larger (120 and
// 144 dots an inch, the "large fonts" settings): its dialogs fit the test's
// 1280 by 1024 screen, and the Log's columns widen with the font: with real
// entries, its date, action and category columns show their whole texts (a
// time after noon with its PM). Every dialog is saved as a screenshot at
// each size, to be looked at.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/main/log/log_dialog_ids.h"
#include "client/main/pages/config_page_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/main_test_support.h"

namespace olvex::testing {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The Log's columns at 96 dots an inch: Date, Action, Pest Name, Category,
// Location.
constexpr int kLogColumnWidths[] = {150, 125, 200, 100, 200};
// The columns whose texts are never cut: Date, Action and Category.
constexpr int kWholeTextColumns[] = {0, 1, 3};
// The margins the list draws around a cell's text, at 96 dots an inch.
constexpr int kCellMargins = 12;

// Entries as the programs write them under the test's English locale (short
// date, "-", time of day with AM or PM): times before and after noon, the
// longest action and a category in brackets.
constexpr char kLog[] =
    "12/28/2026-11:59:59 PM,31295629,987250816,Quarantined,Alpha Pest,Browser Helper Object,13,"
    "C:\\a.exe,8,\r\n"
    "12/10/2026-8:08:08 AM,31295629,947250816,Detected,Beta Pest,Adware,12,C:\\b.exe,7,\r\n"
    "11/11/2026-12:48:00 PM,31295637,-1717454848,Excluded,Gamma Pest,(File/Folder),0,C:\\dir,"
    "\r\n";

// The font size every program started afterwards takes.
void SetScreenDpi(DWORD dpi) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const LONG set = RegSetValueExW(key, L"LogPixels", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&dpi), sizeof(dpi));
    RegCloseKey(key);
    ASSERT_EQ(set, ERROR_SUCCESS);
}

class LargeFontsTest : public ::testing::TestWithParam<DWORD> {
  protected:
    void TearDown() override { SetScreenDpi(96); }

    std::string Shot(const char* name) const {
        return std::string(name) + "-" + std::to_string(GetParam()) + "dpi";
    }

    // The dialog opened by the page control, on the page with that number.
    HWND Open(int page, int control, const wchar_t* title) {
        gui::SendWindowMessage(program_.main_window(), 1028, page, 0);
        const HWND item = program_.PageControl(control);
        if (item == nullptr)
            return nullptr;
        wchar_t class_name[16] = {};
        GetClassNameW(item, class_name, 16);
        if (std::wstring(class_name) == L"Button")
            gui::ClickButton(item);
        else
            gui::ClickControl(item);
        return FindShownWindow(title, program_.id(), 60000);
    }

    // The whole window is on the screen.
    static void ExpectOnScreen(HWND window, const char* what) {
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_GE(rect.left, 0) << what;
        EXPECT_GE(rect.top, 0) << what;
        EXPECT_LE(rect.right, kScreenWidth) << what << ": " << rect.right - rect.left << " wide";
        EXPECT_LE(rect.bottom, kScreenHeight) << what << ": " << rect.bottom - rect.top << " high";
    }

    void Close(HWND dialog) {
        gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(gui::WaitForWindowGone(dialog, 20000));
    }

    TestInstall install_;
    Gorsewatch5Process program_;
};

TEST_P(LargeFontsTest, DialogsFitTheScreenAndTheLogsColumnsWidenWithTheFont) {
    const DWORD dpi = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetScreenDpi(dpi));
    WriteText(ProductDataFolder() / "QZv5Log.txt", kLog);
    ASSERT_TRUE(program_.Start(install_));
    const HWND frame = program_.WaitForMainWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(program_.WaitUntilIdle());
    ExpectOnScreen(frame, "main window");
    ScreenshotWhenDrawn(frame, Shot("main-window"));

    struct Dialog {
        const char* name;
        int page;
        int control;
        const wchar_t* title;
    };
    const Dialog dialogs[] = {
        {"schedule", 2, IDC_SCAN_SCHEDULE, L"Kelvan Gorsewatch -- Schedule"},
        {"log", 3, IDC_CONFIG_LOG, L"Kelvan Gorsewatch -- Log"},
        {"exclusions", 3, IDC_CONFIG_EXCLUSIONS, L"Kelvan Gorsewatch -- Manage Exclusions"},
        {"quarantine", 3, IDC_CONFIG_QUARANTINE, L"Kelvan Gorsewatch -- Manage Quarantine"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        const HWND dialog = Open(d.page, d.control, d.title);
        ASSERT_NE(dialog, nullptr);
        ExpectOnScreen(dialog, d.name);
        ScreenshotWhenDrawn(dialog, Shot(d.name));
        if (std::string(d.name) == "log") {
            const HWND list = GetDlgItem(dialog, IDC_LOG_LIST);
            for (int column = 0; column < 5; ++column) {
                const auto width = gui::SendWindowMessage(list, LVM_GETCOLUMNWIDTH, column, 0);
                ASSERT_TRUE(width.completed);
                EXPECT_GE(width.result, MulDiv(kLogColumnWidths[column], dpi, 96))
                    << "column " << column;
            }
            const gui::ListViewContents rows = gui::ReadListView(list);
            ASSERT_EQ(rows.rows.size(), 3u);
            for (const int column : kWholeTextColumns) {
                int widest = 0;
                std::wstring longest;
                for (const auto& row : rows.rows) {
                    const int text = gui::ListViewStringWidth(list, row.at(column));
                    ASSERT_GT(text, 0) << "column " << column;
                    if (text > widest) {
                        widest = text;
                        longest = row.at(column);
                    }
                }
                const auto width = gui::SendWindowMessage(list, LVM_GETCOLUMNWIDTH, column, 0);
                EXPECT_GE(width.result, widest + MulDiv(kCellMargins, dpi, 96))
                    << "column " << column << " cuts \"" << Narrow(longest) << "\"";
            }
        }
        Close(dialog);
    }

    // The Scan dialog of a Standard Scan from the scan page.
    gui::SendWindowMessage(frame, 1028, 2, 0);
    ASSERT_TRUE(gui::ClickButton(program_.PageControl(IDC_SCAN_NOW)));
    const HWND scan = FindShownWindow(L"Kelvan Gorsewatch -- Scan", program_.id(), 60000);
    ASSERT_NE(scan, nullptr);
    ASSERT_TRUE(program_.AnswerMessage({}, 300000));
    ExpectOnScreen(scan, "scan");
    ScreenshotWhenDrawn(scan, Shot("scan"));
    Close(scan);
    EXPECT_TRUE(program_.Close());
}

INSTANTIATE_TEST_SUITE_P(LargeFonts, LargeFontsTest, ::testing::Values(120, 144));

}  // namespace
}  // namespace olvex::testing
