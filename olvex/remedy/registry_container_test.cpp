#include "olvex/remedy/registry_container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "testing/scratch_dir.h"
#include "testing/test_programs.h"
#include "testing/test_registry_key.h"
#include "testing/windows_test_support.h"
#include "win/unique.h"

namespace olvex {
namespace {

using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;
using olvex::testing::TestProgramPath;
using olvex::testing::TestRegistryKey;
using Bytes = std::vector<std::uint8_t>;

// Creates the key and any missing parent keys, then stores exactly the given bytes. String data
// therefore has to carry its own terminator, which is what Text adds.
void SetValue(HKEY root, const std::string& path, const char* name, DWORD type, const Bytes& data) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
}

// Appends the zero that the registry keeps at the end of REG_SZ and REG_EXPAND_SZ data, so "v"
// becomes {'v', 0}, two bytes.
Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Every value of every key below path, read straight from the registry.
using Snapshot = std::map<std::string, std::map<std::string, std::pair<DWORD, Bytes>>>;

// Walks the tree depth first. A key that cannot be opened adds no entry, so a deleted key shows up
// as absent. Every key that can be opened gets an entry, even one with no values, which is why
// three keys count for X, Y and Z below.
void TakeSnapshot(HKEY root, const std::string& path, Snapshot& snapshot) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    auto& values = snapshot[path];
    // Enumeration ends at the first call that does not return ERROR_SUCCESS, normally
    // ERROR_NO_MORE_ITEMS after the last value.
    for (DWORD i = 0;; ++i) {
        char name[1024];
        // name_length and size are in/out: on return they hold the name length without its
        // terminator and the bytes actually written.
        DWORD name_length = sizeof(name);
        // A fresh 300000-byte buffer for each value; this covers the 100000-byte "Big" value of
        // the first test.
        Bytes data(300000);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &name_length, nullptr, &type, data.data(), &size) !=
            ERROR_SUCCESS)
            break;
        data.resize(size);
        // Building the name from its length keeps names with backslashes and quotes exactly as
        // stored; the default value comes back as the empty name.
        values[std::string(name, name_length)] = {type, data};
    }
    // Subkey names are collected first and the handle is closed before recursing, so only one key
    // is open at a time.
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        if (RegEnumKeyA(key, i, name, sizeof(name)) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    for (const auto& sub : subkeys)
        TakeSnapshot(root, path + "\\" + sub, snapshot);
}

// Compares the key sets and, within each key, the value counts, types and data bytes. A missing
// key or value stops the comparison at once, with the key and name in the message.
void ExpectSameValues(const Snapshot& expected, const Snapshot& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto& [key, values] : expected) {
        ASSERT_TRUE(actual.count(key)) << key;
        const auto& got = actual.at(key);
        EXPECT_EQ(got.size(), values.size()) << key;
        for (const auto& [name, value] : values) {
            ASSERT_TRUE(got.count(name)) << key << " " << name;
            EXPECT_EQ(got.at(name).first, value.first) << key << " " << name;
            EXPECT_EQ(got.at(name).second, value.second) << key << " " << name;
        }
    }
}

// Builds location text in the form ParseRegistryKeyText needs: the lowercase root word, one blank,
// then a leading backslash before the path.
RegistryKeyName KeyName(const TestRegistryKey& key, const std::string& below) {
    std::string error;
    auto name = ParseRegistryKeyText("hkey_current_user \\" + key.Path() + below, error);
    EXPECT_TRUE(name) << error;
    return *name;
}

// Covers every value type, including empty binary data, REG_NONE, the default value, a name with a
// backslash and quotes, and two levels of subkeys.
TEST(RegistryContainer, EveryValueTypeSurvivesExportAndImportValueByValue) {
    TestRegistryKey test_key;
    const auto x = test_key.Path() + "\\X";
    Bytes big(100000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31 + 7);
    SetValue(test_key.Root(), x, "", REG_SZ, Text("the default"));
    SetValue(test_key.Root(), x, "Path", REG_SZ, Text("c:\\dir\\sub \"quoted\""));
    SetValue(test_key.Root(), x, "Expand", REG_EXPAND_SZ, Text("%SystemRoot%\\x.dll"));
    SetValue(test_key.Root(), x, "Multi", REG_MULTI_SZ, {'a', 0, 'b', '\\', 'c', 0, 0});
    SetValue(test_key.Root(), x, "Number", REG_DWORD, {0x1f, 0, 0, 0x80});
    SetValue(test_key.Root(), x, "Wide", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xff});
    SetValue(test_key.Root(), x, "Blob", REG_BINARY, {0x0a, 0x00});
    SetValue(test_key.Root(), x, "Big", REG_BINARY, big);
    SetValue(test_key.Root(), x, "Empty", REG_BINARY, {});
    SetValue(test_key.Root(), x, "Nothing", REG_NONE, {1, 2});
    SetValue(test_key.Root(), x, "back\\slash \"name\"", REG_SZ, Text("v"));
    SetValue(test_key.Root(), x + "\\Y", "Inner", REG_SZ, Text("inner"));
    SetValue(test_key.Root(), x + "\\Y\\Z", "Deep", REG_DWORD, {5, 0, 0, 0});
    Snapshot before;
    TakeSnapshot(test_key.Root(), x, before);
    // X, X\Y and X\Y\Z; X holds 11 values when the default value is counted.
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(before[x].size(), 11u);

    ScratchDir dir;
    const auto container = dir.File("qzq1.tmp");
    const auto written = WriteRegistryKeyContainer(KeyName(test_key, "\\X"), container);
    ASSERT_TRUE(written.ok()) << written.error;
    // The key exists, so no note comes back.
    EXPECT_TRUE(written.error.empty());

    // Removes the whole tree, so the import has to recreate the keys and subkeys as well as the
    // values.
    ASSERT_EQ(SHDeleteKeyA(test_key.Root(), x.c_str()), ERROR_SUCCESS);
    // The import runs Wine's own regedit on the container, then checks.
    const auto imported =
        ImportRegistryContainer(container, "hkey_current_user \\" + x, SystemWindowsFolder());
    ASSERT_TRUE(imported.ok) << imported.error;
    // The container is gone only after the value-by-value check succeeded.
    EXPECT_FALSE(std::filesystem::exists(container));
    Snapshot after;
    TakeSnapshot(test_key.Root(), x, after);
    ExpectSameValues(before, after);
}

TEST(RegistryContainer, OneValueComesBackWithItsTypeAndBytes) {
    TestRegistryKey test_key;
    const auto x = test_key.Path() + "\\X";
    const struct {
        const char* name;
        DWORD type;
        Bytes data;
    } values[] = {
        {"Wide", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"Path", REG_SZ, Text("c:\\dir")},
        {"", REG_EXPAND_SZ, Text("%TEMP%")},
        {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
    };
    ScratchDir dir;
    // One container name is reused for every value: each successful import deletes it, so every
    // export starts from no file.
    for (const auto& v : values) {
        SetValue(test_key.Root(), x, v.name, v.type, v.data);
        const auto container = dir.File("value.tmp");
        const auto written =
            WriteRegistryValueContainer(KeyName(test_key, "\\X"), v.name, container);
        ASSERT_TRUE(written.ok()) << written.error;
        // Only the value is deleted and its key stays, so the import has to bring back just that
        // one value with its type.
        ASSERT_EQ(SHDeleteValueA(test_key.Root(), x.c_str(), v.name), ERROR_SUCCESS);
        const auto imported =
            ImportRegistryContainer(container, "hkey_current_user \\" + x, SystemWindowsFolder());
        ASSERT_TRUE(imported.ok) << imported.error;
        Snapshot after;
        TakeSnapshot(test_key.Root(), x, after);
        ASSERT_TRUE(after[x].count(v.name)) << v.name;
        EXPECT_EQ(after[x][v.name].first, v.type) << v.name;
        EXPECT_EQ(after[x][v.name].second, v.data) << v.name;
    }
}

TEST(RegistryContainer, ExportsTheKeyLinesValuesAndSubkeysInTheirTextForm) {
    TestRegistryKey test_key;
    const auto x = test_key.Path() + "\\X";
    SetValue(test_key.Root(), x, "A", REG_SZ, Text("c:\\dir"));
    SetValue(test_key.Root(), x, "B", REG_DWORD, {5, 0, 0, 0});
    SetValue(test_key.Root(), x + "\\Y", "", REG_SZ, Text("y"));
    // Setting and then deleting Y's default value leaves Y existing with no values, so its text is
    // the key line alone.
    ASSERT_EQ(SHDeleteValueA(test_key.Root(), (x + "\\Y").c_str(), ""), ERROR_SUCCESS);
    ScratchDir dir;
    const auto container = dir.File("qzq2.tmp");
    ASSERT_TRUE(WriteRegistryKeyContainer(KeyName(test_key, "\\X"), container).ok());
    const auto bytes = ReadFileBytes(container);
    const std::string line = "hkey_current_user\\" + x;
    // Expected: the header, a blank line, and key lines that join the root word to the path with
    // no blank. The backslash in "c:\dir" is doubled inside quotes, and the DWORD appears as eight
    // hex digits.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "REGEDIT4\r\n\r\n[" + line + "]\r\n\"A\"=\"c:\\\\dir\"\r\n\"B\"=dword:00000005\r\n[" +
                  line + "\\Y]\r\n");
}

TEST(RegistryContainer, MissingKeysAndValues) {
    TestRegistryKey test_key;
    ScratchDir dir;
    const auto container = dir.File("qzq3.tmp");
    const auto whole = WriteRegistryKeyContainer(KeyName(test_key, "\\Absent"), container);
    ASSERT_TRUE(whole.ok());
    const std::string line = "hkey_current_user\\" + test_key.Path() + "\\Absent";
    // A missing whole key is still kWritten: the note carries the key line, and the container
    // holds the header and that line.
    EXPECT_EQ(whole.error, "No key exists at (not an error): " + line);
    const auto bytes = ReadFileBytes(container);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "REGEDIT4\r\n\r\n[" + line + "]\r\n");

    const auto value =
        WriteRegistryValueContainer(KeyName(test_key, "\\Absent"), "V", dir.File("v"));
    EXPECT_EQ(value.status, ContainerOutcome::Status::kKeyMissing);
    // For a single value, a missing key writes no file at all.
    EXPECT_FALSE(std::filesystem::exists(dir.File("v")));

    SetValue(test_key.Root(), test_key.Path() + "\\Here", "Other", REG_SZ, Text("o"));
    const auto no_value =
        WriteRegistryValueContainer(KeyName(test_key, "\\Here"), "V", dir.File("w"));
    EXPECT_EQ(no_value.status, ContainerOutcome::Status::kFailed);
    // The key exists but the value does not, so the outcome is kFailed; this error names the path
    // without its root word.
    EXPECT_EQ(no_value.error, "Error retrieving value V from key " + test_key.Path() + "\\Here");
}

TEST(RegistryContainer, AnImportThatDidNotHappenFailsAndKeepsTheContainer) {
    TestRegistryKey test_key;
    ScratchDir dir;
    const auto container = dir.Write("qzq4.tmp", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" +
                                                     test_key.Path() + "\\New]\r\n\"A\"=\"a\"\r\n");
    ScratchDir editor_folder;
    // Copied as regedit.exe into the folder passed as the Windows folder, so this program runs in
    // place of the system editor.
    ASSERT_TRUE(CopyFileA(TestProgramPath("fake_regedit.exe").c_str(),
                          editor_folder.File("regedit.exe").c_str(), FALSE));
    // The container's key New lies below this key text, so the container passes the check that
    // comes before the editor runs.
    const std::string own_key = "hkey_current_user \\" + test_key.Path();
    const auto imported =
        ImportRegistryContainer(container, own_key, editor_folder.path().string());
    EXPECT_FALSE(imported.ok);
    // The run ended without the key being there, and the check after it names the key line as the
    // container spells it, in uppercase.
    EXPECT_EQ(imported.error, "Error importing registry container " + container +
                                  ": key HKEY_CURRENT_USER\\" + test_key.Path() +
                                  "\\New is missing");
    EXPECT_TRUE(std::filesystem::exists(container));

    ScratchDir no_editor;
    // A folder with no regedit.exe gives the launch error, and the container again stays.
    const auto not_started = ImportRegistryContainer(container, own_key, no_editor.path().string());
    EXPECT_EQ(not_started.error, "Error lauching regedit.exe.");
    EXPECT_TRUE(std::filesystem::exists(container));
}

// Sets an environment variable for the test's own editor starts, and
// takes it away again.
struct EditorVariable {
    const char* name;
    // Processes started later from this one inherit the variable; that is how the child test run
    // below reads them with GetEnvironmentVariableA. Passing nullptr to SetEnvironmentVariableA
    // removes the variable again.
    EditorVariable(const char* variable, const std::string& value) : name(variable) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~EditorVariable() { SetEnvironmentVariableA(name, nullptr); }
};

// Whether a program file no process runs any more: under Wine a running
// program's file cannot be deleted. Waits a little for it.
bool RunsNoMore(const std::string& program) {
    // Up to 100 tries, 100 ms apart, so about ten seconds. On success the file is deleted, which
    // is why the editor is copied again before it is reused.
    for (int look = 0; look < 100; ++look) {
        if (DeleteFileA(program.c_str()))
            return true;
        Sleep(100);
    }
    return false;
}

// The import the test below stops from outside: its own editor hangs.
TEST(RegistryContainer, DISABLED_ImportWithAHangingEditor) {
    // Runs only in the child process started below with --gtest_also_run_disabled_tests. It fails
    // at once if any of the three variables is missing, and its result is never looked at because
    // the parent kills it.
    char container[MAX_PATH] = {}, key[MAX_PATH] = {}, folder[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("OLVEX_TEST_CONTAINER", container, MAX_PATH), 0u);
    ASSERT_GT(GetEnvironmentVariableA("OLVEX_TEST_KEY", key, MAX_PATH), 0u);
    ASSERT_GT(GetEnvironmentVariableA("OLVEX_TEST_EDITOR_FOLDER", folder, MAX_PATH), 0u);
    ImportRegistryContainer(container, key, folder);
}

// An editor that hangs is ended at the time limit, the import fails and
// keeps its container; and a run stopped while it waits takes its editor
// along instead of leaving it running.
TEST(RegistryContainer, AHangingEditorIsEndedAtTheTimeLimitAndWithItsCaller) {
    TestRegistryKey test_key;
    ScratchDir dir;
    const auto container = dir.Write("reg1.tmp", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" +
                                                     test_key.Path() + "\\New]\r\n\"A\"=\"a\"\r\n");
    const std::string own_key = "hkey_current_user \\" + test_key.Path();
    ScratchDir editor_folder;
    const std::string editor = editor_folder.File("regedit.exe");
    const EditorVariable hang("OLVEX_FAKE_REGEDIT_HANG", "1");
    const EditorVariable started("OLVEX_FAKE_REGEDIT_STARTED", dir.File("started"));

    ASSERT_TRUE(CopyFileA(TestProgramPath("fake_regedit.exe").c_str(), editor.c_str(), FALSE));
    const auto imported =
        ImportRegistryContainer(container, own_key, editor_folder.path().string(), 1500);
    EXPECT_FALSE(imported.ok);
    EXPECT_EQ(imported.error, "Error importing registry container " + container +
                                  ": the registry editor did not finish within 2 seconds and "
                                  "was ended");
    // The started file shows the editor did run, so the failure comes from the limit and not from
    // a launch error.
    EXPECT_TRUE(std::filesystem::exists(dir.File("started")));
    EXPECT_TRUE(std::filesystem::exists(container));
    EXPECT_TRUE(RunsNoMore(editor));
    win::UniqueKey made;
    // The key New must not exist: nothing from the ended editor may remain.
    EXPECT_NE(RegOpenKeyExA(test_key.Root(), (test_key.Path() + "\\New").c_str(), 0, KEY_READ,
                            made.put()),
              ERROR_SUCCESS);

    // The same import in another process, stopped while its editor hangs.
    std::filesystem::remove(dir.File("started"));
    // RunsNoMore deleted the editor file, so it is copied again.
    ASSERT_TRUE(CopyFileA(TestProgramPath("fake_regedit.exe").c_str(), editor.c_str(), FALSE));
    const EditorVariable container_variable("OLVEX_TEST_CONTAINER", container);
    const EditorVariable key_variable("OLVEX_TEST_KEY", own_key);
    const EditorVariable folder_variable("OLVEX_TEST_EDITOR_FOLDER", editor_folder.path().string());
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_filter=*DISABLED_ImportWithAHangingEditor";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(olvex::testing::StartProcess(nullptr, command, FALSE, CREATE_NO_WINDOW, nullptr,
                                             startup, info));
    // Owning the handles closes them when the test ends.
    const win::UniqueHandle caller(info.hProcess);
    const win::UniqueHandle caller_thread(info.hThread);
    bool editor_runs = false;
    // Waits up to 600 × 100 ms, about a minute, for the child's editor to report that it started.
    for (int look = 0; look < 600 && !editor_runs; ++look) {
        editor_runs = std::filesystem::exists(dir.File("started"));
        if (!editor_runs)
            Sleep(100);
    }
    EXPECT_TRUE(editor_runs);
    // Kills the caller while its editor hangs; the editor file becoming deletable shows the editor
    // ended with it.
    TerminateProcess(caller.get(), 1);
    EXPECT_TRUE(olvex::testing::HasEnded(caller.get()));
    EXPECT_TRUE(RunsNoMore(editor));
    EXPECT_TRUE(std::filesystem::exists(container));
}

TEST(RegistryContainer, ReadsTheKeyTextOfALocation) {
    const struct {
        const char* text;
        HKEY root;
        const char* path;
        const char* error;
    } cases[] = {
        {"hkey_current_user \\Software\\X", HKEY_CURRENT_USER, "Software\\X", ""},
        {"hkey_local_machine \\Software", HKEY_LOCAL_MACHINE, "Software", ""},
        {"hkey_classes_root \\.pest", HKEY_CLASSES_ROOT, ".pest", ""},
        {"hkey_users \\XJHive_S-1\\Software", HKEY_USERS, "XJHive_S-1\\Software", ""},
        // Without a leading backslash nothing is cut from the path.
        {"hkey_current_user Software\\X", HKEY_CURRENT_USER, "Software\\X", ""},
        {"HKEY_CURRENT_USER \\Software", nullptr, "",
         "Location string is in incorrect format (predefined key name unrecognized): "
         "HKEY_CURRENT_USER"},
        {"hkey_current_user\\Software", nullptr, "",
         "Location string is in incorrect format: hkey_current_user\\Software"},
        {"hkey_current_user \\", nullptr, "",
         "Location string is in incorrect format: hkey_current_user \\"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto name = ParseRegistryKeyText(c.text, error);
        EXPECT_EQ(error, c.error) << c.text;
        // A null root marks the cases that must fail; their error text is compared above.
        if (c.root) {
            ASSERT_TRUE(name) << c.text;
            EXPECT_EQ(name->root, c.root);
            EXPECT_EQ(name->path, c.path);
        } else {
            EXPECT_FALSE(name) << c.text;
        }
    }
}

}  // namespace
}  // namespace olvex
