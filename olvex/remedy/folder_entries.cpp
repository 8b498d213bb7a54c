/*
 * Lists a folder in UTF-16 with FindFirstFileW and FindNextFileW, and hands each entry except "."
 * and ".." to the visitor as a FolderEntry with its attributes, its short name and a path built
 * from the engine's name for it. The entry lives only for the one call to visit.
 */
#include "olvex/remedy/folder_entries.h"

#include "olvex/core/system_path_name.h"
#include "win/ansi_text.h"
#include "win/unique.h"

namespace olvex {
bool ForEachFolderEntry(const std::string& folder,
                        const std::function<void(const FolderEntry&)>& visit) {
    WIN32_FIND_DATAW found;
    // The "\\*" pattern matches every entry of the folder, and the search handle closes when find
    // leaves scope.
    win::UniqueFind find(FindFirstFileW((CodePageToWide(folder) + L"\\*").c_str(), &found));
    if (!find)
        return false;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FolderEntry entry;
        entry.attributes = found.dwFileAttributes;
        entry.short_name = win::ToAnsiExactly(found.cAlternateFileName).value_or(std::string());
        const SystemName engine = EngineEntryName(name, found.cAlternateFileName);
        if (engine) {
            entry.path = folder + "\\" + *engine;
        } else {
            entry.named = false;
            entry.shown = folder + "\\" + engine.reason().shown;
        }
        visit(entry);
    } while (FindNextFileW(find.get(), &found));
    return true;
}

}  // namespace olvex
