#include "client/main/scan/scanner_callback.h"

#include <optional>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/engine/location_reader.h"
#include "client/common/prevalence_reporter.h"
#include "client/common/ui/system_seams.h"
#include "client/main/scan/scan_dialog.h"
#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/scan/scan_state.h"
#include "client/main/shared/display_texts.h"
#include "olvex/com/bstr.h"

namespace olvex {

namespace {

// What the results list shows of a find: a place on disk by its real name.
std::wstring ShownValue(const LocationReading& reading, const LocationDescription& description) {
    switch (ShownPart(reading).kind) {
        case LocationKind::kCookie:
        case LocationKind::kFolder:
        case LocationKind::kFile:
        case LocationKind::kProcess:
            return RealNameOf(description.value);
        case LocationKind::kRegistryItem:
        case LocationKind::kNone:
            break;
    }
    return description.value;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CScannerCallback::ShouldScanContinue(VARIANT_BOOL* continue_scan) {
    if (services_ != nullptr && continue_scan != nullptr)
        *continue_scan = services_->scan.continue_scan.load();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScannerCallback::StartingItem(BSTR location) {
    CScanDlg* dialog = services_ != nullptr ? services_->scan.open_scan_dialog : nullptr;
    if (dialog == nullptr)
        return S_OK;
    const TracedStep traced(services_->scan.trace, ScanTrace::kProgress);
    dialog->CountScannedItem();
    if (!progress_.ShouldShow(GetTickCount()))
        return S_OK;
    dialog->ShowProgress(com::AnsiFromBstr(location));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CScannerCallback::PestDetected(long pest_id, BSTR location) {
    if (services_ == nullptr)
        return S_OK;
    const ProgramServices& services = *services_;
    if (services.settings.errorsound)
        ui::CurrentSoundPlayer().PlayFile(L"ALARM.WAV");

    CScanDlg* dialog = services.scan.open_scan_dialog;
    const auto id = static_cast<std::int32_t>(pest_id);
    IPestDatabase* database = services.engine.pest_database();
    // The pest's record is read once for everything this find writes and shows.
    ScanTrace& trace = services.scan.trace;
    std::optional<TracedStep> traced(std::in_place, trace, ScanTrace::kPestRecord);
    const PestFacts pest = services.engine.LookUpPest(id);
    const std::string& name = pest.name;
    const std::string& category = pest.category;

    // The location is read once for everything this find shows, reports and
    // compares.
    traced.emplace(trace, ScanTrace::kLocationRead);
    const LocationReading reading = ReadLocation(services.engine.location(), location);
    const LocationDescription description = DescribeLocation(reading);
    traced.reset();

    // Only pests the database knows are reported: an id without a record
    // has no name or PVT of its own to report.
    if (services.settings.prevresearch && pest.known) {
        CPrevalenceReporter().ReportPest(services.settings.guid.value_or(std::string()), id,
                                         static_cast<std::int32_t>(pest.pvt), name, reading.is.file,
                                         ToAnsi(description.attribute), &services.proxy_settings);
    }

    // Compared as the removal compares places: a place already found in
    // this scan (another spelling of one file) is no new detection.
    traced.emplace(trace, ScanTrace::kPlace);
    if (!services.scan.detected_places.Add(id, PlaceOfLocation(reading)))
        return S_OK;
    traced.emplace(trace, ScanTrace::kLogEntry);

    if (!services.facts.limited_rights) {
        // Only the log line needs the place's PVT: the engine reads the
        // file's head for it, so it is asked once the find is new.
        long pvt = -1;
        if (database != nullptr)
            database->GetPVTByLocation(location, &pvt);
        if (detected_text_.empty())
            detected_text_ = AnsiResourceText(IDS_ACTION_DETECTED);
        const std::string location_text = com::AnsiFromBstr(location);
        services.activity_log.With([&](CLogFile& log) {
            log.AddEntry(id, location_text, name, detected_text_, category,
                         static_cast<std::int32_t>(pvt));
        });
    }

    traced.emplace(trace, ScanTrace::kShownName);
    std::vector<DetectedPest>& pests = services.scan.detected_pests;
    const int index = services.scan.FindDetectedPest(id);
    if (index >= 0) {
        pests[static_cast<std::size_t>(index)].locations.push_back(com::AnsiFromBstr(location));
    } else {
        pests.push_back({id, name, category, {com::AnsiFromBstr(location)}});
    }

    if (dialog != nullptr)
        dialog->AddResult({name, description.kind + L": " + ShownValue(reading, description), id},
                          pests.size());
    return S_OK;
}

}  // namespace olvex
