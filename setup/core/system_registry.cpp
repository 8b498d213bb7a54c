/*
 * Reads, writes, creates and deletes registry values and keys under a predefined root. Each call
 * opens its own handle through OpenKey, and the UniqueKey closes it on return. Reads land in
 * RegistryData as raw bytes plus the stored type; Text decodes them as little-endian UTF-16 up to
 * the first NUL, while PendingFileRenames decodes the same way but keeps every NUL. Deletion comes
 * at three strengths: a single value, empty keys with an optional walk up through their parents,
 * and a whole tree depth first. Results are Win32 codes or booleans, and failures to write a value
 * or create a key are reported through ReportUtilityMessage.
 */
#include <windows.h>

#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/utility_messages.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup::util {
namespace {

// Bounds the loop of one level in DeleteRegistryKeyTree. Each pass either deletes a subkey or
// steps past one that failed, so a level ends after at most this many passes.
constexpr DWORD kMaxSubkeysPerLevel = 16384;
// Longest subkey name accepted, in characters. The buffer holds one more for the terminating NUL,
// and a longer name aborts the whole tree deletion with ERROR_INSUFFICIENT_BUFFER.
constexpr DWORD kMaxSubkeyName = 1024;
// The restart's pending renames: far more than any machine holds.
constexpr DWORD kMaxPendingRenameBytes = 1024 * 1024;

// Returns an empty handle on any failure. The raw error is passed out when asked, so callers can
// tell a missing key from a refused one.
win::UniqueKey OpenKey(HKEY root, std::u16string_view key, REGSAM access, LONG* error = nullptr) {
    win::UniqueKey handle;
    const std::u16string path(key);
    const LONG result = RegOpenKeyExW(root, W(path), 0, access, handle.put());
    if (error) {
        *error = result;
    }
    // The returned handle is guaranteed to test false on failure, whatever RegOpenKeyExW left in
    // it.
    if (result != ERROR_SUCCESS) {
        handle.reset();
    }
    return handle;
}

// The parent of a key path: trailing backslashes and the last component go.
std::u16string ParentKey(std::u16string_view key) {
    std::u16string parent(key);
    TrimTrailingBackslashes(parent);
    // Example: "Software\A\B\" is trimmed to "Software\A\B" and cut at its last separator to give
    // "Software\A". A path with no separator gives empty, which ends the upward walk in
    // DeleteEmptyRegistryKeys.
    const size_t at = parent.rfind(u'\\');
    parent.resize(at == std::u16string::npos ? 0 : at);
    // A second trim handles doubled separators, so "A\\B" yields "A" rather than "A\".
    TrimTrailingBackslashes(parent);
    return parent;
}

}  // namespace

std::u16string RegistryData::Text() const {
    std::u16string text;
    // Takes bytes in pairs, low byte first, and ignores an odd trailing byte. Data with no
    // terminator still yields all of its characters; for example, bytes 41 00 42 00 00 00 give
    // "AB".
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

LONG ReadRegistryValue(HKEY root, std::u16string_view key, std::u16string_view value,
                       RegistryData& data, DWORD max_bytes) {
    // Resetting first means every early return leaves the data empty.
    data = RegistryData{};
    if (key.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    LONG error = ERROR_SUCCESS;
    const win::UniqueKey handle = OpenKey(root, key, KEY_READ, &error);
    if (!handle) {
        return error;
    }
    // The buffer is sized at the cap. A larger value makes RegQueryValueExW fail with
    // ERROR_MORE_DATA, and that error is returned; nothing is read in part.
    std::vector<uint8_t> bytes(max_bytes);
    DWORD size = max_bytes;
    DWORD type = REG_NONE;
    const std::u16string name(value);
    error = RegQueryValueExW(handle.get(), W(name), nullptr, &type, bytes.data(), &size);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // On success, size holds the bytes actually stored, so the buffer shrinks to them.
    bytes.resize(size);
    data.type = type;
    data.bytes = std::move(bytes);
    return ERROR_SUCCESS;
}

std::optional<std::u16string> ReadRegistryString(HKEY root, std::u16string_view key,
                                                 std::u16string_view value, DWORD max_bytes) {
    RegistryData data;
    // A value of any other type, such as REG_DWORD or REG_MULTI_SZ, counts as absent and gives
    // nullopt.
    if (ReadRegistryValue(root, key, value, data, max_bytes) != ERROR_SUCCESS ||
        (data.type != REG_SZ && data.type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    return data.Text();
}

LONG WriteRegistryValue(HKEY root, std::u16string_view key, std::u16string_view value,
                        std::u16string_view text, DWORD type) {
    win::UniqueKey handle;
    const std::u16string path(key);
    // RegCreateKeyExW opens the key when it exists and creates it otherwise.
    LONG error = key.empty() ? ERROR_INVALID_PARAMETER
                             : RegCreateKeyExW(root, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_SET_VALUE, nullptr, handle.put(), nullptr);
    if (error == ERROR_SUCCESS) {
        const std::u16string name(value);
        if (type == REG_DWORD) {
            const DWORD number = ParseDecimal(text);
            error = RegSetValueExW(handle.get(), W(name), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&number), sizeof(number));
        } else {
            const std::u16string data(text);
            // The size includes the terminating NUL: "ab" is 3 units, so 6 bytes are written.
            error = RegSetValueExW(handle.get(), W(name), 0, type,
                                   reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
        }
    }
    // Every failure is reported with the key, name and text, including an empty key path.
    if (error != ERROR_SUCCESS) {
        ReportUtilityMessage(msg::kRegistryValueNotWritten,
                             u"Key = " + std::u16string(key) + u", Name = " +
                                 std::u16string(value) + u", Value = " + std::u16string(text),
                             static_cast<uint32_t>(error));
    }
    return error;
}

bool DeleteRegistryValue(HKEY root, std::u16string_view key, std::u16string_view value) {
    LONG error = ERROR_SUCCESS;
    const win::UniqueKey handle = OpenKey(root, key, KEY_SET_VALUE, &error);
    if (!handle) {
        // A missing key means the value is already gone, which counts as success; any other open
        // error, such as access denied, gives false.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const std::u16string name(value);
    error = RegDeleteValueW(handle.get(), W(name));
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
}

bool CreateRegistryKeyPath(HKEY root, std::u16string_view key) {
    // Level by level, so that a refusal names the level that failed.
    std::u16string path;
    size_t start = 0;
    LONG error = key.empty() ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Example: "A\\B\" gives the components "A" and "B". Empty segments are skipped, so path
    // becomes "A", then "A\B". Each level's handle closes at the end of its pass, and the loop
    // stops at the first refusal with path naming that level.
    while (error == ERROR_SUCCESS && start < key.size()) {
        size_t end = key.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = key.size();
        }
        if (end > start) {
            if (!path.empty()) {
                path.push_back(u'\\');
            }
            path.append(key.substr(start, end - start));
            win::UniqueKey handle;
            error = RegCreateKeyExW(root, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_CREATE_SUB_KEY, nullptr, handle.put(), nullptr);
        }
        // After the last component, start moves past the end of the key, which ends the loop.
        start = end + 1;
    }
    if (error != ERROR_SUCCESS) {
        // With an empty key, path is still empty, so the message names the key as given.
        ReportUtilityMessage(msg::kRegistryKeyNotCreated, path.empty() ? std::u16string(key) : path,
                             static_cast<uint32_t>(error));
        return false;
    }
    return true;
}

bool GetRegistryKeyInfo(HKEY root, std::u16string_view key, DWORD* subkeys, DWORD* values) {
    DWORD subkey_count = 0;
    DWORD value_count = 0;
    const win::UniqueKey handle = OpenKey(root, key, KEY_QUERY_VALUE);
    // A missing key or a refused query reports zero for both counts and returns false; the outputs
    // are written whenever pointers are given.
    const bool read =
        handle &&
        RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subkey_count, nullptr, nullptr,
                         &value_count, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (!read) {
        subkey_count = 0;
        value_count = 0;
    }
    if (subkeys) {
        *subkeys = subkey_count;
    }
    if (values) {
        *values = value_count;
    }
    return read;
}

DWORD GetRegistrySubkeyCount(HKEY root, std::u16string_view key) {
    LONG error = ERROR_SUCCESS;
    const win::UniqueKey handle = OpenKey(root, key, KEY_READ, &error);
    if (!handle) {
        // A missing key counts as zero subkeys. A key that exists but cannot be opened or queried
        // gives 1, so it is never taken for empty.
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? 0 : 1;
    }
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    return subkeys;
}

bool DeleteEmptyRegistryKeys(HKEY root, std::u16string_view key, bool walk_up) {
    std::u16string current(key);
    TrimTrailingBackslashes(current);
    // Only the first key's outcome is returned, even when the walk deletes parents too.
    bool first_gone = false;
    bool first = true;
    while (!current.empty()) {
        LONG error = ERROR_SUCCESS;
        const win::UniqueKey handle = OpenKey(root, current, KEY_QUERY_VALUE, &error);
        bool gone = false;
        if (!handle) {
            // A missing key counts as gone, so the walk still moves on to its parent.
            gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        } else {
            // Both counts start at 1, so a failed query leaves the key looking occupied and it is
            // kept.
            DWORD subkeys = 1;
            DWORD values = 1;
            if (RegQueryInfoKeyW(handle.get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                 nullptr, &values, nullptr, nullptr, nullptr,
                                 nullptr) == ERROR_SUCCESS &&
                subkeys == 0 && values == 0) {
                gone = RegDeleteKeyW(root, W(current)) == ERROR_SUCCESS;
            }
        }
        if (first) {
            first_gone = gone;
            first = false;
        }
        // The walk stops at the first key that stays; for example, "S\A\B" with walk_up deletes B,
        // then A if now empty, then S if now empty.
        if (!gone || !walk_up) {
            break;
        }
        current = ParentKey(current);
    }
    return first_gone;
}

LONG DeleteRegistryKeyTree(HKEY root, std::u16string_view key) {
    if (key.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    LONG error = ERROR_SUCCESS;
    const std::u16string path(key);
    {
        const win::UniqueKey handle =
            OpenKey(root, path, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &error);
        if (!handle) {
            return error;
        }
        // Deleting shifts the following names down: index moves on only past
        // a subkey that could not be deleted.
        DWORD index = 0;
        // Index 0 is read again after each successful deletion, because deleting shifts the
        // remaining names down.
        for (DWORD visited = 0; visited < kMaxSubkeysPerLevel; ++visited) {
            std::u16string name(kMaxSubkeyName + 1, u'\0');
            DWORD length = kMaxSubkeyName + 1;
            const LONG listed = RegEnumKeyExW(handle.get(), index, W(name), &length, nullptr,
                                              nullptr, nullptr, nullptr);
            if (listed == ERROR_NO_MORE_ITEMS) {
                break;
            }
            // The name did not fit the buffer; this surfaces as ERROR_INSUFFICIENT_BUFFER.
            if (listed == ERROR_MORE_DATA) {
                return ERROR_INSUFFICIENT_BUFFER;
            }
            if (listed != ERROR_SUCCESS) {
                return listed;
            }
            name.resize(length);
            const LONG sub = DeleteRegistryKeyTree(root, path + u"\\" + name);
            // A name that is too long aborts every level at once instead of being stepped past.
            if (sub == ERROR_INSUFFICIENT_BUFFER) {
                return sub;
            }
            // Other failures are remembered and skipped; the last one is returned unless deleting
            // this key itself fails.
            if (sub != ERROR_SUCCESS) {
                error = sub;
                ++index;
            }
        }
    }
    // By this point the enumeration handle has closed at the end of the block. A key with subkeys
    // left behind fails here, and that error is returned in preference to the remembered one.
    const LONG deleted = RegDeleteKeyW(root, W(path));
    return deleted != ERROR_SUCCESS ? deleted : error;
}

std::u16string PendingFileRenames() {
    // The list is bounded like every value setup reads: a longer one is
    // not taken, as if none were pending.
    RegistryData data;
    if (ReadRegistryValue(
            HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
            u"PendingFileRenameOperations", data, kMaxPendingRenameBytes) != ERROR_SUCCESS ||
        data.type != REG_MULTI_SZ) {
        return {};
    }
    std::u16string renames;
    // Unlike Text, this decoding keeps every NUL, including the final empty string, so callers can
    // split source and target pairs.
    renames.reserve(data.bytes.size() / 2);
    for (size_t i = 0; i + 1 < data.bytes.size(); i += 2) {
        renames.push_back(static_cast<char16_t>(data.bytes[i] | (data.bytes[i + 1] << 8)));
    }
    return renames;
}

}  // namespace olvex::setup::util
