// `DialogMaker`: the program's dialogs for the pages' links
// (program_dialogs.h), each made with its part of the services. The
// application owns it; it is the one place that knows every feature's
// dialogs.
#pragma once

#include <memory>

#include "client/common/program_settings.h"
#include "client/common/shared_log_file.h"
#include "client/main/shared/messenger.h"
#include "client/main/shared/program_dialogs.h"
#include "client/main/shared/program_services.h"

namespace olvex {

class DialogMaker final : public ProgramDialogs {
  public:
    // All borrowed for the maker's life, and handed on to the dialogs it
    // makes.
    DialogMaker(const ProgramFacts& facts, ProgramSettings& settings, SharedLogFile& activity_log,
                const Messenger& messages, const ProgramEngine& engine)
        : facts_(facts),
          settings_(settings),
          activity_log_(activity_log),
          messages_(messages),
          engine_(engine) {}

    std::unique_ptr<ProtectionSettingsDialog> MakeActiveProtection() override;
    std::unique_ptr<ui::Dialog> MakePrevalence() override;
    std::unique_ptr<ui::Dialog> MakeSoundOptions() override;
    std::unique_ptr<ui::Dialog> MakeQuarantine() override;
    std::unique_ptr<ui::Dialog> MakeExclusions() override;
    std::unique_ptr<ui::Dialog> MakeLog() override;
    std::unique_ptr<ui::Dialog> MakeSchedule() override;

  private:
    const ProgramFacts& facts_;
    ProgramSettings& settings_;
    SharedLogFile& activity_log_;
    const Messenger& messages_;
    const ProgramEngine& engine_;
};

}  // namespace olvex
