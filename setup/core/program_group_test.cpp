#include "setup/core/program_group.h"

#include <gtest/gtest.h>

#include "setup/core/setup_test_support.h"

namespace olvex::setup {
namespace {

TEST(ProgramGroupTest, OnlyFoldersBelowTheProgramsFolderAreAccepted) {
    struct Case {
        std::u16string group;
        bool accepted;
    };
    const Case cases[] = {
        {u"Kelvan Security Suite", true},
        {u"Kelvan Security Suite\\Kelvan Gorsewatch", true},
        {u"Tools\\.hidden", true},
        {u"Tools\\v1.2", true},
        {u"Console", true},
        {u"COM10", true},
        {u"LPT", true},
        {u"", false},
        // Ways up and out.
        {u"..", false},
        {u"..\\..\\..\\..\\..", false},
        {u"..\\..\\..\\..\\..\\users\\tom\\Documents", false},
        {u"Tools\\..\\..", false},
        {u"Tools\\.", false},
        {u".", false},
        {u"...", false},
        {u".. ", false},
        {u"Tools\\. .", false},
        {u"Tools.", false},
        {u"Tools ", false},
        {u"../..", false},
        {u"Tools/x", false},
        // Drives, roots and other machines.
        {u"C:\\", false},
        {u"C:Tools", false},
        {u"c:\\users\\tom", false},
        {u"\\Windows", false},
        {u"\\\\server\\share", false},
        {u"\\\\?\\C:\\x", false},
        {u"\\\\.\\C:", false},
        {u"Tools:stream", false},
        // Empty parts.
        {u"Tools\\\\x", false},
        {u"Tools\\", false},
        // Devices, with or without an extension, in any part.
        {u"NUL", false},
        {u"nul.txt", false},
        {u"Tools\\con", false},
        {u"AUX\\x", false},
        {u"prn", false},
        {u"COM1", false},
        {u"lpt9.lnk", false},
        {u"COM1 .x", false},
        {u"CONOUT$", false},
        {u"Tools\\COM\u00b9", false},
        {u"COM\u00b2x", true},
        // Characters no file name holds, and control characters (DEL too).
        {u"a*b", false},
        {u"a?b", false},
        {u"a\"b", false},
        {u"a<b", false},
        {u"a>b", false},
        {u"a|b", false},
        {std::u16string(u"a\tb"), false},
        {u"a\x7F", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckProgramGroup(c.group).has_value(), c.accepted) << ToUtf8(c.group);
    }
}

// A group is made after everything was installed: one that cannot fit
// below the Programs folder must be known before.
TEST(ProgramGroupTest, AGroupMustLeaveRoomForAProductAndItsShortcuts) {
    const std::u16string programs = u"C:\\Documents and Settings\\All Users\\Start Menu\\Programs";
    // 55 + 1 + 139 + 64 = 259: the last that fits 260 characters.
    EXPECT_TRUE(ProgramGroupFits(programs, std::u16string(139, u'g')));
    EXPECT_FALSE(ProgramGroupFits(programs, std::u16string(140, u'g')));
    EXPECT_TRUE(ProgramGroupFits(programs + u"\\", std::u16string(139, u'g')));
    EXPECT_FALSE(ProgramGroupFits(programs, std::u16string(250, u'g')));
    EXPECT_TRUE(ProgramGroupFits(programs, u"Kelvan Security Suite"));
}

}  // namespace
}  // namespace olvex::setup
