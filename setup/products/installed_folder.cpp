/*
 * Picks which folder record setup may use: a non-empty package record wins, then a registered
 * value that passed the check, else none. Repair permission is the negated untrusted flag.
 */
#include "setup/products/installed_folder.h"

namespace olvex::setup {

InstalledFolderChoice ChooseInstalledFolder(const InstalledFolderFacts& facts) {
    InstalledFolderChoice choice;
    const bool registered = !facts.registered.empty();
    if (facts.package_folder && !facts.package_folder->empty()) {
        choice.source = InstalledFolderSource::kPackage;
        choice.registered_untrusted =
            registered && !(facts.registered_accepted && facts.same_folder);
        return choice;
    }
    if (registered && facts.registered_accepted) {
        choice.source = InstalledFolderSource::kRegistered;
        return choice;
    }
    // Only a non-empty registered value refused by the check counts as untrusted here.
    choice.registered_untrusted = registered;
    return choice;
}

bool RepairMayUseRegisteredFolder(const InstalledFolderFacts& facts) {
    return !ChooseInstalledFolder(facts).registered_untrusted;
}

}  // namespace olvex::setup
