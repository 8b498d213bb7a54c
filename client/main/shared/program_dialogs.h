// `ProgramDialogs`: the dialogs that the pages' links open. The
// application, which knows every feature of the program, makes each with
// the part of its services that the dialog takes; a page keeps what guards
// its link (rights, mutexes, the activity log's loading) and runs the
// dialog it is given.
#pragma once

#include <memory>

#include "client/common/ui/dialog.h"
#include "client/main/shared/program_dialog.h"

namespace olvex {

class ProgramDialogs {
  public:
    // The Active Protection settings; null when it could not be made.
    virtual std::unique_ptr<ProtectionSettingsDialog> MakeActiveProtection() = 0;
    virtual std::unique_ptr<ui::Dialog> MakePrevalence() = 0;
    virtual std::unique_ptr<ui::Dialog> MakeSoundOptions() = 0;
    virtual std::unique_ptr<ui::Dialog> MakeQuarantine() = 0;
    virtual std::unique_ptr<ui::Dialog> MakeExclusions() = 0;
    virtual std::unique_ptr<ui::Dialog> MakeLog() = 0;
    virtual std::unique_ptr<ui::Dialog> MakeSchedule() = 0;

  protected:
    ~ProgramDialogs() = default;
};

}  // namespace olvex
