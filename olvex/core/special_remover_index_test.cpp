#include "olvex/core/special_remover_index.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

TEST(SpecialRemoverIndex, ReadsIdsAndUntrimmedTextsAndDropsLinesWithoutAnId) {
    const auto index = ParseSpecialRemoverIndex(
        "1234=a=b c\r\n"    // the text runs from the first "=" to the line end
        "=77\n"             // no id
        "abc=5\n"           // no leading digits
        "no equals sign\n"  // no "="
        "0=zero\n"          // id 0 is dropped
        "  42 = spaced \n"  // atoi skips leading blanks and stops at the blank
        "-7=negative\n"
        "99999999999=big\n"  // saturates instead of overflowing
        "1234=second\n"
        "\n"
        "8=last line without end");
    const std::vector<SpecialRemoverEntry> expected = {
        {1234, "a=b c"},     {42, " spaced "}, {-7, "negative"},
        {2147483647, "big"}, {1234, "second"}, {8, "last line without end"},
    };
    EXPECT_EQ(index, expected);
}

TEST(SpecialRemoverIndex, FindsThePestsFirstEntry) {
    const auto index = ParseSpecialRemoverIndex("5=a\n6=b\n5=c\n");
    EXPECT_EQ(FindSpecialRemoverEntry(index, 5), 0u);
    EXPECT_EQ(FindSpecialRemoverEntry(index, 6), 1u);
    EXPECT_EQ(FindSpecialRemoverEntry(index, 7), std::nullopt);
    EXPECT_EQ(FindSpecialRemoverEntry({}, 5), std::nullopt);
}

TEST(SpecialRemoverIndex, ParametersJoinThePestsTextsInIndexOrder) {
    const auto index = ParseSpecialRemoverIndex("5=first;\n6=other\n5=second;\n");
    EXPECT_EQ(ScriptedRemoverParameters(index, 5, false), "/clean /first;second;");
    EXPECT_EQ(ScriptedRemoverParameters(index, 5, true), "/clean /silent /first;second;");
    EXPECT_EQ(ScriptedRemoverParameters(index, 6, true), "/clean /silent /other");
    EXPECT_EQ(ScriptedRemoverParameters(index, 9, false), "/clean /");
}

// What an update may install as the index: text whose every line is an
// entry (an empty index lists no pests), not a program or a file of another
// kind, whose lines the parser would drop or misread.
TEST(SpecialRemoverIndex, OnlyTextOfEntriesIsAnIndex) {
    const std::string program(
        "MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0"
        "This program cannot be run in DOS mode.\r\n1234=/x\r\n",
        66);
    const struct {
        std::string text;
        const char* fault;  // nullptr: an index
    } cases[] = {
        {"", nullptr},
        {"1234=/clean this\r\n\r\n  \t\n5=\xE9\n-7=x", nullptr},
        {program, "byte 3 is 0x00, which no text holds"},
        {std::string("5=a\0b\n", 6), "byte 3 is 0x00"},
        {"5=a\n[English]\nAdware_Risk=Medium\n", "line 2 is no entry \"<pest id>=<text>\""},
        {"5=a\r\nno equals sign\r\n", "line 2 is no entry"},
        {"0=zero\n", "line 1 is no entry"},
        {"=77\n", "line 1 is no entry"},
        {std::string(kMaxSpecialRemoverIndexBytes + 1, '\n'), "it is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const auto fault = SpecialRemoverIndexFault(c.text);
        if (c.fault == nullptr) {
            EXPECT_EQ(fault, std::nullopt);
        } else {
            ASSERT_TRUE(fault.has_value());
            EXPECT_NE(fault->find(c.fault), std::string::npos) << *fault;
        }
    }
}

TEST(SpecialRemoverIndex, StartErrorsHaveTheirTexts) {
    const struct {
        std::uintptr_t code;
        const char* text;
    } cases[] = {
        {0, "The system is out of resources."},
        {2, "The scripted removal application could not be found."},
        {3, "The scripted removal application path is invalid."},
        {8, "The system is out of memory."},
        {11, "The scripted removal application is corrupt."},
        {5, "The scripted removal application failed to execute."},
        {31, "The scripted removal application failed to execute."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptedRemoverStartError(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace olvex
