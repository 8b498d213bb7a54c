// The tabbed window: pages of different sizes, a bottom dialog, its close
// command, and the counts it refuses.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "dlgframe/tests/frametest_support.h"
#include "dlgframe/tests/test_ids.h"
#include "testing/gui/window_driver.h"

namespace olvex::frametest {
namespace {

// Keyed by each page's userData (0 to 2): the page window, and how many page-showing notices that
// page received. Both the page procedure and the checks take the mutex before using these arrays.
struct PageLog {
    std::mutex mutex;
    std::array<HWND, 3> pages{};
    std::array<int, 3> showing{};  // FRAMEWORK_MSG_PAGE_SHOWING received
};

PageLog& Pages() {
    static PageLog log;
    return log;
}

INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // Keeps the index in DWLP_USER, so later messages to this page can find its slot; at()
        // throws for an index above 2.
        SetWindowLongPtrW(page, DWLP_USER, lparam);
        std::lock_guard<std::mutex> lock(Pages().mutex);
        Pages().pages.at(static_cast<std::size_t>(lparam)) = page;
        return TRUE;
    }
    if (message == FRAMEWORK_MSG_PAGE_SHOWING) {
        std::lock_guard<std::mutex> lock(Pages().mutex);
        // Reads back the index stored at WM_INITDIALOG.
        ++Pages().showing.at(static_cast<std::size_t>(GetWindowLongPtrW(page, DWLP_USER)));
        return TRUE;
    }
    return FALSE;
}

// The bottom dialog runs under its own procedure: it paints itself white
// like the window, and its Close button's command goes on to the window.
INT_PTR CALLBACK BottomProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // The white brush answers the dialog's background colour request.
    if (message == WM_CTLCOLORDLG)
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    // The close command is forwarded to the tabbed window, which is the bottom dialog's parent and
    // ends on that command.
    if (message == WM_COMMAND && LOWORD(wparam) == FRAMEWORK_TABBED_CLOSE) {
        SendMessageW(GetParent(dialog), WM_COMMAND, wparam, lparam);
        return TRUE;
    }
    // TRUE only for WM_INITDIALOG, so Windows sets the default focus; every other message returns
    // FALSE and goes to default handling.
    return message == WM_INITDIALOG;
}

// Runs the window's message loop until WM_QUIT; its exit code, or -1 when no
// window was made.
INT_PTR RunTabbedWindow(HWND window) {
    if (window == nullptr)
        return -1;
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The wParam of WM_QUIT is the code passed to PostQuitMessage.
    return static_cast<INT_PTR>(message.wParam);
}

void ClickTab(HWND tabs, int index) {
    RECT item{};
    TabCtrl_GetItemRect(tabs, index, &item);
    // Clicks the centre of the tab: an item spanning 10..90 by 0..20 gives (50, 10), with x packed
    // into the low word and y into the high word.
    const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    Send(tabs, WM_LBUTTONDOWN, MK_LBUTTON, point);
    Send(tabs, WM_LBUTTONUP, 0, point);
}

// Edges are inclusive, so a rectangle that touches the outer edges still counts as inside.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The userData values 0, 1 and 2 are the PageLog slots; 0x10 on the second page is
// FRAMEWORK_HOST_WHITE.
std::vector<FrameworkPage> ThreePages() {
    return {
        {IDD_TEST_PAGE_SMALL, IDS_TEST_PAGE1, PageProcedure, 0, 0, 0},
        {IDD_TEST_PAGE_WIDE, IDS_TEST_PAGE2, PageProcedure, 1, 0x10, 0},
        {IDD_TEST_PAGE_TALL, IDS_TEST_PAGE3, PageProcedure, 2, 0, 0},
    };
}

TEST(FrameworkTabbedWindowTest, PagesAndBottomDialogFitTheClientAreaOnEveryTab) {
    Session session(L"XJVProd.dll", L"tframeres.dll");
    // Both logs are reset at the start of each round, so the second window's pages and counts are
    // not mixed with the first window's.
    for (int round = 0; round < 2; ++round) {  // a second window after the first
        {
            std::lock_guard<std::mutex> lock(Pages().mutex);
            Pages().pages = {};
            Pages().showing = {};
        }
        std::vector<FrameworkPage> pages = ThreePages();
        FrameworkBottomDialog bottom{IDD_TEST_BOTTOM, 0, BottomProcedure, 0, 0, nullptr};
        HWND made = nullptr;
        const INT_PTR result = Drive(
            [&] {
                // made is written on the thread that creates the window and is read only after
                // Drive returns.
                made = Api().create_tabbed_window_ex(pages.data(), 3, &bottom);
                return RunTabbedWindow(made);
            },
            [&] {
                HWND window = WaitForWindow(L"Kelvan Suite Personal");
                if (window == nullptr) {
                    ADD_FAILURE() << "no tabbed window";
                    return;
                }
                // Finds the tab control by its class and its window text.
                HWND tabs = FindWindowExW(window, nullptr, WC_TABCONTROLW, L"TabCont");
                ASSERT_NE(tabs, nullptr);
                ASSERT_EQ(TabCtrl_GetItemCount(tabs), 3);
                // create_tabbed_window_ex fills bottom.window with the bottom dialog's handle.
                HWND bottom_dialog = bottom.window;
                EXPECT_NE(bottom_dialog, nullptr);
                const wchar_t* labels[] = {L"Small", L"Wide", L"Not Found"};
                SIZE previous{};
                for (int tab = 0; tab < 3; ++tab) {
                    if (tab > 0)
                        ClickTab(tabs, tab);
                    // A sent message returns only after the window's thread has handled it, so by
                    // then the click has taken effect.
                    Send(window, WM_NULL);
                    EXPECT_EQ(TabCtrl_GetCurSel(tabs), tab);
                    wchar_t label[64]{};
                    TCITEMW item{};
                    item.mask = TCIF_TEXT;
                    item.pszText = label;
                    item.cchTextMax = 64;
                    Send(tabs, TCM_GETITEMW, tab, reinterpret_cast<LPARAM>(&item));
                    EXPECT_STREQ(label, labels[tab]);

                    // Reads the slot that PageProcedure filled in at WM_INITDIALOG.
                    HWND page = Pages().pages[tab];
                    ASSERT_NE(page, nullptr);
                    EXPECT_TRUE(IsWindowVisible(page)) << tab;
                    for (int other = 0; other < 3; ++other) {
                        if (other != tab) {
                            EXPECT_FALSE(IsWindowVisible(Pages().pages[other])) << other;
                        }
                    }
                    RECT client{};
                    GetClientRect(window, &client);
                    const RECT page_place = RectIn(page, window);
                    const RECT tabs_place = RectIn(tabs, window);
                    const RECT bottom_place = RectIn(bottom_dialog, window);
                    EXPECT_TRUE(Inside(page_place, client)) << "page " << tab;
                    EXPECT_TRUE(Inside(page_place, tabs_place)) << "page " << tab;
                    EXPECT_TRUE(Inside(bottom_place, client)) << "bottom, tab " << tab;
                    // The bottom dialog must lie entirely below the tab control.
                    EXPECT_GE(bottom_place.top, tabs_place.bottom) << tab;
                    // Under the tab row and the banner.
                    RECT row{};
                    TabCtrl_GetItemRect(tabs, 0, &row);
                    // row is relative to the tab control, so adding tabs_place.top puts the bottom
                    // of the tab row in window coordinates.
                    EXPECT_GE(page_place.top, tabs_place.top + row.bottom) << tab;
                    EXPECT_GE(tabs_place.top, 60);  // the large banner
                    // Every tab as wide as the others.
                    for (int i = 1; i < 3; ++i) {
                        RECT a{}, b{};
                        TabCtrl_GetItemRect(tabs, 0, &a);
                        TabCtrl_GetItemRect(tabs, i, &b);
                        EXPECT_EQ(b.right - b.left, a.right - a.left) << "tab " << i;
                    }
                    // The window fits each page.
                    const SIZE size = WindowSize(window);
                    // The pages differ in size, so every switch of tab must change the window
                    // size; the first tab has nothing to compare against.
                    if (tab > 0) {
                        EXPECT_TRUE(size.cx != previous.cx || size.cy != previous.cy) << tab;
                    }
                    previous = size;
                    {
                        std::lock_guard<std::mutex> lock(Pages().mutex);
                        EXPECT_GE(Pages().showing[tab], 1) << tab;
                    }
                    // Only one screenshot is taken, on the first round with the wide page showing.
                    if (round == 0 && tab == 1)
                        Screenshot(window, "tabbed-window");
                }
                // The bottom dialog's Close ends the caller's message loop.
                Send(GetDlgItem(bottom_dialog, FRAMEWORK_TABBED_CLOSE), BM_CLICK);
                // The click goes through BottomProcedure to the window, which then must close and
                // end RunTabbedWindow.
                EXPECT_TRUE(WaitGone(window));
            });
        EXPECT_NE(made, nullptr);
        // A result of 0 is the WM_QUIT code from a normal close.
        EXPECT_EQ(result, 0) << "round " << round;
    }
}

// A zero count still makes a window with no tabs, while counts of 16, -1, or a null page array
// make none at all.
TEST(FrameworkTabbedWindowTest, NoPagesGiveAnEmptyWindowAndTooManyNone) {
    Session session(L"XJVProd.dll", L"tframeres.dll");
    const INT_PTR result =
        Drive([&] { return RunTabbedWindow(Api().create_tabbed_window(nullptr, 0)); },
              [&] {
                  HWND window = WaitForWindow(L"Kelvan Suite Personal");
                  if (window == nullptr) {
                      ADD_FAILURE() << "no tabbed window";
                      return;
                  }
                  HWND tabs = FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr);
                  ASSERT_NE(tabs, nullptr);
                  EXPECT_EQ(TabCtrl_GetItemCount(tabs), 0);
                  // The command is posted rather than sent, so this side does not wait on the
                  // window.
                  PostMessageW(window, WM_COMMAND, FRAMEWORK_TABBED_CLOSE, 0);
              });
    EXPECT_EQ(result, 0);

    const std::size_t windows_before = gui::ListTopLevelWindows().size();
    // 16 copies of the first page.
    std::vector<FrameworkPage> many(16, ThreePages().front());
    EXPECT_EQ(Api().create_tabbed_window(many.data(), 16), nullptr);
    EXPECT_EQ(Api().create_tabbed_window(many.data(), -1), nullptr);
    EXPECT_EQ(Api().create_tabbed_window(nullptr, 3), nullptr);
    FrameworkBottomDialog bottom{IDD_TEST_BOTTOM, 0, BottomProcedure, 0, 0, nullptr};
    EXPECT_EQ(Api().create_tabbed_window_ex(many.data(), 16, &bottom), nullptr);
    // On a refused call the bottom dialog's out field stays null.
    EXPECT_EQ(bottom.window, nullptr);
    // A refused call leaves no top-level window behind.
    EXPECT_EQ(gui::ListTopLevelWindows().size(), windows_before);
}

TEST(FrameworkTabbedWindowTest, MissingClassNameFallsBackToAFixedOne) {
    // Neither DLL holds string 22001.
    Session session(L"tprodover.dll", L"tnobanner.dll");
    std::vector<FrameworkPage> pages = ThreePages();
    const INT_PTR result =
        Drive([&] { return RunTabbedWindow(Api().create_tabbed_window(pages.data(), 1)); },
              [&] {
                  HWND window = WaitForWindow(L"Framework test window");
                  if (window == nullptr) {
                      ADD_FAILURE() << "no tabbed window";
                      return;
                  }
                  // With the class-name string missing, the window class falls back to this fixed
                  // name.
                  EXPECT_EQ(ClassOf(window), L"UlmFrameTabbedWindow");
                  PostMessageW(window, WM_COMMAND, FRAMEWORK_TABBED_CLOSE, 0);
              });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace olvex::frametest
