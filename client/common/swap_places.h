// The machine's side of the full-path rule (olvex/core/full_path.h) for the
// client programs and the swap stub: each path made full, plain and long (a
// short name such as a RunOnce command holds becomes the name on disk), and
// the folders of this machine that an engine swap may work in
// (swap_command.h). Used by the swap stub and by a client start alike.
#pragma once

#include <optional>
#include <string>

#include "client/common/swap_command.h"

namespace olvex {

// Whether a path names an existing file (not a folder), or an existing
// folder: the one attribute test of the client programs and the swap stub.
bool IsExistingFile(const std::string& path);
bool IsExistingFolder(const std::string& path);

// The first part of a full path, below its drive's root and down to the
// path itself, that is a link or a junction (a reparse point; under Wine a
// Unix symbolic link shows as one); nullopt when no part is. The walk ends at
// the first part that does not exist. A folder the product makes and then
// trusts by its name (a download folder under TEMP, the engine's folders)
// is refused with such a part: whoever made the link decides where the
// files go.
std::optional<std::string> LinkedPart(const std::string& path);

// The ANSI code page's lead bytes, as the system reports them.
const MultiByteText& AnsiPathText();

// The long form of a full path: the rule's plain form of the long name on
// disk (olvex/core/full_long_path.h), or of its folder's long name and its
// own name when the file is not there; else why not (the path is refused or
// its folder does not exist).
PathVerdict LongFullPath(const std::string& path);

// The places of a swap whose stub stands in stub_folder (the install folder
// or its "core"; either way the engine folders are the install folder, its
// "core" and the shared copy's "<common program files>\Scanner"), with the
// user's temporary folder.
SwapPlaces SwapPlacesFor(const std::string& stub_folder);

// The pair as the swap may use it, long and normalised, or why it may not:
// a part of either path that is a link or a junction refuses it too.
win::Verdict<SwapPair> ConfineSwapPair(const std::string& older, const std::string& newer,
                                       const std::string& stub_folder);

}  // namespace olvex
