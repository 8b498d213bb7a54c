// A plain file name: a name that stays in the folder it is joined to. Names
// that arrive from outside (the update server, a journal on disk) become
// file names in the engine's folders only when they pass this rule: no
// folder part, no drive, no parent folder, nothing that Windows reads as a
// device or silently rewrites. The rule is win/path_rule.h's (NameFault),
// the one every name of a full path passes too.
#pragma once

#include <cstddef>
#include <string_view>

#include "olvex/core/multibyte_text.h"
#include "win/path_rule.h"
#include "win/verdict.h"

namespace olvex {

// Longest plain file name.
inline constexpr std::size_t kMaxPlainFileNameChars = win::kMaxNameUnits;

// The name itself when it is a plain file name in the ANSI code page, else
// why not (words that continue "<name> ..."):
// - 1 to kMaxPlainFileNameChars bytes;
// - no "\" or "/" (folder part, UNC prefix) and no ":" (drive, stream);
// - no control characters (NUL among them: Windows would cut the name
//   there) and none of < > " | ? *;
// - no trailing dot or blank (Windows drops them, so "x." would name "x" and
//   "..", "." and "..." would name folders);
// - not a device: CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with the
//   superscript digits 1-3), CONIN$, CONOUT$, CLOCK$, with or without an
//   extension and trailing blanks ("nul.txt", "con .log"), in any case.
win::Verdict<std::string_view, std::string_view> CheckPlainFileName(std::string_view name);

// The same rule in a code page that may have double-byte characters: each
// is taken as a letter (its trail byte may look like "\\", ":" or "|"), and
// a name that ends inside one is refused.
win::Verdict<std::string_view, std::string_view> CheckPlainFileName(std::string_view name,
                                                                    const MultiByteText& mb);

inline bool IsPlainFileName(std::string_view name) {
    return CheckPlainFileName(name).has_value();
}

}  // namespace olvex
