/*
 * Drives the command-line parser, the settings reader and the engine log entry builder with tables
 * of cases. Each case feeds one input and checks every field of the result, so a parameter that
 * lands in the wrong branch also fails on the fields it should have left alone. The log entry
 * cases are read back with the location parser to show that every value stays one pair.
 */
#include "client/cli/marvolt_options.h"

#include <gtest/gtest.h>

#include "olvex/core/location_string.h"

namespace olvex {
namespace {

TEST(MarvoltCommandLineTest, ActionWordsTheLastWins) {
    struct Case {
        std::vector<std::string> parameters;
        MarvoltAction action;
    };
    // An empty list keeps the default quarantine, and empty strings are skipped: they become
    // neither a document nor an unknown switch.
    const Case cases[] = {
        {{}, MarvoltAction::kQuarantine},
        {{"/quarantine"}, MarvoltAction::kQuarantine},
        {{"/IGNORE"}, MarvoltAction::kIgnore},
        {{"ignore"}, MarvoltAction::kIgnore},
        {{"-Exclude"}, MarvoltAction::kExclude},
        {{"/delete"}, MarvoltAction::kDelete},
        {{"ignore", "delete"}, MarvoltAction::kDelete},
        {{"/delete", "/ignore"}, MarvoltAction::kIgnore},
        {{"", "/ignore", ""}, MarvoltAction::kIgnore},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseMarvoltCommandLine(c.parameters);
        EXPECT_EQ(parsed.action, c.action) << ::testing::PrintToString(c.parameters);
        EXPECT_FALSE(parsed.document);
        EXPECT_FALSE(parsed.help);
        EXPECT_FALSE(parsed.unknown_switch);
    }
}

// "?" in any of the switches' spellings asks for them, wherever it stands;
// every other parameter written as a switch is unknown, the first one named.
TEST(MarvoltCommandLineTest, AskingForTheSwitchesAndUnknownSwitches) {
    struct Case {
        std::vector<std::string> parameters;
        bool help;
        const char* unknown;  // null: none
    };
    const Case cases[] = {
        {{"/?"}, true, nullptr},
        {{"-?"}, true, nullptr},
        {{"?"}, true, nullptr},
        {{"/ignore", "/?"}, true, nullptr},
        {{"/?", "/quarantine"}, true, nullptr},
        {{"/bogus"}, false, "/bogus"},
        {{"-bogus"}, false, "-bogus"},
        {{"/ignore", "/unknown"}, false, "/unknown"},
        {{"/unknown", "/ignore", "/other"}, false, "/unknown"},
        {{"//ignore"}, false, "//ignore"},
        {{"/ignorex"}, false, "/ignorex"},
        {{"/quarantin"}, false, "/quarantin"},
        {{"/"}, false, "/"},
        {{"-"}, false, "-"},
        {{"/??"}, false, "/??"},
        {{"/help"}, false, "/help"},
        {{"/?", "/bogus"}, true, "/bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.parameters));
        const auto parsed = ParseMarvoltCommandLine(c.parameters);
        EXPECT_EQ(parsed.help, c.help);
        if (c.unknown == nullptr) {
            EXPECT_FALSE(parsed.unknown_switch);
        } else {
            ASSERT_TRUE(parsed.unknown_switch);
            EXPECT_EQ(*parsed.unknown_switch, c.unknown);
        }
        EXPECT_FALSE(parsed.document);
    }
}

TEST(MarvoltCommandLineTest, FirstPlainWordIsADocument) {
    const auto parsed = ParseMarvoltCommandLine({"/ignore", "report.txt", "other.txt"});
    EXPECT_EQ(parsed.action, MarvoltAction::kIgnore);
    ASSERT_TRUE(parsed.document);
    EXPECT_EQ(*parsed.document, "report.txt");
    EXPECT_FALSE(parsed.unknown_switch);
}

TEST(MarvoltSettingsTest, ReadsTheThreeSettingsInPrecedence) {
    // "errorsound" and "donesound" are not scanner keys and change nothing; the guid loses its
    // trailing blanks, and "truncate= 7" reads as on.
    const auto settings = ParseMarvoltSettings(
        "errorsound=1\r\nprevresearch=1\r\nguid={ABC-123}  \r\ndonesound=0\r\ntruncate= 7\r\n");
    EXPECT_TRUE(settings.prevalence_research);
    EXPECT_EQ(settings.machine_id, "{ABC-123}");
    EXPECT_TRUE(settings.truncate);

    // A line naming two settings sets only the first in precedence; lines
    // without "=" or with a word for a number read as 0.
    const auto odd = ParseMarvoltSettings("guid=prevresearch\ntruncate\nprevresearch=on");
    EXPECT_FALSE(odd.prevalence_research);
    EXPECT_EQ(odd.machine_id, "");
    EXPECT_FALSE(odd.truncate);

    const auto none = ParseMarvoltSettings("");
    EXPECT_FALSE(none.prevalence_research);
    EXPECT_FALSE(none.truncate);
    EXPECT_TRUE(none.machine_id.empty());
}

TEST(MarvoltSettingsTest, ValueAfterTheFirstEquals) {
    // The guid splits at the first "=" only, so "a=b " gives "a=b"; "-1" is not 0, so it reads as
    // on.
    const auto settings = ParseMarvoltSettings("guid=a=b \ntruncate=0\nprevresearch=-1");
    EXPECT_EQ(settings.machine_id, "a=b");
    EXPECT_FALSE(settings.truncate);
    EXPECT_TRUE(settings.prevalence_research);
}

TEST(EngineLogProblemEntryTest, EachPartReadsBackAsOnePair) {
    struct Case {
        const char* reason;
        const char* read_back;
    };
    const Case cases[] = {
        {"Cannot write to the application data folder C:\\ProgramData\\XJ\\KelvanGorsewatch",
         "Cannot write to the application data folder C:\\ProgramData\\XJ\\KelvanGorsewatch"},
        // The restricted-account text ends in a line break; a quote would
        // end the value early.
        {"You must consult the computer owner. \n", "You must consult the computer owner.  "},
        {"The file \"a b.txt\" could not be written", "The file 'a b.txt' could not be written"},
        {"", "-"},
    };
    // Single-byte text with no limit on pairs, so all three pairs come back and can be compared as
    // a whole.
    const MultiByteText mb = MultiByteText::SingleByte();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string entry = EngineLogProblemEntry("Scan problem", "Marvolt.exe", c.reason);
        const ParsedLocation parsed = ParseLocationString(entry, mb, kUnlimitedPairs);
        const std::vector<AttributePair> expected = {
            {"Event", "Scan problem"}, {"Program", "Marvolt.exe"}, {"Reason", c.read_back}};
        EXPECT_EQ(parsed.pairs, expected) << entry;
    }
}

}  // namespace
}  // namespace olvex
