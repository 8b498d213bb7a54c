/*
 * Runs the protection program from start-up to its message loop. Run claims two named mutexes,
 * finds the install folder, checks write rights, starts Winsock, makes sure the shared engine is
 * there, parses the command line, loads proxy and program settings, settles a machine id, opens
 * the engine session and then creates the main window and runs messages. A failing step shows a
 * message or just ends Run, so every later step can rely on the install folder, settings path and
 * machine id being set. The proxy settings are shared state behind one lock, and the destructor
 * closes the engine session before Winsock.
 */
#include "client/protect/wakenor_app.h"

#include <objbase.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/protect/dialog_colours.h"
#include "client/protect/protection_clock.h"
#include "client/protect/protection_layout.h"
#include "client/protect/protection_messages.h"
#include "client/protect/wakenor_dialog.h"
#include "client/protect/wakenor_resources.h"

namespace olvex::protect {
namespace {

// At most 180 tries with 179 sleeps of 500 ms between them, about 90 seconds for the product key
// to appear.
constexpr int kInstallFolderAttempts = 180;
constexpr DWORD kInstallFolderSleepMs = 500;
constexpr char kRightsTestFile[] = "tempa.tmp";
// The largest settings file ReadFileMadeWhenMissing is asked to read, 1 MiB.
constexpr std::uint64_t kMostSettingsBytes = 1024 * 1024;

}  // namespace

CWakenorApp::CWakenorApp(HINSTANCE instance) : ClientApplication(instance) {}

CWakenorApp::~CWakenorApp() {
    // COM closes before the sockets, in the reverse order of their opening.
    engine_session_.reset();
    sockets_.reset();
}

std::wstring CWakenorApp::Text(UINT id) const {
    return LoadResourceString(id);
}

bool CWakenorApp::ClaimStartupMutexes() {
    // Both claims are made before either is checked and kept in members, so whatever they hold
    // lasts as long as the application object.
    wakenor_mutex_ = ClaimNamedMutex(names::kProtectionInstanceMutex.c_str());
    run_tag_mutex_ = ClaimNamedMutex(names::kProtectionRunTagMutex.c_str());
    return wakenor_mutex_.claim == MutexClaim::kClaimed &&
           run_tag_mutex_.claim == MutexClaim::kClaimed;
}

void CWakenorApp::Run() {
    // A second instance gives way at once, before any wait or message.
    if (!ClaimStartupMutexes())
        return;

    FindInstallFolder();
    // Whatever FindInstallFolder's tries gave, the install folder is then taken from the current
    // folder.
    const auto install_folder = CurrentFolderAsInstallFolder();
    if (!install_folder) {
        ShowProtectionMessage(IDS_NO_STARTUP_FOLDER);
        return;
    }
    install_folder_ = *install_folder;
    // No separator is added here: "core" is joined straight onto install_folder_.
    data_folder_ = install_folder_ + "core";

    if (!TestRights())
        return;

    sockets_ = StartWinsock();
    if (!sockets_) {
        ShowProtectionMessage(IDS_SOCKETS_FAILED);
        return;
    }
    // Set after Winsock starts and before the engine and settings are read, so C library text
    // functions use the user's locale from here on.
    std::setlocale(LC_ALL, "");

    if (!EnsureEngine())
        return;

    std::vector<std::string> parameters;
    for (int i = 1; i < __argc; ++i)
        parameters.emplace_back(__argv[i] != nullptr ? __argv[i] : "");
    // The keywords come from resources, so the command line is matched in the resources' language.
    WakenorKeywords keywords;
    keywords.log_path = ToAnsi(Text(IDS_LOG_PATH_KEYWORD));
    keywords.data_path = ToAnsi(Text(IDS_DATA_PATH_KEYWORD));
    keywords.silent = ToAnsi(Text(IDS_SILENT_KEYWORD));
    command_line_ = ParseWakenorCommandLine(parameters, keywords);

    {
        // The same lock guards every read and write of proxy_settings_, here and in the two
        // accessors.
        std::lock_guard lock(proxy_lock_);
        proxy_settings_.Load(install_folder_, names::kProxySettingsFile.view());
    }

    if (!PrepareSettingsFolder())
        return;
    ReadProgramSettings();
    if (!MakeMachineId())
        return;

    scan_may_continue = true;
    // Once, on the window's thread: the shell's opens and the engine's
    // objects need it.
    engine_session_.emplace();
    SetDialogBackground(static_cast<COLORREF>(ParseColour(ToAnsi(Text(IDS_ALERT_COLOUR)))),
                        RGB(0, 0, 0));

    // The window lives on Run's stack, so it stays alive exactly until RunMessageLoop returns.
    CWakenorDlg window(*this);
    if (!window.Create())
        return;
    SetMainWindow(window.handle());
    RunMessageLoop();
}

void CWakenorApp::FindInstallFolder() const {
    // A key that is not there yet is asked for again for a while.
    const std::string key = names::kProductKey.c_str();
    for (int attempt = 0; attempt < kInstallFolderAttempts; ++attempt) {
        if (EnterRegisteredInstallFolder(key))
            return;
        // No sleep follows the last try.
        if (attempt + 1 < kInstallFolderAttempts)
            ProgramClock().Sleep(kInstallFolderSleepMs);
    }
}

bool CWakenorApp::TestRights() {
    // Every place is tried; a user without rights runs on, changing nothing.
    const AccountRights rights = CheckAccountCanWrite({.product_key = names::kProductKey.c_str(),
                                                       .install_folder = install_folder_,
                                                       .test_file = kRightsTestFile});
    if (rights == AccountRights::kNoCommonAppData) {
        ShowProtectionMessage(IDS_NO_COMMON_APPDATA);
        return false;
    }
    // Only kNoCommonAppData stops the program; any other result runs on, kRestricted also setting
    // restricted_ for later steps.
    restricted_ = rights == AccountRights::kRestricted;
    if (restricted_)
        ShowProtectionMessageText(Text(IDS_RESTRICTED_USER) + L"\n");
    return true;
}

bool CWakenorApp::EnsureEngine() {
    const SharedEngine engine =
        EnsureSharedEngine(ToAnsi(Text(IDS_PRODUCT_KEY_NAME)), install_folder_);
    if (engine.state == SharedEngineState::kDamaged)
        ShowProtectionMessage(IDS_ENGINE_DAMAGED);
    else if (engine.state == SharedEngineState::kForeign)
        ShowProtectionMessageText(ForeignEngineText(engine.foreign_dll));
    else if (!engine)
        ShowSharedFolderFailure(engine.error);  // 0 without a common program-files folder
    // The engine's own truth value decides; the branches above only pick the one message a failure
    // shows.
    return static_cast<bool>(engine);
}

bool CWakenorApp::PrepareSettingsFolder() {
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder) {
        ShowProtectionMessage(ProductFolderMessage(
            folder.error, {IDS_NO_COMMON_APPDATA, IDS_NO_COMPANY_FOLDER, IDS_NO_PRODUCT_FOLDER}));
        return false;
    }
    settings_path_ = folder.path + ToAnsi(Text(IDS_SETTINGS_NAME));
    return true;
}

void CWakenorApp::ReadProgramSettings() {
    DWORD last_error = 0;
    const auto text =
        ReadFileMadeWhenMissing(settings_path_, kReadAttempts, kMostSettingsBytes, &last_error);
    // A failed read leaves the members at their defaults and the run goes on; only a user with
    // rights is told of it.
    if (!text) {
        if (!restricted_)
            ShowProtectionMessageText(
                ui::FillInTexts(Text(IDS_SETTINGS_READ_FAILED),
                                {FromAnsi(settings_path_), SystemErrorReason(last_error)}));
        return;
    }
    const ProtectionProgramSettings settings = ReadProtectionProgramSettings(*text);
    prevalence_research_ = settings.prevalence_research;
    truncate_ = settings.truncate;
    // Optional: MakeMachineId uses it when the settings held one.
    settings_machine_id_ = settings.machine_id;
}

bool CWakenorApp::MakeMachineId() {
    if (settings_machine_id_) {
        machine_id_ = *settings_machine_id_;
        return true;
    }
    // Made for this run only; it is not written back.
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        ShowProtectionMessage(IDS_NO_GUID, MB_OK | MB_ICONSTOP);
        return false;
    }
    // The eight bytes of Data4 are copied into the array that FormatMachineId takes.
    std::array<std::uint8_t, 8> data4{};
    for (std::size_t i = 0; i < data4.size(); ++i)
        data4[i] = guid.Data4[i];
    machine_id_ = FormatMachineId(guid.Data1, guid.Data2, guid.Data3, data4);
    return true;
}

bool CWakenorApp::GetActivityLogPath(std::string& path) const {
    // The product data folder is made or found again on each call; on failure path is left
    // untouched.
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder)
        return false;
    path = folder.path + ToAnsi(LoadResourceString(IDS_ACTIVITY_LOG_NAME));
    return true;
}

void CWakenorApp::LogScanProblem(const std::wstring& text) const {
    // A user without rights has no activity-log lines of this program's.
    std::string path;
    if (restricted_ || !GetActivityLogPath(path))
        return;
    // Each problem line opens the log afresh through a local CLogFile.
    CLogFile log;
    log.SetPath(path);
    LogProblemLine(log, ToAnsi(text), ToAnsi(LoadResourceString(IDS_ACTION_SCAN_PROBLEM)));
}

CProxySettings CWakenorApp::proxy_settings() const {
    // Returns a copy made under the lock, so a caller never sees settings half written by
    // set_proxy_settings.
    std::lock_guard lock(proxy_lock_);
    return proxy_settings_;
}

void CWakenorApp::set_proxy_settings(const CProxySettings& settings) {
    std::lock_guard lock(proxy_lock_);
    proxy_settings_ = settings;
}

}  // namespace olvex::protect
