/*
 * Handles the engine's events during a background scan and acts on each find. PestDetected reads
 * where the find is, asks DetectionSteps what to do, and runs those steps in order through Log,
 * Remove, Exclude and Report. All of them share one FoundPest, so the database is read at most
 * once per find. ShouldScanContinue works with the app's scan_may_continue flag to stop the scan
 * when a foreground scan takes over, and many steps end in Sleep(1) to give the processor to other
 * work.
 */
#include "client/protect/protection_scanner_callback.h"

#include <oleauto.h>

#include <string_view>
#include <utility>

#include "client/common/activity_log_file.h"
#include "client/common/ansi_text.h"
#include "client/common/engine/engine_session.h"
#include "client/common/engine/location_reader.h"
#include "client/common/prevalence_reporter.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/protect/alert_dialogs.h"
#include "client/protect/main_program.h"
#include "client/protect/protection_messages.h"
#include "client/protect/wakenor_app.h"
#include "client/protect/wakenor_resources.h"
#include "client/protect/worker_trace.h"

namespace olvex::protect {
namespace {

// Given to CallUntilTrue in Exclude as its limits for readying the excluder.
constexpr EngineTries kExcluderTries{5, 100};

// The log writer and ReadPestFacts take narrow text, so the string table's wide texts are
// converted here.
std::string Text(UINT id) {
    return ToAnsi(ui::LoadText(id));
}

}  // namespace

com::ComPtr<CProtectionScannerCallback> CProtectionScannerCallback::Create(
    CWakenorApp& app, DetectionObjects objects) {
    // The constructor passes 1 to the base; that is the one reference the returned pointer stands
    // for.
    return com::ComPtr<CProtectionScannerCallback>::Adopt(
        new CProtectionScannerCallback(app, std::move(objects)));
}

CProtectionScannerCallback::CProtectionScannerCallback(CWakenorApp& app, DetectionObjects objects)
    : ScannerCallbackBase(1), app_(app), objects_(std::move(objects)) {}

HRESULT STDMETHODCALLTYPE CProtectionScannerCallback::StartingItem(BSTR) {
    Sleep(1);  // the background scan yields after every item
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
CProtectionScannerCallback::ShouldScanContinue(VARIANT_BOOL* continue_scan) {
    // The throttle limits how often PestActivityRunning is asked. exchange(false) lets only the
    // first call that sees a foreground scan set giving_way and write the trace; every later call
    // finds the flag already false.
    if (foreground_check_.ShouldLook(GetTickCount()) && PestActivityRunning() &&
        app_.scan_may_continue.exchange(false)) {
        app_.giving_way = true;
        TraceWorkerStep("aborted");  // the engine ends the scan at this answer
    }
    // The flag is read afresh on every call, so once it is false, whether this call or other code
    // of the app cleared it, each later answer is to stop.
    if (continue_scan != nullptr)
        *continue_scan = app_.scan_may_continue ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

const PestFacts& CProtectionScannerCallback::FoundPest::facts() {
    // Facts are read only on first use, so a find that is never logged, shown, excluded or
    // reported never touches the database.
    if (!facts_) {
        facts_ = ReadPestFacts(sink_.objects_.pest_database.Get(), id_, Text(IDS_UNKNOWN));
        Sleep(1);
    }
    return *facts_;
}

std::int32_t CProtectionScannerCallback::PvtOf(BSTR location) const {
    long pvt = 0;
    // A failed lookup counts as 0, the same value that a restricted user or a repeat find is
    // logged with.
    if (FAILED(objects_.pest_database->GetPVTByLocation(location, &pvt)))
        return 0;
    return static_cast<std::int32_t>(pvt);
}

void CProtectionScannerCallback::Log(FoundPest& pest, const std::string& location,
                                     const char* action, std::int32_t pvt) const {
    std::string path;
    // With no log path the line is simply dropped; nothing else in the find's handling depends on
    // it.
    if (!app_.GetActivityLogPath(path))
        return;
    // A new CLogFile is made for each line and set to the path as read at that moment.
    CLogFile log;
    log.SetPath(path);
    const PestFacts& facts = pest.facts();
    log.WriteEntry(pest.id(), location, facts.name, action, facts.category, pvt);
    Sleep(1);
}

void CProtectionScannerCallback::Remove(DetectionStep step, FoundPest& pest, BSTR location,
                                        const std::string& text, std::int32_t pvt) const {
    IExterminator& exterminator = *objects_.exterminator.Get();
    exterminator.put_vbQuarantineCookies(VARIANT_FALSE);
    // The exterminator keeps what it removes in its quarantine session.
    const bool done = EngineAnswersTrue(&exterminator, &IExterminator::ExterminatePest, pest.id(),
                                        location, VARIANT_FALSE);
    Sleep(1);
    // What stays, and why, is on record where the user looks.
    const RemovalLogLine line =
        RemovalLine(step, done, text, done ? std::string() : ToAnsi(LastErrorText(&exterminator)));
    // Any logged action other than quarantined or deleted is written as a removal problem.
    UINT action = IDS_ACTION_REMOVAL_PROBLEM;
    if (line.action == LoggedAction::kQuarantined)
        action = IDS_ACTION_QUARANTINED;
    else if (line.action == LoggedAction::kDeleted)
        action = IDS_ACTION_DELETED;
    Log(pest, line.location, Text(action).c_str(), pvt);
}

bool CProtectionScannerCallback::Exclude(FoundPest& pest, const std::string& location,
                                         std::int32_t pvt) const {
    com::ComPtr<IExcludedItem> item;
    if (!MakeEngineObject(CLSID_ExcludedItem, item))
        return true;  // no item, no exclusion; the find is still reported
    item->SetAttributeValue(com::BstrFromAnsi("PestId").Get(),
                            com::BstrFromAnsi(std::to_string(pest.id())).Get());
    item->SetAttributeValue(com::BstrFromAnsi("PestName").Get(),
                            com::BstrFromAnsi(pest.facts().name).Get());
    const com::UniqueBstr data = com::BstrFromAnsi(app_.data_folder());
    // Calls Initialize again, with a Sleep between tries, until it reports true or the tries in
    // kExcluderTries are used up.
    const bool ready = CallUntilTrue(
        kExcluderTries,
        [&](VARIANT_BOOL* initialized) { objects_.excluder->Initialize(data.Get(), initialized); },
        [](unsigned milliseconds) { Sleep(milliseconds); });
    if (!ready) {
        ShowProtectionMessageText(
            EngineFailureText(ui::LoadText(IDS_EXCLUDER_INIT_FAILED), objects_.excluder.Get()));
        return false;
    }
    const bool added =
        EngineAnswersTrue(objects_.excluder.Get(), &IExcluder::AddExclusion, item.Get());
    Sleep(1);
    // A refused exclusion is not logged, but the method still returns true, so the find is still
    // reported.
    if (added)
        Log(pest, location, Text(IDS_ACTION_EXCLUDED).c_str(), pvt);
    return true;
}

void CProtectionScannerCallback::Report(FoundPest& pest, const std::string& location) const {
    CProxySettings proxy = app_.proxy_settings();
    const CPrevalenceReporter reporter;
    reporter.ReportPest(app_.machine_id(), pest.id(), -1, pest.facts().name, false, location,
                        &proxy);
    Sleep(1);
}

HRESULT STDMETHODCALLTYPE CProtectionScannerCallback::PestDetected(long pest_id, BSTR location) {
    Sleep(1);
    const std::string text = com::AnsiFromBstr(location);
    const auto id = static_cast<std::int32_t>(pest_id);
    // Compared as removal compares places: the full long path in one case,
    // a process by its id.
    const LocationReading reading = ReadLocation(objects_.location.Get(), location);
    const LocationPlace place = PlaceOfLocation(reading);
    Sleep(1);
    DetectionCase find;
    find.restricted = app_.restricted();
    find.prevalence_research = app_.prevalence_research() != 0;
    find.in_memory = place.kind == LocationKind::kProcess;
    // This is checked before any step runs, so a place this pass has already handled, even under
    // another spelling, gets the repeat-find steps.
    find.found_before = places_.FoundBefore(id, place);
    // Taken once, before anything is removed: afterwards the file is gone.
    const std::int32_t pvt = find.restricted || find.found_before ? 0 : PvtOf(location);
    FoundPest pest(*this, id);

    // The steps run by index over a list that the alert's answer replaces. The loop carries on at
    // the next index of the new list, so the new list must keep every step up to the alert in the
    // same position.
    std::vector<DetectionStep> steps = DetectionSteps(find);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
            case DetectionStep::kLogDetected:
                Log(pest, text, Text(IDS_ACTION_DETECTED).c_str(), pvt);
                break;
            case DetectionStep::kMarkMemoryFind:
                app_.memory_find = 1;
                break;
            case DetectionStep::kShowUserAlert: {
                CPestFoundUserDlg alert(FromAnsi(pest.facts().name),
                                        LocationTextByRealNames(reading));
                alert.RunModal(nullptr);
                Sleep(1);
                break;
            }
            case DetectionStep::kShowAlert: {
                CPestFoundDlg alert(FromAnsi(pest.facts().name), LocationTextByRealNames(reading));
                // Escape and a close count as Exclude.
                find.answer = alert.RunModal(nullptr) == IDOK ? AlertAnswer::kQuarantine
                                                              : AlertAnswer::kExclude;
                steps = DetectionSteps(find);
                break;
            }
            case DetectionStep::kQuarantine:
            case DetectionStep::kDelete:
                Remove(steps[i], pest, location, text, pvt);
                break;
            case DetectionStep::kExclude:
                if (!Exclude(pest, text, pvt)) {
                    Sleep(1);
                    return S_OK;  // not excluded: not reported either
                }
                break;
            case DetectionStep::kReport:
                Report(pest, text);
                break;
        }
    }
    Sleep(1);
    return S_OK;
}

}  // namespace olvex::protect
