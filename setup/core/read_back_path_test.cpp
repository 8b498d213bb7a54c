#include "setup/core/read_back_path.h"

#include <gtest/gtest.h>

#include <string>

namespace olvex::setup {
namespace {

TEST(ReadBackPath, OnlyAFullDrivePathIsMadeWhole) {
    struct Case {
        const char16_t* given;
        std::optional<std::u16string> whole;
    };
    const Case cases[] = {
        {u"C:\\Program Files\\Suite", u"C:\\Program Files\\Suite"},
        {u"C:\\Program Files\\Suite\\", u"C:\\Program Files\\Suite"},
        {u"C:\\Suite\\..\\WINDOWS\\system32", u"C:\\WINDOWS\\system32"},
        {u"c:\\a\\.\\b", u"c:\\a\\b"},
        // Nothing that Windows would open elsewhere, or as something else.
        {u"", std::nullopt},
        {u"C:", std::nullopt},
        {u"C:\\", std::nullopt},
        {u"C:\\..", std::nullopt},
        {u"C:Suite", std::nullopt},
        {u"Suite\\x", std::nullopt},
        {u"\\Suite", std::nullopt},
        {u"\\\\server\\share\\Suite", std::nullopt},
        {u"\\\\?\\C:\\Suite", std::nullopt},
        {u"\\\\.\\C:\\Suite", std::nullopt},
        {u"C:\\Suite\\olvex.dll:payload", std::nullopt},
        {u"C:\\Suite\\NUL", std::nullopt},
        {u"C:\\Suite\\com1.dll", std::nullopt},
        {u"C:\\Suite. \\x", std::nullopt},
        {u"C:\\Suite\\\"x", std::nullopt},
        {u"C:\\Suite\\*", std::nullopt},
        {u"C:/Suite", std::nullopt},
        {u"C:\\Suite\\\x01x", std::nullopt},
        // Steps as Windows takes them, a ".." above the drive stopping at
        // its root; names that only look like steps.
        {u"C:\\a\\..\\b", u"C:\\b"},
        {u"C:\\..\\..\\b", u"C:\\b"},
        {u"C:\\a\\b\\..\\..", std::nullopt},
        {u"C:\\.hidden\\v1.2", u"C:\\.hidden\\v1.2"},
        {u"C:\\\uFF0E\uFF0E\\b", u"C:\\\uFF0E\uFF0E\\b"},
        {u"C:\\a\\.. ", std::nullopt},
        {u"C:\\...", std::nullopt},
        {u"1:\\a", std::nullopt},
        // One trailing backslash, no other empty part.
        {u"C:\\a\\\\b", std::nullopt},
        {u"C:\\\\a", std::nullopt},
        {u"C:\\a\\\\", std::nullopt},
        // Every name as written is a plain one, also one a ".." takes away
        // again; a device's number may be a superscript digit, not any
        // other; DEL is a control character.
        {u"C:\\CON\\..\\Suite", std::nullopt},
        {u"C:\\a*\\..\\Suite", std::nullopt},
        {u"C:\\Suite\\COM\u00b9", std::nullopt},
        {u"C:\\Suite\\lpt\u00b2.txt", std::nullopt},
        {u"C:\\Suite\\COM\u00b9x", u"C:\\Suite\\COM\u00b9x"},
        {u"C:\\Su\x7Fite", std::nullopt},
        {u"C:\\Suite\\COM\u00b4", u"C:\\Suite\\COM\u00b4"},
    };
    for (const Case& c : cases) {
        const ReadBackPath whole = NormalizeReadBackPath(c.given);
        EXPECT_EQ(whole ? std::optional(*whole) : std::nullopt, c.whole)
            << std::string(c.given, c.given + std::char_traits<char16_t>::length(c.given));
    }
    // No bound on a name's length: the callers bound the whole, where
    // Windows puts it.
    const std::u16string long_name(300, u'a');
    EXPECT_EQ(NormalizeReadBackPath(u"C:\\" + long_name + u"\\..\\Suite").value_or(u""),
              u"C:\\Suite");
    EXPECT_EQ(NormalizeReadBackPath(u"C:\\" + long_name).value_or(u""), u"C:\\" + long_name);
}

// A refusal says which rule: the destination check answers with a code of
// its own for some of them.
TEST(ReadBackPath, ARefusalNamesItsFault) {
    using win::PathFault;
    const std::pair<std::u16string, PathFault> cases[] = {
        {u"", PathFault::kEmpty},
        {u"C:\\a\tb", PathFault::kControl},
        {u"\\\\server\\share", PathFault::kNetworkOrDevice},
        {u"\\\\?\\C:\\Suite", PathFault::kNetworkOrDevice},
        {u"C:Suite", PathFault::kNotFull},
        {u"\\Suite", PathFault::kNotFull},
        {u"C:\\", PathFault::kRootOnly},
        {u"C:\\Suite\\..", PathFault::kRootOnly},
        {u"C:\\a\\\\b", PathFault::kEmptyPart},
        {u"C:/Suite", PathFault::kNotFull},
        {u"C:\\a/b", PathFault::kFolderPart},
        {u"C:\\a:b", PathFault::kDriveOrStream},
        {u"C:\\a|b", PathFault::kReservedCharacter},
        {u"C:\\Suite.", PathFault::kTrailingDotOrBlank},
        {u"C:\\Suite\\nul.txt", PathFault::kDevice},
    };
    for (const auto& [given, fault] : cases) {
        const ReadBackPath whole = NormalizeReadBackPath(given);
        ASSERT_FALSE(whole) << std::string(given.begin(), given.end());
        EXPECT_EQ(whole.reason(), fault) << std::string(given.begin(), given.end());
    }
}

TEST(ReadBackPath, LiesWithinStopsAtAPart) {
    EXPECT_TRUE(PathLiesWithin(u"C:\\Windows", u"C:\\WINDOWS"));
    EXPECT_TRUE(PathLiesWithin(u"C:\\Windows\\Temp\\x", u"c:\\windows\\"));
    EXPECT_FALSE(PathLiesWithin(u"C:\\WindowsApps", u"C:\\Windows"));
    EXPECT_FALSE(PathLiesWithin(u"C:\\Win", u"C:\\Windows"));
    EXPECT_FALSE(PathLiesWithin(u"C:\\x", u""));
    EXPECT_TRUE(PathLiesBelow(u"C:\\Windows\\Temp", u"C:\\Windows"));
    EXPECT_FALSE(PathLiesBelow(u"C:\\Windows\\", u"C:\\Windows"));
}

}  // namespace
}  // namespace olvex::setup
