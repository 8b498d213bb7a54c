#include "client/main/app/gorsewatch5_app.h"

#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <clocale>
#include <optional>
#include <system_error>

#include "client/common/about_dialog.h"
#include "client/common/activity_log_file.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine/engine_session.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/dialog.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/main/app/app_helpers.h"
#include "client/main/app/app_ids.h"
#include "client/main/app/machine_id.h"
#include "client/main/app/main_frame.h"
#include "client/main/pages/config_page.h"
#include "client/main/pages/home_page.h"
#include "client/main/scan/scan_page.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/program_trace.h"
#include "client/main/shared/start_up_rules.h"
#include "olvex/core/os_utilities.h"
#include "win/system_error_text.h"

namespace olvex {
namespace {

// How long a second start waits for the first to come to the front.
constexpr UINT kComeToFrontTimeoutMs = 5000;

// The child id the shown page carries, and those of the hidden ones.
constexpr int kShownPageId = 0xE900;  // AFX_IDW_PANE_FIRST

// How often each engine object is made and initialised, and the wait after
// every failed try.
constexpr unsigned kEngineRetrySleepMs = 200;
constexpr EngineTries kEngineTries{3, kEngineRetrySleepMs};
constexpr EngineTries kScannerTries{5, kEngineRetrySleepMs};

}  // namespace

CGorsewatch5App::CGorsewatch5App(HINSTANCE instance) : ClientApplication(instance) {
    instance_claim_ = ClaimSingleInstance(names::kMainInstanceMutex.c_str());
}

CGorsewatch5App::~CGorsewatch5App() {
    if (log_maintenance_.joinable())
        log_maintenance_.join();
    ReleaseEngineObjects();
    // The frame before its pages: it goes with its children.
    frame_.reset();
    configuration_page_.reset();
    scan_page_.reset();
    home_page_.reset();
    engine_session_.reset();
    sockets_.reset();
    // Last: the windows that use it are gone.
    rich_edit_.reset();
}

bool CGorsewatch5App::InitInstance() {
    // The install folder becomes the current folder: the one InstallPath
    // names when that is the product's install, else the folder of the
    // program's own file (never the folder it was started in).
    const auto install_folder = EnterInstallFolder(names::kProductKey.c_str());
    if (!install_folder) {
        ShowMessage(IDS_NO_STARTUP_FOLDER, kSoundWarning);
        return false;
    }
    facts_.install_folder = *install_folder;
    facts_.data_folder = facts_.install_folder + "core";

    // One instance: a running first one comes to the front; this one ends
    // before it touches anything.
    if (instance_claim_ == MutexClaim::kExists || instance_claim_ == MutexClaim::kDenied) {
        if (const HWND first = FindWindowW(nullptr, Text(IDS_MAIN_TITLE).c_str())) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(first, names::kComeToFrontMessage, 0, 0,
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, kComeToFrontTimeoutMs, &ignored);
        }
        return false;
    }

    // Every dialog of the program on its white, the shared ones (About,
    // Prepare Log) too.
    ui::SetDialogColours(ColorFromResource(IDS_DIALOG_BACKGROUND), RGB(0, 0, 0));

    if (!CheckWriteAccess())
        return false;

    sockets_ = StartWinsock();
    if (!sockets_) {
        ShowMessage(IDS_SOCKETS_FAILED, kSoundWarning);
        return false;
    }
    ui::EnsureCommonControls();
    std::setlocale(LC_ALL, "");

    if (!MakeDataFolders())
        return false;
    LoadSettings();
    if (!EnsureMachineId() || !EnsureEngine())
        return false;

    if (const auto version = CurrentOsVersionSource().Query()) {
        facts_.platform_id = version->platform_id;
        facts_.major_version = version->major;
        facts_.minor_version = version->minor;
    }

    const CommandLineSwitchWords words{AnsiResourceText(IDS_SWITCH_SCAN),
                                       AnsiResourceText(IDS_SWITCH_SHOW_QUARANTINE),
                                       AnsiResourceText(IDS_SWITCH_SHOW_EXCLUSIONS)};
    const auto command_line = ParseGorsewatch5CommandLine(CommandLineParameters(), words);
    if (command_line.requests().scan)
        requests_.requests.scan = 1;
    if (command_line.requests().show_quarantine)
        requests_.requests.show_quarantine = 1;
    if (command_line.requests().show_exclusions)
        requests_.requests.show_exclusions = 1;
    if (!ProcessShellCommand(command_line))
        return false;

    if (!CreateFrameAndHomePage())
        return false;
    StartLogMaintenance();
    ShowMainWindow();
    // Nothing the window shows needs these: the settings with a new machine
    // id are written (the end writes them once more) and the proxy settings
    // read once it is there.
    SaveSettings();
    SaveMachineId();
    proxy_settings_.Load(facts_.install_folder, AnsiResourceText(IDS_PROXY_FILE_NAME));
    // The pages behind the home page, and the rich edit library for the
    // dialogs, come once the window shows: the user sees the program sooner,
    // and nothing can ask for them before the message loop runs.
    rich_edit_.reset(LoadLibraryW(L"riched32.dll"));
    if (!CreateHiddenPages())
        return false;
    // So does the Task Scheduler check, whose outcome only the scan page's
    // Schedule button uses: starting the service and waiting for it to run
    // (a session's first start) no longer keeps the window from showing, and
    // a message it shows finds every page there.
    if (!facts_.limited_rights)
        CheckTaskScheduler();

    engine_session_.emplace();
    UpdateDesktopShortcut(facts_.install_folder);
    CreateEngineObjects();
    requests_.started = true;
    return true;
}

bool CGorsewatch5App::CheckWriteAccess() {
    // Every place is tried, with files of names no other file has; without a
    // common application-data folder nothing is tried and the program ends.
    const AccountRights rights = CheckAccountCanWrite({.product_key = names::kProductKey.c_str(),
                                                       .install_folder = facts_.install_folder,
                                                       .test_file = kUniqueTestFile,
                                                       .stop_at_first_failure = false,
                                                       .common_app_data_first = true});
    if (rights == AccountRights::kNoCommonAppData) {
        ShowMessage(IDS_NO_COMMON_APPDATA, kSoundWarning);
        return false;
    }
    // Not an end: the program goes on and only scans.
    if (rights == AccountRights::kRestricted) {
        facts_.limited_rights = true;
        ShowMessage(IDS_LIMITED_RIGHTS, kSoundWarning);
    }
    return true;
}

bool CGorsewatch5App::MakeDataFolders() {
    // The activity log's folder, then the same folder for the settings, each
    // with the messages of its own step.
    const ProductFolderMessages steps[] = {
        {IDS_NO_COMMON_APPDATA, IDS_LOG_COMPANY_FOLDER, IDS_LOG_PRODUCT_FOLDER},
        {IDS_NO_APPDATA_FOLDER, IDS_COMPANY_FOLDER, IDS_PRODUCT_FOLDER},
    };
    std::string folder;
    for (const ProductFolderMessages& step : steps) {
        const ProductFolder made = MakeProductDataFolder();
        if (!made) {
            ShowMessage(ProductFolderMessage(made.error, step), kSoundWarning);
            return false;
        }
        folder = made.path;
    }
    activity_log_.With(
        [&](CLogFile& log) { log.SetPath(folder + AnsiResourceText(IDS_ACTIVITY_LOG_NAME)); });
    settings_path_ = folder + AnsiResourceText(IDS_SETTINGS_FILE_NAME);
    return true;
}

bool CGorsewatch5App::EnsureMachineId() {
    if (!settings_.guid)
        LoadMachineId();
    if (settings_.guid)
        return true;
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) {
        ShowMessage(IDS_NO_GUID, kSoundWarning);
        return false;
    }
    std::array<std::uint8_t, 8> data4{};
    for (std::size_t i = 0; i < data4.size(); ++i)
        data4[i] = guid.Data4[i];
    settings_.guid = FormatMachineId(guid.Data1, guid.Data2, guid.Data3, data4);
    return true;
}

bool CGorsewatch5App::EnsureEngine() {
    const SharedEngine engine =
        EnsureSharedEngine(AnsiResourceText(IDS_PRODUCT_FOLDER_NAME), facts_.install_folder);
    if (engine.state == SharedEngineState::kSharedFolderFailed)
        ShowMessageText(win::SystemErrorText(engine.error), kSoundWarning);
    else if (engine.state == SharedEngineState::kForeign)
        ShowMessageText(ui::FillInTexts(Text(IDS_ENGINE_FOREIGN), {FromAnsi(engine.foreign_dll)}),
                        kSoundWarning);
    else if (!engine)
        ShowMessage(
            engine.state == SharedEngineState::kDamaged ? IDS_ENGINE_DAMAGED : IDS_NO_PROGRAM_FILES,
            kSoundWarning);
    return static_cast<bool>(engine);
}

bool CGorsewatch5App::ProcessShellCommand(const CGorsewatch5CommandLineInfo& command_line) {
    // The program keeps no documents: a document named on the command line
    // only has to open.
    if (!command_line.file_name())
        return true;
    const win::UniqueHandle file(CreateFileA(command_line.file_name()->c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

bool CGorsewatch5App::CreateFrameAndHomePage() {
    frame_ = std::make_unique<CMainFrame>(services_);
    home_page_ = std::make_unique<CMainView>(services_);
    const HICON icon = LoadIconW(instance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    // The title comes when the window shows: other programs find it by it.
    if (!frame_->Create(kMainFrameClass, L"", icon) || !frame_->AddPage(kHomePage, *home_page_))
        return false;
    if (const win::UniqueWindowDc dc = win::GetWindowDc(frame_->handle())) {
        horizontal_scale_ = GetDeviceCaps(dc.get(), LOGPIXELSX) / 96.0;
        vertical_scale_ = GetDeviceCaps(dc.get(), LOGPIXELSY) / 96.0;
    }
    SetWindowLongPtrW(home_page_->handle(), GWLP_ID, kShownPageId);

    // The final geometry first: the home page's template less the banner's
    // band is the frame's client area. Then each window is placed once,
    // while nothing shows: no size in between, nothing laid out or painted
    // twice.
    const RECT page = home_page_->ClientRect();
    const ui::Rect shown = ui::ShortenedByBand({0, 0, page.right, page.bottom});
    home_page_->RemoveBanner();
    frame_->SetClientSize(shown.width(), shown.height());
    FitPageToFrame(*home_page_);
    frame_->ShowPage(kHomePage);
    return true;
}

bool CGorsewatch5App::CreateHiddenPages() {
    scan_page_ = std::make_unique<CScanView>(services_);
    configuration_page_ = std::make_unique<CManageView>(services_);
    if (!frame_->AddPage(kScanPage, *scan_page_) ||
        !frame_->AddPage(kConfigurationPage, *configuration_page_))
        return false;
    int id = kShownPageId + 1;
    for (CPage* page :
         {static_cast<CPage*>(scan_page_.get()), static_cast<CPage*>(configuration_page_.get())}) {
        SetWindowLongPtrW(page->handle(), GWLP_ID, id++);
        page->RemoveBanner();
        FitPageToFrame(*page);
    }
    return true;
}

void CGorsewatch5App::FitPageToFrame(CPage& page) const {
    const RECT client = frame_->ClientRect();
    SetWindowPos(page.handle(), nullptr, 0, 0, client.right, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CGorsewatch5App::StartLogMaintenance() {
    if (facts_.limited_rights)
        return;
    log_mutex_.reset(CreateMutexA(nullptr, FALSE, names::kActivityLogMutex.c_str()));
    try {
        const bool truncate = settings_.truncate != 0;
        log_maintenance_ = std::thread([this, truncate] { MaintainActivityLog(truncate); });
    } catch (const std::system_error&) {
        ShowMessage(IDS_THREAD_FAILED, kSoundWarning);
    }
}

void CGorsewatch5App::ShowMainWindow() {
    frame_->SetText(Text(IDS_MAIN_TITLE));
    ShowWindow(frame_->handle(), SW_SHOW);
    InvalidateRect(frame_->handle(), nullptr, TRUE);
    UpdateWindow(frame_->handle());
    scan_.exit_requested = false;
}

void CGorsewatch5App::CreateEngineObjects() {
    const EngineSession& engine = *engine_session_;
    // In this order, each attempted even when an earlier one failed.
    bool all = true;
    all = engine.Create(CLSID_PestDatabase, engine_objects_.pest_database, kEngineTries) && all;
    all = engine.Create(CLSID_Exterminator, engine_objects_.exterminator, kEngineTries) && all;
    all = engine.Create(CLSID_Quarantine, engine_objects_.quarantine, kEngineTries) && all;
    all = engine.Create(CLSID_Excluder, engine_objects_.excluder, kEngineTries) && all;
    all = engine.Create(CLSID_Location, engine_objects_.location, kEngineTries) && all;
    all = engine.Create(CLSID_Scanner, engine_objects_.scanner, kScannerTries) && all;
    all = engine.Create(CLSID_VersionInfo, engine_objects_.version_info, kEngineTries) && all;
    if (!all) {
        ShowMessage(IDS_ENGINE_NOT_INSTALLED, kSoundWarning);
        return;
    }
    engine_objects_.scanner->put_Callback(&scanner_callback_);

    const com::UniqueBstr data = com::BstrFromAnsi(facts_.data_folder);
    const com::UniqueBstr install = com::BstrFromAnsi(facts_.install_folder);
    // The pest database and the scanner load the same definitions: when
    // both fail with one error, that is one fault, told once.
    std::optional<long> definitions_fault;
    if (!engine.Initialize(kEngineTries, [&](VARIANT_BOOL* ok) {
            engine_objects_.pest_database->Initialize(data.Get(), ok);
        })) {
        IPestDatabase* database = engine_objects_.pest_database.Get();
        definitions_fault = LastErrorNumber(database);
        TellDefinitionsFault(EngineFailureText(Text(IDS_DATABASE_INIT_FAILED), database));
    }
    if (!facts_.limited_rights) {
        if (!engine.Initialize(kEngineTries, [&](VARIANT_BOOL* ok) {
                engine_objects_.exterminator->InitializeEx(install.Get(), data.Get(), ok);
            }))
            messages_.ShowEngineFailure(IDS_EXTERMINATOR_INIT_FAILED,
                                        engine_objects_.exterminator.Get());
        const bool quarantine_ready = engine.Initialize(kEngineTries, [&](VARIANT_BOOL* ok) {
            engine_objects_.quarantine->Initialize(install.Get(), ok);
        });
        engine_objects_.quarantine->put_vbAllowDuplicates(VARIANT_TRUE);
        if (!quarantine_ready)
            messages_.ShowEngineFailure(IDS_QUARANTINE_INIT_FAILED,
                                        engine_objects_.quarantine.Get());
        if (!engine.Initialize(kEngineTries, [&](VARIANT_BOOL* ok) {
                engine_objects_.excluder->Initialize(data.Get(), ok);
            }))
            messages_.ShowEngineFailure(IDS_EXCLUDER_INIT_FAILED, engine_objects_.excluder.Get());
    }
    if (!engine.Initialize(kScannerTries, [&](VARIANT_BOOL* ok) {
            engine_objects_.scanner->InitializeEx(data.Get(), data.Get(), data.Get(), ok);
        })) {
        IScanner* scanner = engine_objects_.scanner.Get();
        if (definitions_fault != LastErrorNumber(scanner))
            TellDefinitionsFault(EngineFailureText(Text(IDS_SCANNER_INIT_FAILED), scanner));
    }
}

void CGorsewatch5App::TellDefinitionsFault(const std::wstring& failure) {
    // The engine's own words, then what mends it; the activity log keeps
    // the same text, as the other programs keep theirs, so that the Log
    // shows why scans fail.
    const std::wstring text = failure + L" " + Text(IDS_DEFINITIONS_REMEDY);
    if (!facts_.limited_rights)
        activity_log_.With([&](CLogFile& log) {
            if (LogProblemLine(log, ToAnsi(text), AnsiResourceText(IDS_ACTION_SCAN_PROBLEM)) !=
                LogStatus::kDone)
                ProgramTrace()("the definitions' fault could not be logged");
        });
    ShowMessageText(text, kSoundWarning);
}

CPage* CGorsewatch5App::SwitchView(int page) {
    if (!frame_ || !IsPageNumber(page))
        return nullptr;
    auto* old_view = static_cast<CPage*>(frame_->Page(frame_->current_page()));
    auto* new_view = static_cast<CPage*>(frame_->Page(page));
    if (new_view == nullptr || !new_view->exists())
        return nullptr;
    // The shown page always carries the pane's id.
    if (old_view != nullptr && old_view != new_view && old_view->exists()) {
        const LONG_PTR old_id = GetWindowLongPtrW(old_view->handle(), GWLP_ID);
        const LONG_PTR new_id = GetWindowLongPtrW(new_view->handle(), GWLP_ID);
        SetWindowLongPtrW(new_view->handle(), GWLP_ID, old_id);
        SetWindowLongPtrW(old_view->handle(), GWLP_ID, new_id);
    }
    frame_->ShowPage(page);
    InvalidateRect(new_view->handle(), nullptr, TRUE);
    return old_view;
}

void CGorsewatch5App::OnAppAbout() {
    CAboutDlg(facts_.install_folder, engine_.version_info()).RunModal();
}

void CGorsewatch5App::EndAfterClosedScan() {
    ExitInstance();
    ExitProcess(0);
}

int CGorsewatch5App::Run() {
    return RunMessageLoop();
}

int CGorsewatch5App::ExitInstance() {
    if (log_maintenance_.joinable())
        log_maintenance_.join();
    if (settings_.guid)
        SaveSettings();
    activity_log_.With([](CLogFile& log) {
        if (log.Flush() == LogStatus::kFailed)
            ProgramTrace()("the activity log's last lines could not be written");
    });
    log_mutex_.reset();
    ReleaseEngineObjects();
    engine_session_.reset();
    return 0;
}

void CGorsewatch5App::ReleaseEngineObjects() {
    if (engine_objects_.scanner)
        engine_objects_.scanner->put_Callback(nullptr);
    engine_objects_.version_info.Reset();
    engine_objects_.scanner.Reset();
    engine_objects_.location.Reset();
    engine_objects_.excluder.Reset();
    engine_objects_.quarantine.Reset();
    engine_objects_.exterminator.Reset();
    engine_objects_.pest_database.Reset();
}

}  // namespace olvex
