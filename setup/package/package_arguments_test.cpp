/*
 * Checks the bootstrapper's argument handling. Every splitting case is run through SplitArguments
 * and through RuntimeReference, an independent single-pass splitter, and both must give the
 * expected list. InstallerProperties and InstallerArguments are then checked on fixed inputs.
 */
#include "setup/package/package_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace olvex::setup::package {
namespace {

using Args = std::vector<std::u16string>;

// The C runtime's documented rules, written out plainly as a second
// opinion: every case is checked against both.
Args RuntimeReference(std::u16string_view line) {
    // Backslashes are only counted until the next character decides their meaning, and one extra
    // pass with a NUL at the end flushes the last argument.
    Args out;
    std::u16string current;
    bool in_argument = false;
    bool quoted = false;
    size_t slashes = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        const char16_t c = i < line.size() ? line[i] : u'\0';
        if (c == u'\\') {
            ++slashes;
            in_argument = true;
            continue;
        }
        if (c == u'"') {
            // Before a quote, half the counted backslashes are kept; an odd count makes the quote
            // a literal character.
            current.append(slashes / 2, u'\\');
            in_argument = true;
            if (slashes % 2 == 1) {
                current += u'"';
            } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                current += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
            slashes = 0;
            continue;
        }
        // Any other character makes every pending backslash literal.
        current.append(slashes, u'\\');
        slashes = 0;
        if (c == u'\0' || ((c == u' ' || c == u'\t') && !quoted)) {
            // in_argument tells an empty quoted argument, which is kept, from mere blanks, which
            // add nothing.
            if (in_argument) {
                out.push_back(current);
            }
            current.clear();
            in_argument = false;
            continue;
        }
        current += c;
        in_argument = true;
    }
    return out;
}

TEST(SplitArguments, FollowsTheRuntimesQuotingRules) {
    struct Case {
        std::u16string_view line;
        Args expected;
    };
    // The last case is the bootstrapper's own form: escaped quotes inside /v"..." survive as plain
    // quotes in the one argument.
    const Case cases[] = {
        {u"", {}},
        {u"  a \t b  ", {u"a", u"b"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\b", {u"a\\\\b"}},        // backslashes without a quote stay
        {u"a\\\"b", {u"a\"b"}},          // \" is a quote character
        {u"a\\\\\"b c\"", {u"a\\b c"}},  // \\" is a backslash, then a quote opens
        {u"a\\\\\\\"b", {u"a\\\"b"}},    // \\\" is a backslash and a quote
        {u"\"a\"\"b\"", {u"a\"b"}},      // a doubled quote inside quotes
        {u"\"\"", {u""}},                // an empty quoted argument
        {u"\"C:\\Program Files\\\\\"", {u"C:\\Program Files\\"}},
        {u"/v\"INSTALLDIR=\\\"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch\\\" "
         u"NOUPDATE=Yes REBOOT=ReallySuppress /qn\"",
         {u"/vINSTALLDIR=\"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch\" "
          u"NOUPDATE=Yes REBOOT=ReallySuppress /qn"}},
    };
    for (const Case& c : cases) {
        // Code units are narrowed to char only to show the failing line; every case is ASCII.
        const std::string shown(c.line.begin(), c.line.end());
        EXPECT_EQ(SplitArguments(c.line), c.expected) << shown;
        EXPECT_EQ(RuntimeReference(c.line), c.expected) << shown;
    }
}

TEST(InstallerProperties, TakesTheTextOfEveryVArgument) {
    EXPECT_EQ(InstallerProperties({}), std::nullopt);
    EXPECT_EQ(InstallerProperties({u"/qn", u"verbose"}), std::nullopt);
    EXPECT_EQ(InstallerProperties({u"/vA=1 /qn"}), u"A=1 /qn");
    EXPECT_EQ(InstallerProperties({u"-VA=1", u"/x", u"/vB=2"}), u"A=1 B=2");
    // A bare /v counts as given and yields empty text rather than nullopt.
    EXPECT_EQ(InstallerProperties({u"/v"}), u"");
}

TEST(InstallerArguments, ReinstallsAnInstalledProductWhole) {
    EXPECT_EQ(
        InstallerArguments(u"C:\\src\\qz\\Gorsewatch.msi", u"INSTALLDIR=\"C:\\x\" /qn", false),
        u"/i \"C:\\src\\qz\\Gorsewatch.msi\" INSTALLDIR=\"C:\\x\" /qn");
    // Empty properties add no blank, and the reinstall flags follow the package's quoted path
    // directly.
    EXPECT_EQ(InstallerArguments(u"C:\\p.msi", u"", true),
              u"/i \"C:\\p.msi\" REINSTALL=ALL REINSTALLMODE=vomus");
}

}  // namespace
}  // namespace olvex::setup::package
