// The layer test program: every piece of the window layer in one small
// program, for the GUI tests to drive from outside through the window driver.
//
//     LayerTest.exe [/record FILE] [/save-to PATH]
//
// /record appends each sound asked for ("sound: NAME") and each shell open
// ("open: TARGET") to FILE instead of playing or opening it; /save-to makes
// the Save As dialog answer PATH at once.
//
// The frame ("Olvex Layer Test") answers:
//   1028 (wParam 1 or 2)  show that page
//   kQueryCursor          1 when the cursor last set is the link hand, else 0
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/client_application.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/dialog.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/frame_window.h"
#include "client/common/ui/prepare_log_dialog.h"
#include "client/common/ui/sort_order.h"
#include "client/common/ui/system_seams.h"
#include "client/common/ui/test_program/layer_test_resources.h"
#include "client/common/ui/text_file.h"
#include "win/unique.h"

namespace olvex::ui {
namespace {

// The page-switch message that the GUI tests post to the frame; wParam names the page.
constexpr UINT kShowPage = 1028;
// The frame answers this with 1 or 0, so a test in another process can check the cursor without
// reading the screen.
constexpr UINT kQueryCursor = WM_APP + 1;
// Every LayerPage uses this timer id and period; 200 ms gives five ticks a second.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 200;

// Sounds and shell opens written to a file instead of done.
class Recorder final : public SoundPlayer, public ShellOpener {
  public:
    explicit Recorder(std::wstring path) : path_(std::move(path)) {}
    // Each call opens the file again in append mode, so sounds and opens land in the order they
    // were asked for, and a test can read the file while the program runs.
    bool PlayFile(const std::wstring& file) const override { return Append(L"sound: " + file); }
    bool Open(HWND, const std::wstring& target) const override {
        return Append(L"open: " + target);
    }

  private:
    bool Append(const std::wstring& line) const {
        // Binary mode keeps the "\r\n" written below from becoming "\r\r\n" through text-mode
        // newline translation.
        std::ofstream out(ToAnsi(path_), std::ios::app | std::ios::binary);
        out << ToAnsi(line) << "\r\n";
        // True only when both the open and the write succeeded; this becomes the result of the
        // play or the open.
        return static_cast<bool>(out);
    }
    std::wstring path_;
};

class FixedSaveAnswer final : public SaveFileChooser {
  public:
    explicit FixedSaveAnswer(std::wstring path) : path_(std::move(path)) {}
    // Gives the same path for every request and shows no dialog, so Save As in SaveReport finishes
    // without user input.
    std::optional<std::wstring> Choose(HWND, const SaveFileRequest&) const override {
        return path_;
    }

  private:
    std::wstring path_;
};

// A resizable dialog: never smaller than it first showed, its list growing
// and its button following the lower right corner.
class ResizableDialog : public Dialog {
  public:
    ResizableDialog() : Dialog(IDD_RESIZABLE) {}

  protected:
    bool OnInitDialog() override {
        // Reset before the size report below, so the minimum becomes the size the dialog first
        // showed.
        minimum_.Reset();
        ListView list(handle(), IDC_RES_LIST);
        list.SetFullRowSelect();
        list.AddColumn(0, L"Line", 120);
        for (int i = 0; i < 5; ++i)
            list.Insert(i, L"Line " + std::to_wstring(i + 1));
        // The size report that this causes fixes the minimum.
        RECT client = ClientRect();
        // Sent synchronously with the current client size; MinimumSize takes this first report as
        // the floor, and later reports give the steps.
        SendMessageW(handle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        return true;
    }
    void OnSize(UINT kind, int width, int height) override {
        const auto step = minimum_.OnSize(handle(), kind, width, height);
        if (!step)
            return;
        // The list grows by both deltas, the note only moves down, and Cancel follows the lower
        // right corner.
        GrowItemBy(handle(), IDC_RES_LIST, step->dx, step->dy);
        MoveItemBy(handle(), IDC_RES_NOTE, 0, step->dy);
        MoveItemBy(handle(), IDCANCEL, step->dx, step->dy);
        // RDW_ALLCHILDREN with RDW_UPDATENOW repaints the moved children at once, not on a later
        // paint.
        RedrawWindow(handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

  private:
    MinimumSize minimum_;
};

// A dialog that must not close while work goes on: Cancel is disabled, and
// Esc, WM_CLOSE and the title bar's close are refused until allowed.
class LockedDialog : public Dialog {
  public:
    LockedDialog() : Dialog(IDD_LOCKED) {}

  protected:
    void OnCancel() override {
        // Only the check box lets the dialog end; without it every cancel route is refused here.
        if (IsItemChecked(IDC_ALLOW_CLOSE)) {
            End(IDCANCEL);
            return;
        }
        // Each refused attempt is counted and shown, so a test can see how many closes were
        // blocked.
        SetItemText(IDC_REFUSED, L"Refused: " + std::to_wstring(++refused_));
    }

  private:
    int refused_ = 0;
};

// The band step on a dialog of its own; with apply_layout false it shows the
// template as it is, for comparison.
class BandDialog : public Dialog {
  public:
    explicit BandDialog(bool apply_layout) : Dialog(IDD_BAND), apply_layout_(apply_layout) {}

  protected:
    bool OnInitDialog() override {
        if (apply_layout_) {
            // 1999 is on no template: it is skipped.
            RemoveTopBand(handle(), {IDC_BAND_LABEL, IDC_BAND_EDIT, IDOK, IDCANCEL, 1999},
                          {IDC_BAND_PICTURE, IDC_BAND_TEXT, IDC_BAND_BUTTON, 1999}, true);
        } else {
            // The unchanged copy gets a marked title so the two modeless copies can be told apart.
            SetText(Text() + L" (before)");
        }
        return true;
    }
    void OnShow(bool shown) override {
        // Only the laid-out copy is moved to the main window's corner, and only when it is being
        // shown.
        if (shown && apply_layout_)
            PlaceOnMainWindowCorner(handle());
    }

  private:
    bool apply_layout_;
};

class WorkerDialog : public Dialog {
  public:
    WorkerDialog() : Dialog(IDD_WORKER) {}
};

// A Date sort compares time while the column shows time_text, so a right sort reads first, second,
// third, fourth from the top.
struct ListRow {
    std::wstring name;
    int size;
    std::uint64_t time;
    std::wstring time_text;  // the order of the times, as shown
};

// A page with the band removed, transparent labels on a background picture,
// point fonts, colours from the string table and links with the hand cursor.
class LayerPage : public FormPage {
  public:
    LayerPage(int template_id, int own_nav, int other_nav)
        : FormPage(template_id),
          own_nav_(own_nav),
          other_nav_(other_nav),
          links_(IDR_LINK_CURSOR) {}

    // Compares the current cursor with the link hand; the frame's kQueryCursor answer comes from
    // here.
    bool cursor_is_hand() const { return GetCursor() == links_.hand(); }

  protected:
    bool OnInitDialog() override {
        // The DC is borrowed only while the two fonts are made, then released.
        const HDC dc = GetDC(handle());
        title_font_ =
            CreatePointFontFromResources(IDS_TITLE_FACE, IDS_TITLE_SIZE, FW_BOLD, false, dc);
        link_font_ =
            CreatePointFontFromResources(IDS_LINK_FACE, IDS_LINK_SIZE, FW_NORMAL, true, dc);
        ReleaseDC(handle(), dc);
        // The fonts belong to this page's members, so they last as long as the controls that use
        // them.
        Control(handle(), IDC_HEADING).SetFont(title_font_.get());
        Control(handle(), IDC_NAV_ONE).SetFont(title_font_.get());
        Control(handle(), IDC_NAV_TWO).SetFont(title_font_.get());
        Control(handle(), IDC_HELP_LINK).SetFont(link_font_.get());

        const COLORREF heading = ColorFromResource(IDS_HEADING_COLOUR);
        labels_.Add(IDC_HEADING, heading);
        // The page's own nav label gets the self colour; the other nav label and the help link
        // take the heading colour, and the plain labels are added with no colour.
        labels_.Add(own_nav_, ColorFromResource(IDS_SELF_COLOUR));
        labels_.Add(other_nav_, heading);
        labels_.Add(IDC_HELP_LINK, heading);
        for (const int id : {IDC_CHECKED_TEXT, IDC_TIMER_TEXT, IDC_STATUS, IDC_PLAIN_TEXT})
            labels_.Add(id);
        // Only the other page's nav label and the help link get the hand cursor; an id missing
        // from the template yields no window and is skipped.
        for (const int id : {other_nav_, static_cast<int>(IDC_HELP_LINK)}) {
            if (const HWND link = Item(id))
                links_.AddLink(link);
        }
        // If the load fails, background_ stays empty and OnEraseBackground reports no erase.
        background_.reset(static_cast<HBITMAP>(
            LoadImageW(instance(), MAKEINTRESOURCEW(IDB_BACKGROUND), IMAGE_BITMAP, 0, 0, 0)));

        // The first list holds the controls to keep, the second the band's own controls.
        RemoveTopBand(
            handle(),
            {IDC_HEADING,      IDC_NAV_ONE,          IDC_NAV_TWO,          IDC_TREE,
             IDC_LIST,         IDC_CHECKED_TEXT,     IDC_TIMER_TEXT,       IDC_STATUS,
             IDC_SHOW_MESSAGE, IDC_OPEN_RESIZABLE,   IDC_OPEN_LOCKED,      IDC_OPEN_BAND,
             IDC_CHECK_ALL,    IDC_SHOW_PREPARE_LOG, IDC_HIDE_PREPARE_LOG, IDC_OPEN_FROM_WORKER,
             IDC_PLAY_SOUND,   IDC_SAVE_REPORT,      IDC_PLAIN_TEXT,       IDC_HELP_LINK,
             IDC_NOTE},
            {IDC_BAND_PICTURE, IDC_BAND_TEXT, IDC_BAND_BUTTON}, false);
        // Started after the layout; OnDestroy stops it.
        StartTimer(kTickTimer, kTickMs);
        return true;
    }

    void OnTimer(UINT_PTR timer_id) override {
        if (timer_id != kTickTimer)
            return;
        // The count shows on every tick while the bar runs 0 to 20 and wraps: tick 20 shows 20,
        // tick 21 shows 0, tick 25 shows 4.
        SetLabelText(handle(), IDC_TIMER_TEXT, L"Ticks: " + std::to_wstring(++ticks_));
        ProgressBar progress(handle(), IDC_PROGRESS);
        progress.SetRange(0, 20);
        progress.SetPosition(ticks_ % 21);
    }

    HBRUSH OnControlColor(HDC dc, HWND control, UINT) override {
        return labels_.Apply(dc, control);
    }

    bool OnEraseBackground(HDC dc) override {
        const RECT client = ClientRect();
        StretchBitmap(dc, background_.get(), client);
        // Reports the background as erased only when the bitmap was loaded.
        return background_ ? true : false;
    }

    bool OnSetCursor(HWND, UINT) override {
        // Always true, so the default cursor handling does not replace the cursor links_ set.
        links_.Update();
        return true;
    }

    void OnDestroy() override { StopTimer(kTickTimer); }

  private:
    int own_nav_;
    int other_nav_;
    win::UniqueFont title_font_;
    win::UniqueFont link_font_;
    win::UniqueBitmap background_;
    TransparentLabels labels_;
    LinkCursor links_;
    int ticks_ = 0;
};

class PageOne : public LayerPage {
  public:
    explicit PageOne(FrameWindow& frame)
        : LayerPage(IDD_PAGE_ONE, IDC_NAV_ONE, IDC_NAV_TWO), frame_(frame) {
        // The times differ in either half, the low half beyond 31 bits.
        rows_ = {{L"Delta", 40, 0x01C4'0000'0000'0004ull, L"third"},
                 {L"alpha", 300, 0x01C4'0000'8000'0000ull, L"fourth"},
                 {L"Charlie", 5, 0x01C3'FFFF'0000'0000ull, L"first"},
                 {L"Bravo", 1200, 0x01C4'0000'0000'0001ull, L"second"}};
        // The handlers are registered in the constructor, before the page's window exists.
        OnClicked(IDC_NAV_TWO, [this] { frame_.ShowPage(2); });
        // Goes through the shell opener, so with /record the file gets an "open:" line instead of
        // an actual open.
        OnClicked(IDC_HELP_LINK, [] { CurrentShellOpener().Open(nullptr, L"KvQZHelp.chm"); });
        OnClicked(IDC_SHOW_MESSAGE, [this] {
            const int answer = ClientApplication::Current()->MessageBoxFromResource(
                IDS_QUESTION, MB_YESNO, handle());
            SetLabelText(handle(), IDC_STATUS,
                         answer == IDYES ? L"Message answered: Yes" : L"Message answered: No");
        });
        // Modal over the frame rather than over the page.
        OnClicked(IDC_OPEN_RESIZABLE, [this] { ResizableDialog().RunModal(frame_.handle()); });
        OnClicked(IDC_OPEN_LOCKED, [this] {
            // The end code, IDCANCEL once closing is allowed, is shown in the status label for the
            // test to read.
            const INT_PTR result = LockedDialog().RunModal();
            SetLabelText(handle(), IDC_STATUS, L"Locked dialog ended: " + std::to_wstring(result));
        });
        OnClicked(IDC_OPEN_BAND, [this] {
            // Each click makes a new pair, which replaces the pair held from the last click.
            before_ = std::make_unique<BandDialog>(false);
            after_ = std::make_unique<BandDialog>(true);
            before_->CreateModeless(frame_.handle());
            after_->CreateModeless(frame_.handle());
            // SW_SHOWNA shows the before copy without activating it, so the after copy, shown
            // next, ends up active.
            ShowWindow(before_->handle(), SW_SHOWNA);
            ShowWindow(after_->handle(), SW_SHOW);
        });
        OnClicked(IDC_CHECK_ALL, [this] { SetTreeChecks(TreeView(handle(), IDC_TREE), true); });
        OnClicked(IDC_SHOW_PREPARE_LOG, [this] {
            // Replaces any earlier one; the wait cursor lasts until CreateAndShow returns.
            prepare_log_ = std::make_unique<CPrepareLogDlg>();
            WaitCursor wait;
            prepare_log_->CreateAndShow();
        });
        // Hiding is done by destroying the dialog object.
        OnClicked(IDC_HIDE_PREPARE_LOG, [this] { prepare_log_.reset(); });
        OnClicked(IDC_OPEN_FROM_WORKER, [this] {
            // A std::thread stays joinable until joined, so once a worker has started, further
            // clicks do nothing until the destructor joins it.
            if (worker_.joinable())
                return;
            const HWND owner = frame_.handle();
            // Only the frame's handle is captured, by value, so the thread touches no member of
            // the page; the modal dialog runs its own message loop on that thread.
            worker_ = std::thread([owner] { WorkerDialog().RunModal(owner); });
        });
        OnClicked(IDC_PLAY_SOUND, [] { CurrentSoundPlayer().PlayFile(L"ALARM.WAV"); });
        OnClicked(IDC_SAVE_REPORT, [this] { SaveReport(); });
        OnNotify(IDC_LIST, LVN_COLUMNCLICK, [this](NMHDR& header) {
            // iSubItem of the column-click notification is the clicked column.
            SortBy(reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
            return LRESULT{0};
        });
        OnNotify(IDC_TREE, NM_CLICK, [this](NMHDR&) {
            // The screen position is taken from the message that led to this notification.
            const DWORD position = GetMessagePos();
            const auto hit = TreeView(handle(), IDC_TREE)
                                 .HitTestScreen({GET_X_LPARAM(position), GET_Y_LPARAM(position)});
            // Only clicks on a check box are reported; the check state itself changes later and is
            // read in OnTimer.
            if (hit.on_check_box())
                SetLabelText(
                    handle(), IDC_STATUS,
                    L"Check box clicked: " + TreeView(handle(), IDC_TREE).ItemText(hit.item));
            return LRESULT{0};
        });
    }

    ~PageOne() override {
        if (worker_.joinable()) {
            // The worker's dialog is found by its title and asked to close; otherwise join would
            // wait until someone closed it.
            if (const HWND dialog = FindWindowW(nullptr, L"Layer Test -- Worker"))
                PostMessageW(dialog, WM_CLOSE, 0, 0);
            worker_.join();
        }
    }

  protected:
    bool OnInitDialog() override {
        // The base sets up the fonts, labels, band and timer before the tree and list are filled.
        LayerPage::OnInitDialog();
        TreeView tree(handle(), IDC_TREE);
        tree_images_ = ImageList::FromBitmap(instance(), IDB_TREE_IMAGES, 16, RGB(255, 0, 255));
        tree.SetImageList(tree_images_);
        int data = 0;
        for (const wchar_t* root : {L"Zeta", L"Alpha", L"Mike"}) {
            // Each item takes the next number as its data: Zeta 1 with children 2 and 3, Alpha 4
            // (5, 6), Mike 7 (8, 9).
            const HTREEITEM item = tree.Insert(TVI_ROOT, root, ++data, true, false, 0);
            for (const wchar_t* child : {L"two", L"one"})
                tree.Insert(item, std::wstring(root) + L" " + child, ++data, true, false, 1);
            tree.Expand(item);
        }
        InsertSortedRootItem(tree, L"Kilo");

        ListView list(handle(), IDC_LIST);
        list.SetFullRowSelect();
        list.AddColumn(0, L"Name", 60);
        list.AddColumn(1, L"Size", 40);
        list.AddColumn(2, L"Date", 45);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The item's lParam is its index into rows_, which SortBy compares by; the items go in
            // rows_ order.
            const int index =
                list.Insert(static_cast<int>(i), rows_[i].name, static_cast<LPARAM>(i));
            list.SetSubItem(index, 1, std::to_wstring(rows_[i].size));
            list.SetSubItem(index, 2, rows_[i].time_text);
        }
        return true;
    }

    void OnTimer(UINT_PTR timer_id) override {
        LayerPage::OnTimer(timer_id);
        // Check boxes change after the click's notification: read them on the
        // next tick, with the layer's walk over roots and children.
        TreeView tree(handle(), IDC_TREE);
        std::wstring checked = L"Checked:";
        for (const HTREEITEM root : tree.Roots()) {
            if (tree.IsChecked(root))
                checked += L" " + tree.ItemText(root);
            for (const HTREEITEM child : tree.Children(root)) {
                if (tree.IsChecked(child))
                    checked += L" " + tree.ItemText(child);
            }
        }
        // Set only when the text has changed, so the label is not rewritten on every tick.
        if (checked != ItemText(IDC_CHECKED_TEXT))
            SetLabelText(handle(), IDC_CHECKED_TEXT, checked);
    }

  private:
    void SortBy(int column) {
        // The comparer receives the items' lParams, the rows_ indexes set in OnInitDialog.
        ListView(handle(), IDC_LIST).Sort([this, column](LPARAM a, LPARAM b) {
            const ListRow& x = rows_[static_cast<std::size_t>(a)];
            const ListRow& y = rows_[static_cast<std::size_t>(b)];
            switch (column) {
                case 0:
                    // Case-insensitive, so the order is alpha, Bravo, Charlie, Delta even though
                    // "alpha" is lower case.
                    return SignOf(lstrcmpiW(x.name.c_str(), y.name.c_str()));
                case 1:
                    // The subtraction is done in long long so it cannot overflow int; 40 - 300
                    // gives -260, sign -1.
                    return SignOf(static_cast<long long>(x.size) - y.size);
                default:
                    // The Date column and any other column compare the 64-bit times: Charlie <
                    // Bravo < Delta < alpha, which matches their first to fourth texts.
                    return CompareFileTimes(x.time, y.time);
            }
        });
    }

    void SaveReport() {
        const auto path =
            CurrentSaveFileChooser().Choose(nullptr, {.default_extension = L"txt",
                                                      .file_name = L"LayerReport",
                                                      .filter = L"Text Files (*.txt)|*.txt||"});
        // If the chooser is cancelled, nothing is written.
        if (!path)
            return;
        TextFileWriter writer;
        // Create's result is not checked here; the writer keeps any error and Close returns it.
        writer.Create(ToAnsi(*path));
        writer.WriteLine("Layer test report");
        ListView list(handle(), IDC_LIST);
        for (int i = 0; i < list.Count(); ++i)
            writer.WriteLine(ToAnsi(list.ItemText(i, 0)) + " , " + ToAnsi(list.ItemText(i, 1)));
        // Close returns the first error from create, write or close.
        if (const TextFileError error = writer.Close())
            ShowFileErrorBox(error, handle());
        else
            SetLabelText(handle(), IDC_STATUS, L"Report saved");
    }

    FrameWindow& frame_;
    std::vector<ListRow> rows_;
    ImageList tree_images_;
    std::unique_ptr<BandDialog> before_;
    std::unique_ptr<BandDialog> after_;
    std::unique_ptr<CPrepareLogDlg> prepare_log_;
    std::thread worker_;
};

class PageTwo : public LayerPage {
  public:
    explicit PageTwo(FrameWindow& frame) : LayerPage(IDD_PAGE_TWO, IDC_NAV_TWO, IDC_NAV_ONE) {
        // frame is captured by reference; in Run it outlives both pages.
        OnClicked(IDC_NAV_ONE, [&frame] { frame.ShowPage(1); });
    }
};

class LayerFrame : public FrameWindow {
  public:
    LayerFrame() {
        // Lets a test switch pages by posting kShowPage.
        OnMessage(kShowPage, [this](WPARAM page, LPARAM) {
            ShowPage(static_cast<int>(page));
            return LRESULT{0};
        });
        OnMessage(kQueryCursor, [this](WPARAM, LPARAM) {
            // Every page added is a LayerPage, hence the cast; with no page current, the answer is
            // 0.
            const LayerPage* page = static_cast<LayerPage*>(Page(current_page()));
            return LRESULT{page != nullptr && page->cursor_is_hand() ? 1 : 0};
        });
    }
};

struct Options {
    std::wstring record;
    std::wstring save_to;
};

Options ParseOptions() {
    Options options;
    int count = 0;
    const win::UniqueLocalMemory<LPWSTR*> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments)
        return options;
    // i + 1 < count means an option is read only when a value follows it; an option at the end
    // with no value is ignored, and so is any unknown argument.
    for (int i = 1; i + 1 < count; ++i) {
        const std::wstring name = arguments.get()[i];
        if (name == L"/record")
            options.record = arguments.get()[++i];
        else if (name == L"/save-to")
            options.save_to = arguments.get()[++i];
    }
    return options;
}

int Run(HINSTANCE instance) {
    EnsureCommonControls();
    ClientApplication app(instance);
    const Options options = ParseOptions();
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<ScopedSoundPlayer> sounds;
    std::unique_ptr<ScopedShellOpener> shell;
    if (!options.record.empty()) {
        // One recorder serves both seams; the scoped objects last until Run returns, so they cover
        // the whole message loop.
        recorder = std::make_unique<Recorder>(options.record);
        sounds = std::make_unique<ScopedSoundPlayer>(*recorder);
        shell = std::make_unique<ScopedShellOpener>(*recorder);
    }
    std::unique_ptr<FixedSaveAnswer> save_answer;
    std::unique_ptr<ScopedSaveFileChooser> save_seam;
    if (!options.save_to.empty()) {
        save_answer = std::make_unique<FixedSaveAnswer>(options.save_to);
        save_seam = std::make_unique<ScopedSaveFileChooser>(*save_answer);
    }

    // Declared after the seam objects, so the frame and pages are destroyed first, while the seams
    // still stand.
    LayerFrame frame;
    PageOne one(frame);
    PageTwo two(frame);
    // A failure in creating the frame or adding either page ends the program with exit code 1.
    if (!frame.Create(L"OlvexLayerTestFrame", LoadText(IDS_FRAME_TITLE)) ||
        !frame.AddPage(1, one) || !frame.AddPage(2, two))
        return 1;
    // The frame's client area takes page one's client size and is then made shorter by the removed
    // band.
    const RECT page = one.ClientRect();
    frame.SetClientSize(page.right, page.bottom);
    ShortenFrameByBand(frame.handle());
    frame.ShowPage(1);
    ShowWindow(frame.handle(), SW_SHOW);
    UpdateWindow(frame.handle());
    // The message loop's result becomes the program's exit code.
    return app.RunMessageLoop();
}

}  // namespace
}  // namespace olvex::ui

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return olvex::ui::Run(instance);
}
