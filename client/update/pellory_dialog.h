// The updater's main window (names::kUpdaterTitle): Check Now, how
// automatic updates behave (saved at once in "qzv5upd.ini") and the proxy.
#pragma once

#include <windows.h>

#include "client/common/ui/dialog.h"
#include "client/common/ui/drawing.h"
#include "client/update/updater_options.h"
#include "win/unique.h"

namespace olvex {

class CPelloryApp;

class CPelloryDlg : public ui::Dialog {
  public:
    explicit CPelloryDlg(CPelloryApp& app);

  protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    HBRUSH OnControlColor(HDC dc, HWND control, UINT message) override;
    void OnDestroy() override;

  private:
    void SetProcedure(UpdateProcedure procedure);
    void OnCheckNow();
    void OnConfigureProxy();

    CPelloryApp& app_;
    UpdaterSettings settings_;
    win::UniqueFont headline_font_;
    win::UniqueBrush background_;
    COLORREF headline_colour_ = RGB(51, 102, 153);
    win::UniqueIcon big_icon_;
    win::UniqueIcon small_icon_;
    bool saved_ = false;
};

}  // namespace olvex
