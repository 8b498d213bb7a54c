#include "olvex/core/system_path_name.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "win/ansi_text.h"

namespace olvex {
namespace {

// What a wide conversion call writes, in a buffer as large as it asks for
// (it may ask again when the place changes meanwhile).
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
        buffer.assign(length, L'\0');  // the size asked for, its zero included
    }
    return std::nullopt;
}

std::optional<std::wstring> ShortPathName(const std::wstring& path) {
    return WideConverted(path, [](LPCWSTR from, LPWSTR to, DWORD size) {
        return GetShortPathNameW(from, to, size);
    });
}

// Plain ASCII is the same bytes in every ANSI code page: most names are, and
// they need no conversion call at all.
std::optional<std::string> AsciiForm(std::wstring_view text) {
    std::string narrow(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\0' || text[i] >= 0x80)
            return std::nullopt;
        narrow[i] = static_cast<char>(text[i]);
    }
    return narrow;
}

std::optional<std::string> ExactForm(std::wstring_view text) {
    if (auto ascii = AsciiForm(text))
        return ascii;
    return win::ToAnsiExactly(text);
}

// The names of a path between its backslashes ("C:" first).
std::vector<std::wstring_view> Names(std::wstring_view path) {
    std::vector<std::wstring_view> names;
    for (std::size_t from = 0;;) {
        const std::size_t slash = path.find(L'\\', from);
        names.push_back(path.substr(from, slash == std::wstring_view::npos ? slash : slash - from));
        if (slash == std::wstring_view::npos)
            return names;
        from = slash + 1;
    }
}

}  // namespace

std::wstring CodePageToWide(std::string_view text) {
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::optional<std::wstring> SystemLongPathName(const std::wstring& path) {
    return WideConverted(
        path, [](LPCWSTR from, LPWSTR to, DWORD size) { return GetLongPathNameW(from, to, size); });
}

std::string LogFormOf(std::wstring_view text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length =
        WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

SystemName EngineSystemPath(std::wstring_view path) {
    if (auto exact = ExactForm(path))
        return std::move(*exact);
    const auto short_form = ShortPathName(std::wstring(path));
    if (!short_form)
        return win::Refuse(UnnamedPlace{LogFormOf(path)});
    // Only the names that need it go short: "C:\Documents and Settings"
    // stays as the user knows it beside a short user name.
    const auto names = Names(path);
    const auto short_names = Names(*short_form);
    if (names.size() == short_names.size()) {
        std::string result;
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto name = ExactForm(names[i]);
            if (!name)
                name = win::ToAnsiExactly(short_names[i]);
            if (!name)
                return win::Refuse(UnnamedPlace{LogFormOf(path)});
            if (i > 0)
                result += '\\';
            result += *name;
        }
        return result;
    }
    if (auto exact = win::ToAnsiExactly(*short_form))
        return std::move(*exact);
    return win::Refuse(UnnamedPlace{LogFormOf(path)});
}

SystemName EngineEntryName(std::wstring_view name, std::wstring_view short_name) {
    if (auto exact = ExactForm(name))
        return std::move(*exact);
    if (!short_name.empty())
        if (auto exact = win::ToAnsiExactly(short_name))
            return std::move(*exact);
    return win::Refuse(UnnamedPlace{LogFormOf(name)});
}

std::wstring RealPathName(std::string_view engine_path) {
    const std::wstring wide = CodePageToWide(engine_path);
    // The longest part that exists spelled out, one name shorter at a time:
    // a file already removed still shows its folder's real name.
    std::size_t end = wide.size();
    while (end > 0) {
        if (auto real = SystemLongPathName(wide.substr(0, end)))
            return *real + wide.substr(end);
        const std::size_t slash = wide.find_last_of(L'\\', end - 1);
        if (slash == std::wstring::npos)
            break;
        // "C:\x" is tried as the root "C:\", never as the drive-relative "C:".
        const std::size_t shorter = slash <= 2 ? slash + 1 : slash;
        if (shorter >= end)
            break;
        end = shorter;
    }
    return wide;
}

std::optional<std::string> SystemTemporaryFolder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            SystemName named = EngineSystemPath(buffer);
            if (!named || named->empty())
                return std::nullopt;
            if (named->back() != '\\')
                named->push_back('\\');
            return std::move(*named);
        }
        buffer.assign(length + 1, L'\0');
    }
    return std::nullopt;
}

}  // namespace olvex
