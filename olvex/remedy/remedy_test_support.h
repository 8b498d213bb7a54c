// Helpers the exterminator's and the sessions' Windows tests share: texts
// across the COM boundary, folder trees and registry keys as comparable
// values.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/olvex.h"
#include "testing/scratch_dir.h"
#include "win/unique.h"

namespace olvex::testing {

// Converts through com::BstrFromAnsi. A failed conversion is recorded as a non-fatal test failure,
// and whatever out holds is still returned, so the test goes on.
inline com::UniqueBstr Bstr(const std::string& text) {
    com::UniqueBstr out;
    EXPECT_EQ(com::BstrFromAnsi(text, out.Put()), S_OK);
    return out;
}

// The reverse of Bstr, with the same non-fatal check, here on com::AnsiFromBstr.
inline std::string Text(BSTR text) {
    std::string out;
    EXPECT_EQ(com::AnsiFromBstr(text, out), S_OK);
    return out;
}

// Works for any interface exposing get_bsLastError; the UniqueBstr releases the property's string
// once Text has copied it.
template <class Interface>
std::string LastErrorOf(Interface* object) {
    com::UniqueBstr value;
    EXPECT_EQ(object->get_bsLastError(value.Put()), S_OK);
    return Text(value.Get());
}

// Every file and folder below root: files with their bytes, folders as "/".
inline std::map<std::string, std::vector<unsigned char>> TreeOf(const std::filesystem::path& root) {
    std::map<std::string, std::vector<unsigned char>> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Keys are relative to root, so trees under two different roots compare equal with
        // operator== when their contents match.
        const auto relative = std::filesystem::relative(entry.path(), root).string();
        tree[relative] =
            entry.is_regular_file() ? ReadFileBytes(entry.path()) : std::vector<unsigned char>{'/'};
    }
    return tree;
}

// Deterministic filler where byte i is (i * seed + i / 256) mod 256. With seed 3 this gives 0, 3,
// 6, ... and at i = 256 it gives 769 mod 256 = 1, so successive runs of 256 bytes differ.
inline std::vector<unsigned char> PatternBytes(std::size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * seed + (i >> 8));
    return bytes;
}

// A registry value as stored: type and bytes.
struct StoredValue {
    DWORD type = 0;
    std::vector<unsigned char> data;
    bool operator==(const StoredValue&) const = default;
};

// Every value below a key, by "subkey path|value name"; subkeys without
// values appear as "subkey path|" with type REG_NONE and no data.
inline std::map<std::string, StoredValue> RegistryTreeOf(HKEY root, const std::string& path,
                                                         const std::string& prefix = {}) {
    std::map<std::string, StoredValue> values;
    win::UniqueKey key;
    // A key that cannot be opened yields an empty map, while an opened one always adds at least
    // "prefix|", so a missing key and an empty key compare unequal.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return values;
    // Placeholder for the key itself. The key's default value has an empty name, so it later
    // overwrites this entry with its real type and data.
    values[prefix + "|"] = {};
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD name_length = sizeof(name);
        std::vector<unsigned char> data(65536);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key.get(), i, name, &name_length, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            break;
        data.resize(size);
        // Example: for a key whose subkey A holds value v, the map gets "|", "\A|" and "\A|v".
        values[prefix + "|" + std::string(name, name_length)] = {type, data};
    }
    // Subkey names are collected and the handle is closed before recursing, so this walk holds
    // only one open handle at a time.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        if (RegEnumKeyA(key.get(), i, name, sizeof(name)) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name);
    }
    key.reset();
    // Each subkey adds its own prefix, so merging never meets a key that is already present.
    for (const auto& sub : subkeys)
        values.merge(RegistryTreeOf(root, path + "\\" + sub, prefix + "\\" + sub));
    return values;
}

// Creates the key and any missing parents. An ASSERT_EQ failure returns from this helper only, not
// from the calling test.
inline void SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                     const std::vector<unsigned char>& data) {
    win::UniqueKey key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.get(), name.c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

// REG_SZ-style data with its terminating NUL byte; TextBytes below gives the same text without it.
inline std::vector<unsigned char> Sz(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline std::vector<unsigned char> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

inline bool KeyExists(HKEY root, const std::string& path) {
    win::UniqueKey key;
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

}  // namespace olvex::testing
