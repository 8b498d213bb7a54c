// `CSoundOptionsDlg`, the Sound Options dialog (template 150): whether
// warnings and errors, and completed tasks, play a sound (the errorsound and
// donesound settings). OK takes the two choices; the settings file is
// written by whoever opened the dialog, at the latest when the program ends.
// With limited rights the choices show greyed and OK cannot be pressed.
#pragma once

#include "client/common/program_settings.h"
#include "client/main/shared/program_dialog.h"

namespace olvex {

class CSoundOptionsDlg : public ProgramDialog {
  public:
    // The settings are borrowed for the dialog's life; with limited rights
    // nothing can be changed.
    CSoundOptionsDlg(ProgramSettings& settings, bool limited_rights);

  protected:
    bool OnInitDialog() override;
    void OnOk() override;

  private:
    ProgramSettings& settings_;
    bool limited_rights_;
};

}  // namespace olvex
