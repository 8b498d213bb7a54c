#include "client/update/dunmere_app.h"

#include <direct.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <cstdio>
#include <map>

#include "client/common/activity_log.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/engine_registrar.h"
#include "client/common/named_mutex.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/swap_places.h"
#include "client/common/trace.h"
#include "client/common/ui/resource_values.h"
#include "client/update/dunmere_resources.h"
#include "olvex/com/bstr.h"
#include "olvex/core/linked_file.h"
#include "olvex/core/system_path_name.h"
#include "olvex/update/local_update_database.h"
#include "olvex/update/swap_stub_names.h"
#include "win/system_error_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

namespace uu = update_utility;

constexpr Tracer Trace{"Dunmere"};

bool EqualsIgnoringCase(const char* a, const char* b) {
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

// A stub just started may not have made its mutex yet: its process counts too.
bool SwapStubProcessRuns() {
    const win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        if (EqualsIgnoringCase(entry.szExeFile, kSwapStubFileName))
            return true;
    }
    return false;
}

// The other programs' windows, through the system. Every wait pumps the
// utility's messages.
class SystemProgramWindows final : public uu::ProgramWindows {
  public:
    explicit SystemProgramWindows(CDunmereApp& app) : app_(app) {}

    WindowId Find(const std::string& title) override {
        return reinterpret_cast<WindowId>(FindWindowA(nullptr, title.c_str()));
    }

    bool SendClose(WindowId id) override {
        const HWND window = reinterpret_cast<HWND>(id);
        // Its process, taken while the window exists, is waited for once the
        // window has gone.
        if (processes_.find(id) == processes_.end()) {
            DWORD process_id = 0;
            GetWindowThreadProcessId(window, &process_id);
            processes_[id] = win::UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, process_id));
        }
        // A hung program answers nothing; the system then stops waiting for
        // it at once on every later send.
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                   uu::kCloseAnswerMs, &result) != 0;
    }

    void WaitForProgramEnd(WindowId id, unsigned timeout_ms) override {
        const auto found = processes_.find(id);
        if (found == processes_.end() || !found->second)
            return;
        const HANDLE process = found->second.get();
        if (!app_.PumpingWait(&process, 1, timeout_ms))
            Trace("a closed program did not end in time");
    }

    void Sleep(unsigned milliseconds) override { app_.PumpingSleep(milliseconds); }

  private:
    CDunmereApp& app_;
    std::map<WindowId, win::UniqueHandle> processes_;
};

}  // namespace

CDunmereApp::CDunmereApp(HINSTANCE instance, NamedMutex instance_mutex)
    : app_(instance), instance_mutex_(std::move(instance_mutex)) {}

CDunmereApp::~CDunmereApp() {
    ReleaseEngine();
}

bool CDunmereApp::PumpingWait(const HANDLE* handles, DWORD count, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD remaining = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
        const DWORD result =
            MsgWaitForMultipleObjects(count, handles, FALSE, remaining, QS_ALLINPUT);
        if (count > 0 && result < WAIT_OBJECT_0 + count)
            return true;
        if (result == WAIT_OBJECT_0 + count) {
            app_.PumpMessages();
            continue;
        }
        if (result == WAIT_TIMEOUT || remaining == 0)
            return false;
        // WAIT_FAILED (a handle gone bad): sleep out the rest without it.
        if (count > 0)
            return PumpingWait(nullptr, 0, remaining);
        return false;
    }
}

int CDunmereApp::Run(const std::vector<std::string>& arguments) {
    // 9, read first: a run that a silent update started has nobody to
    // answer the boxes of its start-up, which then close by themselves.
    const uu::Options options = uu::ParseCommandLine(arguments);
    app_.SetUnattended(options.silent);

    // 1. The install folder becomes the current folder.
    const auto install_folder = EnterInstallFolder();
    if (!install_folder)
        return uu::kExitNotRun;
    install_folder_ = *install_folder;
    const auto temp = SystemTemporaryFolder();
    // Without it there is nothing to apply (and no folder to make elsewhere).
    if (!temp || temp->size() > MAX_PATH)
        return uu::kExitNotRun;
    temp_folder_ = JoinPath(*temp, "");

    // 2. The status window, painted before anything slow happens.
    status_ = std::make_unique<CApplyUpdatesStatusDlg>();
    if (status_->CreateModeless()) {
        ShowWindow(status_->handle(), SW_SHOW);
        UpdateWindow(status_->handle());
    }
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    app_.PumpMessages();

    // 3. Another copy runs: it does the work.
    // 4. An account that may not write here ends the run without a word.
    if (instance_mutex_.claim != MutexClaim::kClaimed || !CheckWriteAccess()) {
        SetCursor(arrow);
        EndRun();
        return uu::kExitNotRun;
    }

    // 5. A damaged engine that cannot be repaired ends the run quietly.
    if (!EnsureEngine()) {
        SetCursor(arrow);
        EndRun();
        return uu::kExitNotRun;
    }

    // 6.
    app_.CreateMainWindow(app_.LoadResourceString(IDS_DUNMERE_MAIN_TITLE));
    engine_session_.emplace();
    updaters_.emplace(*engine_session_);

    // 7.
    if (!CreateUpdaters()) {
        SetCursor(arrow);
        EndRun();
        return uu::kExitNotRun;
    }

    // 8. A link is never made into a folder (ApplyUpdates says why).
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::string folder = temp_folder_ + channel.temp_folder;
        if (!LinkedPart(folder))
            _mkdir(folder.c_str());
    }

    // 10, 11.
    SystemProgramWindows windows(*this);
    const uu::CloseOutcome closed = uu::ClosePrograms(windows);
    PumpingSleep(uu::kSettleMs);

    // 12. Then the engine is let go, so that a swap stub the apply started
    // can replace it, and the programs start only once it is done.
    const bool applied = ApplyUpdates();
    ReleaseEngine();
    WaitForSwapStub();
    // Only an update in place is one: a failed one leaves no trace that it
    // happened, and the next update tries again.
    if (applied)
        WriteUpdateHistory();

    // 13.
    const std::vector<std::string> restart = uu::ProgramsToRestart(closed, options);
    if (!options.installupdate) {
        PumpingSleep(uu::kRestartDelayMs);
        RestartPrograms(restart);
    }

    // 14.
    RemoveTempFolders();
    SetCursor(arrow);
    EndRun();
    return applied ? uu::kExitApplied : uu::kExitApplyFailed;
}

bool CDunmereApp::CheckWriteAccess() const {
    return CheckAccountCanWrite({.install_folder = install_folder_,
                                 .test_file = uu::kWriteTestFileName,
                                 .stop_at_first_failure = true}) == AccountRights::kWritable;
}

bool CDunmereApp::EnsureEngine() {
    const SharedEngine engine = EnsureSharedEngine(kProductVersionKeyName, install_folder_);
    switch (engine.state) {
        case SharedEngineState::kReady:
            break;
        case SharedEngineState::kNoProgramFiles:
            ReportProblem(app_.LoadResourceString(IDS_NO_PROGRAM_FILES));
            break;
        case SharedEngineState::kSharedFolderFailed:
            ReportProblem(win::SystemErrorText(engine.error));
            break;
        case SharedEngineState::kDamaged:
            // No box for a damaged engine: the run ends quietly, the log
            // says why.
            LogProblem(app_.LoadResourceString(IDS_ENGINE_DAMAGED));
            break;
        case SharedEngineState::kForeign:
            // Quiet too; the log names the stranger's DLL and the remedy.
            LogProblem(ui::FillInTexts(app_.LoadResourceString(IDS_ENGINE_FOREIGN),
                                       {FromAnsi(engine.foreign_dll)}));
            break;
    }
    return static_cast<bool>(engine);
}

void CDunmereApp::ReportProblem(const std::wstring& text) {
    LogProblem(text);
    app_.MessageBoxText(text, MB_OK | MB_ICONEXCLAMATION);
}

void CDunmereApp::LogProblem(const std::wstring& text) {
    const std::string ansi = ToAnsi(text);
    Trace(ansi);
    LogProblemLine(log_, ansi, kUpdateProblemAction);
}

bool CDunmereApp::CreateUpdaters() {
    const ChannelFolders folders = FindChannelFolders(install_folder_);
    app_folders_ = folders.app;
    // Every channel's updater is made, but the suite's works only where the
    // suite is installed and the updater checked its channel: a channel that
    // takes no part is never applied, so nothing is written into its folder.
    const bool suite_takes_part = SuiteChannelTakesPart(folders);
    ChannelPlans plans;
    for (const ChannelDescription& channel : kUpdateChannels) {
        ChannelPlan& plan = plans[ChannelIndex(channel.channel)];
        plan.create = true;
        plan.app_folder = app_folders_[ChannelIndex(channel.channel)];
        plan.initialize = !plan.app_folder.empty() &&
                          (channel.channel != UpdateChannel::kSuite || suite_takes_part);
        if (plan.initialize)
            plan.url = TableChannelUrl(channel);
    }
    const auto failure = updaters_->Open(plans, {.port = 0, .proxy = nullptr});
    if (!failure)
        return true;
    ReportProblem(failure->fault == ChannelFault::kNotCreated
                      ? app_.LoadResourceString(IDS_ENGINE_NOT_INSTALLED)
                      : FillInEngineFailure(app_.LoadResourceString(IDS_UPDATER_INIT_FAILED),
                                            failure->number, failure->text));
    return false;
}

namespace {

// The names of the files in a folder.
std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const win::UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search)
        return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(search.get(), &found));
    return names;
}

}  // namespace

bool CDunmereApp::ApplyUpdates() {
    if (log_.GetPath().empty()) {
        if (const ProductFolder folder = MakeProductDataFolder())
            log_.SetPath(folder.path + names::kActivityLogFile.c_str());
    }
    bool all_applied = true;
    for (const ChannelDescription& channel : kUpdateChannels) {
        LONG applied = 0;
        const char* const name = channel.temp_folder;
        const std::string folder = temp_folder_ + name;
        // A channel that takes no part (the suite's, where the suite is not
        // installed or not checked) is not applied at all.
        if (!updaters_->initialized(channel.channel))
            continue;
        // Trusted by its name only where no link leads elsewhere.
        if (const auto linked = LinkedPart(folder)) {
            LogProblem(FromAnsi(LinkedDownloadFolderText(folder, *linked)));
            all_applied = false;
            continue;
        }
        const std::vector<uu::Download> downloads = uu::DownloadsAmong(FileNamesIn(folder));
        // Whatever failed stays due for the next update.
        IUpdater* const updater = updaters_->updater(channel.channel).Get();
        const HRESULT hr = updater->ApplyUpdates(com::BstrFromAnsi(folder).Get(), &applied);
        Trace(std::string(name) + ": " + std::to_string(applied) + " applied");
        {
            std::string text = ToAnsi(LastErrorText(updater));
            if (FAILED(hr) || text != "Success.") {
                Trace(std::string(name) + ": " + text);
                all_applied = false;
                if (text == "Success.")
                    text.clear();  // a failure without a reason
            }
            // The record the apply left says what is in place: only that
            // was updated.
            LocalUpdateDatabase record;
            record.Load(JoinPath(app_folders_[ChannelIndex(channel.channel)],
                                 std::string(kLocalUpdateDatabaseName)));
            LogApplyReport(uu::ReportApply(downloads, record, text));
        }
        app_.PumpMessages();
    }
    return all_applied;
}

void CDunmereApp::LogApplyReport(const uu::ApplyReport& report) {
    for (const std::string& file : report.updated)
        log_.WriteEntry(0, file, "(none)", "Updated", "(none)", -1);
    for (const uu::ApplyProblem& problem : report.problems) {
        std::wstring text;
        if (problem.file.empty()) {
            text = FromAnsi(problem.reason);
        } else if (problem.reason.empty()) {
            text = ui::FillInTexts(app_.LoadResourceString(IDS_NOT_INSTALLED),
                                   {FromAnsi(problem.file), std::wstring()});
        } else {
            text = ui::FillInTexts(app_.LoadResourceString(IDS_NOT_INSTALLED_BECAUSE),
                                   {FromAnsi(problem.file), FromAnsi(problem.reason)});
        }
        LogProblem(text);
    }
}

void CDunmereApp::WriteUpdateHistory() {
    const ProductFolder folder = MakeProductDataFolder();
    if (folder.error != ProductFolderError::kNone) {
        Trace("no product folder for the update history");
        return;
    }
    const std::string path = folder.path + names::kUpdateHistoryFile.c_str();
    // Never written through a link: it would overwrite whatever it leads to.
    if (const auto own = UnlinkedPath(path); !own) {
        LogProblem(FromAnsi(LinkRefusalText(path, own.reason())));
        return;
    }
    const std::string text = FormatCurrentDateTime(LOCALE_SYSTEM_DEFAULT) + "\n";
    FILE* file = std::fopen(path.c_str(), "w");
    const bool written =
        file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if ((file == nullptr || std::fclose(file) != 0 || !written))
        Trace("the update history could not be written");
}

void CDunmereApp::ReleaseEngine() {
    updaters_.reset();
    // The engine DLL goes now, not at the end of the program: the swap stub
    // waits for it. Closing the session alone does not unload it while
    // something else (the input method support of the windows) keeps COM
    // initialised on this thread.
    if (engine_session_) {
        CoFreeUnusedLibrariesEx(0, 0);
        engine_session_.reset();
    }
}

void CDunmereApp::WaitForSwapStub() {
    const DWORD start = GetTickCount();
    while (NamedMutexExists(names::kSwapStubMutex.c_str()) || SwapStubProcessRuns()) {
        if (GetTickCount() - start >= uu::kSwapStubWaitMs) {
            Trace("the swap stub still runs");
            return;
        }
        PumpingSleep(100);
    }
}

void CDunmereApp::RestartPrograms(const std::vector<std::string>& files) const {
    for (const std::string& file : files) {
        // Not waited for; a failed start is not reported.
        if (!StartProgram(install_folder_ + file, {}, install_folder_))
            Trace(file + " could not be started");
    }
}

void CDunmereApp::RemoveTempFolders() const {
    // Cut-off downloads are never of use; whatever else the apply left is
    // kept (the next download clears it), so only empty folders go.
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::string folder = temp_folder_ + channel.temp_folder;
        // Nothing is removed where a link leads.
        if (LinkedPart(folder))
            continue;
        WIN32_FIND_DATAA found{};
        if (const win::UniqueFind search(FindFirstFileA((folder + "\\olx*.tmp").c_str(), &found));
            search) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    DeleteFileA((folder + "\\" + found.cFileName).c_str());
            } while (FindNextFileA(search.get(), &found));
        }  // the search is closed before its folder goes
        _rmdir(folder.c_str());
    }
}

void CDunmereApp::EndRun() {
    if (status_ && status_->exists()) {
        ShowWindow(status_->handle(), SW_HIDE);
        status_->Destroy();
    }
    status_.reset();
}

}  // namespace olvex
