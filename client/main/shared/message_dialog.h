// `CMessageDlg`, the main program's own Message dialog (template 151): every
// warning, error and completion notice of the program is shown in it, so
// that it can play a sound as it opens: "ALARM.WAV" with warnings and errors
// when errorsound is on, "DONE.WAV" when a task completes and donesound is
// on. Opened through the Messenger (messenger.h), from any thread; off the
// user-interface thread it has no owner.
#pragma once

#include <windows.h>

#include <string>

#include "client/common/program_settings.h"
#include "client/main/shared/program_dialog.h"

namespace olvex {

class CMessageDlg : public ProgramDialog {
  public:
    // The settings are borrowed: their sound choices are read as it opens.
    CMessageDlg(std::wstring text, int sound_kind, const ProgramSettings& settings);
    CMessageDlg(UINT string_id, int sound_kind, const ProgramSettings& settings);

  protected:
    bool OnInitDialog() override;

  private:
    // Makes the dialog as large as its text needs, so that all of it shows:
    // taller, then wider, up to what the screen holds; beyond that the text
    // scrolls.
    void FitText();
    // The text is drawn here, where it was laid out (the control is owner
    // drawn).
    void DrawMessageText(const DRAWITEMSTRUCT& item);

    std::wstring text_;
    int sound_kind_;
    const ProgramSettings& settings_;
};

}  // namespace olvex
