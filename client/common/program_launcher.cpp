/*
 * Builds a quoted command line for a program named by its full path and starts it with
 * CreateProcessA, returning the new process's handle and id. StartProgram first calls
 * ProgramCommandLine, so a path that is not full or holds a double quote starts nothing and gives
 * nullopt.
 */
#include "client/common/program_launcher.h"

#include <vector>

namespace olvex {
namespace {

// Full means a drive letter, colon and slash ("C:\x", "d:/x") or a leading "\\" with at least one
// more character; "C:x" and "\\" alone are not full.
bool IsFullPath(const std::string& path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool share = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return drive || share;
}

}  // namespace

std::optional<std::string> ProgramCommandLine(const std::string& path,
                                              const std::string& arguments) {
    // A quote inside the path would end the quoted program name early. Example: "C:\P\a.exe" with
    // "-x" gives "\"C:\P\a.exe\" -x".
    if (!IsFullPath(path) || path.find('"') != std::string::npos)
        return std::nullopt;
    std::string command_line = "\"" + path + "\"";
    if (!arguments.empty())
        command_line += " " + arguments;
    return command_line;
}

std::optional<StartedProgram> StartProgram(const std::string& path, const std::string& arguments,
                                           const std::string& working_folder) {
    const auto command_line = ProgramCommandLine(path, arguments);
    if (!command_line)
        return std::nullopt;
    // CreateProcess may write into its command-line argument, so it gets this NUL-terminated copy.
    std::vector<char> writable(command_line->begin(), command_line->end());
    writable.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(path.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.empty() ? nullptr : working_folder.c_str(), &startup,
                        &process))
        return std::nullopt;
    const win::UniqueHandle thread(process.hThread);  // not needed: closed at once
    StartedProgram started;
    started.process.reset(process.hProcess);
    started.process_id = process.dwProcessId;
    return started;
}

}  // namespace olvex
