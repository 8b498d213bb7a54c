#include "olvex/core/linked_file.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>

#include "win/unique.h"
#else
#include <sys/stat.h>

#include <cerrno>
#endif

namespace olvex {
namespace {

constexpr const char* kLinkText = "is a symbolic link or a junction";
constexpr const char* kSecondNameText = "is a second name of another file (a hard link)";

}  // namespace

std::string LinkRefusalText(const std::string& path, const std::string& reason) {
    return "\"" + path + "\" is refused: it " + reason + ".";
}

#ifdef _WIN32

namespace {

constexpr const char* kOtherFileText = "leads to another file";

// The path the file system gives what a handle reads, without its "\\?\",
// where it can tell (not before Vista). Through a link to a file it is the
// target's path: the only way such a link shows under Wine.
std::optional<std::string> FinalPathOf(HANDLE handle) {
    using FinalPath = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    static const auto final_path = reinterpret_cast<FinalPath>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    if (!final_path)
        return std::nullopt;
    std::string text(1024, '\0');
    // FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
    const DWORD length = final_path(handle, text.data(), static_cast<DWORD>(text.size()), 0);
    if (length == 0 || length >= text.size())
        return std::nullopt;
    text.resize(length);
    if (text.rfind("\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + text.substr(8);
    if (text.rfind("\\\\?\\", 0) == 0)
        return text.substr(4);
    return text;
}

// Whether the file a handle reads is the one its path names: the folder of
// the path, as the file system names it, followed by the path's own name
// (any case). True where the system cannot tell.
bool NamesItself(const std::string& path, HANDLE file) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos)
        return true;
    const win::UniqueHandle folder(CreateFileA(
        path.substr(0, slash).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto file_path = FinalPathOf(file);
    const auto folder_path = folder ? FinalPathOf(folder.get()) : std::nullopt;
    if (!file_path || !folder_path)
        return true;
    const std::string expected = *folder_path + path.substr(slash);
    return lstrcmpiA(file_path->c_str(), expected.c_str()) == 0;
}

}  // namespace

win::Verdict<std::string> UnlinkedPath(const std::string& path) {
    // Some file systems show a link only in the attributes of its name.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return path;
        return win::Refuse(kNotLookedAtReason);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return win::Refuse(kLinkText);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return path;
    // Opened as Windows opens it for anyone: through a link, whose target
    // the handle then names. No access is asked for: a file another program
    // holds is looked at all the same.
    const win::UniqueHandle file(CreateFileA(path.c_str(), 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !GetFileInformationByHandle(file.get(), &info))
        return win::Refuse(kNotLookedAtReason);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return win::Refuse(kLinkText);
    if (info.nNumberOfLinks > 1)
        return win::Refuse(kSecondNameText);
    if (!NamesItself(path, file.get()))
        return win::Refuse(kOtherFileText);
    return path;
}

#else

win::Verdict<std::string> UnlinkedPath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return path;
        return win::Refuse(kNotLookedAtReason);
    }
    if (S_ISLNK(st.st_mode))
        return win::Refuse(kLinkText);
    if (S_ISDIR(st.st_mode))
        return path;
    if (st.st_nlink > 1)
        return win::Refuse(kSecondNameText);
    return path;
}

#endif

}  // namespace olvex
