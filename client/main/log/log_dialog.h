// `CLogDlg`, the Log dialog (template 146): the activity log's entries in a
// resizable five-column list that sorts on a column click, saved as a
// comma-separated report, with the log-size limit and the help file.
//
// The dialog keeps its own copy of the entries the application's log object
// held when it opened: that object is read again by any scan (one asked for
// from outside while the dialog is open too), and the list must never point
// into what it held before. The list is the log viewers' virtual list
// (ui::LogList).
#pragma once

#include <windows.h>

#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/log_list.h"
#include "client/main/shared/program_dialog.h"
#include "client/main/shared/program_services.h"

namespace olvex {

class CLogDlg : public ManagementDialog {
  public:
    // The entries are copied from the activity log here; the rest is borrowed
    // for the dialog's life.
    CLogDlg(const ProgramFacts& facts, ProgramSettings& settings, SharedLogFile& activity_log,
            const Messenger& messages);

  protected:
    bool OnInitDialog() override;
    void OnSize(UINT kind, int width, int height) override;

  private:
    void OnSaveLog();
    void OnLimitLogSize();

    const ProgramFacts& facts_;
    ProgramSettings& settings_;
    const Messenger& messages_;
    ui::LogList list_;
    win::UniqueBitmap help_picture_;
    ui::MinimumSize minimum_size_;
};

}  // namespace olvex
