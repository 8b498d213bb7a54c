/*
 * Shows the two sound choices as check boxes from the settings and, on OK, writes them back as 1
 * or 0. With limited rights the boxes and OK are disabled and nothing is written back.
 */
#include "client/main/dialogs/sound_options_dialog.h"

#include "client/main/dialogs/sound_options_dialog_ids.h"

namespace olvex {

CSoundOptionsDlg::CSoundOptionsDlg(ProgramSettings& settings, bool limited_rights)
    : ProgramDialog(IDD_SOUND_OPTIONS), settings_(settings), limited_rights_(limited_rights) {}

bool CSoundOptionsDlg::OnInitDialog() {
    // Any nonzero stored value shows as ticked.
    CheckItem(IDC_SOUND_ERRORS, settings_.errorsound != 0);
    CheckItem(IDC_SOUND_DONE, settings_.donesound != 0);
    if (limited_rights_) {
        EnableItem(IDC_SOUND_ERRORS, false);
        EnableItem(IDC_SOUND_DONE, false);
        EnableItem(IDOK, false);
    }
    return true;
}

void CSoundOptionsDlg::OnOk() {
    // Enter still reaches OK while it is disabled: refused as a cancel.
    if (limited_rights_) {
        End(IDCANCEL);
        return;
    }
    settings_.errorsound = IsItemChecked(IDC_SOUND_ERRORS) ? 1 : 0;
    settings_.donesound = IsItemChecked(IDC_SOUND_DONE) ? 1 : 0;
    End(IDOK);
}

}  // namespace olvex
