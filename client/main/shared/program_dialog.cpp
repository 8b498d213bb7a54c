/*
 * Gives the program's dialogs one background colour from the string table, with one brush made
 * from it, and places management dialogs on the main window when they show.
 */
#include "client/main/shared/program_dialog.h"

#include "client/common/ui/dialog_layout.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/program_ids.h"

namespace olvex {

ProgramDialog::ProgramDialog(int template_id)
    : ui::Dialog(template_id),
      background_(ColorFromResource(IDS_DIALOG_BACKGROUND)),
      brush_(CreateSolidBrush(background_)) {}

HBRUSH ProgramDialog::OnControlColor(HDC dc, HWND control, UINT message) {
    switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
            SetBkColor(dc, background_);
            SetTextColor(dc, RGB(0, 0, 0));
            return brush_.get();
        default:
            // Edit controls, buttons and the other kinds get no brush from here.
            return nullptr;
    }
}

void ManagementDialog::OnShow(bool shown) {
    if (shown)
        ui::PlaceOnMainWindowCorner(handle());
}

}  // namespace olvex
