/*
 * Checks the text rules of installer_codes.h against fixed tables of cases: packing product codes
 * into the Installer's key names, choosing a saved uninstall command within a size, splitting the
 * Session Manager's rename list into pairs, and telling whether a restart replaces or deletes a
 * file. Each test walks an array of cases through one function and compares with the expected
 * result, so a new case is one more row. Lists with embedded NULs are built with the s literal
 * suffix, since a plain literal would end at the first NUL.
 */
#include "setup/products/installer_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace olvex::setup {
namespace {

// Traced on the first case: "69383EC0" reversed gives "0CE38396", "27AB" gives "BA72", "4173"
// gives "3714"; "A77C" as bytes A7 7C with digits swapped gives "7AC7", and "2F2FB034E57F" gives
// "F2F20B435EF7".
TEST(PackProductCode, GivesTheInstallersKeyNames) {
    struct Case {
        std::u16string_view code;
        std::u16string_view packed;
    };
    // The lower-case row expects upper-case output, so packing also fixes the case of the digits.
    const Case cases[] = {
        {u"{69383EC0-27AB-4173-A77C-2F2FB034E57F}", u"0CE38396BA7237147AC7F2F20B435EF7"},
        {u"{5505B83F-BE32-41F0-A245-8617E858F1BB}", u"F38B505523EB0F142A5468718E851FBB"},
        // Lower-case digits give the same key.
        {u"{69383ec0-27ab-4173-a77c-2f2fb034e57f}", u"0CE38396BA7237147AC7F2F20B435EF7"},
        {u"{01234567-89AB-CDEF-0123-456789ABCDEF}", u"76543210BA98FEDC1032547698BADCFE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackProductCode(c.code), std::u16string(c.packed));
    }
}

// The bad texts in turn: empty, no braces, one digit short (37 characters), one digit extra (39),
// a '+' where a '-' belongs, a non-hex 'G', and parentheses instead of braces.
TEST(PackProductCode, RefusesWhatIsNoProductCode) {
    for (const std::u16string_view bad :
         {u"", u"69383EC0-27AB-4173-A77C-2F2FB034E57F", u"{69383EC0-27AB-4173-A77C-2F2FB034E57}",
          u"{69383EC0-27AB-4173-A77C-2F2FB034E57FF}", u"{69383EC0+27AB-4173-A77C-2F2FB034E57F}",
          u"{69383EC0-27AB-4173-A77C-2F2FB034E57G}", u"(69383EC0-27AB-4173-A77C-2F2FB034E57F)"}) {
        // Each char16_t is narrowed to char only to name the failing case in the message; the
        // cases are all ASCII.
        EXPECT_FALSE(PackProductCode(bad).has_value()) << std::string(bad.begin(), bad.end());
    }
}

TEST(ChooseUninstallCommand, TakesTheFirstSavedCommandInOrder) {
    struct Case {
        SavedUninstallCommands saved;
        std::optional<std::u16string> command;
    };
    // The order is the product's own UninstallProduct, then the suite's, then the product's
    // ModifyPath; an empty string counts as not saved, and the defaults of 520 characters and no
    // properties apply.
    const Case cases[] = {
        {{u"MsiExec.exe /I{A}", u"MsiExec.exe /I{B}", u"MsiExec.exe /I{C}"},
         u"MsiExec.exe /I{A} /qr"},
        {{u"", u"MsiExec.exe /I{B}", u"MsiExec.exe /I{C}"}, u"MsiExec.exe /I{B} /qr"},
        {{u"", u"", u"MsiExec.exe /I{C}"}, u"MsiExec.exe /I{C} /qr"},
        {{u"", u"", u""}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseUninstallCommand(c.saved), c.command);
    }
}

TEST(ChooseUninstallCommand, RefusesACommandWithoutRoomForItsSwitch) {
    SavedUninstallCommands saved;
    // 515 characters, " /qr" and the terminator fill 520.
    saved.own_uninstall_product = std::u16string(515, u'x');
    EXPECT_EQ(ChooseUninstallCommand(saved)->size(), 519u);
    saved.own_uninstall_product += u'x';
    // 516 characters plus " /qr" and the terminator make 521, one more than 520.
    EXPECT_FALSE(ChooseUninstallCommand(saved).has_value());
    // A later command does not stand in for one that is too long.
    saved.own_modify_path = u"MsiExec.exe /I{C}";
    EXPECT_FALSE(ChooseUninstallCommand(saved).has_value());
}

TEST(ChooseUninstallCommand, AppendsThePropertiesAfterTheSwitchWithinTheSize) {
    SavedUninstallCommands saved;
    saved.suite_uninstall_product = u"MsiExec.exe /I{B}";
    // The properties text carries its own leading space; it goes after " /qr", never before it.
    EXPECT_EQ(ChooseUninstallCommand(saved, 520, u" REMOVE=ALL"),
              u"MsiExec.exe /I{B} /qr REMOVE=ALL");
    // 504 + " /qr" + " REMOVE=ALL" + the terminator fill 520; one more does not fit.
    saved.suite_uninstall_product = std::u16string(504, u'x');
    EXPECT_EQ(ChooseUninstallCommand(saved, 520, u" REMOVE=ALL")->size(), 519u);
    saved.suite_uninstall_product += u'x';
    EXPECT_FALSE(ChooseUninstallCommand(saved, 520, u" REMOVE=ALL").has_value());
}

// The list's pairs, as the removal's checks and the operation's list of
// restart work read them.
TEST(PendingRenamePairs, PairsSourcesWithTheirTargets) {
    using namespace std::string_literals;
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    struct Case {
        const char* name;
        std::u16string list;
        Pairs pairs;
    };
    // The ending "\0\0\0" gives the pair ("c", "") and nothing more, while a leading empty string
    // is still read as a source; the last case shows a lone trailing source dropped.
    const Case cases[] = {
        {"empty", u""s, {}},
        {"a rename and a deletion, ended as REG_MULTI_SZ",
         u"a\0!b\0c\0\0\0"s,
         {{u"a", u"!b"}, {u"c", u""}}},
        {"an empty source kept in place", u"\0t\0s\0u\0"s, {{u"", u"t"}, {u"s", u"u"}}},
        {"a source without its target dropped", u"a\0b\0c"s, {{u"a", u"b"}}},
    };
    // The views point into c.list, so they are copied into owned strings before the comparison.
    for (const Case& c : cases) {
        Pairs pairs;
        for (const PendingRename& rename : PendingRenamePairs(c.list)) {
            pairs.emplace_back(rename.source, rename.target);
        }
        EXPECT_EQ(pairs, c.pairs) << c.name;
    }
}

// The Session Manager's list as Wine's Installer leaves it for a file in
// use: the old file deleted, then the staged copy renamed over it.
TEST(IsReplacedAtRestart, FindsTheFileAStagedCopyReplaces) {
    using namespace std::string_literals;
    const std::u16string engine = u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll";
    const std::u16string staged =
        u"\\??\\C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll\0\0"
        u"\\??\\C:\\Program Files\\Kelvan Gorsewatch\\msia771.tmp\0"
        u"!\\??\\c:\\program files\\kelvan gorsewatch\\OLVEX.DLL\0\0"s;
    EXPECT_TRUE(IsReplacedAtRestart(staged, engine));
    // Only deleted at the restart, or another file replaced: no.
    const std::u16string deleted = u"\\??\\C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll\0\0\0"s;
    // A source with an empty target is a deletion, not a replacement.
    EXPECT_FALSE(IsReplacedAtRestart(deleted, engine));
    const std::u16string other =
        u"\\??\\C:\\x.tmp\0\\??\\C:\\Program Files\\Kelvan "
        u"Gorsewatch\\olvex.dll.old\0\0"s;
    // The target names the file plus ".old", so a prefix of the path is not enough to match.
    EXPECT_FALSE(IsReplacedAtRestart(other, engine));
    EXPECT_FALSE(IsReplacedAtRestart(u"", engine));
    // A list cut after a source names no target.
    EXPECT_FALSE(IsReplacedAtRestart(u"\\??\\C:\\x.tmp", engine));
}

TEST(IsDeletedAtRestart, FindsOnlyAFileTheRestartDeletes) {
    using namespace std::string_literals;
    const std::u16string engine = u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll";
    struct Case {
        const char* name;
        std::u16string list;
        bool deleted;
    };
    const Case cases[] = {
        {"deleted", u"\\??\\c:\\program files\\kelvan gorsewatch\\OLVEX.DLL\0\0"s, true},
        {"deleted, without the prefix", u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll\0\0"s,
         true},
        {"renamed away, not deleted",
         u"\\??\\C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll\0\\??\\C:\\x.old\0"s, false},
        {"another file deleted", u"\\??\\C:\\x.dll\0\0"s, false},
        {"empty", u""s, false},
        {"cut after the source", u"\\??\\C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll"s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDeletedAtRestart(c.list, engine), c.deleted) << c.name;
    }
}

}  // namespace
}  // namespace olvex::setup

namespace olvex::setup {
namespace {

// The cases: a bare msiexec name, a quoted full path whose code is in lower case, another program
// naming the code, msiexec naming another code, msiexec started through cmd (the program is cmd),
// and an empty command.
TEST(IsInstallerCommandFor, OnlyAnInstallerRunNamingTheCode) {
    constexpr std::u16string_view kCode = u"{69383EC0-27AB-4173-A77C-2F2FB034E57F}";
    struct Case {
        const char16_t* command;
        bool installer;
    };
    const Case cases[] = {
        {u"MsiExec.exe /I{69383EC0-27AB-4173-A77C-2F2FB034E57F}", true},
        {u"\"C:\\WINDOWS\\system32\\msiexec.exe\" /x {69383ec0-27ab-4173-a77c-2f2fb034e57f}", true},
        {u"C:\\evil\\payload.exe {69383EC0-27AB-4173-A77C-2F2FB034E57F}", false},
        {u"msiexec.exe /x {5505B83F-BE32-41F0-A245-8617E858F1BB}", false},
        {u"cmd /c msiexec /x {69383EC0-27AB-4173-A77C-2F2FB034E57F}", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInstallerCommandFor(c.command, kCode), c.installer);
    }
}

}  // namespace
}  // namespace olvex::setup
