/*
 * Reads and writes the local update database as pairs of lines, a path and then a version. Load
 * reads the whole file, refusing anything over the size cap. It passes the text to
 * ParseLocalUpdateDatabase, which cleans each line and pairs them up. The pairing applies the
 * expander and the path rule and drops unusable paths. Save formats the entries back with CR LF
 * endings. FindVersion and SetVersion match entries by the part after the last backslash, ignoring
 * ASCII case, and the first match wins.
 */
#include "olvex/update/local_update_database.h"

#include <array>

#include "olvex/core/ascii_case.h"
#include "olvex/core/dat_database.h"
#include "olvex/core/file_io.h"
#include "olvex/core/leading_decimal.h"
#include "olvex/update/update_control_file.h"

namespace olvex {
namespace {

// Space plus the control characters 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return.
bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string LowerTrimmedLine(std::string_view line) {
    // When there is no NUL, find returns npos and substr keeps the whole line. A CR before the
    // line feed is trimmed as white space below.
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && IsWhiteSpace(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && IsWhiteSpace(line.back()))
        line.remove_suffix(1);
    std::string lowered(line);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size())
        return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (EqualsIgnoringAsciiCase(text.substr(at, part.size()), part))
            return true;
    }
    return false;
}

// Only backslashes separate elements, so a path written with forward slashes counts as a single
// element.
std::string_view LastElement(std::string_view path) {
    const auto slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<LocalUpdateEntry> ParseLocalUpdateDatabase(std::string_view text,
                                                       const PathExpander& expand,
                                                       const RecordPathRule& rule,
                                                       std::vector<RecordPathRefusal>* refused) {
    std::vector<LocalUpdateEntry> entries;
    std::optional<std::string> path_line;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line = LowerTrimmedLine(text.substr(start, end - start));
        // After the last line, start passes text.size() and the loop ends. A path line still
        // pending then has no version and is dropped.
        start = end + 1;
        if (line.empty())
            continue;
        if (!path_line) {
            path_line = std::move(line);
            continue;
        }
        // A pair whose path cannot be used is dropped whole, so that its
        // version line is never taken for the next path.
        auto path = expand ? expand(*path_line) : std::optional<std::string>(*path_line);
        if (path && rule) {
            RecordPathVerdict verdict = rule(*path);
            // A verdict with a value may still carry a refusal that explains a substituted path.
            // Without a value, reason() explains why the pair is dropped. Either text is logged
            // when not empty.
            const std::string& why = verdict ? verdict->refused : verdict.reason();
            if (!why.empty() && refused)
                refused->push_back({*path_line, *path, why});
            // A refused verdict leaves an empty path, which the check below discards.
            path = verdict ? std::move(verdict->path) : std::string();
        }
        // Cleared before any discard, so the current line is consumed as this pair's version and
        // the next line starts a new pair.
        path_line.reset();
        if (!path || path->empty() || path->size() > kMaxLocalUpdatePathChars ||
            path->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        // The delta level is never stored under this name, since SetVersion spreads it over the
        // three definition files.
        if (ContainsIgnoringCase(*path, kDeltaIndexEntryName))
            continue;
        // The version line is already trimmed, so for example "2" gives 2.
        entries.push_back({std::move(*path), ParseLeadingInt32(line)});
    }
    return entries;
}

// For example the entry {"olvex.dll", 2} becomes "olvex.dll\r\n2\r\n". Paths are written as
// stored, lower-cased if they came from Load.
std::string FormatLocalUpdateDatabase(const std::vector<LocalUpdateEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.path;
        text += "\r\n";
        text += std::to_string(entry.version);
        text += "\r\n";
    }
    return text;
}

int LocalUpdateDatabase::Load(const std::string& path, const PathExpander& expand,
                              const RecordPathRule& rule) {
    // Cleared first, so a failed read leaves no entries from an earlier load.
    entries_.clear();
    refusals_.clear();
    const auto file = ReadWholeFile(path, kMaxLocalUpdateDatabaseBytes);
    if (!file) {
        last_error_ = kLocalUpdateLoadError;
        return -1;
    }
    entries_ = ParseLocalUpdateDatabase(
        std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()),
        expand, rule, &refusals_);
    return static_cast<int>(entries_.size());
}

int LocalUpdateDatabase::Save(const std::string& path) {
    const std::string text = FormatLocalUpdateDatabase(entries_);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (WriteWholeFile(path, bytes, true) != FileError::kNone) {
        last_error_ = kLocalUpdateSaveError;
        return -1;
    }
    return static_cast<int>(entries_.size());
}

LocalFileVersion LocalUpdateDatabase::FindVersion(std::string_view name) const {
    LocalFileVersion found;
    for (const auto& entry : entries_) {
        if (!EqualsIgnoringAsciiCase(name, LastElement(entry.path)))
            continue;
        // A bare name leaves found.path empty, but the version is still reported.
        if (entry.path.find('\\') != std::string::npos)
            found.path = entry.path;
        found.version = entry.version;
        break;
    }
    return found;
}

bool LocalUpdateDatabase::SetVersion(std::string_view name, std::int32_t version) {
    if (ContainsIgnoringCase(name, kDeltaIndexEntryName)) {
        // Each definition file name contains no "incupdates.inf", so the recursion is one level
        // deep. Its results are not checked.
        for (const auto file : kDefinitionFileNames)
            SetVersion(file, version);
        return true;
    }
    if (name.empty() || name.size() > kMaxLocalUpdatePathChars ||
        name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return false;
    // Matching by last element means "c:\app\olvex.dll" updates an existing "olvex.dll" entry, and
    // that entry keeps its stored path.
    const auto element = LastElement(name);
    for (auto& entry : entries_) {
        if (EqualsIgnoringAsciiCase(element, LastElement(entry.path))) {
            entry.version = version;
            return true;
        }
    }
    // Stored exactly as given, without lower-casing.
    entries_.push_back({std::string(name), version});
    return true;
}

}  // namespace olvex
