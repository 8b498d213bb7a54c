// `CScanDlg`, the Scan dialog (template 142) that Scan Now runs. It starts a
// scan as it opens: a worker thread runs the engine's scans in a fixed order
// (scan_rules.h) while the callback sink (scanner_callback.h) fills its
// results tree and counts. Stop Scan asks the engine to stop; Scan Now scans
// again. While the worker runs the dialog cannot close: Close is disabled
// and Esc, WM_CLOSE and the close box are refused. Closing writes the scan
// history that the scan page shows.
//
// The dialog holds the two activity mutexes only while the engine scans or
// removes: from Scan Now (which claimed them) to the worker's end, and again
// for each later Scan Now and Quarantine All Pests. Results left on screen
// hold neither, so the background protection and the other programs scan
// meanwhile. Whoever gives them up first (the worker after an internal
// error, the dialog as the worker ends or as it goes) closes them, once.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/common/removal_plan.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/drawing.h"
#include "client/main/scan/scan_rules.h"
#include "client/main/scan/scan_state.h"
#include "client/main/shared/program_dialog.h"
#include "client/main/shared/program_services.h"
#include "win/unique.h"

namespace olvex {

class CScanDlg : public ManagementDialog {
  public:
    // All borrowed for the dialog's life; the dialog is the open Scan dialog
    // of scan while it exists.
    CScanDlg(const ProgramFacts& facts, const ProgramEngine& engine, ScanState& scan,
             SharedLogFile& activity_log, const Messenger& messages);
    ~CScanDlg() override;
    CScanDlg(const CScanDlg&) = delete;
    CScanDlg& operator=(const CScanDlg&) = delete;

    // The mutexes Scan Now claimed; the dialog closes them.
    void TakeMutexes(HANDLE pest_activity, HANDLE scanner_window);
    void CloseMutexes();
    bool holds_mutexes() const;
    // Claims both mutexes for a scan or a removal; false (none held) when
    // another scan or clean has one of them.
    bool ClaimMutexes();

    ScanChoice m_options;

    bool scanning() const { return scanning_.load(); }

    // What the callback sink changes, from the worker thread. None of them
    // waits for the window's thread: results and progress are handed over
    // and shown on the dialog's timer, so the scan never waits on a repaint.
    unsigned long CountScannedItem() { return ++scanned_count_; }
    unsigned long scanned_count() const { return scanned_count_.load(); }
    void ShowProgress(std::string location);
    // A detection listed under its pest's name, with the pests found so far.
    // The sink hands each place once (one file reported by two scans, in two
    // spellings, is one): the tree shows what Quarantine All removes, one
    // item per place.
    void AddResult(ResultItem item, std::size_t pests);

    // Brings the dialog in front of the program's windows.
    void ComeToFront() const;

    // The worker: 0, or 1 when it did not scan.
    static DWORD WINAPI ScanThread(void* dialog);

  protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR timer_id) override;
    void OnSize(UINT kind, int width, int height) override;
    HBRUSH OnControlColor(HDC dc, HWND control, UINT message) override;
    void OnDestroy() override;

  private:
    void ArrangeControls();
    void OnStartScan();
    void OnStopScan();
    void ApplyControls(const ScanControls& controls);
    void BlankAndSet(int id, const std::wstring& text);
    // Ends the scan when the worker has ended, waiting at most wait_ms.
    void FinishIfWorkerEnded(DWORD wait_ms);
    void ScanEnded(DWORD exit_code);
    // Shows what the worker handed over since the last time.
    void ShowHandedOver();
    void ListResult(const ResultItem& item);
    // Sets the control's text unless it already shows it.
    void SetChangedItemText(int id, const std::wstring& text);
    void WriteScanHistory();

    // What the user does with the results (scan_dialog_actions.cpp).
    void ListenForResultActions();
    LRESULT OnTreeClick();
    LRESULT OnTreeKeyDown(const NMHDR& header);
    void OnSelectAll();
    void OnQuarantineAll();
    void OnExcludeChecked();
    // Gives the item's pest and all its locations the state the item's box
    // is about to take; that state.
    bool CheckPestGroup(HTREEITEM item);
    // Whether an item other than this one is checked.
    bool AnyOtherItemChecked(HTREEITEM item) const;
    void DisableExclude();
    // Removes the root's children of the handled pests, and the root with
    // them when none is left.
    void PruneResults(HTREEITEM root, const std::vector<std::int32_t>& handled);
    void Tell(const std::wstring& text, int sound_kind);

    const ProgramFacts& facts_;
    const ProgramEngine& engine_;
    ScanState& scan_;
    SharedLogFile& activity_log_;
    const Messenger& messages_;
    std::atomic<HANDLE> pest_activity_{nullptr};
    std::atomic<HANDLE> scanner_window_{nullptr};
    std::atomic<bool> scanning_{false};
    win::UniqueHandle worker_;
    std::atomic<unsigned long> scanned_count_{0};
    std::atomic<unsigned long> detected_count_{0};
    ResultHandOver hand_over_;
    // Each pest name's root of the results tree, so that a detection finds
    // its group without reading every root back. The dialog forgets a root
    // as it deletes it.
    std::unordered_map<std::string, HTREEITEM> result_roots_;
    bool reboot_required_ = false;
    bool select_all_ = false;
    ui::MinimumSize minimum_size_;
    win::UniqueFont normal_font_;
    win::UniqueFont bold_font_;
    win::UniqueBrush field_brush_;
    COLORREF field_colour_;
};

}  // namespace olvex
