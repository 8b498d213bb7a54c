/*
 * Wraps Win32 registry handles in RegistryKey, which owns one open key, and adds the few value and
 * tree operations built on it. Open and Create return the Win32 code and leave out holding a key
 * only on success. The string reads first ask for the size and then read into a buffer with one
 * spare zeroed character. DeleteKeyTree empties a key depth-first before deleting it. KeyExists
 * and KeyPresent differ only in which failures count as absent.
 */
#include "olvex/core/registry_key.h"

#include <algorithm>
#include <vector>

namespace olvex {

LONG RegistryKey::Open(HKEY parent, const std::wstring& path, REGSAM access, RegistryKey& out) {
    HKEY opened = nullptr;
    const LONG error = RegOpenKeyExW(parent, path.c_str(), 0, access, &opened);
    // On failure out is replaced by a key holding nullptr, so whatever out held before is never
    // left in it.
    out = RegistryKey(error == ERROR_SUCCESS ? opened : nullptr);
    return error;
}

LONG RegistryKey::Create(HKEY parent, const std::wstring& path, REGSAM access, RegistryKey& out) {
    HKEY created = nullptr;
    // This also opens a key that already exists; the disposition is not asked for, so the caller
    // cannot tell a new key from an old one.
    const LONG error = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       access, nullptr, &created, nullptr);
    out = RegistryKey(error == ERROR_SUCCESS ? created : nullptr);
    return error;
}

LONG RegistryKey::Open(HKEY parent, const std::string& path, REGSAM access, RegistryKey& out) {
    HKEY opened = nullptr;
    const LONG error = RegOpenKeyExA(parent, path.c_str(), 0, access, &opened);
    out = RegistryKey(error == ERROR_SUCCESS ? opened : nullptr);
    return error;
}

LONG RegistryKey::SetString(const std::wstring& name, const std::wstring& value) const {
    // The byte count includes the terminating NUL: "abc" is 4 wide characters, so 8 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key_.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

std::optional<std::wstring> RegistryKey::GetString(const std::wstring& name) const {
    DWORD type = 0;
    DWORD bytes = 0;
    // With no buffer the first query reports only the type and the stored size.
    if (RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // One more character than stored: the data need not end in a NUL.
    std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 2, L'\0');
    // The size offered is one character short of the vector, so the last character stays zero. For
    // example, 6 stored bytes give 5 characters with 8 bytes offered. If the value grew past that
    // between the queries, the read fails and nullopt is returned.
    DWORD size = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::nullopt;
    }
    // size is what was actually written; an odd byte count loses its last byte in the division.
    std::wstring text(data.data(), size / sizeof(wchar_t));
    // Cutting at the first NUL drops the terminator and anything stored after an embedded NUL.
    if (const auto end = text.find(L'\0'); end != std::wstring::npos) {
        text.resize(end);
    }
    return text;
}

std::optional<std::string> RegistryKey::GetString(const std::string& name) const {
    // The value can grow between the two queries: ask again with its new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &bytes) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return std::nullopt;
        }
        // One more byte than stored: the data need not end in a NUL.
        std::vector<char> data(bytes + 1, '\0');
        DWORD size = bytes;
        const LONG error = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &size);
        // The value outgrew the size just reported, so the loop queries the size again; after four
        // attempts nullopt is returned.
        if (error == ERROR_MORE_DATA) {
            continue;
        }
        if (error != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return std::nullopt;
        }
        // The min keeps the length inside the bytes the buffer was sized for.
        std::string text(data.data(), std::min<std::size_t>(size, bytes));
        if (const auto end = text.find('\0'); end != std::string::npos) {
            text.resize(end);
        }
        return text;
    }
    return std::nullopt;
}

bool RegistryKey::HasSubkey() const {
    // 256 characters hold the longest key name the registry allows plus its NUL.
    wchar_t name[256];
    DWORD length = static_cast<DWORD>(std::size(name));
    return RegEnumKeyExW(key_.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

LONG DeleteKeyTree(HKEY parent, const std::wstring& path) {
    RegistryKey key;
    LONG error = RegistryKey::Open(parent, path, KEY_READ | KEY_WRITE | DELETE, key);
    // A missing key counts as deleted, so a second call for the same path also succeeds.
    if (error == ERROR_FILE_NOT_FOUND) {
        return ERROR_SUCCESS;
    }
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // Always take the first subkey: deleting shifts the indices.
    for (;;) {
        wchar_t name[256];
        DWORD length = static_cast<DWORD>(std::size(name));
        error = RegEnumKeyExW(key.handle(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (error != ERROR_SUCCESS) {
            return error;
        }
        // The subkey is deleted relative to this key's handle, recursing to any depth.
        error = DeleteKeyTree(key.handle(), name);
        if (error != ERROR_SUCCESS) {
            return error;
        }
    }
    // The handle is closed before the parent deletes the key by path, so this function holds no
    // handle to it at that point.
    key.Close();
    error = RegDeleteKeyW(parent, path.c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

bool KeyExists(HKEY parent, const std::wstring& path) {
    RegistryKey key;
    // Any failure, access denied included, reads as absent.
    return RegistryKey::Open(parent, path, KEY_READ, key) == ERROR_SUCCESS;
}

bool KeyPresent(HKEY parent, const std::string& path) {
    RegistryKey key;
    // Unlike KeyExists, a key that refuses this access still counts as present.
    return RegistryKey::Open(parent, path, KEY_QUERY_VALUE, key) != ERROR_FILE_NOT_FOUND;
}

}  // namespace olvex
