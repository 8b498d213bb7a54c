/*
 * Schedules file deletions and replacements for the next restart. On NT a delayed MoveFileExA does
 * the work. Otherwise a rename line goes into wininit.ini in the Windows folder using short paths,
 * or, when a path's long form does not begin with its short form, a move line is appended to a
 * batch file in the temp folder and that batch is registered under a RunOnce key. A replacement
 * across drives first copies the source next to the target under a ".qzu" name, because a delayed
 * move cannot cross drives. RebootMoverPlaces holds the folders and the RunOnce key; the
 * two-argument constructor lets them be injected.
 */
#include "olvex/remedy/reboot_file_mover.h"

#include <array>
#include <cstring>
#include <vector>

#include "olvex/core/file_io.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/system_path_name.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Buffer size for short path names, and the upper limit on a temp folder path.
constexpr DWORD kPathBuffer = 4096;

// An empty folder stays empty, so the result is then a bare file name such as "wininit.ini".
std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

std::string ShortPath(const std::string& path) {
    std::vector<char> buffer(kPathBuffer);
    const DWORD length = GetShortPathNameA(path.c_str(), buffer.data(), kPathBuffer);
    // GetShortPathNameA returns the size it needs when the buffer is too small, so both that case
    // and a failure give an empty string.
    return length > 0 && length < kPathBuffer ? std::string(buffer.data(), length) : std::string();
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    // Compares only the first prefix.size() characters of text, ignoring case under the system
    // locale.
    return text.size() >= prefix.size() &&
           CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, text.data(),
                          static_cast<int>(prefix.size()), prefix.data(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

RebootMoverPlaces RebootMoverPlaces::FromSystem() {
    RebootMoverPlaces places;
    std::array<char, MAX_PATH + 1> windows{};
    // GetWindowsDirectoryA returns the size it needs when the buffer is too short, so a length
    // over MAX_PATH leaves the folder empty.
    const UINT length = GetWindowsDirectoryA(windows.data(), MAX_PATH);
    if (length > 0 && length <= MAX_PATH)
        places.windows_folder.assign(windows.data(), length);
    if (auto temp = SystemTemporaryFolder(); temp && temp->size() < kPathBuffer)
        places.temp_folder = std::move(*temp);
    return places;
}

// Replaces the extension of the target's file name with "qzu", or appends ".qzu" when the name has
// none: "D:\dir\pest.exe" gives "D:\dir\pest.qzu", while "D:\dir.x\pest" has its only dot before
// the name and gives "D:\dir.x\pest.qzu".
std::string CrossDriveCopyPath(const std::string& target) {
    const auto name_start = target.find_last_of("\\/:");
    const auto dot = target.find_last_of('.');
    if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start))
        return target + ".qzu";
    return target.substr(0, dot + 1) + "qzu";
}

CRebootFileMover::CRebootFileMover() : CRebootFileMover(!IsWin9xPlatform()) {}

CRebootFileMover::CRebootFileMover(bool is_nt, RebootMoverPlaces places)
    : is_nt_(is_nt), places_(std::move(places)) {}

std::string CRebootFileMover::WininitPath() const {
    return WithBackslash(places_.windows_folder) + "wininit.ini";
}

std::string CRebootFileMover::RenameBatchPath() const {
    return WithBackslash(places_.temp_folder) + kRenameBatchName;
}

// On NT a null target deletes the file at reboot; otherwise a "NUL=<short path>" line is written,
// which fails when no short path can be had.
bool CRebootFileMover::DeleteFileAtReboot(const std::string& path) {
    if (is_nt_)
        return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    const auto short_path = ShortPath(path);
    return !short_path.empty() && MyWriteIni("NUL", short_path);
}

bool CRebootFileMover::ReplaceFileAtReboot(const std::string& source, const std::string& target) {
    // Both paths must hold a colon; the text before it is taken as the drive and compared ignoring
    // case.
    const auto source_colon = source.find(':');
    const auto target_colon = target.find(':');
    if (source_colon == std::string::npos || target_colon == std::string::npos)
        return false;
    std::string moved = source;
    const auto source_drive = source.substr(0, source_colon);
    const auto target_drive = target.substr(0, target_colon);
    if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, source_drive.data(),
                       static_cast<int>(source_drive.size()), target_drive.data(),
                       static_cast<int>(target_drive.size())) != CSTR_EQUAL) {
        // A delayed move cannot cross drives: carry the file over first.
        moved = CrossDriveCopyPath(target);
        // FALSE lets an earlier ".qzu" copy be overwritten; the source is deleted only after the
        // copy succeeded, and the result of that delete is not checked.
        if (!CopyFileA(source.c_str(), moved.c_str(), FALSE))
            return false;
        DeleteFileA(source.c_str());
    }
    if (is_nt_)
        return MoveFileExA(moved.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT) != 0;

    const auto short_moved = ShortPath(moved);
    const auto short_target = ShortPath(target);
    if (short_moved.empty() || short_target.empty())
        return false;
    // wininit.ini only when each long path begins with its short form; otherwise the rename goes
    // through the RunOnce batch.
    if (StartsWithIgnoringCase(moved, short_moved) && StartsWithIgnoringCase(target, short_target))
        return MyWriteIni(short_target, short_moved);

    const auto batch = RenameBatchPath();
    if (!AppendRenameBatchLine(moved, target, batch))
        return false;
    win::UniqueKey run_once;
    if (RegCreateKeyExA(places_.run_once_root, places_.run_once_key.c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, run_once.put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size passed includes the terminating zero of the batch path.
    return RegSetValueExA(run_once.get(), kRunOnceValueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(batch.c_str()),
                          static_cast<DWORD>(batch.size() + 1)) == ERROR_SUCCESS;
}

// Appends "left=right" to wininit.ini, for example "NUL=C:\PEST~1.EXE". An empty file first gets
// the "[rename]" section line; a file whose last byte is not '\n' first gets a CRLF. It fails when
// the size or that last byte cannot be read.
bool CRebootFileMover::MyWriteIni(const std::string& left, const std::string& right) {
    SharedFile file;
    if (!file.Open(WininitPath(), SharedFile::Access::kReadWrite, true))
        return false;
    const auto size = file.Size();
    if (!size)
        return false;
    std::string text;
    if (*size == 0) {
        text = "[rename]\r\n";
    } else {
        // A last line without its line end would swallow ours.
        std::array<std::uint8_t, 1> last{};
        if (file.ReadAt(*size - 1, last).value_or(0) != 1)
            return false;
        if (last[0] != '\n')
            text = "\r\n";
    }
    text += left + "=" + right + "\r\n";
    return file.WriteAt(*size, Bytes(text)) && file.Flush();
}

bool CRebootFileMover::AppendRenameBatchLine(const std::string& source, const std::string& target,
                                             const std::string& batch) {
    SharedFile file;
    if (!file.Open(batch, SharedFile::Access::kReadWrite, true))
        return false;
    const auto size = file.Size();
    if (!size)
        return false;
    // The new line goes over the tail, which is written again after it.
    std::uint64_t at = *size;
    if (*size >= sizeof(kRenameBatchTail)) {
        std::array<std::uint8_t, sizeof(kRenameBatchTail)> tail{};
        if (file.ReadAt(*size - tail.size(), tail).value_or(0) != tail.size())
            return false;
        if (std::memcmp(tail.data(), kRenameBatchTail, tail.size()) == 0)
            at = *size - tail.size();
    }
    auto bytes = Bytes("move \"" + source + "\" \"" + target + "\"\r\n");
    bytes.insert(bytes.end(), std::begin(kRenameBatchTail), std::end(kRenameBatchTail));
    return file.WriteAt(at, bytes) && file.Resize(at + bytes.size()) && file.Flush();
}

}  // namespace olvex
