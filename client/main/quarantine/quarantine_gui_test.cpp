// The Manage Quarantine dialog under Wine with the real engine, over
// sessions made by real cleanings: its session tree, the check rules,
// Restore, Delete and Save Report.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/main/quarantine/quarantine_dialog_ids.h"
#include "client/main/shared/cleaning_test_support.h"
#include "olvex/remedy/session_archive.h"
#include "olvex/zip/zip_writer.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kQuarantineTitle[] = L"Kelvan Gorsewatch -- Manage Quarantine";
constexpr char kPlantKey[] = "Software\\OlvexQuarantineTest";

struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// Three cleanings, a second apart (a session is named by its second): one
// file of pest 4301; a file and a key with a value of pest 4302; a file of
// pest 4303. Between the first and the second, a cleaning whose archive is
// then spoiled.
struct Sessions {
    ScratchDir dir;
    fs::path one, two, three, spoiled;
    std::string key = std::string(kPlantKey) + "\\Two";
    ~Sessions() { SHDeleteKeyA(HKEY_CURRENT_USER, kPlantKey); }
};

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string KeyLocation(const std::string& key) {
    return "Key \"hkey_current_user \\" + key + "\"";
}

void MakeSessions(Sessions& sessions, const TestInstall& install, bool spoil_one) {
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"
                                               "pest 4302 \"QTest.Beta\" \"Spyware\"\n"
                                               "pest 4303 \"QTest.Gamma\" \"Trojan\"\n"));
    sessions.one = sessions.dir.path() / "one.txt";
    sessions.two = sessions.dir.path() / "two.txt";
    sessions.three = sessions.dir.path() / "three.txt";
    sessions.spoiled = sessions.dir.path() / "spoiled.txt";
    for (const auto* path : {&sessions.one, &sessions.two, &sessions.three, &sessions.spoiled})
        WriteText(*path, "content of " + path->filename().string());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, sessions.key.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Kept", 0, REG_SZ, reinterpret_cast<const BYTE*>("value"), 6);
    RegCloseKey(key);

    const ComScope com;
    const InstalledEngine engine(install);
    ASSERT_TRUE(CleanWithEngine(engine, install, {{4301, FileLocation(sessions.one)}}));
    // Truly a time: sessions are named by the second they were made in.
    if (spoil_one) {
        Sleep(1100);
        const auto before = SessionArchives(install);
        ASSERT_TRUE(CleanWithEngine(engine, install, {{4301, FileLocation(sessions.spoiled)}}));
        const auto after = SessionArchives(install);
        ASSERT_EQ(after.size(), before.size() + 1);
        WriteText(after.back(), "not an archive");
    }
    Sleep(1100);
    ASSERT_TRUE(CleanWithEngine(
        engine, install, {{4302, FileLocation(sessions.two)}, {4302, KeyLocation(sessions.key)}}));
    Sleep(1100);
    ASSERT_TRUE(CleanWithEngine(engine, install, {{4303, FileLocation(sessions.three)}}));
    ASSERT_FALSE(fs::exists(sessions.two));
}

HWND OpenManager(Gorsewatch5Process& program, const TestInstall& install,
                 std::vector<std::wstring>* messages = nullptr) {
    if (!program.Start(install, L"/showquarantine") || program.WaitForMainWindow() == nullptr)
        return nullptr;
    if (messages != nullptr) {
        const auto message = program.AnswerMessage("quarantine-broken-session", 60000);
        if (message)
            messages->push_back(*message);
    }
    return FindShownWindow(kQuarantineTitle, program.id(), 60000);
}

std::vector<gui::TreeItem> Roots(HWND tree) {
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

// The control that has the focus on the window's thread, read from outside.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::int32_t> LoggedIds(const std::string& action) {
    std::vector<std::int32_t> ids;
    for (const auto& entry : ActivityLogEntries()) {
        if (entry.action == action) {
            ids.push_back(entry.pest_id);
            EXPECT_EQ(entry.location, "Not Applicable");
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The question before Restore or Delete (caption "Kelvan Gorsewatch"),
// photographed and answered with the button: its lead, its list (lines
// broken at "\n") and its note, one after another, each on a line.
std::optional<std::wstring> AnswerQuestion(const Gorsewatch5Process& program, int button,
                                           const std::string& screenshot) {
    const HWND box =
        gui::FindDialog({.title = L"Kelvan Gorsewatch", .process_id = program.id()}, 30000);
    if (box == nullptr)
        return std::nullopt;
    const auto item_text = [&](int id) {
        // Sent, not asked of the window's title: an edit control of another
        // process answers with its text only to the message.
        const HWND item = GetDlgItem(box, id);
        std::wstring text(static_cast<std::size_t>(SendMessageW(item, WM_GETTEXTLENGTH, 0, 0)) + 1,
                          L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
        return text;
    };
    const std::wstring text = item_text(IDC_QUARANTINE_QUESTION_LEAD) + L"\n" +
                              item_text(IDC_QUARANTINE_QUESTION_LIST) + L"\n" +
                              item_text(IDC_QUARANTINE_QUESTION_NOTE);
    ScreenshotWhenDrawn(box, screenshot);
    if (!gui::PressButton(box, button) || !gui::WaitForWindowGone(box, 10000))
        return std::nullopt;
    return text;
}

constexpr wchar_t kRestoreLead[] =
    L"Restore puts the items of the sessions below back where they were. It writes in the "
    L"places listed and nowhere else.\n";
constexpr wchar_t kRestoreNote[] =
    L"Nothing already in one of these places is replaced unless the list says so: a file or "
    L"registry value that is there stays as it is, and its copy stays in the quarantine. Where "
    L"several sessions hold the same file, its oldest copy comes back. Do you want to restore "
    L"them?";

// A section of a question's list: its heading, then its lines indented.
std::wstring Listed(const std::wstring& heading, const std::vector<std::wstring>& lines) {
    std::wstring text = heading + L"\n";
    for (const std::wstring& line : lines)
        text += L"    " + line + L"\n";
    return text;
}

// The whole question before a Restore: the sessions chosen, those taken
// along, and the places.
std::wstring RestoreQuestion(const std::vector<std::wstring>& chosen,
                             const std::vector<std::wstring>& later,
                             const std::vector<std::wstring>& places) {
    std::wstring list = Listed(L"Sessions chosen:", chosen);
    if (!later.empty())
        list += L"\n" + Listed(L"Later sessions, restored with them:", later);
    list += L"\n" + Listed(L"Places written:", places);
    return kRestoreLead + list + L"\n" + kRestoreNote;
}

// The session database's records, each as its bytes, and its header's
// record counter.
struct SessionDbBytes {
    std::uint32_t counter = 0;
    std::vector<std::vector<unsigned char>> records;
};
SessionDbBytes ReadSessionDb(const TestInstall& install) {
    const auto bytes = ReadFileBytes(install.folder() / "Quarantine" / "qzqsdb.dat");
    SessionDbBytes db;
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) |
               static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    if (bytes.size() < 32)
        return db;
    db.counter = u32(4);
    for (std::size_t at = 32; at + 16 <= bytes.size();) {
        const std::size_t size = 16 + u32(at + 12);
        if (at + size > bytes.size())
            break;
        db.records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return db;
}

std::string EngineLog(const TestInstall& install) {
    const fs::path path = install.folder() / "Logs" / "qzv5log.log";
    return fs::exists(path) ? ReadText(path) : std::string();
}

bool AllOfSessionChecked(HWND tree, HTREEITEM session, int check) {
    bool in_session = false;
    for (const auto& item : gui::ReadTree(tree)) {
        if (item.depth == 0)
            in_session = item.handle == session;
        if (in_session && item.check != check)
            return false;
    }
    return true;
}

TEST(QuarantineManagerTest, ListsSessionsNewestFirstChecksBySessionAndRestoresWithTheNewer) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    Sessions sessions;
    ASSERT_NO_FATAL_FAILURE(MakeSessions(sessions, install, true));
    const auto archives = SessionArchives(install);
    ASSERT_EQ(archives.size(), 4u);

    Gorsewatch5Process program;
    std::vector<std::wstring> messages;
    const HWND dialog = OpenManager(program, install, &messages);
    ASSERT_NE(dialog, nullptr);
    // The spoiled session is told once; the newer ones are still listed.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"A quarantine session could not be read: ", 0), 0u) << messages[0];
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 3u) << Joined(TreeTextLines(tree));
    // Newest first, "date time  <<name>>", numbered oldest 1.
    EXPECT_EQ(NameOf(roots[0].text), archives[3].stem().wstring());
    EXPECT_EQ(NameOf(roots[1].text), archives[2].stem().wstring());
    EXPECT_EQ(NameOf(roots[2].text), archives[0].stem().wstring());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_NE(roots[i].text.find(L"  <<"), std::wstring::npos) << roots[i].text;
        EXPECT_EQ(roots[i].data, static_cast<LPARAM>(3 - i));
    }
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_RESTORE));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_DELETE));
    EXPECT_TRUE(Enabled(dialog, IDC_QUARANTINE_SELECT_ALL));

    // Expanding session 2 shows its pest by name, a file by its path and the
    // registry item by its key.
    const HTREEITEM two = roots[1].handle;
    gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(two));
    const auto lines = TreeTextLines(tree);
    const auto has = [&](const std::wstring& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has(L"  QTest.Beta")) << Joined(lines);
    EXPECT_TRUE(has(L"    " + sessions.two.wstring())) << Joined(lines);
    EXPECT_TRUE(
        has(L"    hkey_current_user \\" + std::wstring(sessions.key.begin(), sessions.key.end())))
        << Joined(lines);
    ScreenshotWhenDrawn(dialog, "quarantine-manager-expanded");

    // A location's box checks its whole session; unchecking it clears all
    // and the buttons follow; the space bar does the same.
    const HTREEITEM beta = TreeView_GetChild(tree, two);
    const HTREEITEM location = TreeView_GetChild(tree, beta);
    ASSERT_NE(location, nullptr);
    const auto buttons = [&](bool enabled) {
        return Enabled(dialog, IDC_QUARANTINE_RESTORE) == enabled &&
               Enabled(dialog, IDC_QUARANTINE_DELETE) == enabled;
    };
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, location));
    EXPECT_TRUE(gui::WaitUntil([&] { return AllOfSessionChecked(tree, two, 1); }, 5000));
    EXPECT_TRUE(buttons(true));
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[0].handle, 0));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, location));
    EXPECT_TRUE(gui::WaitUntil([&] { return AllOfSessionChecked(tree, two, 0); }, 5000));
    EXPECT_TRUE(buttons(false));
    // Each press toggles once, the session and the buttons with it, read as
    // soon as the dialog has handled the key.
    for (const int expected : {1, 0, 1}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(gui::ToggleTreeItemBySpace(tree, beta));
        gui::WaitUntilServed(dialog);
        EXPECT_TRUE(AllOfSessionChecked(tree, two, expected));
        EXPECT_TRUE(buttons(expected == 1));
    }
    // Select All, then the last uncheck by hand clears it.
    const HWND select_all = GetDlgItem(dialog, IDC_QUARANTINE_SELECT_ALL);
    ASSERT_TRUE(gui::ClickButton(select_all));
    EXPECT_TRUE(
        gui::WaitUntil([&] { return AllOfSessionChecked(tree, roots[0].handle, 1); }, 5000));
    ASSERT_TRUE(gui::ClickButton(select_all));
    EXPECT_TRUE(gui::WaitUntil([&] { return AllOfSessionChecked(tree, two, 0); }, 5000));
    EXPECT_TRUE(buttons(false));
    ASSERT_TRUE(gui::ClickButton(select_all));
    EXPECT_TRUE(gui::WaitUntil([&] { return AllOfSessionChecked(tree, two, 1); }, 5000));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[2].handle));
    EXPECT_TRUE(buttons(true));
    EXPECT_EQ(gui::GetCheck(select_all), BST_CHECKED);
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, location));
    EXPECT_TRUE(gui::WaitUntil([&] { return AllOfSessionChecked(tree, two, 0); }, 5000));
    EXPECT_TRUE(buttons(false));
    EXPECT_EQ(gui::GetCheck(select_all), BST_UNCHECKED);

    // Restore of session 2 takes session 3 along, once the user agrees to
    // that; session 1 stays.
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, two));
    ScreenshotWhenDrawn(dialog, "quarantine-manager-restore-checked");
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    const auto question = AnswerQuestion(program, IDYES, "quarantine-manager-restore-later");
    ASSERT_TRUE(question);
    // Where the items of both go, the chosen session's first: its file, its
    // key's value, the later session's file; not the older session's.
    EXPECT_EQ(*question,
              RestoreQuestion({roots[1].text}, {roots[0].text},
                              {sessions.two.wstring(),
                               L"Value \"Kept\" in hkey_current_user\\" + Wide(sessions.key),
                               sessions.three.wstring()}));
    EXPECT_EQ(question->find(sessions.one.wstring()), std::wstring::npos) << *question;
    EXPECT_TRUE(gui::WaitUntil([&] { return Roots(tree).size() == 1; }, 30000))
        << Joined(TreeTextLines(tree));
    EXPECT_FALSE(program.HasMessageDialog());
    ASSERT_EQ(Roots(tree).size(), 1u);
    EXPECT_EQ(NameOf(Roots(tree)[0].text), archives[0].stem().wstring());
    EXPECT_EQ(ReadText(sessions.two), "content of two.txt");
    EXPECT_EQ(ReadText(sessions.three), "content of three.txt");
    EXPECT_FALSE(fs::exists(sessions.one));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sessions.key.c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char value[16] = {};
    DWORD size = sizeof(value);
    EXPECT_EQ(
        RegQueryValueExA(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(value, "value");
    EXPECT_EQ(LoggedIds("Restored"), (std::vector<std::int32_t>{4302, 4302, 4303}));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_RESTORE));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_DELETE));
    ScreenshotWhenDrawn(dialog, "quarantine-manager-restored");
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

TEST(QuarantineManagerTest, DeleteTakesTheOlderSessionsAlongAndARefusedRestoreKeepsItsNode) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    Sessions sessions;
    ASSERT_NO_FATAL_FAILURE(MakeSessions(sessions, install, false));
    const auto archives = SessionArchives(install);
    ASSERT_EQ(archives.size(), 3u);

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 3u) << Joined(TreeTextLines(tree));

    // Delete of session 2 takes session 1 along; asked first, with both
    // named and what cannot be undone said. No deletes nothing and gives
    // the focus back to Delete.
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[1].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_DELETE));
    const std::wstring delete_question =
        L"Delete removes the sessions below from the quarantine for good.\n" +
        Listed(L"Sessions chosen:", {roots[1].text}) + L"\n" +
        Listed(L"Older sessions, deleted with them:", {roots[2].text}) +
        L"\nThe copies these sessions hold of the files and registry data that were removed "
        L"are gone for good: they can never be restored. Do you want to delete them?";
    auto asked = AnswerQuestion(program, IDNO, "quarantine-delete-asks");
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, delete_question);
    EXPECT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_QUARANTINE_DELETE); }, 5000));
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_QUARANTINE_DELETE); }, 5000));
    EXPECT_EQ(Roots(tree).size(), 3u);
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[2].handle, 0));
    for (const auto& archive : archives)
        EXPECT_TRUE(fs::exists(archive));
    // Yes deletes them; the focus goes on to the sessions that are left.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_DELETE));
    asked = AnswerQuestion(program, IDYES, "quarantine-delete-asks-again");
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, delete_question);
    EXPECT_TRUE(gui::WaitUntil([&] { return Roots(tree).size() == 1; }, 30000))
        << Joined(TreeTextLines(tree));
    EXPECT_TRUE(gui::WaitUntil([&] { return FocusOf(dialog) == tree; }, 5000))
        << GetDlgCtrlID(FocusOf(dialog));
    EXPECT_FALSE(program.HasMessageDialog());
    roots = Roots(tree);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(NameOf(roots[0].text), archives[2].stem().wstring());
    EXPECT_FALSE(fs::exists(archives[0]));
    EXPECT_FALSE(fs::exists(archives[1]));
    EXPECT_EQ(LoggedIds("Permanently deleted"), (std::vector<std::int32_t>{4301, 4302, 4302}));
    EXPECT_FALSE(fs::exists(sessions.one));
    EXPECT_FALSE(fs::exists(sessions.two));
    ScreenshotWhenDrawn(dialog, "quarantine-manager-deleted");

    // The file of session 3 is back at its place: the engine will not
    // overwrite it, the node stays and nothing is logged "Restored".
    WriteText(sessions.three, "a new file there");
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    // Asked first, with the one place its item goes to.
    const auto question = AnswerQuestion(program, IDYES, "quarantine-restore-one-session");
    ASSERT_TRUE(question);
    EXPECT_EQ(*question, RestoreQuestion({roots[0].text}, {}, {sessions.three.wstring()}));
    const auto failed = program.AnswerMessage("quarantine-manager-restore-refused", 30000);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rfind(L"Restore of " + roots[0].text + L" failed: ", 0), 0u) << *failed;
    EXPECT_GT(failed->size(), (L"Restore of " + roots[0].text + L" failed: ").size()) << *failed;
    EXPECT_EQ(Roots(tree).size(), 1u);
    EXPECT_TRUE(
        gui::WaitUntil([&] { return AllOfSessionChecked(tree, roots[0].handle, 0); }, 5000));
    EXPECT_TRUE(LoggedIds("Restored").empty());
    EXPECT_EQ(ReadText(sessions.three), "a new file there");
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// One file quarantined twice with other bytes, by two cleanings: ticking
// only the older session and restoring takes the newer along (the dialog
// names it first and asks), brings back the older copy, keeps the newer
// copy stored and listed, and says so without calling anything failed. The
// sound session database is not "repaired": its remaining record is the
// newer session's, byte for byte. The newer copy comes back once its place
// is free.
TEST(QuarantineManagerTest, RestoringTheOlderOfTwoCopiesBringsItBackAndKeepsTheNewerListed) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"
                                               "pest 4302 \"QTest.Beta\" \"Spyware\"\n"));
    const fs::path shared = dir.path() / "shared.txt";
    const fs::path own = dir.path() / "own.txt";
    {
        const ComScope com;
        const InstalledEngine engine(install);
        WriteText(shared, "the first copy");
        ASSERT_TRUE(CleanWithEngine(engine, install, {{4301, FileLocation(shared)}}));
        Sleep(1100);  // truly a time: a session of a later second
        WriteText(shared, "the second copy, made later");
        WriteText(own, "the newer session's own file");
        ASSERT_TRUE(CleanWithEngine(engine, install,
                                    {{4301, FileLocation(shared)}, {4302, FileLocation(own)}}));
    }
    ASSERT_FALSE(fs::exists(shared));
    const auto archives = SessionArchives(install);
    ASSERT_EQ(archives.size(), 2u);
    const SessionDbBytes db_before = ReadSessionDb(install);
    ASSERT_EQ(db_before.records.size(), 2u);

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 2u) << Joined(TreeTextLines(tree));
    const HTREEITEM older = roots[1].handle;
    ASSERT_EQ(NameOf(roots[1].text), archives[0].stem().wstring());

    // Asked first, with the newer session named; No leaves everything.
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, older));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    auto question = AnswerQuestion(program, IDNO, "quarantine-restore-asks-for-the-newer");
    ASSERT_TRUE(question);
    // The shared file is one place, named once.
    EXPECT_EQ(*question,
              RestoreQuestion({roots[1].text}, {roots[0].text}, {shared.wstring(), own.wstring()}));
    // No hands the focus back to Restore.
    EXPECT_TRUE(gui::WaitUntil(
        [&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_QUARANTINE_RESTORE); }, 5000));
    EXPECT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_QUARANTINE_RESTORE); }, 5000));
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[0].handle, 0));
    EXPECT_TRUE(AllOfSessionChecked(tree, older, 1));
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_EQ(Roots(tree).size(), 2u);
    EXPECT_TRUE(fs::exists(archives[0]));

    // Yes: the first copy comes back, the second stays stored and listed.
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    question = AnswerQuestion(program, IDYES, "quarantine-restore-newer-asked");
    ASSERT_TRUE(question);
    const auto told = program.AnswerMessage("quarantine-restore-newer-stays", 60000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->rfind(L"Restore of " + roots[1].text + L" succeeded. Items restored: 2", 0), 0u)
        << *told;
    EXPECT_NE(told->find(L"Newer copies of restored files stay in the quarantine: " +
                         shared.wstring() + L" (session " + archives[1].stem().wstring() + L")"),
              std::wstring::npos)
        << *told;
    EXPECT_EQ(told->find(L"failed"), std::wstring::npos) << *told;
    EXPECT_EQ(ReadText(shared), "the first copy");
    EXPECT_EQ(ReadText(own), "the newer session's own file");
    EXPECT_FALSE(fs::exists(archives[0]));
    EXPECT_TRUE(fs::exists(archives[1]));
    auto left = Roots(tree);
    ASSERT_EQ(left.size(), 1u) << Joined(TreeTextLines(tree));
    EXPECT_EQ(NameOf(left[0].text), archives[1].stem().wstring());
    gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(left[0].handle));
    const auto lines = TreeTextLines(tree);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"    " + shared.wstring()), lines.end())
        << Joined(lines);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), L"    " + own.wstring()), lines.end())
        << Joined(lines);
    // Nothing is left checked while Restore and Delete are disabled.
    EXPECT_TRUE(AllOfSessionChecked(tree, left[0].handle, 0));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_RESTORE));
    ScreenshotWhenDrawn(dialog, "quarantine-restore-newer-listed");
    // Logged: what came back, the older copy and the newer session's own
    // file; not the copy that stayed.
    EXPECT_EQ(LoggedIds("Restored"), (std::vector<std::int32_t>{4301, 4302}));
    // Nothing was damaged, so nothing was repaired: the newer session's
    // record is the one it had.
    const std::string engine_log = EngineLog(install);
    EXPECT_EQ(engine_log.find("repaired"), std::string::npos) << engine_log;
    const SessionDbBytes db_after = ReadSessionDb(install);
    EXPECT_EQ(db_after.counter, 1u);
    ASSERT_EQ(db_after.records.size(), 1u);
    EXPECT_EQ(db_after.records[0], db_before.records[1]);

    // Once the place is free, the newer copy comes back too; with no later
    // session, the question names only where its item goes.
    fs::remove(shared);
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, left[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    question = AnswerQuestion(program, IDYES, "quarantine-restore-the-newer-copy");
    ASSERT_TRUE(question);
    EXPECT_EQ(*question, RestoreQuestion({left[0].text}, {}, {shared.wstring()}));
    EXPECT_TRUE(gui::WaitUntil([&] { return Roots(tree).empty(); }, 30000))
        << Joined(TreeTextLines(tree));
    EXPECT_FALSE(program.HasMessageDialog());
    EXPECT_EQ(ReadText(shared), "the second copy, made later");
    EXPECT_TRUE(SessionArchives(install).empty());
    EXPECT_EQ(LoggedIds("Restored"), (std::vector<std::int32_t>{4301, 4301, 4302}));
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// An archive put into the quarantine folder by someone who can write it
// names places of its own choosing: a DLL in the system folder, a file in a
// folder that is not there, an HKLM Run value. The restore's question shows
// every one of them before anything is written, and No writes nothing.
TEST(QuarantineManagerTest, TheRestoresQuestionShowsEveryPlaceAForgedSessionNames) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"));
    ScratchDir dir;
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const fs::path system_dll = fs::path(windows) / "system32" / "olvexforged.dll";
    const fs::path planted = dir.path() / "New Folder" / "planted.exe";
    const std::string run_path = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string run_key = "hkey_local_machine \\" + run_path;
    const fs::path quarantine = install.folder() / "Quarantine";
    fs::create_directories(quarantine);
    const fs::path archive = quarantine / "20070101000000.zip";
    {
        const std::pair<std::string, std::string> entries[] = {
            {" PestId \"4301\" File \"" + system_dll.string() + "\"", "MZ forged"},
            {" PestId \"4301\" File \"" + planted.string() + "\"", "MZ planted"},
            {" File \"" + (quarantine / "reg1.tmp").string() + "\" PestId \"4301\" Key \"" +
                 run_key + "\"",
             "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + run_path +
                 "]\r\n\"OlvexForged\"=\"C:\\\\forged.exe\"\r\n"},
        };
        ZipWriter writer(archive.string());
        writer.SetPassword(kSessionPassword);
        for (std::size_t i = 0; i < std::size(entries); ++i) {
            const auto& [comment, data] = entries[i];
            ASSERT_EQ(writer.AddBytes(std::vector<std::uint8_t>(data.begin(), data.end()),
                                      {std::to_string(i), comment, {}}),
                      ZipError::kNone);
        }
    }

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 1u) << Joined(TreeTextLines(tree));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    const auto question = AnswerQuestion(program, IDNO, "quarantine-restore-forged-places");
    ASSERT_TRUE(question);
    EXPECT_EQ(*question,
              RestoreQuestion({roots[0].text}, {},
                              {system_dll.wstring(), planted.wstring(),
                               L"Value \"OlvexForged\" in HKEY_LOCAL_MACHINE\\" + Wide(run_path)}));
    // No: nothing is written, the session stays chosen.
    EXPECT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_QUARANTINE_RESTORE); }, 5000));
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[0].handle, 1));
    EXPECT_FALSE(fs::exists(system_dll));
    EXPECT_FALSE(fs::exists(planted.parent_path()));
    HKEY run = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, run_path.c_str(), 0, KEY_READ, &run),
              ERROR_SUCCESS);
    EXPECT_NE(RegQueryValueExA(run, "OlvexForged", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(run);
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(program.HasMessageDialog());
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// Writes a session archive as the engine writes its own, one entry for each
// comment and its data.
void PlantSession(const fs::path& archive,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(archive.parent_path());
    ZipWriter writer(archive.string());
    writer.SetPassword(kSessionPassword);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [comment, data] = entries[i];
        ASSERT_EQ(writer.AddBytes(std::vector<std::uint8_t>(data.begin(), data.end()),
                                  {std::to_string(i), comment, {}}),
                  ZipError::kNone);
    }
}

std::string RegistryValueText(HKEY root, const std::string& key, const std::string& name) {
    char data[512] = {};
    DWORD size = sizeof(data) - 1;
    if (RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
        return "(none)";
    return data;
}

// Three forged sessions, all three chosen: more than a dozen files (one of
// them at a place of 250 characters), a Run value, a value the user has set
// since, a hijacked setting the removal set back, a value whose data hide a
// second one, and a whole key. The question names all three sessions and
// lists every place, each registry value by its value and the one it
// replaces as replaced, inside the screen; Yes writes those and nothing
// else, and keeps the user's value.
TEST(QuarantineManagerTest, TheRestoresQuestionListsEveryPlaceAndYesWritesOnlyThose) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"));
    ScratchDir dir;
    const fs::path quarantine = install.folder() / "Quarantine";
    const std::string run = std::string(kPlantKey) + "\\Run";
    const std::string pest = std::string(kPlantKey) + "\\Pest";
    struct KeyGone {
        ~KeyGone() { SHDeleteKeyA(HKEY_CURRENT_USER, kPlantKey); }
    } key_gone;
    const auto set = [](const std::string& key, const char* name, const std::string& text) {
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &opened, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(opened);
    };
    set(run, "Mine", "c:\\mine.exe");
    set(run, "Hijacked", " ");

    std::vector<fs::path> files;
    std::vector<std::pair<std::string, std::string>> first, second, third;
    for (int i = 0; i < 14; ++i) {
        files.push_back(dir.path() / ("file " + std::to_string(i) + ".exe"));
        (i % 2 == 0 ? first : second)
            .push_back({" PestId \"4301\" File \"" + files.back().string() + "\"", "MZ"});
    }
    const fs::path deep = dir.path() / "A Folder Of Its Own";
    const std::size_t room = 250 - deep.string().size() - 1;
    files.push_back(deep / (std::string(room - 4, 'x') + ".exe"));
    ASSERT_EQ(files.back().string().size(), 250u);
    third.push_back({" PestId \"4301\" File \"" + files.back().string() + "\"", "MZ long"});
    const auto registry_entry = [&](const std::string& key, const std::string& attributes,
                                    const std::string& values) {
        return std::pair<std::string, std::string>{
            " File \"" + (quarantine / "reg1.tmp").string() +
                "\" PestId \"4301\" Key \"hkey_current_user \\" + key + "\"" + attributes,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + key + "]\r\n" + values};
    };
    third.push_back(registry_entry(run, " value \"Agent\"", "\"Agent\"=\"c:\\\\agent.exe\"\r\n"));
    third.push_back(registry_entry(run, " value \"Mine\"", "\"Mine\"=\"c:\\\\pest.exe\"\r\n"));
    third.push_back(registry_entry(run, " value \"Hijacked\" data \"c:\\hijack.exe\"",
                                   "\"Hijacked\"=\"c:\\\\hijack.exe\"\r\n"));
    third.push_back(registry_entry(run, " value \"Shown\"",
                                   "\"Shown\"=\"a\"\r\n\"Hidden\"=\"c:\\\\hidden.exe\"\r\n"));
    third.push_back(registry_entry(pest, "", "\"Setting\"=\"stored\"\r\n"));
    ASSERT_NO_FATAL_FAILURE(PlantSession(quarantine / "20070101000000.zip", first));
    ASSERT_NO_FATAL_FAILURE(PlantSession(quarantine / "20070101000001.zip", second));
    ASSERT_NO_FATAL_FAILURE(PlantSession(quarantine / "20070101000002.zip", third));

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 3u) << Joined(TreeTextLines(tree));
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_QUARANTINE_SELECT_ALL)));
    ASSERT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, IDC_QUARANTINE_RESTORE); }, 5000));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    const HWND box =
        gui::FindDialog({.title = L"Kelvan Gorsewatch", .process_id = program.id()}, 30000);
    ASSERT_NE(box, nullptr);
    RECT shown{};
    GetWindowRect(box, &shown);
    EXPECT_GE(shown.left, 0);
    EXPECT_GE(shown.top, 0);
    EXPECT_LE(shown.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(shown.bottom, GetSystemMetrics(SM_CYSCREEN));
    // The place of 250 characters wraps inside the list: it shows more lines
    // than its text has; its end, scrolled to, is photographed.
    const HWND list = GetDlgItem(box, IDC_QUARANTINE_QUESTION_LIST);
    std::wstring list_text(static_cast<std::size_t>(SendMessageW(list, WM_GETTEXTLENGTH, 0, 0)) + 1,
                           L'\0');
    list_text.resize(static_cast<std::size_t>(SendMessageW(
        list, WM_GETTEXT, list_text.size(), reinterpret_cast<LPARAM>(list_text.data()))));
    const auto text_lines = std::count(list_text.begin(), list_text.end(), L'\n') + 1;
    EXPECT_GT(SendMessageW(list, EM_GETLINECOUNT, 0, 0), text_lines);
    SendMessageW(list, WM_VSCROLL, SB_BOTTOM, 0);
    ScreenshotWhenDrawn(box, "quarantine-restore-every-place-end");
    const auto question = AnswerQuestion(program, IDYES, "quarantine-restore-every-place");
    ASSERT_TRUE(question);
    // The oldest session's places first.
    std::vector<std::wstring> places;
    for (int i = 0; i < 14; i += 2)
        places.push_back(files[static_cast<std::size_t>(i)].wstring());
    for (int i = 1; i < 14; i += 2)
        places.push_back(files[static_cast<std::size_t>(i)].wstring());
    const std::wstring in_run = L" in hkey_current_user \\" + Wide(run);
    places.insert(
        places.end(),
        {files.back().wstring(), L"Value \"Agent\"" + in_run, L"Value \"Mine\"" + in_run,
         L"Value \"Hijacked\"" + in_run + L", replacing what it holds now",
         L"Value \"Shown\"" + in_run, L"Value \"Setting\" in HKEY_CURRENT_USER\\" + Wide(pest)});
    EXPECT_EQ(*question,
              RestoreQuestion({roots[0].text, roots[1].text, roots[2].text}, {}, places));

    const auto told = program.AnswerMessage("quarantine-restore-every-place-told", 60000);
    ASSERT_TRUE(told);
    for (const fs::path& file : files)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, run, "Agent"), "c:\\agent.exe");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, run, "Mine"), "c:\\mine.exe");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, run, "Hijacked"), "c:\\hijack.exe");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, run, "Shown"), "(none)");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, run, "Hidden"), "(none)");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, pest, "Setting"), "stored");
    // What stayed is named: the user's value, and the value whose data hid
    // another.
    EXPECT_NE(told->find(L"a value is already there"), std::wstring::npos) << *told;
    EXPECT_NE(told->find(L"Hidden"), std::wstring::npos) << *told;
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// A forged session's whole keys are named by what their import writes: a
// key's values and its subkey's, an empty subkey; a key one of whose values
// the user holds already is shown kept, its other values not written; a key
// whose stored data are damaged is named as such. Yes does exactly that.
TEST(QuarantineManagerTest, TheRestoresQuestionNamesAWholeKeyByTheValuesItsImportWrites) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"));
    const fs::path quarantine = install.folder() / "Quarantine";
    const std::string whole = std::string(kPlantKey) + "\\Whole";
    const std::string mine = std::string(kPlantKey) + "\\Mine";
    const std::string damaged = std::string(kPlantKey) + "\\Damaged";
    struct KeyGone {
        ~KeyGone() { SHDeleteKeyA(HKEY_CURRENT_USER, kPlantKey); }
    } key_gone;
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, mine.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(opened, "Theirs", 0, REG_SZ, reinterpret_cast<const BYTE*>("mine"), 5);
    RegCloseKey(opened);

    const auto entry = [&](const std::string& key, const std::string& text) {
        return std::pair<std::string, std::string>{
            " File \"" + (quarantine / "reg1.tmp").string() +
                "\" PestId \"4301\" Key \"hkey_current_user \\" + key + "\"",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + key + "]\r\n" + text};
    };
    ASSERT_NO_FATAL_FAILURE(PlantSession(
        quarantine / "20070101000000.zip",
        {entry(whole, "\"One\"=\"1\"\r\n@=\"default\"\r\n[HKEY_CURRENT_USER\\" + whole +
                          "\\Sub]\r\n\"Two\"=dword:00000002\r\n[HKEY_CURRENT_USER\\" + whole +
                          "\\Sub\\Empty]\r\n"),
         entry(mine, "\"Theirs\"=\"stored\"\r\n\"Other\"=\"o\"\r\n"),
         entry(damaged, "\"X\"=hex:zz\r\n")}));

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 1u) << Joined(TreeTextLines(tree));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    const auto question = AnswerQuestion(program, IDYES, "quarantine-restore-whole-keys");
    ASSERT_TRUE(question);
    const std::wstring in = L" in HKEY_CURRENT_USER\\";
    EXPECT_EQ(*question,
              RestoreQuestion(
                  {roots[0].text}, {},
                  {L"Value \"One\"" + in + Wide(whole), L"Value \"\"" + in + Wide(whole),
                   L"Value \"Two\"" + in + Wide(whole) + L"\\Sub",
                   L"Key HKEY_CURRENT_USER\\" + Wide(whole) + L"\\Sub\\Empty, made with no values",
                   L"Value \"Theirs\"" + in + Wide(mine) +
                       L" is there already: it is kept, and nothing else stored with it is written",
                   L"Value \"Other\"" + in + Wide(mine) +
                       L", not written: a value stored with it is there already",
                   L"Key hkey_current_user \\" + Wide(damaged) +
                       L": its stored data cannot be read, so nothing is written there"}));

    ASSERT_TRUE(program.AnswerMessage("quarantine-restore-whole-keys-told", 60000));
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, whole, "One"), "1");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, whole, ""), "default");
    HKEY empty = nullptr;
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, (whole + "\\Sub\\Empty").c_str(), 0, KEY_READ, &empty),
        ERROR_SUCCESS);
    if (empty != nullptr)
        RegCloseKey(empty);
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, mine, "Theirs"), "mine");
    EXPECT_EQ(RegistryValueText(HKEY_CURRENT_USER, mine, "Other"), "(none)");
    HKEY none = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, damaged.c_str(), 0, KEY_READ, &none), ERROR_SUCCESS);
    if (none != nullptr)
        RegCloseKey(none);
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// A restore of many items: the question lists every place. When none can
// come back (each place was taken again), the closing box holds all of its
// long text, each place named once, and while it shows the session that
// stays is no longer ticked, so that no next Delete takes the copies it says
// stay.
TEST(QuarantineManagerTest, ALongRestoreListsEveryPlaceAndItsClosingBoxShowsAllOfItsText) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"));
    ScratchDir dir;
    std::vector<fs::path> files;
    std::vector<std::pair<long, std::string>> locations;
    for (int i = 0; i < 100; ++i) {
        files.push_back(dir.path() / ("a removed file with a name long enough to wrap " +
                                      std::to_string(i) + ".txt"));
        WriteText(files.back(), "kept");
        locations.push_back({4301, FileLocation(files.back())});
    }
    {
        const ComScope com;
        const InstalledEngine engine(install);
        ASSERT_TRUE(CleanWithEngine(engine, install, locations));
    }
    for (const fs::path& file : files) {
        ASSERT_FALSE(fs::exists(file));
        WriteText(file, "made again");
    }

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 1u) << Joined(TreeTextLines(tree));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    const auto question = AnswerQuestion(program, IDYES, "quarantine-restore-many-places");
    ASSERT_TRUE(question);
    std::vector<std::wstring> places;
    for (const fs::path& file : files)
        places.push_back(file.wstring());
    EXPECT_EQ(*question, RestoreQuestion({roots[0].text}, {}, places));

    const HWND message = program.WaitForMessageDialog(60000);
    ASSERT_NE(message, nullptr);
    ScreenshotWhenDrawn(message, "quarantine-restore-kept-all");
    EXPECT_TRUE(MessageShowsItsWholeText(message));
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[0].handle, 0));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_RESTORE));
    EXPECT_FALSE(Enabled(dialog, IDC_QUARANTINE_DELETE));
    const auto told = program.AnswerMessage();
    ASSERT_TRUE(told);
    std::wstring text = *told;
    text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
    EXPECT_EQ(text.rfind(L"Restore of " + roots[0].text +
                             L" failed: Not everything could be restored; kept in the "
                             L"quarantine: " +
                             files[0].wstring() + L" (a file is already there); ",
                         0),
              0u)
        << text;
    for (const fs::path& file : files) {
        const std::wstring named = file.wstring() + L" (a file is already there)";
        const auto at = text.find(named);
        EXPECT_NE(at, std::wstring::npos) << file;
        EXPECT_EQ(text.find(named, at + 1), std::wstring::npos) << file;
        EXPECT_EQ(ReadText(file), "made again");
    }
    EXPECT_TRUE(LoggedIds("Restored").empty());
    EXPECT_EQ(Roots(tree).size(), 1u);
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// A closing text longer than the screen holds (three hundred places that
// stayed) scrolls in the largest box the screen leaves room for.
TEST(QuarantineManagerTest, AClosingTextLongerThanTheScreenScrolls) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 4301 \"QTest.Alpha\" \"Adware\"\n"));
    ScratchDir dir;
    const fs::path quarantine = install.folder() / "Quarantine";
    fs::create_directories(quarantine);
    {
        // Every place is taken: nothing comes back, everything is named.
        ZipWriter writer((quarantine / "20070101000000.zip").string());
        writer.SetPassword(kSessionPassword);
        for (int i = 0; i < 300; ++i) {
            const fs::path file =
                dir.path() / ("a file that is there again, number " + std::to_string(i) + ".txt");
            WriteText(file, "there");
            const std::string comment = " PestId \"4301\" File \"" + file.string() + "\"";
            const std::string data = "stored";
            ASSERT_EQ(writer.AddBytes(std::vector<std::uint8_t>(data.begin(), data.end()),
                                      {std::to_string(i), comment, {}}),
                      ZipError::kNone);
        }
    }
    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 1u) << Joined(TreeTextLines(tree));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(tree, roots[0].handle));
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_RESTORE));
    ASSERT_TRUE(AnswerQuestion(program, IDYES, "quarantine-restore-three-hundred-places"));
    const HWND message = program.WaitForMessageDialog(60000);
    ASSERT_NE(message, nullptr);
    ScreenshotWhenDrawn(message, "quarantine-restore-closing-text-scrolls");
    EXPECT_TRUE(MessageShowsItsWholeText(message));
    const auto told = program.AnswerMessage();
    ASSERT_TRUE(told);
    EXPECT_NE(told->find(L"number 299.txt (a file is already there)."), std::wstring::npos);
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

// Replaces every "{key}" of the text by its value.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        const std::string mark = "{" + key + "}";
        for (auto at = text.find(mark); at != std::string::npos;
             at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

TEST(QuarantineManagerTest, SaveReportWritesEverySessionThroughTheSaveAsDialog) {
    InstallOptions options;
    options.definitions = Definitions::kNone;
    TestInstall install(options);
    Sessions sessions;
    ASSERT_NO_FATAL_FAILURE(MakeSessions(sessions, install, false));

    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    const HWND tree = GetDlgItem(dialog, IDC_QUARANTINE_TREE);
    const auto roots = Roots(tree);
    ASSERT_EQ(roots.size(), 3u);
    // Only the newest was ever expanded; the report reads the others.
    gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(roots[0].handle));

    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_REPORT));
    const HWND save_as = gui::FindDialog({.title = L"Save As", .process_id = program.id()}, 30000);
    ASSERT_NE(save_as, nullptr);
    HWND name_field = nullptr;
    ASSERT_TRUE(gui::WaitUntil(
        [&] {
            for (const auto& child : gui::ListChildren(save_as)) {
                if (child.class_name == L"Edit" && child.visible) {
                    name_field = child.handle;
                    return true;
                }
            }
            return false;
        },
        10000));
    // The proposed name, then the one typed: a doubled ".txt" in another case.
    EXPECT_EQ(gui::GetText(name_field).rfind(L"QuarantinedPestsReport", 0), 0u)
        << gui::GetText(name_field);
    ScreenshotWhenDrawn(save_as, "quarantine-report-save-as");
    const fs::path chosen = sessions.dir.path() / "r.TXT.txt";
    ASSERT_TRUE(gui::SetText(name_field, chosen.wstring()));
    ASSERT_TRUE(gui::PressButton(save_as, IDOK));
    ASSERT_TRUE(gui::WaitForWindowGone(save_as, 10000));
    const fs::path written = sessions.dir.path() / "r.txt";
    ASSERT_TRUE(gui::WaitUntil(
        [&] { return fs::exists(written) && Enabled(dialog, IDC_QUARANTINE_REPORT); }, 10000));
    EXPECT_FALSE(fs::exists(chosen.string() + ".txt"));
    EXPECT_FALSE(program.HasMessageDialog());

    const std::string report = ReadText(written);
    const std::string generated = "This report was generated on: ";
    const auto at = report.find(generated);
    ASSERT_NE(at, std::string::npos) << report;
    const auto end = report.find("\r\n", at);
    const std::string now = report.substr(at + generated.size(), end - at - generated.size());
    EXPECT_FALSE(now.empty());
    const auto text = [&](std::size_t i) {
        const std::wstring& wide = roots[i].text;
        return std::string(wide.begin(), wide.end());
    };
    const std::string expected = Filled(ReadText(BuildPath(OLVEX_QUARANTINE_REPORT_GOLDEN)),
                                        {{"NOW", now},
                                         {"SESSION3", text(0)},
                                         {"SESSION2", text(1)},
                                         {"SESSION1", text(2)},
                                         {"DIR", sessions.dir.path().string()}});
    EXPECT_EQ(report, expected);
    // The sessions never expanded now show their items.
    const auto lines = TreeTextLines(tree);
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"  QTest.Alpha"), lines.end())
        << Joined(lines);
    ScreenshotWhenDrawn(dialog, "quarantine-report-saved");

    // A pest's name, and its location, open the pest's page (the built-in
    // site: the install has no URL table).
    const std::wstring url_log = gui::Environment(L"OLVEX_URL_LOG");
    ASSERT_FALSE(url_log.empty());
    std::error_code ignored;
    fs::remove(fs::path(url_log), ignored);
    const HTREEITEM gamma = TreeView_GetChild(tree, roots[0].handle);
    gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(gamma));
    std::vector<std::string> opened;
    for (const HTREEITEM item : {gamma, TreeView_GetChild(tree, gamma)}) {
        ASSERT_TRUE(gui::ClickTreeItemLabel(tree, item));
        opened.push_back("http://www.example.com/pestinfo/q/qtest_gamma.asp");
        EXPECT_TRUE(gui::WaitUntil([&] { return gui::ReadLines(url_log) == opened; }, 10000))
            << ReadText(fs::path(url_log));
    }
    // Label clicks check nothing.
    EXPECT_TRUE(AllOfSessionChecked(tree, roots[0].handle, 0));
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

TEST(QuarantineManagerTest, AnEmptyQuarantineOffersNothingToActOn) {
    TestInstall install;
    Gorsewatch5Process program;
    const HWND dialog = OpenManager(program, install);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(gui::ReadTree(GetDlgItem(dialog, IDC_QUARANTINE_TREE)).empty());
    for (const int id : {IDC_QUARANTINE_SELECT_ALL, IDC_QUARANTINE_RESTORE, IDC_QUARANTINE_DELETE})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_FALSE(program.HasMessageDialog());
    ScreenshotWhenDrawn(dialog, "quarantine-manager-empty");
    ASSERT_TRUE(PressDialogButton(dialog, IDC_QUARANTINE_REPORT));
    const auto message = program.AnswerMessage("quarantine-report-nothing", 30000);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, L"No quarantined pests found.");
    EXPECT_EQ(gui::FindDialog({.title = L"Save As", .process_id = program.id()}, 500), nullptr);
    ASSERT_TRUE(PressDialogButton(dialog, IDCANCEL));
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program.Close());
}

}  // namespace
}  // namespace olvex::testing
