// `CScannerCallback`, the sink through which the engine's scanner reports
// to the main program. The application owns it for its whole life and hands
// it to the scanner at start-up, so its counting never frees it. It tells
// the scanner whether the user has stopped the scan. Each detection of a
// place new to the scan becomes an entry of the detected-pest list, an
// activity-log line and an item of the open Scan dialog's results tree
// (grouped under its pest's name) with new counts; a place the pest was
// found at already, in another spelling, is none of these. Every detection,
// when the user takes part in prevalence research, is reported.
// Each scanned item is counted, and the newest handed to the dialog at most
// every half second. The dialog shows what it is handed on a timer of its
// own, so the scan never waits for the window. Without a Scan dialog the window
// updates are skipped; list and log still are kept.
#pragma once

#include <windows.h>

#include <string>

#include "client/common/scanner_callback_base.h"
#include "client/main/scan/scan_rules.h"
#include "client/main/shared/program_services.h"
#include "olvex/olvex.h"

namespace olvex {

class CScannerCallback final
    : public ScannerCallbackBase<CScannerCallback, SinkLifetime::kEmbedded> {
  public:
    // A sink connected to nothing answers every call with S_OK and touches
    // nothing; the application's sink reaches the scan's state, the engine,
    // the settings and the activity log through its services, borrowed for
    // its life.
    CScannerCallback() : ScannerCallbackBase(0) {}
    explicit CScannerCallback(const ProgramServices& services)
        : ScannerCallbackBase(0), services_(&services) {}
    virtual ~CScannerCallback() = default;

    HRESULT STDMETHODCALLTYPE StartingItem(BSTR location) override;
    HRESULT STDMETHODCALLTYPE PestDetected(long pest_id, BSTR location) override;
    // The scan's continue flag; nothing is written when connected to nothing.
    HRESULT STDMETHODCALLTYPE ShouldScanContinue(VARIANT_BOOL* continue_scan) override;

  private:
    const ProgramServices* services_ = nullptr;
    // Each showing repaints the status field and the results frame, whose
    // caption counts the items: under Wine that is about 8 ms of the window
    // thread's work and of the server's, which the scan's own file calls
    // wait on. Twice a second still reads as live.
    ProgressThrottle progress_{500};
    // "Detected", read once.
    std::string detected_text_;
};

}  // namespace olvex
