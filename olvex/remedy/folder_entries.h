// The entries of a folder for the remedy's own walks (the files a session
// keeps of a folder, the files removal deletes), listed in UTF-16 and each
// named by the engine's rule for places the system names: its exact
// code-page name, else its short name. The same names the folder scan
// gives, so what a scan found, what a session keeps and what removal
// deletes are one path.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace olvex {

struct FolderEntry {
    std::string path;  // the folder, a backslash and the entry's engine name
    DWORD attributes = 0;
    // Its 8.3 name, where the volume keeps one apart from its name.
    std::string short_name;
    // False: the entry has no name the engine can use (no exact code-page
    // form, no short form); path is then empty and shown its real name as
    // far as the code page holds it, for a message only.
    bool named = true;
    std::string shown;
};

// Calls visit for every entry of folder but "." and ".."; false when the
// folder cannot be listed.
bool ForEachFolderEntry(const std::string& folder,
                        const std::function<void(const FolderEntry&)>& visit);

}  // namespace olvex
