/*
 * Gives setup its file-system helpers: an existence check, building a folder chain, picking an
 * unused numbered file name, copying a file over a read-only target, deleting a folder tree,
 * pruning empty folders upward and testing for subfolders. Every folder walk goes through
 * ForEachEntry, which wraps FindFirstFileW and FindNextFileW and skips the dot entries.
 * DeleteDirectoryTree, RemoveEmptyDirectories and HasSubdirectories are all built on that walk.
 * Failures are reported through ReportUtilityMessage. When the caller passes a vector, failures
 * are also collected as names through AddFailure.
 */
#include <windows.h>

#include "setup/core/setup_logger.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/utility_messages.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup::util {
namespace {

// Matches only exactly "." or "..". Names such as ".x" or "..a" are real entries. Short-circuiting
// means name[1] is read only after name[0] is a dot, and name[2] only after name[1] is a dot, so
// the check never reads past the terminator.
bool IsDots(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == 0) ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// Visits every entry of a folder but "." and ".."; false when the folder
// cannot be listed (nothing visited).
template <class Visit>
bool ForEachEntry(std::u16string_view folder, Visit visit, DWORD* error = nullptr) {
    // The pattern is folder\*, which matches every entry. If AppendPath returns nothing, the
    // pattern is left empty.
    const std::u16string pattern = AppendPath(folder, u"*", 32768).value_or(u"");
    WIN32_FIND_DATAW found{};
    const win::UniqueFind find(FindFirstFileW(W(pattern), &found));
    if (!find) {
        // The last-error value is taken right after the failed FindFirstFileW, before any other
        // call can overwrite it.
        if (error) {
            *error = GetLastError();
        }
        return false;
    }
    do {
        if (!IsDots(found.cFileName)) {
            visit(found);
        }
    } while (FindNextFileW(find.get(), &found));
    // A normal end of the walk leaves ERROR_NO_MORE_FILES, which is mapped to ERROR_SUCCESS. Any
    // other code means the walk stopped early; the caller sees that code in error even though the
    // return is still true.
    if (error) {
        const DWORD last = GetLastError();
        *error = last == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : last;
    }
    return true;
}

void AddFailure(std::vector<std::u16string>* failures, std::u16string name) {
    // A null vector means the caller wants no list, so the name is dropped.
    if (failures) {
        failures->push_back(std::move(name));
    }
}

}  // namespace

// Uses FindFirstFileW rather than attributes, so a folder counts as existing, and a path with
// wildcards is true when any entry matches. An empty path is false without any system call.
bool FileExists(std::u16string_view path) {
    if (path.empty()) {
        return false;
    }
    const std::u16string text(path);
    WIN32_FIND_DATAW found{};
    const win::UniqueFind find(FindFirstFileW(W(text), &found));
    return static_cast<bool>(find);
}

// Creates each missing level from the first one that may be made. Example: "C:\a\b\" trims to
// "C:\a\b" with start 3, so it tries "C:\a" and then "C:\a\b". For "\\srv\share\x", server_end is
// 5 and share_end is 11, so the first level tried is the whole path. Returns ERROR_SUCCESS if the
// last level was made, or ERROR_ALREADY_EXISTS if it was already a folder; callers treat both as
// success.
DWORD CreateDirectoryPath(std::u16string_view path) {
    std::u16string folder(path);
    TrimTrailingBackslashes(folder);
    if (folder.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    // Levels that must exist already: the drive ("C:") or the share
    // ("\\server\share").
    size_t start = 0;
    if (folder.size() >= 2 && folder[1] == u':') {
        start = 3;
    } else if (folder.rfind(u"\\\\", 0) == 0) {
        const size_t server_end = folder.find(u'\\', 2);
        const size_t share_end =
            server_end == std::u16string::npos ? server_end : folder.find(u'\\', server_end + 1);
        start = share_end == std::u16string::npos ? folder.size() : share_end + 1;
    }
    DWORD error = ERROR_SUCCESS;
    for (size_t end = folder.find(u'\\', start);; end = folder.find(u'\\', end + 1)) {
        const std::u16string level =
            folder.substr(0, end == std::u16string::npos ? folder.size() : end);
        error = CreateDirectoryW(W(level), nullptr) ? ERROR_SUCCESS : GetLastError();
        // ERROR_ALREADY_EXISTS on a level is expected and the loop goes on. Any other error stops
        // it, and that error is the one returned.
        if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
        if (end == std::u16string::npos) {
            break;
        }
    }
    // After the loop, error belongs to the last level tried, which is the full path. It is only
    // checked here when that level already existed.
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(W(folder));
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A file of that name is in the way.
            error = ERROR_FILE_EXISTS;
        }
    }
    // Only real failures are reported; the folder having been there already is not.
    if (error != ERROR_SUCCESS && error != ERROR_ALREADY_EXISTS) {
        ReportUtilityMessage(msg::kFolderCreation, folder, error);
    }
    return error;
}

// The exists test receives the bare candidate name from FindUnusedNumberedName and checks it
// inside folder. The winning name is joined to folder again, so the result is a full path, or
// nullopt when no free name is found.
std::optional<std::u16string> FindUnusedFileName(std::u16string_view folder,
                                                 std::u16string_view format, uint32_t first,
                                                 uint32_t last) {
    const auto exists = [&](const std::u16string& name) {
        const auto path = AppendPath(folder, name);
        // A name that does not fit counts as taken.
        return !path || FileExists(*path);
    };
    const auto name = FindUnusedNumberedName(format, first, last, exists);
    if (!name) {
        return std::nullopt;
    }
    return AppendPath(folder, *name);
}

// Hands the generic UnusedSiblingName the FileExists test, which decides whether each candidate
// path is taken.
std::optional<std::u16string> UnusedSiblingName(std::u16string_view path) {
    return util::UnusedSiblingName(
        path, [](const std::u16string& candidate) { return FileExists(candidate); });
}

// The target name defaults to file when new_name is absent. A read-only target has that flag
// cleared for the copy, because CopyFileW will not overwrite a read-only file. The original
// attributes are put back afterwards, whether or not the copy worked.
bool CopyFileToDirectory(std::u16string_view from_folder, std::u16string_view to_folder,
                         std::u16string_view file, std::optional<std::u16string_view> new_name,
                         std::vector<std::u16string>* failures) {
    const auto source = AppendPath(from_folder, file);
    const auto target = AppendPath(to_folder, new_name.value_or(file));
    bool copied = false;
    if (source && target) {
        const DWORD attributes = GetFileAttributesW(W(*target));
        const bool read_only =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
        if (read_only) {
            SetFileAttributesW(W(*target), attributes & ~FILE_ATTRIBUTE_READONLY);
        }
        copied = CopyFileW(W(*source), W(*target), FALSE) != FALSE;
        if (read_only) {
            SetFileAttributesW(W(*target), attributes);
        }
    }
    if (!copied) {
        const std::u16string name(file);
        // Failures are recorded under the bare file name. DeleteDirectoryTree, by contrast,
        // records full paths.
        ReportUtilityMessage(msg::kCopyFailed, name, GetLastError());
        AddFailure(failures, name);
    }
    return copied;
}

// Not recursive: deletes only the files directly in folder and keeps its subfolders and the folder
// itself. Recursive: clears the tree depth first and then removes folder. The return is false if
// any entry could not go. A file scheduled for deletion at reboot counts as done; only kFailed
// counts as a failure.
bool DeleteDirectoryTree(std::u16string_view folder, bool recursive,
                         std::vector<std::u16string>* failures) {
    if (folder.empty()) {
        return false;
    }
    bool complete = true;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        const std::u16string path = AppendPath(folder, U(found.cFileName), 32768).value_or(u"");
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            if (DeleteFileNowOrAtReboot(path) == DeleteOutcome::kFailed) {
                complete = false;
                AddFailure(failures, path);
            }
            return;
        }
        if (!recursive) {
            return;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link to another folder: remove the link, never what it
            // points to.
            SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
            // RemoveDirectoryW is tried first; DeleteFileW is tried only when that call fails.
            if (!RemoveDirectoryW(W(path)) && !DeleteFileW(W(path))) {
                complete = false;
                AddFailure(failures, path);
            }
            return;
        }
        // The recursive call comes first in the &&, so it always runs even after an earlier
        // failure has made complete false.
        complete = DeleteDirectoryTree(path, true, failures) && complete;
    });
    // An unlistable folder still reaches this removal. A folder that is already gone is not
    // counted as a failure.
    if (recursive) {
        const std::u16string path(folder);
        SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
        if (!RemoveDirectoryW(W(path))) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                complete = false;
                AddFailure(failures, path);
            }
        }
    }
    return complete;
}

// Removes folder when it lists as empty. With walk_up, it keeps removing parents while each
// removal succeeds. Example: "C:\a\b" removes "C:\a\b" and then "C:\a"; at that point at is 2 and
// current[1] is ':', so the drive root "C:" is never tried. Returns only whether the first folder
// was removed.
bool RemoveEmptyDirectories(std::u16string_view folder, bool walk_up) {
    std::u16string current(folder);
    TrimTrailingBackslashes(current);
    bool first_removed = false;
    bool first = true;
    while (!current.empty()) {
        bool empty = true;
        DWORD error = ERROR_SUCCESS;
        const bool listed = ForEachEntry(
            current, [&](const WIN32_FIND_DATAW&) { empty = false; }, &error);
        // A folder that cannot be listed is never removed, since listed is false.
        const bool removed = listed && empty && RemoveDirectoryW(W(current));
        if (first) {
            first_removed = removed;
            first = false;
        }
        if (!removed || !walk_up) {
            break;
        }
        const size_t at = current.rfind(u'\\');
        if (at == std::u16string::npos || (at == 2 && current[1] == u':')) {
            break;
        }
        current.resize(at);
    }
    return first_removed;
}

// Leans toward true when in doubt. A folder that is not there gives false, any other listing
// failure gives true, and a walk that ended with an error also gives true.
bool HasSubdirectories(std::u16string_view folder) {
    bool found_folder = false;
    DWORD error = ERROR_SUCCESS;
    const bool listed = ForEachEntry(
        folder,
        [&](const WIN32_FIND_DATAW& found) {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                found_folder = true;
            }
        },
        &error);
    if (!listed) {
        return !(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                 error == ERROR_NO_MORE_FILES);
    }
    return found_folder || error != ERROR_SUCCESS;
}

}  // namespace olvex::setup::util
