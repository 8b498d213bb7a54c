// Whole folder trees for the quarantine: copied into and out of container
// folders and removed with them. Reparse points (junctions, and Unix links as
// Wine shows them) are never followed, so a walk cannot leave its tree. The
// walks go in UTF-16, so every entry keeps its own name, also one the code
// page cannot write.
#pragma once

#include <string>
#include <vector>

namespace olvex {

// What a copy does with a file that is already at a destination path.
enum class ExistingFiles {
    kOverwrite,  // into a container of our own, which holds nothing else
    kKeep,       // back to the user's folders: what is there stays, the copy fails
};

// Copies every file and folder below source into destination (made when
// missing). A source shorter than four characters (a drive's root) is
// refused. A source that does not exist copies nothing. False at the first
// file or folder that cannot be copied. With kKeep an existing file, or an
// existing folder that is a link to elsewhere, fails the copy.
bool CopyFolderTree(const std::string& source, const std::string& destination,
                    ExistingFiles existing = ExistingFiles::kOverwrite);

// The destination paths that a copy of source into destination would write
// and that something already holds: a file or folder where a file would go,
// a file or a link where a folder would go (each in its code page's best
// form, for a message). Empty when the copy can run with kKeep.
std::vector<std::string> PathsInTheWay(const std::string& source, const std::string& destination);

// Deletes everything below folder and the folder itself; read-only files
// are deleted too. A link is removed, not followed. A path shorter than four
// characters is refused. The result is whether the folder is gone.
bool RemoveFolderTree(const std::string& folder);

// Makes the missing folders above the last component of path (the component
// itself is not made). Path must be absolute, on a drive or a share.
void CreateParentFolders(const std::string& path);

// The system's text for an error code, without its line end.
std::string SystemErrorText(unsigned long error);

}  // namespace olvex
