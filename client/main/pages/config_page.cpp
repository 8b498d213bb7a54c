/*
 * Each handler first asks Allowed, which weighs whether the updater's window exists and whether
 * rights are limited. It then takes its named mutex, if it has one, and runs a modal dialog, or
 * starts the updater or brings it to the front. After that it redraws, and for Prevalence, Sounds
 * and Log it also saves the settings. The shared services are borrowed for the page's life.
 * active_protection_dialog_ is non-null only while that dialog runs. updater_mutex_ outlives the
 * click that made it. A 500 ms timer polls the command-line requests, and serving_requests_ keeps
 * ticks that arrive inside a dialog's loop from serving them again.
 */
#include "client/main/pages/config_page.h"

#include <cstdint>
#include <memory>
#include <string>

#include "client/common/ansi_text.h"
#include "client/common/named_mutex.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/prepare_log_dialog.h"
#include "client/common/ui/resource_values.h"
#include "client/main/pages/config_page_ids.h"
#include "client/main/pages/home_page.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/program_dialogs.h"
#include "client/main/shared/program_ids.h"
#include "client/main/shared/program_rules.h"
#include "client/main/shared/start_up_rules.h"

namespace olvex {
namespace {

constexpr UINT_PTR kRequestTimer = 3;
constexpr UINT kRequestTimerMs = 500;
// How long Active Protection waits for the settings mutex before it gives up without a message.
constexpr DWORD kSettingsDialogWaitMs = 250;
// Each message to the updater blocks at most five seconds, and SMTO_ABORTIFHUNG gives up at once
// if its window is hung.
constexpr UINT kUpdaterMessageTimeoutMs = 5000;

// A log above the size that is read at all: its list stays empty.
bool LogTooLargeToShow(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A missing path, or a file whose attributes can't be read, counts as not too large, so no
    // warning is shown.
    if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The size comes in two 32-bit halves: for example, high 1 and low 0 give 4,294,967,296 bytes.
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return size > kMaxActivityLogBytes;
}

// The updater is found only by its window title, in any process.
HWND FindUpdater() {
    return FindWindowW(nullptr, ui::LoadText(IDS_UPDATER_TITLE).c_str());
}

void SendToUpdater(HWND updater, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(updater, message, wparam, lparam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                        kUpdaterMessageTimeoutMs, &ignored);
}

// Lists the control ids that get each font and colour. The two loops take every id between their
// bounds, so they rely on those ids being numbered in a row.
PageLook ConfigurationLook() {
    PageLook look;
    look.own_navigation = IDC_CONFIG_NAV_CONFIG;
    look.title_font = {IDC_CONFIG_NAV_HOME, IDC_CONFIG_NAV_SCAN, IDC_CONFIG_NAV_CONFIG};
    look.configuration_font = {
        IDC_CONFIG_CONFIGURE_HEADING, IDC_CONFIG_MANAGE_HEADING, IDC_CONFIG_ACTIVE_PROTECTION,
        IDC_CONFIG_UPDATES,           IDC_CONFIG_PREVALENCE,     IDC_CONFIG_SOUNDS,
        IDC_CONFIG_QUARANTINE,        IDC_CONFIG_EXCLUSIONS,     IDC_CONFIG_LOG};
    look.link_font = {IDC_CONFIG_HELP, IDC_CONFIG_ABOUT};
    look.heading_colour = {IDC_CONFIG_NAV_HOME, IDC_CONFIG_NAV_SCAN, IDC_CONFIG_CONFIGURE_HEADING,
                           IDC_CONFIG_MANAGE_HEADING};
    look.link_colour = {IDC_CONFIG_ACTIVE_PROTECTION,
                        IDC_CONFIG_UPDATES,
                        IDC_CONFIG_PREVALENCE,
                        IDC_CONFIG_SOUNDS,
                        IDC_CONFIG_QUARANTINE,
                        IDC_CONFIG_EXCLUSIONS,
                        IDC_CONFIG_LOG,
                        IDC_CONFIG_HELP,
                        IDC_CONFIG_ABOUT};
    for (int id = IDC_CONFIG_ACTIVE_PROTECTION_TEXT; id <= IDC_CONFIG_LOG_TEXT; ++id)
        look.plain.push_back(id);
    look.clickable = {IDC_CONFIG_NAV_HOME,   IDC_CONFIG_NAV_SCAN,   IDC_CONFIG_ACTIVE_PROTECTION,
                      IDC_CONFIG_UPDATES,    IDC_CONFIG_PREVALENCE, IDC_CONFIG_SOUNDS,
                      IDC_CONFIG_QUARANTINE, IDC_CONFIG_EXCLUSIONS, IDC_CONFIG_LOG,
                      IDC_CONFIG_HELP,       IDC_CONFIG_ABOUT};
    for (int id = IDC_CONFIG_NAV_HOME; id <= IDC_CONFIG_LOG_TEXT; ++id)
        look.content.push_back(id);
    look.content.push_back(IDC_CONFIG_HELP);
    look.content.push_back(IDC_CONFIG_ABOUT);
    return look;
}

}  // namespace

// The navigation, help and about links check Allowed here, inside their lambdas; the other links
// check it in their handlers.
CManageView::CManageView(const ProgramServices& services)
    : CPage(IDD_CONFIG_PAGE, ConfigurationLook(), services.facts.install_folder),
      services_(services) {
    OnClicked(IDC_CONFIG_NAV_HOME, [this] {
        if (Allowed(ConfigLink::kHomePage))
            services_.shell.SwitchView(kHomePage);
    });
    OnClicked(IDC_CONFIG_NAV_SCAN, [this] {
        if (Allowed(ConfigLink::kScanPage))
            services_.shell.SwitchView(kScanPage);
    });
    OnClicked(IDC_CONFIG_ACTIVE_PROTECTION, [this] { OnActiveProtection(); });
    OnClicked(IDC_CONFIG_UPDATES, [this] { OnUpdates(); });
    OnClicked(IDC_CONFIG_PREVALENCE, [this] { OnPrevalence(); });
    OnClicked(IDC_CONFIG_SOUNDS, [this] { OnSounds(); });
    OnClicked(IDC_CONFIG_QUARANTINE, [this] { OnQuarantine(); });
    OnClicked(IDC_CONFIG_EXCLUSIONS, [this] { OnExclusions(); });
    OnClicked(IDC_CONFIG_LOG, [this] { OnLog(); });
    OnClicked(IDC_CONFIG_HELP, [this] {
        if (Allowed(ConfigLink::kHelp))
            OpenHelp();
    });
    OnClicked(IDC_CONFIG_ABOUT, [this] {
        if (Allowed(ConfigLink::kAbout))
            services_.shell.OnAppAbout();
    });
}

CManageView::~CManageView() = default;

// Allowed calls this on every click, so the links work again as soon as the updater's window is
// gone.
bool CManageView::UpdaterRuns() {
    return FindUpdater() != nullptr;
}

bool CManageView::Allowed(ConfigLink link) const {
    return ConfigLinkAllowed(link, UpdaterRuns(), services_.facts.limited_rights);
}

bool CManageView::OnInitDialog() {
    const bool result = CPage::OnInitDialog();
    // Polling for command-line requests starts only once the base class has set up the page; the
    // base result is passed on unchanged.
    StartTimer(kRequestTimer, kRequestTimerMs);
    return result;
}

void CManageView::OnTimer(UINT_PTR) {
    // The dialogs run their own message loops, in which this timer goes on:
    // the second request waits until the first dialog has closed.
    if (!services_.requests.started || serving_requests_)
        return;
    serving_requests_ = true;
    CommandLineRequests& requests = services_.requests.requests;
    // Each request is cleared before its dialog opens, so a later tick can't serve it twice. A
    // value other than 1 is left as it is.
    if (requests.show_quarantine == 1) {
        requests.show_quarantine = 0;
        // The page switches first, so the dialog opens over this page even if another page was
        // showing.
        services_.shell.SwitchView(kConfigurationPage);
        OnQuarantine();
    }
    if (requests.show_exclusions == 1) {
        requests.show_exclusions = 0;
        services_.shell.SwitchView(kConfigurationPage);
        OnExclusions();
    }
    serving_requests_ = false;
}

void CManageView::OnActiveProtection() {
    if (!Allowed(ConfigLink::kActiveProtection))
        return;
    // If the mutex can't be created or opened, nothing opens and no message is shown.
    const win::UniqueHandle mutex(
        CreateMutexA(nullptr, FALSE, names::kProtectionSettingsMutex.c_str()));
    if (!mutex)
        return;
    // A mutex its holder left behind when it ended is ours all the same.
    const DWORD wait = WaitForSingleObject(mutex.get(), kSettingsDialogWaitMs);
    // A timeout after 250 ms means another holder has the settings open, so nothing opens.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED)
        return;
    const std::unique_ptr<ProtectionSettingsDialog> dialog =
        services_.dialogs.MakeActiveProtection();
    // The mutex is released on this early return as well as after the dialog.
    if (!dialog) {
        services_.messages.ShowMessage(IDS_AP_DIALOG_FAILED, kSoundWarning);
        ReleaseMutex(mutex.get());
        return;
    }
    // Set only for the modal run and cleared after it, so the accessor returns null whenever the
    // dialog is not running.
    active_protection_dialog_ = dialog.get();
    // Its texts are there from the start; the home page's timer keeps them.
    if (services_.shell.home_page() != nullptr)
        services_.shell.home_page()->UpdateProtectionStatus();
    dialog->RunModal();
    ReleaseMutex(mutex.get());
    active_protection_dialog_ = nullptr;
}

void CManageView::OnUpdates() {
    if (!Allowed(ConfigLink::kUpdates))
        return;
    // This changes the working directory of the whole process, not just of the updater started
    // below.
    SetCurrentDirectoryA(services_.facts.install_folder.c_str());
    if (const HWND updater = FindUpdater()) {
        SendToUpdater(updater, names::kComeToFrontMessage, 0, 0);
        Redraw();
        return;
    }
    // The mutex is made only when the start call reports success.
    if (StartProgram(services_.facts.install_folder + names::kUpdaterProgramFile.c_str()))
        updater_mutex_.reset(CreateMutexA(nullptr, FALSE, names::kUpdaterStartedMutex.c_str()));
    // A slow start still gets its request: the window is looked for a few
    // times.
    HWND updater = nullptr;
    // Sleeps before each look, so even the first look comes after a delay; the page's thread is
    // blocked throughout.
    for (int look = 0; look < kUpdaterWindowLooks && updater == nullptr; ++look) {
        Sleep(kUpdaterWindowLookMs);
        updater = FindUpdater();
    }
    if (updater != nullptr) {
        // Start checking, as the background protection asks it too.
        SendToUpdater(updater, names::kUpdaterCheckMessage, static_cast<WPARAM>(-1),
                      names::kRequestCode);
        SetWindowPos(updater, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
        // No window appeared, so the mutex is closed again; it stays held only after a started
        // updater has shown its window.
        updater_mutex_.reset();
    }
    Redraw();
}

void CManageView::OnPrevalence() {
    if (!Allowed(ConfigLink::kPrevalence))
        return;
    // The settings are saved once the dialog closes, however it was closed.
    services_.dialogs.MakePrevalence()->RunModal();
    Redraw();
    services_.shell.SaveSettings();
}

void CManageView::OnSounds() {
    if (!Allowed(ConfigLink::kSounds))
        return;
    services_.dialogs.MakeSoundOptions()->RunModal();
    Redraw();
    services_.shell.SaveSettings();
}

void CManageView::RunPestActivityDialog(ui::Dialog& dialog) {
    // While a scan or clean runs elsewhere (or another account's program
    // holds the mutex) the link does nothing.
    NamedMutex activity = ClaimNamedMutex(names::kPestActivityMutex.c_str());
    if (activity.claim != MutexClaim::kClaimed)
        return;
    dialog.RunModal();
    // The handle is closed as soon as the dialog returns, so the page does not keep the mutex
    // through the redraw.
    activity.handle.reset();
    Redraw();
}

void CManageView::OnQuarantine() {
    if (!Allowed(ConfigLink::kQuarantine))
        return;
    RunPestActivityDialog(*services_.dialogs.MakeQuarantine());
}

void CManageView::OnExclusions() {
    if (!Allowed(ConfigLink::kExclusions))
        return;
    RunPestActivityDialog(*services_.dialogs.MakeExclusions());
}

void CManageView::OnLog() {
    if (!Allowed(ConfigLink::kLog))
        return;
    // Holds the log's path only when the load failed and the file is over the read limit;
    // otherwise it stays empty.
    std::string too_large;
    {
        ui::CPrepareLogDlg wait;
        wait.CreateAndShow();
        // The previous cursor comes back after the load, or the arrow if there was none.
        const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // Another program that keeps the log too long does not keep it from
        // the user: after a while it is read all the same.
        services_.activity_log.With([&](CLogFile& log) {
            // A failed load of a file under the limit shows no message here.
            if (log.Load(kLogMutexWaitMs) == LogStatus::kFailed && LogTooLargeToShow(log.GetPath()))
                too_large = log.GetPath();
        });
        SetCursor(previous != nullptr ? previous : LoadCursor(nullptr, IDC_ARROW));
        // The wait window is hidden before any warning or the Log dialog appears; its object is
        // destroyed when this block ends.
        ShowWindow(wait.handle(), SW_HIDE);
    }
    // An empty list would otherwise look like an empty log.
    if (!too_large.empty())
        services_.messages.ShowMessageText(
            ui::FillInTexts(ui::LoadText(IDS_LOG_TOO_LARGE), {FromAnsi(too_large)}), kSoundWarning);
    // The dialog shows the entries loaded above, and the settings are saved after it closes.
    services_.dialogs.MakeLog()->RunModal();
    Redraw();
    services_.shell.SaveSettings();
}

}  // namespace olvex
