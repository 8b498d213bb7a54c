#include "client/main/shared/message_dialog.h"

#include <utility>

#include "client/common/ui/drawing.h"
#include "client/common/ui/system_seams.h"
#include "client/main/shared/message_dialog_ids.h"
#include "client/main/shared/message_rules.h"

namespace olvex {

CMessageDlg::CMessageDlg(std::wstring text, int sound_kind, const ProgramSettings& settings)
    : ProgramDialog(IDD_MESSAGE),
      text_(std::move(text)),
      sound_kind_(sound_kind),
      settings_(settings) {}

CMessageDlg::CMessageDlg(UINT string_id, int sound_kind, const ProgramSettings& settings)
    : CMessageDlg(ui::LoadText(string_id), sound_kind, settings) {}

bool CMessageDlg::OnInitDialog() {
    SetItemText(IDC_MESSAGE_TEXT, text_);
    // Played without waiting, so the dialog shows at once.
    const wchar_t* sound = MessageSoundFile(sound_kind_, settings_.errorsound, settings_.donesound);
    if (sound != nullptr)
        ui::CurrentSoundPlayer().PlayFile(sound);
    return true;
}

}  // namespace olvex
