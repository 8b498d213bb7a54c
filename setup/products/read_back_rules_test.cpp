/*
 * Tables of inputs run through each read-back rule, with lambdas supplying the machine's facts: a
 * fixed short-name mapping for long_form, and a set of paths or a recorder for is_file. Each case
 * prints its input through Narrow, so a failure names the text that broke. The competitor test
 * chains SplitProgramCommand into AcceptedUninstallProgram as a handler would. The package test
 * parses the built switches with the package's own argument splitting, to show that the folder
 * comes back whole.
 */
#include "setup/products/read_back_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "setup/package/package_arguments.h"

namespace olvex::setup {
namespace {

// Each UTF-16 unit is cast to one char, which is enough to print these ASCII case texts in failure
// messages.
std::string Narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

TEST(ReadBackRules, OnlyTheEnginesOwnCopiesAreLoaded) {
    const std::u16string own[] = {u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll",
                                  u"C:\\Program Files\\Common Files\\Scanner\\olvex.dll"};
    // The system's short names of the product's folder.
    const auto long_form = [](std::u16string_view path) -> std::optional<std::u16string> {
        // Only this short prefix is mapped; any other path comes back unchanged, so the long-name
        // step never causes a refusal by itself.
        const std::u16string_view short_name = u"C:\\PROGRA~1\\KELVAN~1";
        if (path.substr(0, short_name.size()) == short_name) {
            return u"C:\\Program Files\\Kelvan Gorsewatch" +
                   std::u16string(path.substr(short_name.size()));
        }
        return std::u16string(path);
    };
    struct Case {
        const char16_t* registered;
        bool loaded;
    };
    // Accepted: the exact path, a differently cased one, a short-named one, and a ".." detour that
    // normalises to the product folder. Refused: another folder, a stream, a share, a "\\?\" path,
    // a bare name, another drive, and empty text.
    const Case cases[] = {
        {u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll", true},
        {u"c:\\program files\\common files\\scanner\\OLVEX.DLL", true},
        {u"C:\\PROGRA~1\\KELVAN~1\\olvex.dll", true},
        {u"C:\\Program Files\\Other\\..\\Kelvan Gorsewatch\\olvex.dll", true},
        {u"C:\\Documents and Settings\\user\\Local Settings\\Temp\\olvex.dll", false},
        {u"C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll:stream", false},
        {u"\\\\server\\share\\olvex.dll", false},
        {u"\\\\?\\C:\\Program Files\\Kelvan Gorsewatch\\olvex.dll", false},
        {u"olvex.dll", false},
        {u"D:\\Program Files\\Kelvan Gorsewatch\\olvex.dll", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOwnEngineCopy(c.registered, own, long_form), c.loaded) << Narrow(c.registered);
    }
}

TEST(ReadBackRules, OnlyACleanupCommandSetupWroteIsKept) {
    // The copy's folder must lie directly in this root.
    const std::u16string root = u"C:\\WINDOWS\\Temp";
    EXPECT_EQ(CleanupCommand(u"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe"),
              u"\"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe\" /cleanup");
    struct Case {
        const char16_t* value;
        bool kept;
    };
    // Kept: the exact written form, and an all-case variant with other numbers and a trailing
    // blank. Refused in turn: a copy in the user's TEMP, one directly in the root, a ".." path
    // that normalising would change, an extra switch, a second quoted program, an unquoted path, a
    // two-digit folder number, a wrong copy name, no switch, and empty text.
    const Case cases[] = {
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe\" /cleanup", true},
        {u"\"c:\\windows\\temp\\TROMB_123\\XJCU_999.EXE\" /cleanup ", true},
        // The user's own TEMP, where any of the user's programs may swap
        // the file before the restart runs it.
        {u"\"C:\\Documents and Settings\\user\\Local Settings\\Temp\\xjcu_001.exe\" /cleanup",
         false},
        {u"\"C:\\WINDOWS\\Temp\\xjcu_001.exe\" /cleanup", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\..\\..\\xjcu_001.exe\" /cleanup", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe\" /cleanup /other", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe\" \"C:\\evil.exe\" /cleanup", false},
        {u"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe /cleanup", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_01\\xjcu_001.exe\" /cleanup", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\evil.exe\" /cleanup", false},
        {u"\"C:\\WINDOWS\\Temp\\Tromb_001\\xjcu_001.exe\"", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOwnCleanupCommand(c.value, root), c.kept) << Narrow(c.value);
    }
    // The outer blank and both quotes go, but the blank inside the path stays.
    EXPECT_EQ(CommandProgramText(u" \"C:\\x y\\xjcu_001.exe\" /cleanup"), u"C:\\x y\\xjcu_001.exe");
}

TEST(ReadBackRules, TheInstallerRemovalIsBuiltFromTheCode) {
    // The properties text brings its own leading blank, which is why exactly one blank comes
    // before REMOVE=ALL.
    EXPECT_EQ(InstallerRemovalCommand(u"C:\\WINDOWS\\system32",
                                      u"{69383EC0-27AB-4173-A77C-2F2FB034E57F}", u" REMOVE=ALL"),
              u"\"C:\\WINDOWS\\system32\\msiexec.exe\" /x {69383EC0-27AB-4173-A77C-2F2FB034E57F} "
              u"/qr REMOVE=ALL");
    // A code that is no braced GUID, or a system folder that is no full path, gives no command.
    EXPECT_EQ(InstallerRemovalCommand(u"C:\\WINDOWS\\system32", u"evil.exe"), std::nullopt);
    EXPECT_EQ(InstallerRemovalCommand(u"system32", u"{69383EC0-27AB-4173-A77C-2F2FB034E57F}"),
              std::nullopt);
}

TEST(ReadBackRules, ACompetitorsUninstallerRunsOnlyFromAFolderUsersCannotWrite) {
    // These are the only files the lambda reports as present.
    const std::set<std::u16string> files = {
        u"C:\\Program Files\\Rival\\uninst.exe",
        u"C:\\WINDOWS\\IsUninst.exe",
        u"C:\\Documents and Settings\\user\\Local Settings\\Temp\\uninst.exe",
        u"C:\\WINDOWS\\Temp\\uninst.exe",
        u"C:\\WINDOWS\\system32\\msiexec.exe",
        u"C:\\WINDOWS\\system32\\reg.exe"};
    // The file system ignores case.
    const auto lower = [](std::u16string text) {
        for (char16_t& c : text) {
            c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        }
        return text;
    };
    // Paths are stored and looked up in lower case, so is_file answers without regard to case, as
    // the file system does.
    std::set<std::u16string> lower_files;
    for (const std::u16string& file : files) {
        lower_files.insert(lower(file));
    }
    const auto is_file = [&](std::u16string_view path) {
        return lower_files.count(lower(std::u16string(path))) != 0;
    };
    // The profiles root and the machine's Temp are the folders any user may write to.
    const std::u16string writable[] = {u"C:\\Documents and Settings", u"C:\\WINDOWS\\Temp"};
    const std::u16string system = u"C:\\WINDOWS\\system32";
    struct Case {
        const char16_t* command;
        std::optional<std::u16string> program;  // what runs; nullopt: nothing
        const char16_t* arguments;
    };
    // Expected results: a quoted path; an unquoted path containing blanks; a name found only with
    // ".exe" added; an argument with quotes of its own; and a bare MsiExec name found in system32,
    // keeping the command's casing.
    const Case cases[] = {
        {u"\"C:\\Program Files\\Rival\\uninst.exe\" /remove",
         u"C:\\Program Files\\Rival\\uninst.exe", u"/remove"},
        {u"C:\\Program Files\\Rival\\uninst.exe /remove", u"C:\\Program Files\\Rival\\uninst.exe",
         u"/remove"},
        {u"C:\\Program Files\\Rival\\uninst /remove", u"C:\\Program Files\\Rival\\uninst.exe",
         u"/remove"},
        {u"C:\\WINDOWS\\IsUninst.exe -f\"C:\\Program Files\\Rival\\x.isu\"",
         u"C:\\WINDOWS\\IsUninst.exe", u"-f\"C:\\Program Files\\Rival\\x.isu\""},
        {u"MsiExec.exe /X{80A3D0E7-63EC-4C98-A462-5DBF0CD81F05}",
         u"C:\\WINDOWS\\system32\\MsiExec.exe", u"/X{80A3D0E7-63EC-4C98-A462-5DBF0CD81F05}"},
        // Hostile or unusable: nothing runs.
        {u"\"C:\\Documents and Settings\\user\\Local Settings\\Temp\\uninst.exe\"", std::nullopt,
         u""},
        {u"C:\\WINDOWS\\Temp\\uninst.exe /s", std::nullopt, u""},
        {u"reg delete \"HKLM\\SOFTWARE\\Rival\" /f", u"C:\\WINDOWS\\system32\\reg.exe",
         u"delete \"HKLM\\SOFTWARE\\Rival\" /f"},
        // A bare name found only in the current folder or the search path.
        {u"uninst.exe /s", std::nullopt, u""},
        {u"\"uninst.exe\" /s", std::nullopt, u""},
        {u"\"\\\\server\\share\\uninst.exe\"", std::nullopt, u""},
        {u"\"C:\\Program Files\\Rival\\missing.exe\"", std::nullopt, u""},
        {u"\"C:\\Program Files\\Rival\\..\\..\\WINDOWS\\Temp\\uninst.exe\"", std::nullopt, u""},
        {u"\"C:\\Program Files\\Rival\\uninst.exe", std::nullopt, u""},
        {u"", std::nullopt, u""},
    };
    // Each command goes through both steps as a handler would run them: a failed split or a
    // refused program leaves program empty, and the arguments are then not compared.
    for (const Case& c : cases) {
        std::optional<std::u16string> program;
        std::u16string arguments;
        // For "reg delete ...", the first candidate "reg" becomes "<system>\reg" and is found as
        // reg.exe. "\"uninst.exe\" /s" is placed in system32 unprobed, then refused because no
        // such file is there. The ".." path normalises into C:\WINDOWS\Temp and is refused as
        // writable.
        if (const auto split = SplitProgramCommand(c.command, system, is_file)) {
            program = AcceptedUninstallProgram(split->program, writable, is_file);
            arguments = split->arguments;
        }
        EXPECT_EQ(program, c.program) << Narrow(c.command);
        if (program) {
            EXPECT_EQ(arguments, c.arguments) << Narrow(c.command);
        }
    }
}

TEST(ReadBackRules, AnUnquotedCommandNeverProbesANetworkOrDevicePath) {
    // Every probe would find a file: only the guard before it keeps setup
    // from reaching the share or the device to ask.
    std::vector<std::u16string> probed;
    // Every probe succeeds and is recorded, so any recorded call shows that a path got past the
    // guard.
    const auto is_file = [&](std::u16string_view path) {
        probed.emplace_back(path);
        return true;
    };
    const std::u16string system = u"C:\\WINDOWS\\system32";
    // Shares, "\\?\" and device paths, a drive-relative path, forward-slash shares and a stream on
    // a bare name: every candidate prefix fails normalisation, so none is probed and nothing is
    // found.
    const char16_t* refused[] = {
        u"\\\\host\\share\\x y",
        u"\\\\host\\share\\uninst.exe /s",
        u"\\\\?\\C:\\Rival\\uninst.exe /s",
        u"\\\\.\\pipe\\x y",
        u"\\\\?\\UNC\\host\\share\\x y",
        u"C:Rival\\uninst.exe /s",
        u"//host/share/x y",
        u"uninst.exe:stream /s",
    };
    for (const char16_t* command : refused) {
        probed.clear();
        EXPECT_EQ(SplitProgramCommand(command, system, is_file), std::nullopt) << Narrow(command);
        // gtest evaluates the streamed message only when the expectation fails, that is, only when
        // probed holds an entry for front() to return.
        EXPECT_TRUE(probed.empty()) << Narrow(command) << " probed " << Narrow(probed.front());
    }
    // A drive path before a network one is still found, and only it asked.
    probed.clear();
    // The first blank ends a drive path that is a file, so the loop stops there: the network text
    // becomes an argument and is never probed.
    const auto split =
        SplitProgramCommand(u"C:\\Rival\\uninst.exe \\\\host\\share\\x", system, is_file);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->program, u"C:\\Rival\\uninst.exe");
    EXPECT_EQ(split->arguments, u"\\\\host\\share\\x");
    EXPECT_EQ(probed, std::vector<std::u16string>{u"C:\\Rival\\uninst.exe"});
}

TEST(ReadBackRules, NoFolderTextBreaksOutOfTheQuotedInstallFolder) {
    // The bootstrapper splits its line as the C runtime does and hands the
    // /v text on: the folder must come back whole, and no other property.
    const auto installdir = [](std::u16string_view switches) -> std::optional<std::u16string> {
        const auto properties = package::InstallerProperties(package::SplitArguments(switches));
        if (!properties) {
            return std::nullopt;
        }
        return *properties;
    };
    // A blank and a single quote need no escaping inside the double-quoted folder.
    const char16_t* accepted[] = {u"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch",
                                  u"C:\\Suite with blanks", u"C:\\Suite'quote"};
    for (const char16_t* folder : accepted) {
        const auto switches = PackageInstallSwitches(folder);
        ASSERT_TRUE(switches) << Narrow(folder);
        // The properties must be exactly the folder, quoted once, followed by the three fixed
        // settings; nothing from the folder text may come out as another property.
        EXPECT_EQ(installdir(*switches), u"INSTALLDIR=\"" + std::u16string(folder) +
                                             u"\" NOUPDATE=Yes REBOOT=ReallySuppress /qn")
            << Narrow(folder);
    }
    // Refused: a quote that would close INSTALLDIR and add properties, one or two trailing
    // backslashes, a lone quote, CR/LF, and an empty folder.
    const char16_t* refused[] = {u"C:\\Suite\" NOUPDATE=No TARGETDIR=\"C:\\WINDOWS",
                                 u"C:\\Suite\\",
                                 u"C:\\Suite\\\\",
                                 u"C:\\Su\"ite",
                                 u"C:\\Suite\r\nREBOOT=Force",
                                 u""};
    for (const char16_t* folder : refused) {
        EXPECT_EQ(PackageInstallSwitches(folder), std::nullopt) << Narrow(folder);
    }
}

TEST(ReadBackRules, OnlyTheProductsOwnEntriesGo) {
    // One owned file lies in a subfolder. Among the owned folders, Quarantine is overridden by the
    // kept list, and data appears in the cases only as a link.
    const OwnedEntries owned{{u"olvex.dll", u"Gorsewatch5.exe", u"core\\qzinfo.dat"},
                             {u"Logs", u"Quarantine", u"data"}};
    // A kept folder, and a kept file below "core", which is not an owned folder.
    const std::u16string kept[] = {u"Quarantine", u"core\\qzexc_en.dat"};
    struct Case {
        const char16_t* relative;
        bool folder;
        bool link;
        EntryFate fate;
    };
    // "core" is descended because "core\qzinfo.dat" lies below it. Quarantine and its contents
    // stay although owned, and a folder named olvex.dll stays because only a file of that name is
    // owned. "Logs\deep" as a link lies in the owned Logs, so only the link goes. "core" as a link
    // stays although owned files lie below it.
    const Case cases[] = {
        {u"olvex.dll", false, false, EntryFate::kDeleteFile},
        {u"OLVEX.DLL", false, false, EntryFate::kDeleteFile},
        {u"Logs", true, false, EntryFate::kDeleteTree},
        {u"Logs\\qzv5log.log", false, false, EntryFate::kDeleteFile},
        {u"core", true, false, EntryFate::kDescend},
        {u"core\\qzinfo.dat", false, false, EntryFate::kDeleteFile},
        {u"core\\qzexc_en.dat", false, false, EntryFate::kKeep},
        {u"Quarantine", true, false, EntryFate::kKeep},
        {u"Quarantine\\1.zip", false, false, EntryFate::kKeep},
        // The user's, or not known to be the product's.
        {u"my letter.doc", false, false, EntryFate::kKeep},
        {u"core\\notes.txt", false, false, EntryFate::kKeep},
        {u"Photos", true, false, EntryFate::kKeep},
        {u"olvex.dll", true, false, EntryFate::kKeep},
        // Links are never walked: where the product's folder belongs only
        // the link goes.
        {u"data", true, true, EntryFate::kRemoveLink},
        {u"Logs\\deep", true, true, EntryFate::kRemoveLink},
        {u"Photos", true, true, EntryFate::kKeep},
        {u"core", true, true, EntryFate::kKeep},
    };
    // FateOfEntry keeps no state, so each entry is judged on its own against the same lists.
    for (const Case& c : cases) {
        EXPECT_EQ(FateOfEntry(c.relative, c.folder, c.link, owned, kept), c.fate)
            << Narrow(c.relative);
    }
}

}  // namespace
}  // namespace olvex::setup
