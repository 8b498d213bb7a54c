/*
 * Checks the setup utilities against the Wine test prefix, which reports Windows 2003 (version
 * 5.2, build 3790) on drive C:, and against ScopedSeams objects whose function members replace the
 * OS version, session table, reboot, file versions, strings, clock, sleep and process lookup for
 * the rest of a test. A global test environment sends the utilities' log to a scratch file before
 * any test runs, so ProcessLog can search the logged messages. The tests cover OS identity,
 * folders, path forms, version resources, shortcuts, the string lookup chain, ANSI conversions and
 * process lookup.
 */
#include "setup/core/system_utilities.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "setup/core/setup_strings.h"
#include "setup/core/setup_windows_test_support.h"

namespace olvex::setup::util {
namespace {

using setup::testing::BuildPath;
using setup::testing::Exists;
using setup::testing::ProcessLog;
using setup::testing::ScratchFolder;

// The utilities log through the process's logger: into a scratch file, so
// that the shared prefix keeps no log of ours.
class LogInScratch : public ::testing::Environment {
  public:
    // The process id in the file name keeps two test runs from sharing one log file.
    void SetUp() override {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        path_ = U(folder) + u"olvex-setup-windows-tests-" + UnsignedText(GetCurrentProcessId()) +
                u".log";
        SetupLogger::Instance().SetDisplayLevel(0);
        SetupLogger::Instance().Open(path_, true);
    }
    // Runs once after every test has finished, so ProcessLog can read the file during all of them.
    void TearDown() override { DeleteFileW(W(path_)); }

  private:
    std::u16string path_;
};
::testing::Environment* const log_in_scratch =
    ::testing::AddGlobalTestEnvironment(new LogInScratch);

// Platform 1 with version 4.10 is the record the assertions below treat as Windows 98.
OsVersion Windows98() {
    OsVersion version;
    version.platform = 1;
    version.major = 4;
    version.minor = 10;
    version.build = 0x040A08AE;
    return version;
}

std::u16string ShortName(const std::u16string& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(W(path), buffer, MAX_PATH);
    // A zero length means the call failed, and a length of MAX_PATH or more means the buffer was
    // too small; both give an empty string, which the caller asserts against.
    return length > 0 && length < MAX_PATH ? U(buffer) : std::u16string();
}

TEST(SetupSystemOsTest, TheTestPrefixAndTheSeams) {
    const auto version = GetOsVersionInfo();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->platform, kPlatformNt);
    EXPECT_EQ(version->major, 5u);
    EXPECT_EQ(version->minor, 2u);
    EXPECT_EQ(GetOsId(), kOsWindows2003);
    EXPECT_TRUE(IsWinNT());
    EXPECT_FALSE(IsWin9x());
    // Wine writes "WinNT"; the comparison ignores case.
    EXPECT_TRUE(IsNTWorkstation());
    EXPECT_EQ(GetWindowsName(), u"Windows .NET");
    EXPECT_EQ(GetWindowsShortName(), u"2003");
    // Only the first 28 characters are compared, which ends inside the build part after
    // "5.02.3790".
    EXPECT_EQ(GetOperatingSystemDescription().substr(0, 28), u"Windows .NET 5.02 (5.02.3790");
    // Wine's session table is always empty.
    EXPECT_EQ(CountUserSessions(), 0u);

    ScopedSeams seams;
    seams->sessions = [] {
        return std::optional<std::vector<TerminalSession>>(
            std::vector<TerminalSession>{{0, 0, u"alice"}, {3, 4, u"bob"}});
    };
    // With the seam's two sessions the function returns 9007, and the log entry reports a value of
    // 2.
    EXPECT_EQ(CountUserSessions(), 9007u);
    EXPECT_NE(ProcessLog().find("(25507) Other user sessions are open - Value = 2"),
              std::string::npos);

    seams->os_version = [] { return std::optional<OsVersion>(Windows98()); };
    EXPECT_TRUE(IsWin9x());
    EXPECT_FALSE(IsNTWorkstation());
    EXPECT_EQ(GetOsId(), kOsWindows98);
    EXPECT_EQ(GetWindowsShortName(), u"98");
    EXPECT_EQ(CountUserSessions(), 0u);  // NT only
    // Under the Windows 98 record both flag values give the same folder, while on the NT prefix
    // they differ (see the folder test).
    EXPECT_EQ(GetStartProgramsDir(true), GetStartProgramsDir(false));

    // A seam that yields no version makes the version query empty, the OS id unknown and error
    // 25519 logged.
    seams->os_version = [] { return std::optional<OsVersion>(); };
    EXPECT_FALSE(GetOsVersionInfo());
    EXPECT_EQ(GetOsId(), kOsUnknown);
    EXPECT_NE(ProcessLog().find("(25519) The Windows version could not be read"),
              std::string::npos);
}

TEST(SetupSystemOsTest, RebootGoesThroughTheSeam) {
    ScopedSeams seams;
    int reboots = 0;
    // The seam counts the call, so no real restart happens.
    seams->reboot = [&] { ++reboots; };
    RebootSystem();
    EXPECT_EQ(reboots, 1);
}

TEST(SetupSystemFoldersTest, FoldersOfTheSystemAndTheProgram) {
    EXPECT_EQ(GetCurrentAppModuleName(), u"olvex_setup_windows_tests.exe");
    EXPECT_EQ(GetCurrentAppDir() + u"\\" + GetCurrentAppModuleName(), GetCurrentAppPath());
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    // Compared without case, since the two sources may spell the folder's case differently.
    EXPECT_TRUE(EqualsNoCase(GetWinDir(), U(windows)));
    EXPECT_EQ(GetWindowsDrive(), u"C:");
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(GetWinSysDir(), U(system));
    EXPECT_EQ(GetProgramFilesDir(), u"C:\\Program Files");
    EXPECT_EQ(GetDocumentsDir(true), u"C:\\users");
    EXPECT_NE(GetDocumentsDir(false), u"");
    EXPECT_NE(GetStartProgramsDir(true), GetStartProgramsDir(false));
    EXPECT_NE(GetDesktopDir(true), u"");
    const std::u16string temp = GetTempDir();
    EXPECT_TRUE(Exists(temp)) << ToUtf8(temp);
    // The subfolder goes between the program's folder and the file name; with nullopt the file
    // sits directly in the program's folder.
    EXPECT_EQ(GetSetupFilePath(u"xjvprod.dll", u"qz"), GetCurrentAppDir() + u"\\qz\\xjvprod.dll");
    EXPECT_EQ(GetSetupFilePath(u"license.txt", std::nullopt),
              GetCurrentAppDir() + u"\\license.txt");
    // The value read keeps its trailing backslash, and a value that does not exist gives an empty
    // string rather than an error.
    EXPECT_EQ(
        ReadRegistryDirectory(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"ProgramFilesDir"),
        u"C:\\Program Files\\");
    EXPECT_EQ(ReadRegistryDirectory(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", u"NoSuch"),
              u"");
}

TEST(SetupSystemFoldersTest, MacrosShortFormsAndComparisons) {
    EXPECT_EQ(ExpandSystemMacros(u"%SystemRoot%\\x"), GetWinDir() + u"\\x");
    // An unknown variable expands to nothing, which leaves "||" around an empty part with only
    // "C:" between.
    EXPECT_EQ(ExpandSystemMacros(u"%SYSTEMPATH%|%SystemDrive%|%NoSuchVariable%"),
              GetWinSysDir() + u"|C:|");

    const std::u16string program_files = GetProgramFilesDir();
    const std::u16string short_form = ShortName(program_files);
    ASSERT_NE(short_form, u"");
    // The expectations below need Program Files to have a short form that differs from its long
    // one, as it does in the prefix.
    EXPECT_NE(short_form, program_files);
    EXPECT_EQ(ShortPathForm(program_files), short_form);
    // What does not exist yet keeps its written form behind the short one.
    EXPECT_EQ(ShortPathForm(program_files + u"\\No Such Folder\\x.exe"),
              short_form + u"\\No Such Folder\\x.exe");
    EXPECT_TRUE(ComparePaths(short_form, program_files, true));
    // With false, a path under the second one and an unexpanded macro path also compare equal, as
    // this line and the next show.
    EXPECT_TRUE(ComparePaths(program_files + u"\\Suite", short_form, false));
    EXPECT_TRUE(ComparePaths(u"%SystemRoot%\\x", GetWinDir(), false));

    // LongPathForm reverses ShortPathForm, and an absent tail again stays as it was written.
    EXPECT_EQ(LongPathForm(short_form), program_files);
    EXPECT_EQ(LongPathForm(short_form + u"\\No Such Folder\\x.exe"),
              program_files + u"\\No Such Folder\\x.exe");
    EXPECT_EQ(AbsolutePathForm(u"C:\\Suite\\..\\windows\\.\\system32"), u"C:\\windows\\system32");
    // A ".." at the drive root cannot climb higher, so it is dropped: C:\..\x becomes C:\x.
    EXPECT_EQ(AbsolutePathForm(u"C:\\..\\x"), u"C:\\x");
}

TEST(SetupSystemVersionsTest, VersionResources) {
    const std::u16string library = BuildPath(OLVEX_SETUP_TRUST_LIBRARY);
    const auto info = ReadFileVersionInfo(library);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->file_version_ms, (3u << 16) | 1u);
    EXPECT_EQ(info->file_version_ls, 7u);
    EXPECT_EQ(GetVersionInfoData(library, u"ProductVersion"), u"3.1");
    EXPECT_EQ(GetVersionInfoData(library, u"FileVersion"), u"3.1.0.7");
    EXPECT_FALSE(GetVersionInfoData(library, u"NoSuchValue"));
    EXPECT_FALSE(GetVersionInfoData(library + u".missing", u"ProductVersion"));

    // A required version equal to or older than 3.1, such as 3.1 or 2.90, gives 0; 3.2 gives
    // 25008.
    EXPECT_EQ(CheckFileVersion(library, 3, 1), 0u);
    EXPECT_EQ(CheckFileVersion(library, 2, 90), 0u);
    EXPECT_EQ(CheckFileVersion(library, 3, 2), 25008u);
    EXPECT_NE(ProcessLog().find("cvpubapi.dll 3.01"), std::string::npos);
    // A file that cannot be read counts as version 0.00, so any requirement fails with 25008.
    EXPECT_EQ(CheckFileVersion(u"C:\\no such file.dll", 1, 0), 25008u);
    EXPECT_NE(ProcessLog().find("(25008) A newer version of a system component is needed: "
                                "C:\\no such file.dll 0.00"),
              std::string::npos);

    ScopedSeams seams;
    // The seam answers only for RICHED20.DLL, as 5.31; version checks and string queries both go
    // through it.
    seams->file_version = [](const std::u16string& path) -> std::optional<FileVersionInfo> {
        if (path != u"RICHED20.DLL") {
            return std::nullopt;
        }
        FileVersionInfo version;
        version.file_version_ms = (5u << 16) | 31u;
        version.strings[u"ProductVersion"] = u"5.31";
        return version;
    };
    EXPECT_EQ(CheckFileVersion(u"RICHED20.DLL", 5, 30), 0u);
    EXPECT_EQ(CheckFileVersion(u"RICHED20.DLL", 5, 32), 25008u);
    EXPECT_EQ(GetVersionInfoData(u"RICHED20.DLL", u"ProductVersion"), u"5.31");
}

TEST(SetupSystemShortcutsTest, LinksAndInternetShortcutsReadBack) {
    ScratchFolder folder;
    const std::u16string target = GetCurrentAppPath();
    // The arguments are the folder, the shortcut's name (".lnk" is appended), the target, its
    // arguments, the working folder, the description, the icon's file and icon index 2.
    ASSERT_EQ(CreateShortcut(folder.path(), u"Kelvan Gorsewatch", target, u"/scan",
                             GetCurrentAppDir(), u"Scans the computer", target, 2),
              S_OK);
    const std::u16string link_path = folder / u"Kelvan Gorsewatch.lnk";
    ASSERT_TRUE(Exists(link_path));

    // The shortcut is read back through the shell's own link object, in a single-threaded
    // apartment, to check every field that was written.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IShellLinkW* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Load(W(link_path), STGM_READ), S_OK);
    wchar_t text[MAX_PATH] = {};
    // One buffer is reused for each field; every call overwrites it before the check that follows.
    link->GetPath(text, MAX_PATH, nullptr, 0);
    EXPECT_TRUE(EqualsNoCase(U(text), target));
    link->GetArguments(text, MAX_PATH);
    EXPECT_EQ(U(text), u"/scan");
    link->GetWorkingDirectory(text, MAX_PATH);
    EXPECT_TRUE(EqualsNoCase(U(text), GetCurrentAppDir()));
    link->GetDescription(text, MAX_PATH);
    EXPECT_EQ(U(text), u"Scans the computer");
    int icon = -1;
    link->GetIconLocation(text, MAX_PATH, &icon);
    EXPECT_EQ(icon, 2);
    file->Release();
    link->Release();
    CoUninitialize();

    const std::u16string address = u"http://www.example.com/support?product=qz&x=1";
    ASSERT_EQ(CreateInternetShortcut(folder.path(), u"Support", address), S_OK);
    const std::u16string url_path = folder / u"Support.url";
    wchar_t url[512] = {};
    // A .url file is an INI file, so the address is read back from the URL key of the
    // InternetShortcut section.
    GetPrivateProfileStringW(L"InternetShortcut", L"URL", L"", url, 512, W(url_path));
    EXPECT_EQ(U(url), address);
    // A name that carries its extension keeps it single.
    ASSERT_EQ(CreateInternetShortcut(folder.path(), u"Home.url", address), S_OK);
    EXPECT_TRUE(Exists(folder / u"Home.url"));
}

TEST(SetupSystemStringsTest, TheStringChain) {
    // The product library beside the program answers first, the program's
    // own table after it.
    EXPECT_EQ(LoadResourceString(nullptr, product_string::kProductName), u"Test Suite Personal");
    EXPECT_EQ(LoadResourceString(nullptr, msg::kSetupStarted), u"Started by the product library");
    EXPECT_EQ(LoadResourceString(nullptr, msg::kSetupFinished), u"Setup finished");
    // An id found in no table gives an empty string.
    EXPECT_EQ(LoadResourceString(nullptr, 31999), u"");
    // The limit of 10 counts the terminator, so at most 9 characters come back: "Setup ign".
    EXPECT_EQ(LoadResourceString(nullptr, msg::kArgumentTooLong, 10), u"Setup ign");

    const std::u16string library = BuildPath(OLVEX_SETUP_XJVPROD);
    // Loaded only as data, so the library's string table can be read without running its code.
    const HMODULE module = LoadLibraryExW(W(library), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module);
    EXPECT_EQ(LoadResourceString(module, product_string::kProductName), u"Test Suite Personal");
    // With an explicit module only that module's table is searched; the program's own table is
    // not.
    EXPECT_EQ(LoadResourceString(module, msg::kSetupFinished), u"");
    FreeLibrary(module);

    // An installed framework loader answers before the product library, and an empty answer passes
    // the id on down the chain.
    SetFrameworkStringLoader([](uint32_t id, size_t) {
        return id == product_string::kProductName ? std::u16string(u"From the framework")
                                                  : std::u16string();
    });
    EXPECT_EQ(LoadResourceString(nullptr, product_string::kProductName), u"From the framework");
    EXPECT_EQ(LoadResourceString(nullptr, msg::kSetupFinished), u"Setup finished");
    // Removing the loader keeps it from affecting the tests that follow.
    SetFrameworkStringLoader(nullptr);

    ScopedSeams seams;
    // The strings seam answers every id, ahead of all tables.
    seams->strings = [](uint32_t id, size_t) { return u"seam " + UnsignedText(id); };
    EXPECT_EQ(LoadResourceString(nullptr, product_string::kProductName), u"seam 22006");
}

TEST(SetupSystemStringsTest, ConversionsAndTimeText) {
    EXPECT_EQ(WideToNarrow(u"C:\\Program Files\\x.exe"), "C:\\Program Files\\x.exe");
    EXPECT_EQ(NarrowToWide("C:\\x"), u"C:\\x");
    EXPECT_EQ(WideToNarrow(u""), "");
    // The test prefix's code page is a Western one: a full-width dot has a
    // best fit ("."), but no place of its own.
    EXPECT_TRUE(SurvivesAnsiRoundTrip(u"C:\\Program Files\\Caf\u00e9"));
    EXPECT_TRUE(SurvivesAnsiRoundTrip(u""));
    // A plain conversion does not fail on the full-width dot; it best-fits it, which is why the
    // round-trip check is needed.
    EXPECT_EQ(WideToNarrow(u"\uFF0E"), ".");
    EXPECT_FALSE(SurvivesAnsiRoundTrip(u"C:\\\uFF0E\uFF0E\\windows"));
    // Cyrillic letters have no place in the Western code page, so the round trip changes them.
    EXPECT_FALSE(SurvivesAnsiRoundTrip(u"C:\\\u0421\u0443\u0438\u0442"));
    EXPECT_NE(GetLocalTimeText().find(u", "), std::u16string::npos);
}

TEST(SetupSystemProcessesTest, FindsProcessesByName) {
    // Wine keeps no performance data: the Toolhelp snapshot answers.
    EXPECT_EQ(FindProcessId(u"olvex_setup_windows_tests"), GetCurrentProcessId());
    // A name matches with or without ".exe" and without regard to case.
    EXPECT_EQ(FindProcessId(u"OLVEX_SETUP_WINDOWS_TESTS.EXE"), GetCurrentProcessId());
    EXPECT_EQ(FindProcessId(u"no_such_process_anywhere"), 0u);
    // An empty name matches no process.
    EXPECT_EQ(FindProcessId(u""), 0u);

    ScopedSeams seams;
    // The fake clock advances only when the sleep seam runs, so the wait's time-out passes without
    // real time passing.
    uint64_t now = 0;
    int sleeps = 0;
    seams->clock_ms = [&] { return now; };
    seams->sleep = [&](uint32_t milliseconds) {
        now += milliseconds;
        ++sleeps;
    };
    // Never appears: the wait ends after its time-out in 100 ms polls.
    EXPECT_EQ(WaitForProcess(u"no_such_process_anywhere", 1000), 0u);
    // 1000 ms of time-out over 100 ms polls gives 10 sleeps.
    EXPECT_EQ(sleeps, 10);
    seams->find_process = [](const std::u16string& name) { return name == u"trombo" ? 4242u : 0u; };
    EXPECT_EQ(FindProcessId(u"trombo"), 4242u);
}

}  // namespace
}  // namespace olvex::setup::util
