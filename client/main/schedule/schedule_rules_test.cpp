// Scheduled scans' names, contents and time rules.
#include "client/main/schedule/schedule_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace olvex {
namespace {

// Each case is built and checked exactly, then put through the round trip the dialog does: the
// name plus ".job" to a description and back to the file name.
TEST(ScheduleRulesTest, JobNamesAreSanitisedAndGiveTheListedDescription) {
    struct Case {
        const char* account;
        const char* time;
        const char* name;
    };
    const Case cases[] = {
        {"alice", "8:30 PM", "QZv5Scan_Daily as alice at 8 30 PM"},
        {"CORP\\alice", "7:05 AM", "QZv5Scan_Daily as CORP alice at 7 05 AM"},
        {"a.b_c-d", "20:05", "QZv5Scan_Daily as a b_c-d at 20 05"},
        // Characters outside ASCII become blanks too.
        {"J\xF6rg", "08:00", "QZv5Scan_Daily as J rg at 08 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        const auto name = MakeScanJobName(c.account, c.time);
        ASSERT_TRUE(name);
        EXPECT_EQ(*name, c.name);
        // ".job" is appended here because DescriptionOfJobFile drops four trailing characters from
        // a file name, not from a bare name.
        const auto description = DescriptionOfJobFile(*name + ".job");
        ASSERT_TRUE(description);
        // The rebuilt file name must equal the original so that the listed entry finds its job
        // again.
        EXPECT_EQ(JobFileNameOf(*description), *name + ".job");
    }
    // The scheduler takes 255 characters: a longer name is refused, not cut.
    EXPECT_TRUE(MakeScanJobName(std::string(255 - 30, 'a'), "1:00 AM"));
    // 255 letters make a 284-character name, so the result is nullopt rather than a shortened
    // name.
    EXPECT_FALSE(MakeScanJobName(std::string(255, 'a'), "1:00 AM"));
}

TEST(ScheduleRulesTest, OnlyThisProgramsJobsHaveADescription) {
    EXPECT_EQ(DescriptionOfJobFile("QZv5Scan_Daily as bob at 1 00 AM.job"),
              "Daily as bob at 1 00 AM");
    // The prefix differs only in letter case, which must not match.
    EXPECT_FALSE(DescriptionOfJobFile("qzv5scan_Daily as bob.job"));  // case-sensitive
    EXPECT_FALSE(DescriptionOfJobFile("Other task.job"));
    // Shorter than the prefix, so the prefix comparison itself fails.
    EXPECT_FALSE(DescriptionOfJobFile("QZv5Scan"));
    // With nothing between prefix and extension the file still counts as this program's job, with
    // an empty description.
    EXPECT_EQ(DescriptionOfJobFile("QZv5Scan_.job"), "");
}

TEST(ScheduleRulesTest, BareNamesLoseOnlyAJobExtension) {
    EXPECT_EQ(BareJobName("QZv5Scan_x.job"), "QZv5Scan_x");
    EXPECT_EQ(BareJobName("QZv5Scan_x.JOB"), "QZv5Scan_x");
    EXPECT_EQ(BareJobName("QZv5Scan_x"), "QZv5Scan_x");
    // Three characters are fewer than ".job" has, so nothing is taken off.
    EXPECT_EQ(BareJobName("job"), "job");
    EXPECT_EQ(BareJobName(".job"), "");
    EXPECT_TRUE(SameJobFile("QZv5Scan_A.job", "qzv5scan_a.JOB"));
    EXPECT_FALSE(SameJobFile("QZv5Scan_A.job", "QZv5Scan_B.job"));
}

TEST(ScheduleRulesTest, ApplicationNameMustBeShorterThan103Characters) {
    EXPECT_EQ(ScannerApplicationName("C:\\Program Files\\Kelvan Gorsewatch\\"),
              "\"C:\\Program Files\\Kelvan Gorsewatch\\Marvolt.exe\"");
    // Two quotes and "Marvolt.exe" around the folder.
    const std::size_t room = 102 - 2 - std::strlen("Marvolt.exe");
    // 102 minus 2 minus 11 leaves 89 characters for the folder: 89 fits exactly and 90 is one
    // over.
    EXPECT_TRUE(ScannerApplicationName(std::string(room, 'f')));
    EXPECT_FALSE(ScannerApplicationName(std::string(room + 1, 'f')));
}

TEST(ScheduleRulesTest, ParametersAndFlagsFollowTheChoices) {
    EXPECT_STREQ(ScanParameters(true), "/quarantine");
    EXPECT_STREQ(ScanParameters(false), "/ignore");
    EXPECT_FALSE(ParametersQuarantine("/ignore"));
    // Only the exact text "/ignore" means ignore; another case, a trailing blank or an empty text
    // each read as quarantine.
    for (const char* other : {"/quarantine", "/IGNORE", "", "/ignore "})
        EXPECT_TRUE(ParametersQuarantine(other)) << other;
    // Both flags are set for the current user and only the delete flag otherwise.
    EXPECT_EQ(ScanJobFlags(true), 0x2002u);
    EXPECT_EQ(ScanJobFlags(false), 0x2u);
}

TEST(ScheduleRulesTest, DailyTriggerIsTheSchedulersRecord) {
    // A late start is chosen so that TriggerMinutes below has to give 23 * 60 + 50, that is 1430.
    const TriggerRecord trigger = DailyTrigger({2026, 12, 11}, 23, 50);
    unsigned char bytes[48];
    std::memcpy(bytes, &trigger, sizeof(bytes));
    const unsigned char expected[48] = {
        48, 0, 0,  0, 0xEA, 0x07, 12, 0, 11, 0,        // size, reserved, begin date
        0,  0, 0,  0, 0,    0,                         // no end date
        23, 0, 50, 0,                                  // start
        0,  0, 0,  0, 0,    0,    0,  0, 0,  0, 0, 0,  // no repetition, no flags
        1,  0, 0,  0,                                  // daily
        1,  0, 0,  0, 0,    0,    0,  0,               // every day
        0,  0, 0,  0};
    // The whole 48-byte image is compared, so any change of field order, padding or default shows
    // up here.
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
    EXPECT_EQ(TriggerMinutes(trigger), 23 * 60 + 50);
}

TEST(ScheduleRulesTest, ConflictsCountWithinTwentyMinutesRoundMidnight) {
    struct Case {
        int existing;
        int wanted;
        TimeConflict conflict;
    };
    // Round midnight: existing 5 against wanted 1430 is 15 minutes apart the short way, so near; 0
    // against 1420 is exactly 20, so none; 1439 against 0 is 1 apart.
    const Case cases[] = {
        {8 * 60, 8 * 60, TimeConflict::kSameTime},  {8 * 60, 8 * 60 + 19, TimeConflict::kNear},
        {8 * 60, 8 * 60 + 20, TimeConflict::kNone}, {8 * 60, 7 * 60 + 41, TimeConflict::kNear},
        {8 * 60, 7 * 60 + 40, TimeConflict::kNone}, {5, 23 * 60 + 50, TimeConflict::kNear},
        {0, 23 * 60 + 40, TimeConflict::kNone},     {23 * 60 + 59, 0, TimeConflict::kNear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConflictBetween(c.wanted, c.existing), c.conflict)
            << c.existing << " " << c.wanted;
}

TEST(ScheduleRulesTest, ListButtonsAfterARemovalNeedASelectedEntry) {
    struct Case {
        int entries_left;
        int selected;
        bool usable;
    };
    // -1 stands for no selection; {0, 0} and {1, 1} select past the end of the list.
    const Case cases[] = {
        {2, 0, true},   {2, 1, true},  {1, 0, true},  {2, -1, false},
        {0, -1, false}, {0, 0, false}, {1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanListButtonsAfterRemoval(c.entries_left, c.selected),
                  (ScanListButtons{c.usable, c.usable, c.usable}))
            << c.entries_left << " " << c.selected;
}

TEST(ScheduleRulesTest, TypedAccountIsTrimmedAndThePasswordKeptAsTyped) {
    // The account has two leading blanks and one trailing, the password one on each side.
    const auto typed = TypedRunAsAccount("  CORP\\alice ", " secret ");
    ASSERT_TRUE(typed);
    // Only the leading blanks are gone; the trailing one is kept.
    EXPECT_EQ(typed->account, "CORP\\alice ");
    EXPECT_EQ(typed->password, " secret ");
    struct Refused {
        std::string account;
        std::string password;
    };
    // Empty and all-blank texts on either side, then one character over each limit: 128 for the
    // account and 64 for the password.
    const Refused refused[] = {
        {"", "pw"},
        {"   ", "pw"},
        {"bob", ""},
        {"bob", "   "},
        {std::string(128, 'a'), "pw"},
        {"bob", std::string(64, 'p')},
    };
    for (const Refused& r : refused)
        EXPECT_FALSE(TypedRunAsAccount(r.account, r.password)) << r.account.size();
    // Texts exactly at both limits are accepted.
    EXPECT_TRUE(TypedRunAsAccount(std::string(127, 'a'), std::string(63, 'p')));
}

}  // namespace
}  // namespace olvex
