/*
 * Tests the splitting of a raw command line into arguments and the skipping of the program name in
 * front of them. The cases cover how quotes, backslashes and blanks become argument text, the cap
 * on how many arguments are kept, and how an argument past the length limit is flagged as refused
 * while the arguments around it keep their places.
 */
#include "setup/core/command_line.h"

#include <gtest/gtest.h>

#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

// Flattens a split into its texts so a case is checked with one vector comparison. It also fails
// the test if any argument is flagged refused, so every row of the table must be a line the
// splitter accepts whole.
std::vector<std::u16string> Texts(const ArgumentList& list) {
    std::vector<std::u16string> texts;
    for (const Argument& argument : list.arguments) {
        EXPECT_FALSE(argument.refused);
        texts.push_back(argument.text);
    }
    return texts;
}

TEST(SplitCommandLineTest, QuotesBackslashesAndBlanks) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> arguments;
    };
    // Each row pairs a command line with the arguments expected from it. For example, in
    // "\"C:\\Program Files\\\" /u" the backslash turns the would-be closing quote into a literal
    // quote, so the run stays open and takes " /u" into the same single argument.
    const Case cases[] = {
        {u"", {}},
        {u" \t  ", {}},
        {u"/i /u", {u"/i", u"/u"}},
        {u"\t/Silent\t\t/NoReboot ", {u"/Silent", u"/NoReboot"}},
        {u"/Path=\"C:\\Program Files\\My Suite\"", {u"/Path=C:\\Program Files\\My Suite"}},
        {u"\"/Path=C:\\a b\" x", {u"/Path=C:\\a b", u"x"}},
        // Empty arguments are dropped.
        {u"a \"\" b", {u"a", u"b"}},
        {u"\"\"", {}},
        // Two quotes inside a run give one and end the run.
        {u"\"a\"\"b c\"", {u"a\"b", u"c"}},
        // A backslash before a quote gives the quote; others stay.
        {u"a\\\"b", {u"a\"b"}},
        {u"C:\\dir\\\\ x", {u"C:\\dir\\\\", u"x"}},
        {u"\"C:\\Program Files\\\" /u", {u"C:\\Program Files\" /u"}},
        {u"\"unfinished run", {u"unfinished run"}},
        {u"\u00e9t\u00e9 \u65e5\u672c", {u"\u00e9t\u00e9", u"\u65e5\u672c"}},
    };
    for (const Case& c : cases) {
        // The input is streamed as UTF-8 so that a failing row names the command line it came
        // from.
        EXPECT_EQ(Texts(SplitCommandLine(c.text)), c.arguments) << ToUtf8(c.text);
    }
}

TEST(SplitCommandLineTest, TakesAtMost256Arguments) {
    std::u16string text;
    // Builds 300 arguments, a0 to a299. Only the first 256 survive, in order: the list ends at
    // a255 and the rest are dropped without a refusal.
    for (int i = 0; i < 300; ++i) {
        text += u"a" + DecimalText(i) + u" ";
    }
    const ArgumentList list = SplitCommandLine(text);
    ASSERT_EQ(list.count(), kMaxArguments);
    EXPECT_EQ(list.arguments.front().text, u"a0");
    EXPECT_EQ(list.arguments.back().text, u"a255");
}

TEST(SplitCommandLineTest, RefusesAnOverLongArgumentWholeAndKeepsTheOthers) {
    // "/Path=C:\\" is 9 characters (6 for /Path= and 3 for C:\), so padding with
    // kMaxArgumentLength - 9 letters lands exactly on the limit, which is still accepted.
    const std::u16string fits = u"/Path=C:\\" + std::u16string(kMaxArgumentLength - 9, u'a');
    ASSERT_EQ(fits.size(), kMaxArgumentLength);
    const ArgumentList accepted = SplitCommandLine(u"/i " + fits + u" /u");
    ASSERT_EQ(accepted.count(), 3u);
    EXPECT_FALSE(accepted.arguments[1].refused);
    EXPECT_EQ(accepted.arguments[1].text, fits);

    // One character more, partly inside quotes: refused, never cut to size.
    const std::u16string too_long =
        u"/Path=\"C:\\" + std::u16string(kMaxArgumentLength - 8, u'b') + u"\"";
    // With its quotes removed this argument is 6 + 3 + (kMaxArgumentLength - 8) characters, one
    // over the limit. The quotes themselves do not count toward the length.
    ArgumentList list = SplitCommandLine(u"/i " + too_long + u" /u");
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.arguments[0].text, u"/i");
    // The refused argument keeps its slot, so /u is still third. Its stored text is shorter than
    // the limit and begins with /Path=.
    EXPECT_TRUE(list.arguments[1].refused);
    EXPECT_LT(list.arguments[1].text.size(), kMaxArgumentLength);
    EXPECT_EQ(list.arguments[1].text.substr(0, 6), u"/Path=");
    EXPECT_EQ(list.arguments[2].text, u"/u");

    // Freeing the list empties it in place, leaving a count of zero.
    FreeArgumentList(list);
    EXPECT_EQ(list.count(), 0u);
}

// The first token is removed, whether quoted or bare, together with the blanks after it. The rest
// is returned unsplit, so later quotes such as those of /v"X=1" are kept. An unclosed quote around
// the name swallows the whole line, giving empty text.
TEST(SplitCommandLineTest, SkipsTheProgramName) {
    EXPECT_EQ(SkipProgramName(u"\"C:\\a b\\Tramlet.exe\" /i /u"), u"/i /u");
    EXPECT_EQ(SkipProgramName(u"Tramlet.exe \t /Silent"), u"/Silent");
    EXPECT_EQ(SkipProgramName(u"Tramlet.exe"), u"");
    EXPECT_EQ(SkipProgramName(u"\"unfinished"), u"");
    EXPECT_EQ(SkipProgramName(u""), u"");
    // The bootstrapper's: its /v argument keeps its quotes.
    EXPECT_EQ(SkipProgramName(u"\"C:\\a b\\Gorsewatch.exe\"  /v\"X=1\""), u"/v\"X=1\"");
    EXPECT_EQ(SkipProgramName(u"Gorsewatch.exe /v\"X=1\""), u"/v\"X=1\"");
}

}  // namespace
}  // namespace olvex::setup
