/*
 * Shows a text-file error as an exclamation box with OK, through the running ClientApplication if
 * any, otherwise with the product title; an empty error shows nothing and returns 0.
 */
#include "client/common/ui/file_error_box.h"

#include <string>

#include "client/common/ansi_text.h"
#include "client/common/client_application.h"
#include "client/common/message_boxes.h"

namespace olvex::ui {

int ShowFileErrorBox(const TextFileError& error, HWND owner) {
    if (!error)
        return 0;
    const std::wstring text = FromAnsi(error.Describe());
    constexpr UINT kStyle = MB_OK | MB_ICONEXCLAMATION;
    if (const ClientApplication* app = ClientApplication::Current())
        return app->MessageBoxText(text, kStyle, owner);
    return CurrentMessageBoxes().Show(owner, text, kProductTitle, kStyle);
}

}  // namespace olvex::ui
