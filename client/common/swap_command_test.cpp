/*
 * Google Test cases for the swap command rules. They cover argv splitting in a single-byte code
 * page and in code page 932, which download names are accepted, and CheckSwapPair accepting or
 * refusing pairs against a fixed set of places. Each table-driven test labels its failures with
 * SCOPED_TRACE, so a failing case can be traced to its input.
 */
#include "client/common/swap_command.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

// Every byte is one character here. kJapanese joins a lead byte with the byte after it.
const MultiByteText kSingle = MultiByteText::SingleByte();
const MultiByteText kJapanese = MultiByteText::ForCodePage(932);

// The first case checks that an empty line still yields one empty program word.
TEST(SwapCommandLine, SplitsAsTheRuntimeSplitsArgv) {
    const struct {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {""}},
        {"Swavel.exe", {"Swavel.exe"}},
        {"C:\\PROGRA~1\\KELVAN~1\\Swavel.exe \"C:\\PROGRA~1\\KELVAN~1\\olvex.dll\" "
         "\"C:\\PROGRA~1\\KELVAN~1\\OLVEX~1.NEW\"",
         {"C:\\PROGRA~1\\KELVAN~1\\Swavel.exe", "C:\\PROGRA~1\\KELVAN~1\\olvex.dll",
          "C:\\PROGRA~1\\KELVAN~1\\OLVEX~1.NEW"}},
        // The program's name knows no escapes; it ends at its closing quote.
        {"\"C:\\a b\\Swavel.exe\"x y", {"C:\\a b\\Swavel.exe", "x", "y"}},
        {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},
        {"p  \t a\t\tb  ", {"p", "a", "b"}},
        // Backslashes count only before a quote.
        {"p a\\\\b \"c\\\\\" d\\\"e \\\\\\\"f", {"p", "a\\\\b", "c\\", "d\"e", "\\\"f"}},
        {"p \"a \"\"quoted\"\" word\"", {"p", "a \"quoted\" word"}},
        {"p \"unterminated word", {"p", "unterminated word"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitSwapCommandLine(c.line, kSingle), c.words);
    }
}

// \x20 is the blank byte and \x22 the quote byte. Here each follows 0x81, so both stay inside
// their words as trail bytes.
TEST(SwapCommandLine, ATrailByteIsNeverAQuoteOrABlank) {
    // 0x81 leads in code page 932; the bytes after it are one character.
    const std::string line = "p \"C:\\\x81\x20\\olvex.dll\" \x81\x22x";
    EXPECT_EQ(SplitSwapCommandLine(line, kJapanese),
              (std::vector<std::string>{"p", "C:\\\x81\x20\\olvex.dll", "\x81\x22x"}));
}

// The accepted names cover upper case, nine digits and a leading "-". The refused names lack the
// version, have the wrong ".2" middle, a non-digit, an empty version, a lone "-", 11 digits,
// another stem, a trailing ".exe" or a blank.
TEST(SwapPaths, EngineDownloadNames) {
    for (const char* name :
         {"olvex.dll.7.6.qzu", "OLVEX.DLL.123456789.6.QZU", "olvex.dll.-3.6.qzu"})
        EXPECT_TRUE(IsEngineDownloadName(name)) << name;
    for (const char* name :
         {"olvex.dll.6.qzu", "olvex.dll.7.2.qzu", "olvex.dll.x.6.qzu", "olvex.dll..6.qzu",
          "olvex.dll.-.6.qzu", "olvex.dll.12345678901.6.qzu", "payload.dll.7.6.qzu",
          "olvex.dll.7.6.qzu.exe", "olvex.dll.7 .6.qzu", "olvex.dll.new"})
        EXPECT_FALSE(IsEngineDownloadName(name)) << name;
}

// The places are the install folder, its core folder and the shared Scanner folder, with a
// temporary folder for downloads.
const SwapPlaces kPlaces{
    {"C:\\Program Files\\Kelvan Gorsewatch", "C:\\Program Files\\Kelvan Gorsewatch\\core",
     "C:\\Program Files\\Common Files\\Scanner"},
    "C:\\Documents and Settings\\me\\Local Settings\\Temp"};
// Both strings end in a backslash, so appending a name forms a full path.
const std::string kInstall = "C:\\Program Files\\Kelvan Gorsewatch\\";
const std::string kTemp = "C:\\Documents and Settings\\me\\Local Settings\\Temp\\";

// Each case must pass and come back as the same pair of strings.
TEST(SwapPair, TheEngineAndItsStagedCopyOrDownloadPass) {
    const struct {
        std::string older;
        std::string newer;
        bool newer_exists;
    } cases[] = {
        {kInstall + "olvex.dll", kTemp + "_core_\\olvex.dll.7.6.qzu", true},
        {kInstall + "OLVEX.DLL", kTemp + "_QZV5_\\olvex.dll.7.6.qzu", true},
        {kInstall + "core\\olvex.dll", kTemp + "_tromb_\\olvex.dll.7.6.qzu", true},
        {"C:\\Program Files\\Common Files\\Scanner\\olvex.dll", kTemp + "_core_\\olvex.dll.7.6.qzu",
         true},
        // The engine applies from whatever folder below the temporary folder
        // its caller names.
        {kInstall + "olvex.dll", kTemp + "test 1\\_core_\\olvex.dll.2.6.qzu", true},
        {kInstall + "olvex.dll", kInstall + "olvex.dll.new", true},
        {kInstall + "olvex.dll", kInstall + "olvex.dll.new", false},
        // The staged copy after its rename, by its short name.
        {kInstall + "olvex.dll", kInstall + "OLVEX~1.NEW", false},
        {kInstall + "olvex.dll", kInstall + "OLVE~K3H.NEW", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.older + " | " + c.newer);
        const auto pair = CheckSwapPair(c.older, c.newer, c.newer_exists, kPlaces, kSingle);
        EXPECT_TRUE(pair) << pair.reason();
        // value_or(SwapPair{}) makes a refused case compare against an empty pair instead of
        // reading a missing value.
        EXPECT_EQ(pair.value_or(SwapPair{}), (SwapPair{c.older, c.newer}));
    }
}

// The temporary folder case is refused because the parent of the newer file's folder lies above
// temp. The Temp2 case shows that matching is by folder, not by string prefix. EVIL~1.NEW is
// refused because the file exists.
TEST(SwapPair, AnythingElseIsRefused) {
    const struct {
        const char* name;
        std::string older;
        std::string newer;
        bool newer_exists;
    } cases[] = {
        {"a document as the older DLL", "C:\\Users\\me\\Documents\\thesis.doc",
         "C:\\Data\\payload.dll", true},
        {"a document with the engine's name", "C:\\Users\\me\\Documents\\olvex.dll",
         kTemp + "_core_\\olvex.dll.7.6.qzu", true},
        {"another DLL of the install folder", kInstall + "ulmfrm.dll",
         kTemp + "_core_\\olvex.dll.7.6.qzu", true},
        {"a folder beside the install folder", "C:\\Program Files\\Kelvan Gorsewatch2\\olvex.dll",
         kTemp + "_core_\\olvex.dll.7.6.qzu", true},
        {"a folder below the core folder", kInstall + "core\\x\\olvex.dll",
         kTemp + "_core_\\olvex.dll.7.6.qzu", true},
        {"a payload from anywhere", kInstall + "olvex.dll", "C:\\Data\\payload.dll", true},
        {"an engine download's name outside the temporary folder", kInstall + "olvex.dll",
         "C:\\Data\\_core_\\olvex.dll.7.6.qzu", true},
        {"a download folder of another name", kInstall + "olvex.dll",
         kTemp + "_other_\\olvex.dll.7.6.qzu", true},
        {"the temporary folder itself", kInstall + "olvex.dll", kTemp + "olvex.dll.7.6.qzu", true},
        {"a folder whose name begins like the temporary folder", kInstall + "olvex.dll",
         "C:\\Documents and Settings\\me\\Local Settings\\Temp2\\_core_\\olvex.dll.7.6.qzu", true},
        {"another download of the channel", kInstall + "olvex.dll",
         kTemp + "_core_\\qzinfo.dat.7.2.qzu", true},
        {"a staged copy beside another engine folder", kInstall + "olvex.dll",
         kInstall + "core\\olvex.dll.new", true},
        {"a short staged name that is there (its long name is another)", kInstall + "olvex.dll",
         kInstall + "EVIL~1.NEW", true},
        {"a short name of another kind", kInstall + "olvex.dll", kInstall + "PAYLOA~1.DLL", false},
        {"the engine as its own newer copy", kInstall + "olvex.dll", kInstall + "olvex.dll", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CheckSwapPair(c.older, c.newer, c.newer_exists, kPlaces, kSingle));
    }
    // Without a temporary folder no download passes.
    const SwapPlaces no_temp{kPlaces.engine_folders, ""};
    EXPECT_FALSE(CheckSwapPair(kInstall + "olvex.dll", "C:\\_core_\\olvex.dll.7.6.qzu", true,
                               no_temp, kSingle));
}

}  // namespace
}  // namespace olvex
