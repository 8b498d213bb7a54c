/*
 * Tests the engine version record: the version comes back only while every path and stamp matches,
 * records with extreme values survive a write and a read unchanged, any line other than an exact
 * written record is refused, and records that could not be read back are not written. Recorded
 * builds one record and AsRecorded the files found exactly as it says; each case starts from these
 * and changes one thing.
 */
#include "client/common/engine_version_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace olvex {
namespace {

constexpr char kProgram[] = "C:\\PROGRAM FILES\\KELVAN SUITE\\KELVAN GORSEWATCH\\OLVEX.DLL";
constexpr char kShared[] = "C:\\PROGRAM FILES\\COMMON FILES\\SCANNER\\OLVEX.DLL";
// Four 16-bit parts, 5, 6, 7 and 4, packed from high to low into one number.
constexpr std::uint64_t kVersion = (5ull << 48) | (6ull << 32) | (7ull << 16) | 4;

EngineVersionRecord Recorded() {
    EngineVersionRecord record;
    // Both copies have the same size and modified time and differ only in identity, so only the
    // identity tells their stamps apart.
    record.program_copy = {kProgram, {4718592, 133500000000000000, 133400000000000000}};
    record.shared_copy = {kShared, {4718592, 133500000000000000, 133600000000000001}};
    record.registered = record.shared_copy;  // as every start after the first finds it
    record.version = kVersion;
    return record;
}

EngineFilesNow AsRecorded(const EngineVersionRecord& record) {
    // Positional, in EngineFilesNow's declared order, path then stamp for each file, so every
    // Holds check starts out true.
    return {record.program_copy.path, record.program_copy.stamp, record.shared_copy.path,
            record.shared_copy.stamp, record.registered.path,    record.registered.stamp};
}

// What the check finds against what the record says: the recorded version
// only when every file is as recorded; any change means reading again.
TEST(EngineVersionRecordTest, TheRecordHoldsOnlyForFilesExactlyAsRecorded) {
    struct Case {
        const char* what;
        std::function<void(EngineFilesNow&)> change;
        bool holds;
    };
    const Case cases[] = {
        {"every file as recorded", [](EngineFilesNow&) {}, true},
        {"program copy: another size", [](EngineFilesNow& n) { ++n.program_stamp->size; }, false},
        {"program copy: another write time", [](EngineFilesNow& n) { ++n.program_stamp->modified; },
         false},
        {"program copy: made again", [](EngineFilesNow& n) { ++n.program_stamp->identity; }, false},
        {"program copy: missing", [](EngineFilesNow& n) { n.program_stamp.reset(); }, false},
        {"program copy: another path", [](EngineFilesNow& n) { n.program_copy = "D:\\OLVEX.DLL"; },
         false},
        {"shared copy: another size", [](EngineFilesNow& n) { --n.shared_stamp->size; }, false},
        {"shared copy: another write time", [](EngineFilesNow& n) { --n.shared_stamp->modified; },
         false},
        {"shared copy: made again", [](EngineFilesNow& n) { --n.shared_stamp->identity; }, false},
        {"shared copy: missing", [](EngineFilesNow& n) { n.shared_stamp.reset(); }, false},
        {"shared copy: another path", [](EngineFilesNow& n) { n.shared_copy = "D:\\OLVEX.DLL"; },
         false},
        {"registered file: another write time",
         [](EngineFilesNow& n) { ++n.registered_stamp->modified; }, false},
        {"registered file: gone", [](EngineFilesNow& n) { n.registered_stamp.reset(); }, false},
        {"another file registered", [](EngineFilesNow& n) { n.registered = kProgram; }, false},
        {"nothing registered", [](EngineFilesNow& n) { n.registered.clear(); }, false},
    };
    const EngineVersionRecord record = Recorded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so each change is tested alone.
        EngineFilesNow now = AsRecorded(record);
        c.change(now);
        const auto version = RecordedEngineVersion(record, now);
        EXPECT_EQ(version.has_value(), c.holds);
        if (version)
            EXPECT_EQ(*version, kVersion);
    }
    EXPECT_FALSE(RecordedEngineVersion(std::nullopt, AsRecorded(record))) << "no record";
    // A registered DLL elsewhere that both copies follow is recorded as well.
    EngineVersionRecord elsewhere = record;
    // The registered file need not be either copy: only its own path and stamp are compared.
    elsewhere.registered = {"E:\\OTHER\\OLVEX.DLL", {1, 2, 3}};
    EXPECT_EQ(RecordedEngineVersion(elsewhere, AsRecorded(elsewhere)), kVersion);
}

TEST(EngineVersionRecordTest, ARecordIsReadBackAsItWasWritten) {
    EngineVersionRecord extremes = Recorded();
    // Blanks and bytes of 0x80 and up are allowed in a path; only separators and control bytes are
    // refused.
    extremes.program_copy.path = "c:\\Folder with blanks\\\xC4\xD6\\olvex.dll";
    // These values are 20 characters each as written, the widest a 64-bit number takes.
    extremes.program_copy.stamp = {std::numeric_limits<std::uint64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min(), -1};
    // 260 bytes is exactly kMaxPathLength, the longest path accepted; a stamp of zeros is allowed,
    // only version 0 is not.
    extremes.registered = {std::string(260, 'R'), {0, 0, 0}};
    extremes.version = std::numeric_limits<std::uint64_t>::max();
    for (const EngineVersionRecord& record : {Recorded(), extremes}) {
        const auto text = FormatEngineVersionRecord(record);
        ASSERT_TRUE(text);
        EXPECT_LE(text->size(), kMaxEngineVersionRecordLength);
        // Equality covers every path, stamp and the version, so the round trip neither loses nor
        // alters anything.
        EXPECT_EQ(ParseEngineVersionRecord(*text), record) << *text;
    }
}

// A record no check wrote (damaged, cut short, hand-made) is no record: the
// versions are read.
TEST(EngineVersionRecordTest, AnythingButAWrittenRecordIsNoRecord) {
    const std::string good = *FormatEngineVersionRecord(Recorded());
    // last is the separator before the version, so without_version ends in '|' and the cases below
    // put their own text in the version's field.
    const std::size_t last = good.rfind('|');
    const std::string without_version = good.substr(0, last + 1);
    // Only the first match is replaced: "|4718592|" first follows the program copy's path and
    // "SCANNER" first lies in the shared copy's, so each case changes one field.
    const auto replace_first = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // Version 0 and a leading zero split and convert fine and fail only on the rewrite; the split
    // count refuses a short or long line, from_chars a sign, a blank, letters, a line end or a
    // value past 64 bits, and the length check refuses a line past 1024 bytes before any split.
    const Case cases[] = {
        {"empty", ""},
        {"the tag alone", "1"},
        {"another format", "2" + good.substr(1)},
        {"cut short", good.substr(0, good.size() / 2)},
        {"the version missing", good.substr(0, last)},
        {"an empty version", without_version},
        {"one field more", good + "|5"},
        {"version 0", without_version + "0"},
        {"a version with a sign", without_version + "+" + good.substr(last + 1)},
        {"a version with a leading zero", without_version + "0" + good.substr(last + 1)},
        {"a version past 64 bits", without_version + "18446744073709551616"},
        {"a negative size", replace_first("|4718592|", "|-4718592|")},
        {"a blank in a number", replace_first("|4718592|", "| 4718592|")},
        {"letters for a number", replace_first("|4718592|", "|0x480000|")},
        {"an empty path", replace_first(kProgram, "")},
        {"a path with a control character", replace_first("SCANNER", "SCAN\nNER")},
        {"a path with a NUL", replace_first("SCANNER", std::string("SCAN\0NER", 8))},
        {"a path longer than the system takes", replace_first("SCANNER", std::string(300, 'S'))},
        {"a line end after it", good + "\r\n"},
        {"far too long", good + std::string(4096, '9')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseEngineVersionRecord(c.text));
    }
    // The untouched line is accepted, so each refusal above comes from its change alone.
    EXPECT_TRUE(ParseEngineVersionRecord(good)) << good;
}

TEST(EngineVersionRecordTest, RecordsThatCouldNotBeReadBackAreNotWritten) {
    struct Case {
        const char* what;
        std::function<void(EngineVersionRecord&)> change;
    };
    // Each case breaks one rule of IsRecordablePath or the version; 261 bytes is one past the
    // longest path.
    const Case cases[] = {
        {"version 0", [](EngineVersionRecord& r) { r.version = 0; }},
        {"a separator in a path", [](EngineVersionRecord& r) { r.registered.path = "C:\\a|b"; }},
        {"a control character in a path",
         [](EngineVersionRecord& r) { r.shared_copy.path = "C:\\a\tb"; }},
        {"an empty path", [](EngineVersionRecord& r) { r.registered.path.clear(); }},
        {"a path too long", [](EngineVersionRecord& r) { r.program_copy.path.assign(261, 'P'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineVersionRecord record = Recorded();
        c.change(record);
        EXPECT_FALSE(FormatEngineVersionRecord(record));
    }
}

}  // namespace
}  // namespace olvex
