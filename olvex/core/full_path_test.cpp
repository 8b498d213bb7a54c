/*
 * Tests NormalizeFullPath and the folder helpers under a single-byte code page and code page 932.
 * Hostile spellings must be refused with a reason that names their fault. Full paths must come out
 * plain and stay the same when normalized again. Double-byte characters must keep their trail
 * bytes in every answer. The folder checks must agree on case and on where a folder ends.
 */
#include "olvex/core/full_path.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

const MultiByteText kSingle = MultiByteText::SingleByte();
// In code page 932 a trail byte can equal a backslash, colon or bar, which the double-byte tests
// below rely on.
const MultiByteText kJapanese = MultiByteText::ForCodePage(932);

TEST(FullPath, HostileFormsAreRefusedWithTheirReason) {
    const struct {
        std::string path;
        const char* fault;
    } cases[] = {
        {"", "is empty"},
        // Not on a drive of this machine, or relative to something.
        {"olvex.dll", "is not a full path"},
        {"..\\olvex.dll", "is not a full path"},
        {"C:olvex.dll", "is not a full path"},
        {"C:Suite", "is not a full path"},
        {"C:", "is not a full path"},
        {"1:\\olvex.dll", "is not a full path"},
        {"\\Program Files\\olvex.dll", "is not a full path"},
        {"/Program Files/olvex.dll", "is not a full path"},
        {"\\\\server\\share\\olvex.dll", "network or device"},
        {"\\\\?\\C:\\Program Files\\olvex.dll", "network or device"},
        {"\\\\.\\C:\\olvex.dll", "network or device"},
        {"\\\\.\\PhysicalDrive0", "network or device"},
        {"//?/C:/olvex.dll", "network or device"},
        {"\\/server/share", "network or device"},
        // Names Windows reads as something else.
        {"C:\\olvex.dll:evil", "names a drive or a stream"},
        {"C:\\olvex.dll::$DATA", "names a drive or a stream"},
        {"C:\\x\\C:\\olvex.dll", "names a drive or a stream"},
        {"C:\\x\\nul", "names a device"},
        {"C:\\x\\CON.dll", "names a device"},
        {"C:\\x\\com1", "names a device"},
        {"C:\\lpt9 .txt", "names a device"},
        {"C:\\x\\CONOUT$\\y", "names a device"},
        {"C:\\x\\olvex.dll.", "ends with a dot or a blank"},
        {"C:\\x\\olvex.dll ", "ends with a dot or a blank"},
        {"C:\\x \\olvex.dll", "ends with a dot or a blank"},
        {"C:\\x\\...\\olvex.dll", "ends with a dot or a blank"},
        {"C:\\Program Files.\\Kelvan", "ends with a dot or a blank"},
        {"C:\\x\\olvex*.dll", "holds a character no file name has"},
        {"C:\\x\\olve?.dll", "holds a character no file name has"},
        {"C:\\x\\\"olvex.dll\"", "holds a character no file name has"},
        {"C:\\x\\a|b", "holds a character no file name has"},
        {"C:\\x\\<olvex>", "holds a character no file name has"},
        {std::string("C:\\x\\olvex.dll\0.txt", 19), "holds a control character"},
        {"C:\\x\\olvex\n.dll", "holds a control character"},
        {"C:\\x\\olvex\x7F.dll", "holds a control character"},
        // Steps above the drive, and nothing but a root.
        {"C:\\..\\olvex.dll", "leaves its drive"},
        {"C:\\a\\..\\..\\olvex.dll", "leaves its drive"},
        {"C:\\a\\..\\..\\..\\Windows", "leaves its drive"},
        {"C:\\", "names only a drive's root"},
        {"C:\\\\", "names only a drive's root"},
        {"C:\\.\\a\\..", "names only a drive's root"},
        {"C:\\" + std::string(256, 'a'), "is too long"},
        {"C:\\" + std::string(200, 'a') + "\\" + std::string(60, 'b'), "is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Only part of the reason is matched, since the reason may also quote the part at fault.
        const PathVerdict normal = NormalizeFullPath(c.path, kSingle);
        // ASSERT rather than EXPECT, because reason() below has nothing to say for an accepted
        // path; the message prints the plain form that slipped through.
        ASSERT_FALSE(normal) << *normal;
        EXPECT_NE(normal.reason().find(c.fault), std::string::npos) << normal.reason();
    }
}

TEST(FullPath, FullPathsAreMadePlain) {
    const struct {
        std::string path;
        std::string normal;
    } cases[] = {
        {"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll",
         "C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll"},
        {"c:/Program Files//Kelvan Gorsewatch/./olvex.dll",
         "C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll"},
        {"C:\\Program Files\\Kelvan Gorsewatch\\core\\..\\olvex.dll",
         "C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll"},
        // A folder as the registry keeps it, with its trailing backslash.
        {"C:\\Program Files\\Kelvan Gorsewatch\\", "C:\\Program Files\\Kelvan Gorsewatch"},
        {"C:\\PROGRA~1\\KELVAN~1\\OLVEX~1.NEW", "C:\\PROGRA~1\\KELVAN~1\\OLVEX~1.NEW"},
        {"C:\\x\\consoles.dll", "C:\\x\\consoles.dll"},
        {"C:\\x\\.hidden", "C:\\x\\.hidden"},
        {"z:\\a", "Z:\\a"},
        {"C:\\" + std::string(255, 'a'), "C:\\" + std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathVerdict normal = NormalizeFullPath(c.path, kSingle);
        // A refused path yields its reason in place of the plain form, so a failure shows why it
        // was refused.
        EXPECT_EQ(normal ? *normal : normal.reason(), c.normal);
    }
    // A long way round to a short path.
    std::string steps = "C:\\a";
    // 300 "\\." steps make the raw text far longer than kMaxFullPathBytes while the plain form is
    // short, so the length limit must apply only after the steps are dropped.
    for (int i = 0; i < 300; ++i)
        steps += "\\.";
    EXPECT_EQ(NormalizeFullPath(steps + "\\b", kSingle).value_or(""), "C:\\a\\b");
    // The plain form is a fixed point.
    for (const auto& c : cases) {
        if (const auto normal = NormalizeFullPath(c.path, kSingle)) {
            // Normalizing a plain form again must give an equal verdict, so a path normalized
            // twice does not drift.
            EXPECT_EQ(NormalizeFullPath(*normal, kSingle), normal);
        }
    }
}

TEST(FullPath, DoubleByteCharactersStayWhole) {
    // 0x95 0x5C and 0x81 0x3A: a trail byte that looks like a backslash, a
    // colon; 0x83 0x7C one that looks like a bar.
    const std::string japanese = "C:\\\x95\\\\\x81:\\\x83|\\olvex.dll";
    // Read as code page 932, each lead byte takes the following byte into its character, so the
    // path passes unchanged.
    EXPECT_EQ(NormalizeFullPath(japanese, kJapanese).value_or(""), japanese);
    // Read single-byte, the same bytes hold a colon and a bar inside names, so the path is
    // refused.
    EXPECT_FALSE(NormalizeFullPath(japanese, kSingle));
    EXPECT_EQ(FullPathFolder(japanese, kJapanese), "C:\\\x95\\\\\x81:\\\x83|");
    // The backslash after 0x95 is its trail byte, so the last name is that whole two-byte
    // character.
    EXPECT_EQ(FullPathName("C:\\x\\\x95\\", kJapanese), "\x95\\");
    // A lead byte without its trail ends no name, a control byte is no trail
    // byte, and a device stays a device before a double-byte extension.
    const PathVerdict cut = NormalizeFullPath("C:\\x\x81", kJapanese);
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.reason().find("ends inside a character"), std::string::npos) << cut.reason();
    // 0xFC is followed by a zero byte, which is not taken as its trail, so the control character
    // is still found.
    EXPECT_FALSE(NormalizeFullPath(std::string("C:\\x\xFC\0y", 7), kJapanese));
    EXPECT_FALSE(NormalizeFullPath("C:\\x\x81\ny", kJapanese));
    const PathVerdict device = NormalizeFullPath("C:\\CON.\x95\\", kJapanese);
    ASSERT_FALSE(device);
    EXPECT_NE(device.reason().find("names a device"), std::string::npos) << device.reason();
    // 0x95 0x5C is one character, so the blank here, and the asterisk below, is a name of its own
    // and is refused.
    EXPECT_FALSE(NormalizeFullPath("C:\\\x95\\ ", kJapanese));
    EXPECT_FALSE(NormalizeFullPath("C:\\\x95\\*", kJapanese));
}

TEST(FullPath, FoldersAndTheirInsides) {
    const struct {
        const char* path;
        const char* folder;
        bool same;
        bool below;
    } cases[] = {
        {"C:\\Program Files\\Kelvan", "C:\\Program Files\\Kelvan", true, false},
        {"C:\\PROGRAM FILES\\KELVAN", "C:\\Program Files\\Kelvan", true, false},
        {"C:\\Program Files\\Kelvan\\olvex.dll", "C:\\Program Files\\Kelvan", false, true},
        {"C:\\Program Files\\Kelvan\\core\\olvex.dll", "C:\\Program Files\\Kelvan", false, true},
        {"C:\\Program Files\\Kelvan2\\olvex.dll", "C:\\Program Files\\Kelvan", false, false},
        {"C:\\Program Files\\Kelva", "C:\\Program Files\\Kelvan", false, false},
        {"C:\\Program Files", "C:\\Program Files\\Kelvan", false, false},
        {"D:\\Program Files\\Kelvan\\x", "C:\\Program Files\\Kelvan", false, false},
        {"C:\\Program Files\\Kelvan\\x", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.folder);
        EXPECT_EQ(SameFullPath(c.path, c.folder, kSingle), c.same);
        EXPECT_EQ(IsBelowFolder(c.path, c.folder, kSingle), c.below);
        // IsAtOrBelowFolder must be exactly the union of the two answers.
        EXPECT_EQ(IsAtOrBelowFolder(c.path, c.folder, kSingle), c.same || c.below);
    }
    // A backslash that is a trail byte does not end the folder: 0x95 0x5C is
    // one character.
    EXPECT_FALSE(IsBelowFolder("C:\\a\x95\\x", "C:\\a\x95", kJapanese));
    // Here the folder ends with the whole character 0x95 0x5C, and the next backslash is a real
    // separator.
    EXPECT_TRUE(IsBelowFolder("C:\\a\x95\\\\x", "C:\\a\x95\\", kJapanese));
    // Case is folded in single-byte letters only: a trail byte that looks
    // like "A" is not "a".
    EXPECT_FALSE(SameFullPath("C:\\\x81\x41", "C:\\\x81\x61", kJapanese));
    // Read single-byte, 0x41 and 0x61 are plain letters and fold together.
    EXPECT_TRUE(SameFullPath("C:\\\x81\x41", "C:\\\x81\x61", kSingle));
}

}  // namespace
}  // namespace olvex
