#include "client/main/scan/scan_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/detection_list.h"
#include "client/common/engine/engine_session.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/trace.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/prepare_log_dialog.h"
#include "client/main/scan/fault_frame.h"
#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/program_ids.h"
#include "client/main/shared/program_rules.h"
#include "olvex/com/bstr.h"
#include "olvex/core/file_io.h"

namespace olvex {
namespace {

constexpr Tracer Trace{"Gorsewatch5 scan"};

// One step of the scan on the trace, with the milliseconds since Scan Now.
void TraceMark(const ScanTrace& trace, std::string_view what) {
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%.1f ms: ", trace.MillisecondsSinceStart());
    Trace(std::string(stamp) + std::string(what));
}

constexpr UINT_PTR kWorkerTimer = 1;
// While the worker scans, what it handed over is shown this often: often
// enough to look live, seldom enough that the window's repaints do not slow
// the scan: under Wine every repaint of the results tree and the counts
// holds up the scan's own calls to the system a little. The progress line
// comes twice a second, so a faster timer would show only finds sooner.
constexpr UINT kWorkerTimerMs = 500;
// Posted by the worker as it ends, so the scan ends without waiting for the
// timer.
constexpr UINT kWorkerEndedMessage = WM_APP + 10;
// How long the window waits for a worker that said it ends to return.
constexpr DWORD kWorkerEndWaitMs = 2000;
constexpr int kHistoryAttempts = 5;

// The controls the band removal moves up.
constexpr int kArrangedControls[] = {IDCANCEL,
                                     IDC_SCAN_RESULTS_FRAME,
                                     IDC_SCAN_SELECT_ALL,
                                     IDC_SCAN_RESULTS,
                                     IDC_SCAN_PESTS_LABEL,
                                     IDC_SCAN_ITEMS_LABEL,
                                     IDC_SCAN_STATUS_LABEL,
                                     IDC_SCAN_PESTS,
                                     IDC_SCAN_ITEMS,
                                     IDC_SCAN_STATUS,
                                     IDC_SCAN_ACTIONS_FRAME,
                                     IDC_SCAN_START,
                                     IDC_SCAN_STOP,
                                     IDC_SCAN_QUARANTINE_ALL,
                                     IDC_SCAN_EXCLUDE_CHECKED};

std::wstring ResourceText(UINT id) {
    return ui::LoadText(id);
}

// The resource text with its "%d" replaced by the number.
std::wstring WithCount(UINT id, unsigned long count) {
    std::wstring text = ResourceText(id);
    const std::size_t at = text.find(L"%d");
    if (at != std::wstring::npos)
        text.replace(at, 2, std::to_wstring(count));
    return text;
}

// The engine's scans for the scan sequence; a failure is told on the
// worker's thread while the sequence waits.
class EngineScanSteps : public ScanSteps {
  public:
    EngineScanSteps(const Messenger& messages, IScanner& scanner, ScanTrace& trace)
        : messages_(messages), scanner_(scanner), trace_(trace) {}

    bool ScanMemory() override { return Ask(&IScanner::ScanMemory); }
    bool ScanRegistry() override { return Ask(&IScanner::ScanRegistry); }
    bool ScanCookies() override { return Ask(&IScanner::ScanCookies); }
    bool ScanCommonLocations() override { return Ask(&IScanner::ScanCommonLocations); }
    bool ScanFolder(const std::string& path) override {
        const com::UniqueBstr folder = com::BstrFromAnsi(path);
        const TracedStep traced(trace_, ScanTrace::kEngineSteps);
        return EngineAnswersTrue(&scanner_, &IScanner::ScanFolder, folder.Get(), VARIANT_TRUE);
    }
    void ReportFailure(unsigned string_id) override {
        messages_.ShowMessage(string_id, kSoundWarning);
    }

  private:
    bool Ask(HRESULT (STDMETHODCALLTYPE IScanner::*scan)(VARIANT_BOOL*)) {
        const TracedStep traced(trace_, ScanTrace::kEngineSteps);
        return EngineAnswersTrue(&scanner_, scan);
    }

    const Messenger& messages_;
    IScanner& scanner_;
    ScanTrace& trace_;
};

// The field labels are right-aligned texts. A system static draws such a
// text flush with its right edge and clips it there; under Wine the ink of a
// closing colon lies on the last pixel of its advance, and for some texts
// ("Pests Detected:", "Items Detected:") the pen's rounding puts it one pixel
// out, where the clip cuts it, so the colon vanished. Drawn here, aligned a
// little inside the edge and unclipped within the label, every glyph shows.
constexpr int kLabelMarginPixels = 2;

LRESULT DrawFieldLabel(const DRAWITEMSTRUCT& item, HBRUSH background) {
    if (item.CtlType != ODT_STATIC)
        return FALSE;
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    RECT area = item.rcItem;
    if (background != nullptr)
        FillRect(item.hDC, &area, background);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    const HGDIOBJ old_font = font != nullptr ? SelectObject(item.hDC, font) : nullptr;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC,
                 GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    area.right -= kLabelMarginPixels;
    DrawTextW(item.hDC, text, -1, &area, DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
    if (old_font != nullptr)
        SelectObject(item.hDC, old_font);
    return TRUE;
}

// Holds a shown window's drawing off while it lives; the window and all its
// controls are drawn again, once, as it ends. A hidden window is left
// alone: drawing turned on again would mark it visible.
class HeldRedraw {
  public:
    explicit HeldRedraw(HWND window)
        : window_(window != nullptr && IsWindowVisible(window) ? window : nullptr) {
        if (window_ != nullptr)
            SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    }
    ~HeldRedraw() {
        if (window_ == nullptr)
            return;
        SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(window_, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    HeldRedraw(const HeldRedraw&) = delete;
    HeldRedraw& operator=(const HeldRedraw&) = delete;

  private:
    HWND window_;
};

// The scan sequence of one worker run; what it leaves lives outside its
// stack, so that a fault that abandons the stack loses none of it.
struct ScanRun {
    const Messenger* messages = nullptr;
    ScanTrace* trace = nullptr;
    IScanner* scanner = nullptr;
    const std::vector<std::string>* custom_folders = nullptr;
    CScanDlg* dialog = nullptr;
    DWORD exit_code = 0;
    bool failed = false;
};

void RunScan(void* param) {
    auto& run = *static_cast<ScanRun*>(param);
    try {
        IScanner* scanner = run.scanner;
        if (!EngineAnswersTrue(scanner, &IScanner::IsInitialized)) {
            run.exit_code = 1;
            return;
        }
        const com::UniqueBstr filters(SysAllocString(L"*.*"));
        scanner->put_bsScanFilters(filters.Get());
        EngineScanSteps steps(*run.messages, *scanner, *run.trace);
        RunScanSequence(steps, run.dialog->m_options, *run.custom_folders);
    } catch (...) {
        run.failed = true;
    }
}

}  // namespace

CScanDlg::CScanDlg(const ProgramFacts& facts, const ProgramEngine& engine, ScanState& scan,
                   SharedLogFile& activity_log, const Messenger& messages)
    : ManagementDialog(IDD_SCAN),
      facts_(facts),
      engine_(engine),
      scan_(scan),
      activity_log_(activity_log),
      messages_(messages),
      field_colour_(ColorFromResource(IDS_DRIVE_TREE_COLOUR)) {
    scan_.open_scan_dialog = this;
    field_brush_ = win::UniqueBrush(CreateSolidBrush(field_colour_));
    OnClicked(IDC_SCAN_START, [this] {
        if (scanning())
            return;
        scan_.trace.Start();
        OnStartScan();
    });
    OnClicked(IDC_SCAN_STOP, [this] { OnStopScan(); });
    for (const int field : {IDC_SCAN_PESTS, IDC_SCAN_STATUS}) {
        OnCommand(field, EN_SETFOCUS, [this] { SetFocus(Item(IDCANCEL)); });
    }
    ListenForResultActions();
    OnMessage(kWorkerEndedMessage, [this](WPARAM, LPARAM) -> LRESULT {
        FinishIfWorkerEnded(kWorkerEndWaitMs);
        return 0;
    });
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM lparam) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        return DrawFieldLabel(item, OnControlColor(item.hDC, item.hwndItem, WM_CTLCOLORSTATIC));
    });
}

CScanDlg::~CScanDlg() {
    CloseMutexes();
    if (scan_.open_scan_dialog == this)
        scan_.open_scan_dialog = nullptr;
}

void CScanDlg::TakeMutexes(HANDLE pest_activity, HANDLE scanner_window) {
    CloseMutexes();
    pest_activity_.store(pest_activity);
    scanner_window_.store(scanner_window);
}

void CScanDlg::CloseMutexes() {
    // The worker may give them up early; whoever comes first closes each.
    for (std::atomic<HANDLE>* mutex : {&pest_activity_, &scanner_window_})
        win::UniqueHandle taken(mutex->exchange(nullptr));
}

bool CScanDlg::ClaimMutexes() {
    if (holds_mutexes())
        return true;
    NamedMutex activity = ClaimNamedMutex(names::kPestActivityMutex.c_str());
    if (activity.claim != MutexClaim::kClaimed)
        return false;
    NamedMutex scanner_window = ClaimNamedMutex(names::kScannerWindowMutex.c_str());
    if (scanner_window.claim != MutexClaim::kClaimed)
        return false;
    TakeMutexes(activity.handle.release(), scanner_window.handle.release());
    return true;
}

bool CScanDlg::holds_mutexes() const {
    return pest_activity_.load() != nullptr || scanner_window_.load() != nullptr;
}

bool CScanDlg::OnInitDialog() {
    TraceMark(scan_.trace, "the dialog's controls made");
    SetItemText(IDC_SCAN_STATUS, ResourceText(IDS_SCAN_READY));
    SetItemText(IDC_SCAN_PESTS, ResourceText(IDS_SCAN_ZERO));
    SetItemText(IDC_SCAN_ITEMS, ResourceText(IDS_SCAN_ZERO));
    scanning_ = false;
    scanned_count_ = 0;
    select_all_ = false;
    EnableItem(IDC_SCAN_QUARANTINE_ALL, false);
    EnableItem(IDC_SCAN_EXCLUDE_CHECKED, false);
    EnableItem(IDC_SCAN_SELECT_ALL, false);
    EnableItem(IDCANCEL, true);
    SetFocus(Item(IDCANCEL));
    // The worker starts before the dialog gets its fonts and layout: its
    // thread and COM come up meanwhile. What it finds is shown from the
    // message loop on, once the dialog is whole.
    OnStartScan();
    TraceMark(scan_.trace, "the scan started");

    {
        const win::UniqueWindowDc dc = win::GetWindowDc(handle());
        normal_font_ = ui::CreatePointFontFromResources(IDS_SCAN_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                        FW_NORMAL, false, dc.get());
        bold_font_ = ui::CreatePointFontFromResources(IDS_HEADING_FONT_FACE, IDS_SCAN_FONT_SIZE,
                                                      FW_BOLD, false, dc.get());
    }
    for (const int frame : {IDC_SCAN_ACTIONS_FRAME, IDC_SCAN_RESULTS_FRAME})
        SendDlgItemMessageW(handle(), frame, WM_SETFONT, reinterpret_cast<WPARAM>(bold_font_.get()),
                            TRUE);
    SendDlgItemMessageW(handle(), IDC_SCAN_RESULTS, TVM_SETBKCOLOR, 0,
                        static_cast<LPARAM>(field_colour_));
    SendDlgItemMessageW(handle(), IDC_SCAN_RESULTS, WM_SETFONT,
                        reinterpret_cast<WPARAM>(normal_font_.get()), TRUE);
    ArrangeControls();
    TraceMark(scan_.trace, "the dialog made");
    return false;
}

void CScanDlg::ArrangeControls() {
    for (const int id : kArrangedControls)
        ui::MoveDlgItemUp(handle(), id);
    minimum_size_.Reset();
    RECT window{};
    GetWindowRect(handle(), &window);
    SetWindowPos(handle(), nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top - 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CScanDlg::BlankAndSet(int id, const std::wstring& text) {
    // Blanks first, so that no old digit is left on screen.
    SetItemText(id, std::wstring(ItemText(id).size() + 1, L' '));
    SetItemText(id, text);
}

void CScanDlg::ApplyControls(const ScanControls& controls) {
    ShowItem(IDC_SCAN_START, controls.scan_now_shown);
    EnableItem(IDC_SCAN_START, controls.scan_now_enabled);
    ShowItem(IDC_SCAN_STOP, controls.stop_shown);
    EnableItem(IDC_SCAN_STOP, controls.stop_enabled);
    EnableItem(IDCANCEL, controls.close_enabled);
    EnableItem(IDC_SCAN_RESULTS, controls.tree_enabled);
    EnableItem(IDC_SCAN_SELECT_ALL, controls.select_all_enabled);
    EnableItem(IDC_SCAN_QUARANTINE_ALL, controls.quarantine_enabled);
    EnableItem(IDC_SCAN_EXCLUDE_CHECKED, controls.exclude_enabled);
}

void CScanDlg::OnStartScan() {
    // Scan Now hands the mutexes over for the first scan; a later one claims
    // them anew, or gives way to the scan or clean that took them meanwhile.
    if (!ClaimMutexes()) {
        messages_.ShowMessage(IDS_OTHER_PEST_ACTIVITY, kSoundDone);
        return;
    }
    scan_.detected_places.Clear();
    scan_.detected_pests.clear();
    scan_.trace.Clear();

    // The program read the log as it started and follows its own lines:
    // the file is read again only when another program has written it since.
    if (!activity_log_.With([](const CLogFile& log) { return log.HoldsCurrentFile(); })) {
        ui::CPrepareLogDlg wait;
        wait.CreateAndShow();
        const ui::WaitCursor cursor;
        // The log takes its named mutex itself while it reads the file; a
        // program that keeps it longer than that does not stop the scan.
        activity_log_.With([](CLogFile& log) { log.Load(kLogMutexWaitMs); });
        wait.End(0);
    }
    scanned_count_ = 0;
    detected_count_ = 0;

    // The worker starts before the window's own changes: its thread and COM
    // come up while the controls change and repaint. What it finds is shown
    // from the message loop on.
    const bool timer_set = SetTimer(handle(), kWorkerTimer, kWorkerTimerMs, nullptr) != 0;
    if (timer_set) {
        scanning_ = true;
        DWORD thread_id = 0;
        worker_.reset(
            CreateThread(nullptr, 0, &CScanDlg::ScanThread, this, CREATE_SUSPENDED, &thread_id));
        if (worker_) {
            SetThreadPriority(worker_.get(), THREAD_PRIORITY_BELOW_NORMAL);
            scan_.scan_worker.store(worker_.get());
            ResumeThread(worker_.get());
        } else {
            KillTimer(handle(), kWorkerTimer);
            scanning_ = false;
        }
    }

    TreeView_DeleteAllItems(Item(IDC_SCAN_RESULTS));
    result_roots_.clear();
    BlankAndSet(IDC_SCAN_PESTS, ResourceText(IDS_SCAN_ZERO));
    BlankAndSet(IDC_SCAN_ITEMS, ResourceText(IDS_SCAN_ZERO));
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

    if (!timer_set) {
        CloseMutexes();  // no scan runs
        messages_.ShowMessage(IDS_SCAN_START_FAILED, kSoundWarning);
        EnableItem(IDC_SCAN_START, true);
        EnableItem(IDC_SCAN_SELECT_ALL, true);
        EnableItem(IDCANCEL, true);
        SetFocus(Item(IDCANCEL));
        return;
    }
    if (!worker_) {
        CloseMutexes();  // no scan runs
        ApplyControls(ScanControlsFor(false, false, false));
        messages_.ShowMessage(IDS_THREAD_FAILED, kSoundWarning);
        return;
    }
    ApplyControls(ScanControlsFor(true, false, false));
    // Stop Scan is all the keyboard can do while the scan runs.
    FocusItem(IDC_SCAN_STOP);
}

void CScanDlg::OnStopScan() {
    scan_.continue_scan.store(VARIANT_FALSE);
}

DWORD WINAPI CScanDlg::ScanThread(void* param) {
    auto* dialog = static_cast<CScanDlg*>(param);
    if (dialog == nullptr)
        return 1;
    ScanRun run;
    {
        // COM is open on this thread while it calls the engine, as on every
        // thread that uses the engine's objects.
        const EngineSession session;
        run.messages = &dialog->messages_;
        run.trace = &dialog->scan_.trace;
        // The scanner (and the pest database and location object its sink
        // asks) were made on the window's thread at start-up, and this thread
        // calls them directly, not through a marshalled proxy. The engine
        // allows that: it registers every class with ThreadingModel "Both",
        // its objects guard their own state and hold nothing tied to the
        // thread that made them, and its own asynchronous scans call a
        // scanner from a thread of their own the same way.
        run.scanner = dialog->engine_.scanner();
        run.custom_folders = &dialog->scan_.custom_folders;
        run.dialog = dialog;
        // A fault in the engine ends this scan, not the program: what was
        // found stays listed and is logged when the dialog sees the worker
        // end.
        TraceMark(dialog->scan_.trace, "the worker runs");
        if (!RunCatchingProcessorFaults(&RunScan, &run))
            run.failed = true;
        if (run.failed) {
            // The other programs may scan again at once.
            dialog->CloseMutexes();
            dialog->messages_.ShowMessage(IDS_SCAN_INTERNAL_ERROR, kSoundWarning);
        }
    }
    TraceMark(dialog->scan_.trace, "the worker ends");
    PostMessageW(dialog->handle(), kWorkerEndedMessage, 0, 0);
    return run.exit_code;
}

void CScanDlg::OnTimer(UINT_PTR timer_id) {
    if (timer_id != kWorkerTimer)
        return;
    ShowHandedOver();
    FinishIfWorkerEnded(0);
}

void CScanDlg::FinishIfWorkerEnded(DWORD wait_ms) {
    if (!worker_)
        return;
    if (WaitForSingleObject(worker_.get(), wait_ms) == WAIT_TIMEOUT) {
        scanning_ = true;
        return;
    }
    DWORD exit_code = 0;
    GetExitCodeThread(worker_.get(), &exit_code);
    KillTimer(handle(), kWorkerTimer);
    // Whatever the worker found last is listed before the end is told.
    ShowHandedOver();
    TraceMark(scan_.trace, "the worker's end seen");
    Trace(scan_.trace.Summary());
    scan_.scan_worker.store(nullptr);
    worker_.reset();
    scanning_ = false;
    // The results are only shown from now on: the other programs, the
    // background protection first, need not give way to them.
    CloseMutexes();
    ScanEnded(exit_code);
}

void CScanDlg::ScanEnded(DWORD exit_code) {
    // A short scan can end before the dialog manager first shows the dialog
    // (it does so once its queue is empty): shown as it would be, so that
    // the end is never told over a hidden dialog, whichever way it is seen.
    if (!IsWindowVisible(handle()))
        ShowWindow(handle(), SW_SHOWNORMAL);
    const std::size_t pests = scan_.detected_pests.size();
    BlankAndSet(IDC_SCAN_PESTS, CountText(static_cast<unsigned long>(pests), facts_));
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

    const bool limited = facts_.limited_rights;
    ApplyControls(ScanControlsFor(false, pests != 0, limited));
    FocusItem(IDCANCEL);
    BlankAndSet(IDC_SCAN_STATUS, ResourceText(IDS_SCAN_READY));
    SetItemText(IDC_SCAN_RESULTS_FRAME, WithCount(IDS_SCAN_RESULTS_CAPTION, scanned_count_));
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

    TraceMark(scan_.trace, "the end shown");
    // The scan's lines are in the log before the user is told it ended: a
    // look at the log from the box on finds them all.
    activity_log_.With([](CLogFile& log) { log.Flush(); });
    TraceMark(scan_.trace, "the log written");
    // Over this dialog, which it disables while it shows.
    if (exit_code == 1) {
        // The scanner could not scan at all: say why rather than claim a
        // scan of nothing.
        messages_.ShowMessageText(engine_.ScannerErrorText(), kSoundWarning, handle());
    } else if (scan_.continue_scan.load() == VARIANT_TRUE) {
        messages_.ShowMessageText(WithCount(IDS_SCAN_COMPLETED, scanned_count_), kSoundDone,
                                  handle());
    } else {
        messages_.ShowMessageText(WithCount(IDS_SCAN_CANCELED, scanned_count_), kSoundDone,
                                  handle());
    }
    TraceMark(scan_.trace, "the end told");
    scan_.continue_scan.store(VARIANT_TRUE);
}

void CScanDlg::ShowProgress(std::string location) {
    hand_over_.SetProgress(std::move(location));
}

void CScanDlg::AddResult(ResultItem item, std::size_t pests) {
    hand_over_.AddDetection(std::move(item), pests, ++detected_count_);
}

void CScanDlg::ShowHandedOver() {
    const TracedStep traced(scan_.trace, ScanTrace::kWindowShow);
    const PendingResults pending = hand_over_.Take();
    if (!pending.items.empty()) {
        // A place under a pest already listed goes in under its collapsed
        // root at little cost, and the tree repaints what it changed. A new
        // pest's root moves the roots below it: the tree lays them out and
        // marks them for repainting one by one, at each such insert (6-8 ms
        // a root under Wine). A batch that makes roots has the tree's drawing
        // held off while it goes in, so that this is done once for the
        // batch; other batches leave it on, since turning it on again
        // repaints the whole tree.
        const bool new_roots = std::any_of(
            pending.items.begin(), pending.items.end(),
            [this](const ResultItem& item) { return !result_roots_.contains(item.pest_name); });
        {
            const HeldRedraw held(new_roots ? Item(IDC_SCAN_RESULTS) : nullptr);
            for (const ResultItem& item : pending.items)
                ListResult(item);
        }
        // A count that did not change is not set again: each setting repaints.
        SetChangedItemText(IDC_SCAN_PESTS,
                           CountText(static_cast<unsigned long>(pending.pests), facts_));
        SetChangedItemText(IDC_SCAN_ITEMS, CountText(pending.detected, facts_));
    }
    // Progress that comes after the scan ended would cover its "Ready".
    if (pending.location && worker_) {
        SetDlgItemTextA(handle(), IDC_SCAN_STATUS, pending.location->c_str());
        SetItemText(IDC_SCAN_RESULTS_FRAME, WithCount(IDS_SCAN_RESULTS_CAPTION, scanned_count_));
    }
}

void CScanDlg::SetChangedItemText(int id, const std::wstring& text) {
    if (ItemText(id) != text)
        SetItemText(id, text);
}

void CScanDlg::ListResult(const ResultItem& item) {
    const ui::TreeView tree(Item(IDC_SCAN_RESULTS));
    auto root = result_roots_.find(item.pest_name);
    if (root == result_roots_.end()) {
        const TracedStep traced(scan_.trace, ScanTrace::kRootListed);
        const HTREEITEM made =
            tree.Insert(TVI_ROOT, FromAnsi(item.pest_name), item.pest_id, true, false, 0);
        if (made == nullptr)
            return;
        root = result_roots_.emplace(item.pest_name, made).first;
    }
    const TracedStep traced(scan_.trace, ScanTrace::kChildListed);
    tree.Insert(root->second, item.text, item.pest_id, true, false, 0);
}

void CScanDlg::ComeToFront() const {
    ShowWindow(handle(), SW_SHOWNORMAL);
    SetForegroundWindow(handle());
}

void CScanDlg::OnCancel() {
    // Esc, WM_CLOSE and the close box come here too, even with Close
    // disabled: the dialog must outlive its worker.
    if (scanning() || worker_)
        return;
    WriteScanHistory();
    End(IDCANCEL);
}

void CScanDlg::WriteScanHistory() {
    if (facts_.limited_rights)
        return;
    char pests[64] = {};
    char items[64] = {};
    GetDlgItemTextA(handle(), IDC_SCAN_PESTS, pests, sizeof(pests));
    GetDlgItemTextA(handle(), IDC_SCAN_ITEMS, items, sizeof(items));
    const std::optional<std::string> folder = messages_.ProductDataFolderOrWarn();
    if (!folder)
        return;
    const std::string path = *folder + AnsiResourceText(IDS_SCAN_HISTORY_FILE_NAME);
    const std::string text =
        FormatScanHistory(FormatCurrentDateTime(LOCALE_SYSTEM_DEFAULT), pests, items);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const bool written = RetryWithBackoff(kHistoryAttempts, [&] {
        return WriteWholeFile(path, bytes) == FileError::kNone ? AttemptResult::kDone
                                                               : AttemptResult::kRetry;
    });
    if (!written)
        ui::ShowFileErrorBox({ui::TextFileProblem::kCannotCreate, path}, handle());
}

void CScanDlg::OnSize(UINT kind, int width, int height) {
    const auto step = minimum_size_.OnSize(handle(), kind, width, height);
    if (!step || step->kind != ui::ResizeTracker::Step::Kind::kLayout)
        return;
    const int dx = step->dx;
    const int dy = step->dy;
    for (const int id : {IDC_SCAN_ACTIONS_FRAME, IDC_SCAN_START, IDC_SCAN_STOP,
                         IDC_SCAN_QUARANTINE_ALL, IDC_SCAN_EXCLUDE_CHECKED, IDCANCEL})
        ui::MoveItemBy(handle(), id, dx, 0);
    for (const int id : {IDC_SCAN_RESULTS_FRAME, IDC_SCAN_RESULTS})
        ui::GrowItemBy(handle(), id, dx, dy);
    for (const int id : {IDC_SCAN_SELECT_ALL, IDC_SCAN_PESTS_LABEL, IDC_SCAN_PESTS,
                         IDC_SCAN_ITEMS_LABEL, IDC_SCAN_ITEMS, IDC_SCAN_STATUS_LABEL})
        ui::MoveItemBy(handle(), id, 0, dy);
    ui::MoveItemBy(handle(), IDC_SCAN_STATUS, 0, dy);
    ui::GrowItemBy(handle(), IDC_SCAN_STATUS, dx, 0);
    ShowItem(IDC_SCAN_START, !scanning());
    ShowItem(IDC_SCAN_STOP, scanning());
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HBRUSH CScanDlg::OnControlColor(HDC dc, HWND control, UINT message) {
    const int id = GetDlgCtrlID(control);
    if (id == IDC_SCAN_PESTS || id == IDC_SCAN_ITEMS || id == IDC_SCAN_STATUS) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, field_colour_);
        return field_brush_.get();
    }
    return ManagementDialog::OnControlColor(dc, control, message);
}

void CScanDlg::OnDestroy() {
    KillTimer(handle(), kWorkerTimer);
}

}  // namespace olvex
