/*
 * Tests for the updater's plain-text rules: the Pellory command line, the updater settings file,
 * the channel address file and the startup decision built from all three. Each test runs a table
 * of cases and checks every field, with SCOPED_TRACE naming the failing case. The settings tests
 * pin down a parse-format round trip. The channel tests feed the same text whole and in pieces
 * through OversizedSettingsReader into ApplyChannelUrlsText, and expect the same addresses each
 * time. The startup table fixes `now` and moves only the last update time, the options and the
 * procedure, so each day boundary shows as a difference of one second.
 */
#include "client/update/updater_options.h"

#include <gtest/gtest.h>

#include "client/common/oversized_settings.h"

namespace olvex {
namespace {

// Options match without regard to case, after either "-" or "/", and as a prefix of the word
// ("-autoupdatenow" sets autoupdate). A bare "/", a doubled "//" and a shortened "-auto" are all
// invalid.
TEST(PelloryCommandLineTest, OptionsAndInvalidWords) {
    struct Case {
        std::vector<std::string> parameters;
        bool autoupdate, installupdate, noninteractive, invalid;
    };
    // The invalid flag depends on order. "/unknown" before "/autoupdate" is flagged, but after it
    // is not. A plain word after an option is flagged, while "word" followed by "" is not.
    const Case cases[] = {
        {{}, false, false, false, false},
        {{"-autoupdate"}, true, false, false, false},
        {{"/AutoUpdate"}, true, false, false, false},
        // A flag that goes on after the word still counts.
        {{"-autoupdatenow"}, true, false, false, false},
        {{"/installupdate"}, false, true, false, false},
        {{"/NONINTERACTIVE"}, false, false, true, false},
        {{"/installupdate", "-noninteractive"}, false, true, true, false},
        {{"word"}, false, false, false, true},
        {{"/unknown"}, false, false, false, true},
        {{"/"}, false, false, false, true},
        {{"-auto"}, false, false, false, true},
        {{"/autoupdate", "/unknown"}, true, false, false, false},
        {{"/unknown", "/autoupdate"}, true, false, false, true},
        // A plain word after an option is still invalid; an empty one is not.
        {{"/autoupdate", "word"}, true, false, false, true},
        {{"word", ""}, false, false, false, false},
        {{"", "/unknown"}, false, false, false, true},
        {{"//autoupdate"}, false, false, false, true},
    };
    // All four flags are checked for every case, so a parameter that sets an extra flag fails here
    // too.
    for (const Case& c : cases) {
        const PelloryCommandLine parsed = ParsePelloryCommandLine(c.parameters);
        SCOPED_TRACE(::testing::PrintToString(c.parameters));
        EXPECT_EQ(parsed.autoupdate, c.autoupdate);
        EXPECT_EQ(parsed.installupdate, c.installupdate);
        EXPECT_EQ(parsed.noninteractive, c.noninteractive);
        EXPECT_EQ(parsed.invalid, c.invalid);
    }
}

// An empty text gives the defaults kNotifyFirst and 0. An updateproc outside the known values (7,
// 12) or with a blank after "=" keeps the default. Trailing blanks and "\r" are dropped before a
// value is read.
TEST(UpdaterSettingsTest, ReadsBothKeys) {
    struct Case {
        const char* text;
        UpdateProcedure procedure;
        std::int64_t last_update;
    };
    // The cases read lastupdate as a signed 64-bit number up to its first non-digit. "123abc"
    // gives 123, "x" gives 0, and a number too large for 64 bits stops at INT64_MAX
    // (9223372036854775807) instead of wrapping.
    const Case cases[] = {
        {"", UpdateProcedure::kNotifyFirst, 0},
        {"updateproc=1\nlastupdate=1700000000\n", UpdateProcedure::kInstallAutomatically,
         1700000000},
        {"updateproc=3  \r\nlastupdate=42  \r\n", UpdateProcedure::kManualOnly, 42},
        {"updateproc=7\n", UpdateProcedure::kNotifyFirst, 0},
        {"updateproc=12\n", UpdateProcedure::kNotifyFirst, 0},
        {"updateproc= 1\n", UpdateProcedure::kNotifyFirst, 0},
        // Beyond 32 bits, and read as far as it is a number.
        {"lastupdate=4102444800\n", UpdateProcedure::kNotifyFirst, 4102444800},
        {"lastupdate=123abc\n", UpdateProcedure::kNotifyFirst, 123},
        {"lastupdate=-5\n", UpdateProcedure::kNotifyFirst, -5},
        {"lastupdate=x\n", UpdateProcedure::kNotifyFirst, 0},
        {"lastupdate=99999999999999999999999\n", UpdateProcedure::kNotifyFirst,
         9223372036854775807},
        // A line naming both keys is a "lastupdate" line; no "=" reads the line.
        {"lastupdate updateproc=3\n", UpdateProcedure::kNotifyFirst, 3},
        {"updateproc\nlastupdate\n", UpdateProcedure::kNotifyFirst, 0},
        // The later line wins.
        {"updateproc=1\nupdateproc=3\n", UpdateProcedure::kManualOnly, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const UpdaterSettings settings = ParseUpdaterSettings(c.text);
        EXPECT_EQ(settings.procedure, c.procedure);
        EXPECT_EQ(settings.last_update, c.last_update);
    }
}

// 4102444800 needs more than 32 bits, so the round trip shows that formatting keeps the full
// 64-bit time. The procedure is written as its number, 3 for kManualOnly.
TEST(UpdaterSettingsTest, WritesWhatItReads) {
    const UpdaterSettings settings{UpdateProcedure::kManualOnly, 4102444800};
    EXPECT_EQ(FormatUpdaterSettings(settings), "updateproc=3\nlastupdate=4102444800\n");
    EXPECT_EQ(ParseUpdaterSettings(FormatUpdaterSettings(settings)), settings);
}

// An empty text yields no result at all (nullopt). Trailing blanks and "\r" are cut from each
// address, and an address may itself hold "=", since only the first "=" splits key from value.
TEST(ChannelUrlsTest, KeysByLine) {
    EXPECT_FALSE(ParseChannelUrls(""));
    const auto all = ParseChannelUrls(
        "coreurl=http://127.0.0.1:8000/core/qzmaster.dat  \r\n"
        "progurl=http://127.0.0.1:8000/prog/qzmaster.dat\r\n"
        "tromburl=http://127.0.0.1:8000/suite/a=b\r\n");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->core, "http://127.0.0.1:8000/core/qzmaster.dat");
    EXPECT_EQ(all->program, "http://127.0.0.1:8000/prog/qzmaster.dat");
    EXPECT_EQ(all->suite, "http://127.0.0.1:8000/suite/a=b");

    // Only "coreurl": the program's address stays empty.
    const auto core_only = ParseChannelUrls("coreurl=http://x/qzmaster.dat\n");
    ASSERT_TRUE(core_only);
    EXPECT_EQ(core_only->program, "");

    // The first key in the order core, program, suite decides a line.
    const auto mixed = ParseChannelUrls("progurl=coreurl\nx\n");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->core, "coreurl");
    EXPECT_EQ(mixed->program, "");

    // A file with lines but no key: every address empty, not the defaults.
    EXPECT_EQ(ParseChannelUrls("\n"), ChannelUrls{});

    // The suite's channel is left out only by a file that names addresses
    // but none for the suite (the README's example).
    EXPECT_TRUE(ChecksSuiteChannel(std::nullopt));
    EXPECT_TRUE(ChecksSuiteChannel(all));
    EXPECT_FALSE(ChecksSuiteChannel(ParseChannelUrls("coreurl=a\nprogurl=b\n")));
    // A suite address of only a blank counts as none, so the suite channel stays unchecked, as
    // when the key is absent.
    EXPECT_FALSE(ChecksSuiteChannel(ParseChannelUrls("coreurl=a\nprogurl=b\ntromburl= \n")));
}

// An address followed by binary bytes, or with a blank inside, is refused
// with the key and the file named and the address itself left out.
TEST(ChannelUrlsTest, AnAddressWithBytesNoAddressHoldsIsRefused) {
    // The bytes after the address on the same line stay part of the value, which is why the core
    // address is refused while the program address on the next line passes.
    const auto urls = ParseChannelUrls(
        "coreurl=http://h/core/qzmaster.dat\x01\x02\xff\xfe\r\nprogurl=http://h/prog/"
        "qzmaster.dat\r\n");
    ASSERT_TRUE(urls);
    EXPECT_EQ(ChannelAddressRefusal("coreurl", "updateurls.ini", urls->core),
              "coreurl in updateurls.ini is refused: the address holds blanks, control "
              "characters or other bytes no web address holds");
    EXPECT_EQ(ChannelAddressRefusal("progurl", "updateurls.ini", urls->program), "");
    // A blank, a tab, a byte above 0x7f and the byte 0x7f are each refused. The message starts
    // with the key and file, and never contains the address.
    for (const std::string& address : {std::string("http://h/a b"), std::string("http://h/\t"),
                                       std::string("http://h/caf\xe9"), std::string("\x7f")}) {
        const std::string refusal = ChannelAddressRefusal("tromburl", "URLs.ini", address);
        EXPECT_EQ(refusal.rfind("tromburl in URLs.ini is refused", 0), 0u) << address;
        EXPECT_EQ(refusal.find(address), std::string::npos);
    }
    // No address is no refusal: the missing key has its own message.
    EXPECT_EQ(ChannelAddressRefusal("coreurl", "updateurls.ini", ""), "");
}

// A swollen "updateurls.ini" read in pieces, line by line: whatever the
// pieces, the addresses are those of the whole file; a line too long to be a
// setting (junk without line ends) names nothing, even with a key in it.
TEST(ChannelUrlsTest, AnOversizedFileReadInPiecesKeepsItsAddresses) {
    // The expected result holds only the first core and program addresses and the final suite
    // address. The core key buried after 5000 junk bytes and the suite key after an over-long line
    // change nothing.
    std::string text =
        "coreurl=http://h/core/qzmaster.dat\r\nprogurl=http://h/prog/qzmaster.dat\r\n";
    text += std::string(5000, 'j') + "coreurl=http://evil/qzmaster.dat" + std::string(100, 'j') +
            "\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "junk line " + std::to_string(i) + "\r\n";
    // This line is one byte longer than kMaxSettingsLineBytes before its key appears, so the whole
    // line is dropped.
    text += std::string(kMaxSettingsLineBytes + 1, 'x') + "tromburl=http://evil/s\n";
    text += "tromburl=http://h/suite/qzmaster.dat";  // a last line without its end
    // The piece sizes 1, 7, 4096 and the whole text split lines and "\r\n" pairs at every kind of
    // boundary. Each must give the same addresses.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, text.size()}) {
        SCOPED_TRACE(piece);
        ChannelUrls urls;
        OversizedSettingsReader reader(
            [&](std::string_view line) { ApplyChannelUrlsText(line, urls); });
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.Feed(std::string_view(text).substr(at, piece));
        // Finish hands over the last line, which has no line end. Without it the suite address
        // would stay empty.
        reader.Finish();
        EXPECT_EQ(urls, (ChannelUrls{"http://h/core/qzmaster.dat", "http://h/prog/qzmaster.dat",
                                     "http://h/suite/qzmaster.dat"}));
    }
}

// The cases fix the rules. With autoupdate, an update is due once at least kSecondsPerDay has
// passed, so exactly a day is due and a day less one second is not. A last update of 0, one in the
// future or INT64_MIN also counts as due. A due update follows the procedure: 1 gives a silent
// update, 2 a prompted one, 3 nothing. Noninteractive forces a silent update even within a day.
// Installupdate maps procedure 1 to kAutoApply, 2 to a prompt and 3 to nothing, until a day has
// passed.
TEST(StartupDecisionTest, ModesByOptionsClockAndProcedure) {
    constexpr std::int64_t now = 1800000000;
    const PelloryCommandLine none;
    PelloryCommandLine autoupdate;
    autoupdate.autoupdate = true;
    PelloryCommandLine install;
    install.installupdate = true;
    PelloryCommandLine noninteractive;
    noninteractive.noninteractive = true;
    PelloryCommandLine auto_and_noninteractive = autoupdate;
    auto_and_noninteractive.noninteractive = true;
    struct Case {
        const char* name;
        PelloryCommandLine command_line;
        std::int64_t last_update;
        UpdateProcedure procedure;
        StartupAction action;
    };
    const auto notify = UpdateProcedure::kNotifyFirst;
    const Case cases[] = {
        {"no option", none, 0, notify, StartupAction::kShowMainDialog},
        {"auto within a day", autoupdate, now - 3600, notify, StartupAction::kNothing},
        {"auto one second short", autoupdate, now - kSecondsPerDay + 1, notify,
         StartupAction::kNothing},
        {"auto after exactly a day", autoupdate, now - kSecondsPerDay, notify,
         StartupAction::kPromptedUpdate},
        {"auto after 25 h, procedure 1", autoupdate, now - 25 * 3600,
         UpdateProcedure::kInstallAutomatically, StartupAction::kSilentUpdate},
        {"auto after 25 h, procedure 2", autoupdate, now - 25 * 3600, notify,
         StartupAction::kPromptedUpdate},
        {"auto after 25 h, procedure 3", autoupdate, now - 25 * 3600, UpdateProcedure::kManualOnly,
         StartupAction::kNothing},
        {"auto never updated, procedure 3", autoupdate, 0, UpdateProcedure::kManualOnly,
         StartupAction::kNothing},
        {"auto never updated, procedure 1", autoupdate, 0, UpdateProcedure::kInstallAutomatically,
         StartupAction::kSilentUpdate},
        {"auto, last update in the future, procedure 1", autoupdate, now + 3600,
         UpdateProcedure::kInstallAutomatically, StartupAction::kSilentUpdate},
        {"auto, last update in the future, procedure 3", autoupdate, now + 3600,
         UpdateProcedure::kManualOnly, StartupAction::kNothing},
        {"auto within a day, procedure 1", autoupdate, now - 3600,
         UpdateProcedure::kInstallAutomatically, StartupAction::kNothing},
        {"noninteractive and auto, procedure 3", auto_and_noninteractive, now - 10,
         UpdateProcedure::kManualOnly, StartupAction::kSilentUpdate},
        {"noninteractive within a day", noninteractive, now - 10, UpdateProcedure::kManualOnly,
         StartupAction::kSilentUpdate},
        {"install, procedure 1", install, now - 10, UpdateProcedure::kInstallAutomatically,
         StartupAction::kAutoApply},
        {"install, procedure 2", install, now - 10, notify, StartupAction::kPromptedUpdate},
        {"install, procedure 3", install, now - 10, UpdateProcedure::kManualOnly,
         StartupAction::kNothing},
        {"install after a day", install, now - 2 * kSecondsPerDay, UpdateProcedure::kManualOnly,
         StartupAction::kSilentUpdate},
        {"oldest time", autoupdate, INT64_MIN, notify, StartupAction::kPromptedUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartupDecision decision =
            DecideStartup(c.command_line, now, UpdaterSettings{c.procedure, c.last_update});
        EXPECT_EQ(decision.action, c.action);
        // records_update must be true exactly when some update action is taken, meaning neither
        // the main dialog nor nothing.
        EXPECT_EQ(decision.records_update, c.action != StartupAction::kShowMainDialog &&
                                               c.action != StartupAction::kNothing);
    }
}

}  // namespace
}  // namespace olvex
