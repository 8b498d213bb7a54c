// Paths that setup reads back from the registry or from a command it did
// not write: a value anyone with the rights could have set. Setup writes,
// deletes, runs or loads nothing through such a path before it is made
// whole the way Windows names it and found inside the folder it belongs to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace olvex::setup {

// The path as Windows will name it: a full drive path ("C:\..."), "." and
// ".." parts resolved, no trailing backslash. nullopt for every other form:
// empty, relative, drive-relative ("C:x"), network ("\\server"), device and
// long-path forms ("\\.\", "\\?\"), a stream (a ':' past the drive), a part
// that names a device ("C:\x\NUL"), a part ending in a dot or a blank,
// quotes, wildcards, '/', '<', '>', '|' and control characters (DEL too, as
// the engine's rule refuses it).
std::optional<std::u16string> NormalizeReadBackPath(std::u16string_view path);

// Whether path is folder or lies inside it, compared part by part without
// regard to case ("C:\WindowsApps" does not lie in "C:\Windows"). Both are
// taken as given: normalise them first.
bool PathLiesWithin(std::u16string_view path, std::u16string_view folder);

// Whether path lies inside folder and is not folder itself.
bool PathLiesBelow(std::u16string_view path, std::u16string_view folder);

}  // namespace olvex::setup
