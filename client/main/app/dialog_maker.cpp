/*
 * Builds each dialog a page link asks for, handing it only the borrowed services it reads: facts,
 * settings, activity log, messenger or engine. Each call makes a new dialog owned by the caller;
 * the maker keeps nothing.
 */
#include "client/main/app/dialog_maker.h"

#include <new>

#include "client/main/dialogs/active_protection_dialog.h"
#include "client/main/dialogs/prevalence_dialog.h"
#include "client/main/dialogs/sound_options_dialog.h"
#include "client/main/exclusions/exclusions_dialog.h"
#include "client/main/log/log_dialog.h"
#include "client/main/quarantine/quarantine_dialog.h"
#include "client/main/schedule/schedule_dialog.h"

namespace olvex {

// A failed allocation returns an empty pointer here, unlike the other makers, whose make_unique
// throws.
std::unique_ptr<ProtectionSettingsDialog> DialogMaker::MakeActiveProtection() {
    // A dialog that cannot be made is told to the user, not thrown.
    return std::unique_ptr<ProtectionSettingsDialog>(new (std::nothrow)
                                                         CActiveProtectionDlg(facts_, messages_));
}

std::unique_ptr<ui::Dialog> DialogMaker::MakePrevalence() {
    return std::make_unique<CPrevalenceDlg>(settings_);
}

std::unique_ptr<ui::Dialog> DialogMaker::MakeSoundOptions() {
    // The sound dialog gets only the rights flag from the facts, not the whole facts.
    return std::make_unique<CSoundOptionsDlg>(settings_, facts_.limited_rights);
}

std::unique_ptr<ui::Dialog> DialogMaker::MakeQuarantine() {
    return std::make_unique<CQuarantineDlg>(facts_, engine_, activity_log_, messages_);
}

std::unique_ptr<ui::Dialog> DialogMaker::MakeExclusions() {
    return std::make_unique<CExclusionsDlg>(facts_, engine_, activity_log_, messages_);
}

std::unique_ptr<ui::Dialog> DialogMaker::MakeLog() {
    return std::make_unique<CLogDlg>(facts_, settings_, activity_log_, messages_);
}

std::unique_ptr<ui::Dialog> DialogMaker::MakeSchedule() {
    return std::make_unique<CScheduleDlg>(facts_, messages_);
}

}  // namespace olvex
