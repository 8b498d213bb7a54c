/*
 * Table-driven checks of the three path rules: each case pairs a path with whether it is accepted,
 * and the path is streamed into the failure message so a broken case names itself. The last test
 * reads the same bytes once as code page 932 and once as single-byte text, to show that separators
 * are found per character and not per byte.
 */
#include "olvex/remedy/quarantine_paths.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

// The cases cover a case-insensitive folder match, a forward slash after the folder, a folder name
// that only shares a prefix ("QuarantineX"), nesting, "." and "..", streams, wildcards, a device
// name and the two database names.
TEST(QuarantinePaths, ContainerMustLieDirectlyInTheQuarantineFolder) {
    const auto mb = MultiByteText::SingleByte();
    const std::string q = "C:\\Data\\Quarantine";
    const struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"C:\\Data\\Quarantine\\qzq1A.tmp", true},
        {"c:\\data\\QUARANTINE\\qzq1A.tmp", true},  // the file system ignores case
        {"C:\\Data\\Quarantine/qzq1A.tmp", true},
        {"C:\\Data\\Quarantine\\reg12.tmp", true},
        {"C:\\Data\\Quarantine", false},
        {"C:\\Data\\Quarantine\\", false},
        {"C:\\Data\\Quarantine\\..", false},
        {"C:\\Data\\Quarantine\\.", false},
        {"C:\\Data\\Quarantine\\..\\..\\Windows\\win.ini", false},
        {"C:\\Data\\Quarantine\\sub\\qzq1.tmp", false},
        {"C:\\Data\\QuarantineX\\qzq1.tmp", false},
        {"C:\\Data\\Quarantine\\qzq1.tmp:stream", false},
        {"C:\\Data\\Quarantine\\qzq*.tmp", false},
        {"C:\\Data\\Quarantine\\NUL", false},
        {"C:\\Data\\Quarantine\\qzqdb.dat", false},  // the databases are no containers
        {"C:\\Data\\Quarantine\\QZQSDB.DAT", false},
        {"D:\\Data\\Quarantine\\qzq1.tmp", false},
        {"C:\\Windows\\win.ini", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsQuarantineContainerPath(c.path, q, mb), c.ok) << c.path;
    // A trailing separator on the folder is trimmed before the comparison, so "C:\Q\" behaves like
    // "C:\Q"; an empty folder accepts nothing.
    EXPECT_TRUE(IsQuarantineContainerPath("C:\\Q\\a", "C:\\Q\\", mb));
    EXPECT_FALSE(IsQuarantineContainerPath("C:\\Q\\a", "", mb));
}

// A target needs a drive letter, a colon, a separator and at least one component that is a plain
// name. "C:\a\\x.exe" fails because of the empty component between the two backslashes, and
// "console" passes because only the exact device stems are refused.
TEST(QuarantinePaths, RestoreTargetMustBeAnAbsoluteLocalPath) {
    const auto mb = MultiByteText::SingleByte();
    const struct {
        const char* path;
        bool ok;
    } cases[] = {
        {"C:\\a\\x.exe", true},
        {"z:/a/b c/x.exe", true},
        {"C:\\Program Files\\Pest\\x.dll", true},
        {"C:\\", false},
        {"C:", false},
        {"C:x.exe", false},
        {"\\a\\x.exe", false},
        {"a\\x.exe", false},
        {"\\\\server\\share\\x.exe", false},
        {"\\\\?\\C:\\x.exe", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"C:\\a\\..\\..\\x.exe", false},
        {"C:\\a\\.\\x.exe", false},
        {"C:\\a\\\\x.exe", false},
        {"C:\\a\\", false},
        {"C:\\a\\x.exe:stream", false},
        {"C:\\a\\con", false},
        {"C:\\a\\Com1.txt", false},
        {"C:\\a\\lpt9", false},
        {"C:\\a\\com0", false},
        {"C:\\a\\console", true},
        // Windows drops a trailing dot or blank: "C:\Windows.\x.dll" writes
        // into C:\Windows, "x.exe." writes x.exe.
        {"C:\\Windows.\\system32\\x.dll", false},
        {"C:\\a \\x.exe", false},
        {"C:\\a\\x.exe.", false},
        {"C:\\a\\x.exe ", false},
        {"C:\\a\\...\\x.exe", false},
        {"C:\\a\\.. \\x.exe", false},
        {"C:\\a\\ ..\\x.exe", false},
        {"C:\\a\\ a\\x.exe", true},  // a leading blank is part of a name
        {"C:\\a\\x?.exe", false},
        {"C:\\a\\x\".exe", false},
        {"C:\\a\\x\n.exe", false},
        {"1:\\a", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckRestoreTarget(c.path, mb).has_value(), c.ok) << c.path;
}

// 0x95 is a lead byte in code page 932, so 0x95 0x5C is one character and the name stays a single
// component. Read as single-byte text, 0x5C is a separator and the name splits into two
// components, so the container check fails.
TEST(QuarantinePaths, DoubleByteTrailBytesAreNoSeparators) {
    // In code page 932 the character 0x95 0x5C ends in the byte of a backslash.
    const auto sjis = MultiByteText::ForCodePage(932);
    const std::string name = "C:\\a\\\x95\x5C.txt";
    EXPECT_EQ(CheckRestoreTarget(name, sjis), win::Verdict<std::string>(name));
    EXPECT_TRUE(IsQuarantineContainerPath("C:\\Q\\\x95\x5C", "C:\\Q", sjis));
    EXPECT_FALSE(
        IsQuarantineContainerPath("C:\\Q\\\x95\x5C", "C:\\Q", MultiByteText::SingleByte()));
    EXPECT_EQ(FilePartOfFileValue("C:\\a\\x.exe|y", sjis), "C:\\a\\x.exe");
    // Under code page 932 the "|" right after 0x95 is that character's trail byte, so Find skips
    // it and the value is cut at the second "|".
    EXPECT_EQ(FilePartOfFileValue("C:\\\x95|.exe|y", sjis), "C:\\\x95|.exe");
}

}  // namespace
}  // namespace olvex
