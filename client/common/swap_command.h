// The engine swap's command line, read the one way by the swap stub
// (Swavel.exe, its own arguments) and by a client start (the RunOnce value
// "qzupdstub" it runs): the older engine DLL, which the stub overwrites, and
// the newer one, which it copies, deletes and registers. Both come from
// outside (a command line, a registry value), so nothing is done with them
// before they pass these rules:
// - each path is full and plain (olvex/core/full_path.h: no UNC, "\\?\" or
//   "\\.\" form, no drive-relative or rooted form, no stream, device,
//   wildcard or control character, no name ending with a dot or a blank;
//   "." and ".." steps taken, never above the drive);
// - the older DLL is "olvex.dll" in one of the engine's folders (the install
//   folder, its "core" folder, the shared copy's folder);
// - the newer DLL is the copy staged beside the older one ("olvex.dll.new")
//   or an engine download ("olvex.dll.<version>.6.qzu") in a folder named as
//   one of the updater's download folders ("_core_", "_qzv5_", "_tromb_")
//   inside the user's temporary folder (where the updater downloads; the
//   engine applies from whatever folder below it its caller names).
// The system's side (long names, the folders of this machine) is
// swap_places.h; this is the portable rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/full_path.h"
#include "olvex/core/multibyte_text.h"
#include "win/verdict.h"

namespace olvex {

// The words of a command line as the C runtime splits it into argv: the
// first word (the program) runs to the next double quote when it begins with
// one, else to the next blank or tab; later words follow the runtime's rules
// for backslashes before a double quote and for "" inside quotes. Trail
// bytes of double-byte characters are never taken for a quote or a blank.
std::vector<std::string> SplitSwapCommandLine(std::string_view line, const MultiByteText& mb);

// "olvex.dll.<version>.6.qzu" (any case, the version an optional "-" and
// decimal digits): the name the engine gives a downloaded engine DLL.
bool IsEngineDownloadName(std::string_view name);

// Where a swap may work: plain folders (full_path.h).
struct SwapPlaces {
    std::vector<std::string> engine_folders;  // where "olvex.dll" may be replaced
    std::string temp_folder;                  // the user's temporary folder
};

// The names of the updater's download folders.
inline constexpr std::string_view kSwapDownloadFolderNames[] = {"_core_", "_qzv5_", "_tromb_"};

// Whether a plain path is the engine DLL "olvex.dll" in one of the engine's
// folders (plain).
bool IsEngineCopyPath(std::string_view path, const std::vector<std::string>& engine_folders,
                      const MultiByteText& mb);

// A pair of engine DLLs: the older one, which the swap overwrites, and the
// newer one, which it copies, deletes and registers.
struct SwapPair {
    std::string older;
    std::string newer;
    bool operator==(const SwapPair&) const = default;
};

// The pair (both plain) when it may be swapped, else why not.
// newer_exists: whether the newer file is there. A staged copy that is gone
// can only be named by the short name a RunOnce command holds ("OLVEX~1.NEW"):
// the run that finds it gone only registers the older DLL again, so any
// short name of the staged kind beside the older DLL is let through then.
win::Verdict<SwapPair> CheckSwapPair(std::string_view older, std::string_view newer,
                                     bool newer_exists, const SwapPlaces& places,
                                     const MultiByteText& mb);

}  // namespace olvex
