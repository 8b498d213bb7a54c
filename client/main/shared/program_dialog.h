// The base of the main program's own dialogs: the dialog background and
// static texts in the program's dialog colours (a white background from
// string 235, black text), as the whole program sets them at start-up.
#pragma once

#include <windows.h>

#include <string>

#include "client/common/ui/dialog.h"
#include "client/common/ui/drawing.h"

namespace olvex {

class ProgramDialog : public ui::Dialog {
  public:
    explicit ProgramDialog(int template_id);

  protected:
    HBRUSH OnControlColor(HDC dc, HWND control, UINT message) override;

  private:
    COLORREF background_;
    win::UniqueBrush brush_;
};

// A management dialog: placed on the main window's top-left corner when it
// shows, as every management dialog of the program is.
class ManagementDialog : public ProgramDialog {
  public:
    using ProgramDialog::ProgramDialog;

  protected:
    void OnShow(bool shown) override;
};

// The Active Protection settings dialog as the pages see it: while the
// configuration page has it open, the home page's timer keeps its status
// text, its start/stop button and its stopped flag current.
class ProtectionSettingsDialog : public ManagementDialog {
  public:
    using ManagementDialog::ManagementDialog;

    // The status text, the button's text and whether protection is stopped
    // (the button then starts it); shown at once when the dialog is open.
    virtual void SetProtectionState(const std::wstring& status, const std::wstring& button,
                                    bool stopped) = 0;
};

}  // namespace olvex
