#include "setup/package/update_record_reset.h"

#include <cstdint>
#include <optional>
#include <span>

#ifdef _WIN32
#include <windows.h>

#include "win/unique.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "client/common/program_names.h"
#include "olvex/core/file_io.h"

namespace olvex::setup::package {
namespace {

constexpr std::uintmax_t kMostRecordBytes = 64 * 1024;

// The text's lines with their ends ("\n", "\r\n" or none for the last).
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        const size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::string_view line = text.substr(0, end);
        std::string_view ending;
        if (!line.empty() && line.back() == '\n') {
            const size_t body = line.size() >= 2 && line[line.size() - 2] == '\r' ? line.size() - 2
                                                                                  : line.size() - 1;
            ending = line.substr(body);
            line = line.substr(0, body);
        }
        each(line, ending);
        text.remove_prefix(end);
    }
}

enum class ReadOutcome { kRead, kMissing, kFailed, kLinked };

#ifdef _WIN32
// The record is opened as the name itself, never through a link, and
// judged by the handle it was read from: a file that is a link or has a
// second name could be a file of the system's that the action (run with
// the machine's rights) must neither read into the data folder nor change.
ReadOutcome ReadRecordFile(const std::string& path, std::string& text) {
    // Some file systems show a link only in the attributes of its name.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return ReadOutcome::kLinked;
    }
    const win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ReadOutcome::kMissing
                   : ReadOutcome::kFailed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ReadOutcome::kFailed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1) {
        return ReadOutcome::kLinked;
    }
    // No settings or history file is this large: not read, not changed.
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kMostRecordBytes) {
        return ReadOutcome::kFailed;
    }
    text.assign(info.nFileSizeLow, '\0');
    DWORD done = 0;
    while (done < text.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), text.data() + done, static_cast<DWORD>(text.size() - done), &read,
                      nullptr)) {
            return ReadOutcome::kFailed;
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    text.resize(done);
    return ReadOutcome::kRead;
}
#else
ReadOutcome ReadRecordFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::kMissing
               : errno == ELOOP                    ? ReadOutcome::kLinked
                                                   : ReadOutcome::kFailed;
    }
    struct stat info {};
    ReadOutcome outcome = ReadOutcome::kRead;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        outcome = ReadOutcome::kFailed;
    } else if (info.st_nlink > 1) {
        outcome = ReadOutcome::kLinked;
    } else if (static_cast<std::uintmax_t>(info.st_size) > kMostRecordBytes) {
        outcome = ReadOutcome::kFailed;
    } else {
        text.assign(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t read = ::read(fd, text.data() + done, text.size() - done);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                outcome = read < 0 ? ReadOutcome::kFailed : outcome;
                break;
            }
            done += static_cast<size_t>(read);
        }
        text.resize(done);
    }
    ::close(fd);
    return outcome;
}
#endif

// Rewrites the file by the transform; kNothing when it is missing or comes
// back unchanged. The new text goes to a file of its own beside it that
// then takes its name: the old file is never opened for writing, and a
// link or a second name put in its place is replaced, not followed.
ResetOutcome Rewrite(const std::string& path, std::string (*transform)(std::string_view),
                     std::string& error) {
    std::string text;
    switch (ReadRecordFile(path, text)) {
        case ReadOutcome::kMissing:
            return ResetOutcome::kNothing;
        case ReadOutcome::kFailed:
            error = "cannot read " + path;
            return ResetOutcome::kFailed;
        case ReadOutcome::kLinked:
            error = "left alone, a link or a file of more than one name: " + path;
            return ResetOutcome::kFailed;
        case ReadOutcome::kRead:
            break;
    }
    const std::string changed = transform(text);
    if (changed == text) {
        return ResetOutcome::kNothing;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(changed.data()),
                                              changed.size());
    if (WriteWholeFile(path, bytes, true) != FileError::kNone) {
        error = "cannot write " + path;
        return ResetOutcome::kFailed;
    }
    return ResetOutcome::kReset;
}

}  // namespace

std::string UpdaterSettingsWithoutLastUpdate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachLine(text, [&](std::string_view line, std::string_view ending) {
        // The updater takes any line that holds the word for the time.
        if (line.find("lastupdate") != std::string_view::npos) {
            out += "lastupdate=0";
        } else {
            out += line;
        }
        out += ending;
    });
    return out;
}

std::string UpdateHistoryWithoutLastUpdate(std::string_view text) {
    if (text.empty() || text.front() == '\n' || text.starts_with("\r\n")) {
        return std::string(text);
    }
    std::string out = "\r\n";
    out += text;
    return out;
}

ResetResult ResetLastUpdateRecord(const std::string& data_folder) {
    ResetResult result;
    const std::pair<const char*, std::string (*)(std::string_view)> files[] = {
        {names::kUpdaterSettingsFile.c_str(), &UpdaterSettingsWithoutLastUpdate},
        {names::kUpdateHistoryFile.c_str(), &UpdateHistoryWithoutLastUpdate},
    };
    for (const auto& [name, transform] : files) {
        std::string error;
        const ResetOutcome outcome = Rewrite(data_folder + name, transform, error);
        if (outcome == ResetOutcome::kFailed) {
            result.outcome = ResetOutcome::kFailed;
            result.error += (result.error.empty() ? "" : "; ") + error;
        } else if (outcome == ResetOutcome::kReset && result.outcome == ResetOutcome::kNothing) {
            result.outcome = ResetOutcome::kReset;
        }
    }
    return result;
}

}  // namespace olvex::setup::package
