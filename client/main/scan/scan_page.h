// `CScanView`, page 2 of the main window (template 139): the choice of a
// standard or custom scan, the drives to scan, the scan history, Scan Now
// and scheduling. It leads to the other two pages and opens the help file
// and the About dialog.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "client/common/ui/controls.h"
#include "client/main/shared/page_look.h"
#include "client/main/shared/program_services.h"

namespace olvex {

class CScanView : public CPage {
  public:
    // The services are borrowed for the page's life.
    explicit CScanView(const ProgramServices& services);

    // Scan Now: a scanner that is not initialised (definitions that did
    // not load) gives its reason and the remedy, and no dialog. Otherwise
    // claims the two activity mutexes (else message 341 and no scan; the
    // dialog gives them up as its scan ends) and runs the Scan dialog with
    // the standard scans, and the checked drives and folders when custom is
    // set. Ends the program when its window was closed during the scan.
    void RunScanNow(bool custom);
    // The three lines of the scan history file under their captions.
    void ShowScanHistory();
    // Schedule a Scan enabled exactly while the Task Scheduler runs (the
    // start-up's check, which may end after the page was made).
    void ShowSchedulingAvailability();

  protected:
    bool OnInitDialog() override;
    void OnTimer(UINT_PTR timer_id) override;

  private:
    void OnStandardScan();
    void OnCustomScan();
    // The topmost checked drives and folders of the custom-scan tree, as
    // the engine names them.
    void CollectCustomFolders();

    // The drive trees: the drives with a placeholder child where there is
    // something to expand; folders read when expanded.
    void FillDriveTrees();
    std::wstring FullPath(HTREEITEM item) const;
    // Lists the folder's subfolders into the item; false when it cannot be
    // listed (a drive then shows "No Files Found").
    bool FillFolder(HTREEITEM item, const std::wstring& path);
    bool SyncFolder(HTREEITEM item, const std::wstring& path);
    HTREEITEM InsertFolder(HTREEITEM parent, const std::wstring& name, const std::wstring& path,
                           bool checked);
    void SetSubtreeChecks(HTREEITEM item, bool checked) const;
    LRESULT OnItemExpanding(NMHDR& header);
    LRESULT OnTreeClick(NMHDR& header);
    LRESULT OnTreeKeyDown(NMHDR& header);

    const ProgramServices& services_;
    ui::ImageList drive_images_;
};

}  // namespace olvex
