/*
 * Turns a path read back from outside into setup's full form through win::ReadFullPath, and tests
 * whether one such path lies in a folder. Containment compares without regard to case and requires
 * the folder to end at a part boundary.
 */
#include "setup/core/read_back_path.h"

#include <utility>

#include "setup/core/setup_text.h"

namespace olvex::setup {

ReadBackPath NormalizeReadBackPath(std::u16string_view path) {
    auto whole = win::ReadFullPath(path, win::kSetupFullPathForm);
    if (!whole) {
        // Only the fault of the failed reading is passed on as the refusal.
        return win::Refuse(whole.reason().fault);
    }
    return std::move(*whole);
}

bool PathLiesWithin(std::u16string_view path, std::u16string_view folder) {
    // Trimming lets "c:\windows\" match. A folder that was all backslashes ends up empty and is
    // refused below rather than matching every path.
    while (!folder.empty() && folder.back() == u'\\') {
        folder.remove_suffix(1);
    }
    if (folder.empty() || path.size() < folder.size() ||
        !EqualsNoCase(path.substr(0, folder.size()), folder)) {
        return false;
    }
    // The part boundary: "C:\WindowsApps" against "C:\Windows" finds 'A' here, not '\', so it
    // fails.
    return path.size() == folder.size() || path[folder.size()] == u'\\';
}

bool PathLiesBelow(std::u16string_view path, std::u16string_view folder) {
    // The path is trimmed too, so "C:\Windows\" has the folder's length and is not below it.
    while (!path.empty() && path.back() == u'\\') {
        path.remove_suffix(1);
    }
    while (!folder.empty() && folder.back() == u'\\') {
        folder.remove_suffix(1);
    }
    return path.size() > folder.size() && PathLiesWithin(path, folder);
}

}  // namespace olvex::setup
