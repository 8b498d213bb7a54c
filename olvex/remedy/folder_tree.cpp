#include "olvex/remedy/folder_tree.h"

#include <windows.h>

#include <vector>

#include "win/system_error_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

bool IsDotEntry(const char* name) {
    return (name[0] == '.' && name[1] == '\0') ||
           (name[0] == '.' && name[1] == '.' && name[2] == '\0');
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CopyFolderTree(const std::string& source, const std::string& destination,
                    ExistingFiles existing) {
    if (source.size() <= 3)
        return false;
    if (!CreateDirectoryA(destination.c_str(), nullptr)) {
        const DWORD attributes = GetFileAttributesA(destination.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return false;
        // A link would take the copy out of the user's tree.
        if (existing == ExistingFiles::kKeep && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return false;
    }
    WIN32_FIND_DATAA found;
    win::UniqueFind find(FindFirstFileA((source + "\\*.*").c_str(), &found));
    if (!find) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const BOOL fail_if_exists = existing == ExistingFiles::kKeep ? TRUE : FALSE;
    do {
        if (IsDotEntry(found.cFileName))
            continue;
        const std::string from = source + "\\" + found.cFileName;
        const std::string to = destination + "\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;  // a link to elsewhere: not part of this tree
            if (!CopyFolderTree(from, to, existing))
                return false;
        } else if (!CopyFileA(from.c_str(), to.c_str(), fail_if_exists) &&
                   (fail_if_exists || GetLastError() != ERROR_ALREADY_EXISTS)) {
            return false;
        }
    } while (FindNextFileA(find.get(), &found));
    return true;
}

std::vector<std::string> PathsInTheWay(const std::string& source, const std::string& destination) {
    std::vector<std::string> taken;
    WIN32_FIND_DATAA found;
    win::UniqueFind find(FindFirstFileA((source + "\\*.*").c_str(), &found));
    if (!find)
        return taken;
    do {
        if (IsDotEntry(found.cFileName))
            continue;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;  // the copy passes links over
        const std::string to = destination + "\\" + found.cFileName;
        const DWORD there = GetFileAttributesA(to.c_str());
        if (there == INVALID_FILE_ATTRIBUTES)
            continue;  // free, and so is everything below it
        if (!folder || !(there & FILE_ATTRIBUTE_DIRECTORY) ||
            (there & FILE_ATTRIBUTE_REPARSE_POINT)) {
            taken.push_back(to);
            continue;
        }
        auto below = PathsInTheWay(source + "\\" + found.cFileName, to);
        taken.insert(taken.end(), below.begin(), below.end());
    } while (FindNextFileA(find.get(), &found));
    return taken;
}

bool RemoveFolderTree(const std::string& folder) {
    if (folder.size() < 4)
        return false;
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAA found;
        win::UniqueFind find(FindFirstFileA((folder + "\\*.*").c_str(), &found));
        if (find) {
            do {
                if (IsDotEntry(found.cFileName))
                    continue;
                const std::string path = folder + "\\" + found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(path.c_str());
                } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    RemoveDirectoryA(path.c_str());
                } else {
                    RemoveFolderTree(path);
                }
            } while (FindNextFileA(find.get(), &found));
        }
    }
    return RemoveDirectoryA(folder.c_str()) != 0;
}

void CreateParentFolders(const std::string& path) {
    std::vector<char> full(32768);
    const DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return;
    const std::string target(full.data(), length);
    std::size_t root_end = 0;
    if (target.size() >= 3 && target[1] == ':' && target[2] == '\\') {
        root_end = 3;
    } else if (target.rfind("\\\\", 0) == 0) {
        // \\server\share\ is the root of a share.
        const auto server_end = target.find('\\', 2);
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
        if (!IsFolder(prefix) && !CreateDirectoryA(prefix.c_str(), nullptr))
            return;
    }
}

std::string SystemErrorText(unsigned long error) {
    std::string text = win::SystemErrorTextAnsi(error).value_or("");
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        text = "error " + std::to_string(error);
    return text;
}

}  // namespace olvex
