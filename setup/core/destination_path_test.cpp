/*
 * Tests the destination check against a hand-built machine, with no system calls involved. The
 * machine has fixed reference folders, a drive-type table, macro expansion, short- and long-name
 * tables and a Latin-1 ANSI round trip. The tables pair folder texts with the refusal code
 * expected, which shows which fault wins when several apply. Other tests cover the folder as
 * recorded, agreement with Windows' full path, the two length limits, the other-product check and
 * the logging of a refusal.
 */
#include "setup/core/destination_path.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "setup/core/setup_test_support.h"

namespace olvex::setup {
namespace {

// A machine like the product's own platform: Windows in C:\WINDOWS, the
// profiles under "Documents and Settings", a CD-ROM drive D:, a removable
// drive E: and no drive Q:.
DestinationContext MachineContext() {
    DestinationContext context;
    context.windows_folder = u"C:\\WINDOWS";
    context.program_files_folder = u"C:\\Program Files";
    // This folder is left with its macro, so "C:\Documents and Settings\All Users\Suite" below can
    // only be matched once the comparison's lookups expand %SystemDrive% to C:.
    context.common_documents_folder = u"%SystemDrive%\\Documents and Settings";
    context.user_documents_folder = u"C:\\Documents and Settings\\Tom\\My Documents";
    // FoldCase makes the letter case-insensitive. Only C gives kDriveFixed, so D:, E: and Q: are
    // all refused as not local and fixed.
    context.drive_type = [](char16_t letter) -> uint32_t {
        switch (FoldCase(letter)) {
            case u'c':
                return kDriveFixed;
            case u'd':
                return 5;
            case u'e':
                return 2;
            default:
                return 1;
        }
    };
    // Each occurrence of the two macros is replaced, searching again from the start after each
    // replacement. Any other macro comes back unchanged.
    context.lookups.expand = [](std::u16string_view text) -> std::optional<std::u16string> {
        std::u16string out(text);
        for (const auto& [macro, value] :
             {std::pair<std::u16string, std::u16string>{u"%SystemDrive%", u"C:"},
              {u"%ProgramFiles%", u"C:\\Program Files"}}) {
            for (size_t at = out.find(macro); at != std::u16string::npos; at = out.find(macro)) {
                out.replace(at, macro.size(), value);
            }
        }
        return out;
    };
    // Gives the comparison the 8.3 spelling of the two long folders, matched as a case-insensitive
    // prefix, so a reference can be matched however the path spells it.
    context.lookups.short_form = [](std::u16string_view text) -> std::optional<std::u16string> {
        const std::pair<std::u16string, std::u16string> known[] = {
            {u"C:\\Program Files", u"C:\\PROGRA~1"},
            {u"C:\\Documents and Settings", u"C:\\DOCUME~1"},
        };
        for (const auto& [long_form, short_form] : known) {
            if (StartsWithNoCase(text, long_form)) {
                return short_form + std::u16string(text.substr(long_form.size()));
            }
        }
        return std::u16string(text);
    };
    // Short names of existing folders in their long form.
    context.long_form = [](std::u16string_view text) -> std::optional<std::u16string> {
        const std::pair<std::u16string, std::u16string> known[] = {
            {u"C:\\PROGRA~1", u"C:\\Program Files"},
            {u"C:\\DOCUME~1", u"C:\\Documents and Settings"},
        };
        // A short prefix is replaced only when it ends at the text's end or at a backslash. So
        // "C:\PROGRA~1\Kelvan" becomes "C:\Program Files\Kelvan", while a longer name that merely
        // starts with PROGRA~1 is left as written.
        for (const auto& [short_form, long_form] : known) {
            if (StartsWithNoCase(text, short_form) &&
                (text.size() == short_form.size() || text[short_form.size()] == u'\\')) {
                return long_form + std::u16string(text.substr(short_form.size()));
            }
        }
        return std::u16string(text);
    };
    // A Western code page: Latin-1 comes back, the rest does not.
    context.ansi_round_trip = [](std::u16string_view text) {
        // Any character above 0xFF fails. That passes é (0xE9) but fails Cyrillic letters and
        // full-width dots.
        return std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
    };
    // The empty entry shows that empty installed folders are skipped rather than matched.
    context.installed_folders = {u"", u"C:\\Program Files\\Kelvan Suite Personal\\Antivirus"};
    return context;
}

// Runs the check without the other-product test; an accepted folder gives code 0.
uint32_t Code(std::u16string_view path, const DestinationContext& context) {
    return CodeOf(ValidateDestinationPath(path, false, context));
}

TEST(DestinationPathTest, TheTableOfRefusals) {
    const DestinationContext context = MachineContext();
    struct Case {
        std::u16string path;
        uint32_t code;
    };
    // Each row shows which check fires first. "\"\"x" is a syntax fault because only exactly ""
    // counts as empty. "\\\\?\\C:\\WINDOWS\\Suite" is refused as the Windows folder because places
    // are judged before the long-path form. "\\\\.\\C:\\Suite" fails because a colon is allowed
    // only as the second character after any prefix. "C:\\WINDOWSAPPS" passes because the
    // comparison matches whole names, not text prefixes.
    const Case cases[] = {
        {u"", kDestinationEmpty},
        {u"\"\"", kDestinationEmpty},
        {u"\"", kDestinationSyntax},
        {u"\"\"x", kDestinationSyntax},
        {u"C:\\Program Files", kDestinationProgramFiles},
        {u"C:\\Program Files\\", kDestinationProgramFiles},
        {u"C:\\Program Files\\.", kDestinationProgramFiles},
        {u"c:\\PROGRAM FILES", kDestinationProgramFiles},
        {u"C:\\PROGRA~1", kDestinationProgramFiles},
        {u"C:\\Program Files\\Suite", kDestinationAccepted},
        {u"\"C:\\Suite\"", kDestinationAccepted},
        {u"\"C:\\Suite", kDestinationSyntax},
        {u"C:\\Suite\"", kDestinationSyntax},
        {u"\"C:\\Suite\"x", kDestinationSyntax},
        // Quotes that would end the package's quoted folder early.
        {u"C:\\Suite\" NOUPDATE=No TARGETDIR=\"C:\\WINDOWS", kDestinationSyntax},
        {u"\"C:\\Suite\\\" REBOOT=Force\"", kDestinationSyntax},
        {u"C:\\Su\"ite", kDestinationSyntax},
        {u"\\\\server\\share\\Suite", kDestinationNotLocalFixed},
        {u"\\\\?\\C:\\Suite", kDestinationNotLocalFixed},
        {u"\\\\?\\c:\\Program Files\\Suite2", kDestinationNotLocalFixed},
        {u"\\\\.\\C:\\Suite", kDestinationSyntax},
        {u"\\\\?\\C:\\WINDOWS\\Suite", kDestinationInWindows},
        {u"\\\\?\\UNC\\server\\share", kDestinationNotLocalFixed},
        {u"\\\\?\\", kDestinationSyntax},
        {u"C:", kDestinationBareRoot},
        {u"C:\\", kDestinationBareRoot},
        {u"\\", kDestinationBareRoot},
        {u"\"C:\\\"", kDestinationBareRoot},
        {u"%ProgramFiles%\\X", kDestinationHasMacro},
        {u"C:\\%x%", kDestinationHasMacro},
        {u"C:\\WINDOWS\\Suite", kDestinationInWindows},
        {u"c:\\windows", kDestinationInWindows},
        {u"C:\\WINDOWSAPPS", kDestinationAccepted},
        {u"C:\\Documents and Settings\\All Users\\Suite", kDestinationInDocuments},
        {u"C:\\DOCUME~1\\x", kDestinationInDocuments},
        {u"C:\\Documents and Settings\\Tom\\My Documents\\Suite", kDestinationInDocuments},
        {u"C:\\Documents and SettingsX", kDestinationAccepted},
        {u"D:\\Suite", kDestinationNotLocalFixed},
        {u"e:\\Suite", kDestinationNotLocalFixed},
        {u"Q:\\Suite", kDestinationNotLocalFixed},
        // Relative paths would land wherever setup runs.
        {u"Suite\\X", kDestinationNotLocalFixed},
        {u"\\Suite", kDestinationNotLocalFixed},
        {u"C:\\a*b", kDestinationSyntax},
        {u"C:\\a/b", kDestinationSyntax},
        {u"C:\\a;b", kDestinationSyntax},
        {u"C:\\a<b", kDestinationSyntax},
        {u"C:\\a>b", kDestinationSyntax},
        {u"C:\\a|b", kDestinationSyntax},
        {u"C:\\a?b", kDestinationSyntax},
        {u"C:\\a:b", kDestinationSyntax},
        {u"C:\\\\a", kDestinationSyntax},
        {u"1:\\a", kDestinationSyntax},
        {u"C:\\Kelvan Suite Personal", kDestinationAccepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code(c.path, context), c.code) << ToUtf8(c.path);
    }
    // A null path is treated as empty.
    EXPECT_EQ(CodeOf(ValidateDestinationPath(std::nullopt, false, context)), kDestinationEmpty);
}

// Every spelling of a place is judged where Windows puts it: ".." and "."
// parts, short names, case; forms that name no folder of a fixed drive are
// refused.
TEST(DestinationPathTest, OtherSpellingsOfThePlaces) {
    const DestinationContext context = MachineContext();
    struct Case {
        std::u16string path;
        uint32_t code;
    };
    // "C:Suite" passes the character and place checks, but normalising refuses it as not full, and
    // CodeOfReadBack maps that to kDestinationNotLocalFixed. "C:\\Suite\\.." normalises to the
    // root, and "C:\\..\\..\\WINDOWS" stops at the root and so becomes the Windows folder.
    // "C:\\Console" passes because only device names themselves, with or without an extension, are
    // refused.
    const Case cases[] = {
        {u"C:\\Suite\\..\\WINDOWS", kDestinationInWindows},
        {u"C:\\Suite\\..\\windows\\system32", kDestinationInWindows},
        {u"C:\\Program Files\\..\\WINDOWS\\system32", kDestinationInWindows},
        {u"C:\\..\\..\\WINDOWS", kDestinationInWindows},
        {u"C:\\.\\WINDOWS\\.\\Suite", kDestinationInWindows},
        {u"C:\\PROGRA~1\\..\\WINDOWS", kDestinationInWindows},
        {u"\\\\?\\C:\\Suite\\..\\WINDOWS", kDestinationInWindows},
        {u"C:\\Suite\\..\\Program Files", kDestinationProgramFiles},
        {u"C:\\Program Files\\Suite\\..", kDestinationProgramFiles},
        {u"c:\\progra~1", kDestinationProgramFiles},
        {u"C:\\DOCUME~1\\Tom\\..\\All Users\\Suite", kDestinationInDocuments},
        {u"C:\\Suite\\..", kDestinationBareRoot},
        {u"C:\\.", kDestinationBareRoot},
        {u"C:\\Suite\\..\\Other", kDestinationAccepted},
        // Drive-relative: the folder setup last used on that drive.
        {u"C:Suite", kDestinationNotLocalFixed},
        {u"C:..\\WINDOWS", kDestinationNotLocalFixed},
        {u"..\\WINDOWS", kDestinationNotLocalFixed},
        // Devices, as the whole name or as a part.
        {u"CON", kDestinationNotLocalFixed},
        {u"C:\\Suite\\CON", kDestinationNotLocalFixed},
        {u"C:\\nul.txt", kDestinationNotLocalFixed},
        {u"C:\\COM1\\Suite", kDestinationNotLocalFixed},
        {u"C:\\Suite\\COM\u00b9", kDestinationNotLocalFixed},
        {u"C:\\NUL\\..\\Suite", kDestinationNotLocalFixed},
        {u"C:\\Console", kDestinationAccepted},
        {u"\\\\.\\C:\\Suite", kDestinationSyntax},
        // Names Windows opens under another name than the one written.
        {u"C:\\WINDOWS.\\Suite", kDestinationSyntax},
        {u"C:\\Suite.", kDestinationSyntax},
        {u"C:\\Suite \\x", kDestinationSyntax},
        {u"C:\\...\\x", kDestinationSyntax},
        {std::u16string(u"C:\\Su\tite"), kDestinationSyntax},
        {u"C:\\Su\x7Fite", kDestinationSyntax},
        // Full-width dots are no dots, but best fitted to the ANSI code
        // page they become ".."; any name the code page cannot hold.
        {u"C:\\\uFF0E\uFF0E\\WINDOWS", kDestinationSyntax},
        {u"C:\\\u0421\u0443\u0438\u0442", kDestinationSyntax},
        {u"C:\\Caf\u00e9", kDestinationAccepted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code(c.path, context), c.code) << ToUtf8(c.path);
    }
}

TEST(DestinationPathTest, TheAcceptedFolderIsRecordedAsWindowsNamesIt) {
    const DestinationContext context = MachineContext();
    // The recorded folder has its quotes and trailing backslash dropped, its "." and ".." parts
    // resolved and its short names made long. The case is kept as written: "c:\\suite" stays lower
    // case.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Suite", u"C:\\Suite"},
        {u"\"C:\\Suite\"", u"C:\\Suite"},
        {u"C:\\Suite\\", u"C:\\Suite"},
        {u"c:\\suite", u"c:\\suite"},
        {u"C:\\Suite\\..\\Other", u"C:\\Other"},
        {u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
        {u"C:\\..\\Suite", u"C:\\Suite"},
        {u"C:\\PROGRA~1\\Kelvan", u"C:\\Program Files\\Kelvan"},
    };
    for (const auto& [given, recorded] : cases) {
        const DestinationCheck check = ValidateDestinationPath(given, false, context);
        EXPECT_EQ(CodeOf(check), kDestinationAccepted) << ToUtf8(given);
        EXPECT_EQ(check.value_or(u""), recorded) << ToUtf8(given);
    }
    // A refusal carries no folder, so value_or yields the fallback.
    EXPECT_EQ(ValidateDestinationPath(u"C:\\WINDOWS", false, context).value_or(u""), u"");
}

// Where Windows makes another full path of the folder than the check, the
// folder is refused rather than guessed at.
TEST(DestinationPathTest, AFolderWindowsReadsOtherwiseIsRefused) {
    DestinationContext context = MachineContext();
    std::vector<std::u16string> asked;
    std::optional<std::u16string> answer;
    // The stub records each text it is asked about and returns whatever answer currently holds.
    context.full_path = [&](std::u16string_view path) {
        asked.emplace_back(path);
        return answer;
    };
    // The answer is longer than 3 characters, so its trailing backslash is trimmed and it then
    // equals the normalised "C:\Other" ignoring case. The asked list shows the unquoted text as
    // written is what gets passed, not the normalised one.
    answer = u"C:\\Other\\";
    EXPECT_EQ(Code(u"C:\\Suite\\..\\Other", context), kDestinationAccepted)
        << "the same folder, with a backslash";
    EXPECT_EQ(asked, std::vector<std::u16string>{u"C:\\Suite\\..\\Other"});
    // A different full path, or none at all, is a syntax refusal.
    answer = u"\\\\.\\CON";
    EXPECT_EQ(Code(u"C:\\Other", context), kDestinationSyntax);
    answer = std::nullopt;
    EXPECT_EQ(Code(u"C:\\Other", context), kDestinationSyntax);
}

TEST(DestinationPathTest, LengthLimits) {
    const DestinationContext context = MachineContext();
    // Builds "C:\" followed by length - 3 letters, a folder of exactly length characters.
    const auto folder = [](size_t length) { return u"C:\\" + std::u16string(length - 3, u'a'); };
    // Room for a product's folder and file name within 260 characters.
    EXPECT_EQ(Code(folder(195), context), kDestinationAccepted);
    EXPECT_EQ(Code(folder(196), context), kDestinationTooLong);
    EXPECT_EQ(Code(u"\"" + folder(195) + u"\"", context), kDestinationAccepted);
    // 1039 characters gets past the first limit but leaves no room below it.
    EXPECT_EQ(Code(folder(1039), context), kDestinationTooLong);
    // The room is counted on the folder the products go below, not on
    // the text.
    EXPECT_EQ(Code(folder(300) + u"\\..\\Suite", context), kDestinationAccepted);
    // The text is 12 + 180 = 192 characters, but its long form "C:\Program Files\" plus 180 is
    // 197, and 197 + 64 = 261, so it is refused.
    EXPECT_EQ(Code(u"C:\\PROGRA~1\\" + std::u16string(180, u'a'), context), kDestinationTooLong);
    // From 1040 characters on nothing else is looked at.
    EXPECT_EQ(Code(u"\\\\" + std::u16string(1038, u'*'), context), kDestinationTooLong);
    EXPECT_EQ(Code(u"\\\\" + std::u16string(1037, u'*'), context), kDestinationSyntax);
}

TEST(DestinationPathTest, AnotherProductsFolderOnlyWhenAsked) {
    const DestinationContext context = MachineContext();
    // Written in lower case, it still matches the installed folder, because the comparison ignores
    // case.
    const std::u16string antivirus = u"c:\\program files\\kelvan suite personal\\antivirus";
    EXPECT_EQ(CodeOf(ValidateDestinationPath(antivirus, true, context)), kDestinationOtherProduct);
    EXPECT_EQ(CodeOf(ValidateDestinationPath(antivirus, false, context)), kDestinationAccepted);
    // The other-product test needs the exact folder, so a folder below it passes.
    EXPECT_EQ(CodeOf(ValidateDestinationPath(antivirus + u"\\Sub", true, context)),
              kDestinationAccepted);
    // Short names and ".." are resolved before the installed folders are compared.
    EXPECT_EQ(CodeOf(ValidateDestinationPath(
                  u"C:\\PROGRA~1\\Kelvan Suite Personal\\Sub\\..\\Antivirus", true, context)),
              kDestinationOtherProduct);
}

TEST(DestinationPathTest, RefusalsAreReported) {
    // The recording host keeps the written log lines and the message boxes shown, so the test can
    // check both.
    testing::RecordingHost host;
    SetupLogger logger(host);
    logger.SetDisplayLevel(3);
    const DestinationContext context = MachineContext();
    EXPECT_EQ(CodeOf(ValidateDestinationPath(u"C:\\Suite", false, context, logger)),
              kDestinationAccepted);
    // An accepted folder writes nothing.
    EXPECT_TRUE(host.files.empty());
    EXPECT_EQ(CodeOf(ValidateDestinationPath(u"C:\\", false, context, logger)),
              kDestinationBareRoot);
    // The message text, the path as given and the refusal code 6 as its value. The display level
    // of 3 matches the report's level, so the same text is also shown in one box.
    const std::string text = "The folder cannot be used for the installation: C:\\ - Value = 6";
    EXPECT_EQ(host.Lines(logger.path()),
              std::vector<std::string>{"Monday, 1 January 2024, 10:00:00 (25025) " + text});
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(host.boxes[0]), text);
}

}  // namespace
}  // namespace olvex::setup
