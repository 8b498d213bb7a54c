// When the package puts its own definition set in place of the installed
// one (a reinstall after an update, a repair of a damaged set), the record
// of the last update in the product's data folder no longer describes the
// set on disk: the home page would show an update the machine does not
// have, and the background protection's daily update would wait a day.
// The record is taken back: "lastupdate" of the updater's "qzv5upd.ini"
// becomes 0 (its other lines stay), and the update history
// "qzupdateshistory.txt", whose first line the home page shows, gets an
// empty first line above the dates it held, which stay as the user's
// history.
#pragma once

#include <string>
#include <string_view>

namespace olvex::setup::package {

// The updater's settings with every line naming "lastupdate" (as the
// updater reads them) set to 0; a text without such a line comes back
// unchanged. Line ends are kept.
std::string UpdaterSettingsWithoutLastUpdate(std::string_view text);

// The history with an empty first line (CR LF, as the updater writes it)
// above its lines; a history whose first line is empty already, or an
// empty one, comes back unchanged.
std::string UpdateHistoryWithoutLastUpdate(std::string_view text);

enum class ResetOutcome {
    kReset,    // at least one of the two files was rewritten
    kNothing,  // neither file held a last update
    kFailed,   // a file could not be read or written (the error says which)
};

struct ResetResult {
    ResetOutcome outcome = ResetOutcome::kNothing;
    std::string error;
};

// Applies both to the files in data_folder (the product's folder under the
// common application-data folder, with its trailing separator). A missing
// file or folder is nothing to reset; nothing is made. Files larger than a
// settings or history file can be (64 KiB) are left alone, and so are a
// file that is a link (a reparse point) and one with a second name (a hard
// link): the action runs with the machine's rights in a folder users may
// write. A file is rewritten by a new file beside it taking its name,
// never by writing into the old one.
ResetResult ResetLastUpdateRecord(const std::string& data_folder);

}  // namespace olvex::setup::package
