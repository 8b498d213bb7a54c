/*
 * Checks the logger against a recording host that keeps written files and shown boxes. It covers
 * which calls reach the log or a box at each log and display level, the frame that Open and Close
 * write, forced and direct writes, messages dropped while a box is up, and how ReportMessage turns
 * several entries into log lines and one box. Each check builds a fresh Fixture, so levels and
 * files never carry over.
 */
#include "setup/core/setup_logger.h"

#include <gtest/gtest.h>

#include "setup/core/setup_test_support.h"

namespace olvex::setup {
namespace {

using testing::RecordingHost;
using testing::Utf8;

// Every expected line begins with this, so the host's clock text must equal it for lines to
// compare exactly.
constexpr char kTime[] = "Monday, 1 January 2024, 10:00:00";

// Builds a line as the logger writes it: Line("25005", "x") is the time followed by " (25005) x".
std::string Line(const char* id, const std::string& text) {
    return std::string(kTime) + " (" + id + ") " + text;
}

// logger is declared after host, so host exists when logger is built on it.
struct Fixture {
    RecordingHost host;
    SetupLogger logger{host};
    std::vector<std::string> lines() const { return host.Lines(logger.path()); }
    // Boxes come back as UTF-8 so they compare with narrow expected strings.
    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : host.boxes) {
            texts.push_back(Utf8(box));
        }
        return texts;
    }
};

TEST(SetupLoggerTest, LevelMatrixWithExactTexts) {
    enum class Call { kError, kErrorNoCode, kWarning, kInfo, kInfoInt, kInfoValue, kInfoText };
    const auto invoke = [](SetupLogger& logger, Call call) {
        switch (call) {
            case Call::kError:
                logger.Error(msg::kNothingToInstall, 9005);
                break;
            case Call::kErrorNoCode:
                logger.Error(msg::kNothingToInstall, 0);
                break;
            case Call::kWarning:
                // Message 0 has no text of its own: the argument becomes the text and the written
                // id is 00000.
                logger.Warning(0, 9019, std::u16string_view(u"C:\\Suite"));
                break;
            case Call::kInfo:
                logger.Info(msg::kInstallJob);
                break;
            case Call::kInfoInt:
                logger.InfoInt(msg::kInstallJob, -5);
                break;
            case Call::kInfoValue:
                // The value is written unsigned: 0x80004005 appears as 2147500037.
                logger.InfoValue(msg::kComLibraryFailed, 0x80004005u);
                break;
            case Call::kInfoText:
                // The last argument replaces the message text while its id stays; the middle one
                // is the value.
                logger.InfoText(msg::kInstallJob, u"abc", std::u16string_view(u"Own text"));
                break;
        }
    };
    const std::string error =
        "Error E9005: This setup package holds no program that can be installed.";
    struct Case {
        Call call;
        int32_t log_level;
        int32_t display_level;
        std::vector<std::string> lines;
        std::vector<std::string> boxes;
    };
    // Read across the rows: an Error passes from level 1, a Warning from 2 and Info from 3, and
    // code 0 drops the "Error E" prefix.
    const Case cases[] = {
        {Call::kError, 1, 1, {Line("25005", error)}, {error}},
        {Call::kError, 0, 1, {}, {error}},
        {Call::kError, 1, 0, {Line("25005", error)}, {}},
        {Call::kErrorNoCode,
         3,
         0,
         {Line("25005", "This setup package holds no program that can be installed.")},
         {}},
        {Call::kWarning, 1, 1, {}, {}},
        {Call::kWarning,
         2,
         2,
         {Line("00000", "Warning W9019: C:\\Suite")},
         {"Warning W9019: C:\\Suite"}},
        {Call::kInfo, 2, 2, {}, {}},
        {Call::kInfo, 3, 2, {Line("25546", "Install")}, {}},
        {Call::kInfo, 0, 3, {}, {"Install"}},
        {Call::kInfoInt, 3, 0, {Line("25546", "Install - Value = -5")}, {}},
        {Call::kInfoValue,
         4,
         4,
         {Line("25003", "Setup could not start the COM library. - Value = 2147500037")},
         {"Setup could not start the COM library. - Value = 2147500037"}},
        {Call::kInfoText,
         3,
         3,
         {Line("25546", "Own text - Value = abc")},
         {"Own text - Value = abc"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.logger.SetLogLevel(c.log_level);
        f.logger.SetDisplayLevel(c.display_level);
        invoke(f.logger, c.call);
        const std::string label = "call " + std::to_string(static_cast<int>(c.call)) + " log " +
                                  std::to_string(c.log_level) + " display " +
                                  std::to_string(c.display_level);
        EXPECT_EQ(f.lines(), c.lines) << label;
        EXPECT_EQ(f.boxes(), c.boxes) << label;
    }
}

TEST(SetupLoggerTest, OpenAndCloseWriteTheLogsFrame) {
    Fixture f;
    f.host.files[u"C:\\trombolog.txt"] = "old run\r\n";
    // With true the old content is replaced: "old run" is gone from the expected file.
    f.logger.Open(u"C:\\trombolog.txt", true);
    f.logger.Close(9044);
    EXPECT_EQ(f.logger.path(), u"C:\\trombolog.txt");
    // Open writes the start line and the command line; Close writes the finish line with its code
    // as the value, then the separator.
    EXPECT_EQ(f.host.files[u"C:\\trombolog.txt"],
              Line("25501", "Setup started") + "\r\n" + Line("00000", "Tramlet.exe /x") + "\r\n" +
                  Line("25502", "Setup finished - Value = 9044") + "\r\n" +
                  "\r\n+++ --- +++ --- +++\r\n\r\n");
    // The opening and closing lines never reach a box, even at level 4.
    EXPECT_TRUE(f.host.boxes.empty());

    Fixture shown;
    shown.logger.SetDisplayLevel(4);
    // An empty path makes the logger fall back to a default path of its own.
    shown.logger.Open(u"", false);
    shown.logger.Close(0);
    EXPECT_EQ(shown.logger.path(), u"C:\\xjlog.txt");
    // Three lines, then the separator between blank lines.
    EXPECT_EQ(shown.lines().size(), 6u);
    EXPECT_TRUE(shown.host.boxes.empty());

    // A second Open without a path keeps the file and, unasked, its lines.
    shown.logger.Open(u"", false);
    // Two more lines: the start and command lines again.
    EXPECT_EQ(shown.lines().size(), 8u);
}

TEST(SetupLoggerTest, BelowLogLevelThreeOpenAndCloseWriteNothing) {
    Fixture f;
    f.logger.SetLogLevel(2);
    f.host.files[u"C:\\trombolog.txt"] = "kept\r\n";
    f.logger.Open(u"C:\\trombolog.txt", true);
    f.logger.Info(msg::kInstallJob);
    f.logger.Warning(msg::kInstallJob, 9019);
    f.logger.Close(5);
    EXPECT_EQ(f.logger.path(), u"C:\\trombolog.txt");
    // Below level 3, Open neither emptied the file nor wrote its lines, so only the warning was
    // added.
    EXPECT_EQ(f.host.files[u"C:\\trombolog.txt"],
              "kept\r\n" + Line("25546", "Warning W9019: Install") + "\r\n");

    // Forced, they write what their own levels allow: the command line and
    // the separator, not the information lines.
    f.logger.Open(u"", false, true);
    f.logger.Close(5, true);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"kept", Line("25546", "Warning W9019: Install"),
                                                   Line("00000", "Tramlet.exe /x"), "",
                                                   "+++ --- +++ --- +++", ""}));
}

TEST(SetupLoggerTest, DirectWritesTakeEffectAtLevelFourOrForced) {
    Fixture f;
    // At the default levels (log 3, display 2) none of these direct calls writes or shows
    // anything.
    f.logger.WriteLine(u"line", 7);
    f.logger.WriteWide(u"wide");
    f.logger.WriteRaw("raw");
    f.logger.ShowBox(u"box");
    EXPECT_TRUE(f.host.files.empty());
    EXPECT_TRUE(f.host.boxes.empty());

    f.logger.SetLogLevel(0);
    f.logger.SetDisplayLevel(0);
    // The third argument forces the write past level 0; the id is padded to five digits.
    f.logger.WriteLine(u"line", 7, true);
    f.logger.WriteWide(u"w\u00e9de", true);
    f.logger.WriteRaw("raw\r\n", true);
    f.logger.ShowBox(u"box", true);
    // WriteWide narrows the non-ASCII character to '?' and, like WriteRaw, adds no line end, so
    // their texts run together.
    EXPECT_EQ(f.host.files[f.logger.path()], Line("00007", "line") + "\r\nw?deraw\r\n");
    EXPECT_EQ(f.boxes(), std::vector<std::string>{"box"});

    Fixture four;
    four.logger.SetLogLevel(4);
    four.logger.SetDisplayLevel(4);
    // An id wider than five digits is written whole.
    four.logger.WriteLine(u"line", 123456);
    four.logger.ShowBox(u"box");
    EXPECT_EQ(four.lines(), std::vector<std::string>{Line("123456", "line")});
    EXPECT_EQ(four.boxes(), std::vector<std::string>{"box"});
}

TEST(SetupLoggerTest, MissingStringsAndOverLongClockTexts) {
    Fixture f;
    f.logger.SetDisplayLevel(4);
    // Id 31999 has no string: neither call writes or shows anything, even at display level 4.
    f.logger.Error(31999, 9002);
    f.logger.Info(31999);
    EXPECT_TRUE(f.host.files.empty());
    EXPECT_TRUE(f.host.boxes.empty());

    // The head of the line is cut to 255 characters, so a 300-character clock text leaves none of
    // the id part before the message.
    f.host.time_text = std::u16string(300, u't');
    f.logger.Info(msg::kInstallJob);
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(255, 't') + "Install");
}

TEST(SetupLoggerTest, LevelsOutsideZeroToFourAreIgnored) {
    Fixture f;
    // Setters return the previous level, so the first calls show the defaults of 3 and 2; a level
    // outside 0 to 4 changes nothing.
    EXPECT_EQ(f.logger.SetLogLevel(4), 3);
    EXPECT_EQ(f.logger.SetLogLevel(5), 4);
    EXPECT_EQ(f.logger.SetLogLevel(-1), 4);
    EXPECT_EQ(f.logger.log_level(), 4);
    EXPECT_EQ(f.logger.SetDisplayLevel(0), 2);
    EXPECT_EQ(f.logger.SetDisplayLevel(-7), 0);
    EXPECT_EQ(f.logger.display_level(), 0);
}

TEST(SetupLoggerTest, AMessageWrittenWhileABoxIsShownIsDropped) {
    Fixture f;
    f.logger.SetDisplayLevel(1);
    int nested = 0;
    f.host.on_box = [&] {
        // A message box runs a message loop; a message written from it must
        // not show another box or write in the middle of the first.
        ++nested;
        f.logger.Error(msg::kRichEditNotLoaded, 9008);
        f.logger.Info(msg::kInstallJob);
    };
    // The first error is logged and its box shown; the nested calls in the callback add no line
    // and no box.
    f.logger.Error(msg::kNothingToInstall, 9005);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(f.lines().size(), 1u);
    EXPECT_EQ(f.host.boxes.size(), 1u);

    // The flag is free again afterwards.
    f.host.on_box = nullptr;
    // Without the callback the error is logged again, so the flag was freed when the box closed.
    f.logger.Error(msg::kRichEditNotLoaded, 9008);
    EXPECT_EQ(f.lines().size(), 2u);
}

TEST(SetupLoggerTest, ReportMessageWritesOneLinePerEntryAndOneBox) {
    Fixture f;
    f.logger.SetLogLevel(3);
    f.logger.SetDisplayLevel(3);
    const MessageEntry entries[] = {{msg::kOtherUsersLoggedOn, std::nullopt, 2},
                                    {msg::kAskOthersToLogOff, std::nullopt, 0}};
    // Kinds 1 and 1 with code 9007 give each entry its own log line with the prefix, while the
    // single box joins the texts with a blank line and carries the prefix once.
    ReportMessage(f.logger, 1, 1, 9007, entries);
    EXPECT_EQ(f.lines(),
              (std::vector<std::string>{
                  Line("25009", "Error E9007: Other users are logged on to this computer."),
                  Line("25010", "Error E9007: Ask them to log off, then run setup again.")}));
    EXPECT_EQ(f.boxes(), std::vector<std::string>{
                             "Error E9007: Other users are logged on to this computer.\r\n\r\n"
                             "Ask them to log off, then run setup again."});
    // ReportMessage leaves the logger's levels as they were.
    EXPECT_EQ(f.logger.log_level(), 3);
    EXPECT_EQ(f.logger.display_level(), 3);

    // Information with a code carries it as the value; arguments fill "%s".
    Fixture info;
    const MessageEntry path[] = {{msg::kDestinationRefused, std::u16string(u"C:\\"), 0}};
    // Kind 3 is information: code 6 becomes the value and the argument fills the message's "%s".
    ReportMessage(info.logger, 3, 3, 6, path);
    EXPECT_EQ(info.lines(),
              std::vector<std::string>{Line(
                  "25025", "The folder cannot be used for the installation: C:\\ - Value = 6")});
    EXPECT_TRUE(info.host.boxes.empty());  // display level 2
}

TEST(SetupLoggerTest, ReportMessageByKinds) {
    // Display kind 2 at display level 1: the log only.
    Fixture warning;
    warning.logger.SetDisplayLevel(1);
    const MessageEntry name[] = {
        {msg::kInstallFilesMissing, std::u16string(u"Kelvan Gorsewatch"), 0}};
    // Kind 2 gives the "Warning W" prefix; display level 1 keeps it out of a box.
    ReportMessage(warning.logger, 2, 2, 9024, name);
    EXPECT_EQ(
        warning.lines(),
        std::vector<std::string>{Line(
            "25029",
            "Warning W9024: Setup could not find the installation files of Kelvan Gorsewatch.")});
    EXPECT_TRUE(warning.host.boxes.empty());

    // Log kind 0: the box alone; id 0 takes the argument as the text.
    Fixture box;
    const MessageEntry entries[] = {{0, std::u16string(u"First"), 1},
                                    {msg::kDestinationAdvice, std::nullopt, 0}};
    // Log kind 0 writes no file, while display kind 1 still shows the box at the default display
    // level.
    ReportMessage(box.logger, 0, 1, 0, entries);
    EXPECT_TRUE(box.host.files.empty());
    ASSERT_EQ(box.host.boxes.size(), 1u);
    EXPECT_EQ(Utf8(box.host.boxes[0]).substr(0, 7), "First\r\n");
}

TEST(SetupLoggerTest, ArgumentsAreNeverFormats) {
    Fixture f;
    // A string for id 30000 that holds several format markers.
    f.host.strings[30000] = u"A %s B %d C %s %%";
    const MessageEntry entries[] = {{30000, std::u16string(u"x%s%d%n"), 0}};
    ReportMessage(f.logger, 3, 0, 0, entries);
    // Only the first "%s" takes the argument, inserted as written; the argument's own markers and
    // the string's others stay unchanged.
    EXPECT_EQ(f.lines(), std::vector<std::string>{Line("30000", "A x%s%d%n B %d C %s %%")});
}

}  // namespace
}  // namespace olvex::setup
