// The decisions of the home and configuration pages, apart from the windows
// they act on (the protection's status is the rule every window shares,
// ProtectionStatusOf): what an open Active Protection settings dialog shows, which
// web address a link opens, and which of the configuration page's links may
// act.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/common/active_protection_settings.h"
#include "client/main/shared/program_rules.h"

namespace olvex {

// What the home page's timer writes into the open Active Protection settings
// dialog: its status text and button text (string ids) and whether the
// button starts the protection (stopped) or stops it.
struct ActiveProtectionDialogState {
    int status_id = 0;
    int button_id = 0;
    bool stopped = false;

    bool operator==(const ActiveProtectionDialogState&) const = default;
};

// The state for the page's status; protection_running is asked again, as the
// status may be older than the background protection's start or end.
ActiveProtectionDialogState ActiveProtectionDialogStateFor(ProtectionStatus status,
                                                           bool protection_running);

// The configuration page's links.
enum class ConfigLink {
    kActiveProtection,
    kUpdates,
    kPrevalence,
    kSounds,
    kQuarantine,
    kExclusions,
    kLog,
    kHomePage,
    kScanPage,
    kAbout,
    kHelp,
};

// Whether a link may act: while the updater's window is open only "Updates
// Options" (which brings the updater to the front); the settings and
// management links that change things not with limited rights.
bool ConfigLinkAllowed(ConfigLink link, bool updater_runs, bool limited_rights);

// How often and how long "Updates Options" looks for the updater's window
// after starting it: a slow start still gets its request.
inline constexpr int kUpdaterWindowLooks = 20;
inline constexpr unsigned kUpdaterWindowLookMs = 250;

}  // namespace olvex
