/*
 * Tests the settings reader and writer, the oversized-file path and the machine-id parser. Most
 * tests apply a text onto Start()'s all-set values and compare with a ProgramSettings built by
 * With(), so a setting the text leaves alone shows up as 1 or "START". The oversized tests feed
 * the same texts in pieces through OversizedSettingsReader, or from a scratch file through
 * ReadOversizedSettings, and expect the same settings as reading the text whole.
 */
#include "client/common/program_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "client/common/oversized_settings.h"
#include "testing/scratch_dir.h"

namespace olvex {
namespace {

// Read onto settings that are all set, so that what a text leaves alone shows.
ProgramSettings Start() {
    ProgramSettings settings;
    settings.errorsound = 1;
    settings.donesound = 1;
    settings.prevresearch = 1;
    settings.guid = "START";
    settings.truncate = 1;
    return settings;
}

// Takes the five fields in the enum's order, so each expected value can be read straight off a
// case.
ProgramSettings With(int errorsound, int donesound, int prevresearch,
                     std::optional<std::string> guid, int truncate) {
    ProgramSettings settings;
    settings.errorsound = errorsound;
    settings.donesound = donesound;
    settings.prevresearch = prevresearch;
    settings.guid = std::move(guid);
    settings.truncate = truncate;
    return settings;
}

TEST(ProgramSettingsTest, ReadsEachLineForTheFirstKeyItNames) {
    struct Case {
        const char* name;
        std::string text;
        ProgramSettings expected;
    };
    const std::vector<Case> cases = {
        // A new or empty file: the two sounds off, the rest as it was.
        {"empty", "", With(0, 0, 1, "START", 1)},
        {"all five", "errorsound=0\r\ndonesound=0\r\nprevresearch=0\r\nguid=ABC\r\ntruncate=0\r\n",
         With(0, 0, 0, "ABC", 0)},
        {"blanks around a value", "donesound= 1   \r\n", With(1, 1, 1, "START", 1)},
        {"blanks around zero", "donesound =  0 \r\n", With(1, 0, 1, "START", 1)},
        {"two guid lines: the later wins", "guid=FIRST\r\nguid=SECOND\r\n",
         With(1, 1, 1, "SECOND", 1)},
        {"errorsound and truncate on one line count for errorsound", "errorsound truncate=0\r\n",
         With(0, 1, 1, "START", 1)},
        {"truncate before errorsound on the line still errorsound", "truncate errorsound=0\r\n",
         With(0, 1, 1, "START", 1)},
        {"no = takes the whole line", "truncate\r\n", With(1, 1, 1, "START", 0)},
        {"a line without a key is passed over", "volume=0\r\n", With(1, 1, 1, "START", 1)},
        {"an empty line alone is a line", "\r\n", With(1, 1, 1, "START", 1)},
        {"value after the first =", "prevresearch==0\r\n", With(1, 1, 0, "START", 1)},
        {"LF line ends", "errorsound=0\ndonesound=0\n", With(0, 0, 1, "START", 1)},
        {"no final line end", "guid=LAST", With(1, 1, 1, "LAST", 1)},
        {"a number is read like atol", "truncate=7 apples\r\n", With(1, 1, 1, "START", 7)},
        {"no number is 0", "errorsound=yes\r\n", With(0, 1, 1, "START", 1)},
        {"an empty guid is no guid", "guid=\r\n", With(1, 1, 1, std::nullopt, 1)},
        {"a guid keeps its leading blanks", "guid= AB\r\n", With(1, 1, 1, " AB", 1)},
        {"huge numbers stay in range", "errorsound=99999999999999999999\r\n",
         With(INT_MAX, 1, 1, "START", 1)},
    };
    // Each case starts again from Start(), so no case sees values left by an earlier one.
    for (const Case& c : cases) {
        ProgramSettings settings = Start();
        ApplyProgramSettingsText(c.text, settings);
        EXPECT_EQ(settings, c.expected) << c.name;
    }
}

// One reader for every program, each with its rules: the keys it tests, in
// its order, and what a line without "=" gives.
TEST(ProgramSettingsTest, EachProgramReadsTheLinesByItsOwnRules) {
    // Three keys without the sound keys and with the empty-value rule for lines lacking "=": a
    // reader that never finds a sound key first.
    constexpr ProgramSettingKey kThree[] = {ProgramSettingKey::kPrevResearch,
                                            ProgramSettingKey::kGuid, ProgramSettingKey::kTruncate};
    const ProgramSettingsRules scanner{kThree, false};
    using K = ProgramSettingKey;
    struct Case {
        const char* name;
        const char* line;
        const ProgramSettingsRules* rules;
        K key;
        std::optional<std::string> value;
    };
    // The same line "errorsound prevresearch=1" gives errorsound under the main rules and
    // prevresearch under the three-key rules, because the first key tested that occurs in the line
    // decides.
    const Case cases[] = {
        {"a sound key first decides for the main program", "errorsound prevresearch=1",
         &kMainProgramSettingsRules, K::kErrorSound, "1"},
        {"the main program has no research from that line", "errorsound prevresearch=1",
         &kMainProgramSettingsRules, K::kPrevResearch, std::nullopt},
        {"a reader without the sound keys takes the research", "errorsound prevresearch=1",
         &scanner, K::kPrevResearch, "1"},
        {"no = gives the whole line", "guid  ", &kMainProgramSettingsRules, K::kGuid, "guid"},
        {"or an empty value", "guid  ", &scanner, K::kGuid, ""},
        {"the value after the first =, trailing blanks gone", "guid= a=b \t", &scanner, K::kGuid,
         " a=b"},
        {"a line naming no key says nothing", "volume=3", &kMainProgramSettingsRules, K::kTruncate,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSettingsLines lines;
        ReadProgramSettingsLine(c.line, *c.rules, lines);
        // Every case line, even "volume=3" which names no key, marks the text as having a line.
        EXPECT_TRUE(lines.any_line);
        EXPECT_EQ(lines[c.key], c.value);
    }
    // A later line for a key wins; other keys keep what they had.
    const ProgramSettingsLines lines =
        ReadProgramSettingsText("guid=A\r\ntruncate=1\nguid=B", kMainProgramSettingsRules);
    EXPECT_EQ(lines[K::kGuid], "B");
    EXPECT_EQ(lines[K::kTruncate], "1");
    EXPECT_FALSE(ReadProgramSettingsText("", kMainProgramSettingsRules).any_line);
}

// A file too large to read whole, read piece by piece: the same settings as
// the whole text gives, whatever the pieces; a line longer than any setting
// (a run of junk without line ends) counts for nothing, even with a key in it.
TEST(ProgramSettingsTest, AnOversizedFileReadInPiecesKeepsItsIdAndSettings) {
    // 200000 characters with no line end, far longer than any real setting.
    const std::string junk(200000, 'j');
    const std::string line_of_junk = "guid=" + junk + "\r\n";
    struct Case {
        const char* name;
        std::string text;
        ProgramSettings expected;
    };
    const Case cases[] = {
        {"settings among junk lines",
         "errorsound=1\r\n" + junk + "\r\nguid=0123456789ABCDEF0123456789ABCDEF\r\n" + junk +
             "\r\ntruncate=1",
         With(1, 1, 1, "0123456789ABCDEF0123456789ABCDEF", 1)},
        {"a key inside an overlong line", "guid=KEPT\n" + line_of_junk + junk,
         With(1, 1, 1, "KEPT", 1)},
        {"lines without CR", "donesound=0\nprevresearch=0\n", With(1, 0, 0, "START", 1)},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 7 split keys and line ends across calls; 65536 is still shorter than the
        // junk, so junk always spans several pieces.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
            ProgramSettings settings = Start();
            OversizedSettingsReader reader(
                [&](std::string_view line) { ApplyProgramSettingsText(line, settings); });
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                reader.Feed(std::string_view(c.text).substr(at, piece));
            // Finish is called after the last Feed so that a last line without a line end, such as
            // "truncate=1", still reaches the callback.
            reader.Finish();
            EXPECT_EQ(settings, c.expected);
        }
    }
}

// The same from the file itself: 3 MB of junk around its settings.
TEST(ProgramSettingsTest, AnOversizedFileOnDiskIsReadForItsSettings) {
    olvex::testing::ScratchDir dir;
    // 3 MB of junk on each side of the settings, read from a real file.
    const std::string junk(3 * 1024 * 1024, 'j');
    const std::string path =
        dir.Write("qzv5exe.ini", "errorsound=0\r\n" + junk + "\r\nguid=AB12\r\n" + junk);
    ProgramSettings settings = Start();
    EXPECT_TRUE(ReadOversizedSettings(
        path, [&](std::string_view line) { ApplyProgramSettingsText(line, settings); }));
    EXPECT_EQ(settings, With(0, 1, 1, "AB12", 1));
    // A file that does not exist gives false.
    EXPECT_FALSE(ReadOversizedSettings(dir.File("missing.ini"), [](std::string_view) {}));
}

TEST(ProgramSettingsTest, WritesFiveLinesThatReadBackTheSame) {
    // errorsound 5 checks that any non-zero number is written as "1".
    ProgramSettings settings = With(5, 0, 1, "0123456789ABCDEF0123456789ABCDEF", 0);
    const std::string text = FormatProgramSettings(settings);
    EXPECT_EQ(text,
              "errorsound=1\r\ndonesound=0\r\nprevresearch=1\r\n"
              "guid=0123456789ABCDEF0123456789ABCDEF\r\ntruncate=0\r\n");
    ProgramSettings read;
    ApplyProgramSettingsText(text, read);
    // The written "1" reads back as 1, not 5, so the expected settings are adjusted before
    // comparing.
    settings.errorsound = 1;
    EXPECT_EQ(read, settings);
}

TEST(ProgramSettingsTest, LeadingLongReadsLikeAtol) {
    EXPECT_EQ(ParseLeadingLong(""), 0);
    EXPECT_EQ(ParseLeadingLong("  42x"), 42);
    EXPECT_EQ(ParseLeadingLong("-3"), -3);
    EXPECT_EQ(ParseLeadingLong("+8"), 8);
    // The blank after the sign stops the reading, as in atol.
    EXPECT_EQ(ParseLeadingLong("- 8"), 0);
    EXPECT_EQ(ParseLeadingLong("x1"), 0);
    // The two results check saturation at both ends of long rather than wrap-around.
    EXPECT_EQ(ParseLeadingLong("999999999999999999999999"), LONG_MAX);
    EXPECT_EQ(ParseLeadingLong("-999999999999999999999999"), LONG_MIN);
}

TEST(ProgramSettingsTest, MachineIdFileTakesTheFirstLineWithoutItsQuotes) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // Each case traces ParseMachineIdText: the first line only, CR dropped, and on any quote the
    // last then the first character removed, where an empty result counts as no id.
    const std::vector<Case> cases = {
        {"empty file", "", std::nullopt},
        {"plain", "0123ABCD", "0123ABCD"},
        {"first line only", "0123ABCD\r\nother\r\n", "0123ABCD"},
        {"quoted", "\"0123ABCD\"", "0123ABCD"},
        {"a lone quote is no id", "\"", std::nullopt},
        {"two quotes are no id", "\"\"", std::nullopt},
        {"an empty line is no id", "\r\n", std::nullopt},
        // The last and the first character go, whatever they are.
        {"a quote inside", "AB\"CD", "B\"C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMachineIdText(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace olvex
