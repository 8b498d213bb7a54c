/*
 * Connects setup's logger to the real Windows system and provides the process-wide logger and
 * options. Each host method that loads text, reads the clock, converts to ANSI, writes the log or
 * shows a box holds a LastErrorKeeper for its whole body. The three Instance-style functions build
 * their objects on first call. The logger's instance is bound to the process host.
 */
#include "setup/core/setup_process.h"

#include "setup/core/command_line.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// Writing the log never changes the thread's last-error value.
class LastErrorKeeper {
  public:
    // Captures the value on construction; the destructor puts it back, whatever the body's calls
    // set in between.
    LastErrorKeeper() : error_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(error_); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    DWORD error_;
};

}  // namespace

// Every step of writing a message keeps the caller's last-error value.
std::u16string WindowsLoggerHost::LoadText(uint32_t id, size_t max_chars) {
    const LastErrorKeeper keep;
    return util::LoadResourceString(nullptr, id, max_chars);
}

std::u16string WindowsLoggerHost::LocalTimeText() {
    const LastErrorKeeper keep;
    return util::GetLocalTimeText();
}

std::u16string WindowsLoggerHost::ProcessCommandLine() {
    // Returns the whole line, program name included.
    return U(GetCommandLineW());
}

std::string WindowsLoggerHost::ToAnsi(std::u16string_view text) {
    const LastErrorKeeper keep;
    return util::WideToNarrow(text);
}

void WindowsLoggerHost::Truncate(const std::u16string& path) {
    const LastErrorKeeper keep;
    // CREATE_ALWAYS empties an existing file, and the handle closes when the scope ends, so only
    // an empty file is left; a failed open is ignored.
    const win::UniqueHandle file(CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void WindowsLoggerHost::Append(const std::u16string& path, std::string_view bytes) {
    const LastErrorKeeper keep;
    // Opened and closed for every line, so that the log survives a crash or
    // a restart in the middle of setup.
    const win::UniqueHandle file(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    LARGE_INTEGER end{};
    // A zero move from FILE_END puts the new bytes after the earlier lines.
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_END)) {
        return;
    }
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WindowsLoggerHost::ShowBox(void* owner, std::u16string_view text) {
    const LastErrorKeeper keep;
    const HWND window = static_cast<HWND>(owner);
    const std::u16string caption =
        caption_ ? caption_()
                 : util::LoadResourceString(nullptr, product_string::kProductName, 256);
    const std::u16string message(text);
    if (window) {
        // Topmost keeps the box above its owner; the owner is lowered again once the box closes.
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    const int button = presenter_ ? presenter_(window, message, caption) : -1;
    // Only IDOK or IDCANCEL counts as shown; without a presenter the button is -1, so MessageBoxW
    // shows the text.
    if (button != IDOK && button != IDCANCEL) {
        MessageBoxW(window, W(message), W(caption), MB_OK);
    }
    if (window) {
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

WindowsLoggerHost& ProcessLoggerHost() {
    static WindowsLoggerHost host;
    return host;
}

SetupLogger& SetupLogger::Instance() {
    static SetupLogger logger(ProcessLoggerHost());
    return logger;
}

SetupOptions& SetupOptions::Instance() {
    // Built from the running module's name; the command line is read only through
    // ParseProcessCommandLine.
    static SetupOptions options(util::GetCurrentAppModuleName());
    return options;
}

int32_t ParseProcessCommandLine(SetupOptions& options, SetupLogger& logger) {
    // SkipProgramName drops the program name so Parse sees only the arguments; its result is
    // passed back unchanged.
    return options.Parse(SkipProgramName(U(GetCommandLineW())), logger);
}

}  // namespace olvex::setup
