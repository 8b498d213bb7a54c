/*
 * Checks the session archive helpers against hand-built inputs: how entries are named and
 * commented, the restore plan read back from a password-set archive, the UTF-8 comment field that
 * carries a file's real name, and the registry checks that keep imported data under the key or
 * value an entry names. Archives are written with ZipWriter into a ScratchDir and reopened with
 * ZipReader, so each plan is judged on what survives a round trip. A single-byte MultiByteText is
 * used throughout, so no case depends on a multibyte code page.
 */
#include "olvex/remedy/session_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "olvex/zip/zip_writer.h"
#include "testing/scratch_dir.h"

namespace olvex {
namespace {

using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;

// When the location is a File pair naming the file itself, the comment is the PestId pair and then
// the location; for the Folder, Key and Cookie locations below, the added file's path goes in
// front as its own File pair. Every comment begins with a blank.
TEST(SessionArchive, CommentsCarryThePestIdAndTheAddedFileWhenTheLocationHasNone) {
    const auto mb = MultiByteText::SingleByte();
    // The archive path is the folder, a backslash, the session name and ".zip"; entry names are
    // the decimal index, so entry 12 is named "12".
    EXPECT_EQ(SessionArchivePath("C:\\Data\\Quarantine", "20051231120000"),
              "C:\\Data\\Quarantine\\20051231120000.zip");
    EXPECT_EQ(SessionEntryName(0), "0");
    EXPECT_EQ(SessionEntryName(12), "12");
    // A file location keeps its own File pair.
    EXPECT_EQ(SessionEntryComment(7, "File \"C:\\P\\a.exe\"", "C:\\P\\a.exe", mb),
              " PestId \"7\" File \"C:\\P\\a.exe\"");
    // A folder's file, and a registry item's REGEDIT4 file, go in front.
    EXPECT_EQ(SessionEntryComment(7, "Folder \"C:\\P\"", "C:\\P\\sub\\b.txt", mb),
              " File \"C:\\P\\sub\\b.txt\" PestId \"7\" Folder \"C:\\P\"");
    // A negative pest id is written with its sign, "-3", and the location text, value pair
    // included, follows it unchanged.
    EXPECT_EQ(SessionEntryComment(-3, "Key \"hkey_current_user \\Software\\X\" value \"V\"",
                                  "C:\\Q\\reg1.tmp", mb),
              " File \"C:\\Q\\reg1.tmp\" PestId \"-3\" Key \"hkey_current_user \\Software\\X\" "
              "value \"V\"");
    EXPECT_EQ(SessionEntryComment(1, "Cookie \"c\"", "C:\\x.txt", mb),
              " File \"C:\\x.txt\" PestId \"1\" Cookie \"c\"");
}

// Eight entries, 0 to 7, are written with one comment each; the plan must list them from last to
// first, and the four hand-written comments must each come back refused.
TEST(SessionArchive, RestorePlanGoesFromTheLastEntryAndChecksEveryTarget) {
    const auto mb = MultiByteText::SingleByte();
    ScratchDir dir;
    const auto path = dir.File("20051231120000.zip");
    ZipWriter writer(path);
    writer.SetPassword(kSessionPassword);
    // Entries 4 to 7 are a relative path, a path that climbs out of its folder with "..", a Key
    // text with no blank between hive and path, and a comment with no location at all.
    const std::vector<std::string> comments = {
        SessionEntryComment(1, "File \"C:\\P\\a.exe\"", "C:\\P\\a.exe", mb),
        SessionEntryComment(1, "Folder \"C:\\P\\Tree\"", "C:\\P\\Tree\\b.txt", mb),
        SessionEntryComment(2, "Key \"hkey_current_user \\Software\\X\"", "C:\\Q\\reg1.tmp", mb),
        SessionEntryComment(3, "File \"C:\\P\\c.zip|inner.exe\"", "C:\\P\\c.zip", mb),
        " PestId \"4\" File \"..\\..\\evil.dll\"",
        " PestId \"4\" File \"C:\\P\\..\\..\\Windows\\evil.dll\"",
        " PestId \"4\" Key \"nothing\"",
        " PestId \"5\"",
    };
    // Every entry holds only the byte 'x', yet entry 2 still plans as kRegistry, so the plan is
    // judged by the comments and not by whether the data reads as REGEDIT4.
    const std::vector<std::uint8_t> data = {'x'};
    for (std::size_t i = 0; i < comments.size(); ++i)
        ASSERT_EQ(writer.AddBytes(data, {SessionEntryName(i), comments[i], {}}), ZipError::kNone);

    ZipReader reader;
    ASSERT_EQ(reader.OpenFile(path), ZipError::kNone);
    const auto steps = PlanSessionRestore(reader, mb);
    ASSERT_EQ(steps.size(), comments.size());
    using Kind = SessionRestoreStep::Kind;
    // A File location naming a part inside an archive, "c.zip|inner.exe", targets the archive file
    // itself; a Folder location targets the file added under it; a Key location yields the quoted
    // key text.
    const struct {
        std::size_t entry;
        Kind kind;
        const char* detail;
    } expected[] = {
        {7, Kind::kRefused, ""},
        {6, Kind::kRefused, ""},
        {5, Kind::kRefused, ""},
        {4, Kind::kRefused, ""},
        {3, Kind::kFile, "C:\\P\\c.zip"},
        {2, Kind::kRegistry, "hkey_current_user \\Software\\X"},
        {1, Kind::kFile, "C:\\P\\Tree\\b.txt"},
        {0, Kind::kFile, "C:\\P\\a.exe"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].entry, expected[i].entry);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        if (expected[i].kind == Kind::kFile) {
            EXPECT_EQ(steps[i].target, expected[i].detail);
        } else if (expected[i].kind == Kind::kRegistry) {
            EXPECT_EQ(steps[i].key, expected[i].detail);
        } else {
            // A refused step is checked only for carrying some reason, so its wording can change
            // without breaking the test.
            EXPECT_FALSE(steps[i].reason.empty());
        }
    }
}

// A file whose real name the code page cannot write is recorded by its short
// form, as older builds read it, and its real name rides beside the comment
// in the Unicode comment field; a restore takes the real name only while it
// belongs to the comment and is as sound a target as the comment's.
TEST(SessionArchive, TheRealNameOfAFileRidesBesideItsCodePageComment) {
    const auto mb = MultiByteText::SingleByte();
    // The last folder name has no single-byte form, so the comments below name it by the short
    // form "3E9D~1" and only the Unicode field gives the real name.
    const std::string real_tree = "C:\\P\\\xE5\xAE\xB3\xE8\x99\xAB";  // a CJK folder, UTF-8
    const std::string file_comment =
        SessionEntryComment(1, "File \"C:\\P\\3E9D~1\\a.exe\"", "C:\\P\\3E9D~1\\a.exe", mb);
    const std::string folder_comment =
        SessionEntryComment(1, "Folder \"C:\\P\\3E9D~1\"", "C:\\P\\3E9D~1\\PEST~1.EXE", mb);
    const std::string part_comment =
        SessionEntryComment(1, "File \"C:\\P\\3E9D~1\\c.zip|in.exe\"", "C:\\P\\3E9D~1\\c.zip", mb);
    // Only the added file's File pair takes the real name: the folder comment keeps its Folder
    // pair with the short name, and the part comment keeps "|in.exe" after the real c.zip path.
    const auto file_unicode = SessionEntryUnicodeComment(file_comment, real_tree + "\\a.exe");
    const auto folder_unicode =
        SessionEntryUnicodeComment(folder_comment, real_tree + "\\pest \xE5\xAE\xB3.exe");
    const auto part_unicode = SessionEntryUnicodeComment(part_comment, real_tree + "\\c.zip");
    ASSERT_TRUE(file_unicode && folder_unicode && part_unicode);
    EXPECT_EQ(*file_unicode, " PestId \"1\" File \"" + real_tree + "\\a.exe\"");
    EXPECT_EQ(*folder_unicode, " File \"" + real_tree + "\\pest \xE5\xAE\xB3.exe\" PestId \"1\" " +
                                   "Folder \"C:\\P\\3E9D~1\"");
    EXPECT_EQ(*part_unicode, " PestId \"1\" File \"" + real_tree + "\\c.zip|in.exe\"");
    // A comment with no File pair, here a Cookie, gets no Unicode comment.
    EXPECT_FALSE(SessionEntryUnicodeComment(" PestId \"1\" Cookie \"c\"", real_tree));

    ScratchDir dir;
    const auto path = dir.File("20051231120000.zip");
    ZipWriter writer(path);
    writer.SetPassword(kSessionPassword);
    // Each case is one entry: its code-page comment, its Unicode comment or none, the target the
    // plan must give, and the real_target it may carry, empty where the Unicode name must not be
    // taken.
    const struct {
        std::string comment;
        std::string unicode_comment;
        std::string target;
        std::string real_target;
    } cases[] = {
        {file_comment, *file_unicode, "C:\\P\\3E9D~1\\a.exe", real_tree + "\\a.exe"},
        {folder_comment, *folder_unicode, "C:\\P\\3E9D~1\\PEST~1.EXE",
         real_tree + "\\pest \xE5\xAE\xB3.exe"},
        {part_comment, *part_unicode, "C:\\P\\3E9D~1\\c.zip", real_tree + "\\c.zip"},
        // A name that converts exactly: stored exactly as before, no field.
        {SessionEntryComment(1, "File \"C:\\P\\\xFC.exe\"", "C:\\P\\\xFC.exe", mb), "",
         "C:\\P\\\xFC.exe", ""},
        // A real name no sounder than a relative path is not taken.
        {file_comment, " PestId \"1\" File \"..\\..\\evil.exe\"", "C:\\P\\3E9D~1\\a.exe", ""},
    };
    const std::vector<std::uint8_t> data = {'x'};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ZipNewEntry entry{SessionEntryName(i), cases[i].comment, {}};
        entry.unicode_comment = cases[i].unicode_comment;
        ASSERT_EQ(writer.AddBytes(data, entry), ZipError::kNone);
    }

    ZipReader reader;
    ASSERT_EQ(reader.OpenFile(path), ZipError::kNone);
    const auto steps = PlanSessionRestore(reader, mb);
    ASSERT_EQ(steps.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Steps come back newest entry first, so with five cases, case 0 pairs with step 4.
        const auto& step = steps[std::size(cases) - 1 - i];
        EXPECT_EQ(reader.Entry(i)->comment, cases[i].comment);
        EXPECT_EQ(reader.Entry(i)->unicode_comment, cases[i].unicode_comment);
        EXPECT_EQ(step.kind, SessionRestoreStep::Kind::kFile);
        EXPECT_EQ(step.target, cases[i].target);
        // The plain single-byte name and the forged relative name both leave real_target empty
        // while the code-page target stands.
        EXPECT_EQ(step.real_target, cases[i].real_target);
    }

    // A field written for another comment (a tool changed the comment alone)
    // is stale and passed over: the entry comes back by its code-page name.
    const auto stale_path = dir.File("stale.zip");
    // This archive has no password; its entry's Unicode field is built for the unaltered comment
    // before the bytes are edited.
    ZipWriter stale(stale_path);
    ZipNewEntry entry{"0", file_comment, {}};
    entry.unicode_comment = *file_unicode;
    ASSERT_EQ(stale.AddBytes(data, entry), ZipError::kNone);
    auto bytes = ReadFileBytes(stale_path);
    const std::string needle = "a.exe\"";
    // The reversed search finds the last `a.exe"` in the file; the match iterator lands on its
    // closing quote, so moving needle.size() - 1 further reaches the 'a', which becomes 'b'. The
    // check that follows shows it was the stored comment that changed.
    const auto at = std::search(bytes.rbegin(), bytes.rend(), needle.rbegin(), needle.rend());
    ASSERT_NE(at, bytes.rend());
    *(at + static_cast<std::ptrdiff_t>(needle.size()) - 1) = 'b';  // the stored comment's "a"
    std::ofstream(stale_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ZipReader stale_reader;
    ASSERT_EQ(stale_reader.OpenFile(stale_path), ZipError::kNone);
    EXPECT_EQ(stale_reader.Entry(0)->comment.find("b.exe"), file_comment.find("a.exe"));
    // Once the field was written for another comment the reader returns it empty, and the plan
    // gives no real_target, so the file would come back by its code-page name.
    EXPECT_EQ(stale_reader.Entry(0)->unicode_comment, "");
    EXPECT_EQ(PlanSessionRestore(stale_reader, mb).front().real_target, "");
}

// The item's key text is hive and path split by a blank; registry text passes only while each of
// its keys is that key or below it, compared without case.
TEST(SessionArchive, RegistryDataMustStayUnderTheKeyItsCommentNames) {
    const auto mb = MultiByteText::SingleByte();
    // Each case text gets the REGEDIT4 header and a blank line in front, so the cases list only
    // keys and values.
    const auto parse = [](const char* keys) {
        return ParseRegedit4(std::string("REGEDIT4\r\n\r\n") + keys);
    };
    const auto own = parse(
        "[hkey_current_user\\Software\\X]\r\n\"A\"=\"1\"\r\n"
        "[HKEY_CURRENT_USER\\software\\x\\Sub]\r\n");
    ASSERT_TRUE(own.ok) << own.error;
    EXPECT_TRUE(RegistryContainerStaysUnder(own, "hkey_current_user \\Software\\X", mb));
    // A key text without the backslash after the blank, or with a trailing backslash, names the
    // same key.
    EXPECT_TRUE(RegistryContainerStaysUnder(own, "hkey_current_user Software\\X\\", mb));
    // With the item at X\Sub, the text's key X lies above it; with the item at XY, X is a sibling;
    // both are refused.
    EXPECT_FALSE(RegistryContainerStaysUnder(own, "hkey_current_user \\Software\\X\\Sub", mb));
    EXPECT_FALSE(RegistryContainerStaysUnder(own, "hkey_local_machine \\Software\\X", mb));
    EXPECT_FALSE(RegistryContainerStaysUnder(own, "hkey_current_user \\Software\\XY", mb));
    // An item naming only a hive, or a key text with no blank, accepts nothing.
    EXPECT_FALSE(RegistryContainerStaysUnder(own, "hkey_current_user \\", mb));
    EXPECT_FALSE(RegistryContainerStaysUnder(own, "no-blank", mb));

    const auto sibling = parse("[hkey_current_user\\Software\\XY]\r\n");
    ASSERT_TRUE(sibling.ok);
    EXPECT_FALSE(RegistryContainerStaysUnder(sibling, "hkey_current_user \\Software\\X", mb));
    // One key under another hive refuses the whole text, even though its first key belongs.
    const auto run = parse(
        "[hkey_current_user\\Software\\X]\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        "\"evil\"=\"c:\\\\evil.exe\"\r\n");
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_FALSE(RegistryContainerStaysUnder(run, "hkey_current_user \\Software\\X", mb));
    // A text with no keys holds nothing outside and is accepted.
    const auto none = parse("");
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(RegistryContainerStaysUnder(none, "hkey_current_user \\Software\\X", mb));

    // The first key that leaves the item's key is the one named.
    const struct {
        const char* keys;
        const char* outside;  // nullptr: everything stays
    } cases[] = {
        {"[hkcu\\Software\\X\\Sub]\r\n", nullptr},
        {"[hkey_current_user\\Software\\X]\r\n[HKEY_LOCAL_MACHINE\\Software\\Run]\r\n",
         "HKEY_LOCAL_MACHINE\\Software\\Run"},
        {"[HKEY_CURRENT_USER]\r\n", "HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USER\\Software]\r\n", "HKEY_CURRENT_USER\\Software"},
        {"[hkey_current_user\\Software\\X-Other\\Run]\r\n",
         "hkey_current_user\\Software\\X-Other\\Run"},
        {"[hkey_users\\Software\\X]\r\n", "hkey_users\\Software\\X"},
    };
    for (const auto& c : cases) {
        const auto container = parse(c.keys);
        ASSERT_TRUE(container.ok) << c.keys;
        const auto outside = RegistryKeyOutside(container, "hkey_current_user \\Software\\X", mb);
        EXPECT_EQ(outside.value_or("(none)"), c.outside ? c.outside : "(none)") << c.keys;
    }
    // For an item naming only the hive, the text's first key is the one named outside.
    EXPECT_EQ(RegistryKeyOutside(own, "hkey_current_user \\", mb).value_or(""),
              "hkey_current_user\\Software\\X");
}

// An entry that names one value (a Run value) may bring back that value
// alone: a forged text with another value or a subkey under the same key is
// named, so that nothing the user was not shown is written.
TEST(SessionArchive, AValueEntryHoldsThatValueAlone) {
    const auto mb = MultiByteText::SingleByte();
    // Another value under the Run key is named as key path, backslash and value name; the default
    // value "@" as the key path with a bare trailing backslash; a subkey or another hive's key by
    // its own path.
    constexpr char kRun[] = "hkey_current_user \\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const struct {
        const char* text;
        const char* value;
        const char* beyond;  // nullptr: nothing else
    } cases[] = {
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
         "\"Agent\"=\"c:\\\\a.exe\"\r\n",
         "agent", nullptr},
        {"[hkcu\\software\\microsoft\\windows\\currentversion\\run\\]\r\n", "Agent", nullptr},
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
         "\"Agent\"=\"a\"\r\n\"Other\"=\"b\"\r\n",
         "Agent", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Other"},
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
         "@=\"a\"\r\n",
         "Agent", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"},
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
         "@=\"a\"\r\n",
         "", nullptr},
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Sub]\r\n", "Agent",
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Sub"},
        {"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n", "Agent",
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    };
    // Value names compare without case, "agent" matching "Agent"; an empty value name stands for
    // the default value, so "@" is then the one held.
    for (const auto& c : cases) {
        const auto container = ParseRegedit4(std::string("REGEDIT4\r\n\r\n") + c.text);
        ASSERT_TRUE(container.ok) << c.text << container.error;
        EXPECT_EQ(RegistryBeyondValue(container, kRun, c.value, mb).value_or("(none)"),
                  c.beyond ? c.beyond : "(none)")
            << c.text;
    }
    // A value pair gives a registry step holding that value's name; without a data pair it does
    // not replace what is there.
    const auto planned = PlanSessionEntry(
        0, " PestId \"1\" Key \"hkey_current_user \\Software\\X\" value \"Agent\"", mb);
    EXPECT_EQ(planned.kind, SessionRestoreStep::Kind::kRegistry);
    EXPECT_EQ(planned.value.value_or("(whole key)"), "Agent");
    EXPECT_FALSE(planned.replaces);
    // A hijacked setting, set back to a harmless text by the removal, is
    // replaced by its copy; a value without its data is not.
    EXPECT_TRUE(PlanSessionEntry(0,
                                 " PestId \"1\" Key \"hkey_current_user \\Software\\X\" value "
                                 "\"Start Page\" data \"http://x/\"",
                                 mb)
                    .replaces);
    // With no value pair the step covers the whole key.
    EXPECT_FALSE(PlanSessionEntry(0, " PestId \"1\" Key \"hkey_current_user \\Software\\X\"", mb)
                     .value.has_value());
}

// Only what the system's temporary names give is taken for a leftover
// registry file: a file of the user's of another name stays.
TEST(SessionArchive, TemporaryRegistryFileNamesAreTheSystemsOnly) {
    // Taken are "reg", one to four hex digits and ".tmp" in either case, with nothing before or
    // after: no digits, five digits, a non-hex character, a blank, a cut or added extension,
    // another prefix and the empty name are refused.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"reg1.tmp", true},      {"REGA1F.TMP", true},    {"regffff.tmp", true},
        {"reg.tmp", false},      {"reg12345.tmp", false}, {"regx1.tmp", false},
        {"reg1.tmp.zip", false}, {"xreg1.tmp", false},    {"reg1.tm", false},
        {"qzq1.tmp", false},     {"reg1 .tmp", false},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTemporaryRegistryFileName(c.name), c.ok) << c.name;
}

}  // namespace
}  // namespace olvex
