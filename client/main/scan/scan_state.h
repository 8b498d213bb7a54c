// What the Scan dialog, the scan page, the scanner's sink and the main
// window share about scanning: the pests found, the folders of a custom
// scan, the open Scan dialog and its worker, and whether the scan goes on.
#pragma once

#include <windows.h>
#include <wtypes.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "client/common/removal_plan.h"
#include "client/main/scan/detected_pest.h"
#include "client/main/scan/scan_rules.h"

namespace olvex {

class CScanDlg;

struct ScanState {
    std::vector<DetectedPest> detected_pests;
    // The places this scan found, compared as removal compares them (the
    // full long path, in one case): a place the scans report twice, in two
    // spellings, is one detection, logged, listed and counted once. The
    // scan's worker adds; the scan's start clears.
    ListedPlaces detected_places;
    std::vector<std::string> custom_folders;
    // The Scan dialog while it is open; the sink shows its finds there.
    CScanDlg* open_scan_dialog = nullptr;
    // VARIANT_TRUE while a scan may go on, VARIANT_FALSE once the user
    // stopped it.
    std::atomic<VARIANT_BOOL> continue_scan{VARIANT_TRUE};
    // The window was closed while the Scan dialog was open or a scan ran.
    bool exit_requested = false;
    // The running Scan dialog's worker thread; null while none runs. The
    // main window's close waits for it.
    std::atomic<HANDLE> scan_worker{nullptr};
    // Where the running scan's time goes; the scan's start clears it and its
    // end traces it.
    ScanTrace trace;

    // The index of the pest in the detected-pest list; -1 when not listed.
    int FindDetectedPest(std::int32_t pest_id) const {
        return olvex::FindDetectedPest(detected_pests, pest_id);
    }
};

}  // namespace olvex
