// The command-line scanner's whole run: it checks that it is alone and may
// write, keeps the engine DLL current, prepares its folders, log and
// settings, creates six engine objects, scans memory, the registry, cookies
// and the common locations, writes the scan history, applies one action to
// every pest found and writes the activity log.
//
// Every message it has says why the run could not do its work: it goes to
// the activity log as a "Scan problem" line at once (to the engine log when
// the data folder may not be written), and to a box. Nobody may be at the
// screen (a scheduled job starts it), so each box closes by itself after
// kUnansweredBoxLimitMs and the run ends with its exit code. It never keeps
// another scan waiting on a box: the boxes are shown at the end, once it has
// let go of its single-instance mutex, the activity mutexes that keep other
// programs' scans and cleans away, and the engine. A location that cannot be
// removed shows none at all; the exit code says so.
//
// The activity log is written as the run goes, so that a run ended from
// outside (by the update utility, a shutdown or a kill) keeps what it did:
// the detections before the first removal (one line per place, however many
// spellings the scans found it in), each removal's line right after the
// removal, and for a removal that failed a "Removal problem" line with the
// engine's reason.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/cli/marvolt_options.h"
#include "client/cli/scanner_callback.h"
#include "client/common/activity_log_file.h"
#include "client/common/client_application.h"
#include "client/common/detection_list.h"
#include "client/common/engine/engine_objects.h"
#include "client/common/engine/engine_session.h"
#include "client/common/engine/location_reading.h"
#include "client/common/engine/pest_facts.h"
#include "client/common/proxy_settings.h"
#include "client/common/removal_plan.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex {

// The exit codes: whether a scan ran and how it went, for the scheduled job
// or script that started the run.
enum MarvoltExitCode : int {
    kExitScanned = 0,        // scanned; everything found was handled and recorded
    kExitSwitchesShown = 0,  // "/?": the switches were shown; nothing was scanned
    kExitNotRemoved = 1,     // scanned; something found could not be removed
    kExitNoScan = 2,         // no scan ran: the program could not start one (the message says why)
    kExitGaveWay = 3,        // no scan ran: another copy, or a scan or clean elsewhere, was running
    kExitNotRecorded = 4,    // scanned and handled, but the activity log or scan history could
                             // not be written in full
    kExitUnknownSwitch =
        5,  // no scan ran: the command line held a switch the scanner does not know
};

class CMarvoltApp final : public DetectionHandler {
  public:
    explicit CMarvoltApp(HINSTANCE instance);
    ~CMarvoltApp() override;
    CMarvoltApp(const CMarvoltApp&) = delete;
    CMarvoltApp& operator=(const CMarvoltApp&) = delete;

    // The run; parameters without the program's name. The exit code is a
    // MarvoltExitCode.
    int Run(const std::vector<std::string>& parameters);

    void OnPestDetected(long pest_id, BSTR location) override;

  private:
    // "/?" and a switch the scanner does not know end the run before it
    // touches anything; the person who started it is told at the prompt, or
    // in a box where there is none.
    int ShowSwitches();
    int RefuseSwitch(const std::string& parameter);
    void TellStarter(const std::wstring& text, bool problem);
    bool StartUp(const MarvoltCommandLine& command_line);
    void ReleaseEngine();
    bool CheckWriteAccess();
    bool EnsureEngine();
    bool PrepareFolders();
    void LoadSettings();
    bool OpenDocument(const std::string& name);
    void ScanWhileHoldingActivityMutexes();
    bool CreateEngineObjects();
    void ScanAndApplyActions();
    // Removes every place of the pest once; false when one could not be.
    bool RemovePest(const DetectionRecord& record);
    // Writes the pending log lines now; what then goes to the debugger
    // output names the moment.
    void FlushLog(const std::string& moment);
    void ExcludePest(const DetectionRecord& record);
    void WriteScanHistory();

    // The pest's facts from the database, "Unknown" for a pest it has no
    // record of.
    PestFacts LookUpPest(std::int32_t pest_id);
    std::int32_t GetPvtByLocation(BSTR location);
    // The part of the location a person reads (location_reading.h), else the
    // whole location.
    std::string GetLocationPath(const LocationReading& location);

    // Logs the message now and shows it at the end of the run.
    void ShowMessage(const std::wstring& text);
    void ShowBox(const std::wstring& text);
    void LogProblem(const std::wstring& text);
    bool LogProblemInEngineLog(const std::string& text);
    void ShowResourceMessage(UINT id);
    std::wstring ResourceText(UINT id) const;
    void ShowDeferredMessages();

    ClientApplication app_;
    // The single-instance mutex, let go before the run's boxes are shown.
    NamedMutex instance_;
    CCommandLineScannerCallback callback_;
    // Opened before the objects are made; it outlives them.
    std::optional<EngineSession> engine_session_;
    EngineObjects engine_;

    CLogFile log_;
    DetectionList detections_;
    // The places the scans found; one found again in another spelling is
    // not recorded again.
    ListedPlaces detected_places_;
    bool restricted_ = false;
    MarvoltSettings settings_;
    std::string install_folder_;  // with a trailing backslash
    std::string data_folder_;     // install folder + "core"
    std::string product_folder_;  // with a trailing backslash
    std::string settings_path_;
    CProxySettings proxy_settings_;
    MarvoltAction action_ = MarvoltAction::kQuarantine;
    std::string unknown_text_;
    std::string detected_text_;
    std::string problem_text_;
    std::string removal_problem_text_;

    bool scanned_ = false;
    bool gave_way_ = false;
    bool removal_failed_ = false;
    bool record_failed_ = false;
    bool data_folder_writable_ = true;  // until the data folder is found not to be
    std::vector<std::wstring> deferred_messages_;
};

}  // namespace olvex
