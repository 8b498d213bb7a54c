#include "client/cli/marvolt_app.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <optional>

#include "client/cli/marvolt_resources.h"
#include "client/cli/starter_output.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/engine_session.h"
#include "client/common/engine/location_reader.h"
#include "client/common/engine/pest_facts.h"
#include "client/common/engine_registrar.h"
#include "client/common/named_mutex.h"
#include "client/common/oversized_settings.h"
#include "client/common/prevalence_reporter.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/trace.h"
#include "client/common/ui/resource_values.h"
#include "olvex/com/bstr.h"
#include "olvex/core/file_io.h"
#include "olvex/core/linked_file.h"
#include "win/system_error_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

constexpr char kTempFileName[] = "temp.tmp";

// The full name of the file the name leads to from the current folder;
// nullopt when it leads to no file (nothing, or a folder).
std::optional<std::string> ExistingFile(const std::string& name) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH)
        return name;
    return std::string(full, length);
}
constexpr int kSettingsAttempts = 7;
constexpr int kHistoryAttempts = 7;

constexpr Tracer Trace{"Marvolt"};

// The file error's format with the file's path in its "%s".
std::wstring WithPath(const std::wstring& format, const std::string& path) {
    return ui::FillInTexts(format, {FromAnsi(path)});
}

// Whether the run can keep its record in the product's data folder: a file
// can be made there and the activity log opened for appending. One look: a
// folder or log that may not be written stays so for the run, and a log
// that another program has open just now counts as writable (the appends
// retry for that).
bool CanWriteDataFolder(const std::string& folder, const std::string& log_path) {
    char probe[MAX_PATH] = {};
    if (GetTempFileNameA(folder.c_str(), "olx", 0, probe) == 0)
        return false;
    DeleteFileA(probe);
    const win::UniqueHandle log(CreateFileA(log_path.c_str(), FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (log)
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsWindows9x() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

DWORD MajorVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) ? version.dwMajorVersion : 0;
}

std::string LocaleText(LCTYPE type) {
    std::array<char, 64> text{};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text.data(), static_cast<int>(text.size())) == 0)
        return {};
    return text.data();
}

UINT LocaleNumber(LCTYPE type) {
    return static_cast<UINT>(std::strtoul(LocaleText(type).c_str(), nullptr, 10));
}

// A count as the user writes numbers: no decimals, the locale's grouping.
std::string FormatCount(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::array<char, 64> out{};
    if (IsWindows9x()) {
        if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), nullptr, out.data(),
                             static_cast<int>(out.size())) == 0)
            return digits;
        std::string text = out.data();
        const std::size_t dot = text.rfind('.');
        return dot == std::string::npos ? text : text.substr(0, dot);
    }
    std::string decimal = LocaleText(LOCALE_SDECIMAL);
    std::string thousand = LocaleText(LOCALE_STHOUSAND);
    const std::string grouping = LocaleText(LOCALE_SGROUPING);
    NUMBERFMTA format{};
    format.NumDigits = 0;
    format.LeadingZero = LocaleNumber(LOCALE_ILZERO);
    format.Grouping = grouping.find(';') != std::string::npos
                          ? 32
                          : static_cast<UINT>(std::strtoul(grouping.c_str(), nullptr, 10));
    format.lpDecimalSep = decimal.data();
    format.lpThousandSep = thousand.data();
    format.NegativeOrder = LocaleNumber(LOCALE_INEGNUMBER);
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits.c_str(), &format, out.data(),
                         static_cast<int>(out.size())) == 0)
        return digits;
    return out.data();
}

}  // namespace

CMarvoltApp::CMarvoltApp(HINSTANCE instance) : app_(instance), callback_(*this) {
    unknown_text_ = ToAnsi(ResourceText(IDS_UNKNOWN_PEST));
    detected_text_ = ToAnsi(ResourceText(IDS_ACTION_DETECTED));
    problem_text_ = ToAnsi(ResourceText(IDS_ACTION_SCAN_PROBLEM));
    removal_problem_text_ = ToAnsi(ResourceText(IDS_ACTION_REMOVAL_PROBLEM));
    // Scheduled jobs start it with nobody at the screen: a box that waited
    // for an answer would keep the run, and every later one, from ending.
    app_.SetUnattended(true);
}

CMarvoltApp::~CMarvoltApp() {
    ReleaseEngine();
}

void CMarvoltApp::ReleaseEngine() {
    if (engine_.scanner)
        engine_.scanner->put_Callback(nullptr);
    engine_.location.Reset();
    engine_.excluder.Reset();
    engine_.quarantine.Reset();
    engine_.exterminator.Reset();
    engine_.pest_database.Reset();
    engine_.scanner.Reset();
    engine_session_.reset();
}

std::wstring CMarvoltApp::ResourceText(UINT id) const {
    return app_.LoadResourceString(id);
}

void CMarvoltApp::ShowMessage(const std::wstring& text) {
    // Each message tells why the run could not do all of its work; the box
    // may be gone before anyone saw it, the log line stays. The box waits
    // until the run holds nothing another scan would need.
    LogProblem(text);
    Trace(ToAnsi(text));
    deferred_messages_.push_back(text);
}

void CMarvoltApp::ShowBox(const std::wstring& text) {
    app_.MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION, app_.main_window());
}

void CMarvoltApp::LogProblem(const std::wstring& text) {
    const std::string line = ToAnsi(text);
    // A data folder that may not be written is not tried (its retries would
    // only hold the run up): the engine's log, beside the install, then
    // keeps the reason.
    if (data_folder_writable_ && LogProblemLine(log_, line, problem_text_) == LogStatus::kDone)
        return;
    if (!LogProblemInEngineLog(line))
        Trace("the problem could not be logged");
}

bool CMarvoltApp::LogProblemInEngineLog(const std::string& text) {
    if (install_folder_.empty())
        return false;
    if (!engine_session_)
        engine_session_.emplace();
    com::ComPtr<ILogger> logger;
    com::ComPtr<ILogEntry> entry;
    if (!MakeEngineObject(CLSID_Logger, logger) || !MakeEngineObject(CLSID_LogEntry, entry))
        return false;
    // "Logs\qzv5log.log" of the install folder, where the engine writes what
    // it could not remove.
    if (!EngineAnswersTrue(logger.Get(), &ILogger::Initialize,
                           com::BstrFromAnsi(install_folder_).Get()))
        return false;
    const std::string line =
        EngineLogProblemEntry(problem_text_, names::kScannerProgramFile.view(), text);
    if (FAILED(entry->SetString(com::BstrFromAnsi(line).Get())))
        return false;
    return EngineAnswersTrue(logger.Get(), &ILogger::PutLogEntry, entry.Get());
}

void CMarvoltApp::ShowResourceMessage(UINT id) {
    ShowMessage(ResourceText(id));
}

void CMarvoltApp::ShowDeferredMessages() {
    std::vector<std::wstring> messages;
    messages.swap(deferred_messages_);
    for (const std::wstring& text : messages)
        ShowBox(text);
}

int CMarvoltApp::Run(const std::vector<std::string>& parameters) {
    MarvoltCommandLine command_line = ParseMarvoltCommandLine(parameters);
    if (command_line.unknown_switch)
        return RefuseSwitch(*command_line.unknown_switch);
    if (command_line.help)
        return ShowSwitches();
    // A bare word that names no file is a mistyped action word ("ignroe"):
    // refused as a mistyped switch is, never taken for "remove everything".
    // A file is named from the folder the run was started in.
    if (command_line.document) {
        const std::optional<std::string> file = ExistingFile(*command_line.document);
        if (!file)
            return RefuseSwitch(*command_line.document);
        command_line.document = *file;
    }
    if (StartUp(command_line))
        ScanWhileHoldingActivityMutexes();
    // Nobody may be there to answer the boxes: while they wait, the run keeps
    // no scan out, neither the next scheduled copy of itself nor the other
    // programs', and holds no engine object.
    ReleaseEngine();
    instance_.handle.reset();
    ShowDeferredMessages();
    // A run that scanned nothing never passes for a good one.
    if (!scanned_)
        return gave_way_ ? kExitGaveWay : kExitNoScan;
    if (removal_failed_)
        return kExitNotRemoved;
    return record_failed_ ? kExitNotRecorded : kExitScanned;
}

void CMarvoltApp::TellStarter(const std::wstring& text, bool problem) {
    if (WriteToStarter(text, problem ? StarterStream::kError : StarterStream::kOutput))
        return;
    app_.MessageBoxText(text, MB_OK | (problem ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

int CMarvoltApp::ShowSwitches() {
    TellStarter(ResourceText(IDS_SWITCHES), false);
    return kExitSwitchesShown;
}

int CMarvoltApp::RefuseSwitch(const std::string& parameter) {
    // A scheduled job's mistyped switch is found where the user looks for
    // what the scanner did: the activity log, when the product's data folder
    // is there already (nothing is made for it).
    const std::wstring refusal =
        ui::FillInTexts(ResourceText(IDS_UNKNOWN_SWITCH), {FromAnsi(parameter)});
    if (LogProblemLine(log_, ToAnsi(refusal), problem_text_) != LogStatus::kDone)
        Trace("the refusal could not be logged");
    TellStarter(refusal + L"\n\n" + ResourceText(IDS_SWITCHES), true);
    return kExitUnknownSwitch;
}

bool CMarvoltApp::StartUp(const MarvoltCommandLine& command_line) {
    const auto install_folder = EnterInstallFolder();
    if (!install_folder) {
        ShowResourceMessage(IDS_NO_STARTUP_FOLDER);
        return false;
    }
    install_folder_ = *install_folder;
    data_folder_ = install_folder_ + "core";

    const std::string instance_mutex =
        (MajorVersion() == 5 ? std::string("Global\\") : std::string()) +
        names::kScannerInstanceMutex.c_str();
    instance_ = ClaimNamedMutex(instance_mutex);
    if (instance_.claim != MutexClaim::kClaimed) {
        gave_way_ = true;  // another copy runs: give way without a word
        return false;
    }

    if (!CheckWriteAccess())
        return false;

    // Never cleaned up: it stays until the program ends.
    if (!StartWinsock().release()) {
        ShowResourceMessage(IDS_SOCKETS_FAILED);
        return false;
    }
    std::setlocale(LC_ALL, "");

    if (!EnsureEngine() || !PrepareFolders())
        return false;
    LoadSettings();

    if (command_line.document && !OpenDocument(*command_line.document))
        return false;
    action_ = command_line.action;
    proxy_settings_.Load(install_folder_, names::kProxySettingsFile.view());
    return app_.CreateMainWindow(ResourceText(IDS_MARVOLT_TITLE));
}

bool CMarvoltApp::CheckWriteAccess() {
    // Every place is tried; nothing is scanned unless all may be written.
    const AccountRights rights =
        CheckAccountCanWrite({.install_folder = install_folder_, .test_file = kTempFileName});
    restricted_ = rights == AccountRights::kRestricted;
    if (rights != AccountRights::kWritable)
        ShowResourceMessage(restricted_ ? IDS_RESTRICTED_ACCOUNT : IDS_NO_COMMON_APPDATA);
    return rights == AccountRights::kWritable;
}

bool CMarvoltApp::EnsureEngine() {
    const SharedEngine engine = EnsureSharedEngine(kProductVersionKeyName, install_folder_);
    if (engine.state == SharedEngineState::kSharedFolderFailed)
        ShowMessage(win::SystemErrorText(engine.error));
    else if (engine.state == SharedEngineState::kForeign)
        ShowMessage(WithPath(ResourceText(IDS_ENGINE_FOREIGN), engine.foreign_dll));
    else if (!engine)
        ShowResourceMessage(engine.state == SharedEngineState::kDamaged ? IDS_ENGINE_DAMAGED
                                                                        : IDS_NO_PROGRAM_FILES);
    return static_cast<bool>(engine);
}

bool CMarvoltApp::PrepareFolders() {
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder) {
        ShowResourceMessage(ProductFolderMessage(
            folder.error, {IDS_NO_COMMON_APPDATA, IDS_LOG_COMPANY_FOLDER, IDS_LOG_PRODUCT_FOLDER}));
        return false;
    }
    product_folder_ = folder.path;
    const std::string log_path = product_folder_ + names::kActivityLogFile.c_str();
    if (!CanWriteDataFolder(product_folder_, log_path)) {
        // Nothing of the run's record could be kept: no scan.
        data_folder_writable_ = false;
        std::string shown = product_folder_;
        if (shown.size() > 3 && shown.back() == '\\')
            shown.pop_back();
        ShowMessage(WithPath(ResourceText(IDS_DATA_FOLDER_NOT_WRITABLE), shown));
        return false;
    }
    log_.SetPath(log_path);
    if (log_.Load() != LogStatus::kDone)
        Trace("the activity log could not be read");
    settings_path_ = product_folder_ + names::kProgramSettingsFile.c_str();
    return true;
}

void CMarvoltApp::LoadSettings() {
    bool too_large = false;
    const auto text = ReadFileMadeWhenMissing(settings_path_, kSettingsAttempts,
                                              kMaxSettingsFileBytes, nullptr, &too_large);
    if (text) {
        settings_ = ParseMarvoltSettings(*text);
        return;
    }
    // A swollen settings file still says what it says (the main program
    // reads it the same way): read in pieces, and the scan goes on.
    settings_ = {};
    if (too_large && ReadOversizedSettings(settings_path_, [&](std::string_view line) {
            ApplyMarvoltSettingsLine(line, settings_);
        })) {
        Trace("the settings file is too large; its settings were read in pieces");
        return;
    }
    if (!restricted_)
        ShowMessage(WithPath(ResourceText(IDS_FILE_ERROR), settings_path_));
}

bool CMarvoltApp::OpenDocument(const std::string& name) {
    // The document holds nothing: opening it is all there is to it.
    const win::UniqueHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        ShowResourceMessage(IDS_OPEN_DOCUMENT_FAILED);
        return false;
    }
    return true;
}

void CMarvoltApp::ScanWhileHoldingActivityMutexes() {
    NamedMutex activity = ClaimNamedMutex(names::kPestActivityMutex.c_str());
    if (activity.claim != MutexClaim::kClaimed) {
        gave_way_ = true;  // a scan or clean runs elsewhere: give way
        return;
    }
    NamedMutex scanner_window = ClaimNamedMutex(names::kScannerWindowMutex.c_str());
    if (scanner_window.claim != MutexClaim::kClaimed) {
        gave_way_ = true;
        return;
    }

    if (!engine_session_)
        engine_session_.emplace();
    const bool created = CreateEngineObjects();
    if (created)
        ScanAndApplyActions();
    scanner_window.handle.reset();
    activity.handle.reset();
    if (created && log_.Truncate(settings_.truncate) == LogStatus::kFailed)
        Trace("the activity log could not be shortened");
    // Lines a full disk kept out get one more chance now that the run is over.
    if (created && log_.pending_line_count() > 0 && log_.Flush() != LogStatus::kDone) {
        Trace("the activity log could not be written");
        record_failed_ = true;
    }
}

bool CMarvoltApp::CreateEngineObjects() {
    const EngineSession& engine = *engine_session_;
    const EngineTries tries{5, 500};
    const bool created = engine.Create(CLSID_Scanner, engine_.scanner, {10, 1000}) &&
                         engine.Create(CLSID_PestDatabase, engine_.pest_database, tries) &&
                         engine.Create(CLSID_Exterminator, engine_.exterminator, tries) &&
                         engine.Create(CLSID_Quarantine, engine_.quarantine, tries) &&
                         engine.Create(CLSID_Excluder, engine_.excluder, tries) &&
                         engine.Create(CLSID_Location, engine_.location, tries);
    if (!created) {
        ShowResourceMessage(IDS_ENGINE_NOT_INSTALLED);
        return false;
    }
    const com::UniqueBstr data = com::BstrFromAnsi(data_folder_);
    const com::UniqueBstr install = com::BstrFromAnsi(install_folder_);
    engine_.scanner->put_Callback(&callback_);
    if (!engine.Initialize({10, 500}, [&](VARIANT_BOOL* ok) {
            engine_.scanner->InitializeEx(data.Get(), data.Get(), data.Get(), ok);
        })) {
        ShowMessage(
            EngineFailureText(ResourceText(IDS_SCANNER_INIT_FAILED), engine_.scanner.Get()));
        return false;
    }
    if (!engine.Initialize(
            tries, [&](VARIANT_BOOL* ok) { engine_.pest_database->Initialize(data.Get(), ok); })) {
        ShowMessage(
            EngineFailureText(ResourceText(IDS_DATABASE_INIT_FAILED), engine_.pest_database.Get()));
        return false;
    }
    if (!engine.Initialize(tries, [&](VARIANT_BOOL* ok) {
            engine_.exterminator->InitializeEx(install.Get(), data.Get(), ok);
        })) {
        ShowMessage(EngineFailureText(ResourceText(IDS_EXTERMINATOR_INIT_FAILED),
                                      engine_.exterminator.Get()));
        return false;
    }
    if (!engine.Initialize(
            tries, [&](VARIANT_BOOL* ok) { engine_.quarantine->Initialize(install.Get(), ok); })) {
        ShowMessage(
            EngineFailureText(ResourceText(IDS_QUARANTINE_INIT_FAILED), engine_.quarantine.Get()));
        return false;
    }
    engine_.quarantine->put_vbAllowDuplicates(VARIANT_TRUE);
    if (!engine.Initialize(
            tries, [&](VARIANT_BOOL* ok) { engine_.excluder->Initialize(data.Get(), ok); })) {
        ShowMessage(
            EngineFailureText(ResourceText(IDS_EXCLUDER_INIT_FAILED), engine_.excluder.Get()));
        return false;
    }
    return true;
}

void CMarvoltApp::ScanAndApplyActions() {
    struct Scan {
        const char* name;
        HRESULT (STDMETHODCALLTYPE IScanner::*run)(VARIANT_BOOL*);
    };
    static constexpr Scan kScans[] = {
        {"memory", &IScanner::ScanMemory},
        {"registry", &IScanner::ScanRegistry},
        {"cookies", &IScanner::ScanCookies},
        {"common locations", &IScanner::ScanCommonLocations},
    };
    for (const Scan& scan : kScans) {
        VARIANT_BOOL success = VARIANT_FALSE;
        const HRESULT result = (engine_.scanner.Get()->*scan.run)(&success);
        if (FAILED(result) || !IsEngineTrue(success)) {
            // One scan that cannot run does not keep the others from running.
            char code[16];
            std::snprintf(code, sizeof(code), "%08lX", static_cast<unsigned long>(result));
            Trace(std::string("the ") + scan.name + " scan failed (" + code + ")");
        }
    }
    scanned_ = true;
    // What was found is on record before anything is removed.
    FlushLog("detections written");

    WriteScanHistory();

    switch (action_) {
        case MarvoltAction::kIgnore:
            break;
        case MarvoltAction::kExclude:
            while (const auto record = detections_.TakeFirst())
                ExcludePest(*record);
            break;
        case MarvoltAction::kQuarantine:
        case MarvoltAction::kDelete:
            while (const auto record = detections_.TakeFirst()) {
                if (!RemovePest(*record))
                    removal_failed_ = true;
            }
            // The scripted remover's own lines follow the removals it did.
            if (log_.AppendAndRemoveFile(install_folder_ + names::kCleanLogFile.c_str()) ==
                LogStatus::kFailed) {
                Trace("the clean log could not be copied");
                record_failed_ = true;
            }
            break;
    }
    FlushLog("activity log written");
}

void CMarvoltApp::FlushLog(const std::string& moment) {
    // Lines that could not be written stay pending; the end of the run tries
    // them once more and tells by its exit code when they are still out.
    if (log_.Flush() != LogStatus::kDone)
        Trace("the activity log could not be written");
    else
        Trace(moment);
}

bool CMarvoltApp::RemovePest(const DetectionRecord& record) {
    // One removal per place however many times the scans reported it, in
    // the order of the passes: processes first, so nothing running holds
    // the files that follow.
    std::vector<LocationReading> readings;
    std::vector<LocationPlace> places;
    readings.reserve(record.locations.size());
    places.reserve(record.locations.size());
    for (const std::string& text : record.locations) {
        readings.push_back(ReadLocation(engine_.location.Get(), text));
        places.push_back(PlaceOfLocation(readings.back()));
    }
    bool all_removed = true;
    // Read at the first removal, for every line the pest's removals log.
    std::optional<PestFacts> pest;
    for (const std::size_t index : PlanRemovals(places)) {
        const std::string& text = record.locations[index];
        const com::UniqueBstr location = com::BstrFromAnsi(text);
        // Something else removed it already (the removal of another of the
        // pest's locations, the user, the pest itself): nothing to remove,
        // nothing to log.
        if (!IsLocationPresent(readings[index])) {
            Trace("already gone: " + text);
            continue;
        }
        // Taken before the removal: afterwards the file is gone.
        const std::int32_t pvt = GetPvtByLocation(location.Get());
        engine_.exterminator->put_vbQuarantineCookies(VARIANT_FALSE);
        // The exterminator records every removal in its quarantine session,
        // from which it can be restored; cookies it only deletes.
        const bool removed =
            EngineAnswersTrue(engine_.exterminator.Get(), &IExterminator::ExterminatePest,
                              record.pest_id, location.Get(), VARIANT_FALSE);
        if (!pest)
            pest = LookUpPest(record.pest_id);
        if (!removed) {
            // The place stays; the log says so, and why, as it happens.
            const std::string reason = ToAnsi(LastErrorText(engine_.exterminator.Get()));
            Trace("could not remove " + text + ": " + reason);
            all_removed = false;
            log_.AddEntry(record.pest_id, FailedRemovalText(text, reason), pest->name,
                          removal_problem_text_, pest->category, pvt);
            FlushLog("removal problem written: " + text);
            continue;
        }
        const char* action =
            places[index].kind == LocationKind::kCookie ? "Deleted" : "Quarantined";
        log_.AddEntry(record.pest_id, text, pest->name, action, pest->category, pvt);
        FlushLog("removal written: " + text);
    }
    return all_removed;
}

void CMarvoltApp::ExcludePest(const DetectionRecord& record) {
    com::ComPtr<IExcludedItem> item;
    if (!MakeEngineObject(CLSID_ExcludedItem, item)) {
        Trace("could not make an exclusion for pest " + std::to_string(record.pest_id));
        return;
    }
    // The pest everywhere: no location attribute.
    item->SetAttributeValue(com::BstrFromAnsi("PestId").Get(),
                            com::BstrFromAnsi(std::to_string(record.pest_id)).Get());
    item->SetAttributeValue(com::BstrFromAnsi("PestName").Get(),
                            com::BstrFromAnsi(LookUpPest(record.pest_id).name).Get());
    const com::UniqueBstr data = com::BstrFromAnsi(data_folder_);
    if (!engine_session_->Initialize({1, 0}, [&](VARIANT_BOOL* initialized) {
            engine_.excluder->Initialize(data.Get(), initialized);
        })) {
        ShowMessage(
            EngineFailureText(ResourceText(IDS_EXCLUDER_INIT_FAILED), engine_.excluder.Get()));
        return;
    }
    if (!EngineAnswersTrue(engine_.excluder.Get(), &IExcluder::AddExclusion, item.Get()))
        Trace("could not exclude pest " + std::to_string(record.pest_id));
}

void CMarvoltApp::WriteScanHistory() {
    if (restricted_)
        return;
    const std::string pests = FormatCount(detections_.pest_count());
    const std::string detections = FormatCount(detections_.detection_count());
    const std::string date_time = FormatCurrentDateTime(LOCALE_SYSTEM_DEFAULT);
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder) {
        record_failed_ = true;
        ShowResourceMessage(ProductFolderMessage(
            folder.error, {IDS_NO_APPDATA_FOLDER, IDS_COMPANY_FOLDER, IDS_PRODUCT_FOLDER}));
        return;
    }
    const std::string path = folder.path + names::kScanHistoryFile.c_str();
    // Never written through a link: it would overwrite whatever it leads to.
    if (const auto own = UnlinkedPath(path); !own) {
        record_failed_ = true;
        ShowMessage(FromAnsi(LinkRefusalText(path, own.reason())));
        return;
    }
    const std::string text = FormatScanHistory(date_time, pests, detections);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const bool written = RetryWithBackoff(kHistoryAttempts, [&] {
        return WriteWholeFile(path, bytes) == FileError::kNone ? AttemptResult::kDone
                                                               : AttemptResult::kRetry;
    });
    if (!written) {
        record_failed_ = true;
        ShowMessage(WithPath(ResourceText(IDS_FILE_ERROR), path));
    }
}

PestFacts CMarvoltApp::LookUpPest(std::int32_t pest_id) {
    PestFacts pest = ReadPestFacts(engine_.pest_database.Get(), pest_id, unknown_text_);
    Sleep(1);
    return pest;
}

std::int32_t CMarvoltApp::GetPvtByLocation(BSTR location) {
    long pvt = -1;
    if (FAILED(engine_.pest_database->GetPVTByLocation(location, &pvt)))
        return -1;
    return static_cast<std::int32_t>(pvt);
}

std::string CMarvoltApp::GetLocationPath(const LocationReading& location) {
    const ShownLocation shown = ShownPart(location);
    return ToAnsi(shown.attribute.value_or(location.text));
}

void CMarvoltApp::OnPestDetected(long pest_id, BSTR location) {
    Sleep(1);
    // The pest's record is read once for everything this find writes.
    const PestFacts pest = LookUpPest(static_cast<std::int32_t>(pest_id));
    const bool known = detections_.Find(pest_id).has_value();
    Sleep(1);
    const std::string location_text = com::AnsiFromBstr(location);
    // Read once for the report and the comparison.
    const LocationReading reading = ReadLocation(engine_.location.Get(), location);

    if (settings_.prevalence_research) {
        const CPrevalenceReporter reporter;
        reporter.ReportPest(settings_.machine_id, pest_id, pest.pvt, pest.name, reading.is.file,
                            GetLocationPath(reading), &proxy_settings_);
    }

    // Compared as the removal compares places: another spelling of a place
    // found already is no new detection, logged and counted once.
    if (!detected_places_.Add(static_cast<std::int32_t>(pest_id), PlaceOfLocation(reading))) {
        Trace("found again: " + location_text);
        return;
    }
    const std::int32_t pvt = GetPvtByLocation(location);
    log_.AddEntry(pest_id, location_text, pest.name, detected_text_, pest.category, pvt);
    Sleep(1);
    if (!known)
        Trace("found pest " + std::to_string(pest_id) + " (" + pest.name + ")");
    detections_.Add(pest_id, location_text, pvt, pest.name, pest.category);
    Sleep(1);
}

}  // namespace olvex
