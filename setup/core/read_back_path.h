// Paths that setup reads back from the registry or from a command it did
// not write: a value anyone with the rights could have set. Setup writes,
// deletes, runs or loads nothing through such a path before it is made
// whole the way Windows names it and found inside the folder it belongs to.
#pragma once

#include <string>
#include <string_view>

#include "win/path_rule.h"
#include "win/verdict.h"

namespace olvex::setup {

// A path read back: the path as Windows will name it, or the fault of the
// rule it broke.
using ReadBackPath = win::Verdict<std::u16string, win::PathFault>;

// The path as Windows will name it: a full drive path ("C:\..."), "." and
// ".." parts resolved (a ".." above the drive stops at its root, as Windows
// takes it), no trailing backslash, the drive letter as written. The rule
// is win/path_rule.h's, in setup's form (kSetupFullPathForm): refused are
// every other form (empty, relative, drive-relative "C:x", network
// "\\server", device and long-path forms "\\.\", "\\?\", a drive's root
// alone), an empty part but one trailing backslash, and any name as
// written that is no plain file name: a stream (a ':' past the drive), a
// device ("C:\x\NUL", also one a later ".." takes away), a name ending in a
// dot or a blank, quotes, wildcards, '/', '<', '>', '|', control
// characters (DEL too). A name's length is not bounded here: the
// callers bound the whole path where Windows puts it.
ReadBackPath NormalizeReadBackPath(std::u16string_view path);

// Whether path is folder or lies inside it, compared part by part without
// regard to case ("C:\WindowsApps" does not lie in "C:\Windows"). Both are
// taken as given: normalise them first.
bool PathLiesWithin(std::u16string_view path, std::u16string_view folder);

// Whether path lies inside folder and is not folder itself.
bool PathLiesBelow(std::u16string_view path, std::u16string_view folder);

}  // namespace olvex::setup
