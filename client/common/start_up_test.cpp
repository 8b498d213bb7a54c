/*
 * Runs the write check and the install-folder steps against scratch folders, fake client folders
 * and a test key under HKEY_LOCAL_MACHINE. Each write-check case clears the test root first, so
 * that the key's existence afterwards shows whether the check reached it, and a planted file shows
 * whether the install folder was tried. ReadOnlyTestKey makes the key fail for writing while its
 * DACL can still be put back, and CurrentFolderKept returns the test program to its folder after
 * the cases change it. The install-folder test reads the activity log after each case to see which
 * refusal was logged and how often.
 */
#include "client/common/start_up.h"

#include <sddl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "client/common/client_test_support.h"
#include "testing/scratch_dir.h"
#include "win/unique.h"

namespace olvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kTestKey[] = "Software\\OlvexTests\\StartUp";
// The root of kTestKey, wide for SHDeleteKeyW: deleting it removes the test key with it.
constexpr wchar_t kTestRoot[] = L"Software\\OlvexTests";

// Opened for reading only, so asking never makes the key.
bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The test key, made so that everyone may read it and change its DACL but
// not write it; given back all rights (so that it can go) when destroyed.
class ReadOnlyTestKey {
  public:
    ReadOnlyTestKey() { applied_ = SetDacl(L"D:P(A;;0x60019;;;WD)"); }
    ~ReadOnlyTestKey() { SetDacl(L"D:P(A;;GA;;;WD)"); }
    ReadOnlyTestKey(const ReadOnlyTestKey&) = delete;
    ReadOnlyTestKey& operator=(const ReadOnlyTestKey&) = delete;
    bool applied() const { return applied_; }

  private:
    // The key is opened with WRITE_DAC alone, which the read-only DACL still grants, so the
    // destructor can restore full rights; true only when the DACL was applied.
    static bool SetDacl(const wchar_t* sddl) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, nullptr, 0, WRITE_DAC, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return false;
        // The descriptor is held by its owner, so it is released whether or not the DACL was set.
        win::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
        bool set = false;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                 descriptor.put(), nullptr))
            set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.get()) ==
                  ERROR_SUCCESS;
        RegCloseKey(key);
        return set;
    }
    bool applied_ = false;
};

// Puts the test program's current folder back when destroyed.
class CurrentFolderKept {
  public:
    CurrentFolderKept() { GetCurrentDirectoryA(MAX_PATH, folder_.data()); }
    ~CurrentFolderKept() { SetCurrentDirectoryA(folder_.data()); }
    CurrentFolderKept(const CurrentFolderKept&) = delete;
    CurrentFolderKept& operator=(const CurrentFolderKept&) = delete;

  private:
    std::array<char, MAX_PATH> folder_{};
};

// Names only, one level deep, so two folders' contents compare as sets of file names.
std::set<fs::path> FilesIn(const fs::path& folder) {
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.insert(entry.path().filename());
    return files;
}

// Each program's way of checking, against a machine where some place fails.
// Which places were tried shows in the test key (made or not) and in a file
// of the test file's name planted in the install folder (emptied and removed
// when that folder is tried).
TEST(StartUp, TheWriteCheckTriesThePlacesItsRulesSay) {
    enum class Common { kWritable, kUnwritable, kNone };
    struct Case {
        const char* name;
        bool key_read_only;
        bool install_folder_missing;
        Common common;
        bool stop_at_first_failure;
        bool common_app_data_first;
        AccountRights rights;
        bool key_made;
        bool planted_kept;
    };
    constexpr AccountRights kWritable = AccountRights::kWritable;
    constexpr AccountRights kRestricted = AccountRights::kRestricted;
    constexpr AccountRights kNoCommon = AccountRights::kNoCommonAppData;
    // Traces: "key, stop" ends after the read-only key, so the planted file is kept; "install
    // folder" goes on past the missing folder to find no common folder and answers
    // kNoCommonAppData, while with stop it answers kRestricted before that lookup; "no common
    // folder, first" answers before the key is made.
    const Case cases[] = {
        {"writable", false, false, Common::kWritable, false, false, kWritable, true, false},
        {"key", true, false, Common::kWritable, false, false, kRestricted, true, false},
        {"key, stop", true, false, Common::kWritable, true, false, kRestricted, true, true},
        {"install folder", false, true, Common::kNone, false, false, kNoCommon, true, true},
        {"install folder, stop", false, true, Common::kNone, true, false, kRestricted, true, true},
        {"common folder", false, false, Common::kUnwritable, false, false, kRestricted, true,
         false},
        {"no common folder", false, false, Common::kNone, false, false, kNoCommon, true, false},
        {"no common folder, first", false, false, Common::kNone, false, true, kNoCommon, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegistrySnapshot snapshot(HKEY_LOCAL_MACHINE, {kTestRoot});
        // Each case starts without the key, so key_made shows whether the check reached the key.
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, kTestRoot);
        ScratchDir install;
        ScratchDir common;
        // Named like the check's test file; it goes only when the install folder itself is tried.
        const std::string planted = install.Write("temp.tmp", "someone's file");
        FakeFolders folders;
        if (c.common == Common::kWritable)
            folders.common_app_data = common.path().string();
        // A path inside the scratch folder that does not exist, so making the test file there
        // fails.
        if (c.common == Common::kUnwritable)
            folders.common_app_data = common.File("missing");
        const ScopedClientFolders use(folders);
        // Destroyed at the end of the case, giving the key back its rights so the next case can
        // delete it.
        std::optional<ReadOnlyTestKey> read_only;
        if (c.key_read_only) {
            read_only.emplace();
            ASSERT_TRUE(read_only->applied());
        }

        EXPECT_EQ(CheckAccountCanWrite(
                      {.product_key = kTestKey,
                       .install_folder = install.File(c.install_folder_missing ? "missing\\" : ""),
                       .test_file = "temp.tmp",
                       .stop_at_first_failure = c.stop_at_first_failure,
                       .common_app_data_first = c.common_app_data_first}),
                  c.rights);
        EXPECT_EQ(KeyExists(kTestKey), c.key_made);
        EXPECT_EQ(fs::exists(planted), c.planted_kept);
        // No case may leave a file in the common folder: the test file made there is removed
        // again, and in the unwritable case nothing is made.
        EXPECT_TRUE(FilesIn(common.path()).empty());
    }
}

TEST(StartUp, TheWriteCheckWithUniqueNamesLeavesEveryFileAsItWas) {
    const RegistrySnapshot snapshot(HKEY_LOCAL_MACHINE, {kTestRoot});
    ScratchDir install;
    ScratchDir common;
    install.Write("tmp1.tmp", "someone's file");
    common.Write("tmp1.tmp", "someone else's file");
    FakeFolders folders;
    folders.common_app_data = common.path().string();
    const ScopedClientFolders use(folders);

    EXPECT_EQ(CheckAccountCanWrite({.product_key = kTestKey,
                                    .install_folder = install.File(""),
                                    .test_file = kUniqueTestFile}),
              AccountRights::kWritable);
    EXPECT_EQ(FilesIn(install.path()), std::set<fs::path>{"tmp1.tmp"});
    EXPECT_EQ(FilesIn(common.path()), std::set<fs::path>{"tmp1.tmp"});
    // The 14 bytes of "someone's file": the unique-name check neither picked nor emptied the file
    // already there.
    EXPECT_EQ(ReadFileBytes(install.path() / "tmp1.tmp").size(), 14u);

    // With the common folder pointing at a path that does not exist, the unique test file cannot
    // be made there and the answer is kRestricted.
    folders.common_app_data = common.File("missing");
    EXPECT_EQ(CheckAccountCanWrite({.product_key = kTestKey,
                                    .install_folder = install.File(""),
                                    .test_file = kUniqueTestFile}),
              AccountRights::kRestricted);
}

// Only a plain string names the install folder, and only the folder the
// product's package recorded (here a record as an install leaves it): the
// folder of the test program itself is taken otherwise, never the folder it
// was started in, nor a folder whose files look like an install (an engine a
// stranger put there, a text file named like the program). Each refused
// value leaves a "Start-up problem" line in the activity log.
TEST(StartUp, InstallFolderIsAConfinedStringValueElseTheProgramsOwnFolder) {
    const RegistrySnapshot snapshot(HKEY_LOCAL_MACHINE, {kTestRoot});
    ScratchDir started_in;
    ScratchDir installed;
    ScratchDir data;
    installed.Write("Gorsewatch5.exe", "the install's main program");
    // Records the installed folder as the package's, the only folder a string value may name and
    // still be taken.
    const PackageRecord record((installed.path() / "Gorsewatch5.exe").string());
    started_in.Write("olvex.dll", "a planted engine");
    started_in.Write("olvex_client_windows_tests.exe", "a text file named like the program");
    fs::create_directories(started_in.path() / "Stuff");
    const fs::path product = data.path() / "XJ" / "KelvanGorsewatch";
    fs::create_directories(product);
    FakeFolders folders;
    folders.common_app_data = data.path().string();
    const ScopedClientFolders use(folders);
    // The expected fallback for every refused or missing value: the folder of the test program's
    // own file.
    const auto own = OwnProgramFolder();
    ASSERT_TRUE(own);
    std::array<char, MAX_PATH> system{};
    GetSystemDirectoryA(system.data(), MAX_PATH);
    struct Case {
        const char* name;
        std::optional<DWORD> type;  // none: no value
        std::string value;
        bool named;
        bool taken;
        const char* logged;  // what the refusal's line says; null: no line
    };
    const Case cases[] = {
        {"string", REG_SZ, installed.path().string(), true, true, nullptr},
        {"string with its backslash", REG_SZ, installed.path().string() + "\\", true, true,
         nullptr},
        {"expandable string", REG_EXPAND_SZ, installed.path().string(), false, false,
         "names no install folder"},
        // Said once per process: the case above said it.
        {"no value", std::nullopt, {}, false, false, nullptr},
        {"empty string", REG_SZ, "", true, false, "is empty"},
        {"missing folder", REG_SZ, installed.File("missing"), true, false, "no existing folder"},
        {"the system folder", REG_SZ, system.data(), true, false, "is the system folder"},
        {"a drive's root", REG_SZ, "C:\\", true, false, "names only a drive's root"},
        {"a user's folder without the product", REG_SZ, (started_in.path() / "Stuff").string(),
         true, false, "package recorded"},
        {"a user's folder with an engine and the program's name", REG_SZ,
         started_in.path().string(), true, false, "nor the folder the product's package recorded"},
        {"a device path", REG_SZ, "\\\\?\\" + installed.path().string(), true, false,
         "network or device"},
        {"drive-relative", REG_SZ, "C:Suite", true, false, "is not a full path"},
        {"a stream", REG_SZ, installed.path().string() + ":x", true, false, "stream"},
    };
    // Declared before the loop so the test program's folder is put back once all cases are done.
    const CurrentFolderKept kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, kTestRoot);
        // Removing the log in each case makes what is read below this case's lines alone.
        fs::remove(product / "QZv5Log.txt");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminating zero, as REG_SZ data does.
        if (c.type)
            RegSetValueExA(key, kInstallPathValue, 0, *c.type,
                           reinterpret_cast<const BYTE*>(c.value.c_str()),
                           static_cast<DWORD>(c.value.size() + 1));
        RegCloseKey(key);
        // Starting in a folder of look-alike files shows that neither step falls back to the
        // folder it was started in.
        ASSERT_TRUE(SetCurrentDirectoryA(started_in.path().string().c_str()));

        // Named follows the value's type alone: any REG_SZ, even empty or refused, gives true; an
        // expandable string or no value gives false.
        EXPECT_EQ(EnterRegisteredInstallFolder(kTestKey), c.named);
        const std::string expected = c.taken ? installed.path().string() + "\\" : *own;
        EXPECT_EQ(CurrentFolderAsInstallFolder(), expected);
        // Back in started_in, so that EnterInstallFolder is judged on its own change of folder.
        ASSERT_TRUE(SetCurrentDirectoryA(started_in.path().string().c_str()));
        EXPECT_EQ(EnterInstallFolder(kTestKey), expected);
        EXPECT_EQ(CurrentFolderAsInstallFolder(), expected);

        std::ifstream file(product / "QZv5Log.txt", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
        // An empty log proves no line; the no-value case expects none because its text equals the
        // expandable-string case's, which the once-per-process set already holds.
        if (c.logged == nullptr) {
            EXPECT_EQ(log, "");
        } else {
            // One line, however often the folder was asked for.
            EXPECT_NE(log.find("Start-up problem"), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find(*own), std::string::npos) << log;
            // The first and last finds match, so the line appears once though both steps ran.
            EXPECT_EQ(log.find("Start-up problem"), log.rfind("Start-up problem")) << log;
        }
    }
}

}  // namespace
}  // namespace olvex::testing
