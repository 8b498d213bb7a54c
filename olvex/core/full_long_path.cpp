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

// What a wide conversion writes, in a buffer as large as it asks for.
template <class Convert>
std::optional<std::wstring> WideConverted(const std::wstring& path, Convert convert) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length =
            convert(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length, L'\0');
    }
    return std::nullopt;
}

std::wstring Widened(const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The long form of an existing path as the engine names it: a name with no
// exact form in the code page keeps its short one, since the code page's
// form of it has a '?' for the letter and names no file (or several).
std::optional<std::string> LongForm(const std::string& path) {
    const auto long_form = WideConverted(Widened(path), [](LPCWSTR from, LPWSTR to, DWORD size) {
        return GetLongPathNameW(from, to, size);
    });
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
