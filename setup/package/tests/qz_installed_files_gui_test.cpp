// What an install of this product through the suite's setup leaves on the
// machine, looked at from inside Wine by qz_installed_files_gui_test.sh
// after its install: every program and DLL of ours that setup copied or the
// package installed carries a version resource with the product's or the
// suite's version, and the installed main program's Help (on the home page
// and in Manage Quarantine) asks the shell to open the help file that the
// package installed beside it.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "client/main/pages/config_page_ids.h"
#include "client/main/pages/home_page_ids.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"

namespace olvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kMainTitle[] = L"Kelvan Gorsewatch by Brackwith";
constexpr wchar_t kQuarantineTitle[] = L"Kelvan Gorsewatch -- Manage Quarantine";
constexpr wchar_t kUpdaterTitle[] = L"Kelvan Gorsewatch -- Updates";
constexpr int kShownPageId = 0xE900;
constexpr UINT kShowPage = 1028;  // wParam 1 the home page, 3 the configuration page

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

std::wstring FromUtf8(const std::string& text) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

fs::path Folder(const wchar_t* variable) {
    return fs::path(gui::Environment(variable));
}

// "a.b.c.d" of the file's version resource; nullopt when it has none.
std::optional<std::wstring> FileVersion(const fs::path& file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return std::nullopt;
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// A folder to look at, and whose product DLL (xjvprod.dll) lies there: the
// suite's at the root of the setup source and in the suite's folder, this
// product's in the product's own folders.
struct Place {
    fs::path folder;
    bool recursive = false;
    bool suite_product_dll = false;
};

// The suite's own files: setup, under its own and its copies' names, the
// dialog framework and setup's resource DLL, under theirs.
bool IsSuiteFile(const std::wstring& name, const Place& place) {
    static const std::vector<std::wstring> suite = {
        L"tramlet.exe", L"xjuninst.exe", L"trustadd.exe", L"ulmfrm.dll",
        L"frayle.dll",  L"ulmres.dll",   L"xjvres.dll"};
    if (name == L"xjvprod.dll")
        return place.suite_product_dll;
    return std::find(suite.begin(), suite.end(), name) != suite.end();
}

// Stand-ins for programs from outside this system, which carry whatever
// their makers give them: the scripted remover beside the definitions and
// the suite's launcher with its helper and resources.
bool IsOutsideStandIn(const std::wstring& name) {
    for (const wchar_t* stand_in :
         {L"qzclean.exe", L"trombo.exe", L"trombodt.exe", L"trombores.dll"})
        if (name == stand_in)
            return true;
    return false;
}

std::vector<fs::path> ProgramsIn(const Place& place) {
    std::vector<fs::path> found;
    const auto take = [&](const fs::directory_entry& entry) {
        const std::wstring extension = Lower(entry.path().extension().wstring());
        if (entry.is_regular_file() && (extension == L".exe" || extension == L".dll"))
            found.push_back(entry.path());
    };
    if (place.recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(place.folder))
            take(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(place.folder))
            take(entry);
    }
    return found;
}

TEST(InstalledFiles, EveryProgramAndDllOfOursCarriesItsVersion) {
    const fs::path suite = Folder(L"QZ_SUITE_FOLDER");
    const fs::path product = Folder(L"QZ_PRODUCT_FOLDER");
    const fs::path source = Folder(L"QZ_SETUP_SOURCE");
    const fs::path shared = Folder(L"QZ_SHARED_FOLDER");
    ASSERT_TRUE(fs::is_directory(product)) << product;
    const std::vector<Place> places = {
        {product, true, false},        // the product's folder, "core" included
        {suite, false, true},          // the suite's folder around it
        {shared, true, false},         // the engine's shared copy
        {source, false, true},         // the setup source's root: setup and its framework
        {source / "qz", true, false},  // the product's package and bootstrapper
    };
    const std::wstring product_version = L"" OLVEX_PRODUCT_VERSION;
    const std::wstring suite_version = L"" OLVEX_SUITE_VERSION_TEXT;
    std::vector<std::wstring> seen;
    for (const Place& place : places) {
        ASSERT_TRUE(fs::is_directory(place.folder)) << place.folder;
        for (const fs::path& file : ProgramsIn(place)) {
            const std::wstring name = Lower(file.filename().wstring());
            if (IsOutsideStandIn(name))
                continue;
            const std::optional<std::wstring> version = FileVersion(file);
            const std::wstring expected =
                IsSuiteFile(name, place) ? suite_version : product_version;
            EXPECT_EQ(version.value_or(L"(no version resource)"), expected) << file;
            seen.push_back(name);
            std::wcout << file.wstring() << L"  " << version.value_or(L"-") << L"\n";
        }
    }
    // The files the issue was about are among them, so the walk saw the
    // folders it was meant to.
    for (const wchar_t* name :
         {L"pellory.exe", L"tramlet.exe", L"gorsewatch.exe", L"ulmfrm.dll", L"ulmres.dll",
          L"xjvres.dll", L"frayle.dll", L"xjuninst.exe", L"olvex.dll", L"gorsewatch5.exe"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
}

// The shell's verb for help files, pointed at a recorder for the length of
// a test: Wine's own viewer needs a browser engine these machines lack. The
// recorder (the test stand-in program) logs its command line, which ends in
// the file the shell was asked to open.
class HelpViewerRecorder {
  public:
    explicit HelpViewerRecorder(const fs::path& log) : log_(log) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kVerbKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        wchar_t old[1024] = {};
        DWORD size = sizeof(old);
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
            ERROR_SUCCESS)
            old_command_ = old;
        const std::wstring command = gui::Quote(gui::GuiProgramPath(L"stand_in.exe")) +
                                     L" --hidden --seconds 2 --log " + gui::Quote(log.wstring()) +
                                     L" \"%1\"";
        set_ = RegSetValueExW(
                   key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~HelpViewerRecorder() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kVerbKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
            return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_command_.c_str()),
                       static_cast<DWORD>((old_command_.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    bool set() const { return set_; }

    // The files the viewer was started with, in order, in lower case.
    std::vector<std::wstring> Opened() const {
        std::vector<std::wstring> files;
        for (const std::string& line : gui::ReadLines(log_.wstring())) {
            if (line.rfind("start ", 0) != 0)
                continue;
            const std::wstring command = FromUtf8(line);
            const size_t after_pid = command.find(L' ', 6);
            if (after_pid == std::wstring::npos)
                continue;
            int count = 0;
            wchar_t** words = CommandLineToArgvW(command.c_str() + after_pid + 1, &count);
            if (words != nullptr && count > 0)
                files.push_back(Lower(words[count - 1]));
            LocalFree(words);
        }
        return files;
    }

  private:
    static constexpr wchar_t kVerbKey[] = L"chm.file\\shell\\open\\command";
    fs::path log_;
    std::wstring old_command_;
    bool set_ = false;
};

TEST(InstalledHelp, TheHomePageAndManageQuarantineOpenTheInstalledHelpFile) {
    const fs::path product = Folder(L"QZ_PRODUCT_FOLDER");
    const fs::path help = product / "KvQZHelp.chm";
    ASSERT_TRUE(fs::is_regular_file(help)) << help;
    const fs::path log = fs::temp_directory_path() / "help-viewer.log";
    fs::remove(log);
    const HelpViewerRecorder recorder(log);
    ASSERT_TRUE(recorder.set());

    // The updater that setup ran may still be closing; while its window is
    // there the configuration page's links wait.
    ASSERT_TRUE(gui::WaitForNoWindow({.title = kUpdaterTitle}, 120000));
    gui::RunningProgram program;
    ASSERT_TRUE(program.Start(gui::Quote((product / "Gorsewatch5.exe").wstring())));
    const HWND main =
        gui::FindTopLevelWindow({.title = kMainTitle, .process_id = program.id()}, 60000);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(gui::WaitUntil([&] { return IsWindowVisible(main) != FALSE; }, 20000));
    const auto page_control = [&](int id) {
        HWND control = nullptr;
        gui::WaitUntil(
            [&] {
                control = GetDlgItem(gui::FindChild(main, kShownPageId), id);
                return control != nullptr;
            },
            10000);
        return control;
    };
    const std::wstring expected = Lower(help.wstring());

    gui::SendWindowMessage(main, kShowPage, 1, 0);
    const HWND home_help = page_control(IDC_HOME_HELP);
    ASSERT_NE(home_help, nullptr);
    ASSERT_TRUE(gui::ClickControl(home_help));
    EXPECT_TRUE(gui::WaitUntil([&] { return recorder.Opened().size() == 1; }, 20000));
    EXPECT_EQ(recorder.Opened(), std::vector<std::wstring>{expected});
    gui::WaitUntilServed(main);
    gui::SaveScreenshot(main, "home-page-after-help");

    gui::SendWindowMessage(main, kShowPage, 3, 0);
    const HWND quarantine_link = page_control(IDC_CONFIG_QUARANTINE);
    ASSERT_NE(quarantine_link, nullptr);
    ASSERT_TRUE(gui::ClickControl(quarantine_link));
    const HWND quarantine =
        gui::FindDialog({.title = kQuarantineTitle, .process_id = program.id()}, 30000);
    ASSERT_NE(quarantine, nullptr);
    ASSERT_TRUE(gui::PressButton(quarantine, IDC_QUARANTINE_HELP));
    EXPECT_TRUE(gui::WaitUntil([&] { return recorder.Opened().size() == 2; }, 20000));
    EXPECT_EQ(recorder.Opened(), (std::vector<std::wstring>{expected, expected}));
    gui::WaitUntilServed(quarantine);
    gui::SaveScreenshot(quarantine, "manage-quarantine-after-help");
    ASSERT_TRUE(gui::PressButton(quarantine, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(quarantine, 20000));

    gui::PostWindowMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Wait(30000).has_value());
}

}  // namespace
}  // namespace olvex::testing
