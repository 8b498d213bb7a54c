// `CQuarantineQuestionDlg`, the question before Manage Quarantine's Restore
// or Delete (template 148): what it will do in a line or two, then
// everything it touches in a list that scrolls (the sessions, and for a
// Restore every place it writes; a long place wraps inside the list), then
// the note of what cannot be undone or what stays, and Yes and No. Esc and
// the title bar's close answer No.
#pragma once

#include <windows.h>

#include <string>

#include "client/main/shared/program_dialog.h"

namespace olvex {

class CQuarantineQuestionDlg : public ProgramDialog {
  public:
    // The list is CR LF text; default_yes makes Yes the button that Enter
    // presses and that has the focus, else No.
    CQuarantineQuestionDlg(std::wstring lead, std::wstring list, std::wstring note,
                           bool default_yes);

  protected:
    bool OnInitDialog() override;
    void OnCancel() override { End(IDNO); }

  private:
    std::wstring lead_;
    std::wstring list_;
    std::wstring note_;
    bool default_yes_;
};

}  // namespace olvex
