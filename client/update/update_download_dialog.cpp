/*
 * Runs one update check-and-download window, with the DownloadFlow member making the decisions and
 * this class carrying them out through the DownloadView methods. InitUpdaters checks each existing
 * channel's address, loads the proxy and opens one engine updater per channel. StartCheck asks
 * those updaters on a detached thread and hands back the results with kChecksDoneMessage.
 * StartWorker downloads on a joinable thread whose engine callbacks queue DownloadEvents under
 * events_mutex_ and post kDownloadEventMessage, and DrainEvents applies them on the window's
 * thread. PostEvent posts nothing until OnInitDialog publishes the handle in window_, or after
 * OnDestroy clears it.
 */
#include "client/update/update_download_dialog.h"

#include <objbase.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "client/common/activity_log.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/download_proxy.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/swap_places.h"
#include "client/common/trace.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/resource_values.h"
#include "client/update/pellory_app.h"
#include "client/update/pellory_resources.h"
#include "olvex/com/bstr.h"
#include "olvex/core/system_path_name.h"
#include "win/com_scope.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Posted to the window: callback events wait in its queue; the worker ended.
constexpr UINT kDownloadEventMessage = WM_APP + 10;
constexpr UINT kWorkerEndedMessage = WM_APP + 11;
// Posted by OnInitDialog to itself, so StartRun runs only once the message loop is going.
constexpr UINT kStartRunMessage = WM_APP + 12;
// Posted by a check thread once its results sit in the shared ChannelCheckState.
constexpr UINT kChecksDoneMessage = WM_APP + 13;
// Id of the run's one-shot time-limit timer, set at most once by StartRunClock.
constexpr UINT_PTR kRunLimitTimer = 45;

constexpr Tracer Trace{""};

// Falls back to the current folder ".\\" when no temporary folder is known or its path is longer
// than MAX_PATH; each channel's temp_folder is appended to the result as it is.
std::string TempFolder() {
    const auto path = SystemTemporaryFolder();
    if (!path || path->size() > MAX_PATH)
        return ".\\";
    return *path;
}

// The run's time limit. The environment variable OLVEX_UPDATE_RUN_LIMIT_MS
// may shorten it (never lengthen it), so that a test sees a run end by it
// without waiting an hour.
UINT RunTimeLimitMs() {
    // GetEnvironmentVariableA returns 0 when the variable is unset, and the needed size when the
    // buffer is too small, so only a length below 16 means the whole value was read.
    char text[16] = {};
    const DWORD length = GetEnvironmentVariableA("OLVEX_UPDATE_RUN_LIMIT_MS", text, sizeof(text));
    if (length > 0 && length < sizeof(text)) {
        // strtoul reads the leading digits, so text that is not a number gives 0 and is refused.
        // "5000" gives 5000 when that is below kRunTimeLimitMs; "0" or a value at or above the
        // limit keeps the default.
        const unsigned long shorter = std::strtoul(text, nullptr, 10);
        if (shorter > 0 && shorter < kRunTimeLimitMs)
            return static_cast<UINT>(shorter);
    }
    return kRunTimeLimitMs;
}

// Downloads an earlier run left (failed or declined) must never be applied
// with this run's: the channel's folder starts without update files.
void RemoveStaleDownloads(const std::string& folder) {
    // The error_code overloads keep a missing folder from throwing: the loop then runs zero times,
    // and a file that cannot be removed is left where it is.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        std::error_code kind_error;
        // Only regular files whose extension is exactly ".qzu" are removed; subfolders and other
        // files stay.
        if (entry.is_regular_file(kind_error) && path.extension() == ".qzu") {
            std::error_code remove_error;
            std::filesystem::remove(path, remove_error);
        }
    }
}

}  // namespace

// Both interface ids get the same pointer and a counted reference; any other id clears the output
// and fails, as COM expects.
HRESULT STDMETHODCALLTYPE UpdaterCallback::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IUpdaterCallback)) {
        *object = static_cast<IUpdaterCallback*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE UpdaterCallback::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

// Only counts: the object belongs to the dialog's callbacks_, so it must outlive every call the
// engine makes on it.
ULONG STDMETHODCALLTYPE UpdaterCallback::Release() {
    return static_cast<ULONG>(InterlockedDecrement(&references_));
}

// Runs on the worker thread. Each event is tagged with this callback's channel, so DrainEvents can
// tell the channels apart.
void UpdaterCallback::Post(DownloadEvent::Kind kind, std::string file, std::int64_t value) {
    if (!reports_)
        return;
    dialog_.PostEvent({kind, channel_, std::move(file), value});
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::UpdateBegin(long files, long bytes) {
    Trace("UpdateBegin");
    // The file count is dropped; only the byte total reaches the flow.
    Post(DownloadEvent::Kind::kUpdateBegin, {}, bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::DownloadStarting(BSTR file, long size) {
    Trace("DownloadStarting");
    // The file's size becomes the range of the progress bar in DrainEvents.
    Post(DownloadEvent::Kind::kDownloadStarting, com::AnsiFromBstr(file), size);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::DownloadProgress(BSTR file, long received, long size,
                                                            VARIANT_BOOL* go_on) {
    Trace("DownloadProgress");
    // The bytes received so far become the position of the progress bar.
    Post(DownloadEvent::Kind::kDownloadProgress, com::AnsiFromBstr(file), received);
    if (go_on != nullptr)
        *go_on = dialog_.flow().IsFailed(channel_) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::DownloadFinished(BSTR file, long size) {
    Trace("DownloadFinished");
    Post(DownloadEvent::Kind::kDownloadFinished, com::AnsiFromBstr(file), size);
    // Not yet an update: the update utility logs each file once it is in
    // place (a download may still be refused).
    return S_OK;
}

// Nothing is posted: the flow learns that the worker is done from kWorkerEndedMessage instead.
HRESULT STDMETHODCALLTYPE UpdaterCallback::UpdateComplete(long, long) {
    Trace("UpdateComplete");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::UpdateProgress(long, long, long, long,
                                                          VARIANT_BOOL* go_on) {
    Trace("UpdateProgress");
    Post(DownloadEvent::Kind::kUpdateProgress, {}, 0);
    if (go_on != nullptr)
        *go_on = dialog_.flow().IsFailed(channel_) ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE UpdaterCallback::UpdateError(long code, BSTR file, BSTR message,
                                                       VARIANT_BOOL*) {
    // Code 5, file "a" and message "b" give: Error processing file "a" (5): b.
    const std::string text = "Error processing file \"" + com::AnsiFromBstr(file) + "\" (" +
                             std::to_string(code) + "): " + com::AnsiFromBstr(message);
    Trace(text);
    // A download refused (a wrong check value, a file that does not load)
    // or cut off: nothing of the channel is applied, and the log says why
    // (once: the files the failed channel then stops are no problem of
    // their own).
    dialog_.flow().OnChannelError(channel_, text);
    return S_OK;
}

// The suite channel counts as existing here only when it is installed; InitUpdaters narrows this
// further once it knows the addresses.
CUpdateDownloadDlg::CUpdateDownloadDlg(CPelloryApp& app, DownloadRunKind kind, bool no_question)
    : Dialog(IDD_UPDATE_DOWNLOAD),
      app_(app),
      flow_(*this, kind, no_question, app.restricted()),
      updaters_(app.engine()) {
    const std::string temp = TempFolder();
    const ChannelFolders folders = FindChannelFolders(app.install_folder());
    app_folders_ = folders.app;
    suite_installed_ = folders.suite_installed;
    flow_.SetChannelExists(UpdateChannel::kSuite, suite_installed_);
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::size_t i = ChannelIndex(channel.channel);
        temp_folders_[i] = temp + channel.temp_folder;
        // One callback per channel, indexed like temp_folders_ and the updaters.
        callbacks_[i] = std::make_unique<UpdaterCallback>(*this, channel.channel);
        // Callbacks post to the window only when the run is not an automatic apply.
        callbacks_[i]->SetReportsToWindow(!flow_.automatic_apply());
    }

    OnClicked(IDC_DOWNLOAD_BUTTON, [this] { flow_.OnButton(); });
    OnClicked(IDC_DOWNLOAD_NEXT, [this] { OnNext(); });
    OnMessage(kDownloadEventMessage, [this](WPARAM, LPARAM) -> LRESULT {
        DrainEvents();
        return 0;
    });
    OnMessage(kWorkerEndedMessage, [this](WPARAM, LPARAM) -> LRESULT {
        OnWorkerEnded();
        return 0;
    });
    OnMessage(kStartRunMessage, [this](WPARAM, LPARAM) -> LRESULT {
        StartRun();
        return 0;
    });
    OnMessage(kChecksDoneMessage, [this](WPARAM, LPARAM) -> LRESULT {
        OnChecksDone();
        return 0;
    });
    // The automatic-apply run stays hidden whatever tries to show it (a
    // modal dialog shows itself once its loop runs).
    if (flow_.hidden()) {
        // Clearing SWP_SHOWWINDOW from every position change keeps any show request from taking
        // effect.
        OnMessage(WM_WINDOWPOSCHANGING, [](WPARAM, LPARAM lparam) -> LRESULT {
            reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~SWP_SHOWWINDOW;
            return 0;
        });
    }
}

// The worker uses the updaters and callbacks through this object, so it is joined before the
// updaters are released. A check thread keeps its own references and is not waited for.
CUpdateDownloadDlg::~CUpdateDownloadDlg() {
    if (worker_.joinable())
        worker_.join();
    ReleaseUpdaters();
}

// Called from the worker thread. Before OnInitDialog and after OnDestroy window_ is null and the
// event is dropped. Each event posts one message, and one drain empties the whole queue, so later
// messages may find it empty.
void CUpdateDownloadDlg::PostEvent(DownloadEvent event) {
    const HWND window = window_.load();
    if (window == nullptr)
        return;
    {
        std::lock_guard lock(events_mutex_);
        events_.push_back(std::move(event));
    }
    PostMessageW(window, kDownloadEventMessage, 0, 0);
}

bool CUpdateDownloadDlg::OnInitDialog() {
    // Published for PostEvent on the worker thread before any run starts.
    window_.store(handle());
    if (flow_.hidden()) {
        Trace("Setting the window style to invisible");
        // Shrinks the hidden window to 1 by 1 as well as hiding it, in case something shows it
        // anyway.
        SetWindowPos(handle(), nullptr, 0, 0, 1, 1, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOZORDER);
    }
    title_font_ = ui::CreatePointFontFromResources(IDS_FONT_FACE, IDS_FONT_POINTS, FW_NORMAL, false,
                                                   win::GetWindowDc(handle()).get(), instance());
    if (title_font_)
        SendMessageW(Item(IDC_DOWNLOAD_TITLE), WM_SETFONT,
                     reinterpret_cast<WPARAM>(title_font_.get()), TRUE);
    // The flow shows the progress bar when a download needs it.
    ShowItem(IDC_DOWNLOAD_PROGRESS, false);
    flow_.Open();
    if (app_.restricted())
        EnableItem(IDC_DOWNLOAD_NEXT, false);
    // Started once the window shows, so that it shows its progress.
    if (flow_.starts_by_itself())
        PostMessageW(handle(), kStartRunMessage, 0, 0);
    return true;
}

// Hides the window again if a hidden run was shown after all.
void CUpdateDownloadDlg::OnSize(UINT, int, int) {
    if (flow_.hidden() && IsWindowVisible(handle()))
        ShowWindow(handle(), SW_HIDE);
}

// Escape or the close box only asks the flow, which decides whether, and when, the window ends.
void CUpdateDownloadDlg::OnCancel() {
    flow_.OnCloseRequest();
}

// Late results from a check thread, and any events still coming from the worker's callbacks, are
// then dropped rather than posted to a dead handle.
void CUpdateDownloadDlg::OnDestroy() {
    window_.store(nullptr);
    if (check_)
        check_->window.store(nullptr);
}

// The first call starts the clock for the whole run, so a later Next adds no time.
void CUpdateDownloadDlg::StartRunClock() {
    if (run_clock_started_)
        return;
    run_clock_started_ = true;
    SetTimer(handle(), kRunLimitTimer, RunTimeLimitMs(), nullptr);
}

void CUpdateDownloadDlg::OnTimer(UINT_PTR timer_id) {
    if (timer_id != kRunLimitTimer)
        return;
    // One-shot: killed on its first tick, before the flow is told the limit that ran out.
    KillTimer(handle(), kRunLimitTimer);
    Trace("The update has run out of time.");
    flow_.OnTimeLimit(RunTimeLimitMs());
}

// A run that started by itself, so InitUpdaters logs a failure instead of showing it, and the
// window ends at once.
void CUpdateDownloadDlg::StartRun() {
    if (!InitUpdaters(false)) {
        End();
        return;
    }
    // With no_question the check is the visible one; otherwise the silent check runs.
    if (flow_.no_question())
        DoUpdate();
    else
        DoSilentUpdate();
}

void CUpdateDownloadDlg::OnNext() {
    if (app_.restricted())
        return;
    // Next means a person waits for the answer, so a failure is shown in a message box.
    if (!InitUpdaters(true)) {
        End();
        return;
    }
    flow_.OnNext();
    DoUpdate();
}

ChannelUrls CUpdateDownloadDlg::GetChannelUrls(bool& checks_suite, bool& from_file) const {
    const auto named = ReadChannelUrlsFile();
    checks_suite = ChecksSuiteChannel(named);
    from_file = named.has_value();
    if (named)
        return *named;
    ChannelUrls urls;
    // Indexed by ChannelIndex, so that index must put the core channel at 0, the program channel
    // at 1 and the suite at 2.
    std::string* const targets[] = {&urls.core, &urls.program, &urls.suite};
    for (const ChannelDescription& channel : kUpdateChannels)
        *targets[ChannelIndex(channel.channel)] = TableChannelUrl(channel);
    return urls;
}

void CUpdateDownloadDlg::ReleaseUpdaters() {
    updaters_.Release();
}

bool CUpdateDownloadDlg::InitUpdaters(bool someone_waits) {
    const auto report = [&](const std::wstring& text) {
        if (someone_waits)
            app_.ShowMessage(text, handle());
        else
            app_.LogProblem(text);
    };
    // Only a default: GetChannelUrls always sets both flags.
    bool checks_suite = true;
    bool from_file = false;
    const ChannelUrls urls = GetChannelUrls(checks_suite, from_file);
    if (suite_installed_ && !checks_suite)
        Trace(std::string(names::kChannelUrlsFile.view()) +
              " names no address for the suite: its channel is left out");
    // The suite takes part only when it is installed and the addresses name it.
    flow_.SetChannelExists(UpdateChannel::kSuite, suite_installed_ && checks_suite);
    const std::string* const channel_urls[] = {&urls.core, &urls.program, &urls.suite};
    // An address that is no address is refused before anything is asked
    // for, and the message names its key, never its bytes.
    for (const ChannelDescription& channel : kUpdateChannels) {
        if (!flow_.ChannelExists(channel.channel))
            continue;
        // The refusal names the key in whichever file the addresses came from.
        const std::string refusal = ChannelAddressRefusal(
            from_file ? channel.url_file_key : channel.url_table_key,
            from_file ? names::kChannelUrlsFile.view() : names::kUrlTableFile.view(),
            *channel_urls[ChannelIndex(channel.channel)]);
        if (!refusal.empty()) {
            report(FillInEngineFailure(app_.Text(IDS_UPDATER_INIT_FAILED), -1, FromAnsi(refusal)));
            return false;
        }
    }
    // The store as it is now: a proxy changed in another program's proxy
    // window since this one started is the one this check goes through.
    CProxySettings& proxy = app_.proxy_settings();
    proxy.Load(app_.install_folder(), names::kProxySettingsFile.view());
    // The engine opens its sessions now: a proxy typed into the proxy window
    // must be in place before.
    RouteDownloadsThroughProxy(proxy);
    ChannelPlans plans;
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::size_t i = ChannelIndex(channel.channel);
        // Only an existing channel gets an updater created and initialized; the others keep empty
        // plans.
        plans[i].create = plans[i].initialize = flow_.ChannelExists(channel.channel);
        plans[i].app_folder = app_folders_[i];
        plans[i].url = *channel_urls[i];
        flow_.SetChannelAddress(channel.channel, *channel_urls[i]);
    }
    // Open returns a failure only when a channel could not be set up, and then the whole run stops
    // with one report.
    if (const auto failure = updaters_.Open(plans, {.port = 80, .proxy = &proxy})) {
        switch (failure->fault) {
            case ChannelFault::kNotCreated:
                report(app_.Text(IDS_COMPONENT_NOT_INSTALLED));
                break;
            case ChannelFault::kNoAddress:
                // A channel that "updateurls.ini" leaves without an address
                // is not ready.
                report(FillInEngineFailure(
                    app_.Text(IDS_UPDATER_INIT_FAILED), -1,
                    FromAnsi(
                        std::string(kUpdateChannels[ChannelIndex(failure->channel)].url_file_key) +
                        " is not set in " + names::kChannelUrlsFile.c_str())));
                break;
            case ChannelFault::kNotInitialized:
                report(FillInEngineFailure(app_.Text(IDS_UPDATER_INIT_FAILED), failure->number,
                                           failure->text));
                break;
        }
        return false;
    }
    // Reached only after every existing channel opened, so failures from an earlier attempt are
    // cleared only then.
    flow_.ResetChannels();
    return true;
}

void CUpdateDownloadDlg::StartCheck() {
    // The thread holds its own references to the updaters and to what it
    // shares with the window: a window closed meanwhile frees nothing it uses.
    std::vector<com::ComPtr<IUpdater>> updaters;
    // Only existing channels that have an updater are checked, so results come back in
    // kUpdateChannels order, skipping the others, not indexed by channel.
    for (const ChannelDescription& channel : kUpdateChannels) {
        if (flow_.ChannelExists(channel.channel) && updaters_.updater(channel.channel))
            updaters.push_back(updaters_.updater(channel.channel));
    }
    if (check_)
        check_->window.store(nullptr);  // an earlier check that was given up
    check_ = std::make_shared<ChannelCheckState>();
    check_->window.store(handle());
    std::thread([state = check_, updaters = std::move(updaters)]() mutable {
        // The check thread joins the multithreaded COM apartment for the updater calls.
        const win::ComScope com(COINIT_MULTITHREADED);
        std::vector<ChannelCheck> checks;
        for (const auto& updater : updaters) {
            // A count of -1 marks a failed check; a failed call or a negative count takes the
            // updater's last error text.
            ChannelCheck check{-1, 0, {}};
            if (FAILED(updater->CheckForUpdates(&check.count, &check.bytes)))
                check.count = -1;
            if (check.count < 0)
                check.error = ToAnsi(LastErrorText(updater.Get()));
            checks.push_back(std::move(check));
        }
        // The thread drops its updater references before posting, so none is still held when the
        // window goes on.
        updaters.clear();
        {
            std::lock_guard lock(state->mutex);
            state->checks = std::move(checks);
        }
        // A window that closed, or a check that was given up, clears this handle; the results are
        // then dropped, and the state is freed with its last shared_ptr.
        if (const HWND window = state->window.load())
            PostMessageW(window, kChecksDoneMessage, 0, 0);
    }).detach();
}

void CUpdateDownloadDlg::OnChecksDone() {
    // A message with no check running is ignored.
    if (!check_)
        return;
    std::vector<ChannelCheck> checks;
    {
        std::lock_guard lock(check_->mutex);
        checks = std::move(check_->checks);
    }
    check_.reset();
    // An automatic apply that may not skip the question gets the silent outcome; every other run
    // gets the ordinary one.
    if (flow_.automatic_apply() && !flow_.no_question())
        flow_.OnSilentChecked(checks);
    else
        flow_.OnChecked(checks);
}

void CUpdateDownloadDlg::DoUpdate() {
    if (app_.restricted())
        return;
    StartRunClock();
    flow_.BeginCheck();
    StartCheck();
}

void CUpdateDownloadDlg::DoSilentUpdate() {
    if (app_.restricted())
        return;
    StartRunClock();
    flow_.BeginSilentCheck();
    StartCheck();
}

void CUpdateDownloadDlg::StartWorker() {
    // A worker that has ended but was not yet joined is joined before a new one replaces it.
    if (worker_.joinable())
        worker_.join();
    const HWND window = handle();
    // The handle is captured now, so the end message is posted even after OnDestroy clears
    // window_.
    worker_ = std::thread([this, window] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
        UpdateThread();
        // Posted on every path, so the window always learns the worker is done.
        PostMessageW(window, kWorkerEndedMessage, 0, 0);
    });
}

void CUpdateDownloadDlg::UpdateThread() {
    const win::ComScope com(COINIT_MULTITHREADED);
    // When every existing channel has already failed, nothing is downloaded, but the end message
    // still follows.
    if (!flow_.AllExistingFailed()) {
        std::array<std::optional<std::string>, kUpdateChannelCount> linked;
        for (std::size_t i = 0; i < kUpdateChannelCount; ++i) {
            // A link is never made into a folder, nor followed.
            linked[i] = LinkedPart(temp_folders_[i]);
            if (!linked[i]) {
                CreateDirectoryA(temp_folders_[i].c_str(), nullptr);
                // Asked again about the folder as it now stands once it has been created.
                linked[i] = LinkedPart(temp_folders_[i]);
            }
        }
        for (const ChannelDescription& channel : kUpdateChannels) {
            const std::size_t i = ChannelIndex(channel.channel);
            IUpdater* const updater = updaters_.updater(channel.channel).Get();
            // Channels that do not exist, that have failed, or that have no updater are passed
            // over.
            if (!flow_.ChannelExists(channel.channel) || flow_.IsFailed(channel.channel) ||
                updater == nullptr)
                continue;
            if (linked[i]) {
                // The run fails as a failed download does: nothing of it is
                // applied.
                flow_.OnChannelError(channel.channel,
                                     LinkedDownloadFolderText(temp_folders_[i], *linked[i]));
                continue;
            }
            // Runs just before each channel's download, in the same thread.
            RemoveStaleDownloads(temp_folders_[i]);
            long received = 0;
            if (FAILED(updater->DownloadUpdates(com::BstrFromAnsi(temp_folders_[i]).Get(),
                                                callbacks_[i].get(), &received)))
                flow_.MarkFailed(channel.channel);
        }
    }
}

void CUpdateDownloadDlg::DrainEvents() {
    // The queue is swapped out under the lock, so controls are updated without holding it and the
    // worker is never blocked by the window.
    std::deque<DownloadEvent> events;
    {
        std::lock_guard lock(events_mutex_);
        events.swap(events_);
    }
    const ui::ProgressBar progress(handle(), IDC_DOWNLOAD_PROGRESS);
    for (const DownloadEvent& event : events) {
        switch (event.kind) {
            case DownloadEvent::Kind::kUpdateBegin:
                flow_.OnUpdateBegin(event.channel, event.value);
                break;
            case DownloadEvent::Kind::kDownloadStarting:
                // Sizes above the int range are cut down by the cast, and the same goes for the
                // position below.
                progress.SetRange(0, static_cast<int>(event.value));
                SendMessageW(progress.handle(), PBM_SETSTEP, 1, 0);
                progress.SetPosition(0);
                break;
            case DownloadEvent::Kind::kDownloadProgress:
                flow_.OnFileProgress(event.file);
                progress.SetPosition(static_cast<int>(event.value));
                break;
            case DownloadEvent::Kind::kDownloadFinished:
                flow_.OnFileFinished(event.channel, event.value);
                break;
            case DownloadEvent::Kind::kUpdateProgress:
                flow_.OnUpdateProgress();
                break;
        }
    }
}

void CUpdateDownloadDlg::OnWorkerEnded() {
    // The thread has posted its last message, so the join returns quickly.
    if (worker_.joinable())
        worker_.join();
    // What the callbacks posted last is shown before the outcome.
    DrainEvents();
    flow_.OnWorkerEnded();
}

void CUpdateDownloadDlg::ShowStatus(DownloadStatus status, const std::string& detail) {
    UINT id = 0;
    switch (status) {
        case DownloadStatus::kReady:
            // kReady leaves the status text that the dialog template already has.
            return;  // the template's own text
        case DownloadStatus::kChecking:
            id = IDS_STATUS_CHECKING;
            break;
        case DownloadStatus::kCheckFailed:
            id = IDS_CHECK_FAILED;
            break;
        case DownloadStatus::kUpToDate:
            id = IDS_STATUS_UP_TO_DATE;
            break;
        case DownloadStatus::kDownloading:
        case DownloadStatus::kDownloadingFile:
            id = IDS_STATUS_DOWNLOADING;
            break;
        case DownloadStatus::kFilesReceived:
            id = IDS_STATUS_FILES_RECEIVED;
            break;
        case DownloadStatus::kStopping:
            id = IDS_STATUS_STOPPING;
            break;
        case DownloadStatus::kCancelled:
            id = IDS_STATUS_CANCELLED;
            break;
        case DownloadStatus::kRestartNeeded:
            id = IDS_STATUS_RESTART_NEEDED;
            break;
    }
    std::wstring text = app_.Text(id);
    if (status == DownloadStatus::kDownloadingFile)
        text += FromAnsi(detail);
    // The cause after the message's first sentence, in place of its general
    // advice, which fits only some causes.
    if (status == DownloadStatus::kCheckFailed && !detail.empty())
        text = ui::FillInTexts(app_.Text(IDS_CHECK_FAILED_CAUSE), {FromAnsi(detail)});
    SetItemText(IDC_DOWNLOAD_STATUS, text);
}

void CUpdateDownloadDlg::ShowButton(DownloadButton button) {
    // Any button other than Cancel or Apply reads Close.
    const UINT id = button == DownloadButton::kCancel  ? IDS_BUTTON_CANCEL
                    : button == DownloadButton::kApply ? IDS_BUTTON_APPLY
                                                       : IDS_BUTTON_CLOSE;
    SetItemText(IDC_DOWNLOAD_BUTTON, app_.Text(id));
}

void CUpdateDownloadDlg::ShowNext(bool shown) {
    ShowItem(IDC_DOWNLOAD_NEXT, shown);
    // A restricted run shows Next but keeps it disabled.
    EnableItem(IDC_DOWNLOAD_NEXT, shown && !app_.restricted());
}

void CUpdateDownloadDlg::ShowProgress(bool shown) {
    ShowItem(IDC_DOWNLOAD_PROGRESS, shown);
}

namespace {

// A plain template dialog; only OK counts as agreeing to apply.
class CNewUpdatesDlg : public ui::Dialog {
  public:
    CNewUpdatesDlg() : Dialog(IDD_NEW_UPDATES) {}
};

}  // namespace

bool CUpdateDownloadDlg::ConfirmApply(bool ask) {
    const bool main_program = FindWindowA(nullptr, names::kMainTitle.c_str()) != nullptr;
    const bool scan_window = NamedMutexExists(names::kScannerWindowMutex.c_str());
    // The updater does not keep scans out while it waits on the network, so
    // one may have started since; the update utility would end it.
    const bool scan_running = NamedMutexExists(names::kPestActivityMutex.c_str());
    // A Scan dialog whose results are left open holds neither mutex; the
    // update utility would close it with them.
    const bool results_open = FindWindowA(nullptr, names::kScanTitle.c_str()) != nullptr;
    // With no program window open and no scan running or shown, applying goes ahead without
    // asking.
    if (!main_program && !scan_window && !scan_running && !results_open)
        return true;
    // Unasked, a scan or clean is never cut short, nor a scan's results
    // closed: the next run applies.
    if (!ask)
        return !scan_running && !results_open;
    CNewUpdatesDlg question;
    return question.RunModal(handle()) == IDOK;
}

void CUpdateDownloadDlg::ReportProblem(const std::string& text) {
    app_.LogProblem(FromAnsi(text));
}

void CUpdateDownloadDlg::StartUpdateUtility() {
    app_.StartUpdateUtility();
}

void CUpdateDownloadDlg::End() {
    // Never while the worker runs: its callbacks still report here.
    if (flow_.worker_running())
        return;
    // The dialog's result is 1 when the flow completed, else 0.
    Dialog::End(flow_.completed() ? 1 : 0);
}

}  // namespace olvex
