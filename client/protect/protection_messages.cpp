/*
 * Shows the protection program's message boxes and words the failure texts they carry. The id form
 * loads its text and goes through the text form, which adds the shared caption. The unattended
 * form uses the unattended presenter, always with MB_OK and no owner.
 */
#include "client/protect/protection_messages.h"

#include "client/common/ansi_text.h"
#include "client/common/message_boxes.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/resource_values.h"
#include "client/protect/wakenor_resources.h"
#include "win/system_error_text.h"

namespace olvex::protect {

int ShowProtectionMessage(UINT text_id, UINT style, HWND owner) {
    return ShowProtectionMessageText(ui::LoadText(text_id), style, owner);
}

int ShowProtectionMessageText(const std::wstring& text, UINT style, HWND owner) {
    return CurrentMessageBoxes().Show(owner, text, ui::LoadText(IDS_MESSAGE_CAPTION), style);
}

void ShowUnattendedProtectionMessage(const std::wstring& text) {
    CurrentUnattendedMessageBoxes().Show(nullptr, text, ui::LoadText(IDS_MESSAGE_CAPTION), MB_OK);
}

std::wstring SystemErrorReason(DWORD error) {
    std::wstring result = win::SystemErrorText(error);
    // Trims any trailing mix of line breaks, spaces and full stops, so "Access is denied.\r\n"
    // becomes "Access is denied"; a text made only of these ends up empty.
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' ||
                               result.back() == L' ' || result.back() == L'.'))
        result.pop_back();
    return result;
}

std::wstring SharedFolderFailureText(DWORD error) {
    return error == 0 ? ui::LoadText(IDS_NO_PROGRAM_FILES) : SystemErrorReason(error);
}

void ShowSharedFolderFailure(DWORD error) {
    ShowProtectionMessageText(SharedFolderFailureText(error));
}

std::wstring ForeignEngineText(const std::string& dll) {
    return ui::FillInTexts(ui::LoadText(IDS_ENGINE_FOREIGN), {FromAnsi(dll)});
}

}  // namespace olvex::protect
