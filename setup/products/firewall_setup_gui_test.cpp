// The firewall member through the real setup program, on a Wine prefix and
// display of the test's own: the engine's installer and uninstaller are the
// setup stand-in (setup-members/fw), which records every start in
// C:\standin.log and asks the engine's questions as message boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "setup/core/system_utilities.h"
#include "setup/products/member_packaging.h"
#include "setup/products/product_fw.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"
#include "testing/windows_test_support.h"

namespace olvex::setup {
namespace {

namespace fs = std::filesystem;
namespace gui = olvex::gui;
using olvex::testing::WindowsPath;

// Each package is assembled in a source folder of its own so firewall and upgrade runs share no
// files.
constexpr wchar_t kSource[] = L"C:\\fwsetup";
constexpr wchar_t kUpgradeSource[] = L"C:\\fwusetup";
constexpr wchar_t kSuiteFolder[] = L"C:\\Program Files\\Kelvan Suite Personal";
constexpr wchar_t kFirewallFolder[] =
    L"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Personal Firewall";
constexpr wchar_t kEngine[] = L"SOFTWARE\\Tessaly Labs";
constexpr wchar_t kEngineProduct[] = L"SOFTWARE\\Tessaly Labs\\Tessaly";
constexpr wchar_t kUninstall[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Written by the engine's installer for the tests to read: its log of starts and a copy of the
// configuration file it was given.
constexpr wchar_t kStandinLog[] = L"C:\\standin.log";
constexpr wchar_t kConfigCopy[] = L"C:\\standin.fwconfig.txt";

// Copies each UTF-16 unit into a wchar_t unchanged.
std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::ostringstream bytes;
    // A missing file leaves the stream empty, so the result is an empty string and comparisons
    // fail instead of the test stopping.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::u16string U(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

// Missing or unreadable values read as empty, which the tests take as not set.
std::wstring ReadText(const std::wstring& key, const std::wstring& value) {
    const auto text = util::ReadRegistryString(HKEY_LOCAL_MACHINE, U(key), U(value), 4096);
    return text ? std::wstring(text->begin(), text->end()) : std::wstring();
}

// Only a REG_DWORD of at least four bytes counts; bytes are joined lowest first, so 01 00 00 00
// reads as 1, and the top byte is widened to DWORD before its shift.
std::optional<DWORD> ReadNumber(const std::wstring& key, const std::wstring& value) {
    util::RegistryData data;
    if (util::ReadRegistryValue(HKEY_LOCAL_MACHINE, U(key), U(value), data) != ERROR_SUCCESS ||
        data.type != REG_DWORD || data.bytes.size() < 4) {
        return std::nullopt;
    }
    return data.bytes[0] | (data.bytes[1] << 8) | (data.bytes[2] << 16) |
           (DWORD{data.bytes[3]} << 24);
}

void WriteText(const std::wstring& key, const std::wstring& value, const std::wstring& text) {
    util::WriteRegistryValue(HKEY_LOCAL_MACHINE, U(key), U(value), U(text), REG_SZ);
}

void WriteNumber(const std::wstring& key, const std::wstring& value, DWORD number) {
    // The number is passed as decimal text with type REG_DWORD.
    util::WriteRegistryValue(HKEY_LOCAL_MACHINE, U(key), U(value), U(std::to_wstring(number)),
                             REG_DWORD);
}

void DeleteTree(const std::wstring& key) {
    util::DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, U(key));
}

void DeleteValue(const std::wstring& key, const std::wstring& value) {
    util::DeleteRegistryValue(HKEY_LOCAL_MACHINE, U(key), U(value));
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    // Opened only to see that it can be; the handle is closed at once.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    // The buffer starts zeroed, so a failed call yields an empty string.
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH] = {};
    // GetTempPathW's result ends in a backslash, so callers append file names with none of their
    // own.
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

// The folders setup makes for what it leaves to programs that run with the
// machine's rights: "<Windows>\\Temp\\Tromb_NNN".
std::wstring SetupFoldersRoot() {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\Temp";
}

// The configuration file the engine's installer was given, as the stand-in
// logged its command line ("/M=\"<path>\""); empty when none.
std::wstring GivenConfigFile(const std::string& log) {
    const std::string marker = "/M=\"";
    // Only the first /M=" in the log is used; the path ends at the next quote and is widened byte
    // for byte, so it holds for ASCII paths.
    const size_t start = log.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = log.find('"', start + marker.size());
    const std::string path = log.substr(start + marker.size(), end - start - marker.size());
    return std::wstring(path.begin(), path.end());
}

// Whether the configuration file lay in a folder of setup's own, not in the
// user's TEMP, where any program of the user could change it before the
// engine's installer read it.
bool InSetupFolder(const std::wstring& config) {
    // Example: <Windows>\Temp\Tromb_001\fwconfig.txt passes; the same name in TEMP fails the
    // prefix test, and another file in a Tromb_ folder fails the name test. Both comparisons
    // ignore case.
    const std::wstring root = SetupFoldersRoot() + L"\\Tromb_";
    return config.size() > root.size() &&
           _wcsnicmp(config.c_str(), root.c_str(), root.size()) == 0 &&
           _wcsicmp(fs::path(config).filename().c_str(), L"fwconfig.txt") == 0;
}

// The setup source the test installs from: the setup program's folder with
// the suite's programs ("sc") and the given firewall folder as "fw".
void AssembleSource(const std::wstring& target, const char* member) {
    std::error_code error;
    // The target is emptied first so files of an earlier assembly do not linger; removal errors
    // are ignored.
    fs::remove_all(fs::path(target), error);
    fs::create_directories(fs::path(target) / L"sc");
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    // Copied in order: the setup program's folder, the suite's sc programs, then the member folder
    // as fw.
    fs::copy(fs::path(WindowsPath(SETUP_ROOT)), fs::path(target), options);
    fs::copy(fs::path(WindowsPath(SETUP_QZ)) / L"sc", fs::path(target) / L"sc", options);
    fs::copy(fs::path(WindowsPath(member)), fs::path(target) / L"fw", options);
}

// Replaces every occurrence of a text in a stand-in's ini.
void EditIni(const std::wstring& ini, const std::string& from, const std::string& to) {
    std::string text = ReadFileBytes(ini);
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    WriteFileBytes(ini, text);
}

struct SetupRun {
    DWORD exit_code = 0;
};

std::wstring InstallCommand(const std::wstring& source) {
    // Silent install without restart into the suite folder; the /Path= argument is quoted whole.
    return L"\"" + source + L"\\Tramlet.exe\" /Silent /NoReboot \"/Path=" + kSuiteFolder + L"\"";
}

DWORD RunSetup(const std::wstring& command) {
    gui::RunningProgram setup;
    EXPECT_TRUE(setup.Start(command));
    // Up to 3 minutes; a setup still running records a failure and WAIT_TIMEOUT comes back as the
    // exit code, which no test expects.
    const auto code = setup.Wait(180000);
    EXPECT_TRUE(code.has_value()) << "setup still runs";
    return code.value_or(WAIT_TIMEOUT);
}

// Removes what an earlier test installed, so that each test starts on a
// machine without the engine.
void ForgetEngine() {
    // Engine, driver service, suite and package uninstall keys; a machine without them passes
    // through unchanged.
    for (const wchar_t* key :
         {L"SOFTWARE\\Tessaly Labs", L"SYSTEM\\CurrentControlSet\\Services\\cvdatant",
          L"SOFTWARE\\Vorandel\\Kelvan Suite Personal",
          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvan Personal Firewall",
          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvan QX Dovrane",
          L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvan Suite Personal"}) {
        DeleteTree(key);
    }
    // Both RunOnce values a run may leave behind.
    DeleteValue(kRunOnce, L"Tromb_TrustList");
    DeleteValue(kRunOnce, L"Tromb_cleanup");
    std::error_code error;
    // The same names as the engine's leftover list.
    for (const std::u16string_view file :
         {u"cvconfig.xml", u"cvdata.dll", u"cvdatant.sys", u"cvinit.dll", u"cvmonapi.dll",
          u"cvpubapi.dll", u"cvregexp.dll", u"cvutil.dll", u"cvxml.dll", u"tscomm.dll",
          u"tscommdb.dll"}) {
        fs::remove(fs::path(SystemFolder()) / Wide(file), error);
    }
    fs::remove_all(fs::path(SystemFolder()) / L"TessalyLabs", error);
    fs::remove_all(fs::path(kSuiteFolder), error);
    fs::remove(fs::path(kStandinLog), error);
    fs::remove(fs::path(kConfigCopy), error);
    fs::remove(fs::path(TempFolder()) / L"fwconfig.txt", error);
    // Every Tromb_ folder goes, including one a failed run kept for inspection.
    for (const auto& entry : fs::directory_iterator(fs::path(SetupFoldersRoot()), error)) {
        if (_wcsnicmp(entry.path().filename().c_str(), L"Tromb_", 6) == 0) {
            fs::remove_all(entry.path(), error);
        }
    }
}

// The programs on the engine's trust list, in lower case.
std::vector<std::wstring> TrustedPrograms() {
    std::vector<std::wstring> programs;
    // Each subkey of TrustList is one trusted program; its Path value is read and lower-cased.
    const std::wstring list = std::wstring(kEngineProduct) + L"\\TrustList";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, list.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return programs;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset each pass because RegEnumKeyExW overwrites it with the name's length.
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            // The first failing index ends the list.
            break;
        }
        std::wstring path = ReadText(list + L"\\" + name, L"Path");
        CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
        programs.push_back(path);
    }
    RegCloseKey(key);
    return programs;
}

bool Trusted(const std::wstring& program) {
    std::wstring lower = program;
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    for (const std::wstring& path : TrustedPrograms()) {
        // Whole paths are compared after lower-casing both sides, so only case may differ.
        if (path == lower) {
            return true;
        }
    }
    return false;
}

class FirewallSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        // Cleaned before the source is assembled so no engine or log of an earlier test is seen;
        // TearDown repeats it.
        ForgetEngine();
        AssembleSource(kSource, SETUP_MEMBER_FW);
    }
    void TearDown() override { ForgetEngine(); }

    // Empty when no log was written.
    std::string StandinLog() { return ReadFileBytes(kStandinLog); }
};

TEST_F(FirewallSetup, InstallHandsTheEngineItsConfigurationAndAnswersItsQuestions) {
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);

    // The engine's installer got the configuration file; its copy is the
    // file byte for byte: ANSI, five CR LF lines in order.
    const std::wstring group = ReadText(kEngine, L"Group");
    EXPECT_FALSE(group.empty());
    // Built from the display name, the firewall folder, the fixed executable and company names,
    // and the group setup stored in the engine's key.
    std::string expected =
        "OEM_APPTITLE=Kelvan Personal Firewall\r\n"
        "OEM_MAINDIR=C:\\Program Files\\Kelvan Suite Personal\\Kelvan Personal "
        "Firewall\r\n"
        "OEM_EXENAME=xj.exe\r\n"
        "OEM_SHTCTFLDR=" +
        olvex::testing::Narrow(group) +
        "\r\n"
        "OEM_CONAME=Brackwith\r\n";
    EXPECT_EQ(ReadFileBytes(kConfigCopy), expected);

    // Entries hold the program's file name, a | and its command line, as the searches below show.
    const std::string log = StandinLog();
    // It lay in a folder of setup's own, deleted with it after a
    // successful run; none in the user's TEMP.
    const std::wstring config = GivenConfigFile(log);
    EXPECT_TRUE(InSetupFolder(config)) << log;
    EXPECT_FALSE(Exists(config));
    // After a successful run the file and its folder are both gone.
    EXPECT_FALSE(Exists(fs::path(config).parent_path().wstring()));
    EXPECT_FALSE(Exists(TempFolder() + L"fwconfig.txt"));
    // Started from the assembled source's fw folder with the switches InstallerSwitches builds.
    EXPECT_NE(log.find("tssetup.exe|\"C:\\fwsetup\\fw\\tssetup.exe\" /s /M=\""), std::string::npos)
        << log;
    EXPECT_NE(log.find("fwconfig.txt\" /NOREBOOT"), std::string::npos) << log;
    // No question was answered no.
    EXPECT_EQ(log.find("answered no"), std::string::npos) << log;

    for (const wchar_t* file : {L"cvpubapi.dll", L"cvdatant.sys", L"tscomm.dll"}) {
        EXPECT_TRUE(Exists(SystemFolder() + L"\\" + file)) << olvex::testing::Narrow(file);
    }
    EXPECT_TRUE(Exists(std::wstring(kFirewallFolder) + L"\\" + Wide(kFirewallCompanionLibrary)));
    EXPECT_TRUE(Exists(std::wstring(kFirewallFolder) + L"\\help\\trombfw.chm"));
    EXPECT_TRUE(Exists(std::wstring(kFirewallFolder) + L"\\xjuninst.exe"));
    // 0 marks an engine installed by the firewall package; the upgrade writes 1.
    EXPECT_EQ(ReadNumber(kEngine, L"IsUnified"), std::optional<DWORD>(0));
    EXPECT_NE(ReadText(std::wstring(kUninstall) + L"Kelvan Personal Firewall", L"UninstallString")
                  .find(L"xjuninst.exe"),
              std::wstring::npos);
    // A fresh install fills the trust list at once.
    EXPECT_TRUE(ReadText(kRunOnce, L"Tromb_TrustList").empty());
    EXPECT_TRUE(Trusted(std::wstring(kFirewallFolder) + L"\\xj.exe"));
    EXPECT_TRUE(Trusted(std::wstring(kFirewallFolder) + L"\\tstutor.exe"));
}

TEST_F(FirewallSetup, AQuestionNobodyAnswersFailsTheInstall) {
    // The engine asks a question the watcher does not know: the person at
    // the screen says No.
    const std::wstring ini = std::wstring(kSource) + L"\\fw\\tssetup.exe.ini";
    // The question set is replaced by one question whose title setup has no answer for.
    EditIni(ini, "askset=firewall", "ask1=Tessaly Firewall Setup - Unknown Question|Go on?");
    gui::RunningProgram setup;
    ASSERT_TRUE(setup.Start(InstallCommand(kSource)));
    // Up to a minute for the box of dialog class #32770 with that title.
    const HWND box =
        gui::FindTopLevelWindow({L"Tessaly Firewall Setup - Unknown Question", L"#32770"}, 60000);
    ASSERT_NE(box, nullptr);
    gui::SaveScreenshot(box, "unknown-question");
    // Unanswered, it stays: the watcher never presses anything on it (truly
    // a time).
    Sleep(1500);
    EXPECT_TRUE(IsWindow(box));
    // Pressing No plays the person's answer; setup then fails with the expected code and the log
    // records the refusal.
    ASSERT_TRUE(gui::PressButton(box, IDNO));
    const auto code = setup.Wait(120000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 9027u);
    EXPECT_NE(StandinLog().find("answered no: Tessaly Firewall Setup - Unknown Question"),
              std::string::npos);
    // No CurrentVersion: the engine was not installed.
    EXPECT_TRUE(ReadText(kEngineProduct, L"CurrentVersion").empty());
    // Left for a look at what the engine's installer was given.
    const std::wstring config = GivenConfigFile(StandinLog());
    EXPECT_TRUE(InSetupFolder(config)) << StandinLog();
    // After a failed run the configuration file stays in setup's folder.
    EXPECT_TRUE(Exists(config));
}

TEST_F(FirewallSetup, TheEngineInstallerAsksItsSevenQuestionsInOrder) {
    // The engine's installer on its own, each question answered by hand.
    const std::wstring config = L"C:\\fwconfig-by-hand.txt";
    // Written by the test so that the installer's copy can be compared with it.
    WriteFileBytes(config, "OEM_APPTITLE=By hand\r\n");
    gui::RunningProgram installer;
    // Started directly, with the switches setup would give it.
    ASSERT_TRUE(installer.Start(L"\"" + std::wstring(kSource) + L"\\fw\\tssetup.exe\" /s /M=\"" +
                                config + L"\" /NOREBOOT"));
    int number = 0;
    // Boxes must come in kFirewallQuestions order: each is found by title, answered Yes and waited
    // out before the next is looked for.
    for (const FirewallQuestion& question : kFirewallQuestions) {
        const std::wstring title = Wide(question.title);
        const HWND box = gui::FindTopLevelWindow({title, L"#32770"}, 30000);
        ASSERT_NE(box, nullptr) << olvex::testing::Narrow(title);
        gui::SaveScreenshot(box, "question-" + std::to_string(++number));
        ASSERT_TRUE(gui::PressButton(box, IDYES));
        ASSERT_TRUE(gui::WaitForWindowGone(box, 10000));
    }
    // The installer ends with 0 within a minute.
    EXPECT_EQ(installer.Wait(60000), std::optional<DWORD>(0));
    EXPECT_EQ(ReadFileBytes(kConfigCopy), "OEM_APPTITLE=By hand\r\n");
    EXPECT_EQ(ReadText(kEngineProduct, L"CurrentVersion"), L"5.0.0.1");
    std::error_code error;
    fs::remove(fs::path(config), error);
}

TEST_F(FirewallSetup, AllSevenQuestionsAreAnsweredYes) {
    // Without the watcher's answers the installer would stop at the first.
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
    const std::string log = StandinLog();
    for (const FirewallQuestion& question : kFirewallQuestions) {
        const std::u16string_view title(question.title);
        // An "answered no" line for any known title fails the test.
        EXPECT_EQ(log.find("answered no: " + std::string(title.begin(), title.end())),
                  std::string::npos);
    }
    EXPECT_EQ(ReadText(kEngineProduct, L"CurrentVersion"), L"5.0.0.1");
}

TEST_F(FirewallSetup, TheMakersRegisteredNameIsReplacedAnotherKept) {
    struct Case {
        const wchar_t* before;
        const wchar_t* after;
    };
    // Traced through IsMakersRegisteredName: the two names containing QX are replaced by the
    // product's name; the third has neither substring and is kept.
    for (const Case& c : {Case{L"Kelvan QX Firewall", L"Kelvan Personal Firewall"},
                          Case{L"QX Firewall Plus", L"Kelvan Personal Firewall"},
                          Case{L"Tessaly Pro", L"Tessaly Pro"}}) {
        // Each case starts clean, with a registered engine of version 4.2.0.0.
        ForgetEngine();
        // The registration subkey carries the same version as CurrentVersion.
        const std::wstring registration = std::wstring(kEngineProduct) + L"\\Registration\\4.2.0.0";
        WriteText(kEngineProduct, L"CurrentVersion", L"4.2.0.0");
        WriteText(registration, L"ProductName", c.before);
        ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
        EXPECT_EQ(ReadText(registration, L"ProductName"), c.after)
            << olvex::testing::Narrow(c.before);
    }
}

TEST_F(FirewallSetup, UnifiedEngineBelongsToTheUpgradeOnly) {
    // The firewall as the suite installed it: the suite's entry for it,
    // which both packages know.
    WriteText(std::wstring(kUninstall) + L"Kelvan Suite Personal\\fw", L"UninstallString",
              L"\"C:\\Program Files\\Kelvan Suite Personal\\xjuninst.exe\" /u");
    WriteText(kEngineProduct, L"CurrentVersion", L"5.0.0.1");
    // Both handlers read the same registry; IsUnified alone decides which sees the engine.
    ProductFW firewall;
    ProductFW upgrade(FirewallUpgradeRow());
    struct Case {
        std::optional<DWORD> unified;
        bool firewall_sees;
    };
    // Missing and 0 belong to the firewall, 1 to the upgrade alone; the firewall reports version
    // "0" for an engine it does not see.
    for (const Case& c : {Case{std::nullopt, true}, Case{0, true}, Case{1, false}}) {
        if (c.unified) {
            WriteNumber(kEngine, L"IsUnified", *c.unified);
        } else {
            DeleteValue(kEngine, L"IsUnified");
        }
        // value_or(99) labels the missing-value case in failure messages.
        EXPECT_EQ(firewall.IsInstalled(true), c.firewall_sees) << c.unified.value_or(99);
        EXPECT_EQ(upgrade.IsInstalled(true), !c.firewall_sees) << c.unified.value_or(99);
        std::u16string version;
        firewall.GetInstalledVersion(version);
        EXPECT_EQ(version, c.firewall_sees ? u"5.0.0.1" : u"0");
    }
}

TEST_F(FirewallSetup, AChangedEngineVersionLeavesTheTrustListToTheNextStart) {
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
    // Cleared so that the next run must fill it again.
    DeleteTree(std::wstring(kEngineProduct) + L"\\TrustList");

    // The same version again: the list is filled at once.
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
    EXPECT_TRUE(ReadText(kRunOnce, L"Tromb_TrustList").empty());
    EXPECT_TRUE(Trusted(std::wstring(kFirewallFolder) + L"\\xj.exe"));
    DeleteTree(std::wstring(kEngineProduct) + L"\\TrustList");

    // A newer engine: its driver starts with Windows, the list waits, and
    // the install says so by its exit code.
    EditIni(std::wstring(kSource) + L"\\fw\\tssetup.exe.ini", "5.0.0.1", "5.1.0.0");
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 3010u);
    const std::wstring copy = std::wstring(kFirewallFolder) + L"\\trustadd.exe";
    // RunOnce holds TrustListCommand for a copy in the firewall folder, and the list stays empty
    // until the restart.
    EXPECT_EQ(ReadText(kRunOnce, L"Tromb_TrustList"), L"\"" + copy + L"\" /trustlist");
    EXPECT_TRUE(Exists(copy));
    EXPECT_FALSE(Trusted(std::wstring(kFirewallFolder) + L"\\xj.exe"));

    // The restart runs the copy in trust-list mode: the list is filled and
    // the copy goes.
    olvex::testing::RunProcess(L"wineboot.exe -r");
    // Up to 60 s, checked every 250 ms, until no trustadd process remains.
    EXPECT_TRUE(gui::WaitUntil([] { return util::FindProcessId(u"trustadd") == 0; }, 60000, 250));
    EXPECT_TRUE(Trusted(std::wstring(kFirewallFolder) + L"\\xj.exe"));
    EXPECT_TRUE(Trusted(std::wstring(kFirewallFolder) + L"\\tstutor.exe"));
    EXPECT_TRUE(ReadText(kRunOnce, L"Tromb_TrustList").empty());
    // A second restart, after which the copy must be gone.
    olvex::testing::RunProcess(L"wineboot.exe -r");
    EXPECT_FALSE(Exists(copy));
}

TEST_F(FirewallSetup, UninstallWaitsForTheRespawnedUninstallerThenRemovesTheEngine) {
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
    const std::wstring uninstaller = std::wstring(kFirewallFolder) + L"\\xjuninst.exe";
    ASSERT_TRUE(Exists(uninstaller));
    ASSERT_EQ(RunSetup(L"\"" + uninstaller + L"\" /u /Silent /NoReboot"), 0u);

    // Both the uninstaller and its copy in the temporary folder ran, and
    // the copy had ended when setup did.
    const std::string log = StandinLog();
    // Two starts of tsuninst.exe are logged: the second search begins past the first match.
    const size_t first = log.find("tsuninst.exe|");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("tsuninst.exe|", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("/s /noreboot"), std::string::npos) << log;
    // No tsuninst process remains, so setup waited for the respawned one.
    EXPECT_EQ(util::FindProcessId(u"tsuninst"), 0u);

    for (const std::u16string_view file :
         {u"cvconfig.xml", u"cvdatant.sys", u"cvpubapi.dll", u"tscomm.dll", u"tscommdb.dll"}) {
        EXPECT_FALSE(Exists(SystemFolder() + L"\\" + Wide(file)))
            << olvex::testing::Narrow(Wide(file));
    }
    EXPECT_FALSE(Exists(SystemFolder() + L"\\TessalyLabs"));
    EXPECT_FALSE(KeyExists(L"SYSTEM\\CurrentControlSet\\Services\\cvdatant"));
    EXPECT_FALSE(KeyExists(kEngine));
    EXPECT_FALSE(KeyExists(std::wstring(kUninstall) + L"Kelvan Personal Firewall"));
}

TEST_F(FirewallSetup, AHungWindowWithAQuestionsTitleDoesNotHoldSetupUp) {
    ASSERT_EQ(RunSetup(InstallCommand(kSource)), 0u);
    // A window of the dialog class with one of the questions' titles whose
    // thread answers no message while the uninstaller runs.
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::wstring title = Wide(kFirewallQuestions[2].title);
    std::atomic<HWND> hung{nullptr};
    // The thread never reads messages, so anything sent to the window goes unanswered until
    // release is set.
    std::thread owner([&] {
        WNDCLASSW dialog{};
        GetClassInfoW(nullptr, L"#32770", &dialog);
        hung = CreateWindowExW(0, L"#32770", title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 10,
                               10, 300, 80, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetEvent(created);
        WaitForSingleObject(release, INFINITE);
        if (hung.load()) {
            DestroyWindow(hung.load());
        }
    });
    // At most 10 s; found is checked apart from the wait, so a slow thread fails the test below
    // instead of hanging it.
    WaitForSingleObject(created, 10000);
    const bool found = FindWindowW(L"#32770", title.c_str()) != nullptr;
    if (found) {
        const std::wstring uninstaller = std::wstring(kFirewallFolder) + L"\\xjuninst.exe";
        EXPECT_EQ(RunSetup(L"\"" + uninstaller + L"\" /u /Silent /NoReboot"), 0u);
    }
    // Released and joined before any ASSERT can return, since destroying a joinable std::thread
    // ends the program.
    SetEvent(release);
    owner.join();
    CloseHandle(release);
    CloseHandle(created);
    // GetLastError is printed for a window that was not created.
    ASSERT_TRUE(found) << "no window " << GetLastError();
    EXPECT_FALSE(KeyExists(kEngine));
}

TEST_F(FirewallSetup, ServersAreRefusedWhateverTheCaseOfTheProductType) {
    // The product type is changed per case and the earlier value written back afterwards; EXPECT
    // rather than ASSERT keeps a failed case from skipping that.
    const std::wstring options = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    const std::wstring before = ReadText(options, L"ProductType");
    struct Case {
        const wchar_t* product_type;
        DWORD exit_code;
    };
    for (const Case& c :
         {Case{L"ServerNT", 9009}, Case{L"LanmanNT", 9009}, Case{L"WINNT", 0}, Case{L"winnt", 0}}) {
        ForgetEngine();
        WriteText(options, L"ProductType", c.product_type);
        EXPECT_EQ(RunSetup(InstallCommand(kSource)), c.exit_code)
            << olvex::testing::Narrow(c.product_type);
    }
    WriteText(options, L"ProductType", before);
}

TEST_F(FirewallSetup, AStandaloneEngineIsToldApartByItsFiles) {
    const std::wstring folder = L"C:\\Tessaly";
    std::error_code error;
    fs::create_directories(fs::path(folder));
    WriteText(kEngineProduct, L"InstallDirectory", folder);
    // A folder without alert.tsa is no stand-alone engine; with it, it is, until the companion
    // library marks the suite's engine instead.
    EXPECT_FALSE(IsStandaloneTessalyInstalled());
    WriteFileBytes(folder + L"\\alert.tsa", "alerts\r\n");
    EXPECT_TRUE(IsStandaloneTessalyInstalled());
    // The suite edition's companion library marks the suite's engine.
    WriteFileBytes(folder + L"\\" + Wide(kFirewallCompanionLibrary), "suite\r\n");
    EXPECT_FALSE(IsStandaloneTessalyInstalled());
    fs::remove_all(fs::path(folder), error);
}

TEST_F(FirewallSetup, ACleanupLeavesAStandaloneEngineAlone) {
    const std::wstring folder = L"C:\\Tessaly";
    // The engine's files and settings left on the machine: the cleanup
    // removes them unless the engine was installed on its own.
    for (const bool standalone : {true, false}) {
        ForgetEngine();
        // A cleanup copy removes itself when it is done.
        fs::copy_file(fs::path(kSource) / L"Tramlet.exe", fs::path(kSource) / L"xjcu_001.exe",
                      fs::copy_options::overwrite_existing);
        std::error_code error;
        fs::remove_all(fs::path(folder), error);
        fs::create_directories(fs::path(folder));
        if (standalone) {
            WriteFileBytes(folder + L"\\alert.tsa", "alerts\r\n");
        }
        WriteText(kEngineProduct, L"InstallDirectory", folder);
        WriteText(kEngine, L"OEM", L"Tessaly Labs");
        WriteText(L"SYSTEM\\CurrentControlSet\\Services\\cvdatant", L"Start", L"1");
        WriteFileBytes(SystemFolder() + L"\\cvdatant.sys", "driver\r\n");
        EXPECT_EQ(RunSetup(L"\"" + std::wstring(kSource) + L"\\xjcu_001.exe\" /Silent /NoReboot"),
                  0u);
        EXPECT_EQ(ReadText(kEngine, L"OEM").empty(), !standalone) << standalone;
        EXPECT_EQ(Exists(SystemFolder() + L"\\cvdatant.sys"), standalone) << standalone;
        EXPECT_EQ(KeyExists(L"SYSTEM\\CurrentControlSet\\Services\\cvdatant"), standalone)
            << standalone;
        fs::remove_all(fs::path(folder), error);
    }
}

TEST(FirewallCompetitors, CountOnlyWhenTheirFilesSaySo) {
    // A silent run keeps a competitor it finds and stops with 9021; an
    // entry whose test fails is no competitor.
    struct Case {
        const char* name;
        const wchar_t* source;
        const char* member;
        const wchar_t* entry;
        const wchar_t* key;
        const wchar_t* value;
        const wchar_t* file;
    };
    // Per case: the uninstall entry, the key and value naming the competitor's folder, and the
    // file whose presence makes it count.
    const Case cases[] = {
        {"stand-alone engine", kSource, SETUP_MEMBER_FW, L"Tessaly",
         L"SOFTWARE\\Tessaly Labs\\Tessaly", L"InstallDirectory", L"alert.tsa"},
        {"earlier firewall", kSource, SETUP_MEMBER_FW, L"Kelvan QX Firewall",
         L"SOFTWARE\\Vorandel\\Kelvan QX Firewall", L"InstallDirectory", L"voveruv.exe"},
        {"suite's antivirus", kUpgradeSource, SETUP_MEMBER_FW_UPGRADE, L"Kelvan Suite Personal\\av",
         L"SOFTWARE\\Vorandel\\Vuvu-Roved\\Install", L"ProgramPath", L"nim.dat"},
    };
    const std::wstring folder = L"C:\\Competitor";
    for (const Case& c : cases) {
        // Each case needs its own package: the antivirus rows are only in the upgrade's table.
        AssembleSource(c.source, c.member);
        for (const bool marked : {false, true}) {
            ForgetEngine();
            std::error_code error;
            fs::remove_all(fs::path(folder), error);
            fs::create_directories(fs::path(folder));
            if (marked) {
                WriteFileBytes(folder + L"\\" + c.file, "marker\r\n");
            }
            WriteText(c.key, c.value, folder);
            const std::wstring entry = std::wstring(kUninstall) + c.entry;
            WriteText(entry, L"DisplayName", c.entry);
            WriteText(entry, L"UninstallString", folder + L"\\uninstall.exe");
            // Without the marker the entry's test fails and the install succeeds; with it, setup
            // stops with the competitor code.
            EXPECT_EQ(RunSetup(InstallCommand(c.source)), marked ? 9021u : 0u)
                << c.name << (marked ? " with its file" : " without its file");
            // Removed each pass so the next case sees only its own entry.
            DeleteTree(entry);
            DeleteTree(c.key);
            fs::remove_all(fs::path(folder), error);
        }
    }
    // A plain TEST has no TearDown, so the machine is cleaned here.
    ForgetEngine();
}

TEST(FirewallUpgradeSetup, InstallsAUnifiedEngine) {
    ForgetEngine();
    AssembleSource(kUpgradeSource, SETUP_MEMBER_FW_UPGRADE);
    ASSERT_EQ(RunSetup(InstallCommand(kUpgradeSource)), 0u);
    // The upgrade marks its engine unified, so only the upgrade handler sees it.
    EXPECT_EQ(ReadNumber(kEngine, L"IsUnified"), std::optional<DWORD>(1));
    ProductFW firewall;
    ProductFW upgrade(FirewallUpgradeRow());
    EXPECT_FALSE(firewall.IsInstalled(true));
    EXPECT_TRUE(upgrade.IsInstalled(true));
    // The same version again passes the upgrade's version guard; an
    // installed engine newer than the package's installer stops it.
    EXPECT_EQ(RunSetup(InstallCommand(kUpgradeSource)), 0u);
    // An installed engine newer than the package's installer must stop the upgrade.
    WriteText(kEngineProduct, L"CurrentVersion", L"5.1.0.0");
    EXPECT_EQ(RunSetup(InstallCommand(kUpgradeSource)), 9015u);
    // Cleaned by hand, as there is no fixture.
    ForgetEngine();
}

}  // namespace
}  // namespace olvex::setup
