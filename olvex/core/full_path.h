// A full path on a drive of this machine, in the ANSI code page. Paths the
// engine and the client programs read back from disk or the registry (an
// update record's lines, the swap stub's pair, the install folder, the
// engine's registration) lead to writes, copies and registrations, so each
// is first brought to one plain form here and then used only where it lies
// inside the folder it belongs to. This is the one place that knows which
// spellings Windows reads some other way than they look.
//
// Portable: the caller asks the system for long names and folders.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "olvex/core/multibyte_text.h"
#include "win/path_rule.h"
#include "win/verdict.h"

namespace olvex {

// Longest path the ANSI file functions take (MAX_PATH less its zero).
inline constexpr std::size_t kMaxFullPathBytes = win::kAnsiFullPathForm.max_units;

// The answer of a path rule of the engine and the client programs: the path
// as the rule passes it on, or the reason (words that continue "<path> is
// refused: it ...").
using PathVerdict = win::Verdict<std::string>;

// The path in its plain form "X:\name\...\name": the drive letter upper
// case, single backslashes ("/" taken for one), no trailing backslash, "."
// steps dropped and ".." steps taken (as Windows takes them; one that would
// climb above the drive is refused rather than stopped at the root, as
// Windows would silently do, since no path of ours is written so). The rule
// is win/path_rule.h's in its ANSI form (kAnsiFullPathForm). Refused:
// - anything but "X:\...": relative, drive-relative ("C:name"), rooted
//   ("\name"), UNC ("\\server"), "\\?\" and "\\.\" forms;
// - a drive's root alone (nothing below it);
// - a name that is no plain file name (plain_file_name.h), also one that a
//   later ".." takes away: a stream or drive (":"), a wildcard or another
//   character no name has, a control character, a device, a trailing dot or
//   blank; a name that ends inside a double-byte character;
// - a plain form longer than kMaxFullPathBytes.
// Trail bytes of double-byte characters are never taken for a separator or
// any other character.
PathVerdict NormalizeFullPath(std::string_view path, const MultiByteText& mb);

// The folder of a plain path ("C:" for a name at a drive's root) and its
// last name.
std::string_view FullPathFolder(std::string_view path, const MultiByteText& mb);
std::string_view FullPathName(std::string_view path, const MultiByteText& mb);

// Both plain: the same path, case ignored in the code page's single-byte
// letters (the file system ignores it).
bool SameFullPath(std::string_view a, std::string_view b, const MultiByteText& mb);

// Both plain: path lies below folder, at any depth (not the folder itself).
bool IsBelowFolder(std::string_view path, std::string_view folder, const MultiByteText& mb);

// Both plain: path is folder or lies below it.
inline bool IsAtOrBelowFolder(std::string_view path, std::string_view folder,
                              const MultiByteText& mb) {
    return SameFullPath(path, folder, mb) || IsBelowFolder(path, folder, mb);
}

}  // namespace olvex
