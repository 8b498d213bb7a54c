/*
 * The updater's main window. The constructor wires each button and two registered messages to
 * handlers. OnInitDialog loads the icons, colours, headline font and saved settings into the radio
 * buttons, and disables every control in a restricted run. Each radio click stores its procedure
 * in settings_ and saves it at once. Check Now runs the download window modally and moves
 * last_update only when its check completed. OnCancel and OnDestroy both save settings_, and
 * saved_ keeps the second from saving again.
 */
#include "client/update/pellory_dialog.h"

#include "client/common/program_names.h"
#include "client/common/ui/client_proxy_dialog.h"
#include "client/update/pellory_app.h"
#include "client/update/pellory_resources.h"
#include "client/update/update_download_dialog.h"
#include "win/unique.h"

namespace olvex {

CPelloryDlg::CPelloryDlg(CPelloryApp& app) : Dialog(IDD_PELLORY), app_(app) {
    OnClicked(IDC_CHECK_NOW, [this] { OnCheckNow(); });
    OnClicked(IDC_CONFIGURE_PROXY, [this] { OnConfigureProxy(); });
    OnClicked(IDC_PROC_AUTOMATIC, [this] { SetProcedure(UpdateProcedure::kInstallAutomatically); });
    OnClicked(IDC_PROC_NOTIFY, [this] { SetProcedure(UpdateProcedure::kNotifyFirst); });
    OnClicked(IDC_PROC_MANUAL, [this] { SetProcedure(UpdateProcedure::kManualOnly); });
    // Sent by the main program to a running updater.
    OnMessage(names::kComeToFrontMessage, [this](WPARAM, LPARAM) -> LRESULT {
        ShowWindow(handle(), SW_SHOWNORMAL);
        SetForegroundWindow(handle());
        SetFocus(handle());
        return 0;
    });
    // The request to start checking: the window stays as it is.
    OnMessage(names::kUpdaterCheckMessage, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

bool CPelloryDlg::OnInitDialog() {
    // The icons stay in members until OnDestroy, because WM_SETICON leaves their handles owned by
    // the caller.
    big_icon_.reset(static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(IDI_PELLORY),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), 0)));
    small_icon_.reset(static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(IDI_PELLORY),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), 0)));
    SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.get()));
    SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
    SetText(app_.Text(IDS_MAIN_TITLE));
    SetWindowPos(handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // Each colour falls back to the given RGB value when the string table gives none.
    background_.reset(CreateSolidBrush(
        ui::ColorFromResource(IDS_BACKGROUND_COLOUR, RGB(255, 255, 255), instance())));
    headline_colour_ = ui::ColorFromResource(IDS_HEADLINE_COLOUR, RGB(51, 102, 153), instance());
    headline_font_ =
        ui::CreatePointFontFromResources(IDS_FONT_FACE, IDS_FONT_POINTS, FW_NORMAL, false,
                                         win::GetWindowDc(handle()).get(), instance());
    // Without a created font, the two headlines keep the dialog's own font.
    for (const int id : {IDC_HEADLINE, IDC_HEADLINE_OPTIONS}) {
        if (headline_font_)
            SendMessageW(Item(id), WM_SETFONT, reinterpret_cast<WPARAM>(headline_font_.get()),
                         TRUE);
    }

    settings_ = app_.LoadSettings(handle());
    // Any procedure that is neither automatic nor manual checks Notify, so an unknown stored value
    // still shows a choice.
    const int radio = settings_.procedure == UpdateProcedure::kInstallAutomatically
                          ? IDC_PROC_AUTOMATIC
                      : settings_.procedure == UpdateProcedure::kManualOnly ? IDC_PROC_MANUAL
                                                                            : IDC_PROC_NOTIFY;
    // CheckRadioButton clears every other button in the IDC_PROC_AUTOMATIC..IDC_PROC_MANUAL range,
    // so IDC_PROC_NOTIFY's ID must lie between those two.
    CheckRadioButton(handle(), IDC_PROC_AUTOMATIC, IDC_PROC_MANUAL, radio);
    if (app_.restricted()) {
        for (const int id : {IDC_CHECK_NOW, IDC_CONFIGURE_PROXY, IDC_PROC_AUTOMATIC,
                             IDC_PROC_NOTIFY, IDC_PROC_MANUAL})
            EnableItem(id, false);
    }
    return true;
}

HBRUSH CPelloryDlg::OnControlColor(HDC dc, HWND control, UINT message) {
    // With no brush, a null return leaves painting to the default handling.
    if (!background_)
        return nullptr;
    // Edit and list controls keep the system's colours.
    if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX)
        return nullptr;
    const int id = GetDlgCtrlID(control);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(
        dc, id == IDC_HEADLINE || id == IDC_HEADLINE_OPTIONS ? headline_colour_ : RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    return background_.get();
}

void CPelloryDlg::SetProcedure(UpdateProcedure procedure) {
    settings_.procedure = procedure;
    app_.SaveSettings(settings_, handle());
}

void CPelloryDlg::OnCheckNow() {
    // This guard also covers a click that arrives without the button, for example a posted
    // WM_COMMAND.
    if (app_.restricted())
        return;
    CUpdateDownloadDlg dialog(app_, DownloadRunKind::kCheckNow, false);
    dialog.RunModal(handle());
    // Only the in-memory copy moves here; the file gets the time when the window closes and saves
    // settings_.
    if (dialog.completed())
        settings_.last_update = CPelloryApp::Now();
    // Applying: this window stays for the update utility to close. It
    // starts again only the programs whose windows it found, so closing
    // here first would leave the user without the updater afterwards.
}

void CPelloryDlg::OnConfigureProxy() {
    // The title search spans all processes, so at most one proxy window is open at a time.
    if (FindWindowA(nullptr, names::kProxyTitle.c_str()) != nullptr || app_.restricted())
        return;
    // Reloading first shows a proxy that was saved elsewhere since the last load.
    app_.proxy_settings().Load(app_.install_folder(), names::kProxySettingsFile.view());
    ui::CProxyDlg dialog(IDD_PROXY, app_.proxy_settings(), app_.install_folder(),
                         ui::ClientProxyDialogTexts());
    dialog.RunModal(handle());
}

void CPelloryDlg::OnCancel() {
    app_.SaveSettings(settings_, handle());
    saved_ = true;
    End(IDCANCEL);
}

void CPelloryDlg::OnDestroy() {
    // This covers closing paths that never pass through OnCancel.
    if (!saved_)
        app_.SaveSettings(settings_, handle());
    saved_ = true;
    big_icon_.reset();
    small_icon_.reset();
}

}  // namespace olvex
