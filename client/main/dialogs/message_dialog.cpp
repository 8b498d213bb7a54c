/*
 * Shows a modal message whose text comes either directly or from a string resource. When the
 * dialog opens, it plays a sound chosen from the message's sound kind and the app's errorsound and
 * donesound settings. The app's two ShowMessage methods build one on the stack and run it.
 */
#include "client/main/dialogs/message_dialog.h"

#include <utility>

#include "client/common/ui/drawing.h"
#include "client/common/ui/system_seams.h"
#include "client/main/app/gorsewatch5_app.h"
#include "client/main/dialogs/message_dialog_ids.h"
#include "client/main/dialogs/message_rules.h"

namespace olvex {

CMessageDlg::CMessageDlg(std::wstring text, int sound_kind)
    : ProgramDialog(IDD_MESSAGE), text_(std::move(text)), sound_kind_(sound_kind) {}

CMessageDlg::CMessageDlg(UINT string_id, int sound_kind)
    : CMessageDlg(ui::LoadText(string_id), sound_kind) {}

bool CMessageDlg::OnInitDialog() {
    SetItemText(IDC_MESSAGE_TEXT, text_);
    CGorsewatch5App* app = CGorsewatch5App::Current();
    // Without a current app there are no settings to read, so the text shows silently.
    if (app == nullptr)
        return true;
    // Played without waiting, so the dialog shows at once.
    const wchar_t* sound =
        MessageSoundFile(sound_kind_, app->settings().errorsound, app->settings().donesound);
    // A null file means this kind, under these settings, plays nothing.
    if (sound != nullptr)
        ui::CurrentSoundPlayer().PlayFile(sound);
    return true;
}

void CGorsewatch5App::ShowMessage(UINT string_id, int sound_kind) {
    CMessageDlg(string_id, sound_kind).RunModal();
}

void CGorsewatch5App::ShowMessageText(const std::wstring& text, int sound_kind) {
    CMessageDlg(text, sound_kind).RunModal();
}

}  // namespace olvex
