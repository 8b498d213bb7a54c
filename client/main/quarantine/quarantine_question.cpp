#include "client/main/quarantine/quarantine_question.h"

#include <utility>

#include "client/main/quarantine/quarantine_dialog_ids.h"

namespace olvex {

CQuarantineQuestionDlg::CQuarantineQuestionDlg(std::wstring lead, std::wstring list,
                                               std::wstring note, bool default_yes)
    : ProgramDialog(IDD_QUARANTINE_QUESTION),
      lead_(std::move(lead)),
      list_(std::move(list)),
      note_(std::move(note)),
      default_yes_(default_yes) {
    OnClicked(IDYES, [this] { End(IDYES); });
    OnClicked(IDNO, [this] { End(IDNO); });
}

bool CQuarantineQuestionDlg::OnInitDialog() {
    SetItemText(IDC_QUARANTINE_QUESTION_LEAD, lead_);
    SetItemText(IDC_QUARANTINE_QUESTION_LIST, list_);
    SetItemText(IDC_QUARANTINE_QUESTION_NOTE, note_);
    const int chosen = default_yes_ ? IDYES : IDNO;
    const int other = default_yes_ ? IDNO : IDYES;
    SendMessageW(handle(), DM_SETDEFID, static_cast<WPARAM>(chosen), 0);
    SendMessageW(Item(other), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendMessageW(Item(chosen), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The answer has the focus, not the list: Enter answers at once, Tab
    // reaches the list to scroll it by keys.
    SetFocus(Item(chosen));
    return false;
}

}  // namespace olvex
