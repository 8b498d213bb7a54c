/*
 * Finds a running process's id by name, waits for a named process to start and then exit, and
 * starts a command line. On NT the lookup reads the Process object of the performance data.
 * Toolhelp snapshots are used only when that data cannot be read, or on systems other than NT. A
 * Seams() hook can replace the whole lookup.
 */
#include <windows.h>
#include <tlhelp32.h>

#include "setup/core/perf_data.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup::util {
namespace {

// The counter-name table is read with up to 128 KiB. The performance buffer starts at 128 KiB and
// doubles up to 64 MiB. Processes are polled every 100 ms until they appear, then waited on in 750
// ms slices.
constexpr DWORD kCounterNamesBytes = 128 * 1024;
constexpr DWORD kFirstPerfBuffer = 128 * 1024;
constexpr DWORD kMaxPerfBuffer = 64 * 1024 * 1024;
constexpr uint32_t kAppearPoll = 100;
constexpr uint32_t kExitPoll = 750;

template <class Function>
Function Bind(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(
                        reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

// The Process object of the performance data; nullopt when the system has
// no such data (Wine keeps none).
std::optional<std::vector<PerfProcess>> PerfProcesses() {
    RegistryData names;
    // Reads the counter name table for language 009, which maps counter indexes to names.
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE,
                          u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Perflib\\009",
                          u"Counter", names, kCounterNamesBytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::u16string text;
    // The raw bytes are joined two at a time, low byte first, into UTF-16 characters. An odd
    // trailing byte is dropped.
    for (size_t i = 0; i + 1 < names.bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(names.bytes[i] | (names.bytes[i + 1] << 8)));
    }
    const ProcessCounterIndexes indexes = FindProcessCounterIndexes(text);
    if (!indexes.process || !indexes.process_id) {
        return std::nullopt;
    }
    // The object index, as decimal text, is the value name that asks for just that object.
    const std::u16string object = UnsignedText(*indexes.process);
    std::vector<uint8_t> block(kFirstPerfBuffer);
    // Querying the performance data opens it; closing the key lets it go.
    win::UniqueKey performance(HKEY_PERFORMANCE_DATA);
    LONG error = ERROR_MORE_DATA;
    // Example of the growth: 128 KiB, 256 KiB and so on up to 64 MiB. When 64 MiB is still too
    // small, the loop stops with ERROR_MORE_DATA and the result is nullopt.
    while (error == ERROR_MORE_DATA) {
        DWORD size = static_cast<DWORD>(block.size());
        error =
            RegQueryValueExW(performance.get(), W(object), nullptr, nullptr, block.data(), &size);
        if (error == ERROR_SUCCESS) {
            // Shrinks the block to the bytes actually returned.
            block.resize(size);
        } else if (error == ERROR_MORE_DATA) {
            if (block.size() >= kMaxPerfBuffer) {
                break;
            }
            block.resize(block.size() * 2);
        }
    }
    performance.reset();
    if (error != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return ReadPerfProcesses(block, *indexes.process, *indexes.process_id);
}

// The Toolhelp snapshot, bound at run time (NT 4 has none).
uint32_t SnapshotProcessId(std::u16string_view name) {
    using CreateSnapshot = HANDLE(WINAPI*)(DWORD, DWORD);
    using WalkProcess = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32W*);
    const HMODULE kernel = GetModuleHandleW(L"KERNEL32.DLL");
    const auto create = Bind<CreateSnapshot>(kernel, "CreateToolhelp32Snapshot");
    const auto first = Bind<WalkProcess>(kernel, "Process32FirstW");
    const auto next = Bind<WalkProcess>(kernel, "Process32NextW");
    if (!create || !first || !next) {
        return 0;
    }
    const win::UniqueHandle snapshot(create(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    // Example: the target "notepad" or "notepad.exe" both match "notepad.exe", since the file part
    // or its stem is compared without case. The first match wins; 0 means no match or no Toolhelp.
    for (BOOL more = first(snapshot.get(), &entry); more; more = next(snapshot.get(), &entry)) {
        const std::u16string exe = U(entry.szExeFile);
        const std::u16string_view file = FileNamePart(exe);
        const size_t dot = file.rfind(u'.');
        const std::u16string_view stem =
            dot == std::u16string_view::npos ? file : file.substr(0, dot);
        if (EqualsNoCase(file, name) || EqualsNoCase(stem, name)) {
            return entry.th32ProcessID;
        }
    }
    return 0;
}

}  // namespace

uint32_t FindProcessId(std::u16string_view name) {
    // Returns 0 for an empty name and when no process matches.
    if (name.empty()) {
        return 0;
    }
    if (Seams().find_process) {
        return Seams().find_process(std::u16string(name));
    }
    if (IsWinNT()) {
        if (const auto processes = PerfProcesses()) {
            // The performance data name processes without their extension.
            std::u16string_view stem = name;
            // Example: "app.exe" becomes "app". A name that is exactly ".exe" is not cut, because
            // the size must be over 4.
            if (stem.size() > 4 && EqualsNoCase(stem.substr(stem.size() - 4), u".exe")) {
                stem.remove_suffix(4);
            }
            // Terminal servers of that maker put the session number in
            // front of every instance name.
            const bool sessions =
                GetRegistryKeyInfo(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Citrix", nullptr, nullptr);
            // Once the performance data has been read, its answer is final, even 0; the snapshot
            // is not tried.
            return FindPerfProcess(*processes, stem, sessions);
        }
    }
    return SnapshotProcessId(name);
}

uint32_t WaitForProcess(std::u16string_view name, uint32_t timeout_ms) {
    // The timeout covers only the wait for the process to appear. The wait for it to exit has no
    // limit.
    const uint64_t start = ClockMilliseconds();
    uint32_t id = FindProcessId(name);
    while (id == 0 && ClockMilliseconds() - start < timeout_ms) {
        SleepMilliseconds(kAppearPoll);
        id = FindProcessId(name);
    }
    // A process that never appears, or that cannot be opened, gives 0, the same value as an exit
    // code of 0.
    if (id == 0) {
        return 0;
    }
    const win::UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id));
    if (!process) {
        return 0;
    }
    // Waiting on the process itself: an exit code of 259 (STILL_ACTIVE)
    // cannot be taken for a running process.
    while (WaitForSingleObject(process.get(), kExitPoll) == WAIT_TIMEOUT) {
    }
    DWORD code = 0;
    // The loop above only ends when the process has been signalled, so the exit code read here is
    // final.
    GetExitCodeProcess(process.get(), &code);
    return code;
}

std::optional<uint32_t> StartProcess(std::u16string_view command, const ProcessLaunch& launch) {
    // The command line is copied into a writable string, because CreateProcessW may write into the
    // buffer it is given.
    std::u16string line(command);
    const std::u16string folder(launch.folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (launch.detached) {
        // Sets STARTF_USESTDHANDLES while the handle fields stay null and nothing is inherited, so
        // the child starts without standard handles.
        startup.dwFlags = STARTF_USESTDHANDLES;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, W(line), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : W(folder), &startup, &process)) {
        return std::nullopt;
    }
    // The thread handle is not needed and is closed when the function returns, as is the process
    // handle.
    const win::UniqueHandle thread(process.hThread);
    const win::UniqueHandle started(process.hProcess);
    if (!launch.wait) {
        // Without wait, a started process returns 0, which cannot be told apart from an exit code
        // of 0.
        return 0;
    }
    WaitForSingleObject(started.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.get(), &code);
    return code;
}

}  // namespace olvex::setup::util
