/*
 * Keeps the home page current. A 250 ms timer reads the background protection's named mutexes and
 * its settings file, turns them into one ProtectionStatus, writes that status's text into the
 * status control, and passes the same status to the Active Protection settings dialog when the
 * configuration page has one open. Each time the page is shown, it opens the update history and
 * shows its first line after a caption. Link clicks switch pages, open help or About, or open web
 * addresses looked up by key with a built-in fallback.
 */
#include "client/main/pages/home_page.h"

#include <array>

#include "client/common/active_protection_settings.h"
#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "client/common/ui/file_error_box.h"
#include "client/common/ui/system_seams.h"
#include "client/common/url_lookup.h"
#include "client/main/pages/config_page.h"
#include "client/main/pages/home_page_ids.h"
#include "client/main/pages/page_rules.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/program_ids.h"
#include "client/main/shared/start_up_rules.h"
#include "win/unique.h"

namespace olvex {
namespace {

// This timer id is the one started in OnInitDialog. OnTimer does not check the id, so any timer
// tick refreshes the status.
constexpr UINT_PTR kStatusTimer = 2;
constexpr UINT kStatusTimerMs = 250;
// The background protection runs exactly while its single-instance mutex
// exists.
bool ProtectionRuns() {
    return NamedMutexExists(names::kProtectionInstanceMutex.c_str());
}

// It holds this one while it runs but cannot scan.
bool ProtectionCannotScan() {
    return NamedMutexExists(names::kProtectionCannotScanMutex.c_str());
}

// This one while its boxes, applied or not, watch nothing.
bool ProtectionWatchesNothing() {
    return NamedMutexExists(names::kProtectionWatchesNothingMutex.c_str());
}

// And this one while it gives way to a scan or clean.
bool ProtectionPaused() {
    return NamedMutexExists(names::kProtectionPausedMutex.c_str());
}

// The first line of a history file without its end; empty for an empty file.
std::string FirstLine(HANDLE file) {
    // One ReadFile of at most 1024 bytes, so a first line longer than that comes back cut at 1024
    // bytes. For "A\r\nB", find_first_of stops at the '\r' and the result is "A". A failed read
    // also gives an empty line.
    std::array<char, 1024> buffer{};
    DWORD read = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
        return {};
    std::string line(buffer.data(), read);
    const std::size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos)
        line.resize(end);
    return line;
}

// Groups the page's control ids by role for CPage, and one id may sit in several groups.
// IDC_HOME_NAV_SCAN is in the title font, heading colour, clickable and content groups.
// IDC_HOME_NAV_HOME is the page's own navigation and is not clickable.
PageLook HomeLook() {
    PageLook look;
    look.own_navigation = IDC_HOME_NAV_HOME;
    look.title_font = {IDC_HOME_NAV_HOME,        IDC_HOME_NAV_SCAN,
                       IDC_HOME_NAV_CONFIG,      IDC_HOME_PROTECTION_HEADING,
                       IDC_HOME_UPDATES_HEADING, IDC_HOME_RESOURCES_HEADING};
    look.link_font = {IDC_HOME_HELP, IDC_HOME_ABOUT, IDC_HOME_SUPPORT_LINK, IDC_HOME_RESEARCH_LINK,
                      IDC_HOME_XJ_LINK};
    look.heading_colour = {IDC_HOME_NAV_SCAN, IDC_HOME_NAV_CONFIG, IDC_HOME_PROTECTION_HEADING,
                           IDC_HOME_UPDATES_HEADING, IDC_HOME_RESOURCES_HEADING};
    look.link_colour = {IDC_HOME_SUPPORT_LINK, IDC_HOME_RESEARCH_LINK, IDC_HOME_XJ_LINK,
                        IDC_HOME_HELP, IDC_HOME_ABOUT};
    look.plain = {IDC_HOME_PROTECTION_LABEL, IDC_HOME_LAST_UPDATE, IDC_HOME_PROTECTION_RULE,
                  IDC_HOME_UPDATES_RULE};
    look.clickable = {IDC_HOME_SUPPORT_LINK, IDC_HOME_RESEARCH_LINK, IDC_HOME_XJ_LINK,
                      IDC_HOME_NAV_SCAN,     IDC_HOME_NAV_CONFIG,    IDC_HOME_HELP,
                      IDC_HOME_ABOUT};
    look.content = {IDC_HOME_PROTECTION_HEADING,
                    IDC_HOME_PROTECTION_STATUS,
                    IDC_HOME_UPDATES_HEADING,
                    IDC_HOME_PROTECTION_RULE,
                    IDC_HOME_UPDATES_RULE,
                    IDC_HOME_RESOURCES_HEADING,
                    IDC_HOME_SUPPORT_LINK,
                    IDC_HOME_RESEARCH_LINK,
                    IDC_HOME_XJ_LINK,
                    IDC_HOME_LAST_UPDATE,
                    IDC_HOME_PROTECTION_LABEL,
                    IDC_HOME_NAV_HOME,
                    IDC_HOME_NAV_SCAN,
                    IDC_HOME_NAV_CONFIG,
                    IDC_HOME_HELP,
                    IDC_HOME_ABOUT};
    return look;
}

}  // namespace

// services_ is a reference, so the ProgramServices must outlive the page. Each web link passes a
// table key and a string id whose text is used when the table gives no address.
CMainView::CMainView(const ProgramServices& services)
    : CPage(IDD_HOME_PAGE, HomeLook(), services.facts.install_folder), services_(services) {
    OnClicked(IDC_HOME_NAV_SCAN, [this] { services_.shell.SwitchView(kScanPage); });
    OnClicked(IDC_HOME_NAV_CONFIG, [this] { services_.shell.SwitchView(kConfigurationPage); });
    OnClicked(IDC_HOME_HELP, [this] { OpenHelp(); });
    OnClicked(IDC_HOME_ABOUT, [this] { services_.shell.OnAppAbout(); });
    OnClicked(IDC_HOME_SUPPORT_LINK,
              [this] { OpenWebPage("QZSUPPORT_URL", IDS_SUPPORT_URL_DEFAULT); });
    OnClicked(IDC_HOME_RESEARCH_LINK,
              [this] { OpenWebPage("KXRHOME_URL", IDS_RESEARCH_URL_DEFAULT); });
    OnClicked(IDC_HOME_XJ_LINK, [this] { OpenWebPage("XJHOME_URL", IDS_XJ_HOME_URL_DEFAULT); });
}

bool CMainView::OnInitDialog() {
    const bool result = CPage::OnInitDialog();
    // The timer starts only after the base has created the dialog, so the first status appears one
    // tick later.
    StartTimer(kStatusTimer, kStatusTimerMs);
    return result;
}

void CMainView::OnTimer(UINT_PTR) {
    UpdateProtectionStatus();
}

void CMainView::OnShow(bool shown) {
    // The history is read again on every show but not on hide, so an update finished while another
    // page was shown appears on return.
    if (shown)
        ReadUpdateHistory();
}

void CMainView::UpdateProtectionStatus() {
    const bool running = ProtectionRuns();
    // The && short-circuits, so the other two mutexes are only queried while the protection runs.
    const bool cannot_scan = running && (ProtectionCannotScan() || ProtectionWatchesNothing());
    ProtectionStatus status = ProtectionStatus::kStopped;
    if (cannot_scan) {
        // Whatever its settings ask it to watch, it watches nothing.
        status = ProtectionStatusOf(true, true, {});
    } else if (running) {
        if (!settings_path_) {
            // The path is worked out once and cached. If the common folder is not available,
            // settings_path_ stays empty, the defaults are used, and the lookup is tried again
            // next tick.
            if (const auto common = CurrentClientFolders().CommonAppData())
                settings_path_ = ActiveProtectionSettingsPath(*common);
        }
        // The defaults (both protections off) unless the file says more; a
        // file the background protection holds just now is looked at again
        // at the next tick, without a wait here.
        ActiveProtectionSettings settings;
        // On kBusy the tick ends early, which leaves both the status control and the dialog
        // showing the last status. The callback ignores its argument.
        if (settings_path_ && ReadActiveProtectionSettings(*settings_path_, settings, [](unsigned) {
                              }) == SettingsFileStatus::kBusy)
            return;
        status = ProtectionStatusOf(true, false, settings, ProtectionPaused());
    }
    const std::wstring text = ui::LoadText(static_cast<UINT>(ProtectionStatusStringId(status)));
    // Comparing first means the control is only rewritten and redrawn on a change, not four times
    // a second. RDW_ERASE clears the background so no part of a longer old text stays.
    if (ItemText(IDC_HOME_PROTECTION_STATUS) != text) {
        SetItemText(IDC_HOME_PROTECTION_STATUS, text);
        if (const HWND control = Item(IDC_HOME_PROTECTION_STATUS))
            RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    }

    const CManageView* configuration = services_.shell.configuration_page();
    ProtectionSettingsDialog* dialog =
        configuration != nullptr ? configuration->active_protection_dialog() : nullptr;
    // There is nothing more to update unless the configuration page exists and its Active
    // Protection dialog is open.
    if (dialog == nullptr)
        return;
    // For kStopped, the mutex is checked again so the dialog can tell "running but stopped" from
    // "not running". For every other status, the protection counts as running.
    const ActiveProtectionDialogState state = ActiveProtectionDialogStateFor(
        status, status == ProtectionStatus::kStopped ? ProtectionRuns() : true);
    dialog->SetProtectionState(ui::LoadText(static_cast<UINT>(state.status_id)),
                               ui::LoadText(static_cast<UINT>(state.button_id)), state.stopped);
}

void CMainView::ReadUpdateHistory() {
    const std::optional<std::string> folder = services_.messages.ProductDataFolderOrWarn();
    if (!folder)
        return;
    const std::string path = *folder + ToAnsi(ui::LoadText(IDS_UPDATE_HISTORY_FILE_NAME));
    // Made empty when missing, never emptied; with limited rights only read.
    const DWORD disposition = services_.facts.limited_rights ? OPEN_EXISTING : OPEN_ALWAYS;
    win::UniqueHandle file;
    DWORD error = ERROR_SUCCESS;
    RetryWithBackoff(kReadAttempts, [&] {
        const HANDLE opened =
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened != INVALID_HANDLE_VALUE) {
            file.reset(opened);
            return AttemptResult::kDone;
        }
        // error keeps the last failure; it stays ERROR_SUCCESS only when the open succeeded.
        error = GetLastError();
        // Only another program holding the file is worth a wait.
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                   ? AttemptResult::kRetry
                   : AttemptResult::kGiveUp;
    });
    const std::wstring caption = ui::LoadText(IDS_LAST_UPDATE_CAPTION);
    if (!file) {
        // A missing file or folder shows the caption alone. Other failures leave the old text and
        // show an error box, but only with full rights.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            SetItemText(IDC_HOME_LAST_UPDATE, caption);
        else if (!services_.facts.limited_rights)
            ui::ShowFileErrorBox({ui::TextFileProblem::kCannotOpen, path}, handle());
        return;
    }
    SetItemText(IDC_HOME_LAST_UPDATE, caption + FromAnsi(FirstLine(file.get())));
}

void CMainView::OpenWebPage(const char* key, UINT default_address_id) {
    OpenTableAddress(handle(), key, default_address_id);
    Redraw();
}

}  // namespace olvex
