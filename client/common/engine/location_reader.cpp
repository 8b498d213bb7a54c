#include "client/common/engine/location_reader.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/engine/engine_session.h"
#include "olvex/com/bstr.h"
#include "olvex/core/full_long_path.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

std::optional<std::wstring> Attribute(ILocation& location, const wchar_t* name) {
    const com::UniqueBstr asked(SysAllocString(name));
    com::UniqueBstr value;
    if (FAILED(location.GetAttributeValue(asked.Get(), value.Put())) || value.Get() == nullptr)
        return std::nullopt;
    return std::wstring(value.Get(), SysStringLen(value.Get()));
}

std::string Ansi(const std::optional<std::wstring>& text) {
    return text ? ToAnsi(*text) : std::string();
}

std::string Lower(std::string text) {
    if (!text.empty())
        CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The path of a File value: an entry inside an archive ("a.zip|x.exe") is
// removed with its archive.
std::string FilePart(const std::string& value) {
    return value.substr(0, value.find('|'));
}

// A path as its full long form in lower case: two spellings of one file
// (short names, "..", another case) give one text.
std::string ComparablePath(const std::string& path) {
    const std::optional<std::string> full = FullPath(path);
    // A short (8.3) name the system made holds a '~'; a path without one is
    // in its long form already but for case. Asking the file system costs a
    // look-up per folder (milliseconds under Wine, and the scan's sink asks
    // for every detection).
    std::string result = full && full->find('~') != std::string::npos
                             ? FullLongPath(*full).value_or(*full)
                             : full.value_or(path);
    // "C:\x\" is "C:\x"; "C:\" stays a root. The last character is found
    // as the code page has it, so a trail byte is never taken for "\".
    if (result.size() > 3) {
        const char* last = CharPrevA(result.c_str(), result.c_str() + result.size());
        if (*last == '\\' && last == result.c_str() + result.size() - 1)
            result.pop_back();
    }
    return Lower(result);
}

bool PathIsThere(const std::string& path) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = GetLastError();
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

bool KeyIsThere(const std::string& key, const std::string& value) {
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
    if (status != ERROR_SUCCESS)
        return status != ERROR_FILE_NOT_FOUND;
    LONG read = ERROR_SUCCESS;
    if (!value.empty())
        read = RegQueryValueExA(opened.get(), value.c_str(), nullptr, nullptr, nullptr, nullptr);
    return read != ERROR_FILE_NOT_FOUND;
}

bool ProcessIsThere(const std::string& id_text) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(id_text.c_str(), &end, 10);
    if (end == id_text.c_str())
        return true;
    const win::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    return WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0;
}

}  // namespace

LocationReading ReadLocation(ILocation* location_object, BSTR text) {
    LocationReading reading;
    if (text != nullptr)
        reading.text.assign(text, SysStringLen(text));
    if (location_object == nullptr || FAILED(location_object->SetString(text)))
        return reading;
    ILocation& location = *location_object;
    reading.is.cookie = EngineAnswersTrue(&location, &ILocation::IsCookie);
    reading.is.folder = EngineAnswersTrue(&location, &ILocation::IsFolder);
    reading.is.file = EngineAnswersTrue(&location, &ILocation::IsFile);
    reading.is.registry_item = EngineAnswersTrue(&location, &ILocation::IsRegistryItem);
    reading.is.process = EngineAnswersTrue(&location, &ILocation::IsProcess);
    reading.file = Attribute(location, L"File");
    reading.folder = Attribute(location, L"Folder");
    reading.key = Attribute(location, L"Key");
    reading.value = Attribute(location, L"value");
    reading.data = Attribute(location, L"data");
    reading.cookie = Attribute(location, L"Cookie");
    reading.process_id = Attribute(location, L"ProcessId");
    return reading;
}

LocationReading ReadLocation(ILocation* location_object, std::string_view text) {
    return ReadLocation(location_object, com::BstrFromAnsi(text).Get());
}

std::wstring RealNameOf(const std::wstring& engine_path) {
    // The engine names a place by its exact code-page form, or by its short
    // form where it has none; a short name the system made holds a '~'. A
    // path without one is the real name already, and asking the file system
    // costs a look-up per folder (milliseconds under Wine; the Scan dialog
    // asks for every detection).
    if (engine_path.empty() || engine_path.find(L'~') == std::wstring::npos)
        return engine_path;
    return RealPathName(ToAnsi(engine_path));
}

std::wstring LocationTextByRealNames(const LocationReading& reading) {
    std::wstring text = reading.text;
    for (const auto* attribute : {&reading.file, &reading.folder, &reading.cookie}) {
        if (!*attribute || (*attribute)->empty())
            continue;
        const std::wstring& engine_path = **attribute;
        const std::wstring real = RealNameOf(engine_path);
        if (real == engine_path)
            continue;
        for (std::size_t at = text.find(engine_path); at != std::wstring::npos;
             at = text.find(engine_path, at + real.size())) {
            text.replace(at, engine_path.size(), real);
        }
    }
    return text;
}

LocationPlace PlaceOfLocation(const LocationReading& reading) {
    LocationPlace place;
    place.kind = RemovalKind(reading);
    switch (place.kind) {
        case LocationKind::kProcess: {
            const std::string id = Ansi(reading.process_id);
            char* end = nullptr;
            const unsigned long number = std::strtoul(id.c_str(), &end, 10);
            place.place = end != id.c_str() ? std::to_string(number) : id;
            break;
        }
        case LocationKind::kCookie:
            place.place = reading.file ? ComparablePath(FilePart(Ansi(reading.file)))
                                       : Lower(Ansi(reading.cookie));
            break;
        case LocationKind::kFile:
            place.place = ComparablePath(FilePart(Ansi(reading.file)));
            break;
        case LocationKind::kFolder:
            place.place = ComparablePath(Ansi(reading.folder));
            break;
        case LocationKind::kRegistryItem:
            place.place = Lower(RegistryPlace(Ansi(reading.key), Ansi(reading.value)));
            break;
        case LocationKind::kNone:
            break;
    }
    return place;
}

bool IsLocationPresent(const LocationReading& reading) {
    if (reading.is.process)
        return ProcessIsThere(Ansi(reading.process_id));
    if (reading.folder)
        return PathIsThere(Ansi(reading.folder));
    if (reading.file)
        return PathIsThere(FilePart(Ansi(reading.file)));
    if (reading.key)
        return KeyIsThere(Ansi(reading.key), Ansi(reading.value));
    return true;
}

}  // namespace olvex
