// The steps of qz_cjk_user_journey_test.sh that need windows or the user's
// own folders, each run alone by the script between its own steps
// (--gtest_filter), in a prefix whose user is named "\u674e\u96f7": a name
// with no form in the code page, so the profile, the temporary folder and
// the cookie folder have none either. The product is installed by the
// suite's silent setup; its programs must find, show and clean there as
// anywhere else.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/common/program_names.h"
#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "setup/products/tests/protection_settings_window.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"

namespace olvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kUserName[] = L"\u674e\u96f7";
constexpr wchar_t kProductFolder[] = L"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch";
constexpr wchar_t kProgramTitle[] = L"Kelvan Gorsewatch";
constexpr wchar_t kMessageTitle[] = L"Kelvan Gorsewatch -- Message";
constexpr wchar_t kScanTitle[] = L"Kelvan Gorsewatch -- Scan";
constexpr wchar_t kQuarantineTitle[] = L"Kelvan Gorsewatch -- Manage Quarantine";
constexpr int kMessageTextId = 1110;
// A cookie of the package's sample definitions ("olvextest-tracker.example"),
// named as a browser names it after its user.
const std::wstring kCookieFile = std::wstring(kUserName) + L"@olvextest-tracker.example[1].txt";
constexpr DWORD kMinuteMs = 60000;

// The tree a Custom Scan is given: pests of the sample definitions in
// folders whose names lie outside the code page (a whole name, one letter
// in a longer name, one whose code-page form "ab?" would match its
// neighbour "abc" as a pattern), in one with letters of the code page, and
// in a folder the walk reaches after them.
constexpr wchar_t kScanRoot[] = L"C:\\Names";
struct PlantedPest {
    const wchar_t* path;  // below the scan root
    const char* sample;   // of samples/pests/OlvexTest
    const wchar_t* pest;
};
const PlantedPest kPlanted[] = {
    {L"\u65b0\u5efa\\alpha.exe", "alpha.exe", L"OlvexTest.Adware.Alpha"},
    {L"Caf\u674e\\deep\\beta.dll", "beta.dll", L"OlvexTest.Spyware.Beta"},
    {L"ab\u674e\\alpha.exe", "alpha.exe", L"OlvexTest.Adware.Alpha"},
    {L"\u00fcber caf\u00e9\\beta.dll", "beta.dll", L"OlvexTest.Spyware.Beta"},
    {L"zz after\\alpha.exe", "alpha.exe", L"OlvexTest.Adware.Alpha"},
};
// The pattern's neighbour, without a pest: a walk that took "ab?" for a
// pattern would list it again and again; and a folder of "ab?" itself.
constexpr wchar_t kNeighbour[] = L"abc\\inner";
constexpr wchar_t kPatternsOwn[] = L"ab\u674e\\own";

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

std::wstring ShellFolder(int csidl) {
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

fs::path Cookie() {
    return fs::path(ShellFolder(CSIDL_COOKIES)) / kCookieFile;
}

void PlantCookie() {
    std::ofstream(Cookie(), std::ios::binary) << "id\n1234\nolvextest-tracker.example/\n";
    ASSERT_TRUE(fs::exists(Cookie())) << Narrow(Cookie().wstring());
}

bool CookieThere() {
    return fs::exists(Cookie());
}

// A screenshot once the window's thread has served two rounds of messages.
void Screenshot(HWND window, const std::string& name) {
    for (int round = 0; round < 2; ++round) {
        gui::SendWindowMessage(window, WM_NULL, 0, 0);
        Sleep(200);
    }
    gui::SaveScreenshot(window, name);
}

// The shown top-level dialogs of a process but its main window and its
// Scan dialog (message boxes, the program's Message dialog, a file error
// box): what a user would have to answer.
std::vector<HWND> Boxes(DWORD process_id) {
    std::vector<HWND> boxes;
    for (const auto& window : gui::ListTopLevelWindows()) {
        if (window.process_id == process_id && window.visible && window.class_name == L"#32770" &&
            window.title != kMainTitle && window.title != kScanTitle)
            boxes.push_back(window.handle);
    }
    return boxes;
}

std::wstring BoxTexts(DWORD process_id) {
    std::wstring texts;
    for (const HWND box : Boxes(process_id)) {
        const gui::DialogContents read = gui::ReadDialog(box);
        texts += read.title + L": " + read.text + L"\n";
    }
    return texts;
}

bool PressDialogButton(HWND dialog, int id) {
    const HWND button = GetDlgItem(dialog, id);
    if (button == nullptr || !IsWindowEnabled(button))
        return false;
    return gui::PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                  reinterpret_cast<LPARAM>(button));
}

std::vector<std::wstring> TreeTextLines(HWND tree) {
    std::vector<std::wstring> lines;
    for (const gui::TreeItem& item : gui::ReadTree(tree))
        lines.push_back(std::wstring(static_cast<std::size_t>(item.depth) * 2, L' ') + item.text);
    return lines;
}

std::string Joined(const std::vector<std::wstring>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += Narrow(line) + "\n";
    return text;
}

// The installed main program, started as a user starts it.
bool StartMainProgram(gui::RunningProgram& program, const std::wstring& arguments = {}) {
    std::wstring command = L"\"" + std::wstring(kProductFolder) + L"\\Gorsewatch5.exe\"";
    if (!arguments.empty())
        command += L" " + arguments;
    return program.Start(command);
}

HWND MainWindow(const gui::RunningProgram& program, DWORD wait_ms) {
    return gui::FindTopLevelWindow(
        {.title = kMainTitle, .process_id = program.id(), .visible_only = true}, wait_ms);
}

void CloseMainProgram(gui::RunningProgram& program) {
    if (const HWND main = MainWindow(program, 0))
        gui::PostWindowMessage(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.Wait(60000).has_value()) << "the main program ends";
}

// The prefix's user as the script made it: the profile, the temporary
// folder and the cookie folder all lie under a name that has no code-page
// form.
TEST(CjkUserJourney, TheUserIsNamedOutsideTheCodePage) {
    const std::wstring profile = ShellFolder(CSIDL_PROFILE);
    EXPECT_EQ(profile, std::wstring(L"C:\\users\\") + kUserName) << Narrow(profile);
    for (const std::wstring& folder : {TempFolder(), ShellFolder(CSIDL_COOKIES)}) {
        EXPECT_EQ(folder.rfind(profile + L"\\", 0), 0u) << Narrow(folder);
        EXPECT_TRUE(fs::is_directory(folder)) << Narrow(folder);
    }
    // What the code-page call gives names no folder.
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    EXPECT_NE(std::string(temp).find('?'), std::string::npos) << temp;
    EXPECT_EQ(GetFileAttributesA(temp), INVALID_FILE_ATTRIBUTES) << temp;
}

// The protection that setup started removes a tracking cookie planted in
// the user's cookie folder within a minute.
TEST(CjkUserJourney, TheProtectionRemovesATrackingCookieWithinAMinute) {
    ASSERT_NE(gui::FindTopLevelWindow({.title = kProtectionTitle}, 30000), nullptr);
    Sleep(3000);
    ASSERT_NO_FATAL_FAILURE(PlantCookie());
    const DWORD planted = GetTickCount();
    EXPECT_TRUE(gui::WaitUntil([] { return !CookieThere(); }, kMinuteMs, 250))
        << "the cookie stays";
    std::printf("the cookie went after %.1f s\n", (GetTickCount() - planted) / 1000.0);
    std::error_code ignored;
    fs::remove(Cookie(), ignored);
}

TEST(CjkUserJourney, StopTheProgramsOfTheProduct) {
    for (const wchar_t* title : {kMainTitle, kProtectionTitle}) {
        if (const HWND window = gui::FindTopLevelWindow({.title = title})) {
            ASSERT_TRUE(gui::PostWindowMessage(window, WM_CLOSE, 0, 0));
            ASSERT_TRUE(gui::WaitForWindowGone(window, 30000)) << Narrow(title);
        }
    }
}

// The command-line scanner, as a scheduled job runs it, removes a tracking
// cookie of the user's cookie folder.
TEST(CjkUserJourney, TheCommandLineScannerRemovesATrackingCookie) {
    ASSERT_NO_FATAL_FAILURE(PlantCookie());
    gui::RunningProgram scanner;
    ASSERT_TRUE(
        scanner.Start(L"\"" + std::wstring(kProductFolder) + L"\\Marvolt.exe\" /quarantine"));
    const auto exit_code = scanner.Wait(300000);
    ASSERT_TRUE(exit_code.has_value()) << "Marvolt.exe did not end";
    std::printf("Marvolt.exe /quarantine ended with %lu\n", *exit_code);
    EXPECT_FALSE(CookieThere()) << Narrow(Cookie().wstring());
    std::error_code ignored;
    fs::remove(Cookie(), ignored);
}

// Read and closed at once: a file this test held open could not be
// replaced by the program.
std::string FirstLine(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    std::getline(file, line);
    return line;
}

// The main program starts without a box: its machine id file is read and
// written in the temporary folder where it really is.
TEST(CjkUserJourney, TheMainProgramStartsWithNoBox) {
    const fs::path machine_id = fs::path(TempFolder()) / L"QZGUID.txt";
    gui::RunningProgram program;
    ASSERT_TRUE(StartMainProgram(program));
    const HWND main = MainWindow(program, 90000);
    ASSERT_NE(main, nullptr);
    // The start-up has run to its end once the window's thread serves
    // messages twice; a box would stop it before.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(gui::SendWindowMessage(main, WM_NULL, 0, 0, 60000).completed);
        Sleep(1000);
    }
    EXPECT_TRUE(gui::WaitUntil([&] { return fs::exists(machine_id); }, 10000))
        << Narrow(machine_id.wstring());
    // No box comes in the next seconds either.
    gui::WaitUntil([&] { return !Boxes(program.id()).empty(); }, 5000, 250);
    EXPECT_TRUE(Boxes(program.id()).empty()) << Narrow(BoxTexts(program.id()));
    Screenshot(main, "main-program-started");
    for (const HWND box : Boxes(program.id()))
        gui::SaveScreenshot(box, "unexpected-box");
    const std::string id = FirstLine(machine_id);
    EXPECT_EQ(id.size(), 32u) << id;
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    })) << id;
    CloseMainProgram(program);
    // A second start reads the same id back.
    gui::RunningProgram again;
    ASSERT_TRUE(StartMainProgram(again));
    const HWND second = MainWindow(again, 90000);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(gui::SendWindowMessage(second, WM_NULL, 0, 0, 60000).completed);
    Sleep(2000);
    EXPECT_TRUE(Boxes(again.id()).empty()) << Narrow(BoxTexts(again.id()));
    CloseMainProgram(again);
    EXPECT_EQ(FirstLine(machine_id), id);
}

fs::path SamplePest(const char* name) {
    return fs::path(OLVEX_SAMPLE_PESTS_WINDOWS_DIR) / "OlvexTest" / name;
}

void PlantScanTree() {
    std::error_code ignored;
    fs::remove_all(kScanRoot, ignored);
    for (const PlantedPest& planted : kPlanted) {
        const fs::path path = fs::path(kScanRoot) / planted.path;
        fs::create_directories(path.parent_path());
        fs::copy_file(SamplePest(planted.sample), path, fs::copy_options::overwrite_existing);
    }
    fs::create_directories(fs::path(kScanRoot) / kNeighbour);
    fs::create_directories(fs::path(kScanRoot) / kPatternsOwn);
}

// Expands the item the way a click on its button does: the program reads
// the folder as it opens.
void ExpandItem(HWND tree, HTREEITEM item) {
    gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// The texts of an item's children.
std::vector<std::wstring> ChildTexts(HWND tree, HTREEITEM parent) {
    std::vector<std::wstring> texts;
    const auto items = gui::ReadTree(tree);
    int depth = -1;
    for (const auto& item : items) {
        if (item.handle == parent) {
            depth = item.depth;
            continue;
        }
        if (depth < 0)
            continue;
        if (item.depth <= depth)
            break;
        if (item.depth == depth + 1)
            texts.push_back(item.text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Answers whatever the program asks while its quarantine runs (its
// questions Yes, its messages OK) until the scan dialog's quarantine is
// over; the texts asked.
std::vector<std::wstring> AnswerQuarantine(DWORD process_id, HWND scan_dialog) {
    std::vector<std::wstring> asked;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 180000) {
        bool answered = false;
        for (const HWND box : Boxes(process_id)) {
            const gui::DialogContents read = gui::ReadDialog(box);
            if (read.title == kMessageTitle) {
                const HWND text = gui::FindChild(box, kMessageTextId);
                asked.push_back(text ? gui::GetText(text) : read.text);
                PressDialogButton(box, IDOK);
            } else if (read.title == kProgramTitle) {
                asked.push_back(read.text);
                gui::PressButton(box, IDYES);
            } else {
                continue;
            }
            gui::WaitForWindowGone(box, 10000);
            answered = true;
        }
        if (!answered) {
            // Done when the quarantine cannot be asked for again and no box
            // came for a while.
            if (!IsWindowEnabled(GetDlgItem(scan_dialog, IDC_SCAN_QUARANTINE_ALL)) &&
                !gui::WaitUntil([&] { return !Boxes(process_id).empty(); }, 3000, 250))
                break;
            Sleep(250);
        }
    }
    return asked;
}

// A Custom Scan of a tree whose folders are named outside the code page: the
// drive tree shows their real names, the scan ends and finds the pests in
// them and after them, shows them by their real names, and quarantines them;
// Manage Quarantine restores them to their real names.
TEST(CjkUserJourney, ACustomScanOfFoldersNamedOutsideTheCodePage) {
    ASSERT_NO_FATAL_FAILURE(PlantScanTree());
    gui::RunningProgram program;
    ASSERT_TRUE(StartMainProgram(program));
    const HWND main = MainWindow(program, 90000);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(gui::SendWindowMessage(main, WM_NULL, 0, 0, 60000).completed);
    gui::SendWindowMessage(main, kShowPage, 2, 0);
    HWND page = nullptr;
    HWND tree = nullptr;
    ASSERT_TRUE(gui::WaitUntil(
        [&] {
            page = gui::FindChild(main, kShownPageId);
            tree = page ? GetDlgItem(page, IDC_SCAN_DRIVE_TREE) : nullptr;
            return tree != nullptr;
        },
        10000));
    gui::SendWindowMessage(GetDlgItem(page, IDC_SCAN_CUSTOM), BM_CLICK, 0, 0);
    ASSERT_TRUE(gui::WaitUntil([&] { return IsWindowVisible(tree) != FALSE; }, 5000));

    const HTREEITEM drive = gui::FindTreeItem(tree, {L"C:\\"});
    ASSERT_NE(drive, nullptr);
    ExpandItem(tree, drive);
    const HTREEITEM root = gui::FindTreeItem(tree, {L"C:\\", L"Names"});
    ASSERT_NE(root, nullptr) << Joined(TreeTextLines(tree));
    ExpandItem(tree, root);
    // The real names, none of them "??"; and "ab\u674e" holds its own folders,
    // not its neighbour's.
    std::vector<std::wstring> expected{L"Caf\u674e",           L"ab\u674e",    L"abc", L"zz after",
                                       L"\u00fcber caf\u00e9", L"\u65b0\u5efa"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ChildTexts(tree, root), expected) << Joined(TreeTextLines(tree));
    const HTREEITEM cafe = gui::FindTreeItem(tree, {L"C:\\", L"Names", L"Caf\u674e"});
    ASSERT_NE(cafe, nullptr);
    ExpandItem(tree, cafe);
    EXPECT_EQ(ChildTexts(tree, cafe), std::vector<std::wstring>{L"deep"});
    const HTREEITEM pattern = gui::FindTreeItem(tree, {L"C:\\", L"Names", L"ab\u674e"});
    ASSERT_NE(pattern, nullptr);
    ExpandItem(tree, pattern);
    EXPECT_EQ(ChildTexts(tree, pattern), std::vector<std::wstring>{L"own"})
        << Joined(ChildTexts(tree, pattern));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, root));
    Screenshot(main, "custom-scan-tree");

    ASSERT_TRUE(PressDialogButton(page, IDC_SCAN_NOW));
    const HWND dialog = gui::FindTopLevelWindow(
        {.title = kScanTitle, .process_id = program.id(), .visible_only = true}, 60000);
    ASSERT_NE(dialog, nullptr);
    // The scan ends on its own: its message comes.
    HWND message = nullptr;
    const bool ended = gui::WaitUntil(
        [&] {
            message = gui::FindTopLevelWindow(
                {.title = kMessageTitle, .process_id = program.id(), .visible_only = true});
            return message != nullptr;
        },
        300000, 500);
    if (!ended) {
        Screenshot(dialog, "custom-scan-did-not-end");
        PressDialogButton(dialog, IDC_SCAN_STOP);
        FAIL() << "the custom scan did not end within five minutes; status: "
               << Narrow(gui::GetText(GetDlgItem(dialog, IDC_SCAN_STATUS)));
    }
    const HWND text = gui::FindChild(message, kMessageTextId);
    gui::WaitUntil([&] { return text && !gui::GetText(text).empty(); }, 5000);
    const std::wstring completed = text ? gui::GetText(text) : L"";
    EXPECT_EQ(completed.rfind(L"Scan Completed. ", 0), 0u) << Narrow(completed);
    ASSERT_TRUE(PressDialogButton(message, IDOK));
    ASSERT_TRUE(gui::WaitForWindowGone(message, 10000));

    const HWND results = GetDlgItem(dialog, IDC_SCAN_RESULTS);
    for (const gui::TreeItem& item : gui::ReadTree(results))
        ExpandItem(results, item.handle);
    const std::vector<std::wstring> lines = TreeTextLines(results);
    for (const PlantedPest& planted : kPlanted) {
        const std::wstring line = L"  File: " + (fs::path(kScanRoot) / planted.path).wstring();
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << Narrow(line) << " is not listed in:\n"
            << Joined(lines);
    }
    Screenshot(dialog, "custom-scan-results");

    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_SCAN_SELECT_ALL)));
    ASSERT_TRUE(gui::WaitUntil(
        [&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SCAN_QUARANTINE_ALL)) != FALSE; },
        5000));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_SCAN_QUARANTINE_ALL));
    const std::vector<std::wstring> asked = AnswerQuarantine(program.id(), dialog);
    std::printf("asked during the quarantine:\n%s", Joined(asked).c_str());
    for (const PlantedPest& planted : kPlanted) {
        const fs::path path = fs::path(kScanRoot) / planted.path;
        EXPECT_FALSE(fs::exists(path)) << Narrow(path.wstring()) << " is still there";
    }
    Screenshot(dialog, "custom-scan-quarantined");
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 20000));
    CloseMainProgram(program);

    // Manage Quarantine brings everything back under its real name.
    gui::RunningProgram manager;
    ASSERT_TRUE(StartMainProgram(manager, L"/showquarantine"));
    const HWND quarantine = gui::FindTopLevelWindow(
        {.title = kQuarantineTitle, .process_id = manager.id(), .visible_only = true}, 90000);
    ASSERT_NE(quarantine, nullptr);
    const HWND sessions = GetDlgItem(quarantine, IDC_QUARANTINE_TREE);
    ASSERT_TRUE(gui::WaitUntil([&] { return !gui::ReadTree(sessions).empty(); }, 30000));
    for (const gui::TreeItem& item : gui::ReadTree(sessions))
        ExpandItem(sessions, item.handle);
    Screenshot(quarantine, "manage-quarantine");
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(quarantine, IDC_QUARANTINE_SELECT_ALL)));
    const HWND restore = GetDlgItem(quarantine, IDC_QUARANTINE_RESTORE);
    ASSERT_TRUE(gui::WaitUntil([&] { return IsWindowEnabled(restore) != FALSE; }, 10000));
    ASSERT_TRUE(gui::PostWindowMessage(quarantine, WM_COMMAND,
                                       MAKEWPARAM(IDC_QUARANTINE_RESTORE, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(restore)));
    const HWND question = gui::FindDialog(
        {.title = kProgramTitle, .process_id = manager.id(), .visible_only = true}, 60000);
    ASSERT_NE(question, nullptr);
    Screenshot(question, "restore-question");
    ASSERT_TRUE(gui::PressButton(question, IDYES));
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            return std::all_of(std::begin(kPlanted), std::end(kPlanted), [](const auto& planted) {
                return fs::exists(fs::path(kScanRoot) / planted.path);
            });
        },
        60000));
    for (const PlantedPest& planted : kPlanted) {
        const fs::path path = fs::path(kScanRoot) / planted.path;
        EXPECT_TRUE(fs::exists(path)) << Narrow(path.wstring()) << " is not back";
    }
    // Nothing came back under a name with a '?' or the short form.
    for (const auto& entry : fs::recursive_directory_iterator(kScanRoot)) {
        const std::wstring name = entry.path().filename().wstring();
        EXPECT_EQ(name.find_first_of(L"?~"), std::wstring::npos) << Narrow(entry.path().wstring());
    }
    Screenshot(quarantine, "manage-quarantine-restored");
    gui::PostWindowMessage(quarantine, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    gui::WaitForWindowGone(quarantine, 20000);
    CloseMainProgram(manager);
}

}  // namespace
}  // namespace olvex::testing
