// `CManageView`, page 3 of the main window ("Advanced Settings", template
// 141): links to the product's settings and management dialogs and to the
// updater. It leads to the other two pages and opens the help file and the
// About dialog. Each link guards what it opens:
//   - while the updater's window is open, no link acts but "Updates
//     Options", which brings the updater to the front;
//   - with limited rights, Prevalence, Sounds, Quarantine and Exclusions do
//     nothing;
//   - Quarantine and Exclusions hold the pest-activity mutex while their
//     dialog is open, and do nothing while another program has it (a scan or
//     clean runs);
//   - Active Protection holds the protection-settings mutex, which the
//     background protection holds while its own settings show;
//   - Log reads the activity log once other programs have let go of it.
// Its timer serves a command line that asked for the quarantine or
// exclusions dialog, one after the other.
#pragma once

#include <memory>

#include "client/main/pages/page_rules.h"
#include "client/main/shared/page_look.h"
#include "client/main/shared/program_dialog.h"
#include "client/main/shared/program_services.h"
#include "win/unique.h"

namespace olvex {

class CManageView : public CPage {
  public:
    // The services are borrowed for the page's life; the page hands each
    // dialog it opens its part.
    explicit CManageView(const ProgramServices& services);
    ~CManageView() override;

    // Whether the updater's window exists.
    static bool UpdaterRuns();

    // The Active Protection settings dialog while this page has it open;
    // null otherwise. The home page's timer keeps it current.
    ProtectionSettingsDialog* active_protection_dialog() const { return active_protection_dialog_; }

  protected:
    bool OnInitDialog() override;
    void OnTimer(UINT_PTR timer_id) override;

  private:
    bool Allowed(ConfigLink link) const;
    void OnActiveProtection();
    void OnUpdates();
    void OnPrevalence();
    void OnSounds();
    void OnQuarantine();
    void OnExclusions();
    void OnLog();
    // Runs the dialog while holding the pest-activity mutex; nothing when
    // another program holds it.
    void RunPestActivityDialog(ui::Dialog& dialog);

    const ProgramServices& services_;
    ProtectionSettingsDialog* active_protection_dialog_ = nullptr;
    // The updater-started mutex, made once this page has started the updater.
    win::UniqueHandle updater_mutex_;
    bool serving_requests_ = false;
};

}  // namespace olvex
