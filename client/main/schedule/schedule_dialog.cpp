/*
 * The Schedule dialog's window: it implements ScheduleView over its Win32 controls, converting
 * between the controller's ANSI strings and the controls' wide text, and forwards each control
 * notification to a ScheduleController. The handlers are registered in the constructor, but the
 * controller is created only in OnInitDialog, once the platform is known, and OnCancel copes with
 * a controller not yet made. Two process-wide overrides, one for the clock format and one for the
 * platform id, replace the locale and the program facts for every dialog opened while they are
 * set.
 */
#include "client/main/schedule/schedule_dialog.h"

#include <commctrl.h>

#include <string>

#include "client/common/ansi_text.h"
#include "client/common/message_boxes.h"
#include "client/main/schedule/schedule_dialog_ids.h"
#include "client/main/schedule/task_scan_scheduler.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/program_ids.h"

namespace olvex {
namespace {

// Function-local statics, so the overrides exist before first use and are shared by every dialog;
// an empty value means the locale or the program facts decide.
std::optional<bool>& ClockOverride() {
    static std::optional<bool> twenty_four_hours;
    return twenty_four_hours;
}

std::optional<unsigned long>& PlatformOverride() {
    static std::optional<unsigned long> platform;
    return platform;
}

// A set override wins over the platform id the program facts report.
DWORD PlatformId(const ProgramFacts& facts) {
    if (PlatformOverride())
        return *PlatformOverride();
    return facts.platform_id;
}

}  // namespace

// The hollow brush is a stock object; the grey one is created here and kept by the dialog for
// painting the account and password boxes.
CScheduleDlg::CScheduleDlg(const ProgramFacts& facts, const Messenger& messages)
    : ManagementDialog(IDD_SCHEDULE),
      facts_(facts),
      messages_(messages),
      m_brHollow(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))),
      m_brGrey(CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0))) {
    OnClicked(IDC_SCHEDULE_NEW, [this] { controller_->ScheduleScan(true); });
    OnClicked(IDC_SCHEDULE_THIS_USER, [this] { controller_->OnThisUser(); });
    OnClicked(IDC_SCHEDULE_CURRENT_USER, [this] { controller_->OnCurrentUser(); });
    OnClicked(IDC_SCHEDULE_DELETE, [this] { controller_->DeleteSelectedScan(); });
    // A date-time change returns 0 after marking the settings changed; changes of the action
    // buttons and of the account and password text below are marked the same way, so MayClose can
    // ask before they are lost.
    OnNotify(IDC_SCHEDULE_TIME, DTN_DATETIMECHANGE, [this](NMHDR&) {
        controller_->SettingChanged();
        return 0;
    });
    for (const int id : {IDC_SCHEDULE_QUARANTINE, IDC_SCHEDULE_LOG_ONLY})
        OnClicked(id, [this] { controller_->SettingChanged(); });
    for (const int id : {IDC_SCHEDULE_ACCOUNT, IDC_SCHEDULE_PASSWORD})
        OnCommand(id, EN_CHANGE, [this] { controller_->SettingChanged(); });
    OnClicked(IDC_SCHEDULE_APPLY, [this] { controller_->ApplyEdits(); });
    OnCommand(IDC_SCHEDULE_LIST, LBN_SELCHANGE, [this] { controller_->OnScanListSelChange(); });
    OnCommand(IDC_SCHEDULE_LIST, LBN_SELCANCEL, [this] { controller_->OnScanListSelCancel(); });
    OnClicked(IDC_SCHEDULE_EDIT, [this] { controller_->OnEditScan(); });
}

CScheduleDlg::~CScheduleDlg() = default;

void CScheduleDlg::OverrideClock(std::optional<bool> twenty_four_hours) {
    ClockOverride() = twenty_four_hours;
}

void CScheduleDlg::OverridePlatform(std::optional<unsigned long> platform_id) {
    PlatformOverride() = platform_id;
}

bool CScheduleDlg::OnInitDialog() {
    // Only the NT platform id counts as the NT family; any other id, including an overriding one,
    // disables the run-as choice below.
    const bool nt_family = PlatformId(facts_) == VER_PLATFORM_WIN32_NT;
    ScheduleView& view = *this;
    // The controller is made before any control is touched, over the scheduler factory current at
    // this moment.
    controller_ = std::make_unique<ScheduleController>(view, CurrentScanSchedulerFactory(),
                                                       facts_.install_folder, nt_family);
    CreateFonts();
    ApplyFonts();
    // The defaults match a new scan: log only, run as the current user.
    CheckItem(IDC_SCHEDULE_LOG_ONLY, true);
    CheckItem(IDC_SCHEDULE_CURRENT_USER, true);
    // The scheduler takes no longer account or password.
    SendMessageW(Item(IDC_SCHEDULE_ACCOUNT), EM_LIMITTEXT, kMaxAccount, 0);
    SendMessageW(Item(IDC_SCHEDULE_PASSWORD), EM_LIMITTEXT, kMaxPassword, 0);
    SetTimeFormat();
    // Without the NT family, the run-as choice and its account and password boxes stay disabled
    // for the dialog's life.
    if (!nt_family) {
        for (const int id :
             {IDC_SCHEDULE_RUN_AS_LABEL, IDC_SCHEDULE_CURRENT_USER, IDC_SCHEDULE_THIS_USER,
              IDC_SCHEDULE_ACCOUNT_LABEL, IDC_SCHEDULE_PASSWORD_LABEL, IDC_SCHEDULE_ACCOUNT,
              IDC_SCHEDULE_PASSWORD})
            EnableItem(id, false);
    }
    // Delete and Edit wait for a list selection.
    EnableItem(IDC_SCHEDULE_DELETE, false);
    EnableItem(IDC_SCHEDULE_EDIT, false);
    // When listing fails, true is returned without moving the focus; otherwise FocusOk moves it to
    // the Cancel button and false is returned.
    if (!controller_->FillScanList())
        return true;
    FocusOk();
    return false;
}

void CScheduleDlg::CreateFonts() {
    // Both fonts are sized in points for this window's device context, with face and size taken
    // from resource strings.
    const win::UniqueWindowDc dc = win::GetWindowDc(handle());
    m_fontTitle = ui::CreatePointFontFromResources(IDS_TITLE_FONT_FACE, IDS_TITLE_FONT_SIZE,
                                                   FW_BOLD, false, dc.get());
    m_fontText = ui::CreatePointFontFromResources(IDS_HEADING_FONT_FACE, IDS_HEADING_FONT_SIZE,
                                                  FW_NORMAL, false, dc.get());
}

void CScheduleDlg::ApplyFonts() {
    // A font that could not be made is skipped, leaving those controls in the dialog's own font.
    if (m_fontTitle)
        SendMessageW(Item(IDC_SCHEDULE_TITLE), WM_SETFONT,
                     reinterpret_cast<WPARAM>(m_fontTitle.get()), TRUE);
    if (!m_fontText)
        return;
    for (const int id :
         {IDCANCEL, IDC_SCHEDULE_LIST_GROUP, IDC_SCHEDULE_LIST_TEXT, IDC_SCHEDULE_LIST,
          IDC_SCHEDULE_NEW_GROUP, IDC_SCHEDULE_TIME_LABEL, IDC_SCHEDULE_TIME,
          IDC_SCHEDULE_ACTION_LABEL, IDC_SCHEDULE_QUARANTINE, IDC_SCHEDULE_LOG_ONLY,
          IDC_SCHEDULE_RUN_AS_LABEL, IDC_SCHEDULE_CURRENT_USER, IDC_SCHEDULE_THIS_USER,
          IDC_SCHEDULE_ACCOUNT_LABEL, IDC_SCHEDULE_ACCOUNT, IDC_SCHEDULE_PASSWORD_LABEL,
          IDC_SCHEDULE_PASSWORD})
        SendMessageW(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(m_fontText.get()), TRUE);
}

void CScheduleDlg::SetTimeFormat() {
    bool twenty_four_hours = false;
    // LOCALE_ITIME is "0" for a 12-hour clock and "1" for 24 hours; the buffer starts zeroed, so a
    // failed call leaves it empty and gives the 24-hour format. The date-time control then shows
    // 20:30 either as 08:30 PM or as 20:30.
    if (ClockOverride()) {
        twenty_four_hours = *ClockOverride();
    } else {
        char clock[4] = {};
        GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, clock, sizeof(clock));
        twenty_four_hours = clock[0] != '0';
    }
    SendMessageW(Item(IDC_SCHEDULE_TIME), DTM_SETFORMATW, 0,
                 reinterpret_cast<LPARAM>(twenty_four_hours ? L"HH:mm" : L"hh:mm tt"));
}

void CScheduleDlg::OnCancel() {
    if (controller_ == nullptr || controller_->MayClose())
        End(IDCANCEL);
}

HBRUSH CScheduleDlg::OnControlColor(HDC dc, HWND control, UINT message) {
    // The base class's brush is returned for every control not handled below; the text background
    // is made transparent while the title control exists.
    HBRUSH brush = ManagementDialog::OnControlColor(dc, control, message);
    if (Item(IDC_SCHEDULE_TITLE) != nullptr)
        SetBkMode(dc, TRANSPARENT);
    const int id = GetDlgCtrlID(control);
    if (id == IDC_SCHEDULE_TITLE) {
        SetTextColor(dc, ColorFromResource(IDS_HEADING_COLOUR));
        return m_brHollow;
    }
    // While the current user is chosen, the account and password boxes are painted grey; the
    // colour changes only when these controls repaint, as Redraw makes them.
    if (IsItemChecked(IDC_SCHEDULE_CURRENT_USER) &&
        (id == IDC_SCHEDULE_ACCOUNT || id == IDC_SCHEDULE_PASSWORD)) {
        SetTextColor(dc, ColorFromResource(IDS_SCHEDULE_GREY_TEXT_COLOUR));
        SetBkColor(dc, ColorFromResource(IDS_OWN_PAGE_COLOUR));
        return m_brGrey.get();
    }
    return brush;
}

void CScheduleDlg::ShowMessage(int text_id, int sound_kind) {
    messages_.ShowMessage(static_cast<UINT>(text_id), sound_kind);
}

void CScheduleDlg::ShowMessageText(const std::string& text, int sound_kind) {
    messages_.ShowMessageText(FromAnsi(text), sound_kind);
}

// Questions load the table string and show a Yes/No box titled with the product name; only Yes
// returns true.
bool CScheduleDlg::Ask(int text_id) {
    return AskText(Text(text_id));
}

bool CScheduleDlg::AskText(const std::string& text) {
    return CurrentMessageBoxes().Show(handle(), FromAnsi(text), ui::LoadText(IDS_PRODUCT_NAME),
                                      MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::string CScheduleDlg::Text(int text_id) {
    return AnsiResourceText(static_cast<UINT>(text_id));
}

TimeOfDay CScheduleDlg::ChosenTime() {
    // The time starts zeroed, so a failed read gives 0:00.
    SYSTEMTIME time{};
    SendMessageW(Item(IDC_SCHEDULE_TIME), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return {time.wHour, time.wMinute};
}

std::string CScheduleDlg::FormatTime(const TimeOfDay& time) {
    // Today's date carries the chosen hour and minute, so the locale formats a real time of day;
    // seconds are dropped, and a failed call returns an empty string.
    SYSTEMTIME when{};
    GetLocalTime(&when);
    when.wHour = static_cast<WORD>(time.hour);
    when.wMinute = static_cast<WORD>(time.minute);
    when.wSecond = 0;
    char text[kMaxTimeText + 1] = {};
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, text, sizeof(text));
    return text;
}

bool CScheduleDlg::QuarantineChosen() {
    return IsItemChecked(IDC_SCHEDULE_QUARANTINE);
}

bool CScheduleDlg::CurrentUserChosen() {
    return IsItemChecked(IDC_SCHEDULE_CURRENT_USER);
}

std::string CScheduleDlg::AccountText() {
    return ToAnsi(ItemText(IDC_SCHEDULE_ACCOUNT));
}

std::string CScheduleDlg::PasswordText() {
    return ToAnsi(ItemText(IDC_SCHEDULE_PASSWORD));
}

std::string CScheduleDlg::LogonName() {
    // A failed lookup, such as a name longer than the buffer, gives an empty name.
    char name[128] = {};
    DWORD size = sizeof(name);
    if (!GetUserNameA(name, &size))
        return {};
    return name;
}

LocalDate CScheduleDlg::Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

void CScheduleDlg::SetTime(const TimeOfDay& time) {
    // The date-time control gets today's date with the given time, marked valid, with seconds and
    // milliseconds at zero.
    SYSTEMTIME when{};
    GetLocalTime(&when);
    when.wHour = static_cast<WORD>(time.hour);
    when.wMinute = static_cast<WORD>(time.minute);
    when.wSecond = 0;
    when.wMilliseconds = 0;
    SendMessageW(Item(IDC_SCHEDULE_TIME), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&when));
}

void CScheduleDlg::SetQuarantine(bool quarantine) {
    // Both buttons of each pair are set, so exactly one of them is checked after a job is shown.
    CheckItem(IDC_SCHEDULE_QUARANTINE, quarantine);
    CheckItem(IDC_SCHEDULE_LOG_ONLY, !quarantine);
}

void CScheduleDlg::SetCurrentUser(bool current_user) {
    CheckItem(IDC_SCHEDULE_CURRENT_USER, current_user);
    CheckItem(IDC_SCHEDULE_THIS_USER, !current_user);
}

void CScheduleDlg::SetAccountText(const std::string& account) {
    SetItemText(IDC_SCHEDULE_ACCOUNT, FromAnsi(account));
}

void CScheduleDlg::ClearAccountAndPassword() {
    SetItemText(IDC_SCHEDULE_ACCOUNT, L"");
    SetItemText(IDC_SCHEDULE_PASSWORD, L"");
}

int CScheduleDlg::SelectedEntry() {
    const LRESULT selected = SendMessageW(Item(IDC_SCHEDULE_LIST), LB_GETCURSEL, 0, 0);
    // LB_ERR stands for no selection here and is mapped to the -1 that ScheduleView expects.
    return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

std::string CScheduleDlg::EntryText(int index) {
    const HWND list = Item(IDC_SCHEDULE_LIST);
    // An index outside the list gives LB_ERR and an empty text; the buffer holds one more
    // character for the terminator and is then cut to the length copied.
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
    return ToAnsi(text);
}

int CScheduleDlg::EntryCount() {
    const LRESULT count = SendMessageW(Item(IDC_SCHEDULE_LIST), LB_GETCOUNT, 0, 0);
    // A failed count reads as an empty list.
    return count == LB_ERR ? 0 : static_cast<int>(count);
}

void CScheduleDlg::AppendEntry(const std::string& text) {
    // Inserted at the end: the list keeps the scheduler's order.
    const std::wstring wide = FromAnsi(text);
    SendMessageW(Item(IDC_SCHEDULE_LIST), LB_INSERTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(wide.c_str()));
}

void CScheduleDlg::DeleteEntry(int index) {
    SendMessageW(Item(IDC_SCHEDULE_LIST), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void CScheduleDlg::SelectEntry(int index) {
    SendMessageW(Item(IDC_SCHEDULE_LIST), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CScheduleDlg::EnableControl(int id, bool enable) {
    EnableItem(id, enable);
}

void CScheduleDlg::FocusOk() {
    // With TRUE, the handle in wParam names the control to focus, here the Cancel button.
    SendMessageW(handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
}

void CScheduleDlg::Redraw() {
    // Invalidates and erases the dialog and all its children, so each control repaints and
    // OnControlColor picks its colours again.
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace olvex
