/*
 * Decides whether a folder value may be taken as the install folder. It normalizes the value,
 * takes the long form the machine gives and normalizes that again. It then refuses reserved
 * folders and any folder holding one, and accepts only the package's recorded folder or, with a
 * marker name set, a folder holding that file. Without a marker, the program's own folder skips
 * both the reserved and the package lookups. Each lookup is a callback that may be unset.
 */
#include "client/common/install_folder.h"

#include "olvex/core/full_path.h"

namespace olvex {

win::Verdict<std::string> ConfineInstallFolder(std::string_view value,
                                               const InstallFolderMachine& machine,
                                               const MultiByteText& mb) {
    const PathVerdict plain = NormalizeFullPath(value, mb);
    if (!plain)
        return plain;
    const std::optional<std::string> found =
        machine.long_folder ? machine.long_folder(*plain) : std::optional(*plain);
    if (!found)
        return win::Refuse("is no existing folder");
    // The name on disk passes the same rule, or nothing does.
    const PathVerdict folder = NormalizeFullPath(*found, mb);
    if (!folder)
        return win::Refuse("has a long form that " + folder.reason());
    // With a marker name set, the own folder gets no shortcut.
    if (machine.marker_file_name.empty() && !machine.own_folder.empty() &&
        SameFullPath(*folder, machine.own_folder, mb))
        return folder;
    const std::vector<ReservedFolder> reserved_folders =
        machine.reserved ? machine.reserved() : std::vector<ReservedFolder>{};
    // Reserved folders come before the package lookup, so a reserved value is refused without
    // asking for the package.
    for (const ReservedFolder& reserved : reserved_folders) {
        // An empty path names nothing and is skipped rather than compared.
        if (reserved.path.empty())
            continue;
        if (SameFullPath(*folder, reserved.path, mb))
            return win::Refuse("is " + reserved.what);
        // Writing there would write beside it, or over it.
        if (IsBelowFolder(reserved.path, *folder, mb))
            return win::Refuse("holds " + reserved.what);
    }
    if (!machine.marker_file_name.empty()) {
        if (!machine.holds_file || !machine.holds_file(*folder, machine.marker_file_name))
            return win::Refuse("does not hold " + machine.marker_file_name);
        return folder;
    }
    // Only the package's own record vouches for another folder: what the
    // folder holds proves nothing.
    const std::optional<std::string> package =
        machine.package_folder ? machine.package_folder() : std::nullopt;
    if (!package)
        return win::Refuse(
            "is not this program's own folder, and the product's package records no install "
            "folder");
    if (!SameFullPath(*folder, *package, mb))
        return win::Refuse(
            "is neither this program's own folder nor the folder the product's "
            "package recorded (" +
            *package + ")");
    return folder;
}

}  // namespace olvex
