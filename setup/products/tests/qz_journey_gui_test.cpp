// The steps of qz_journey_gui_test.sh that need windows, each run alone by
// the script between its own steps (--gtest_filter): the main window back
// after the upgrade, the uninstall as a user watches it (its question, which
// names the quarantine's folder, and the restart question answered), an
// install as a user watches it, Manage Quarantine listing the sessions the
// uninstall kept and restoring them, the kept exclusions and the home page
// after a reinstall, and a program that holds the engine while setup
// upgrades it, and Manage Quarantine showing where a forged session would
// write. What the script hands over comes in the environment.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "client/main/dialogs/active_protection_dialog_ids.h"
#include "client/main/exclusions/exclusions_dialog_ids.h"
#include "client/main/pages/home_page_ids.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "olvex/remedy/session_archive.h"
#include "olvex/zip/zip_writer.h"
#include "setup/products/tests/protection_settings_window.h"
#include "setup/products/tests/setup_run_support.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kQuarantineTitle[] = L"Kelvan Gorsewatch -- Manage Quarantine";
// The main program's questions.
constexpr wchar_t kProgramTitle[] = L"Kelvan Gorsewatch";
constexpr wchar_t kExclusionsTitle[] = L"Kelvan Gorsewatch -- Manage Exclusions";
constexpr wchar_t kSuiteFolder[] = L"C:\\Program Files\\Kelvan Suite Personal";
constexpr wchar_t kProductFolder[] = L"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch";
// The text of the setup framework's message box.
constexpr int kBoxText = 1073;
constexpr DWORD kSetupMs = 240000;

std::wstring Environment(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

std::vector<std::wstring> Split(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find(L';', start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// ASCII letters in lower case: paths as Windows compares them.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A screenshot once the window's thread has served what came before.
void Screenshot(HWND window, const std::string& name) {
    gui::WaitUntilServed(window);
    gui::SaveScreenshot(window, name);
}

// Answers a setup framework box through its dialog procedure, as Enter
// (the first button: Yes) or Escape (No) would.
bool Answer(HWND box, bool yes) {
    return gui::PostWindowMessage(box, WM_COMMAND, MAKEWPARAM(yes ? IDOK : IDCANCEL, BN_CLICKED),
                                  0) &&
           gui::WaitForWindowGone(box, 20000);
}

// The next framework box of the process whose text holds the words.
HWND WaitForBox(DWORD process_id, const std::wstring& words, DWORD timeout_ms) {
    HWND found = nullptr;
    gui::WaitUntil(
        [&] {
            for (const auto& window : gui::ListTopLevelWindows()) {
                if (window.process_id != process_id || !window.visible ||
                    window.class_name != L"#32770") {
                    continue;
                }
                const HWND text = gui::FindChild(window.handle, kBoxText);
                if (text && gui::GetText(text).find(words) != std::wstring::npos) {
                    found = window.handle;
                    return true;
                }
            }
            return false;
        },
        timeout_ms, 100);
    return found;
}

// The user's protection, as the settings make it: memory and cookies
// watched, started with Windows, and running.
TEST(Journey, ActiveProtectionIsOnBeforeTheUpgrade) {
    const HWND dialog = OpenProtectionSettings(60000);
    ASSERT_NE(dialog, nullptr);
    for (const int box : {IDC_AP_MEMORY, IDC_AP_COOKIES, IDC_AP_ON_BOOT}) {
        const HWND button = GetDlgItem(dialog, box);
        if (gui::GetCheck(button) != BST_CHECKED) {
            ASSERT_TRUE(gui::ClickButton(button));
            ASSERT_TRUE(gui::WaitUntil([&] { return gui::GetCheck(button) == BST_CHECKED; }, 5000));
        }
    }
    if (gui::FindTopLevelWindow({.title = kProtectionTitle}) == nullptr) {
        ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_AP_START_STOP)));
        ASSERT_NE(gui::FindTopLevelWindow({.title = kProtectionTitle}, 30000), nullptr);
    }
    // Applied, the running protection reads the boxes; the dialog tells so
    // once it has looked again (each second). Setup left the recommended
    // settings, so Apply may have nothing to apply.
    const HWND apply = GetDlgItem(dialog, IDC_AP_APPLY);
    if (IsWindowEnabled(apply))
        ASSERT_TRUE(gui::ClickButton(apply));
    const HWND status = GetDlgItem(dialog, IDC_AP_STATUS);
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return gui::GetText(status) == L"Active Protection is protecting your computer."; },
        30000))
        << Narrow(gui::GetText(status));
    Screenshot(dialog, "active-protection-before-upgrade");
    ASSERT_TRUE(gui::PressButton(dialog, IDOK));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 30000));
    ASSERT_NE(gui::FindTopLevelWindow({.title = kProtectionTitle}, 30000), nullptr);
    gui::SendWindowMessage(gui::FindTopLevelWindow({.title = kMainTitle}), kShowPage, 1, 0);
}

TEST(Journey, TheMainWindowIsBackAfterTheUpgrade) {
    const HWND main = gui::FindTopLevelWindow({.title = kMainTitle}, 60000);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(gui::WaitUntil([&] { return IsWindowVisible(main) != FALSE; }, 20000));
    // The home page tells that the protection, started again, protects.
    HWND status = nullptr;
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            status = gui::FindChild(main, IDC_HOME_PROTECTION_STATUS);
            return status && gui::GetText(status) == L"Protecting your computer";
        },
        30000))
        << (status ? Narrow(gui::GetText(status)) : "no status");
    Screenshot(main, "main-window-after-upgrade");
}

// The suite's uninstaller as a user runs it from the product's folder: the
// question whether to remove the product, Yes; then, since its clean-up
// waits for the restart, whether to restart now, No.
TEST(Journey, AWatchedUninstallAsksThenRemoves) {
    gui::RunningProgram setup;
    ASSERT_TRUE(setup.Start(L"\"" + std::wstring(kProductFolder) + L"\\xjuninst.exe\" /u"));
    const HWND question = WaitForBox(setup.id(), L"Do you want to remove Kelvan Gorsewatch", 60000);
    ASSERT_NE(question, nullptr);
    Screenshot(question, "uninstall-question");
    // The user is told before answering that the quarantine stays, and where.
    const std::wstring text = gui::GetText(gui::FindChild(question, kBoxText));
    EXPECT_NE(text.find(L"The quarantine stays in " + std::wstring(kProductFolder) +
                        L"\\Quarantine with your settings and exclusions"),
              std::wstring::npos)
        << Narrow(text);
    ASSERT_TRUE(Answer(question, true));
    const HWND restart = WaitForBox(setup.id(), L"Restart Windows now?", kSetupMs);
    ASSERT_NE(restart, nullptr);
    Screenshot(restart, "uninstall-restart-question");
    ASSERT_TRUE(Answer(restart, false));
    EXPECT_EQ(setup.Wait(kSetupMs), std::optional<DWORD>(0));
}

// The suite's setup as a user runs it from the setup source: the
// agreement accepted, the folder given, every box answered; no first scan.
TEST(Journey, AWatchedInstall) {
    const gui::setup_run::Driven run =
        gui::setup_run::Drive(L"C:\\setup-qz\\Tramlet.exe /NoReboot /NoScan \"/Path=" +
                                  std::wstring(kSuiteFolder) + L"\"",
                              "watched-install");
    EXPECT_EQ(run.exit_code, 0u);
}

// After a reinstall over kept settings: Manage Exclusions lists the
// exclusion the user had (QZ_KEPT_EXCLUSION), and the home page claims no
// update, since the definitions are the package's again.
TEST(Journey, TheReinstallKeepsTheExclusionsAndClaimsNoUpdate) {
    const std::wstring kept = Environment(L"QZ_KEPT_EXCLUSION");
    ASSERT_FALSE(kept.empty());
    gui::RunningProgram program;
    ASSERT_TRUE(program.Start(L"\"" + std::wstring(kProductFolder) +
                              L"\\Gorsewatch5.exe\" /showexclusions"));
    const HWND dialog = gui::FindTopLevelWindow(
        {.title = kExclusionsTitle, .process_id = program.id(), .visible_only = true}, 90000);
    if (!dialog) {
        const auto ended = program.Wait(0);
        FAIL() << "no Manage Exclusions; the program "
               << (ended ? "ended with " + std::to_string(*ended) : std::string("runs")) << "\n"
               << Narrow(gui::DescribeScreen("no-manage-exclusions-after-reinstall"));
    }
    const HWND paths = GetDlgItem(dialog, IDC_EXCLUSIONS_PATHS);
    std::vector<std::wstring> listed;
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            listed.clear();
            for (const auto& item : gui::ReadTree(paths)) {
                if (item.depth == 0)
                    listed.push_back(item.text);
            }
            return listed == std::vector<std::wstring>{kept};
        },
        30000))
        << listed.size() << " listed";
    Screenshot(dialog, "manage-exclusions-after-reinstall");
    ASSERT_TRUE(gui::PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 20000));

    const HWND main = gui::FindTopLevelWindow(
        {.title = kMainTitle, .process_id = program.id(), .visible_only = true}, 60000);
    ASSERT_NE(main, nullptr);
    gui::SendWindowMessage(main, kShowPage, 1, 0);
    HWND last_update = nullptr;
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            last_update = gui::FindChild(main, IDC_HOME_LAST_UPDATE);
            return last_update && IsWindowVisible(last_update);
        },
        30000));
    if (last_update) {
        EXPECT_EQ(gui::GetText(last_update), L"Your last update was on: ");
    }
    Screenshot(main, "home-page-after-reinstall");
    gui::PostWindowMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Wait(60000).has_value()) << "the main program ends";
}

std::vector<gui::TreeItem> Sessions(HWND tree) {
    std::vector<gui::TreeItem> roots;
    for (const auto& item : gui::ReadTree(tree)) {
        if (item.depth == 0)
            roots.push_back(item);
    }
    return roots;
}

// The session name at the end of a node text "... <<name>>".
std::wstring NameOf(const std::wstring& text) {
    const auto open = text.find(L"<<");
    return open == std::wstring::npos ? std::wstring() : text.substr(open + 2, 14);
}

// Manage Quarantine of the installed main program: it must list exactly
// the sessions QZ_SESSIONS names (the archives' names, ";" apart). With
// restore, Select All and Restore bring back QZ_RESTORED (paths, ";"
// apart) and empty the list. The program is closed afterwards.
// The question before a restore: its texts, then its list of sessions and
// places (a scrolling text, read by the message: an edit control of another
// process gives its text to nothing else), lines broken at "\n".
std::wstring QuestionText(HWND question) {
    const HWND list = GetDlgItem(question, IDC_QUARANTINE_QUESTION_LIST);
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(list, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    return gui::ReadDialog(question).text + L"\n" + text;
}

void ManageQuarantine(bool restore, const std::string& shot) {
    const std::vector<std::wstring> expected = Split(Environment(L"QZ_SESSIONS"));
    ASSERT_FALSE(expected.empty());
    gui::RunningProgram program;
    ASSERT_TRUE(program.Start(L"\"" + std::wstring(kProductFolder) +
                              L"\\Gorsewatch5.exe\" /showquarantine"));
    const HWND dialog = gui::FindTopLevelWindow(
        {.title = kQuarantineTitle, .process_id = program.id(), .visible_only = true}, 90000);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    ASSERT_TRUE(gui::WaitUntil([&] { return Sessions(tree).size() == expected.size(); }, 30000))
        << Sessions(tree).size() << " sessions listed";
    std::set<std::wstring> listed;
    for (const auto& session : Sessions(tree))
        listed.insert(NameOf(session.text));
    EXPECT_EQ(listed, std::set<std::wstring>(expected.begin(), expected.end()));
    Screenshot(dialog, shot);

    if (restore) {
        ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_QUARANTINE_SELECT_ALL)));
        const HWND restore_button = GetDlgItem(dialog, IDC_QUARANTINE_RESTORE);
        ASSERT_TRUE(
            gui::WaitUntil([&] { return IsWindowEnabled(restore_button) != FALSE; }, 10000));
        ASSERT_TRUE(gui::PostWindowMessage(dialog, WM_COMMAND,
                                           MAKEWPARAM(IDC_QUARANTINE_RESTORE, BN_CLICKED),
                                           reinterpret_cast<LPARAM>(restore_button)));
        // Asked first, with the places the items go back to.
        const HWND question = gui::FindDialog(
            {.title = kProgramTitle, .process_id = program.id(), .visible_only = true}, 60000);
        ASSERT_NE(question, nullptr);
        const std::wstring asked = QuestionText(question);
        for (const std::wstring& path : Split(Environment(L"QZ_RESTORED")))
            EXPECT_NE(Lower(asked).find(Lower(path) + L"\n"), std::wstring::npos)
                << Narrow(path) << " is not named in: " << Narrow(asked);
        Screenshot(question, shot + "-question");
        ASSERT_TRUE(gui::PressButton(question, IDYES));
        EXPECT_TRUE(gui::WaitUntil([&] { return Sessions(tree).empty(); }, 60000))
            << Sessions(tree).size() << " sessions still listed";
        for (const std::wstring& path : Split(Environment(L"QZ_RESTORED")))
            EXPECT_TRUE(Exists(path)) << Narrow(path) << " is back";
        Screenshot(dialog, shot + "-restored");
    }
    ASSERT_TRUE(gui::PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 20000));
    const HWND main = gui::FindTopLevelWindow({.title = kMainTitle, .process_id = program.id()});
    if (main)
        gui::PostWindowMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Wait(60000).has_value()) << "the main program ends";
}

TEST(Journey, ManageQuarantineListsTheKeptSessions) {
    ManageQuarantine(false, "manage-quarantine-after-reinstall");
}

TEST(Journey, ManageQuarantineRestoresTheKeptSessions) {
    ManageQuarantine(true, "manage-quarantine-restore");
}

// A session archive someone who can write the install folder put into its
// quarantine, naming a DLL in the system folder and an HKLM Run value: the
// restore's question shows both before anything is written; No writes
// nothing. The archive is taken away again afterwards.
TEST(Journey, ManageQuarantineShowsWhereAForgedSessionWouldWrite) {
    const std::wstring quarantine = std::wstring(kProductFolder) + L"\\Quarantine";
    const std::wstring archive = quarantine + L"\\29990101000000.zip";
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring system_dll = std::wstring(windows) + L"\\system32\\olvexforged.dll";
    const std::string run_path = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string run_key = "hkey_local_machine \\" + run_path;
    {
        const std::pair<std::string, std::string> entries[] = {
            {" PestId \"1\" File \"" + Narrow(system_dll) + "\"", "MZ forged"},
            {" File \"" + Narrow(quarantine) + "\\reg1.tmp\" PestId \"1\" Key \"" + run_key + "\"",
             "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + run_path +
                 "]\r\n\"OlvexForged\"=\"C:\\\\forged.exe\"\r\n"},
        };
        ZipWriter writer(Narrow(archive));
        writer.SetPassword(kSessionPassword);
        for (std::size_t i = 0; i < std::size(entries); ++i) {
            const auto& [comment, data] = entries[i];
            ASSERT_EQ(writer.AddBytes(std::vector<std::uint8_t>(data.begin(), data.end()),
                                      {std::to_string(i), comment, {}}),
                      ZipError::kNone);
        }
    }
    struct TakenAway {
        std::wstring path;
        ~TakenAway() { DeleteFileW(path.c_str()); }
    } taken_away{archive};

    gui::RunningProgram program;
    ASSERT_TRUE(program.Start(L"\"" + std::wstring(kProductFolder) +
                              L"\\Gorsewatch5.exe\" /showquarantine"));
    const HWND dialog = gui::FindTopLevelWindow(
        {.title = kQuarantineTitle, .process_id = program.id(), .visible_only = true}, 90000);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    HTREEITEM forged = nullptr;
    ASSERT_TRUE(gui::WaitUntil(
        [&] {
            for (const auto& session : Sessions(tree)) {
                if (NameOf(session.text) == L"29990101000000")
                    forged = session.handle;
            }
            return forged != nullptr;
        },
        30000));
    // The newest session: restoring it takes no other along. Chosen by the
    // keyboard: the mouse's path is the quarantine dialog's own test's, and
    // a click's position is the one thing a loaded machine can move.
    ASSERT_TRUE(gui::ToggleTreeItemBySpace(tree, forged));
    const HWND restore_button = GetDlgItem(dialog, IDC_QUARANTINE_RESTORE);
    ASSERT_TRUE(gui::WaitUntil([&] { return IsWindowEnabled(restore_button) != FALSE; }, 10000));
    ASSERT_TRUE(gui::PostWindowMessage(dialog, WM_COMMAND,
                                       MAKEWPARAM(IDC_QUARANTINE_RESTORE, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(restore_button)));
    const HWND question = gui::FindDialog(
        {.title = kProgramTitle, .process_id = program.id(), .visible_only = true}, 60000);
    ASSERT_NE(question, nullptr);
    const std::wstring asked = QuestionText(question);
    // The stored key is named by the value its import writes.
    EXPECT_NE(asked.find(L"Places written:\n    " + system_dll +
                         L"\n    Value \"OlvexForged\" in HKEY_LOCAL_MACHINE\\" +
                         std::wstring(run_path.begin(), run_path.end()) + L"\n"),
              std::wstring::npos)
        << Narrow(asked);
    Screenshot(question, "manage-quarantine-forged-question");
    ASSERT_TRUE(gui::PressButton(question, IDNO));
    ASSERT_TRUE(gui::WaitForWindowGone(question, 20000));
    EXPECT_FALSE(Exists(system_dll));
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, run_path.c_str(), 0, KEY_READ, &run),
              ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueExA(run, "OlvexForged", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(run);
    EXPECT_TRUE(Exists(archive));
    ASSERT_TRUE(gui::PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 20000));
    const HWND main = gui::FindTopLevelWindow({.title = kMainTitle, .process_id = program.id()});
    if (main)
        gui::PostWindowMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Wait(60000).has_value()) << "the main program ends";
}

// Holds the installed engine loaded, as a program of another product using
// it would, from QZ_HELD (a file made once it is loaded) until QZ_RELEASE
// exists.
TEST(Journey, HoldTheEngine) {
    const std::wstring held = Environment(L"QZ_HELD");
    const std::wstring release = Environment(L"QZ_RELEASE");
    ASSERT_FALSE(held.empty());
    ASSERT_FALSE(release.empty());
    const HMODULE engine = LoadLibraryExW((std::wstring(kProductFolder) + L"\\olvex.dll").c_str(),
                                          nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(engine, nullptr);
    const HANDLE marker = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(marker, INVALID_HANDLE_VALUE);
    CloseHandle(marker);
    EXPECT_TRUE(gui::WaitUntil([&] { return Exists(release); }, 600000, 200));
    FreeLibrary(engine);
}

}  // namespace
}  // namespace olvex::testing
