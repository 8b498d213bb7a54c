/*
 * Sets a location text into the engine's location object, then uses its kind answers and
 * attributes in one of two ways: to name one comparable place, or to ask the system whether
 * anything remains there. Paths go through ComparablePath so that different spellings of one file
 * give one lower-case text. Registry places are lower-cased, and process ids are reprinted as
 * decimal numbers. Presence checks count anything they cannot judge as there.
 */
#include "client/common/engine/removal_places.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "client/common/engine/engine_session.h"
#include "win/unique.h"

namespace olvex {
namespace {

using KindTest = HRESULT (STDMETHODCALLTYPE ILocation::*)(VARIANT_BOOL*);

bool Is(ILocation& location, KindTest test) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    return SUCCEEDED((location.*test)(&answer)) && IsTrue(answer);
}

// A failed query and a null BSTR both give nullopt, so a missing attribute is told apart from an
// empty one.
std::optional<std::string> Attribute(ILocation& location, const char* name) {
    com::UniqueBstr value;
    if (FAILED(location.GetAttributeValue(com::BstrFromAnsi(name).Get(), value.Put())) ||
        value.Get() == nullptr)
        return std::nullopt;
    return com::AnsiFromBstr(value.Get());
}

std::string Lower(std::string text) {
    if (!text.empty())
        CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The path of a File value: an entry inside an archive ("a.zip|x.exe") is
// removed with its archive.
std::string FilePart(const std::string& value) {
    // Without a '|', find gives npos and substr keeps the whole text; "a.zip|x.exe" gives "a.zip".
    return value.substr(0, value.find('|'));
}

bool PathIsThere(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
    // Only a not-found error means gone; a denied or otherwise failed look-up counts as there.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::optional<HKEY> RootOf(const std::string& word) {
    // The engine's root words, exactly.
    if (word == "hkey_local_machine")
        return HKEY_LOCAL_MACHINE;
    if (word == "hkey_current_user")
        return HKEY_CURRENT_USER;
    if (word == "hkey_classes_root")
        return HKEY_CLASSES_ROOT;
    return std::nullopt;
}

bool KeyIsThere(const std::string& key, const std::optional<std::string>& value) {
    // The root word ends at the first blank, as in "hkey_current_user \Software\P"; a key with no
    // blank is not judged.
    const auto blank = key.find(' ');
    if (blank == std::string::npos)
        return true;
    // Keys of other users' hives (and unknown roots) are left to the engine.
    const auto root = RootOf(key.substr(0, blank));
    if (!root)
        return true;
    std::string path = key.substr(blank + 1);
    if (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    if (path.empty())
        return true;
    win::UniqueKey opened;
    const LONG status = RegOpenKeyExA(*root, path.c_str(), 0, KEY_QUERY_VALUE, opened.put());
    // Only a missing key means gone; a denied open counts as there.
    if (status != ERROR_SUCCESS)
        return status != ERROR_FILE_NOT_FOUND;
    LONG read = ERROR_SUCCESS;
    // An empty or absent value name asks only whether the key exists, and the key is already open.
    if (value && !value->empty())
        read = RegQueryValueExA(opened.get(), value->c_str(), nullptr, nullptr, nullptr, nullptr);
    return read != ERROR_FILE_NOT_FOUND;
}

bool ProcessIsThere(const std::string& id_text) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(id_text.c_str(), &end, 10);
    // Text with no leading digits cannot name a process, so it counts as there.
    if (end == id_text.c_str())
        return true;
    const win::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
    // ERROR_INVALID_PARAMETER is taken as no process with that id; other failures, such as denied
    // access, count as there.
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    // A zero wait that finds the handle signalled means the process has ended.
    return WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0;
}

}  // namespace

std::string ComparablePath(const std::string& path) {
    std::vector<char> full(32768);
    const DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When the buffer is too small, the returned length is the size needed and not a path, so the
    // text is kept as given.
    const bool made_full = length > 0 && length < full.size();
    std::string result = made_full ? std::string(full.data(), length) : path;
    // A short (8.3) name the system made holds a '~'; a path without one is
    // in its long form already but for case. Asking the file system costs a
    // look-up per folder (milliseconds under Wine, and the scan's sink asks
    // for every detection).
    if (made_full && result.find('~') != std::string::npos) {
        std::vector<char> longer(32768);
        const DWORD long_length =
            GetLongPathNameA(result.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
        if (long_length > 0 && long_length < longer.size())
            result.assign(longer.data(), long_length);
    }
    // "C:\x\" is "C:\x"; "C:\" stays a root. The last character is found
    // as the code page has it, so a trail byte is never taken for "\".
    if (result.size() > 3) {
        const char* last = CharPrevA(result.c_str(), result.c_str() + result.size());
        if (*last == '\\' && last == result.c_str() + result.size() - 1)
            result.pop_back();
    }
    return Lower(result);
}

LocationPlace PlaceOfLocation(ILocation& location, BSTR text) {
    LocationPlace place;
    if (FAILED(location.SetString(text)))
        return place;
    // Kinds are tested in the order of the removal passes, so a location that is both process and
    // cookie is placed as a process.
    if (Is(location, &ILocation::IsProcess)) {
        place.kind = LocationKind::kProcess;
        const std::string id = Attribute(location, "ProcessId").value_or(std::string());
        char* end = nullptr;
        const unsigned long number = std::strtoul(id.c_str(), &end, 10);
        // The id is reprinted so that, for example, "0042" and "42" name one place; text with no
        // leading digits is kept unchanged.
        place.place = end != id.c_str() ? std::to_string(number) : id;
    } else if (Is(location, &ILocation::IsCookie)) {
        place.kind = LocationKind::kCookie;
        // A cookie with a File is placed by its file's path; without one, by its lower-cased
        // Cookie text.
        if (const auto file = Attribute(location, "File"))
            place.place = ComparablePath(FilePart(*file));
        else
            place.place = Lower(Attribute(location, "Cookie").value_or(std::string()));
    } else if (Is(location, &ILocation::IsFile)) {
        place.kind = LocationKind::kFile;
        place.place = ComparablePath(FilePart(Attribute(location, "File").value_or(std::string())));
    } else if (Is(location, &ILocation::IsFolder)) {
        place.kind = LocationKind::kFolder;
        place.place = ComparablePath(Attribute(location, "Folder").value_or(std::string()));
    } else if (Is(location, &ILocation::IsRegistryItem)) {
        place.kind = LocationKind::kRegistryItem;
        place.place = Lower(RegistryPlace(Attribute(location, "Key").value_or(std::string()),
                                          Attribute(location, "Value").value_or(std::string())));
    }
    return place;
}

bool IsLocationPresent(ILocation& location, BSTR text) {
    // A text the object refuses cannot be judged, so it counts as there.
    if (FAILED(location.SetString(text)))
        return true;
    // After the process test, attributes decide rather than kinds: Folder is checked before File,
    // and File before Key.
    if (Is(location, &ILocation::IsProcess))
        return ProcessIsThere(Attribute(location, "ProcessId").value_or(std::string()));
    if (const auto folder = Attribute(location, "Folder"))
        return PathIsThere(*folder);
    if (const auto file = Attribute(location, "File"))
        return PathIsThere(FilePart(*file));
    if (const auto key = Attribute(location, "Key"))
        return KeyIsThere(*key, Attribute(location, "Value"));
    return true;
}

}  // namespace olvex
