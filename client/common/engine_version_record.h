// What the engine check remembers from one start to the next: the engine
// version that the install folder's copy, the shared copy and the registered
// DLL had, each file with its size and times when the check last saw them
// agree. Reading a version block costs more than the rest of the check (the
// system maps the whole DLL to find it), so a start that finds all three
// files as recorded takes the version from the record instead.
//
// The record is only a hint: it is kept in the machine's classes
// (HKEY_LOCAL_MACHINE\SOFTWARE\Classes, never a user's own), where only those
// with the rights to register an engine can write, and it may be stale. It holds only when every
// path and stamp matches the files as they are now; a change of size or time
// of any of them, another registered path, or a record that is missing,
// damaged or out of bounds, means the versions are read again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/core/file_stamp.h"

namespace olvex {

// One engine file: its path in one spelling (the caller's: full and case
// folded) and its stamp.
struct EngineFileSeen {
    std::string path;
    FileStamp stamp;
    bool operator==(const EngineFileSeen&) const = default;
};

struct EngineVersionRecord {
    EngineFileSeen program_copy;
    EngineFileSeen shared_copy;
    EngineFileSeen registered;  // may be one of the two copies
    std::uint64_t version = 0;  // never 0: a file without a version is read every time
    bool operator==(const EngineVersionRecord&) const = default;
};

// The files as the check finds them now; a file without a stamp (missing,
// unreadable) holds no record.
struct EngineFilesNow {
    std::string program_copy;
    std::optional<FileStamp> program_stamp;
    std::string shared_copy;
    std::optional<FileStamp> shared_stamp;
    std::string registered;
    std::optional<FileStamp> registered_stamp;
};

// The version all three files have when the record holds for them as they
// are now; nullopt when they must be read.
std::optional<std::uint64_t> RecordedEngineVersion(const std::optional<EngineVersionRecord>& record,
                                                   const EngineFilesNow& now);

// The record as one line of text; nullopt for a record that could not be
// read back as it is (a path with a separator or a control character, an
// empty or over-long path, version 0).
std::optional<std::string> FormatEngineVersionRecord(const EngineVersionRecord& record);

// The record a line holds; nullopt for anything that is not exactly what
// FormatEngineVersionRecord writes.
std::optional<EngineVersionRecord> ParseEngineVersionRecord(std::string_view text);

// The longest line a record takes, terminator excluded.
inline constexpr std::size_t kMaxEngineVersionRecordLength = 1024;

}  // namespace olvex
