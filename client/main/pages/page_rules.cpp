/*
 * Pure decisions for the pages, with no window access: the Active Protection dialog's texts and
 * button for a status, and which configuration links may be used.
 */
#include "client/main/pages/page_rules.h"

namespace olvex {

ActiveProtectionDialogState ActiveProtectionDialogStateFor(ProtectionStatus status,
                                                           bool protection_running) {
    switch (status) {
        case ProtectionStatus::kProtecting:
            return {kDialogProtectingStringId, kDialogStopStringId, false};
        case ProtectionStatus::kNotProtecting:
            return {kNotProtectingStringId, kDialogStopStringId, false};
        case ProtectionStatus::kPaused:
            return {kPausedStringId, kDialogStopStringId, false};
        case ProtectionStatus::kStopped:
            break;
    }
    // Only kStopped reaches here. If the protection still runs, the dialog offers Stop and is not
    // marked stopped; otherwise it offers Start and stopped is true.
    if (protection_running)
        return {kDialogStoppedStringId, kDialogStopStringId, false};
    return {kDialogStoppedStringId, kDialogStartStringId, true};
}

bool ConfigLinkAllowed(ConfigLink link, bool updater_runs, bool limited_rights) {
    // "Updates Options" brings a running updater to the front.
    if (updater_runs)
        return link == ConfigLink::kUpdates;
    switch (link) {
        case ConfigLink::kPrevalence:
        case ConfigLink::kSounds:
        case ConfigLink::kQuarantine:
        case ConfigLink::kExclusions:
            // These four links are refused with limited rights; every other link is allowed.
            return !limited_rights;
        default:
            return true;
    }
}

}  // namespace olvex
