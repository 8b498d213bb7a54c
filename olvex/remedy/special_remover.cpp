/*
 * Reads and parses the special-remover index in a folder, and starts the scripted remover program
 * from the same folder. The program runs hidden, and the call waits for it to end and takes its
 * exit code.
 */
#include "olvex/remedy/special_remover.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "olvex/core/file_io.h"
#include "win/com_scope.h"
#include "win/unique.h"

namespace olvex {

std::optional<std::vector<SpecialRemoverEntry>> LoadSpecialRemoverIndex(const std::string& folder) {
    const auto read =
        ReadWholeFile(folder + "\\" + kSpecialRemoverIndexName, kMaxSpecialRemoverIndexBytes);
    // A failed read gives nullopt rather than an empty list, so callers can tell an unreadable
    // index from one with no entries.
    if (!read)
        return std::nullopt;
    return ParseSpecialRemoverIndex(
        std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()));
}

ScriptedRemoverRun RunScriptedRemover(const std::string& folder, const std::string& parameters) {
    // The shell wants COM on the thread that starts a program; the caller's
    // apartment is kept as it is.
    const win::ComScope com;
    const std::string program = folder + "\\" + kScriptedRemoverName;
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ScriptedRemoverRun run;
    if (!ShellExecuteExA(&info)) {
        // On failure hInstApp holds a small error number rather than a handle. Values above 32 are
        // folded to 32, so ScriptedRemoverStartError sees only 0 to 32.
        const auto code = reinterpret_cast<std::uintptr_t>(info.hInstApp);
        run.error = std::string(ScriptedRemoverStartError(code > 32 ? 32 : code));
        return run;
    }
    run.started = true;
    // SEE_MASK_NOCLOSEPROCESS leaves hProcess open, and the wrapper closes it on return. hProcess
    // can be null even after a successful start, and then exit_code stays 0.
    win::UniqueHandle process(info.hProcess);
    if (process) {
        // With no time limit, a remover that never exits blocks this thread.
        WaitForSingleObject(process.get(), INFINITE);
        GetExitCodeProcess(process.get(), &run.exit_code);
    }
    return run;
}

}  // namespace olvex
