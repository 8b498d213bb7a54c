// Marvolt.exe as a scheduled job starts it, with nobody at the screen, under
// Wine on a display of its own: a run that cannot start its scan shows its
// box, which closes by itself; the run ends with exit code 2 and the reason
// in the activity log, and a run started meanwhile scans.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/common/activity_log.h"
#include "client/common/message_boxes.h"
#include "olvex/olvex.h"
#include "olvex/registration_test_support.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"
#include "testing/published_definitions.h"
#include "testing/windows_test_support.h"
#include "win/unique.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using testing::Narrow;
using testing::WindowsPath;

constexpr char kProductKey[] = "Software\\Vorandel\\KelvanGorsewatch";
constexpr char kSource[] =
    "block 2004-03-15 09:40:00\n"
    "pest 3001 \"MarvoltTest.Alpha\" \"Adware\"\n"
    "signature 3001 crc 0x30013001\n"
    "file 3001 \"C:\\OlvexMarvoltTest\\alpha.exe\"\n";

fs::path CommonFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// The product as setup leaves it: Marvolt.exe, the engine and the scripted
// remover's stand-in, the "InstallPath" value naming the folder.
class MarvoltUnattendedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        install_ = CommonFolder(CSIDL_PROGRAM_FILES) / "Kelvan Gorsewatch";
        product_ = CommonFolder(CSIDL_COMMON_APPDATA) / "XJ" / "KelvanGorsewatch";
        fs::create_directories(install_ / "core");
        fs::copy_file(Narrow(WindowsPath(OLVEX_MARVOLT_PATH)), install_ / "Marvolt.exe",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(Narrow(WindowsPath(OLVEX_DLL_PATH)), install_ / "olvex.dll",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(Narrow(WindowsPath(OLVEX_QZCLEAN_PATH)), install_ / "core" / "qzclean.exe",
                      fs::copy_options::overwrite_existing);
        std::ofstream(install_ / "core" / "qzsrindex.dat", std::ios::binary);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string install = install_.string() + "\\";
        RegSetValueExA(key, "InstallPath", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(install.c_str()),
                       static_cast<DWORD>(install.size() + 1));
        RegCloseKey(key);
    }

    bool Start(gui::RunningProgram& program) const {
        return program.Start(gui::Quote(WindowsPath((install_ / "Marvolt.exe").string())) +
                             L" /quarantine");
    }

    std::vector<ActivityLogEntry> LogEntries(const std::string& action) const {
        int legacy = 0;
        std::vector<ActivityLogEntry> found;
        for (auto& entry :
             ReadActivityLog((product_ / "QZv5Log.txt").string(), legacy).contents.entries) {
            if (entry.action == action)
                found.push_back(std::move(entry));
        }
        return found;
    }

    fs::path install_;
    fs::path product_;
};

// Damaged definitions, as a scheduled "Marvolt.exe /quarantine" meets them:
// the box says why and nobody answers it. While it waits, the run holds
// nothing: the next scheduled scan, with sound definitions by then, scans
// (it does not give way with exit code 3). The box closes by itself after
// its time, the run ends with exit code 2 well within 90 s of its start,
// and the activity log holds the reason.
TEST_F(MarvoltUnattendedTest, ARunThatCannotScanEndsByItselfWithTheReasonInTheLog) {
    ASSERT_NO_FATAL_FAILURE(testing::PublishDefinitions(
        install_ / "core", kSource, ".", {.corruption = tools::Corruption::kFlipBit}));
    gui::RunningProgram marvolt;
    const DWORD start = GetTickCount();
    ASSERT_TRUE(Start(marvolt));
    const HWND box = gui::FindDialog(
        {.title = std::wstring(L"Kelvan Gorsewatch"), .process_id = marvolt.id()}, 60000);
    ASSERT_NE(box, nullptr) << "no box";
    const DWORD shown = GetTickCount() - start;
    gui::SaveScreenshot(box, "damaged-definitions-box");
    const std::wstring text = gui::ReadDialog(box).text;
    EXPECT_EQ(text.rfind(L"Error! Scanner init failed (Error ", 0), 0u) << Narrow(text);

    // The next scheduled run, its definitions mended, while the box waits.
    ASSERT_NO_FATAL_FAILURE(testing::PublishDefinitions(install_ / "core", kSource));
    gui::RunningProgram next;
    ASSERT_TRUE(Start(next));
    const auto scanned = next.Wait(60000);
    ASSERT_TRUE(scanned.has_value()) << "the next run did not end";
    EXPECT_EQ(*scanned, 0u) << "the next run did not scan";
    EXPECT_TRUE(fs::exists(product_ / "qzscanhistory.txt"));
    EXPECT_TRUE(IsWindow(box)) << "the first run's box went before the next run ended";

    // Nobody answers.
    const DWORD left = shown < 90000 ? 90000 - shown : 0;
    const auto code = marvolt.Wait(left);
    ASSERT_TRUE(code.has_value()) << "still running 90 s after its start";
    const DWORD ended = GetTickCount() - start;
    EXPECT_EQ(*code, 2u) << "no scan ran";
    EXPECT_GE(ended - shown, kUnansweredBoxLimitMs - 2000) << "the box did not wait its time";
    std::printf("box shown after %lu ms, run ended after %lu ms\n",
                static_cast<unsigned long>(shown), static_cast<unsigned long>(ended));
    const auto problems = LogEntries("Scan problem");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].location, Narrow(text));
}

// Started where there is no console and no output was given (Explorer, a
// shortcut, a scheduled job), the scanner shows its switches in a box for
// "/?" and refuses an unknown switch in a box that names it and lists them;
// either run ends as the box closes (by itself after its time, or OK), with
// exit code 0 or 5, and the planted pest stays where it is.
TEST_F(MarvoltUnattendedTest, TheSwitchesAndARefusalShowInABoxWhereThereIsNoConsole) {
    const fs::path pest = "C:\\OlvexMarvoltTest\\alpha.exe";
    fs::create_directories(pest.parent_path());
    std::ofstream(pest, std::ios::binary) << "a planted pest";
    struct Removed {
        fs::path folder;
        ~Removed() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } const removed{pest.parent_path()};
    ASSERT_NO_FATAL_FAILURE(testing::PublishDefinitions(install_ / "core", kSource));
    fs::remove(product_ / "qzscanhistory.txt");
    // The scanner writes to the output it was given, else to the console of
    // the program that started it: it gets no output here, and this test
    // program has no console from here on.
    FreeConsole();
    struct Case {
        const wchar_t* arguments;
        DWORD exit_code;
        const wchar_t* begins;
        const char* screenshot;
    };
    const Case cases[] = {
        {L"/?", 0, L"Kelvan Gorsewatch command line scanner\n\nMarvolt.exe [switch]\n",
         "switches-box"},
        {L"/quarantine /bogus", 5,
         L"Unknown switch /bogus: nothing was scanned or removed.\n\nKelvan Gorsewatch command "
         L"line scanner\n",
         "unknown-switch-box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenshot);
        std::wstring command =
            gui::Quote(WindowsPath((install_ / "Marvolt.exe").string())) + L" " + c.arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;  // none of them
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(testing::StartProcess(nullptr, command, FALSE, 0, nullptr, startup, info));
        CloseHandle(info.hThread);
        const win::UniqueHandle process(info.hProcess);
        const HWND box = gui::FindDialog(
            {.title = std::wstring(L"Kelvan Gorsewatch"), .process_id = info.dwProcessId}, 60000);
        ASSERT_NE(box, nullptr) << "no box";
        gui::SaveScreenshot(box, c.screenshot);
        std::wstring text;
        for (const wchar_t ch : gui::ReadDialog(box).text) {
            if (ch != L'\r')
                text += ch;
        }
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << Narrow(text);
        EXPECT_NE(text.find(L"\n/? - shows this and scans nothing\n"), std::wstring::npos)
            << Narrow(text);
        EXPECT_TRUE(gui::PressButton(box, IDOK));
        ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        EXPECT_EQ(code, c.exit_code);
        EXPECT_TRUE(fs::exists(pest));
        EXPECT_FALSE(fs::exists(product_ / "qzscanhistory.txt"));
    }
}

// A registration of the scanner's class that names a stranger's DLL, with a
// version key that claims a newer engine, so that the product's engine
// cannot take its place: the run loads nothing, says in its box (which
// closes by itself) that the registered DLL is not the product's, naming it
// and the remedy, and ends with exit code 2; the stranger's DLL, which
// marks its folder when loaded, is never loaded, and the activity log's
// "Scan problem" line holds the box's text.
TEST_F(MarvoltUnattendedTest, AForeignEngineRegistrationThatStaysEndsTheRunUnloaded) {
    ASSERT_NO_FATAL_FAILURE(testing::PublishDefinitions(install_ / "core", kSource));
    fs::remove(product_ / "qzscanhistory.txt");
    const fs::path plant = CommonFolder(CSIDL_COMMON_DOCUMENTS) / "plant";
    wchar_t class_id[64] = {};
    StringFromGUID2(CLSID_Scanner, class_id, 64);
    const std::wstring class_key = std::wstring(L"CLSID\\") + class_id;
    // Gone again however the test ends: no later run meets the stranger.
    struct ForeignRegistrationRemoved {
        std::wstring class_key;
        fs::path plant;
        ~ForeignRegistrationRemoved() {
            SHDeleteKeyW(HKEY_CLASSES_ROOT, L"olvex.Scanner");
            SHDeleteKeyW(HKEY_CLASSES_ROOT, class_key.c_str());
            SHDeleteValueW(HKEY_CLASSES_ROOT, L"olvex", L"CurrentVersion");
            std::error_code ignored;
            fs::remove_all(plant, ignored);
        }
    } const removed{class_key, plant};
    fs::create_directories(plant);
    fs::copy_file(Narrow(WindowsPath(OLVEX_PLANTED_ENGINE_PATH)), plant / "olvex.dll",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(testing::SetClassesString(L"olvex.Scanner\\CLSID", nullptr, class_id));
    ASSERT_TRUE(testing::SetClassesString(class_key + L"\\InprocServer32", nullptr,
                                          (plant / "olvex.dll").wstring()));
    ASSERT_TRUE(testing::SetClassesString(L"olvex", L"CurrentVersion", L"9.0.0.0"));

    gui::RunningProgram marvolt;
    ASSERT_TRUE(Start(marvolt));
    const HWND box = gui::FindDialog(
        {.title = std::wstring(L"Kelvan Gorsewatch"), .process_id = marvolt.id()}, 60000);
    ASSERT_NE(box, nullptr) << "no box";
    gui::SaveScreenshot(box, "foreign-engine-registration-box");
    const std::wstring text = gui::ReadDialog(box).text;
    EXPECT_EQ(text,
              L"Error! The olvex.dll registered on this computer is not Kelvan "
              L"Gorsewatch's own (" +
                  (plant / "olvex.dll").wstring() +
                  L"), so Kelvan Gorsewatch does not load it. Run the Kelvan Gorsewatch "
                  L"setup again to register its own engine.")
        << Narrow(text);
    EXPECT_TRUE(gui::PressButton(box, IDOK));
    const auto code = marvolt.Wait(60000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 2u) << "no scan ran";
    EXPECT_FALSE(fs::exists(plant / "olvex.dll.loaded")) << "the stranger's DLL was loaded";
    EXPECT_FALSE(fs::exists(product_ / "qzscanhistory.txt"));
    const auto problems = LogEntries("Start-up problem");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].location.find((plant / "olvex.dll").string()), std::string::npos)
        << problems[0].location;
    // The log is the prefix's: an earlier test's line may stand before it.
    int told = 0;
    for (const auto& entry : LogEntries("Scan problem"))
        told += entry.location == Narrow(text) ? 1 : 0;
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace olvex
