// One program's handle on the shared activity log "QZv5Log.txt" (its line
// format: activity_log.h). It formats entries with the current clock, keeps
// them in memory for the log views, gathers lines until they are flushed
// (more than 200 flush at once), reads the file back and shortens it.
//
// Every client program appends to the same file, so appends are retried up
// to 7 times and reads up to 5 (sleeping 250, 500, 1000 ... ms between
// attempts), and a failure after the last attempt is reported, never passed
// off as done: lines that could not be written stay pending. A full disk is
// not retried. Each append begins a line of its own, and a failed one leaves
// the file as it was (AppendActivityLogLines).
//
// Reading the whole file and shortening it happen under the activity log's
// named mutex, which these operations take themselves. Shortening
// works on the file as it is at that moment and keeps appenders out while it
// rewrites, so lines that other programs appended since this program read
// the log are never lost.
//
// The object knows the file as it read it (its size, last-write time and
// identity) and follows its own appends, which begin where the file it knew
// ended: so it can tell whether another program has written the log since,
// without reading it.
//
// One object is used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/activity_log.h"
#include "olvex/core/file_stamp.h"

namespace olvex {

// More pending lines than this are written at once.
inline constexpr std::size_t kMaxPendingLogLines = 200;

enum class LogStatus {
    kNoPath = 0,  // no path set: nothing was touched
    kDone = 2,
    kFailed = 3,  // the file could not be read or written after every attempt
};

class CLogFile {
  public:
    LogStatus SetPath(std::string path);
    const std::string& GetPath() const { return path_; }

    // Adds the entry to the list and its line to the pending lines; more
    // than kMaxPendingLogLines pending are flushed (kFailed when that fails;
    // the lines stay pending).
    LogStatus AddEntry(std::int32_t pest_id, std::string_view location, std::string_view pest_name,
                       std::string_view action, std::string_view category, std::int32_t pvt);

    // Adds the entry to the list and appends its line to the file at once
    // (pending lines stay pending). A line that could not be written becomes
    // the last pending line (kFailed).
    LogStatus WriteEntry(std::int32_t pest_id, std::string_view location,
                         std::string_view pest_name, std::string_view action,
                         std::string_view category, std::int32_t pvt);

    // Appends all pending lines in one write; they stay pending on failure.
    LogStatus Flush();

    // Replaces the entry list with the file's lines, under the log mutex. A
    // missing file is made empty. On failure the list is left empty. With a
    // time limit on the wait for the mutex, the file is read once it ran out
    // all the same, as it is when no mutex can be opened.
    LogStatus Load(unsigned long mutex_wait_ms = 0xFFFFFFFF);

    // Whether the file is still as this object last read or wrote it: its
    // entries are the file's lines (and the lines it has pending), and no
    // other program has written the log since. False when it never read it.
    bool HoldsCurrentFile() const;

    // With truncate set and the file above 5 MiB, drops its oldest lines
    // until at most 2 MiB remain, under the log mutex, and reads the entry
    // list back from what remains. Without it, the file is left as it is.
    LogStatus Truncate(bool truncate);

    // Appends the text of another program's log file (the scripted remover's
    // clean log, read by ReadCleanLog) to the log, ended by a line break,
    // and deletes that file once its text is in the log. A missing or empty
    // file is left as it is; one ReadCleanLog refuses is left unread
    // (kFailed). Pending lines are not written: after a Flush they follow
    // the copy.
    LogStatus AppendAndRemoveFile(const std::string& source_path);

    const std::vector<ActivityLogEntry>& entries() const { return entries_; }
    std::size_t pending_line_count() const { return pending_count_; }

  private:
    bool AppendWithRetries(std::string_view text);

    std::string path_;
    // The file as the entries stand for it, and whether it ends a line (an
    // append after a torn last line first ends it); none when another
    // program may have written it since.
    struct KnownFile {
        FileStamp stamp;
        bool ends_a_line = true;
    };
    std::optional<KnownFile> known_file_;
    std::vector<ActivityLogEntry> entries_;
    std::string pending_;
    std::size_t pending_count_ = 0;
    int legacy_milliseconds_ = 0;
};

// The largest clean log copied into the activity log.
inline constexpr std::uint64_t kMaxCleanLogBytes = 16 * 1024 * 1024;

enum class CleanLogRead {
    kRead,      // its text (empty: nothing to copy)
    kMissing,   // nothing of that name
    kFailed,    // it cannot be opened or read, or is a folder
    kLink,      // a link (symbolic, junction) or a name of a file that has another
    kTooLarge,  // larger than kMaxCleanLogBytes
};

struct CleanLogText {
    CleanLogRead outcome = CleanLogRead::kFailed;
    std::string text;
};

// Reads the scripted remover's clean log ("qzcleanlog.csv" of the install
// folder) as the name itself, never through a link, and judges it by the
// handle it reads from. Whoever can write the install folder decides what
// is there: a link to a file of someone else's, or a file too large for the
// activity log, is not read (so nothing of it reaches the log every user
// reads) and stays where it is.
CleanLogText ReadCleanLog(const std::string& path);

// Logs a program's problem: the text in the location's place, "(none)" for
// pest and category, the action given ("Update problem", "Scan problem"). A
// log without a path first takes the product folder's log when that folder
// exists already: a problem met before the program made its folders is
// logged there, and no folder is made for it. Without that folder (a first
// start) the line, with the time it was met, waits in the process for
// MakeProductDataFolder, which writes it (kNoPath until then).
LogStatus LogProblemLine(CLogFile& log, std::string_view text, std::string_view action);

// Appends the problem lines waiting for the product's data folder
// (LogProblemLine) to the log at log_path, oldest first; lines that could
// not be written go on waiting (kFailed).
LogStatus WriteWaitingProblemLines(const std::string& log_path);

// The action of a problem any client program meets while it starts (its
// install folder, the engine's registration), whatever program it is.
inline constexpr char kStartUpProblemAction[] = "Start-up problem";
// The action of a problem that keeps an update from installing, whichever
// update program meets it.
inline constexpr char kUpdateProblemAction[] = "Update problem";

}  // namespace olvex
