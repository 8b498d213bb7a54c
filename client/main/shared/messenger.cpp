/*
 * Opens the Message dialog modally with the borrowed settings and plays DONE.WAV when donesound is
 * set. When the product data folder cannot be made, it shows a warning instead.
 */
#include "client/main/shared/messenger.h"

#include "client/common/client_environment.h"
#include "client/common/start_up.h"
#include "client/common/ui/system_seams.h"
#include "client/main/shared/message_dialog.h"
#include "client/main/shared/program_ids.h"

namespace olvex {

void Messenger::ShowMessage(UINT string_id, int sound_kind, HWND owner) const {
    // The dialog lasts only until RunModal returns, so the settings are read again for each
    // message.
    CMessageDlg(string_id, sound_kind, settings_).RunModal(owner);
}

void Messenger::ShowMessageText(const std::wstring& text, int sound_kind, HWND owner) const {
    CMessageDlg(text, sound_kind, settings_).RunModal(owner);
}

void Messenger::PlayDoneSound() const {
    if (settings_.donesound)
        ui::CurrentSoundPlayer().PlayFile(L"DONE.WAV");
}

std::optional<std::string> Messenger::ProductDataFolderOrWarn() const {
    const ProductFolder folder = MakeProductDataFolder();
    if (folder)
        return folder.path;
    // The folder error picks one of three string ids. A warning plays ALARM.WAV when errorsound is
    // on.
    ShowMessage(ProductFolderMessage(
                    folder.error, {IDS_NO_APPDATA_FOLDER, IDS_COMPANY_FOLDER, IDS_PRODUCT_FOLDER}),
                kSoundWarning);
    return std::nullopt;
}

}  // namespace olvex
