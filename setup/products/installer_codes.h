// What the product handlers need to know of the Windows Installer's own
// bookkeeping, as plain text rules: the packed form of a product code that
// names its registration keys, and which saved command removes a product.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvex::setup {

// "{69383EC0-27AB-4173-A77C-2F2FB034E57F}" -> "0CE38396BA7237147AC7F2F20B435EF7":
// the first three groups reversed character by character, the last two
// byte by byte with the digits of each byte swapped. nullopt for a text
// that is not a braced code of 38 characters with hex digits.
std::optional<std::u16string> PackProductCode(std::u16string_view code);

// The uninstall commands an installed product may have saved.
struct SavedUninstallCommands {
    std::u16string own_uninstall_product;    // "UninstallProduct" of its own entry
    std::u16string suite_uninstall_product;  // "UninstallProduct" of the suite's entry
    std::u16string own_modify_path;          // "ModifyPath" of its own entry
};

// The first non-empty command of the three, in that order, with " /qr"
// (a reduced interface) and then the properties (" NAME=value ...", may be
// empty) appended; nullopt when none is saved or the result would not fit
// `size` characters with its terminator.
std::optional<std::u16string> ChooseUninstallCommand(const SavedUninstallCommands& saved,
                                                     size_t size = 520,
                                                     std::u16string_view properties = {});

// Whether a saved command is a plain Installer run for the product: its
// program is msiexec (a bare name or a path ending in it) and it names the
// product's code. Only for the log: setup runs a removal it builds itself.
bool IsInstallerCommandFor(std::u16string_view command, std::u16string_view product_code);

// One entry of the Session Manager's "PendingFileRenameOperations" (source
// and target strings, each ended by a NUL): the file the next start renames
// or, with an empty target, deletes; spelled as the list spells them.
struct PendingRename {
    std::u16string_view source;
    std::u16string_view target;
};
// The list's entries in order; a source without a target at the end is
// dropped.
std::vector<PendingRename> PendingRenamePairs(std::u16string_view pending_renames);

// Whether the restart replaces the file at path: pending_renames is the
// list, where the Installer stages a file it could not replace; a pair with a source whose target,
// without its "\??\" prefix and a leading "!", names path without regard to case.
bool IsReplacedAtRestart(std::u16string_view pending_renames, std::u16string_view path);

// Whether the restart deletes the file at path: a pair of the list whose
// source, without its "\??\" prefix, names path without regard to case and
// whose target is empty.
bool IsDeletedAtRestart(std::u16string_view pending_renames, std::u16string_view path);

}  // namespace olvex::setup
