/*
 * Carries out the proxy dialog: the constructor ties the four edit fields' EN_CHANGE to a changed
 * flag, OnInitDialog fills the fields from the settings, OnOk checks the form and then clears,
 * refuses or saves, and OnCancel asks before dropping edits. filling_ is raised while OnInitDialog
 * writes the fields, so text the dialog puts there itself is never taken for a user's edit. Every
 * message box goes through Ask, which loads its text and caption from the program's string ids.
 */
#include "client/common/ui/proxy_dialog.h"

#include <utility>

#include "client/common/ansi_text.h"
#include "client/common/client_environment.h"
#include "client/common/message_boxes.h"
#include "client/common/proxy_form.h"
#include "client/common/ui/drawing.h"

namespace olvex::ui {

CProxyDlg::CProxyDlg(int template_id, CProxySettings& settings, std::string folder,
                     const ProxyDialogTexts& texts, HINSTANCE instance, std::string file_name)
    : Dialog(template_id, instance),
      settings_(settings),
      folder_(std::move(folder)),
      texts_(texts),
      file_name_(std::move(file_name)) {
    for (const int id : {kProxyHostId, kProxyPortId, kProxyAccountId, kProxyPasswordId}) {
        // EN_CHANGE also fires for SetItemText in OnInitDialog; filling_ keeps those fills from
        // counting as edits, so Cancel does not ask about changes the user never made.
        OnCommand(id, EN_CHANGE, [this] {
            if (!filling_)
                changed_ = true;
        });
    }
}

bool CProxyDlg::OnInitDialog() {
    filling_ = true;
    // The fields stay blank unless host and port are both set; an account or password is shown
    // only together with an address.
    if (!settings_.host().empty() && settings_.port() != 0) {
        SetItemText(kProxyHostId, FromAnsi(settings_.host()));
        SetItemText(kProxyPortId, std::to_wstring(settings_.port()));
        if (!settings_.account().empty())
            SetItemText(kProxyAccountId, FromAnsi(settings_.account()));
        if (!settings_.password().empty())
            SetItemText(kProxyPasswordId, FromAnsi(settings_.password()));
    }
    filling_ = false;
    // Host and port the system names cannot be changed here.
    EnableItem(kProxyHostId, !settings_.from_system());
    EnableItem(kProxyPortId, !settings_.from_system());
    // Cleared here so a dialog object that is run again starts with no pending change left from
    // its last run.
    changed_ = false;
    const std::wstring title = LoadText(texts_.title, instance());
    if (!title.empty())
        SetText(title);
    return true;
}

int CProxyDlg::Ask(UINT text_id, UINT style) const {
    return CurrentMessageBoxes().Show(handle(), LoadText(text_id, instance()),
                                      LoadText(texts_.caption, instance()), style);
}

void CProxyDlg::OnOk() {
    const ProxyFormCheck check =
        CheckProxyForm({ToAnsi(ItemText(kProxyHostId)), ToAnsi(ItemText(kProxyPortId)),
                        ToAnsi(ItemText(kProxyAccountId)), ToAnsi(ItemText(kProxyPasswordId))});
    switch (check.outcome) {
        case ProxyFormOutcome::kClear: {
            // A host and port that come from the system are left as they are; only the credentials
            // and the stored file are cleared.
            if (!settings_.from_system())
                settings_.SetProxy("", 0);
            settings_.SetCredentials("", "");
            // The store is deleted rather than saved empty; whether the delete succeeds is not
            // checked.
            DeleteFileA(JoinPath(folder_, file_name_).c_str());
            End(IDOK);
            return;
        }
        case ProxyFormOutcome::kNoAddress:
            Ask(texts_.no_address, MB_OK | MB_ICONEXCLAMATION);
            return;
        case ProxyFormOutcome::kInvalidAddress:
            Ask(InvalidAddressText(), MB_OK | MB_ICONEXCLAMATION);
            return;
        case ProxyFormOutcome::kBadPort:
            Ask(texts_.bad_port, MB_OK | MB_ICONEXCLAMATION);
            return;
        case ProxyFormOutcome::kSave:
            break;
    }
    // When the check flags a blank credential, any answer but Yes goes back to the dialog with
    // nothing stored.
    if (check.ask_about_blank_credential &&
        Ask(texts_.blank_credential, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // SetProxy can still refuse an address that passed the form check; then the invalid-address
    // message shows and the credentials are not set either.
    if (!settings_.from_system() && !settings_.SetProxy(check.host, check.port)) {
        Ask(InvalidAddressText(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    settings_.SetCredentials(check.account, check.password);
    settings_.Save(folder_, file_name_);  // a store that cannot be written is given up silently
    End(IDOK);
}

UINT CProxyDlg::InvalidAddressText() const {
    // A program that gives no invalid-address string (id 0) gets the no-address text instead.
    return texts_.invalid_address != 0 ? texts_.invalid_address : texts_.no_address;
}

void CProxyDlg::OnCancel() {
    if (changed_ && Ask(texts_.changes_lost, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    End(IDCANCEL);
}

}  // namespace olvex::ui
