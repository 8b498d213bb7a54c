// The check of a program group: a folder below the Programs folder of the
// Start menu that setup creates, fills with its shortcuts and later
// removes again.
#pragma once

#include <cstddef>
#include <string_view>

#include "win/path_rule.h"
#include "win/verdict.h"

namespace olvex::setup {

// The group as given when it stays below the Programs folder and names an
// ordinary folder there, else the fault of the part that does not: every part a plain name
// (win/path_rule.h): not empty (so no leading backslash either); no drive or ':', no '/', no
// characters a file name cannot hold; no "." or ".." part and no part that Windows would shorten to
// one (trailing dots and blanks); no device name (CON, NUL, COM1, ...) as a part, with or without
// extension.
win::Verdict<std::u16string_view, win::PathFault> CheckProgramGroup(std::u16string_view group);

// Room kept behind the group's folder for a product's folder in it and the
// name of a shortcut there (the suite's members' names are shorter).
inline constexpr size_t kProgramGroupReserve = 64;

// Whether the group's folder below this Programs folder leaves that room
// within Windows' paths of 260 characters: a longer group could be
// accepted and then fail only after everything was installed.
bool ProgramGroupFits(std::u16string_view programs_folder, std::u16string_view group);

}  // namespace olvex::setup
