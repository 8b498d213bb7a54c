/*
 * Mounts users' registry hives under HKEY_USERS from the profile folders named in a profile list
 * key, and unloads them again. GetUserProfileFolders walks the list's SID subkeys and
 * GetProfileFolderForSid turns each into a folder. LoadUserHive enables the backup and restore
 * privileges and loads that folder's ntuser.dat under kHiveMountPrefix plus the SID. Each loaded
 * mount name goes into a MountedHives, whose UnloadAll or destructor tries to unload each recorded
 * hive. ScopedProfileListLocation swaps which profile list these functions read. Failures are
 * reported through OutputDebugStringA.
 */
#include "olvex/scan/user_hives.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

#include "olvex/core/registry_key.h"
#include "olvex/core/system_path_name.h"
#include "win/system_error_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

constexpr char kPrivilegeError[] =
    "\nCould not adjust privileges to allow editing of the registry\n";

// Null means the system list; when set, it points at a location that ScopedProfileListLocation
// does not own, so that location must outlive its scope.
std::atomic<const ProfileListLocation*> g_profile_list{nullptr};

const ProfileListLocation& CurrentProfileList() {
    static const ProfileListLocation system_list;
    const ProfileListLocation* replaced = g_profile_list.load();
    return replaced ? *replaced : system_list;
}

// FormatLastErrorMessage puts the last error back, so a caller can still read GetLastError after
// this.
void DiagnoseLastError(const char* what) {
    OutputDebugStringA((what + FormatLastErrorMessage()).c_str());
}

bool EnablePrivilege(HANDLE token, const char* name) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) {
        DiagnoseLastError("\n Error adjusting token privileges:  ");
        return false;
    }
    // Success with ERROR_NOT_ALL_ASSIGNED means the token lacks the right.
    SetLastError(ERROR_SUCCESS);
    // Its return value is not checked: clearing the last error beforehand lets one test catch both
    // an outright failure and a partial assignment.
    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
    if (GetLastError() != ERROR_SUCCESS) {
        DiagnoseLastError("\nError adjusting token privileges:  ");
        return false;
    }
    return true;
}

// Asks for the size, then expands into a buffer of that size. If the second call needs more room
// than the first reported, it tries again, up to four times; failure gives an empty string.
// Example: with X set to C:\U, "%X%\a" needs 7 (six characters plus terminator) and returns
// "C:\U\a".
std::wstring ExpandEnvironmentWide(const std::wstring& text) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        if (needed == 0) {
            return {};
        }
        std::wstring expanded(needed, L'\0');
        const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
        if (written == 0) {
            return {};
        }
        if (written <= needed) {
            // Drops the terminator that the count includes.
            expanded.resize(expanded.find(L'\0'));
            return expanded;
        }
    }
    return {};
}

// A string value in UTF-16; nullopt when it is missing or no string.
std::optional<std::wstring> WideString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Room for a terminator the value may lack.
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    // The second query is told the whole buffer's room in bytes, e.g. a 10-byte value gets 6
    // characters, 12 bytes.
    size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // Keeps only what was written, then cuts at the first terminator, so a value with or without a
    // terminator gives the same string; an odd byte count rounds down.
    data.resize(std::min<std::size_t>(data.size(), size / sizeof(wchar_t)));
    data.resize(data.find(L'\0') == std::wstring::npos ? data.size() : data.find(L'\0'));
    return data;
}

// profile_folder must not be empty, as back() is read; LoadUserHive checks this. "C:\Users\a" and
// "C:\Users\a\" both give "C:\Users\a\ntuser.dat".
std::string HiveFile(const std::string& profile_folder) {
    const bool separated = profile_folder.back() == '\\' || profile_folder.back() == '/';
    return profile_folder + (separated ? "ntuser.dat" : "\\ntuser.dat");
}

}  // namespace

MountedHives::~MountedHives() {
    UnloadAll();
}

// The moved-from object is left empty, so its destructor unloads nothing and each hive keeps one
// owner.
MountedHives::MountedHives(MountedHives&& other) noexcept
    : names_(std::exchange(other.names_, {})) {}

// Its own hives are unloaded before it takes the other's names.
MountedHives& MountedHives::operator=(MountedHives&& other) noexcept {
    if (this != &other) {
        UnloadAll();
        names_ = std::exchange(other.names_, {});
    }
    return *this;
}

void MountedHives::Adopt(std::string mount_name) {
    names_.push_back(std::move(mount_name));
}

// Returns true when no name remains; a hive that failed to unload and is still present stays
// listed for a later try.
bool MountedHives::UnloadAll() {
    std::vector<std::string> kept;
    for (auto& name : names_) {
        // A hive someone else unloaded already counts as unloaded.
        if (!FlushAndUnloadUserHive(name) && KeyPresent(HKEY_USERS, name)) {
            kept.push_back(std::move(name));
        }
    }
    names_ = std::move(kept);
    return names_.empty();
}

// The backup privilege is tried only once the restore privilege has been enabled; the token handle
// closes on return.
bool EnableBackupRestorePrivileges() {
    win::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          token.put())) {
        DiagnoseLastError("\n Error adjusting token privileges:  ");
        return false;
    }
    return EnablePrivilege(token.get(), SE_RESTORE_NAME) &&
           EnablePrivilege(token.get(), SE_BACKUP_NAME);
}

// Accepts "S-1-", an authority of 1 to 15 digits, then up to 15 sub-authorities of 1 to 10 digits,
// joined by single dashes. "S-1-5-21-7-1001" passes; "S-1-5-" and "S-1" fail. Only digit counts
// are checked, not the numbers' size.
bool IsSidText(std::string_view text) {
    constexpr std::string_view kRevision = "S-1-";
    constexpr std::size_t kMaxSubAuthorities = 15;
    if (!text.starts_with(kRevision)) {
        return false;
    }
    text.remove_prefix(kRevision.size());
    for (std::size_t group = 0;; ++group) {
        // The authority first, then the sub-authorities.
        const std::size_t max_digits = group == 0 ? 15 : 10;
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > max_digits || group > kMaxSubAuthorities) {
            return false;
        }
        text.remove_prefix(digits);
        if (text.empty()) {
            return true;
        }
        if (text.front() != '-') {
            return false;
        }
        text.remove_prefix(1);
    }
}

bool GetProfileFolderForSid(const std::string& sid, std::string& folder) {
    // Checking first keeps the text to digits and dashes, so it cannot add further parts to the
    // key path.
    if (!IsSidText(sid)) {
        return false;
    }
    const auto& list = CurrentProfileList();
    RegistryKey key;
    if (RegistryKey::Open(list.root, list.path + "\\" + sid, KEY_READ, key) != ERROR_SUCCESS) {
        return false;
    }
    // Read and expanded in UTF-16, then named by the engine's rule: a user
    // name outside the code page gives the folder's short form.
    const auto stored = WideString(key.handle(), L"ProfileImagePath");
    if (!stored) {
        return false;
    }
    const std::wstring expanded = ExpandEnvironmentWide(*stored);
    if (expanded.empty()) {
        return false;
    }
    SystemName named = EngineSystemPath(expanded);
    if (!named) {
        return false;
    }
    // folder is written only on success.
    folder = std::move(*named);
    return true;
}

// Subkeys whose folder cannot be found are left out; an empty map means the list could not be
// opened or gave nothing.
ProfileMap GetUserProfileFolders() {
    ProfileMap profiles;
    const auto& list = CurrentProfileList();
    RegistryKey key;
    if (RegistryKey::Open(list.root, list.path, KEY_READ, key) != ERROR_SUCCESS) {
        return profiles;
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof(name);
        const LONG error =
            RegEnumKeyExA(key.handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name longer than the 256-character buffer is skipped; any other error, including the
        // end of the list, stops the walk.
        if (error == ERROR_MORE_DATA) {
            continue;  // not a SID
        }
        if (error != ERROR_SUCCESS) {
            break;
        }
        const std::string sid(name, length);
        if (std::string folder; GetProfileFolderForSid(sid, folder)) {
            profiles.emplace(sid, std::move(folder));
        }
    }
    return profiles;
}

// Refuses when either the mount name or the SID itself is already under HKEY_USERS. The name is
// adopted only on success, so MountedHives holds only hives loaded here.
bool LoadUserHive(const std::string& sid, const std::string& profile_folder,
                  MountedHives& mounted) {
    if (!IsSidText(sid) || profile_folder.empty()) {
        return false;
    }
    const std::string mount_name = kHiveMountPrefix + sid;
    if (KeyPresent(HKEY_USERS, mount_name) || KeyPresent(HKEY_USERS, sid)) {
        return false;
    }
    if (!EnableBackupRestorePrivileges()) {
        OutputDebugStringA(kPrivilegeError);
        return false;
    }
    const LONG error =
        RegLoadKeyA(HKEY_USERS, mount_name.c_str(), HiveFile(profile_folder).c_str());
    if (error != ERROR_SUCCESS) {
        // RegLoadKeyA returns its error instead of setting it; setting it lets DiagnoseLastError
        // format it.
        SetLastError(static_cast<DWORD>(error));
        DiagnoseLastError(" * User Profile Load unsuccessful:  ");
        // Wine leaves an empty key behind when it cannot read the file.
        if (KeyPresent(HKEY_USERS, mount_name)) {
            RegUnLoadKeyA(HKEY_USERS, mount_name.c_str());
        }
        return false;
    }
    mounted.Adopt(mount_name);
    return true;
}

// Writing "|| any" after the load means every profile is still tried after the first success; the
// result is true when at least one hive loaded.
bool LoadAllUserHives(MountedHives& mounted) {
    if (!EnableBackupRestorePrivileges()) {
        OutputDebugStringA(kPrivilegeError);
        return false;
    }
    bool any = false;
    for (const auto& [sid, folder] : GetUserProfileFolders()) {
        any = LoadUserHive(sid, folder, mounted) || any;
    }
    return any;
}

// A missing key gives false; any other open error still goes on to the unload. The braces close
// the key before the unload runs.
bool FlushAndUnloadUserHive(const std::string& mount_name) {
    if (mount_name.empty()) {
        return false;
    }
    {
        RegistryKey key;
        if (RegistryKey::Open(HKEY_USERS, mount_name, KEY_READ, key) == ERROR_FILE_NOT_FOUND) {
            return false;
        }
        // Unloading writes the hive out too; the flush only makes it sooner.
        if (key) {
            RegFlushKey(key.handle());
        }
    }
    const LONG error = RegUnLoadKeyA(HKEY_USERS, mount_name.c_str());
    if (error != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(error));
        DiagnoseLastError("ERROR FLUSHING REGISTRY TO DISK:  ");
        return false;
    }
    return true;
}

bool UnloadAllUserHives(MountedHives& mounted) {
    return mounted.UnloadAll();
}

// Takes the second path part: "HKEY_USERS\X\Software" gives "X"; "HKEY_USERS\X" has no second
// backslash and fails. mount_name is written only on success.
bool ExtractHiveMountName(std::string_view registry_path, std::string& mount_name) {
    const auto first = registry_path.find('\\');
    if (first == std::string_view::npos) {
        return false;
    }
    const auto second = registry_path.find('\\', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    mount_name.assign(registry_path.substr(first + 1, second - first - 1));
    return true;
}

// Only a name made of kHiveMountPrefix and a valid SID is loaded; a name already mounted gives
// false.
bool EnsureUserHiveLoaded(const std::string& mount_name, MountedHives& mounted) {
    const std::string_view prefix = kHiveMountPrefix;
    if (!mount_name.starts_with(prefix)) {
        return false;
    }
    const std::string sid = mount_name.substr(prefix.size());
    if (!IsSidText(sid) || KeyPresent(HKEY_USERS, mount_name)) {
        return false;
    }
    std::string folder;
    return GetProfileFolderForSid(sid, folder) && LoadUserHive(sid, folder, mounted);
}

std::string FormatLastErrorMessage() {
    const DWORD error = GetLastError();
    std::string text =
        win::SystemErrorTextAnsi(error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)).value_or("");
    SetLastError(error);
    return text;
}

// Each scope restores the location it replaced, so nested scopes must end in reverse order.
ScopedProfileListLocation::ScopedProfileListLocation(const ProfileListLocation& location)
    : previous_(g_profile_list.exchange(&location)) {}

ScopedProfileListLocation::~ScopedProfileListLocation() {
    g_profile_list.store(previous_);
}

}  // namespace olvex
