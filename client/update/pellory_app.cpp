#include "client/update/pellory_app.h"

#include <objbase.h>

#include <clocale>
#include <cstdio>
#include <ctime>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/download_proxy.h"
#include "client/common/engine_registrar.h"
#include "client/common/oversized_settings.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/trace.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/resource_values.h"
#include "client/common/ui/text_file.h"
#include "client/update/pellory_dialog.h"
#include "client/update/pellory_resources.h"
#include "client/update/update_download_dialog.h"
#include "olvex/com/bstr.h"
#include "olvex/core/file_io.h"
#include "olvex/core/linked_file.h"
#include "win/system_error_text.h"

namespace olvex {
namespace {

constexpr char kTempFileName[] = "tempu.tmp";
constexpr int kSettingsAttempts = 5;

constexpr Tracer Trace{"Pellory"};

// The file error's format with the file's path in its "%s".
std::wstring WithPath(const std::wstring& format, const std::string& path) {
    return ui::FillInTexts(format, {FromAnsi(path)});
}

// Writes the whole text afresh, its lines ending in CR LF, beside the file
// and then over it: a program reading the settings meanwhile finds the old
// text or the new one, never half of it. False when it could not.
bool WriteWholeText(const std::string& path, const std::string& text) {
    const std::string lines = ui::WithCrLf(text);
    return WriteWholeFile(
               path, std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()),
               true) == FileError::kNone;
}

}  // namespace

CPelloryApp::CPelloryApp(HINSTANCE instance) : app_(instance) {}

CPelloryApp::~CPelloryApp() {
    engine_session_.reset();
    sockets_.reset();
}

std::int64_t CPelloryApp::Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void CPelloryApp::ShowMessage(const std::wstring& text, HWND owner) const {
    app_.MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION, owner);
}

void CPelloryApp::ShowResourceMessage(UINT id, HWND owner) const {
    ShowMessage(Text(id), owner);
}

void CPelloryApp::Run(const std::vector<std::string>& parameters) {
    if (!StartUp(parameters))
        return;
    // The claim kept this run from starting during a scan. It is not held
    // while the run waits on update servers, which may take long, so that
    // the scans of the other programs are never kept waiting for it; before
    // the downloads are applied the window looks again (ConfirmApply).
    pest_activity_ = NamedMutex{};
    CPelloryDlg main_dialog(*this);
    UpdaterSettings settings = LoadSettings();
    const StartupDecision decision = DecideStartup(command_line_, Now(), settings);
    bool checked = false;
    switch (decision.action) {
        case StartupAction::kShowMainDialog:
            main_dialog.RunModal();
            return;
        case StartupAction::kSilentUpdate:
            silent_ = true;
            checked = RunUpdate();
            break;
        case StartupAction::kPromptedUpdate:
            checked = RunUpdate();
            break;
        case StartupAction::kAutoApply:
            checked = RunAutoApplyUpdate();
            break;
        case StartupAction::kNothing:
            Trace("It hasn't been a day since the last update.");
            return;
    }
    if (decision.records_update && checked && UtilityApplied()) {
        settings = LoadSettings();
        settings.last_update = Now();
        SaveSettings(settings);
    }
}

bool CPelloryApp::StartUp(const std::vector<std::string>& parameters) {
    // Read first, checked in step 8: a run with an option has nobody to
    // answer the boxes of the steps before.
    command_line_ = ParsePelloryCommandLine(parameters);

    // 1. The install folder becomes the current folder.
    const auto install_folder = EnterInstallFolder();
    if (!install_folder) {
        ReportProblem(Text(IDS_NO_STARTUP_FOLDER));
        return false;
    }
    install_folder_ = *install_folder;

    // 2. One copy at a time; a second ends without a word.
    if (app_.ClaimSingleInstance(names::kUpdaterInstanceMutex.c_str()) != MutexClaim::kClaimed)
        return false;

    // 3.
    if (!CheckWriteAccess())
        return false;

    // 4.
    sockets_ = StartWinsock();
    if (!sockets_) {
        ReportProblem(Text(IDS_SOCKETS_FAILED));
        return false;
    }
    ui::EnsureCommonControls();
    std::setlocale(LC_ALL, "");

    // 5. A short name left by an old installer.
    MoveFileA((install_folder_ + "Dunmer~1.exe").c_str(),
              (install_folder_ + names::kUpdateUtilityProgramFile.c_str()).c_str());

    // 6, 7.
    if (!EnsureEngine() || !PrepareProductFolder())
        return false;

    // 8.
    if (command_line_.invalid) {
        ShowResourceMessage(IDS_INVALID_PARAMETER);
        return false;
    }
    install_update_ = command_line_.installupdate;
    proxy_settings_.Load(install_folder_, names::kProxySettingsFile.view());

    // 9. No update while a scan or clean runs, and no scan while we update.
    pest_activity_ = ClaimNamedMutex(names::kPestActivityMutex.c_str());
    if (pest_activity_.claim != MutexClaim::kClaimed) {
        if (!command_line_.any_option())
            ShowResourceMessage(IDS_PEST_ACTIVITY);
        return false;
    }
    engine_session_.emplace();
    return true;
}

bool CPelloryApp::CheckWriteAccess() {
    // The first place that may not be written ends the check.
    const AccountRights rights = CheckAccountCanWrite({.install_folder = install_folder_,
                                                       .test_file = kTempFileName,
                                                       .stop_at_first_failure = true});
    restricted_ = rights == AccountRights::kRestricted;
    if (rights != AccountRights::kWritable)
        ReportProblem(Text(restricted_ ? IDS_RESTRICTED_ACCOUNT : IDS_NO_COMMON_APPDATA));
    return rights == AccountRights::kWritable;
}

bool CPelloryApp::EnsureEngine() {
    const SharedEngine engine = EnsureSharedEngine(kProductVersionKeyName, install_folder_);
    if (engine.state == SharedEngineState::kSharedFolderFailed)
        ReportProblem(win::SystemErrorText(engine.error));
    else if (engine.state == SharedEngineState::kForeign)
        ReportProblem(WithPath(Text(IDS_ENGINE_FOREIGN), engine.foreign_dll));
    else if (!engine)
        ReportProblem(Text(engine.state == SharedEngineState::kDamaged ? IDS_ENGINE_DAMAGED
                                                                       : IDS_NO_PROGRAM_FILES));
    return static_cast<bool>(engine);
}

bool CPelloryApp::PrepareProductFolder() {
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder) {
        ReportProblem(
            Text(ProductFolderMessage(folder.error, {IDS_NO_PERSONAL_DATA, IDS_NO_COMPANY_SUBFOLDER,
                                                     IDS_NO_APPLICATION_SUBFOLDER})));
        return false;
    }
    product_folder_ = folder.path;
    log_.SetPath(product_folder_ + names::kActivityLogFile.c_str());
    return true;
}

void CPelloryApp::ReportProblem(const std::wstring& text, HWND owner) const {
    if (command_line_.any_option() && !command_line_.invalid)
        LogProblem(text);
    else
        ShowMessage(text, owner);
}

void CPelloryApp::LogProblem(const std::wstring& text) const {
    const std::string ansi = ToAnsi(text);
    Trace(ansi);
    LogProblemLine(log_, ansi, kUpdateProblemAction);
}

std::string CPelloryApp::SettingsFolder(HWND owner) const {
    const ProductFolder folder = MakeProductDataFolder();
    if (!folder)
        ReportProblem(Text(ProductFolderMessage(folder.error,
                                                {IDS_NO_COMMON_APPDATA, IDS_SETTINGS_COMPANY_FOLDER,
                                                 IDS_SETTINGS_PRODUCT_FOLDER})),
                      owner);
    return folder.path;
}

UpdaterSettings CPelloryApp::LoadSettings(HWND owner) const {
    const std::string folder = SettingsFolder(owner);
    if (folder.empty())
        return {};
    const std::string path = folder + names::kUpdaterSettingsFile.c_str();
    // No file yet: the defaults. Nothing is made for them: the first save
    // writes the file with what it has to hold. A link gives the defaults
    // too (the save says why it writes nothing).
    if (!FileExists(path) || !UnlinkedPath(path))
        return {};
    bool too_large = false;
    const auto text = ReadFileMadeWhenMissing(path, kSettingsAttempts, kMaxSettingsFileBytes,
                                              nullptr, &too_large);
    if (text)
        return ParseUpdaterSettings(*text);
    // No settings file is that large, but what it says still counts (as the
    // main program reads its own): read in pieces. The next save writes a
    // sound one.
    UpdaterSettings settings;
    if (too_large && ReadOversizedSettings(path, [&](std::string_view line) {
            ApplyUpdaterSettingsText(line, settings);
        })) {
        Trace("the settings file is too large; its settings were read in pieces");
        return settings;
    }
    // A file that cannot be read gives the defaults.
    if (!restricted_)
        ReportProblem(WithPath(Text(IDS_FILE_ERROR), path), owner);
    return {};
}

void CPelloryApp::SaveSettings(const UpdaterSettings& settings, HWND owner) const {
    const std::string folder = SettingsFolder(owner);
    if (folder.empty())
        return;
    const std::string path = folder + names::kUpdaterSettingsFile.c_str();
    // Never written through a link: it would overwrite whatever it leads to.
    if (const auto own = UnlinkedPath(path); !own) {
        ReportProblem(FromAnsi(LinkRefusalText(path, own.reason())), owner);
        return;
    }
    const std::string text = FormatUpdaterSettings(settings);
    if (!RetryWithBackoff(kSettingsAttempts, [&] {
            return WriteWholeText(path, text) ? AttemptResult::kDone : AttemptResult::kRetry;
        }))
        ReportProblem(WithPath(Text(IDS_FILE_ERROR), path), owner);
}

void CPelloryApp::StartUpdateUtility() {
    // Not waited for here: it closes this program's windows before it
    // applies. A run that records its update waits for it later. The
    // programs it starts again inherit nothing of our download routing.
    EndDownloadProxyRouting();
    std::string arguments = install_update_ ? "/installupdate" : "";
    // Nobody may be there to answer the utility's boxes: it learns so.
    if (silent_ || auto_apply_)
        arguments += arguments.empty() ? "/silent" : " /silent";
    utility_ = StartProgram(install_folder_ + names::kUpdateUtilityProgramFile.c_str(), arguments);
    if (!utility_)
        Trace("the update utility could not be started");
}

bool CPelloryApp::UtilityApplied() {
    if (!utility_)
        return true;
    const HANDLE process = utility_->process.get();
    DWORD code = 1;
    if (WaitForSingleObject(process, kUpdateUtilityWaitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &code) || code != 0) {
        Trace("the update utility did not apply the update");
        return false;
    }
    return true;
}

bool CPelloryApp::RunUpdate() {
    CUpdateDownloadDlg dialog(*this, DownloadRunKind::kRunUpdate, silent_);
    dialog.RunModal();
    return dialog.completed();
}

bool CPelloryApp::RunAutoApplyUpdate() {
    auto_apply_ = true;
    CUpdateDownloadDlg dialog(*this, DownloadRunKind::kAutoApply, false);
    dialog.RunModal();
    return dialog.completed();
}

}  // namespace olvex
