// `Messenger`, how the pages and dialogs tell the user something: the
// program's Message dialog (message_dialog.h), with the sound the settings
// ask for, and the program's message boxes. From any thread; off the
// user-interface thread a message has no owner.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "client/common/client_application.h"
#include "client/common/engine/engine_session.h"
#include "client/common/program_settings.h"
#include "client/main/shared/message_rules.h"

namespace olvex {

class Messenger {
  public:
    // Both are borrowed for the messenger's life; the settings are read as
    // each message opens, so a changed sound choice counts at once.
    Messenger(const ClientApplication& application, const ProgramSettings& settings)
        : application_(application), settings_(settings) {}

    // The Message dialog with a text of the string table or a given one and a
    // sound kind (message_rules.h); returns once the user has closed it.
    void ShowMessage(UINT string_id, int sound_kind, HWND owner = nullptr) const;
    void ShowMessageText(const std::wstring& text, int sound_kind, HWND owner = nullptr) const;
    // An engine-failure message of the string table with the object's last
    // error, as a warning.
    template <typename Interface>
    void ShowEngineFailure(UINT format_id, Interface* object) const {
        ShowMessageText(EngineFailureText(application_.LoadResourceString(format_id), object),
                        kSoundWarning);
    }
    // A message box of the string table with the product's title; the button
    // pressed.
    int MessageBoxFromResource(UINT id, UINT style, HWND owner = nullptr) const {
        return application_.MessageBoxFromResource(id, style, owner);
    }
    // The same with a text made from the string table's.
    int MessageBoxText(const std::wstring& text, UINT style, HWND owner = nullptr) const {
        return application_.MessageBoxText(text, style, owner);
    }

    // DONE.WAV, when the settings ask for a sound as a task completes.
    void PlayDoneSound() const;

    // The product's data folder (with its final backslash), made when missing;
    // when it cannot be made, shows why (a warning) and gives nothing.
    std::optional<std::string> ProductDataFolderOrWarn() const;

  private:
    const ClientApplication& application_;
    const ProgramSettings& settings_;
};

}  // namespace olvex
