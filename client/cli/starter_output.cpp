#include "client/cli/starter_output.h"

#include <windows.h>

#include "client/common/ansi_text.h"
#include "win/unique.h"

namespace olvex {
namespace {

// A handle the starter really gave: a windowless program started without
// one holds nothing there, or a console handle of a console it does not
// have.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring lines;
    lines.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            lines += L'\r';
        lines += text[i];
    }
    return lines;
}

bool WriteAll(HANDLE handle, const std::wstring& text) {
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) &&
               written == text.size();
    }
    // A file or a pipe takes the system's ANSI text, as the product's other
    // text files do.
    const std::string bytes = ToAnsi(text);
    DWORD written = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

bool WriteToStarter(const std::wstring& message, StarterStream stream) {
    // What follows it at a prompt begins on a line of its own.
    const std::wstring text = message.ends_with(L'\n') ? message : message + L'\n';
    const DWORD first = stream == StarterStream::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    const DWORD second = stream == StarterStream::kError ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    for (const DWORD which : {first, second}) {
        const HANDLE handle = GetStdHandle(which);
        if (Usable(handle))
            return WriteAll(handle, WithCrLf(text));
    }
    // A command prompt does not wait for a windowless program: its prompt
    // may stand there already, so the text begins on a line of its own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    const win::UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    const bool written = console && WriteAll(console.get(), WithCrLf(L"\n" + text));
    FreeConsole();
    return written;
}

}  // namespace olvex
