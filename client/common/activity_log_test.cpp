/*
 * Tests the activity log's text format and its file handling. FormatActivityLogLine and
 * FormatActivityLogLines turn entries into comma-separated CR LF lines, and ParseActivityLogLine
 * reads one line back, in the current or an older layout. ParseActivityLog reads a whole text,
 * ActivityLogLinesToDrop and TruncateActivityLog shorten an oversized log to its newest lines, and
 * AppendActivityLogLines and ReadActivityLog work on a file in a scratch directory. Most tests
 * format an entry, parse the line back and compare whole entries. The int passed to every parse is
 * a millisecond counter the caller keeps across calls; only lines without time fields advance it.
 */
#include "client/common/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "testing/scratch_dir.h"

namespace olvex {
namespace {

using olvex::testing::ScratchDir;

// 12 May 2004 13:00:00 local time.
constexpr std::uint64_t kMay12 = 127288404000000000ull;
// Time counts 100-nanosecond units, so one millisecond is 10,000 of them; the millisecond test
// uses this step for older lines.
constexpr std::uint64_t kMillisecond = 10'000;

// The entry most tests start from. Its time is kMay12, whose high and low 32-bit halves appear in
// the line as 29636641 and 141707264.
ActivityLogEntry Detection() {
    return {.date_time = "12/05/2004-13:00:00",
            .time = kMay12,
            .action = "Detected",
            .pest_name = "Sample Adware",
            .category = "Adware",
            .pest_id = 4711,
            .location = "C:\\Program Files\\Sample\\sample.exe",
            .pvt = 3};
}

TEST(ActivityLog, WritesNineFieldsEachWithItsComma) {
    EXPECT_EQ(FormatActivityLogLine(Detection()),
              "12/05/2004-13:00:00,29636641,141707264,Detected,Sample Adware,Adware,4711,"
              "C:\\Program Files\\Sample\\sample.exe,3,\r\n");
    // Time halves are signed, as older versions wrote them.
    auto late = Detection();
    // A low half of 0x90000000 is 2,415,919,104 unsigned; written as a signed 32-bit value it is
    // 2,415,919,104 - 4,294,967,296 = -1,879,048,192.
    late.time = (std::uint64_t{29636641} << 32) | 0x90000000u;
    // Negative ids and PVTs are written as plain signed numbers.
    late.pest_id = -1;
    late.pvt = -1;
    EXPECT_EQ(FormatActivityLogLine(late),
              "12/05/2004-13:00:00,29636641,-1879048192,Detected,Sample Adware,Adware,-1,"
              "C:\\Program Files\\Sample\\sample.exe,-1,\r\n");
}

TEST(ActivityLog, QuotesOnlyFieldsThatHoldACommaAndReadsBothForms) {
    struct Case {
        std::string location;
        std::string written;  // the location field as it reaches the file
    } const cases[] = {
        // A location's own double quotes leave it bare, as older lines are.
        {"File \"C:\\a b\\x.exe\"", "File \"C:\\a b\\x.exe\""},
        {"Key \"hkey_current_user \\Software\\X\" value \"v\"",
         "Key \"hkey_current_user \\Software\\X\" value \"v\""},
        {"C:\\a b\\x.exe", "C:\\a b\\x.exe"},
        {"a\"b\"", "a\"b\""},
        // A comma is quoted, the quotes inside doubled.
        {"C:\\a,b\\x.exe", "\"C:\\a,b\\x.exe\""},
        {"File \"C:\\a,b\\x.exe\"", "\"File \"\"C:\\a,b\\x.exe\"\"\""},
        {",,,,,,,,", "\",,,,,,,,\""},
        // A leading quote would read as the start of a quoted field.
        {"\"", "\"\"\"\""},
        {"\"C:\\x.exe\"", "\"\"\"C:\\x.exe\"\"\""},
        {"\"quoted\",x", "\"\"\"quoted\"\",x\""},
        {"", ""},
    };
    // Each case fixes how the location field looks on disk, and every formatted line must parse
    // back to the very same entry.
    for (const auto& c : cases) {
        auto entry = Detection();
        entry.location = c.location;
        // pest_name and date_time hold commas and category starts with a quote, so all three are
        // quoted with their inner quotes doubled, whatever the location case.
        entry.pest_name = "Pest, \"the\" bad";
        entry.category = "\"Ad";
        entry.date_time = "2004,05,12 13:00";
        const auto line = FormatActivityLogLine(entry);
        EXPECT_EQ(line,
                  "\"2004,05,12 13:00\",29636641,141707264,Detected,\"Pest, \"\"the\"\" bad\","
                  "\"\"\"Ad\",4711," +
                      c.written + ",3,\r\n");
        int ms = 0;
        // The parser takes a line without its CR LF, hence the two characters cut off.
        const auto read = ParseActivityLogLine(line.substr(0, line.size() - 2), ms);
        ASSERT_TRUE(read) << line;
        EXPECT_EQ(*read, entry) << line;
    }
    // Line breaks inside a field become blanks: one entry, one line.
    auto broken = Detection();
    broken.location = "a\r\nb\nc";
    const auto line = FormatActivityLogLine(broken);
    // The only line feed is the final one, so the entry stays on a single line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    int ms = 0;
    // Each CR and each LF becomes one blank, so the CR LF turns into two blanks.
    EXPECT_EQ(ParseActivityLogLine(line.substr(0, line.size() - 2), ms)->location, "a  b c");
}

TEST(ActivityLog, AFailedRemovalNamesItsPlaceAndWhy) {
    const std::string location = "File \"C:\\Program Files\\OlvexTest\\alpha.exe\"";
    EXPECT_EQ(FailedRemovalText(location, "Error creating the Quarantine directory."),
              location + " -- Error creating the Quarantine directory.");
    // A trailing CR LF on the reason is dropped, and an empty reason is replaced by a fixed
    // phrase.
    EXPECT_EQ(FailedRemovalText(location, "Access denied.\r\n"), location + " -- Access denied.");
    EXPECT_EQ(FailedRemovalText(location, ""), location + " -- the engine gave no reason");
    // Commas in the reason cannot shift the line's fields: the field is quoted.
    ActivityLogEntry entry = Detection();
    entry.action = "Removal problem";
    // The comma in the reason makes the location field quoted, so the line still splits into the
    // same fields.
    entry.location = FailedRemovalText(location, "in use, try again");
    int legacy = 0;
    std::string line = FormatActivityLogLine(entry);
    line.resize(line.size() - 2);
    EXPECT_EQ(ParseActivityLogLine(line, legacy), entry);
}

TEST(ActivityLog, ReadsLinesOfEveryLayout) {
    struct Case {
        const char* what;
        std::string line;
        // nullopt marks a line the parser must reject.
        std::optional<ActivityLogEntry> entry;
    } const cases[] = {
        {"current layout",
         "12/05/2004-13:00:00,29636641,141707264,Detected,Sample Adware,Adware,4711,"
         "C:\\Program Files\\Sample\\sample.exe,3,",
         Detection()},
        {"current layout, no PVT",
         "12/05/2004-13:00:00,29636641,141707264,Detected,Sample Adware,Adware,4711,"
         "C:\\Program Files\\Sample\\sample.exe,",
         [] {
             auto e = Detection();
             // A current-layout line that ends after the location's comma has no PVT, which the
             // parser reports as -1.
             e.pvt = -1;
             return e;
         }()},
        {"PVT without its comma", "d,29636641,141707264,Quarantined,P,C,1,L,8",
         ActivityLogEntry{.date_time = "d",
                          .time = kMay12,
                          .action = "Quarantined",
                          .pest_name = "P",
                          .category = "C",
                          .pest_id = 1,
                          .location = "L",
                          .pvt = 8}},
        {"older layout: no time fields, no PVT; year/day/month",
         "2004/12/05-13:00:00,Detected,Sample Adware,Adware,4711,C:\\x.exe,",
         ActivityLogEntry{.date_time = "2004/12/05-13:00:00",
                          .time = kMay12,
                          .action = "Detected",
                          .pest_name = "Sample Adware",
                          .category = "Adware",
                          .pest_id = 4711,
                          .location = "C:\\x.exe",
                          .pvt = -1}},
        {"older layout with PVT, and a date that is no date",
         "12/31/2004-13:00:00,Excluded,None,(File/Folder),-1,C:\\y,5,",
         ActivityLogEntry{.date_time = "12/31/2004-13:00:00",
                          .time = 0,
                          .action = "Excluded",
                          .pest_name = "None",
                          .category = "(File/Folder)",
                          .pest_id = -1,
                          .location = "C:\\y",
                          .pvt = 5}},
        {"quotes inside bare fields of older lines are text",
         "d,1,2,Detected,P,C,7,File \"C:\\a b\\x.exe\" value \"v\",2,",
         ActivityLogEntry{.date_time = "d",
                          .time = (std::uint64_t{1} << 32) | 2,
                          .action = "Detected",
                          .pest_name = "P",
                          .category = "C",
                          .pest_id = 7,
                          .location = "File \"C:\\a b\\x.exe\" value \"v\"",
                          .pvt = 2}},
        {"a bare field that merely starts with a quote",
         "d,1,2,Detected,P,C,7,\"C:\\a b\\x.exe\" /s,2,",
         ActivityLogEntry{.date_time = "d",
                          .time = (std::uint64_t{1} << 32) | 2,
                          .action = "Detected",
                          .pest_name = "P",
                          .category = "C",
                          .pest_id = 7,
                          .location = "\"C:\\a b\\x.exe\" /s",
                          .pvt = 2}},
        {"cut inside the location", "d,1,2,Detected,P,C,7,C:\\Progr", std::nullopt},
        // A quote that never closes is text, as in older lines; the line is
        // read to its end and no further.
        {"cut inside a quoted location", "d,1,2,Detected,P,C,7,\"C:\\a,b",
         ActivityLogEntry{.date_time = "d",
                          .time = (std::uint64_t{1} << 32) | 2,
                          .action = "Detected",
                          .pest_name = "P",
                          .category = "C",
                          .pest_id = 7,
                          .location = "\"C:\\a",
                          .pvt = 0}},
        {"a quote that fails to close makes the fields it spans bare",
         "d,1,2,Detected,\"P,\"\",C,L,1,",
         ActivityLogEntry{.date_time = "d",
                          .time = (std::uint64_t{1} << 32) | 2,
                          .action = "Detected",
                          .pest_name = "\"P",
                          .category = "\"\"",
                          .pest_id = 0,
                          .location = "L",
                          .pvt = 1}},
        {"cut after the action", "d,1,2,Detected,", std::nullopt},
        {"older layout cut short", "2004/12/05-13:00:00,Detected,P,C,", std::nullopt},
        {"one field", "just some text", std::nullopt},
        {"commas only: an older line of empty fields", ",,,,,,,,,",
         [] {
             ActivityLogEntry e;
             // Empty numeric fields read as 0, so pest_id and pvt are set here rather than left at
             // their defaults.
             e.pest_id = 0;
             e.pvt = 0;
             return e;
         }()},
    };
    // The cases pin down these rules. A location without its ending comma is rejected. A
    // year/day/month date yields kMay12, while month 31 yields time 0. A field starting with a
    // quote is read as quoted only if a closing quote followed by a comma or the line's end is
    // found; otherwise the quote is text and the field ends at the next comma. A non-numeric id or
    // PVT reads as 0.
    for (const auto& c : cases) {
        int ms = 0;
        EXPECT_EQ(ParseActivityLogLine(c.line, ms), c.entry) << c.what;
    }
}

// A long damaged tail of quotes and commas after the entry's fields is read
// to its end and no further, and leaves the entry as it is.
TEST(ActivityLog, LongTailsOfBrokenQuotesLeaveTheEntry) {
    // Each piece opens and closes quotes in a different pattern; 100,000 copies make a tail of
    // several hundred kilobytes after the PVT's comma.
    for (const std::string piece : {"\"a\"\",", "a,\"\"", "\"\"\","}) {
        std::string line = "d,1,2,Detected,P,C,7,L,1,\"";
        for (int i = 0; i < 100'000; ++i)
            line += piece;
        int ms = 0;
        const auto entry = ParseActivityLogLine(line, ms);
        ASSERT_TRUE(entry) << piece;
        // Reading stops with the PVT field, so the tail changes nothing in the entry.
        EXPECT_EQ(entry->location, "L") << piece;
        EXPECT_EQ(entry->pvt, 1) << piece;
    }
}

TEST(ActivityLog, OlderLinesGetDistinctMillisecondsInTurn) {
    const std::string line = "2004/12/05-13:00:00,Detected,P,C,1,L,";
    int ms = 0;
    // The first older line gets 0 ms and leaves the counter at 1; the second gets 1 ms, that is
    // 10,000 units, and leaves it at 2.
    EXPECT_EQ(ParseActivityLogLine(line, ms)->time, kMay12);
    EXPECT_EQ(ParseActivityLogLine(line, ms)->time, kMay12 + kMillisecond);
    EXPECT_EQ(ms, 2);
    ms = 999;
    EXPECT_EQ(ParseActivityLogLine(line, ms)->time, kMay12 + 999 * kMillisecond);
    // After 999 the counter wraps: this line gets 0 ms again and leaves the counter at 1.
    EXPECT_EQ(ParseActivityLogLine(line, ms)->time, kMay12);
    // Lines of the current layout do not use the counter.
    ParseActivityLogLine(FormatActivityLogLine(Detection()), ms);
    EXPECT_EQ(ms, 1);
}

TEST(ActivityLog, ParsesAWholeTextAndCountsLinesThatAreNoEntry) {
    // The text holds six lines: a formatted entry, an empty line, garbage, an older-layout entry,
    // another formatted entry, and a last line cut inside its location. The empty line is neither
    // entry nor skip, so this gives three entries and two skipped lines, with the older line as
    // entries[1].
    const std::string text = FormatActivityLogLine(Detection()) + "\r\n" + "garbage\n" +
                             "2004/12/05-13:00:00,Detected,P,C,1,L,\n" +
                             FormatActivityLogLine(Detection()) + "d,1,2,Detected,P,C,7,cut";
    int ms = 0;
    const auto contents = ParseActivityLog(text, ms);
    EXPECT_EQ(contents.entries.size(), 3u);
    EXPECT_EQ(contents.skipped_lines, 2u);
    EXPECT_EQ(contents.entries[1].action, "Detected");
    EXPECT_EQ(contents.entries[2], Detection());
}

// Lines numbered from 0, each followed by a comma and padded with x to size characters; with CR LF
// each takes size + 2 bytes.
std::vector<std::string> LinesOfSizes(std::size_t count, std::size_t size) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        auto line = std::to_string(i) + ",";
        line.resize(size, 'x');
        lines.push_back(line);
    }
    return lines;
}

// The result is how many lines to drop from the front, where the oldest lines are.
std::size_t Drop(const std::vector<std::string>& lines, bool truncate) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    return ActivityLogLinesToDrop(views, truncate);
}

TEST(ActivityLog, ShorteningDropsTheOldestLinesDownToTwoMegabytes) {
    // 6,000,000 bytes of 1000-byte lines (998 characters and CR LF).
    const auto lines = LinesOfSizes(6000, 998);
    const std::size_t drop = Drop(lines, true);
    // 6,000 lines of 1000 bytes exceed the 5 MiB limit. Dropping stops once the rest fits
    // kActivityLogTruncateTo, so what remains is within one line of it.
    const std::uint64_t kept = (lines.size() - drop) * 1000;
    EXPECT_LE(kept, kActivityLogTruncateTo);
    EXPECT_GT(kept + 1000, kActivityLogTruncateTo) << "dropped more than needed";
    // Without truncate nothing is dropped, however long the log.
    EXPECT_EQ(Drop(lines, false), 0u);

    // The limits themselves: exactly 5 MiB stays, one byte more is cut.
    auto at_limit = LinesOfSizes(5, 0x100000 - 2);
    EXPECT_EQ(Drop(at_limit, true), 0u);
    at_limit.front() += 'x';
    // One byte over the limit: dropping three lines leaves 2 × 1,048,576 = 2,097,152 bytes, so
    // kActivityLogTruncateTo is at least that.
    EXPECT_EQ(Drop(at_limit, true), 3u);
    at_limit.back() += 'x';
    // Now the last two lines total 2,097,153 bytes, one too many, so a fourth line goes; the two
    // checks together fix kActivityLogTruncateTo at 2,097,152.
    EXPECT_EQ(Drop(at_limit, true), 4u);
    EXPECT_EQ(Drop({}, true), 0u);
}

TEST(ActivityLog, RewriteKeepsTheNewestLinesWhole) {
    std::string text;
    for (const auto& line : LinesOfSizes(6000, 998))
        text += line + "\n";  // line feeds alone: rewritten with CR LF
    const auto rewritten = TruncateActivityLog(text, true);
    EXPECT_LE(rewritten.size(), kActivityLogTruncateTo);
    // With 1000 bytes per line, rewritten.size() / 1000 lines survive, and the first of them is
    // numbered 6000 minus that; its four digits and comma fill the first five characters.
    EXPECT_EQ(rewritten.substr(0, 5), std::to_string(6000 - rewritten.size() / 1000) + ",");
    EXPECT_EQ(rewritten.substr(rewritten.size() - 2), "\r\n");
    // The newest line, 5999, is kept whole as the last 1000 bytes.
    EXPECT_EQ(rewritten.find("5999,"), rewritten.size() - 1000);

    const std::string small = "a,\r\nforeign line\r\n\r\nb,";
    // The empty line is dropped and the last line gets its CR LF whether or not truncation is
    // asked for; under the limit nothing else changes.
    EXPECT_EQ(TruncateActivityLog(small, true), "a,\r\nforeign line\r\nb,\r\n");
    EXPECT_EQ(TruncateActivityLog(small, false), "a,\r\nforeign line\r\nb,\r\n");
}

TEST(ActivityLog, AppendsWholeLinesAndReadsThemBack) {
    ScratchDir dir;
    const auto path = dir.File("QZv5Log.txt");
    int ms = 0;
    // A missing file reads as success with no entries.
    auto empty = ReadActivityLog(path, ms);
    EXPECT_TRUE(empty) << "a missing log is an empty one";
    EXPECT_TRUE(empty.contents.entries.empty());

    auto second = Detection();
    second.action = "Quarantined";
    // The comma makes this location a quoted field on disk.
    second.location = "Key \"HKLM\\Software\\Sample, Inc\"";
    const std::vector<ActivityLogEntry> batch = {Detection(), second};
    ASSERT_EQ(AppendActivityLogLines(path, FormatActivityLogLines(batch)), FileError::kNone);
    ASSERT_EQ(AppendActivityLogLines(path, FormatActivityLogLine(second)), FileError::kNone);

    const auto read = ReadActivityLog(path, ms);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.contents.entries, (std::vector<ActivityLogEntry>{Detection(), second, second}));
    EXPECT_EQ(read.contents.skipped_lines, 0u);
    // A path whose folder does not exist fails with kWriteFailed rather than having the folder
    // made.
    EXPECT_EQ(AppendActivityLogLines(dir.File("no/folder/QZv5Log.txt"), "x,\r\n"),
              FileError::kWriteFailed);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode returns the bytes as written, CR LF included.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whatever the log ends with, an append begins a line of its own: the last
// line keeps its text, the new entry reads back whole.
TEST(ActivityLog, EveryAppendBeginsALineOfItsOwn) {
    const std::string line = FormatActivityLogLine(Detection());
    struct Case {
        std::string before;
        std::string after;
    };
    // A log ending in CR LF or in a lone LF takes the line as it is. A log ending mid-line gets a
    // CR LF first, and one ending in a lone CR gets a CR LF after that CR, so the torn text stays
    // a line of its own.
    const Case cases[] = {
        {"", line},
        {"a,\r\n", "a,\r\n" + line},
        {"a,\n", "a,\n" + line},
        {"torn,half a li", "torn,half a li\r\n" + line},
        {"torn,\r", "torn,\r\r\n" + line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ScratchDir dir;
        const auto path = dir.File("QZv5Log.txt");
        // The first case writes nothing, so the append starts with no file at all.
        if (!c.before.empty())
            std::ofstream(path, std::ios::binary) << c.before;
        ASSERT_EQ(AppendActivityLogLines(path, line), FileError::kNone);
        EXPECT_EQ(ReadAll(path), c.after);
        int ms = 0;
        const auto read = ReadActivityLog(path, ms);
        ASSERT_TRUE(read);
        ASSERT_FALSE(read.contents.entries.empty());
        EXPECT_EQ(read.contents.entries.back(), Detection());
    }
    // Nothing to append makes the file and writes nothing, even after a torn line.
    ScratchDir dir;
    const auto path = dir.File("QZv5Log.txt");
    // An empty append still creates the file, but adds no CR LF after a torn last line.
    ASSERT_EQ(AppendActivityLogLines(path, {}), FileError::kNone);
    EXPECT_TRUE(std::filesystem::exists(path));
    std::ofstream(path, std::ios::binary) << "torn";
    ASSERT_EQ(AppendActivityLogLines(path, {}), FileError::kNone);
    EXPECT_EQ(ReadAll(path), "torn");
}

#ifndef _WIN32
// A write the file system cuts short (here: the process's file size limit,
// which lets part of the write through and then fails it, as a disk that
// fills up midway does) is undone: the log keeps its length, no torn line
// stays behind, and the next append once there is room again is whole.
TEST(ActivityLog, AWriteCutShortIsUndoneAndReported) {
    ScratchDir dir;
    const auto path = dir.File("QZv5Log.txt");
    const std::string line = FormatActivityLogLine(Detection());
    ASSERT_EQ(AppendActivityLogLines(path, line), FileError::kNone);
    const std::string before = ReadAll(path);

    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    // The limit sits half a line past the current size, so the two-line append gets part of the
    // way and then fails.
    limit.rlim_cur = before.size() + line.size() / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const FileError cut = AppendActivityLogLines(path, line + line);
    // The limit and handler are restored before the checks, so the later append has room again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, old_handler);

    // The cut write is reported as kNoSpace, and the file is back to its length before the write.
    EXPECT_EQ(cut, FileError::kNoSpace);
    EXPECT_EQ(ReadAll(path), before);
    ASSERT_EQ(AppendActivityLogLines(path, line), FileError::kNone);
    EXPECT_EQ(ReadAll(path), before + line);
}
#endif

}  // namespace
}  // namespace olvex
