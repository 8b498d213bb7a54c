/*
 * Implements the dialog side of ActiveProtectionView. Controls and texts go through the dialog
 * base, settings through the qzad file helpers under the common application-data folder, and the
 * on-boot choice through the HKEY_LOCAL_MACHINE Run key. Wakenor is reached through its named
 * mutexes and a window found by its title. The ActiveProtectionController, made in OnInitDialog,
 * drives all of these, and the dialog copies its settings and stopped flag back so the
 * configuration page can read them after the window closes. Clicks on start/stop, the option boxes
 * and Apply reach the controller only through controller_, so they depend on OnInitDialog having
 * run.
 */
#include "client/main/dialogs/active_protection_dialog.h"

#include <windows.h>

#include "client/common/client_environment.h"
#include "client/common/message_boxes.h"
#include "client/common/named_mutex.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "client/common/ui/file_error_box.h"
#include "client/main/dialogs/active_protection_dialog_ids.h"
#include "client/main/shared/messenger.h"
#include "client/main/shared/program_ids.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Opened under HKEY_LOCAL_MACHINE; when it cannot be opened, SetRunEntry changes nothing and
// reports nothing.
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Bound for each SendMessageTimeoutA to Wakenor; with SMTO_ABORTIFHUNG a hung window fails the
// call without waiting the full time.
constexpr UINT kPokeTimeoutMs = 5000;

// Matched by exact title with any window class, so any top-level window bearing that title counts
// as Wakenor's.
HWND ProtectionWindow() {
    return FindWindowA(nullptr, names::kProtectionTitle.c_str());
}

// Makes the company and product folders under the common folder; false when
// one cannot be made.
bool MakeSettingsFolders(const std::string& common) {
    // Each level is made under the previous one, e.g. common\company, then common\company\product.
    // An existing folder counts as success, and any other error stops at that level.
    std::string folder = common;
    for (const char* part : {names::kCompanyFolder.c_str(), names::kProductFolder.c_str()}) {
        folder += "\\";
        folder += part;
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

}  // namespace

CActiveProtectionDlg::CActiveProtectionDlg(const ProgramFacts& facts, const Messenger& messages)
    : ProtectionSettingsDialog(IDD_ACTIVE_PROTECTION), facts_(facts), messages_(messages) {
    // These lambdas dereference controller_, which exists only once OnInitDialog has made it.
    OnClicked(IDC_AP_START_STOP, [this] { controller_->OnStartStop(); });
    for (const int id : {IDC_AP_MEMORY, IDC_AP_COOKIES, IDC_AP_ON_BOOT})
        OnClicked(id, [this] { controller_->OnOptionChanged(); });
    OnClicked(IDC_AP_APPLY, [this] { controller_->OnApply(); });
}

CActiveProtectionDlg::~CActiveProtectionDlg() = default;

// Unlike the view override below, this neither makes folders nor creates the file; without a
// common folder, settings_ is left as it was.
void CActiveProtectionDlg::LoadSettings() {
    const auto common = CurrentClientFolders().CommonAppData();
    if (!common)
        return;
    ReadActiveProtectionSettings(ActiveProtectionSettingsPath(*common), settings_);
}

void CActiveProtectionDlg::SetProtectionState(const std::wstring& status,
                                              const std::wstring& button, bool stopped) {
    // Texts and flag are kept even before the window exists, so status_text(), button_text() and
    // stopped() stay current; the controls get them only while the window is up.
    status_ = status;
    button_ = button;
    stopped_ = stopped;
    if (controller_)
        controller_->SetStopped(stopped);
    if (exists()) {
        SetItemText(IDC_AP_STATUS, status_);
        SetItemText(IDC_AP_START_STOP, button_);
    }
}

bool CActiveProtectionDlg::OnInitDialog() {
    ActiveProtectionView& view = *this;
    // A new controller each time the dialog opens, so the file and Wakenor's state are read
    // afresh; its settings and stopped flag are then copied back for the accessors.
    controller_ = std::make_unique<ActiveProtectionController>(view, facts_.limited_rights);
    controller_->OnInitDialog();
    settings_ = controller_->settings();
    stopped_ = controller_->stopped();
    return true;
}

void CActiveProtectionDlg::OnOk() {
    controller_->OnOk();
}

void CActiveProtectionDlg::OnCancel() {
    controller_->OnCancel();
}

bool CActiveProtectionDlg::BoxChecked(int id) {
    return IsItemChecked(id);
}

void CActiveProtectionDlg::SetBox(int id, bool checked) {
    CheckItem(id, checked);
}

void CActiveProtectionDlg::SetStatus(int text_id) {
    // Kept in status_ too, so status_text() matches what the controller last showed.
    status_ = ui::LoadText(static_cast<UINT>(text_id));
    SetItemText(IDC_AP_STATUS, status_);
}

void CActiveProtectionDlg::SetButtonCaption(int text_id) {
    button_ = ui::LoadText(static_cast<UINT>(text_id));
    SetItemText(IDC_AP_START_STOP, button_);
}

void CActiveProtectionDlg::EnableControl(int id, bool enable) {
    EnableItem(id, enable);
}

bool CActiveProtectionDlg::Ask(int text_id) {
    // Only IDYES gives true; any other result of the box gives false.
    return CurrentMessageBoxes().Show(handle(), ui::LoadText(static_cast<UINT>(text_id)),
                                      ui::LoadText(IDS_PRODUCT_NAME),
                                      MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CActiveProtectionDlg::ShowMessage(int text_id, int sound_kind) {
    messages_.ShowMessage(static_cast<UINT>(text_id), sound_kind);
}

void CActiveProtectionDlg::Close(int result) {
    // Copied before End so the page reads the settings the controller ended with, whether they
    // were saved or not.
    settings_ = controller_->settings();
    End(result);
}

void CActiveProtectionDlg::ShowWaitCursor(bool waiting) {
    // The wait cursor lives while the optional holds it; reset destroys it.
    if (waiting)
        wait_cursor_.emplace();
    else
        wait_cursor_.reset();
}

void CActiveProtectionDlg::LoadSettings(ActiveProtectionSettings& settings) {
    const auto common = CurrentClientFolders().CommonAppData();
    // No common folder, or a folder level that cannot be made, leaves the settings untouched and
    // shows no error.
    if (!common || !MakeSettingsFolders(*common))
        return;
    const std::string path = ActiveProtectionSettingsPath(*common);
    // The file is made, empty, when missing; it gets its lines on saving.
    if (!facts_.limited_rights) {
        // OPEN_ALWAYS makes the file when it is missing; the handle closes as soon as made leaves
        // scope, so only the file remains. Users with limited rights skip this step.
        const win::UniqueHandle made(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr,
                                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    const SettingsFileStatus status = ReadActiveProtectionSettings(path, settings);
    // A busy or failed read is shown as a cannot-open error, but only without limited rights;
    // other statuses pass silently.
    if ((status == SettingsFileStatus::kBusy || status == SettingsFileStatus::kFailed) &&
        !facts_.limited_rights)
        ui::ShowFileErrorBox({ui::TextFileProblem::kCannotOpen, path}, handle());
}

void CActiveProtectionDlg::SaveSettings(const ActiveProtectionSettings& settings) {
    // settings_ follows the controller even when nothing is written (limited rights or no common
    // folder), so settings() reflects its choice.
    settings_ = settings;
    const auto common = CurrentClientFolders().CommonAppData();
    if (facts_.limited_rights || !common)
        return;
    const SettingsFileStatus status = WriteActiveProtectionSettings(*common, settings);
    if (status == SettingsFileStatus::kBusy || status == SettingsFileStatus::kFailed)
        ui::ShowFileErrorBox(
            {ui::TextFileProblem::kCannotCreate, ActiveProtectionSettingsPath(*common)}, handle());
}

void CActiveProtectionDlg::SetRunEntry(bool on_boot) {
    win::UniqueKey run_key;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kRunKey, run_key.put()) != ERROR_SUCCESS)
        return;
    const HKEY key = run_key.get();
    // The older value is deleted in either case, so at most kProtectionRunValue remains
    // afterwards.
    RegDeleteValueA(key, names::kOlderProtectionRunValue.c_str());
    if (on_boot) {
        const std::string command =
            "\"" + facts_.install_folder + names::kProtectionProgramFile.c_str() + "\"";
        RegSetValueExA(key, names::kProtectionRunValue.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
    } else {
        RegDeleteValueA(key, names::kProtectionRunValue.c_str());
    }
}

bool CActiveProtectionDlg::ProtectionRuns() {
    // Each of these three states is only whether a named mutex exists.
    return NamedMutexExists(names::kProtectionInstanceMutex.c_str());
}

bool CActiveProtectionDlg::ProtectionCannotScan() {
    return NamedMutexExists(names::kProtectionCannotScanMutex.c_str());
}

bool CActiveProtectionDlg::ProtectionPaused() {
    return NamedMutexExists(names::kProtectionPausedMutex.c_str());
}

bool CActiveProtectionDlg::ProtectionWindowExists() {
    return ProtectionWindow() != nullptr;
}

bool CActiveProtectionDlg::TellProtectionToReloadSettings() {
    const UINT message = RegisterWindowMessageA(names::kProtectionReloadSettingsMessage.c_str());
    const HWND window = ProtectionWindow();
    DWORD_PTR answer = 0;
    // True only when the message registered, the window was found, the send finished within
    // kPokeTimeoutMs, and the result equals kProtectionSettingsReloaded; any other outcome counts
    // as no answer.
    return message != 0 && window != nullptr &&
           SendMessageTimeoutA(window, message, 0, 0, SMTO_ABORTIFHUNG, kPokeTimeoutMs, &answer) &&
           answer == static_cast<DWORD_PTR>(names::kProtectionSettingsReloaded);
}

void CActiveProtectionDlg::PostCloseToProtection() {
    // Posted rather than sent, so this returns at once, and the controller's bounded looks then
    // watch for the window and mutex to go. With no window, nothing is posted.
    if (const HWND window = ProtectionWindow())
        PostMessageA(window, WM_CLOSE, 0, 0);
}

void CActiveProtectionDlg::PokeProtection() {
    DWORD_PTR ignored = 0;
    if (const HWND window = ProtectionWindow())
        SendMessageTimeoutA(window, names::kProtectionIconMessage, static_cast<WPARAM>(-1),
                            names::kRequestCode, SMTO_ABORTIFHUNG, kPokeTimeoutMs, &ignored);
}

void CActiveProtectionDlg::StartProtectionProgram() {
    const std::string install = facts_.install_folder;
    // This changes the current directory of the whole process, not only that of the program being
    // started.
    SetCurrentDirectoryA(install.c_str());
    // A program that cannot be started is not reported.
    StartProgram(install + names::kProtectionProgramFile.c_str());
}

// The :: qualifier calls the Windows Sleep rather than this member.
void CActiveProtectionDlg::Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

}  // namespace olvex
