// The main program's portable rules: colours and grouping from their texts,
// folders, the machine id, message sounds, the page numbers and the
// detected-pest list. (The engine's retry rule and failure messages are the
// client library's: engine/engine_rules_test.cpp.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/main/app/app_paths.h"
#include "client/main/app/machine_id.h"
#include "client/main/scan/detected_pest.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/start_up_rules.h"
#include "client/main/shared/text_values.h"

namespace olvex {
namespace {

// Packs like a Windows COLORREF, with red in the low byte: Rgb(51, 102, 153) is 0x996633.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}

TEST(MainRulesTest, ColoursFromTheirTexts) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // Each part keeps only its low 8 bits, so 511 gives 255, 258 gives 2 and -1 gives 255. Text
    // that is no number counts as 0, and a fourth part is ignored.
    const std::vector<Case> cases = {
        {"255,255,255", Rgb(255, 255, 255)},
        {"51,102,153", Rgb(51, 102, 153)},
        {"192,192,192", Rgb(192, 192, 192)},
        {" 1, 2 ,3", Rgb(1, 2, 3)},
        // Missing parts are 0, never read past the text.
        {"", Rgb(0, 0, 0)},
        {"200", Rgb(200, 0, 0)},
        {"200,100", Rgb(200, 100, 0)},
        {"10,,30", Rgb(10, 0, 30)},
        // Each part to 8 bits: red cannot spill into green.
        {"256,0,0", Rgb(0, 0, 0)},
        {"511,258,-1", Rgb(255, 2, 255)},
        {"red,green,blue", Rgb(0, 0, 0)},
        {"1,2,3,4", Rgb(1, 2, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromText(c.text), c.expected) << c.text;
}

TEST(MainRulesTest, GroupingFromTheLocaleText) {
    struct Case {
        const char* text;
        unsigned expected;
    };
    // The result packs the group sizes as decimal digits. A text ending in ;0 repeats its last
    // group, so 3;0 gives 3, while one without it gets a 0 appended, so 3;2 gives 320. Empty
    // parts, two-digit groups and results of more than nine digits give 0.
    const std::vector<Case> cases = {
        {"3;0", 3},
        {"3;2;0", 32},
        {"3", 30},
        {"3;2", 320},
        {"0", 0},
        {"", 0},
        {"3;", 0},
        {";0", 0},
        {"33", 0},
        {"x", 0},
        {"0;0", 0},
        {"1;1;1;1;1;1;1;1;1;0", 111111111},
        {"1;1;1;1;1;1;1;1;0", 11111111},
        {"1;1;1;1;1;1;1;1", 111111110},
        {"1;1;1;1;1;1;1;1;1", 0},
        {"1;1;1;1;1;1;1;1;1;1;0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupingFromLocaleText(c.text), c.expected) << c.text;
}

TEST(MainRulesTest, SuiteFolderIsTheInstallFoldersParent) {
    struct Case {
        const char* install;
        const char* suite;
    };
    // A trailing backslash is dropped before the parent is taken, so both spellings of the install
    // folder give the same suite folder. A root, or a folder with no parent, stays as it is, and
    // empty text gives a lone backslash.
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Suite\\Gorsewatch\\", "C:\\Program Files\\Suite\\"},
        {"C:\\Program Files\\Suite\\Gorsewatch", "C:\\Program Files\\Suite\\"},
        {"C:\\Gorsewatch\\", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:", "C:\\"},
        {"\\Gorsewatch\\", "\\Gorsewatch\\"},
        {".\\", ".\\"},
        {"", "\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuiteFolderFromInstallFolder(c.install), c.suite) << c.install;
    // A backslash is added only when missing, and empty text stays empty rather than becoming the
    // root.
    EXPECT_EQ(WithTrailingBackslash("C:\\A"), "C:\\A\\");
    EXPECT_EQ(WithTrailingBackslash("C:\\A\\"), "C:\\A\\");
    EXPECT_EQ(WithTrailingBackslash(""), "");
}

TEST(MainRulesTest, MachineIdIsThirtyTwoUpperCaseDigits) {
    // Each byte and field keeps its leading zeros: byte 9 prints as 09 and Data2 0x00EF as 00EF.
    EXPECT_EQ(FormatMachineId(0x0123ABCD, 0x00EF, 0xA0B1, {0, 1, 0x2C, 0xD3, 0xFF, 0x10, 9, 0xAB}),
              "0123ABCD00EFA0B100012CD3FF1009AB");
    EXPECT_EQ(FormatMachineId(0, 0, 0, {}), std::string(32, '0'));
}

TEST(MainRulesTest, MessageSoundsFollowTheirSettings) {
    struct Case {
        int kind;
        int errorsound;
        int donesound;
        const wchar_t* expected;
    };
    // Kind 1 plays ALARM.WAV when errorsound is non-zero, and 7 counts as much as 1. Kind 2 plays
    // DONE.WAV when donesound is non-zero. Any other kind plays nothing.
    const std::vector<Case> cases = {
        {0, 1, 1, nullptr}, {1, 0, 0, nullptr},     {1, 1, 0, L"ALARM.WAV"},
        {1, 0, 1, nullptr}, {2, 0, 1, L"DONE.WAV"}, {2, 1, 0, nullptr},
        {3, 1, 1, nullptr}, {-1, 1, 1, nullptr},    {1, 7, 0, L"ALARM.WAV"},
    };
    for (const Case& c : cases) {
        const wchar_t* file = MessageSoundFile(c.kind, c.errorsound, c.donesound);
        EXPECT_EQ(file == nullptr ? std::wstring(L"none") : std::wstring(file),
                  c.expected == nullptr ? std::wstring(L"none") : std::wstring(c.expected))
            << c.kind << " " << c.errorsound << " " << c.donesound;
    }
}

TEST(MainRulesTest, PagesAndDetectedPests) {
    EXPECT_FALSE(IsPageNumber(0));
    EXPECT_TRUE(IsPageNumber(1));
    EXPECT_TRUE(IsPageNumber(3));
    EXPECT_FALSE(IsPageNumber(4));
    EXPECT_FALSE(IsPageNumber(-1));

    // Ids may repeat: the index of the first match is returned, and -1 when none matches or the
    // list is empty.
    std::vector<DetectedPest> pests;
    EXPECT_EQ(FindDetectedPest(pests, 5), -1);
    pests.push_back({5, "A", "Adware", {"File x"}});
    pests.push_back({9, "B", "Spyware", {}});
    pests.push_back({5, "A again", "Adware", {}});
    EXPECT_EQ(FindDetectedPest(pests, 5), 0);
    EXPECT_EQ(FindDetectedPest(pests, 9), 1);
    EXPECT_EQ(FindDetectedPest(pests, -1), -1);
}

}  // namespace
}  // namespace olvex
