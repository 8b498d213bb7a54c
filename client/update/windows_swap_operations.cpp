/*
 * Carries out the swap sequence's file, library, registry and logging steps with Win32 ANSI calls,
 * turning Windows error codes into the small result enums the sequence acts on. Access errors
 * count as "in use", and a missing file or path is told apart from those. The methods keep no
 * state between calls. OwnPath feeds Confine, which checks both paths against the folder of the
 * running stub. LogRefusal builds an activity-log entry of the local time and appends it only when
 * the product's data folder already exists.
 */
#include "client/update/windows_swap_operations.h"

#include <windows.h>
#include <shlobj.h>

#include <array>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

#include "client/common/activity_log.h"
#include "client/common/activity_log_file.h"
#include "client/common/program_names.h"
#include "client/common/swap_places.h"
#include "client/common/trace.h"
#include "olvex/core/full_long_path.h"
#include "win/unique.h"

namespace olvex::swap {
namespace {

// The stub keeps a single named value under the machine-wide RunOnce key, so WriteRunOnce
// overwrites the same value that ClearRunOnce deletes.
constexpr char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kRunOnceValue[] = "qzupdstub";
// Path buffers hold 4096 chars. A returned length of 4096 or more means the buffer was too small
// and is treated as failure.
constexpr DWORD kPathBuffer = 4096;

using HResultExport = HRESULT(STDAPICALLTYPE*)();

// Both a missing file and a missing folder read as "missing" to the sequence.
bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Sharing, lock and mapped-section errors all mean another process still holds the file.
bool IsInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE;
}

// Keeps everything before the last backslash, so "C:\\App\\stub.exe" gives "C:\\App". A path with
// no backslash gives an empty folder.
std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = AnsiPathText().FindLast(path, '\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The product's data folder "<common application data>\XJ\KelvanGorsewatch"
// when it exists: the stub makes no folder for its line.
std::optional<std::string> ProductDataFolder() {
    // SHGetFolderPathA needs a buffer of at least MAX_PATH chars, and the extra one keeps room for
    // the end.
    std::array<char, MAX_PATH + 1> common{};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                common.data())))
        return std::nullopt;
    const std::string folder = std::string(common.data()) + "\\" + names::kCompanyFolder.c_str() +
                               "\\" + names::kProductFolder.c_str();
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // A file in place of the folder counts as no folder, so nothing is written there.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return folder;
}

// An "Update problem" entry of now, as the client programs write theirs.
ActivityLogEntry ProblemEntry(const std::string& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::array<char, 128> date{};
    std::array<char, 128> time{};
    // A date or time that fails to format is left empty, and date_time then still has its "-"
    // separator.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, date.data(),
                       static_cast<int>(date.size())) == 0)
        date[0] = '\0';
    if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time.data(),
                       static_cast<int>(time.size())) == 0)
        time[0] = '\0';
    FILETIME file_time{};
    SystemTimeToFileTime(&now, &file_time);
    ActivityLogEntry entry;
    entry.date_time = std::string(date.data()) + "-" + time.data();
    // The two FILETIME halves become one 64-bit count of 100-ns intervals. It comes from local
    // time, matching date_time.
    entry.time =
        (static_cast<std::uint64_t>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
    entry.action = kUpdateProblemAction;
    entry.pest_name = "(none)";
    entry.category = "(none)";
    entry.pest_id = 0;
    entry.location = text;
    entry.pvt = -1;
    return entry;
}

}  // namespace

void WindowsSwapOperations::Print(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed after each line, so a reader on a pipe sees every line as soon as it is printed.
    std::fflush(stdout);
}

void WindowsSwapOperations::Debug(std::string_view text) {
    constexpr Tracer Trace{"Swavel"};
    Trace(text);
    char end_at[16] = {};
    const DWORD length = GetEnvironmentVariableA("OLVEX_SWAVEL_END_AT", end_at, sizeof(end_at));
    // The value must fit in the 16-char buffer. GetEnvironmentVariableA returns the needed size
    // when it does not fit, and that is rejected by the length check. The text must also match the
    // mark exactly, such as "3".
    if (length > 0 && length < sizeof(end_at) && text == end_at)
        TerminateProcess(GetCurrentProcess(), 9);
}

void WindowsSwapOperations::Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

OpenResult WindowsSwapOperations::OpenForWriting(const std::string& path) {
    const win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The handle is only a probe and closes at once. Any failure other than a missing file or
    // path, access denied included, reports the file as in use.
    if (file)
        return OpenResult::kOpened;
    return IsMissing(GetLastError()) ? OpenResult::kMissing : OpenResult::kInUse;
}

NewerCheck WindowsSwapOperations::CheckNewer(const std::string& path) {
    {
        // Opening first tells an unreadable file apart from one that is not a loadable library.
        // The inner block closes this handle before the library is mapped.
        const win::UniqueHandle file(CreateFileA(
            path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return NewerCheck::kUnreadable;
    }
    // Mapped without running its entry point or loading what it imports.
    const win::UniqueModule library(
        LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!library)
        return NewerCheck::kNotLoadable;
    const bool exported = GetProcAddress(library.get(), "DllRegisterServer") != nullptr;
    // A library that maps but lacks DllRegisterServer is reported as such instead of as
    // unloadable.
    return exported ? NewerCheck::kReady : NewerCheck::kNoRegisterExport;
}

ExportCall WindowsSwapOperations::CallExport(const std::string& path, const char* name) {
    ExportCall call;
    // A full load runs the library's entry point. On failure the ExportCall goes back as built by
    // its default constructor.
    const HMODULE library = LoadLibraryA(path.c_str());
    if (!library)
        return call;
    const auto entry =
        reinterpret_cast<HResultExport>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (entry) {
        call.result = CallResult::kCalled;
        // The export is called with no arguments, and its HRESULT is kept for the sequence to
        // judge.
        call.hresult = entry();
    } else {
        call.result = CallResult::kNoExport;
    }
    // Freed by hand, not by an owner: whether the DLL let go is part of the
    // answer (a DLL still loaded cannot be replaced).
    call.freed = FreeLibrary(library) != FALSE;
    return call;
}

CopyResult WindowsSwapOperations::Copy(const std::string& from, const std::string& to) {
    // FALSE lets the copy overwrite an existing target.
    if (CopyFileA(from.c_str(), to.c_str(), FALSE))
        return CopyResult::kCopied;
    return IsInUse(GetLastError()) ? CopyResult::kInUse : CopyResult::kFailed;
}

CopyResult WindowsSwapOperations::Rename(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk, and REPLACE_EXISTING lets the
    // new file take the old one's name.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return CopyResult::kCopied;
    // A loaded DLL refuses to be replaced with "access denied".
    const DWORD error = GetLastError();
    return IsInUse(error) || error == ERROR_ACCESS_DENIED ? CopyResult::kInUse
                                                          : CopyResult::kFailed;
}

bool WindowsSwapOperations::Delete(const std::string& path) {
    return DeleteFileA(path.c_str()) != FALSE;
}

bool WindowsSwapOperations::SameFile(const std::string& a, const std::string& b) {
    // Both sides become full long paths before a case-insensitive comparison, so
    // "C:\\PROGRA~1\\a.dll" and "c:\\Program Files\\A.dll" can match. A path FullLongPath cannot
    // resolve is compared as given.
    return lstrcmpiA(FullLongPath(a).value_or(a).c_str(), FullLongPath(b).value_or(b).c_str()) == 0;
}

std::string WindowsSwapOperations::OwnPath() {
    std::vector<char> path(kPathBuffer);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), kPathBuffer);
    // An empty result means the module path could not be read whole.
    return length > 0 && length < kPathBuffer ? std::string(path.data(), length) : std::string();
}

std::optional<std::string> WindowsSwapOperations::ShortPath(const std::string& path) {
    std::vector<char> short_path(kPathBuffer);
    const DWORD length = GetShortPathNameA(path.c_str(), short_path.data(), kPathBuffer);
    // GetShortPathNameA returns the needed size when the buffer is too small, so a length at or
    // above the buffer size is failure.
    if (length == 0 || length >= kPathBuffer)
        return std::nullopt;
    return std::string(short_path.data(), length);
}

bool WindowsSwapOperations::WriteRunOnce(const std::string& command) {
    HKEY opened = nullptr;
    // The key is created if absent, and KEY_SET_VALUE is the only right asked for.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    const win::UniqueKey key(opened);
    // The size counts the terminating null, as a REG_SZ value stores it.
    return RegSetValueExA(key.get(), kRunOnceValue, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
}

void WindowsSwapOperations::ClearRunOnce() {
    HKEY opened = nullptr;
    // A missing RunOnce key leaves nothing to clear. The result of the delete is not checked.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return;
    const win::UniqueKey key(opened);
    RegDeleteValueA(key.get(), kRunOnceValue);
}

win::Verdict<SwapPaths> WindowsSwapOperations::Confine(const std::string& older,
                                                       const std::string& newer) {
    // The allowed folder is that of the stub's own executable. If OwnPath fails, the folder is
    // empty.
    const auto swap = ConfineSwapPair(older, newer, FolderOfPath(OwnPath()));
    if (!swap)
        return win::Refuse(swap.reason());
    return SwapPaths{swap->older, swap->newer};
}

void WindowsSwapOperations::LogRefusal(const std::string& older, const std::string& newer,
                                       std::string_view fault) {
    const auto folder = ProductDataFolder();
    if (!folder) {
        Debug("No activity log to write the refusal to");
        return;
    }
    const std::string text = "The engine swap stub refused to replace \"" + older + "\" with \"" +
                             newer + "\": " + std::string(fault);
    // The refusal text names both paths and the fault. A failed append is only traced, since the
    // refusal has no other place to go.
    if (AppendActivityLogLines(*folder + "\\" + names::kActivityLogFile.c_str(),
                               FormatActivityLogLine(ProblemEntry(text))) != FileError::kNone)
        Debug("The activity log could not be written");
}

}  // namespace olvex::swap
