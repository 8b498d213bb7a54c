/*
 * Walks folder trees in UTF-16 to copy them, to list what a copy would collide with, and to remove
 * them; it also makes an absolute path's parent folders and formats system error texts. Each
 * public function widens its code-page paths with CodePageToWide and hands them to a recursive
 * helper. Every helper skips "." and "..", and none descends into a folder that is a reparse
 * point.
 */
#include "olvex/remedy/folder_tree.h"

#include <windows.h>

#include <vector>

#include "olvex/core/system_path_name.h"
#include "win/system_error_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

// The trees are walked in UTF-16: an entry whose name the code page lacks
// is copied, checked and removed under its own name like any other.

bool IsDotEntry(const wchar_t* name) {
    // The short-circuit keeps the reads in bounds: name[1] is read only after name[0] was '.', and
    // name[2] only after name[1] was '.', so the terminator is never passed.
    return (name[0] == L'.' && name[1] == L'\0') ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// An unreadable path counts as no folder, so CreateParentFolders then tries to create it.
bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Stops at the first failure and returns false, leaving whatever it had already copied in
// destination.
bool CopyTree(const std::wstring& source, const std::wstring& destination, ExistingFiles existing) {
    // A failed CreateDirectoryW is accepted only when destination already is a folder; a file of
    // that name fails the copy.
    if (!CreateDirectoryW(destination.c_str(), nullptr)) {
        const DWORD attributes = GetFileAttributesW(destination.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        // A link would take the copy out of the user's tree.
        if (existing == ExistingFiles::kKeep && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
    }
    WIN32_FIND_DATAW found;
    win::UniqueFind find(FindFirstFileW((source + L"\\*").c_str(), &found));
    // A missing source or source path counts as an empty tree, with destination already made; any
    // other listing error, such as access denied, fails the copy.
    if (!find) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // With kKeep, CopyFileW refuses to replace a file and any failure ends the copy. With
    // kOverwrite, only a failure whose error is ERROR_ALREADY_EXISTS is passed over.
    const BOOL fail_if_exists = existing == ExistingFiles::kKeep ? TRUE : FALSE;
    do {
        if (IsDotEntry(found.cFileName))
            continue;
        const std::wstring from = source + L"\\" + found.cFileName;
        const std::wstring to = destination + L"\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Only folder links are skipped here; every other entry goes to CopyFileW, whatever
            // its other attributes are.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;  // a link to elsewhere: not part of this tree
            if (!CopyTree(from, to, existing))
                return false;
        } else if (!CopyFileW(from.c_str(), to.c_str(), fail_if_exists) &&
                   (fail_if_exists || GetLastError() != ERROR_ALREADY_EXISTS)) {
            return false;
        }
    } while (FindNextFileW(find.get(), &found));
    return true;
}

// Follows CopyTree's walk over source but writes nothing, collecting each taken destination path
// in LogFormOf form. A source that cannot be listed adds nothing.
void FindPathsInTheWay(const std::wstring& source, const std::wstring& destination,
                       std::vector<std::string>& taken) {
    WIN32_FIND_DATAW found;
    win::UniqueFind find(FindFirstFileW((source + L"\\*").c_str(), &found));
    if (!find)
        return;
    do {
        if (IsDotEntry(found.cFileName))
            continue;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;  // the copy passes links over
        const std::wstring to = destination + L"\\" + found.cFileName;
        const DWORD there = GetFileAttributesW(to.c_str());
        if (there == INVALID_FILE_ATTRIBUTES)
            continue;  // free, and so is everything below it
        // Example: a source file a.txt where destination holds a folder a.txt is taken. A source
        // folder sub where destination's sub is a file or a link is taken and not descended. When
        // both are plain folders, the walk goes into them.
        if (!folder || !(there & FILE_ATTRIBUTE_DIRECTORY) ||
            (there & FILE_ATTRIBUTE_REPARSE_POINT)) {
            taken.push_back(LogFormOf(to));
            continue;
        }
        FindPathsInTheWay(source + L"\\" + found.cFileName, to, taken);
    } while (FindNextFileW(find.get(), &found));
}

// Deletes depth first and ignores each entry's failure; only the final RemoveDirectoryW decides
// the result, so anything left makes it false. A folder that is itself a reparse point is not
// listed, only removed as an entry.
bool RemoveTree(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        win::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
        if (find) {
            do {
                if (IsDotEntry(found.cFileName))
                    continue;
                const std::wstring path = folder + L"\\" + found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    // DeleteFileW fails on a read-only file, so the attribute is cleared first.
                    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    // A folder link is removed as an entry; the folder it points at is not
                    // touched.
                    RemoveDirectoryW(path.c_str());
                } else {
                    RemoveTree(path);
                }
            } while (FindNextFileW(find.get(), &found));
        }
    }
    return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

bool CopyFolderTree(const std::string& source, const std::string& destination,
                    ExistingFiles existing) {
    // Example: "C:\" has three characters and is refused, while "C:\a" has four and is copied.
    if (source.size() <= 3)
        return false;
    return CopyTree(CodePageToWide(source), CodePageToWide(destination), existing);
}

std::vector<std::string> PathsInTheWay(const std::string& source, const std::string& destination) {
    std::vector<std::string> taken;
    FindPathsInTheWay(CodePageToWide(source), CodePageToWide(destination), taken);
    return taken;
}

bool RemoveFolderTree(const std::string& folder) {
    // Example: "C:\" (three characters) is refused; "C:\a" (four) is removed.
    if (folder.size() < 4)
        return false;
    return RemoveTree(CodePageToWide(folder));
}

void CreateParentFolders(const std::string& path) {
    std::vector<char> full(32768);
    // The 32768-character buffer takes any full path; a failure, or a length that does not fit,
    // returns without making anything.
    const DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return;
    const std::string target(full.data(), length);
    std::size_t root_end = 0;
    // Example: for "C:\a\b\f.txt", root_end is 3 and the prefixes "C:\a" and "C:\a\b" are made;
    // "f.txt" has no backslash after it, so it is not made. Any form other than a drive or a share
    // makes nothing.
    if (target.size() >= 3 && target[1] == ':' && target[2] == '\\') {
        root_end = 3;
    } else if (target.rfind("\\\\", 0) == 0) {
        // \\server\share\ is the root of a share.
        const auto server_end = target.find('\\', 2);
        // Example: for "\\srv\sh\x\f", server_end is 5 and share_end is 8, so root_end is 9 and
        // the first prefix made is "\\srv\sh\x".
        const auto share_end =
            server_end == std::string::npos ? server_end : target.find('\\', server_end + 1);
        if (share_end == std::string::npos)
            return;
        root_end = share_end + 1;
    } else {
        return;
    }
    for (auto slash = target.find('\\', root_end); slash != std::string::npos;
         slash = target.find('\\', slash + 1)) {
        const auto prefix = target.substr(0, slash);
        // Stops at the first prefix that is no folder and cannot be made, since every deeper
        // prefix lies below it.
        if (!IsFolder(prefix) && !CreateDirectoryA(prefix.c_str(), nullptr))
            return;
    }
}

std::string SystemErrorText(unsigned long error) {
    // A code without system text gives an empty string here and ends as "error " followed by the
    // number.
    std::string text = win::SystemErrorTextAnsi(error).value_or("");
    // Trailing CR, LF and spaces are dropped, so the text fits inside a one-line message.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "error " + std::to_string(error);
    return text;
}

}  // namespace olvex
