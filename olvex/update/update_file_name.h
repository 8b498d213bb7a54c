// Names that arrive from the update server (control file entries, delta index
// URLs, downloads found in the temporary folder) become file names in the
// application and temporary folders. A name is used only when it is a plain
// file name there: no folder part, no drive, no parent folder, nothing that
// Windows reads as a device or silently rewrites.
#pragma once

#include <cstddef>
#include <string_view>

#include "olvex/core/plain_file_name.h"

namespace olvex {

// Longest name a control file entry may give (the entry's name field).
inline constexpr std::size_t kMaxUpdateFileNameChars = kMaxPlainFileNameChars;

// True when name is a plain file name (plain_file_name.h) of at most
// kMaxUpdateFileNameChars bytes.
bool IsSafeUpdateFileName(std::string_view name);

}  // namespace olvex
