// Which folder setup may take for this product's installed files. The
// product key's "InstallPath" (and the folders the suite recorded from it)
// are plain registry values that anything with the rights can change; the
// product's own package records where it put its programs. A repair or
// upgrade goes on only where both agree and the value passes the
// destination check, and a removal takes only the package's folder (or,
// without one, a registered folder that passes the check): never the
// Windows folder, a user's documents or another product's folder.
#pragma once

#include <optional>
#include <string>

namespace olvex::setup {

struct InstalledFolderFacts {
    // The folder of the product's main program as its package recorded it;
    // nullopt when the package records none (not installed through it).
    std::optional<std::u16string> package_folder;
    // "InstallPath" (or a folder the suite recorded); empty when none.
    std::u16string registered;
    // Whether registered passed the destination check.
    bool registered_accepted = false;
    // Whether registered and package_folder name one folder.
    bool same_folder = false;
};

enum class InstalledFolderSource {
    kPackage,     // the package's record
    kRegistered,  // the registered value, checked
    kNone,        // no folder setup may touch
};

struct InstalledFolderChoice {
    InstalledFolderSource source = InstalledFolderSource::kNone;
    // The registered value is refused by the check or names another folder
    // than the package's record.
    bool registered_untrusted = false;
};

InstalledFolderChoice ChooseInstalledFolder(const InstalledFolderFacts& facts);

// Whether a repair or upgrade may run into the installed folder: the
// registered value passes the check and, where the package records a
// folder, names that one.
bool RepairMayUseRegisteredFolder(const InstalledFolderFacts& facts);

}  // namespace olvex::setup
