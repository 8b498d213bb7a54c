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
        {u"C:\\Suite\\x\x7f", std::nullopt},
        // Windows opens the superscript ports as devices too.
        {u"C:\\Suite\\COM\u00b9", std::nullopt},
        {u"C:\\Suite\\lpt\u00b2.txt\\x", std::nullopt},
        {u"C:\\Suite\\COM\u00b4", u"C:\\Suite\\COM\u00b4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeReadBackPath(c.given), c.whole)
            << std::string(c.given, c.given + std::char_traits<char16_t>::length(c.given));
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
