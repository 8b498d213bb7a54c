// Text in the ANSI code page, only where it has an exact form there: the
// engine and the programs name files in that code page, and a best-fit
// guess would name another file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace olvex::win {

// The text in the ANSI code page, only when every character has its own
// byte form there. A UTF-8 code page takes neither the no-best-fit flag nor
// the used-default question, and has every character.
inline std::optional<std::string> ToAnsiExactly(std::wstring_view text) {
    if (text.empty())
        return std::string();
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    const int wide_length = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, flags, text.data(), wide_length, nullptr, 0,
                                           nullptr, utf8 ? nullptr : &lossy);
    if (length <= 0 || lossy)
        return std::nullopt;
    std::string result(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), wide_length, result.data(), length, nullptr,
                            utf8 ? nullptr : &lossy) != length ||
        lossy)
        return std::nullopt;
    return result;
}

}  // namespace olvex::win
