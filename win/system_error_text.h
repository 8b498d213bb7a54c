// The system's own text for a Win32 error code, as a message or a log line
// shows it beside ours.
#pragma once

#include <windows.h>

#include <string>

#include "win/unique.h"

namespace olvex::win {

// The text FormatMessage has for the code in the user's language, as it
// gives it (its line end included); the code's number when the system has
// no text for it.
inline std::wstring SystemErrorText(DWORD error) {
    UniqueLocalMemory<wchar_t*> text;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(text.put()), 0, nullptr);
    return text ? std::wstring(text.get()) : std::to_wstring(error);
}

}  // namespace olvex::win
