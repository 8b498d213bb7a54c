#include "client/common/activity_log_file.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <span>

#include "client/common/client_environment.h"
#include "client/common/named_mutex.h"
#include "client/common/program_names.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_stamp.h"
#include "olvex/core/linked_file.h"
#include "win/unique.h"

namespace olvex {
namespace {

bool ReadAll(HANDLE file, std::uint64_t offset, std::string& text) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        const DWORD chunk = left > 0x1000000u ? 0x1000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(file, text.data() + done, chunk, &got, nullptr))
            return false;
        if (got == 0)
            break;
        done += got;
    }
    text.resize(done);
    return true;
}

bool WriteAllFromStart(HANDLE file, std::string_view text) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        const DWORD chunk = left > 0x1000000u ? 0x1000000u : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr) || wrote != chunk)
            return false;
        done += wrote;
    }
    return SetEndOfFile(file) && FlushFileBuffers(file);
}

// Whether the file's last byte ends a line (an empty file counts as one);
// nullopt when it cannot be read.
std::optional<bool> EndsALine(const std::string& path) {
    const win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size))
        return std::nullopt;
    if (size.QuadPart == 0)
        return true;
    std::string last(1, '\0');
    if (!ReadAll(file.get(), static_cast<std::uint64_t>(size.QuadPart - 1), last) ||
        last.size() != 1)
        return std::nullopt;
    return last[0] == '\n';
}

// One attempt at shortening the log in place. The file is opened so that no
// other program can write to it until it is closed: appenders that come
// meanwhile fail to open it and retry, so every line they add lands after
// the rewrite. The kept lines are written over the front of the file; since
// they are its newest lines, even a write cut short loses none of them.
AttemptResult ShortenInPlace(const std::string& path, bool& rewritten, std::string& kept) {
    win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return AttemptResult::kDone;  // no log, nothing to shorten
        return AttemptResult::kRetry;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return AttemptResult::kRetry;
    const auto file_size = static_cast<std::uint64_t>(size.QuadPart);
    // A log too large to read whole is read from its tail: the lines before
    // it would be dropped anyway.
    const std::uint64_t start =
        file_size > kMaxActivityLogBytes ? file_size - kMaxActivityLogBytes : 0;
    std::string text(static_cast<std::size_t>(file_size - start), '\0');
    if (!ReadAll(file.get(), start, text))
        return AttemptResult::kRetry;
    std::string_view whole(text);
    if (start > 0) {
        const auto first_break = whole.find('\n');
        whole = first_break == std::string_view::npos ? std::string_view()
                                                      : whole.substr(first_break + 1);
    }
    const auto lines = SplitActivityLogLines(whole);
    const std::size_t drop = ActivityLogLinesToDrop(lines, true);
    if (drop == 0 && start == 0)
        return AttemptResult::kDone;
    kept.clear();
    for (std::size_t i = drop; i < lines.size(); ++i) {
        kept += lines[i];
        kept += "\r\n";
    }
    if (!WriteAllFromStart(file.get(), kept))
        return AttemptResult::kRetry;
    rewritten = true;
    return AttemptResult::kDone;
}

// An entry of the current clock's time.
ActivityLogEntry EntryOfNow(std::int32_t pest_id, std::string_view location,
                            std::string_view pest_name, std::string_view action,
                            std::string_view category, std::int32_t pvt) {
    const SYSTEMTIME now = CurrentClientClock().LocalTime();
    ActivityLogEntry entry;
    entry.date_time = FormatDateTime(now);
    entry.time = FileTimeOf(now);
    entry.action = std::string(action);
    entry.pest_name = std::string(pest_name);
    entry.category = std::string(category);
    entry.pest_id = pest_id;
    entry.location = std::string(location);
    entry.pvt = pvt;
    return entry;
}

// Appends the text with the retries every client program gives the shared
// log; a full disk is not retried.
bool AppendToLogWithRetries(const std::string& path, std::string_view text) {
    // A refused link does not go away within the retries; the lines stay
    // pending. A name that could not be looked at just now is tried again
    // with the writes.
    if (const auto unlinked = UnlinkedPath(path);
        !unlinked && unlinked.reason() != kNotLookedAtReason)
        return false;
    return RetryWithBackoff(kAppendAttempts, [&] {
        switch (AppendActivityLogLines(path, text)) {
            case FileError::kNone:
                return AttemptResult::kDone;
            case FileError::kNoSpace:
                // A full disk does not empty itself within the retries; the
                // failed write left nothing behind, the lines stay pending.
                return AttemptResult::kGiveUp;
            default:
                return AttemptResult::kRetry;  // another program holds the log
        }
    });
}

// The problem lines this process met before the product's data folder
// existed, oldest first, until the process makes that folder.
struct WaitingProblemLines {
    std::mutex mutex;
    std::string text;
    std::size_t count = 0;
};

WaitingProblemLines& Waiting() {
    static WaitingProblemLines waiting;
    return waiting;
}

}  // namespace

LogStatus CLogFile::SetPath(std::string path) {
    path_ = std::move(path);
    known_file_.reset();
    return LogStatus::kDone;
}

bool CLogFile::AppendWithRetries(std::string_view text) {
    // The file is known after this append only when it was known before and
    // grew by this text alone: another program's line in between is in the
    // size.
    const bool known_before = HoldsCurrentFile();
    const KnownFile before = known_before ? *known_file_ : KnownFile{};
    known_file_.reset();
    const bool written = AppendToLogWithRetries(path_, text);
    if (written && known_before && !text.empty()) {
        // An append after a last line without its end begins with one.
        const std::uint64_t line_end = before.stamp.size > 0 && !before.ends_a_line ? 2 : 0;
        const FileStampResult after = GetFileStamp(path_);
        if (after.status == FileStampStatus::kFound &&
            after.stamp.size == before.stamp.size + line_end + text.size())
            known_file_ = KnownFile{after.stamp, text.back() == '\n'};
    }
    return written;
}

LogStatus CLogFile::AddEntry(std::int32_t pest_id, std::string_view location,
                             std::string_view pest_name, std::string_view action,
                             std::string_view category, std::int32_t pvt) {
    if (path_.empty())
        return LogStatus::kNoPath;
    entries_.push_back(EntryOfNow(pest_id, location, pest_name, action, category, pvt));
    pending_ += FormatActivityLogLine(entries_.back());
    ++pending_count_;
    if (pending_count_ > kMaxPendingLogLines)
        return Flush();
    return LogStatus::kDone;
}

LogStatus CLogFile::WriteEntry(std::int32_t pest_id, std::string_view location,
                               std::string_view pest_name, std::string_view action,
                               std::string_view category, std::int32_t pvt) {
    if (path_.empty())
        return LogStatus::kNoPath;
    entries_.push_back(EntryOfNow(pest_id, location, pest_name, action, category, pvt));
    const std::string line = FormatActivityLogLine(entries_.back());
    if (AppendWithRetries(line))
        return LogStatus::kDone;
    // Kept for the next flush rather than lost.
    pending_ += line;
    ++pending_count_;
    return LogStatus::kFailed;
}

LogStatus CLogFile::Flush() {
    if (path_.empty())
        return LogStatus::kNoPath;
    if (pending_count_ == 0)
        return LogStatus::kDone;
    if (!AppendWithRetries(pending_))
        return LogStatus::kFailed;
    pending_.clear();
    pending_count_ = 0;
    return LogStatus::kDone;
}

LogStatus CLogFile::Load(unsigned long mutex_wait_ms) {
    if (path_.empty())
        return LogStatus::kNoPath;
    entries_.clear();
    known_file_.reset();
    const win::UniqueHandle mutex = OpenOrCreateMutex(names::kActivityLogMutex.c_str());
    // Reading changes nothing: a log whose mutex cannot be had (none could be
    // opened, or another program kept it past the time limit) is read all
    // the same.
    const MutexLock lock(mutex.get(), mutex_wait_ms);
    ActivityLogContents contents;
    // Other programs append without the mutex: the file is known as read
    // only when it was the same before and after the read.
    const FileStampResult before = GetFileStamp(path_);
    const bool read = RetryWithBackoff(kReadAttempts, [&] {
        auto result = ReadActivityLog(path_, legacy_milliseconds_);
        if (result.error == FileError::kTooLarge)
            return AttemptResult::kGiveUp;
        if (!result)
            return AttemptResult::kRetry;
        contents = std::move(result.contents);
        return AttemptResult::kDone;
    });
    if (!read)
        return LogStatus::kFailed;
    if (!FileExists(path_))
        AppendActivityLogLines(path_, {});  // the log exists from now on, empty
    entries_ = std::move(contents.entries);
    const std::optional<bool> ends_a_line = EndsALine(path_);
    const FileStampResult after = GetFileStamp(path_);
    if (ends_a_line && after.status == FileStampStatus::kFound &&
        ((before.status == FileStampStatus::kFound && before.stamp == after.stamp) ||
         (before.status == FileStampStatus::kMissing && after.stamp.size == 0)))
        known_file_ = KnownFile{after.stamp, *ends_a_line};
    return LogStatus::kDone;
}

bool CLogFile::HoldsCurrentFile() const {
    if (!known_file_ || path_.empty())
        return false;
    const FileStampResult now = GetFileStamp(path_);
    return now.status == FileStampStatus::kFound && now.stamp == known_file_->stamp;
}

LogStatus CLogFile::Truncate(bool truncate) {
    if (path_.empty())
        return LogStatus::kNoPath;
    if (!truncate)
        return LogStatus::kDone;
    const win::UniqueHandle mutex = OpenOrCreateMutex(names::kActivityLogMutex.c_str());
    const MutexLock lock(mutex.get());
    if (!lock.locked())
        return LogStatus::kFailed;
    bool rewritten = false;
    std::string kept;
    if (!RetryWithBackoff(kReadAttempts, [&] { return ShortenInPlace(path_, rewritten, kept); })) {
        known_file_.reset();
        return LogStatus::kFailed;
    }
    if (rewritten) {
        entries_ = ParseActivityLog(kept, legacy_milliseconds_).entries;
        // Appenders were kept out while it was rewritten; one that came in
        // right after is in the size.
        known_file_.reset();
        const FileStampResult after = GetFileStamp(path_);
        if (after.status == FileStampStatus::kFound && after.stamp.size == kept.size())
            known_file_ = KnownFile{after.stamp, true};
    }
    return LogStatus::kDone;
}

LogStatus CLogFile::AppendAndRemoveFile(const std::string& source_path) {
    if (path_.empty())
        return LogStatus::kNoPath;
    CleanLogText source = ReadCleanLog(source_path);
    if (source.outcome == CleanLogRead::kMissing)
        return LogStatus::kDone;
    if (source.outcome != CleanLogRead::kRead)
        return LogStatus::kFailed;
    if (source.text.empty())
        return LogStatus::kDone;
    std::string text = std::move(source.text);
    if (text.back() != '\n')
        text += "\r\n";  // the next line must not run on from its last one
    if (!AppendWithRetries(text))
        return LogStatus::kFailed;
    return RemoveFile(source_path) ? LogStatus::kDone : LogStatus::kFailed;
}

CleanLogText ReadCleanLog(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? CleanLogRead::kMissing
                    : CleanLogRead::kFailed,
                {}};
    }
    // The product's one link rule: no link, junction or second name of
    // someone's file is read into the log every user reads.
    if (!UnlinkedPath(path))
        return {CleanLogRead::kLink, {}};
    const win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        return {error == ERROR_FILE_NOT_FOUND ? CleanLogRead::kMissing : CleanLogRead::kFailed, {}};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {CleanLogRead::kFailed, {}};
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > kMaxCleanLogBytes)
        return {CleanLogRead::kTooLarge, {}};
    CleanLogText read{CleanLogRead::kRead, std::string(static_cast<std::size_t>(size), '\0')};
    if (!ReadAll(file.get(), 0, read.text))
        return {CleanLogRead::kFailed, {}};
    return read;
}

LogStatus LogProblemLine(CLogFile& log, std::string_view text, std::string_view action) {
    if (log.GetPath().empty()) {
        if (const auto folder = ExistingProductDataFolder()) {
            log.SetPath(*folder + names::kActivityLogFile.c_str());
        } else {
            // A first start meets its problems before the folder is there:
            // the line waits, with the time it was met, for the folder.
            const std::string line =
                FormatActivityLogLine(EntryOfNow(0, text, "(none)", action, "(none)", -1));
            WaitingProblemLines& waiting = Waiting();
            const std::lock_guard lock(waiting.mutex);
            if (waiting.count < kMaxPendingLogLines) {
                waiting.text += line;
                ++waiting.count;
            }
            return LogStatus::kNoPath;
        }
    }
    return log.WriteEntry(0, text, "(none)", action, "(none)", -1);
}

LogStatus WriteWaitingProblemLines(const std::string& log_path) {
    WaitingProblemLines& waiting = Waiting();
    std::string text;
    std::size_t count = 0;
    {
        const std::lock_guard lock(waiting.mutex);
        std::swap(text, waiting.text);
        std::swap(count, waiting.count);
    }
    if (count == 0)
        return LogStatus::kDone;
    if (AppendToLogWithRetries(log_path, text))
        return LogStatus::kDone;
    // Kept, ahead of any met meanwhile, for the next time the folder is made.
    const std::lock_guard lock(waiting.mutex);
    waiting.text.insert(0, text);
    waiting.count += count;
    return LogStatus::kFailed;
}

}  // namespace olvex
