#include "win/path_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "win/verdict.h"

namespace olvex::win {
namespace {

std::u16string Wide(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::optional<std::string> AnsiForm(std::string_view path) {
    const auto plain = ReadFullPath(path, kAnsiFullPathForm);
    return plain ? std::optional(*plain) : std::nullopt;
}

std::optional<std::string> SetupForm(std::string_view path) {
    const auto plain = ReadFullPath(std::u16string_view(Wide(path)), kSetupFullPathForm);
    if (!plain)
        return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

// One rule in two forms: the engine's ANSI paths and setup's UTF-16 paths
// are read alike, but where FullPathForm says otherwise.
TEST(PathRule, BothFormsReadAPathAlikeButWhereTheFormSays) {
    const struct {
        const char* path;
        std::optional<std::string> ansi;
        std::optional<std::string> setup;
    } cases[] = {
        // The same reading.
        {"C:\\Program Files\\Suite", "C:\\Program Files\\Suite", "C:\\Program Files\\Suite"},
        {"C:\\Suite\\..\\WINDOWS\\.\\x", "C:\\WINDOWS\\x", "C:\\WINDOWS\\x"},
        {"C:\\Suite\\", "C:\\Suite", "C:\\Suite"},
        {"C:\\Suite;x\\%y%", "C:\\Suite;x\\%y%", "C:\\Suite;x\\%y%"},
        {"", std::nullopt, std::nullopt},
        {"C:Suite", std::nullopt, std::nullopt},
        {"\\\\server\\share", std::nullopt, std::nullopt},
        {"\\\\?\\C:\\Suite", std::nullopt, std::nullopt},
        {"C:\\", std::nullopt, std::nullopt},
        {"C:\\Suite\\x:y", std::nullopt, std::nullopt},
        {"C:\\Suite\\nul.txt", std::nullopt, std::nullopt},
        {"C:\\CON\\..\\Suite", std::nullopt, std::nullopt},
        {"C:\\Suite.\\x", std::nullopt, std::nullopt},
        {"C:\\Su\x01ite", std::nullopt, std::nullopt},
        {"C:\\Suite\\a|b", std::nullopt, std::nullopt},
        // The forms' choices: "/" and empty parts, a ".." above the drive,
        // the drive letter's case, a length bound; DEL is refused in both.
        {"C:\\Su\x7Fite", std::nullopt, std::nullopt},
        {"C:/Suite/x", "C:\\Suite\\x", std::nullopt},
        {"C:\\Suite\\/x", "C:\\Suite\\x", std::nullopt},
        {"C:\\Suite\\\\x", "C:\\Suite\\x", std::nullopt},
        {"C:\\Suite\\\\", "C:\\Suite", std::nullopt},
        {"C:\\..\\Suite", std::nullopt, "C:\\Suite"},
        {"c:\\suite", "C:\\suite", "c:\\suite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AnsiForm(c.path), c.ansi);
        EXPECT_EQ(SetupForm(c.path), c.setup);
    }
    const std::string long_name(300, 'a');
    EXPECT_FALSE(AnsiForm("C:\\" + long_name + "\\..\\Suite"));
    EXPECT_EQ(SetupForm("C:\\" + long_name + "\\..\\Suite"), "C:\\Suite");
    EXPECT_FALSE(AnsiForm("C:\\" + std::string(250, 'a') + "\\bcdefgh"));
}

// A refusal says which rule, and which name broke it.
TEST(PathRule, ARefusalNamesItsFaultAndItsName) {
    const std::string path = "C:\\Suite\\a*b\\c";
    const auto plain = ReadFullPath(std::string_view(path), kAnsiFullPathForm);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.reason().fault, PathFault::kReservedCharacter);
    EXPECT_EQ(plain.reason().name, "a*b");
    EXPECT_EQ(PathFaultText(plain.reason().fault), "holds a character no file name has");
    EXPECT_EQ(ReadFullPath(std::string_view("C:\\..\\x"), kAnsiFullPathForm).reason().fault,
              PathFault::kLeavesDrive);
}

// Devices as Windows opens them, the same in both encodings: the
// superscript digits are the same numbers in Windows-1252 and UTF-16.
TEST(PathRule, DeviceNamesInBothEncodings) {
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"CON", true},        {"con.txt", true},  {"Nul  .log", true}, {"COM1", true},
        {"lpt0", true},       {"COM\xB9", true},  {"LPT\xB3.x", true}, {"conin$", true},
        {"CLOCK$.dat", true}, {"Console", false}, {"COM10", false},    {"COM\xB4", false},
        {"LPT", false},       {"xCON", false},    {"CON x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view ansi(c.name);
        std::u16string wide;
        for (const char byte : ansi)
            wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
        EXPECT_EQ(IsDeviceName(ansi), c.device);
        EXPECT_EQ(IsDeviceName(std::u16string_view(wide)), c.device);
        EXPECT_EQ(NameFault(ansi) == PathFault::kDevice, c.device);
        EXPECT_EQ(NameFault(std::u16string_view(wide)) == PathFault::kDevice, c.device);
    }
}

// The one answer shape: a value or a reason, never both; asking a refusal
// for its value throws rather than read what is not there.
TEST(Verdict, HoldsAValueOrAReason) {
    const Verdict<std::string> taken = std::string("C:\\Suite");
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, "C:\\Suite");
    EXPECT_EQ(taken.value_or("x"), "C:\\Suite");
    const Verdict<std::string> refused = Refuse("is empty");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.reason(), "is empty");
    EXPECT_EQ(refused.value_or("x"), "x");
    EXPECT_THROW((void)*refused, std::bad_variant_access);
    EXPECT_THROW((void)taken.reason(), std::bad_variant_access);
    // Value and reason of one type stay apart.
    EXPECT_NE(taken, Verdict<std::string>(Refuse("C:\\Suite")));
    EXPECT_EQ(taken, Verdict<std::string>(std::string("C:\\Suite")));
    const Verdict<int, PathFault> code = Refuse(PathFault::kDevice);
    EXPECT_EQ(code.reason(), PathFault::kDevice);
}

}  // namespace
}  // namespace olvex::win
