// The client programs' one pair of conversions between UTF-16 texts (the
// windows, the system's wide calls) and texts in the ANSI code page (the
// engine's texts, files and settings). BSTRs of the engine's interface have
// their own pair (olvex/com/bstr.h).
#pragma once

#include <string>
#include <string_view>

namespace olvex {

std::wstring FromAnsi(std::string_view text);
// Characters the code page lacks become its default character.
std::string ToAnsi(std::wstring_view text);

}  // namespace olvex
