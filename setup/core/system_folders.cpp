/*
 * Finds the setup program's own path and the system's standard folders: Windows, system, Program
 * Files, documents, Start menu programs, desktop and temp. Most of these come from registry
 * values. The file also supplies the system lookups that macro expansion and path comparison use.
 * The module path is read once and cached, so the three GetCurrentApp functions share one value.
 * Program-group and desktop folders pass through ShellFolderWorkedIn, which keeps only the
 * normalized full drive form. Failed lookups are reported with ReportUtilityMessage and come back
 * as empty strings.
 */
#include <windows.h>

#include <mutex>

#include "setup/core/read_back_path.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/utility_messages.h"
#include "setup/core/win_text.h"

namespace olvex::setup::util {
namespace {

constexpr char16_t kShellFolders[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The buffer starts at MAX_PATH and doubles: 260, 520, 1040 and so on. GetModuleFileNameW returns
// the full buffer size when it truncates, so length < size means the name is complete. If a buffer
// of at least 32768 characters still truncates, the result is empty.
std::u16string ModulePath() {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, W(path), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// A function-local static is computed once, on the first call. An empty result is cached as well,
// so a failure is never retried.
const std::u16string& CachedModulePath() {
    static const std::u16string path = ModulePath();
    return path;
}

std::u16string ShellFolder(HKEY root, std::u16string_view name) {
    // Gives an empty string when the value is missing or cannot be read within MAX_PATH wide
    // characters.
    return ReadRegistryString(root, kShellFolders, name, MAX_PATH * sizeof(wchar_t)).value_or(u"");
}

// The shell's folders are registry values that whoever may write the key
// set: setup makes, fills and empties its program group, and removes its
// desktop shortcut, only in a folder named by a full drive path, in its
// whole form (read_back_path.h). Any other value (a network or device
// form, a relative name, a drive's root) counts as no folder.
std::u16string ShellFolderWorkedIn(HKEY root, std::u16string_view name) {
    // A missing value is returned as empty without any message; only a value that
    // NormalizeReadBackPath rejects is reported.
    const std::u16string value = ShellFolder(root, name);
    if (value.empty()) {
        return {};
    }
    if (auto whole = NormalizeReadBackPath(value)) {
        return *whole;
    }
    ReportUtilityMessage(msg::kReadBackFolderRefused, value);
    return {};
}

// False both for a path that does not exist and for a file.
bool IsDirectory(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::u16string GetCurrentAppPath() {
    const std::u16string& path = CachedModulePath();
    // The lookup happens once, but the report is made on every call that sees an empty path.
    if (path.empty()) {
        ReportUtilityMessage(msg::kLookupFailed, u"GetCurrentAppPath");
    }
    return path;
}

std::u16string GetCurrentAppDir() {
    const std::u16string& path = CachedModulePath();
    // Example: "C:\setup\s.exe" gives "C:\setup", with no trailing backslash. An empty cached path
    // also ends up in the npos branch and is reported.
    const size_t at = path.rfind(u'\\');
    if (at == std::u16string::npos) {
        ReportUtilityMessage(msg::kLookupFailed, u"GetCurrentAppDir");
        return {};
    }
    return path.substr(0, at);
}

std::u16string GetCurrentAppModuleName() {
    const std::u16string& path = CachedModulePath();
    const size_t at = path.rfind(u'\\');
    if (at == std::u16string::npos) {
        ReportUtilityMessage(msg::kLookupFailed, u"GetCurrentAppModuleName:1");
        return {};
    }
    return path.substr(at + 1);
}

// Reads SystemRoot from the key that matches the platform. Nothing is cached, so each call reads
// the registry again.
std::u16string GetWinDir() {
    const auto folder =
        ReadRegistryString(HKEY_LOCAL_MACHINE,
                           IsWin9x() ? u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                     : u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                           u"SystemRoot", MAX_PATH * sizeof(wchar_t));
    if (!folder || folder->empty()) {
        ReportUtilityMessage(msg::kLookupFailed, u"GetWinDir");
        return {};
    }
    return *folder;
}

std::u16string GetWinSysDir() {
    std::u16string folder(MAX_PATH, u'\0');
    // GetSystemDirectoryW returns 0 on failure and the needed size when MAX_PATH is too small.
    // Both cases fall back to the Windows folder plus System or System32.
    const UINT length = GetSystemDirectoryW(W(folder), MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        folder.resize(length);
        return folder;
    }
    const std::u16string windows = GetWinDir();
    if (windows.empty()) {
        return {};
    }
    return AppendPath(windows, IsWin9x() ? u"System" : u"System32").value_or(u"");
}

std::u16string GetWindowsDrive() {
    // Example: "C:\WINDOWS" gives "C:". A value without a colon gives an empty string.
    const std::u16string windows = GetWinDir();
    const size_t colon = windows.find(u':');
    return colon == std::u16string::npos ? std::u16string{} : windows.substr(0, colon + 1);
}

std::u16string GetProgramFilesDir() {
    const auto folder =
        ReadRegistryString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                           u"ProgramFilesDir", MAX_PATH * sizeof(wchar_t));
    if (!folder || folder->empty()) {
        ReportUtilityMessage(msg::kLookupFailed, u"GetProgramFilesDir");
        return {};
    }
    return *folder;
}

// Per-user: the raw Personal shell folder, not passed through ShellFolderWorkedIn. Common: the
// ProfilesDirectory value first, then the default user's Personal folder.
std::u16string GetDocumentsDir(bool common) {
    if (!common) {
        return ShellFolder(HKEY_CURRENT_USER, u"Personal");
    }
    const auto profiles = ReadRegistryString(
        HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
        u"ProfilesDirectory", MAX_PATH * sizeof(wchar_t));
    if (profiles && !profiles->empty()) {
        return *profiles;
    }
    return ReadRegistryString(HKEY_USERS, std::u16string(u".DEFAULT\\") + kShellFolders,
                              u"Personal", MAX_PATH * sizeof(wchar_t))
        .value_or(u"");
}

std::u16string GetStartProgramsDir(bool common) {
    // On 9x, a request for the common folder returns the current user's folder.
    return common && !IsWin9x() ? ShellFolderWorkedIn(HKEY_LOCAL_MACHINE, u"Common Programs")
                                : ShellFolderWorkedIn(HKEY_CURRENT_USER, u"Programs");
}

std::u16string GetDesktopDir(bool common) {
    return common && !IsWin9x() ? ShellFolderWorkedIn(HKEY_LOCAL_MACHINE, u"Common Desktop")
                                : ShellFolderWorkedIn(HKEY_CURRENT_USER, u"Desktop");
}

// Works in two passes. The first returns TMP, then TEMP, if it already is a folder. The second
// tries to create TMP, TEMP and then C:\TEMP. The Windows folder and the system folder are never
// accepted as temp.
std::u16string GetTempDir() {
    const std::u16string windows = GetWinDir();
    const std::u16string system = GetWinSysDir();
    const auto acceptable = [&](const std::u16string& folder) {
        // The Windows folder is compared as text without case. The system folder is compared with
        // the non-exact ComparePaths below, which expands macros and uses short forms.
        return !folder.empty() && !(!windows.empty() && EqualsNoCase(folder, windows)) &&
               !(!system.empty() && util::ComparePaths(folder, system, false));
    };
    const auto variable = [](const char16_t* name) {
        // Expands "%NAME%". A variable that cannot be expanded becomes empty, and acceptable then
        // rejects it.
        return ExpandSystemMacros(std::u16string(u"%") + name + u"%").value_or(u"");
    };
    for (const char16_t* name : {u"TMP", u"TEMP"}) {
        std::u16string folder = variable(name);
        TrimPathEnd(folder);
        if (acceptable(folder) && IsDirectory(folder)) {
            return folder;
        }
    }
    for (std::u16string folder :
         {variable(u"TMP"), variable(u"TEMP"), std::u16string(u"C:\\TEMP")}) {
        TrimPathEnd(folder);
        if (!acceptable(folder)) {
            continue;
        }
        const DWORD error = CreateDirectoryPath(folder);
        if ((error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS) && IsDirectory(folder)) {
            return folder;
        }
    }
    ReportUtilityMessage(msg::kLookupFailed, u"GetTempDir");
    return {};
}

std::optional<std::u16string> GetSetupFilePath(std::optional<std::u16string_view> file,
                                               std::optional<std::u16string_view> product_tag) {
    // Builds the program folder, then product_tag, then file. Gives nullopt when the program
    // folder is unknown or when either AppendPath gives nullopt.
    const std::u16string folder = GetCurrentAppDir();
    if (folder.empty()) {
        return std::nullopt;
    }
    auto path = AppendPath(folder, product_tag);
    if (path && file) {
        path = AppendPath(*path, *file);
    }
    return path;
}

std::u16string ReadRegistryDirectory(std::u16string_view key, std::u16string_view value) {
    std::u16string folder =
        ReadRegistryString(HKEY_LOCAL_MACHINE, key, value, MAX_PATH * sizeof(wchar_t))
            .value_or(u"");
    // A non-empty result always ends in a backslash. If the backslash cannot be added, the result
    // is empty.
    if (!folder.empty() && !EnsureTrailingChar(folder, u'\\')) {
        return {};
    }
    return folder;
}

// Wires environment variables and the Windows, system and drive lookups into MacroLookups. An
// empty folder becomes nullopt, so macro expansion sees it as unknown.
MacroLookups SystemMacroLookups() {
    MacroLookups lookups;
    lookups.environment = [](std::u16string_view name) -> std::optional<std::u16string> {
        if (name.empty()) {
            return std::nullopt;
        }
        const std::u16string key(name);
        // The first call, with no buffer, returns the size needed including the terminator. Zero
        // means the variable is not set.
        const DWORD needed = GetEnvironmentVariableW(W(key), nullptr, 0);
        if (needed == 0) {
            return std::nullopt;
        }
        std::u16string value(needed, u'\0');
        const DWORD length = GetEnvironmentVariableW(W(key), W(value), needed);
        // If the second call returns 0, the result is an empty string. A length of needed or more
        // means the value grew between the two calls, which gives nullopt.
        if (length == 0 || length >= needed) {
            return length == 0 ? std::optional<std::u16string>(u"") : std::nullopt;
        }
        value.resize(length);
        return value;
    };
    const auto non_empty = [](std::u16string text) -> std::optional<std::u16string> {
        if (text.empty()) {
            return std::nullopt;
        }
        return text;
    };
    lookups.windows_folder = [non_empty] { return non_empty(GetWinDir()); };
    lookups.system_folder = [non_empty] { return non_empty(GetWinSysDir()); };
    lookups.windows_drive = [non_empty] { return non_empty(GetWindowsDrive()); };
    return lookups;
}

std::optional<std::u16string> ExpandSystemMacros(std::u16string_view text) {
    return util::ExpandSystemMacros(text, SystemMacroLookups());
}

namespace {

using PathConversion = DWORD(WINAPI*)(LPCWSTR, LPWSTR, DWORD);

// The longest existing folder of the path converted; what does not exist
// yet follows as written.
std::optional<std::u16string> ConvertExistingPart(std::u16string_view path,
                                                  PathConversion convert) {
    // Example: "C:\a\new\f.txt" where only "C:\a" exists. Conversion fails twice, so rest becomes
    // "\new\f.txt" and "C:\a" is converted. At the drive level, "C:\x" becomes existing "C:\" and
    // rest "x", so the join keeps a single backslash.
    std::u16string existing(path);
    std::u16string rest;
    while (!existing.empty()) {
        const DWORD needed = convert(W(existing), nullptr, 0);
        if (needed > 0) {
            std::u16string converted(needed, u'\0');
            const DWORD length = convert(W(existing), W(converted), needed);
            // On success, the length excludes the terminator and is less than needed.
            if (length > 0 && length < needed) {
                converted.resize(length);
                return converted + rest;
            }
        }
        const size_t at = existing.rfind(u'\\');
        const bool root = existing.size() <= 3 && existing.size() >= 2 && existing[1] == u':';
        // Stops at a drive root, a leading backslash or a name without a backslash; conversion
        // there has already failed.
        if (at == std::u16string::npos || at == 0 || root) {
            return std::nullopt;
        }
        rest.insert(0, existing.substr(at));
        existing.resize(at);
        if (existing.size() == 2 && existing[1] == u':') {
            existing.push_back(u'\\');
            rest.erase(0, 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> ShortPathForm(std::u16string_view path) {
    return ConvertExistingPart(path, GetShortPathNameW);
}

std::optional<std::u16string> LongPathForm(std::u16string_view path) {
    return ConvertExistingPart(path, GetLongPathNameW);
}

// Uses the same two-call sizing as the environment lookup. The path is resolved against the
// current directory and does not need to exist.
std::optional<std::u16string> AbsolutePathForm(std::u16string_view path) {
    const std::u16string text(path);
    const DWORD needed = GetFullPathNameW(W(text), 0, nullptr, nullptr);
    if (needed == 0) {
        return std::nullopt;
    }
    std::u16string full(needed, u'\0');
    const DWORD length = GetFullPathNameW(W(text), needed, W(full), nullptr);
    if (length == 0 || length >= needed) {
        return std::nullopt;
    }
    full.resize(length);
    return full;
}

// Gives ComparePaths macro expansion and short names, so differently written forms of a path can
// match.
PathLookups SystemPathLookups() {
    PathLookups lookups;
    lookups.expand = [](std::u16string_view text) { return ExpandSystemMacros(text); };
    lookups.short_form = [](std::u16string_view text) { return ShortPathForm(text); };
    return lookups;
}

bool ComparePaths(std::u16string_view path, std::u16string_view reference, bool exact) {
    return util::ComparePaths(path, reference, exact, SystemPathLookups());
}

}  // namespace olvex::setup::util
