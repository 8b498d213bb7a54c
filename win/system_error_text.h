// The system's own text for a Win32 error code, as a message or a log line
// shows it beside ours.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win/unique.h"

namespace olvex::win {

// The text FormatMessage has for the code in the user's language, as it
// gives it (its line end included); "Error <code>" when the system has no
// text for it.
inline std::wstring SystemErrorText(DWORD error) {
    UniqueLocalMemory<wchar_t*> text;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
    return text ? std::wstring(text.get()) : L"Error " + std::to_wstring(error);
}

// The same text in the ANSI code page, in the given language (0: the
// user's), as FormatMessage gives it; nullopt when the system has none, so
// that each caller says so in its own way.
inline std::optional<std::string> SystemErrorTextAnsi(DWORD error, DWORD language = 0) {
    UniqueLocalMemory<char*> text;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<char*>(text.put()), 0, nullptr);
    if (length == 0 || !text)
        return std::nullopt;
    return std::string(text.get(), length);
}

}  // namespace olvex::win
