// `CProtectionScannerCallback`: the background scan's sink for the engine's
// scan events. It decides on the spot what happens to each find
// (detection_decision.h): the activity log, the alert for a pest running in
// memory with its Quarantine or Exclude, the removal of any other find, and
// the prevalence report. A removal that fails leaves a "Removal problem" line
// with the engine's reason; a place found again in the same pass, in another
// spelling, is not handled twice. It makes the scan give way within 250 ms
// of a foreground scan starting, and yields the processor after every item.
//
// It lives on the heap: the worker holds one counted reference and lets go
// of it when it ends, so a QueryInterface/Release pair by the engine never
// frees it early. It holds its own references to the engine objects it
// uses, released when it goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "client/common/engine/pest_facts.h"
#include "client/common/scanner_callback_base.h"
#include "client/protect/background_pass.h"
#include "client/protect/detection_decision.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex::protect {

class CWakenorApp;

struct DetectionObjects {
    com::ComPtr<IPestDatabase> pest_database;
    com::ComPtr<IExterminator> exterminator;
    com::ComPtr<IExcluder> excluder;
    com::ComPtr<ILocation> location;
};

class CProtectionScannerCallback final
    : public ScannerCallbackBase<CProtectionScannerCallback, SinkLifetime::kCounted> {
  public:
    // A new sink with one reference, the caller's.
    static com::ComPtr<CProtectionScannerCallback> Create(CWakenorApp& app,
                                                          DetectionObjects objects);

    HRESULT STDMETHODCALLTYPE StartingItem(BSTR location) override;
    HRESULT STDMETHODCALLTYPE PestDetected(long pest_id, BSTR location) override;
    HRESULT STDMETHODCALLTYPE ShouldScanContinue(VARIANT_BOOL* continue_scan) override;

    const DetectionObjects& objects() const { return objects_; }
    // A pass begins: what it finds is new, also what the last pass found.
    void BeginPass() { places_.BeginPass(); }

  private:
    friend ScannerCallbackBase;  // frees it at its last Release

    // The pest of one find: its facts are read from the database at their
    // first use, once, and every log line, alert and report of the find
    // takes them from here ("Unknown" for a pest the database has no record
    // of).
    class FoundPest {
      public:
        FoundPest(const CProtectionScannerCallback& sink, std::int32_t id) : sink_(sink), id_(id) {}
        std::int32_t id() const { return id_; }
        const PestFacts& facts();

      private:
        const CProtectionScannerCallback& sink_;
        std::int32_t id_;
        std::optional<PestFacts> facts_;
    };

    CProtectionScannerCallback(CWakenorApp& app, DetectionObjects objects);
    ~CProtectionScannerCallback() = default;

    std::int32_t PvtOf(BSTR location) const;
    void Log(FoundPest& pest, const std::string& location, const char* action,
             std::int32_t pvt) const;
    // Quarantine or Delete, logged as it went.
    void Remove(DetectionStep step, FoundPest& pest, BSTR location, const std::string& text,
                std::int32_t pvt) const;
    // False when the excluder could not be readied (the find is then not
    // reported either).
    bool Exclude(FoundPest& pest, const std::string& location, std::int32_t pvt) const;
    void Report(FoundPest& pest, const std::string& location) const;

    CWakenorApp& app_;
    DetectionObjects objects_;
    ForegroundCheckThrottle foreground_check_;
    PassPlaces places_;
};

}  // namespace olvex::protect
