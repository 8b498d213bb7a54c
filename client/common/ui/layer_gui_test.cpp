// The window layer under Wine on a display of its own: the layer test
// program (LayerTest.exe) driven from outside through the window driver, and
// a few layer calls made in-process on the same templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/common/ui/answering_work.h"
#include "client/common/ui/dialog.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/system_seams.h"
#include "client/common/ui/test_program/layer_test_resources.h"
#include "client/common/ui/ui_resources.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"
#include "testing/scratch_dir.h"

namespace olvex::ui {
namespace {

using namespace olvex::gui;

// Every wait below gives up after this many milliseconds, so a program that never answers fails
// the test instead of stalling the run.
constexpr DWORD kWaitMs = 20000;
// The message the test program's frame takes to show a page, with the page number in wParam; SetUp
// sends it with 1 before each test.
constexpr UINT kShowPage = 1028;
// Sent to the frame after a WM_SETCURSOR, it answers 1 when the program's cursor is the link hand;
// HandOver reads that result.
constexpr UINT kQueryCursor = WM_APP + 1;
constexpr wchar_t kFrameTitle[] = L"Olvex Layer Test";

// A failed GetWindowRect leaves the rectangle all zeros, so a vanished window gives width and
// height 0 rather than stale numbers.
RECT Rect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// For a rectangle from top 10 to bottom 70 this gives 60; Width works the same way on left and
// right.
int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}
int Width(const RECT& rect) {
    return rect.right - rect.left;
}

// A picture of the window once its program has handled what came before
// (a sent message returns only after the handlers before it have run).
void Shot(HWND window, const std::string& name) {
    // A null window gets no message first, and the picture is taken as it stands.
    if (window != nullptr)
        SendWindowMessage(window, WM_NULL, 0, 0);
    // An empty path from SaveScreenshot counts as a failed picture and is reported with its name.
    EXPECT_FALSE(SaveScreenshot(window, name).empty()) << name;
}

// One run of LayerTest.exe with its frame and its two pages.
struct LayerProgram {
    RunningProgram process;
    HWND frame = nullptr;
    // The frame's direct children of the dialog class, in the order ListChildren gives them;
    // PageOne and PageTwo take them by index 0 and 1.
    std::vector<HWND> pages;

    // The ASSERTs here return only from Start, not from the calling test, so callers that go on
    // afterwards wrap it in ASSERT_NO_FATAL_FAILURE.
    void Start(const std::wstring& arguments) {
        ASSERT_TRUE(process.Start(Quote(testing::WindowsPath(OLVEX_LAYER_TEST_PROGRAM)) + L" " +
                                  arguments));
        // Only a visible frame of this very process counts, so another copy with the same title is
        // never picked, and the search waits until the program has shown its frame.
        frame = FindTopLevelWindow(
            {.title = kFrameTitle, .process_id = process.id(), .visible_only = true}, kWaitMs);
        ASSERT_NE(frame, nullptr);
        // The parent check keeps direct children only; a dialog class window nested deeper inside
        // a page is not taken for a page.
        for (const auto& child : ListChildren(frame)) {
            if (child.parent == frame && child.class_name == L"#32770")
                pages.push_back(child.handle);
        }
        ASSERT_EQ(pages.size(), 2u);
    }

    // Does nothing if Start failed before finding the frame or the frame is already gone; WM_CLOSE
    // is posted so the test thread never blocks inside the program's close handling.
    void Close() {
        if (frame != nullptr && IsWindow(frame)) {
            PostWindowMessage(frame, WM_CLOSE, 0, 0);
            EXPECT_TRUE(process.Wait(kWaitMs)) << "the program ends when its frame closes";
        }
    }
};

// The tests share one run of the program (each start costs seconds under
// Wine); each leaves page one shown and closes the windows it opened.
class LayerProgramTest : public ::testing::Test {
  protected:
    // Runs once before the fixture's first test, starting the program with no arguments.
    static void SetUpTestSuite() {
        shared_ = std::make_unique<LayerProgram>();
        shared_->Start(L"");
    }
    static void TearDownTestSuite() {
        shared_->Close();
        shared_.reset();
    }
    // Whatever page the previous test left shown, each test starts on page one; a program that has
    // died fails here rather than at the test's first lookup.
    void SetUp() override {
        ASSERT_TRUE(program().process.running());
        ASSERT_TRUE(SendWindowMessage(frame(), kShowPage, 1, 0).completed);
    }

    // Virtual so the options fixture can put its own program in place of the shared one; every
    // helper below reaches the program through it.
    virtual LayerProgram& program() { return *shared_; }
    HWND frame() { return program().frame; }
    DWORD process_id() { return program().process.id(); }
    HWND PageOne() { return program().pages[0]; }
    HWND PageTwo() { return program().pages[1]; }
    HWND One(int id) { return FindChild(PageOne(), id); }
    std::wstring Status() { return GetText(One(IDC_STATUS)); }
    // Polls instead of reading once, since the program updates its controls in its own time after
    // posted or clicked input.
    bool TextBecomes(HWND control, const std::wstring& text) const {
        return WaitUntil([&] { return GetText(control) == text; }, kWaitMs);
    }
    // Returns null when no window with that title appears within the wait; the caller's ASSERT_NE
    // then stops the test.
    HWND OpenedBy(int button, const std::wstring& title) {
        EXPECT_TRUE(ClickButton(One(button)));
        return FindTopLevelWindow({.title = title, .process_id = process_id()}, kWaitMs);
    }
    // Whether the program's cursor is the link hand with the mouse over the
    // control (the page handles WM_SETCURSOR as a move of the mouse does).
    bool HandOver(HWND page, int id) {
        // The cursor goes to the control's centre: a control from (100,40) to (180,60) puts it at
        // (140,50), so the program's hit test finds that control.
        const HWND control = FindChild(page, id);
        const RECT rect = Rect(control);
        SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        EXPECT_TRUE(SendWindowMessage(page, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                                      MAKELPARAM(HTCLIENT, WM_MOUSEMOVE))
                        .completed);
        // Sent only after the WM_SETCURSOR has returned, so the answer reflects the cursor that
        // handler chose.
        const SendResult answer = SendWindowMessage(frame(), kQueryCursor, 0, 0);
        EXPECT_TRUE(answer.completed);
        return answer.result == 1;
    }

  private:
    // Static because gtest makes a fresh fixture object for every test, while the program must
    // outlive them all.
    static std::unique_ptr<LayerProgram> shared_;
};

std::unique_ptr<LayerProgram> LayerProgramTest::shared_;

// Tests that start the program with options of their own.
class LayerProgramOptionsTest : public LayerProgramTest {
  protected:
    // These empty overrides hide the base's, so no shared program is started or closed for this
    // fixture.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    // No page check here: the test has not started its program yet when SetUp runs.
    void SetUp() override {}
    // Runs even after a failed test, so no started program is left behind.
    void TearDown() override { own_.Close(); }
    void Start(const std::wstring& arguments) { own_.Start(arguments); }
    LayerProgram& program() override { return own_; }

  private:
    // One program per test, started by that test's own Start with its own arguments.
    LayerProgram own_;
};

TEST_F(LayerProgramTest, FrameShowsOnePageAtATimeWithoutTheBand) {
    EXPECT_TRUE(IsWindowVisible(PageOne()));
    EXPECT_FALSE(IsWindowVisible(PageTwo()));
    // The band's controls are hidden and disabled, the content moved up into
    // its place and the frame's client area 60 pixels shorter than the page.
    for (const int id : {IDC_BAND_PICTURE, IDC_BAND_TEXT, IDC_BAND_BUTTON}) {
        EXPECT_FALSE(IsWindowVisible(One(id))) << id;
        EXPECT_FALSE(IsWindowEnabled(One(id))) << id;
    }
    RECT client{};
    GetClientRect(frame(), &client);
    // The client area is 60 pixels shorter than the page, the height of the band that was removed.
    EXPECT_EQ(client.bottom, Height(Rect(PageOne())) - 60);
    EXPECT_EQ(client.right, Width(Rect(PageOne())));
    // The heading lying within 20 pixels of the page's top shows the content moved up into the
    // band's place.
    EXPECT_LT(RectIn(One(IDC_HEADING), PageOne()).top, 20);
    // Both the sizing border and the maximize box bits must be clear.
    EXPECT_EQ(GetWindowLongPtrW(frame(), GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        << "a frame of fixed size";
    Shot(frame(), "frame-page-one");

    // Another program switches pages by message; a link switches back.
    ASSERT_TRUE(SendWindowMessage(frame(), kShowPage, 2, 0).completed);
    EXPECT_FALSE(IsWindowVisible(PageOne()));
    EXPECT_TRUE(IsWindowVisible(PageTwo()));
    EXPECT_TRUE(IsWindowVisible(FindChild(PageTwo(), IDC_NOTE)));
    Shot(frame(), "frame-page-two");
    // The message is still answered (completed is true) even for a page that does not exist.
    ASSERT_TRUE(SendWindowMessage(frame(), kShowPage, 7, 0).completed);
    EXPECT_TRUE(IsWindowVisible(PageTwo())) << "no page 7: the shown page stays";
    ASSERT_TRUE(ClickControl(FindChild(PageTwo(), IDC_NAV_ONE)));
    // The link's click is handled in the program's own time, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(PageOne()) != FALSE; }, kWaitMs));
    EXPECT_FALSE(IsWindowVisible(PageTwo()));
}

TEST_F(LayerProgramTest, MessageLoopGivesDialogKeysToTheShownPage) {
    // Tab from the tree goes to the next control of the page, which only the
    // page's dialog manager knows.
    const HWND tree = One(IDC_TREE);
    // Focus belongs to a thread, so the test asks the frame's thread through GetGUIThreadInfo; its
    // own GetFocus would not see the program's focus.
    const DWORD thread = GetWindowThreadProcessId(frame(), nullptr);
    const auto focus = [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        // A failed query gives null, which never equals a control, so the wait simply times out.
        return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    };
    SetForegroundWindow(frame());
    // With lParam TRUE, wParam is the handle of the control to focus, and the page's dialog
    // manager moves the focus itself.
    ASSERT_TRUE(SendWindowMessage(PageOne(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE)
                    .completed);
    ASSERT_TRUE(WaitUntil([&] { return focus() == tree; }, kWaitMs));
    // Posted rather than sent, so the keys go through the program's message loop; a sent
    // WM_KEYDOWN would go straight to the tree's own procedure and miss the dialog manager.
    PostWindowMessage(tree, WM_KEYDOWN, VK_TAB, 0);
    PostWindowMessage(tree, WM_KEYUP, VK_TAB, 0);
    EXPECT_TRUE(WaitUntil([&] { return focus() == One(IDC_LIST); }, kWaitMs));
}

TEST_F(LayerProgramTest, TreeCheckBoxesToggleByClickAndSpaceAndReadBack) {
    const HWND tree = One(IDC_TREE);
    std::vector<std::wstring> texts;
    for (const auto& item : ReadTree(tree)) {
        texts.push_back(item.text);
        EXPECT_EQ(item.check, 0) << "every item has an empty box from its insertion";
    }
    // Each parent is followed by its children, depth first, in the order ReadTree walks the tree.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Alpha", L"Alpha one", L"Alpha two", L"Kilo",
                                                L"Mike", L"Mike one", L"Mike two", L"Zeta",
                                                L"Zeta one", L"Zeta two"}));

    // FindTreeItem takes a path of item texts from the root, parent first.
    const HTREEITEM alpha = FindTreeItem(tree, {L"Alpha"});
    const HTREEITEM mike_one = FindTreeItem(tree, {L"Mike", L"Mike one"});
    ASSERT_TRUE(ToggleTreeItemByClick(tree, alpha));
    ASSERT_TRUE(ToggleTreeItemBySpace(tree, mike_one));
    EXPECT_EQ(TreeItemCheck(tree, alpha), 1);
    EXPECT_EQ(TreeItemCheck(tree, mike_one), 1);
    // The program reads them back through the layer's walk over the tree and
    // hit-tests the click onto Alpha's box.
    EXPECT_TRUE(TextBecomes(One(IDC_CHECKED_TEXT), L"Checked: Alpha Mike one"));
    EXPECT_EQ(Status(), L"Check box clicked: Alpha");
    // A second Space clears Mike one again, and the program's text drops it.
    ASSERT_TRUE(ToggleTreeItemBySpace(tree, mike_one));
    EXPECT_TRUE(TextBecomes(One(IDC_CHECKED_TEXT), L"Checked: Alpha"));
    Shot(frame(), "tree-checked");

    ASSERT_TRUE(ClickButton(One(IDC_CHECK_ALL)));
    // Every item, children included, must read back as checked.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto items = ReadTree(tree);
            return std::all_of(items.begin(), items.end(),
                               [](const TreeItem& item) { return item.check == 1; });
        },
        kWaitMs));
}

TEST_F(LayerProgramTest, ListSortsByTheClickedColumn) {
    const HWND list = One(IDC_LIST);
    const auto names = [&] {
        std::vector<std::wstring> column;
        for (const auto& row : ReadListView(list).rows)
            column.push_back(row.at(0));
        return column;
    };
    using Names = std::vector<std::wstring>;
    EXPECT_EQ(ReadListView(list).columns, (Names{L"Name", L"Size", L"Date"}));
    // Before any click the rows keep the order they were inserted in.
    EXPECT_EQ(names(), (Names{L"Delta", L"alpha", L"Charlie", L"Bravo"}));
    ASSERT_TRUE(ClickListViewColumn(list, 0));
    // Names sort without regard to case: alpha comes before Bravo though its first letter is lower
    // case.
    EXPECT_EQ(names(), (Names{L"alpha", L"Bravo", L"Charlie", L"Delta"}));
    ASSERT_TRUE(ClickListViewColumn(list, 1));
    // Sizes compare as numbers: Charlie 5, Delta 40, alpha 300, Bravo 1200, whereas text order
    // would put 1200 before 300.
    EXPECT_EQ(names(), (Names{L"Charlie", L"Delta", L"alpha", L"Bravo"})) << "by number";
    // Dates by their FILETIME, high half signed, low half unsigned; a second
    // click sorts the same way again.
    ASSERT_TRUE(ClickListViewColumn(list, 2));
    EXPECT_EQ(names(), (Names{L"Charlie", L"Bravo", L"Delta", L"alpha"}));
    // No reversal on the second click of the same column.
    ASSERT_TRUE(ClickListViewColumn(list, 2));
    EXPECT_EQ(names(), (Names{L"Charlie", L"Bravo", L"Delta", L"alpha"}));
    Shot(frame(), "list-sorted-by-date");
}

TEST_F(LayerProgramTest, TimersChangeATextAndAProgressBar) {
    const HWND ticks = One(IDC_TIMER_TEXT);
    const std::wstring first = GetText(ticks);
    // rfind from position 0 is a prefix test: the text starts with Ticks.
    EXPECT_EQ(first.rfind(L"Ticks: ", 0), 0u);
    EXPECT_TRUE(WaitUntil([&] { return GetText(ticks) != first; }, kWaitMs));
    // Page two's timer runs while the page is hidden as well.
    const HWND progress = FindChild(PageTwo(), IDC_PROGRESS);
    // The position is read once, then polled until it differs from that first reading.
    const LRESULT position = SendWindowMessage(progress, PBM_GETPOS, 0, 0).result;
    EXPECT_TRUE(WaitUntil(
        [&] { return SendWindowMessage(progress, PBM_GETPOS, 0, 0).result != position; }, kWaitMs));
}

TEST_F(LayerProgramTest, ResizableDialogGrowsItsControlsAndSnapsBackToItsMinimum) {
    const HWND dialog = OpenedBy(IDC_OPEN_RESIZABLE, L"Layer Test -- Resizable");
    ASSERT_NE(dialog, nullptr);
    const RECT first = Rect(dialog);
    const HWND close = FindChild(dialog, IDCANCEL);
    // RectIn gives the button's rectangle relative to the dialog, so moving the dialog itself
    // would not change it.
    const RECT close_first = RectIn(close, dialog);

    // Grown by 80 pixels wide and 40 high without moving it, the button must shift by exactly 80
    // and 40.
    SetWindowPos(dialog, nullptr, 0, 0, Width(first) + 80, Height(first) + 40,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT moved = RectIn(close, dialog);
            return moved.left == close_first.left + 80 && moved.top == close_first.top + 40;
        },
        kWaitMs))
        << "the button follows the lower right corner";
    Shot(dialog, "resizable-larger");

    // Asked to shrink 100 by 50 below its starting size, the dialog ends at its starting size
    // instead.
    SetWindowPos(dialog, nullptr, 0, 0, Width(first) - 100, Height(first) - 50,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT now = Rect(dialog);
            return Width(now) == Width(first) && Height(now) == Height(first);
        },
        kWaitMs))
        << "smaller than at its start, it snaps back";
    const RECT close_last = RectIn(close, dialog);
    EXPECT_EQ(close_last.left, close_first.left);
    EXPECT_EQ(close_last.top, close_first.top);
    Shot(dialog, "resizable-snapped-back");
    // Closing it leaves the shared program with no dialog open for the next test.
    ASSERT_TRUE(PressButton(dialog, IDCANCEL));
    EXPECT_TRUE(WaitForWindowGone(dialog, kWaitMs));
}

TEST_F(LayerProgramTest, DialogWithDisabledCancelStaysOpenOnEscCloseAndSystemClose) {
    const HWND dialog = OpenedBy(IDC_OPEN_LOCKED, L"Layer Test -- Locked");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(FindChild(dialog, IDCANCEL)));
    // Run without an owner of its own, it is the main window's, which waits.
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame());
    // The main window stays disabled for as long as the modal dialog runs.
    EXPECT_FALSE(IsWindowEnabled(frame()));
    const HWND refused = FindChild(dialog, IDC_REFUSED);

    // Esc is posted to the OK button, so it travels through the modal loop's handling of dialog
    // keys before reaching the dialog.
    PostWindowMessage(FindChild(dialog, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(TextBecomes(refused, L"Refused: 1")) << "Esc reached the Cancel hook";
    PostWindowMessage(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(TextBecomes(refused, L"Refused: 2")) << "WM_CLOSE reached the Cancel hook";
    PostWindowMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(TextBecomes(refused, L"Refused: 3")) << "SC_CLOSE reached the Cancel hook";
    EXPECT_TRUE(IsWindow(dialog));
    Shot(dialog, "locked-dialog");

    // The checkbox must read as checked before WM_CLOSE is posted, since the click is handled
    // asynchronously and a close before it would be refused again.
    ASSERT_TRUE(ClickButton(FindChild(dialog, IDC_ALLOW_CLOSE)));
    ASSERT_TRUE(
        WaitUntil([&] { return GetCheck(FindChild(dialog, IDC_ALLOW_CLOSE)) == 1; }, kWaitMs));
    PostWindowMessage(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowGone(dialog, kWaitMs));
    // The dialog ended with 2, which is IDCANCEL's value.
    EXPECT_TRUE(TextBecomes(One(IDC_STATUS), L"Locked dialog ended: 2"));
    // The modal loop has ended, so the main window is enabled again.
    EXPECT_TRUE(IsWindowEnabled(frame()));
}

TEST_F(LayerProgramTest, PrepareLogWindowStandsModelessWithItsCaptionAndText) {
    const HWND wait = OpenedBy(IDC_SHOW_PREPARE_LOG, L"Kelvan Gorsewatch -- Prepare Log");
    ASSERT_NE(wait, nullptr);
    const DialogContents shown = ReadDialog(wait);
    EXPECT_EQ(shown.text, L"Setting up Kelvan Gorsewatch Log. Please wait...");
    // A wait message only: no buttons to answer it with.
    EXPECT_TRUE(shown.buttons.empty());
    EXPECT_TRUE(IsWindowVisible(wait));
    EXPECT_EQ(GetWindow(wait, GW_OWNER), nullptr) << "made with no parent";
    // Modeless: the frame stays usable and its timer runs on.
    EXPECT_TRUE(IsWindowEnabled(frame()));
    // A timer text that keeps changing shows the program's message loop is still running while the
    // window is open.
    const std::wstring ticks = GetText(One(IDC_TIMER_TEXT));
    EXPECT_TRUE(WaitUntil([&] { return GetText(One(IDC_TIMER_TEXT)) != ticks; }, kWaitMs));
    Shot(wait, "prepare-log");

    ASSERT_TRUE(ClickButton(One(IDC_HIDE_PREPARE_LOG)));
    EXPECT_TRUE(WaitForWindowGone(wait, kWaitMs));
}

TEST_F(LayerProgramTest, MessageBoxFromTheStringTableIsAnsweredByTheDriver) {
    ASSERT_TRUE(ClickButton(One(IDC_SHOW_MESSAGE)));
    // AnswerDialog finds the box by title and process, presses Yes and returns what the box
    // showed; an empty result means no box was found or answered.
    const auto answered =
        AnswerDialog({.title = L"Kelvan Gorsewatch", .process_id = process_id()}, IDYES, kWaitMs);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->text, L"Is this message box answered by the window driver?");
    EXPECT_TRUE(TextBecomes(One(IDC_STATUS), L"Message answered: Yes"));
}

TEST_F(LayerProgramTest, HandCursorShowsOverLinksOnly) {
    EXPECT_TRUE(HandOver(PageOne(), IDC_NAV_TWO));
    EXPECT_TRUE(HandOver(PageOne(), IDC_HELP_LINK));
    EXPECT_FALSE(HandOver(PageOne(), IDC_NAV_ONE)) << "the page's own name is no link";
    EXPECT_FALSE(HandOver(PageOne(), IDC_PLAIN_TEXT));
    EXPECT_FALSE(HandOver(PageOne(), IDC_TREE));
}

// The program opens two windows from one template, one as made and one after the band layout, so
// the test can compare them control by control.
TEST_F(LayerProgramTest, BandLayoutMovesListedControlsUpHidesTheBandAndShortensTheWindow) {
    ASSERT_TRUE(ClickButton(One(IDC_OPEN_BAND)));
    const HWND before = FindTopLevelWindow(
        {.title = L"Layer Test -- Band (before)", .process_id = process_id()}, kWaitMs);
    const HWND after =
        FindTopLevelWindow({.title = L"Layer Test -- Band", .process_id = process_id()}, kWaitMs);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);

    for (const int id : {IDC_BAND_LABEL, IDC_BAND_EDIT, IDOK, IDCANCEL}) {
        const RECT was = RectIn(FindChild(before, id), before);
        const RECT is = RectIn(FindChild(after, id), after);
        // Each listed control moves up by 60 pixels and keeps its left edge and its size.
        EXPECT_EQ(is.top, was.top - 60) << id;
        EXPECT_EQ(is.left, was.left) << id;
        EXPECT_EQ(Width(is), Width(was)) << id;
        EXPECT_EQ(Height(is), Height(was)) << id;
    }
    for (const int id : {IDC_BAND_PICTURE, IDC_BAND_TEXT, IDC_BAND_BUTTON}) {
        EXPECT_TRUE(IsWindowVisible(FindChild(before, id)) &&
                    IsWindowEnabled(FindChild(before, id)))
            << id;
        EXPECT_FALSE(IsWindowVisible(FindChild(after, id))) << id;
        EXPECT_FALSE(IsWindowEnabled(FindChild(after, id))) << id;
    }
    const RECT was = Rect(before);
    const RECT is = Rect(after);
    EXPECT_EQ(Height(is), Height(was) - 60);
    EXPECT_EQ(Width(is), Width(was));
    // Shown, it lies on the main window's top-left corner.
    const RECT frame_rect = Rect(frame());
    EXPECT_EQ(is.left, frame_rect.left);
    EXPECT_EQ(is.top, frame_rect.top);

    // Side by side for the pictures.
    SetWindowPos(before, HWND_TOP, frame_rect.right + 10, frame_rect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitUntil([&] { return Rect(before).left == frame_rect.right + 10; }, kWaitMs));
    Shot(before, "band-before");
    // Brought to the front so its picture is not covered by the other windows.
    SetForegroundWindow(after);
    Shot(after, "band-after");
    Shot(nullptr, "band-screen");
    // Modeless dialogs get their dialog keys through the program's own
    // message loop: Esc in the edit box ends the dialog.
    PostWindowMessage(FindChild(after, IDC_BAND_EDIT), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForWindowGone(after, kWaitMs));
    // The unchanged copy has no Esc handling to rely on here, so it is closed by message.
    PostWindowMessage(before, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowGone(before, kWaitMs));
}

TEST_F(LayerProgramTest, ModalDialogOfAWorkerThreadHasNoOwner) {
    const HWND dialog = OpenedBy(IDC_OPEN_FROM_WORKER, L"Layer Test -- Worker");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
    // Made on another thread than the frame's, which is why the frame is not disabled and the
    // dialog has no owner.
    EXPECT_NE(GetWindowThreadProcessId(dialog, nullptr),
              GetWindowThreadProcessId(frame(), nullptr));
    EXPECT_TRUE(IsWindowEnabled(frame())) << "the frame's thread is not blocked by it";
    PostWindowMessage(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowGone(dialog, kWaitMs));
}

TEST_F(LayerProgramOptionsTest, SoundsShellOpensAndSaveAsGoThroughTheirSeams) {
    olvex::testing::ScratchDir dir;
    // The program writes each sound and shell open as a line to the record file, and saves its
    // report to the other path.
    const std::wstring record = testing::WindowsPath(dir.File("record.txt"));
    const std::wstring report = testing::WindowsPath(dir.File("report.txt"));
    ASSERT_NO_FATAL_FAILURE(Start(L"/record " + Quote(record) + L" /save-to " + Quote(report)));

    ASSERT_TRUE(ClickButton(One(IDC_PLAY_SOUND)));
    ASSERT_TRUE(ClickControl(One(IDC_HELP_LINK)));
    // Both actions are recorded in the program's own time, so the test waits for two lines before
    // comparing them.
    EXPECT_TRUE(WaitUntil([&] { return ReadLines(record).size() == 2; }, kWaitMs));
    EXPECT_EQ(ReadLines(record),
              (std::vector<std::string>{"sound: ALARM.WAV", "open: KvQZHelp.chm"}));

    ASSERT_TRUE(ClickButton(One(IDC_SAVE_REPORT)));
    EXPECT_TRUE(TextBecomes(One(IDC_STATUS), L"Report saved"));
    const auto bytes = olvex::testing::ReadFileBytes(dir.File("report.txt"));
    // The report lists the rows in their insertion order with their sizes, each line ended by CR
    // LF.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "Layer test report\r\nDelta , 40\r\nalpha , 300\r\nCharlie , 5\r\nBravo , 1200\r\n");
}

TEST_F(LayerProgramOptionsTest, FileErrorBoxNamesTheCauseAndThePath) {
    olvex::testing::ScratchDir dir;
    // The folder is never created, so creating the report inside it fails.
    const std::wstring report = testing::WindowsPath(dir.File("no folder")) + L"\\report.txt";
    ASSERT_NO_FATAL_FAILURE(Start(L"/save-to " + Quote(report)));
    ASSERT_TRUE(ClickButton(One(IDC_SAVE_REPORT)));
    const HWND box =
        FindDialog({.title = L"Kelvan Gorsewatch", .process_id = process_id()}, kWaitMs);
    ASSERT_NE(box, nullptr);
    const DialogContents shown = ReadDialog(box);
    Shot(box, "file-error-box");
    // The message must name the path in quotes; the text is printed on failure for diagnosis.
    EXPECT_NE(shown.text.find(L"\"" + report + L"\" could not be created"), std::wstring::npos)
        << testing::Narrow(shown.text);
    ASSERT_TRUE(PressButton(box, IDOK));
    EXPECT_TRUE(WaitForWindowGone(box, kWaitMs));
}

// In-process: the layer's own calls on the test program's templates.
class CountingDialog : public Dialog {
  public:
    CountingDialog() : Dialog(IDD_WORKER) {
        // Adds wParam to seen_ and answers 42, which reaches SendMessageW only if the dialog
        // passes the route's result back.
        OnMessage(WM_APP, [this](WPARAM w, LPARAM) {
            seen_ += static_cast<int>(w);
            return LRESULT{42};
        });
        // Counts the Cancel route and ends the dialog with 7, the value RunModal must return.
        OnCommand(IDCANCEL, BN_CLICKED, [this] {
            ++routed_cancels_;
            End(7);
        });
    }
    int seen_ = 0;
    int routed_cancels_ = 0;
    int inits_ = 0;
    int previewed_ = 0;

  protected:
    // A value returned here answers the message without running its route; nullopt lets the
    // message go on to the route.
    std::optional<LRESULT> PreviewMessage(UINT message, WPARAM wparam, LPARAM) override {
        // Any message with wParam -1, before its route.
        if (wparam != static_cast<WPARAM>(-1))
            return std::nullopt;
        ++previewed_;
        return 9;
    }

    bool OnInitDialog() override {
        ++inits_;
        // Routed messages answer through DWLP_MSGRESULT.
        const LRESULT answer = SendMessageW(handle(), WM_APP, 5, 0);
        // The WM_APP with wParam 5 adds 5, and the answer 42 adds 100, giving 105.
        seen_ += answer == 42 ? 100 : 0;
        // Taken by the preview, so the route does not run: had it run, seen_ would gain -1 and end
        // at 104 instead of 105.
        EXPECT_EQ(SendMessageW(handle(), WM_APP, static_cast<WPARAM>(-1), 0), 9);
        // WM_APP plus 7 has no route, yet the preview still answers it; together with the line
        // above previewed_ ends at 2.
        EXPECT_EQ(SendMessageW(handle(), WM_APP + 7, static_cast<WPARAM>(-1), 0), 9);
        // Missing ids are skipped, never used.
        EXPECT_FALSE(MoveDlgItemUp(handle(), 4242));
        HideDlgItem(handle(), 4242);
        // Posted, so it arrives after initialization from the modal loop and reaches the Cancel
        // route, which ends the dialog with 7.
        PostMessageW(handle(), WM_CLOSE, 0, 0);
        return true;
    }
};

// WM_CLOSE reaches the dialog's route for Cancel, as Esc and the button do.
TEST(LayerInProcess, RoutesComeBeforeTheHooksAndModalResultsComeBack) {
    CountingDialog dialog;
    EXPECT_EQ(dialog.RunModal(), 7);
    EXPECT_EQ(dialog.inits_, 1);
    EXPECT_EQ(dialog.seen_, 105);
    EXPECT_EQ(dialog.previewed_, 2);
    EXPECT_EQ(dialog.routed_cancels_, 1);
    EXPECT_FALSE(dialog.exists()) << "the object outlives its window";
}

TEST(LayerInProcess, AnObjectDestroysItsWindowButAClosedWindowLeavesTheObject) {
    HWND handle = nullptr;
    {
        Dialog dialog(IDD_WORKER);
        ASSERT_TRUE(dialog.CreateModeless());
        handle = dialog.handle();
        ASSERT_TRUE(IsWindow(handle));
        EXPECT_FALSE(dialog.CreateModeless()) << "one window per object";
    }
    // The window died with the object at the end of the scope.
    EXPECT_FALSE(IsWindow(handle));

    Dialog dialog(IDD_WORKER);
    ASSERT_TRUE(dialog.CreateModeless());
    // Destroyed from outside the object; the object notices and reports no window.
    DestroyWindow(dialog.handle());
    EXPECT_FALSE(dialog.exists());
    ASSERT_TRUE(dialog.CreateModeless()) << "and can make a new one";
    SendMessageW(dialog.handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(dialog.exists()) << "WM_CLOSE ends a modeless dialog through the Cancel hook";
}

// The session ends (another program, or Windows, asks the window) while the
// engine's work of a command runs: the window asks it to wait, and the end
// itself comes back only once the work is done, since the process may be
// ended right after it. A close meanwhile waits for the work as well.
TEST(LayerInProcess, TheSessionsEndWaitsForTheWorkOfACommand) {
    Dialog dialog(IDD_WORKER);
    ASSERT_TRUE(dialog.CreateModeless());
    const HWND window = dialog.handle();
    // A manual-reset event, initially clear, that the work waits on until the helper thread sets
    // it.
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> work_started = false;
    std::atomic<bool> work_done = false;
    LRESULT query = -1;
    bool done_when_ended = false;
    std::thread session([&] {
        // Another thread of the system's, as the session's end comes.
        while (!work_started)
            Sleep(1);
        query = SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
        // The work would end by itself a while after the end was asked.
        std::thread later([&] {
            Sleep(300);
            SetEvent(release);
        });
        // Does not return before the work is done, so done_when_ended reads true.
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        done_when_ended = work_done;
        later.join();
    });
    EXPECT_FALSE(AnsweringWorkRuns());
    // While the work blocks on the event, the window still answers the session thread's sent
    // messages; otherwise that thread's SendMessageW would wait until the 30 second cap.
    RunWhileAnswering(window, [&] {
        work_started = true;
        // The cap lets the test end even if the event is never set.
        WaitForSingleObject(release, 30000);
        work_done = true;
    });
    session.join();
    CloseHandle(release);
    EXPECT_FALSE(AnsweringWorkRuns());
    EXPECT_EQ(query, FALSE) << "the window asked the session to wait for the work";
    EXPECT_TRUE(done_when_ended) << "the session's end came back before the work was done";
    EXPECT_TRUE(IsWindow(window));
    // With no work running, the same question is answered TRUE.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE) << "no work: it may end";
}

TEST(LayerInProcess, PlatformIdComesThroughTheReplaceableVersionSource) {
    // The unreplaced source reports the NT platform.
    EXPECT_EQ(CurrentPlatformId(), static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    struct Windows98 final : OsVersionSource {
        std::optional<OsVersion> Query() const override {
            return OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10};
        }
    } windows98;
    // For the scope of use, CurrentPlatformId reads from the Windows98 source instead.
    const ScopedOsVersionSource use(windows98);
    EXPECT_EQ(CurrentPlatformId(), static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
}

}  // namespace
}  // namespace olvex::ui
