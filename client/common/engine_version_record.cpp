/*
 * Writes an engine version record as one line of fourteen '|'-separated fields and reads it back:
 * the tag, then the path, size, modified time and identity of each of the three files, then the
 * version. The parser splits the line, converts each number, then formats the result again and
 * accepts the line only when that gives the identical text, so the writer's rules are the only
 * rules. RecordedEngineVersion takes a parsed record and the stamps found now, and yields nullopt
 * on any mismatch or missing stamp.
 */
#include "client/common/engine_version_record.h"

#include <charconv>
#include <vector>

namespace olvex {
namespace {

constexpr std::string_view kFormatTag = "1";
constexpr char kSeparator = '|';
// A path as the system's ANSI functions take it.
constexpr std::size_t kMaxPathLength = 260;
// The tag, three files of a path and three numbers each, the version.
constexpr std::size_t kFieldCount = 1 + 3 * 4 + 1;

// Refuses what could not be read back: an empty path, which would be an empty field, one over
// kMaxPathLength, the separator, which would split the field, and bytes below 0x20 or 0x7F, which
// covers NUL and line ends; bytes of 0x80 and up pass.
bool IsRecordablePath(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathLength)
        return false;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == kSeparator || byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

template <typename Number>
void AppendNumber(std::string& text, Number value) {
    // 24 bytes hold any 64-bit number; the longest, -9223372036854775808, is 20 characters.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    text.push_back(kSeparator);
    text.append(digits, end);
}

void AppendFile(std::string& text, const EngineFileSeen& file) {
    text.push_back(kSeparator);
    text += file.path;
    AppendNumber(text, file.stamp.size);
    AppendNumber(text, file.stamp.modified);
    AppendNumber(text, file.stamp.identity);
}

template <typename Number>
bool ParseNumber(std::string_view field, Number& value) {
    const char* end = field.data() + field.size();
    const auto [ptr, error] = std::from_chars(field.data(), end, value);
    // The whole field must be the number: from_chars skips no blanks and takes no '+', and a
    // trailing byte leaves ptr short of end, so "0x48" fails after the "0"; a leading zero still
    // parses here and is caught by the rewrite in ParseEngineVersionRecord.
    return error == std::errc() && ptr == end && !field.empty();
}

bool ParseFile(const std::vector<std::string_view>& fields, std::size_t first,
               EngineFileSeen& file) {
    file.path = std::string(fields[first]);
    return ParseNumber(fields[first + 1], file.stamp.size) &&
           ParseNumber(fields[first + 2], file.stamp.modified) &&
           ParseNumber(fields[first + 3], file.stamp.identity);
}

bool Holds(const EngineFileSeen& recorded, const std::string& path,
           const std::optional<FileStamp>& stamp) {
    // Paths compare byte for byte, and a missing stamp never holds.
    return stamp && recorded.path == path && recorded.stamp == *stamp;
}

}  // namespace

std::optional<std::uint64_t> RecordedEngineVersion(const std::optional<EngineVersionRecord>& record,
                                                   const EngineFilesNow& now) {
    if (!record || record->version == 0)
        return std::nullopt;
    if (!Holds(record->program_copy, now.program_copy, now.program_stamp) ||
        !Holds(record->shared_copy, now.shared_copy, now.shared_stamp) ||
        !Holds(record->registered, now.registered, now.registered_stamp))
        return std::nullopt;
    return record->version;
}

std::optional<std::string> FormatEngineVersionRecord(const EngineVersionRecord& record) {
    if (record.version == 0)
        return std::nullopt;
    for (const EngineFileSeen* file :
         {&record.program_copy, &record.shared_copy, &record.registered}) {
        if (!IsRecordablePath(file->path))
            return std::nullopt;
    }
    std::string text(kFormatTag);
    AppendFile(text, record.program_copy);
    AppendFile(text, record.shared_copy);
    AppendFile(text, record.registered);
    AppendNumber(text, record.version);
    return text;
}

std::optional<EngineVersionRecord> ParseEngineVersionRecord(std::string_view text) {
    // The bound caps the split below; with three 260-byte paths and numbers of at most 20
    // characters, the longest line is 1 + 3 × (1 + 260 + 3 × 21) + 21 = 994.
    if (text.size() > kMaxEngineVersionRecordLength)
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(kSeparator, start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        // Splitting stops at the fifteenth field, one more than a record has, so a line of many
        // separators builds no long vector and still fails the count check.
        if (end == std::string_view::npos || fields.size() > kFieldCount)
            break;
        start = end + 1;
    }
    if (fields.size() != kFieldCount || fields[0] != kFormatTag)
        return std::nullopt;
    EngineVersionRecord record;
    if (!ParseFile(fields, 1, record.program_copy) || !ParseFile(fields, 5, record.shared_copy) ||
        !ParseFile(fields, 9, record.registered) || !ParseNumber(fields[13], record.version))
        return std::nullopt;
    // Exactly the text the record is written as: no second spelling of a
    // number, no path the writer refuses, no version 0.
    const auto written = FormatEngineVersionRecord(record);
    if (!written || *written != text)
        return std::nullopt;
    return record;
}

}  // namespace olvex
