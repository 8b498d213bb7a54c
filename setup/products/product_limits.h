// Sizes and names the product handler's steps and its records share.
#pragma once

#include <cstddef>

#include "setup/core/path_text.h"

namespace olvex::setup {

// A product's name, as a DLL string or an uninstall entry holds it.
inline constexpr size_t kNameChars = 512;
// A command line setup builds or reads back (a competitor's uninstall
// command is read with twice this many bytes).
inline constexpr size_t kCommandChars = util::kMaxPath * 4;
// The command a product's own uninstall entry holds.
inline constexpr size_t kEntryCommandChars = 520;
// The product DLL, in the setup source and in the product's files folder.
inline constexpr char16_t kProductDll[] = u"xjvprod.dll";

}  // namespace olvex::setup
