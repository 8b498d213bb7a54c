/*
 * Holds one process-wide dialog background colour, text colour and solid brush, set once by
 * SetDialogBackground and then handed back for each dialog, static, button and message-box colour
 * message.
 */
#include "client/protect/dialog_colours.h"

#include <optional>

#include "client/common/ui/drawing.h"

namespace olvex::protect {
namespace {

struct Colours {
    COLORREF background;
    COLORREF text;
    win::UniqueBrush brush;
};

// A function-local static, empty until SetDialogBackground runs, and shared by every caller in the
// process.
std::optional<Colours>& ProgramColours() {
    static std::optional<Colours> colours;
    return colours;
}

}  // namespace

void SetDialogBackground(COLORREF background, COLORREF text) {
    // A later call replaces the colours and the brush that were stored before.
    ProgramColours().emplace(
        Colours{background, text, win::UniqueBrush(CreateSolidBrush(background))});
}

HBRUSH DialogBackgroundBrush(HDC dc, UINT message) {
    const auto& colours = ProgramColours();
    // Before any colours are set, null leaves the system's default painting in place.
    if (!colours)
        return nullptr;
    switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORMSGBOX:
            SetBkColor(dc, colours->background);
            SetTextColor(dc, colours->text);
            return colours->brush.get();
        // Other colour messages, such as those for edits and list boxes, keep their default
        // painting.
        default:
            return nullptr;
    }
}

}  // namespace olvex::protect
