#include "olvex/core/full_long_path.h"

#include <windows.h>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/system_path_name.h"

namespace olvex {
namespace {

using PathConversion = DWORD(WINAPI*)(LPCSTR, DWORD, LPSTR);

// A conversion's text in a buffer as large as it asks for (it may ask again
// when the path changes meanwhile, as a current folder can).
std::optional<std::string> Converted(const std::string& path, PathConversion convert) {
    std::string buffer(MAX_PATH + 1, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length =
            convert(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, '\0');  // the size asked for, its zero included
    }
    return std::nullopt;
}

DWORD WINAPI FullPathCall(LPCSTR path, DWORD size, LPSTR buffer) {
    return GetFullPathNameA(path, size, buffer, nullptr);
}

// The long form of an existing path as the engine names it: a name with no
// exact form in the code page keeps its short one, since the code page's
// form of it has a '?' for the letter and names no file (or several).
std::optional<std::string> LongForm(const std::string& path) {
    const auto long_form = SystemLongPathName(CodePageToWide(path));
    if (!long_form)
        return std::nullopt;
    SystemName named = EngineSystemPath(*long_form);
    if (!named)
        return std::nullopt;
    return std::move(*named);
}

// Where the root of a full path ends: "C:\" or "\\server\share\".
std::size_t RootLength(const std::string& full, const MultiByteText& mb) {
    if (full.size() >= 3 && full[1] == ':' && full[2] == '\\')
        return 3;
    if (full.starts_with("\\\\")) {
        const std::size_t server = mb.Find(full, '\\', 2);
        if (server == std::string::npos)
            return full.size();
        const std::size_t share = mb.Find(full, '\\', server + 1);
        return share == std::string::npos ? full.size() : share + 1;
    }
    return full.size();
}

}  // namespace

std::optional<std::string> FullPath(const std::string& path) {
    return Converted(path, FullPathCall);
}

std::optional<std::string> FullLongPath(const std::string& path) {
    const std::optional<std::string> full = FullPath(path);
    if (!full)
        return std::nullopt;
    const MultiByteText& mb = AnsiCodePageText();
    const std::size_t root = RootLength(*full, mb);
    // The longest part that exists, one name shorter at a time; a path with
    // no part there keeps its full form.
    std::size_t end = full->size();
    for (;;) {
        if (const auto long_form = LongForm(full->substr(0, end)))
            return *long_form + full->substr(end);
        if (end <= root)
            return full;
        const std::size_t slash = mb.FindLast(std::string_view(*full).substr(0, end), '\\');
        if (slash == std::string::npos || slash < root)
            return full;
        // "C:\x" is tried as the root "C:\", not as the drive-relative "C:".
        end = slash + 1 == root ? root : slash;
    }
}

}  // namespace olvex
