// Where the path macros' folders come from on a real system: the shell
// (SHGetFolderPathW), the "Shell Folders" registry key (read in UTF-16), the
// Windows and system folders, the user's name, and the platform as the
// OS-version seam reports it (so tests reach the Windows 9x and NT 4 rules).
// Folders are named by the engine's rule (system_path_name.h): exact, else
// short; one with neither is unknown. A user name the code page cannot hold
// is unknown too.
#pragma once

#include "olvex/core/path_macros.h"

namespace olvex {

class SystemSpecialFolders : public SpecialFolderSource {
  public:
    std::optional<std::string> ShellFolder(int csidl) const override;
    bool ShellFoldersKeyOpens(ShellFoldersRoot root) const override;
    std::optional<std::string> ShellFoldersValue(ShellFoldersRoot root,
                                                 std::string_view name) const override;
    std::optional<std::string> WindowsFolder() const override;
    std::optional<std::string> SystemFolder() const override;
    std::optional<std::string> UserName() const override;
    bool IsWin9x() const override;
    bool IsNt4OrOlder() const override;
};

// The one the engine uses.
const SpecialFolderSource& TheSpecialFolders();

}  // namespace olvex
