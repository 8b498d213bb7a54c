/*
 * Tests the client environment helpers against fake folders, a fake clock, and real files and
 * registry keys in scratch folders. The product data folder is made two levels under the common
 * data folder, and a file in the way at either level gives its own error. The install folder comes
 * from the product's registry value only when it is the folder the package record names; otherwise
 * it is the test program's own folder. Retries double their wait from 250 ms, and a shared file is
 * made when missing and read again when a read fails.
 */
#include "client/common/client_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "client/common/client_test_support.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

TEST(ClientEnvironment, ProductFolderIsMadeUnderTheCommonDataFolder) {
    ScratchDir dir;
    FakeFolders folders;
    // The fake names the scratch folder as the common data folder, and the scoped use makes the
    // client library ask these fakes for its folders.
    folders.common_app_data = dir.path().string();
    const ScopedClientFolders use(folders);

    // Only looked for: not made.
    EXPECT_EQ(ExistingProductDataFolder(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "XJ"));
    // The first round makes both folders and the second finds them already there; both rounds must
    // give the same path, with its trailing backslash.
    for (int round = 0; round < 2; ++round) {  // made, then found
        const auto folder = MakeProductDataFolder();
        ASSERT_TRUE(folder) << round;
        EXPECT_EQ(folder.path, dir.path().string() + "\\XJ\\KelvanGorsewatch\\");
        EXPECT_TRUE(std::filesystem::is_directory(folder.path));
        EXPECT_EQ(ExistingProductDataFolder(), folder.path);
    }

    ScratchDir blocked;
    // Later calls see this change to the fake's field, as the expectations below rely on.
    folders.common_app_data = blocked.path().string();
    // A file where the company folder should be stops the making at the first level.
    blocked.Write("XJ", "a file where the folder belongs");
    EXPECT_EQ(MakeProductDataFolder().error, ProductFolderError::kCompanyFolder);
    std::filesystem::remove(blocked.path() / "XJ");
    std::filesystem::create_directory(blocked.path() / "XJ");
    // Once the company folder exists, a file with the product folder's name fails the second
    // level. The lookup below does not take that file for the folder either.
    blocked.Write("XJ\\KelvanGorsewatch", "a file");
    EXPECT_EQ(MakeProductDataFolder().error, ProductFolderError::kProductFolder);
    EXPECT_EQ(ExistingProductDataFolder(), std::nullopt) << "a file of the folder's name";

    // With no common data folder at all, there is nowhere to make anything.
    folders.common_app_data.reset();
    EXPECT_EQ(MakeProductDataFolder().error, ProductFolderError::kNoCommonAppData);
}

TEST(ClientEnvironment, InstallFolderComesFromTheProductKeyElseTheProgramsOwnFolder) {
    // Deleting the saved tree starts the test with no product key. The snapshot taken first holds
    // the keys as they were.
    const RegistrySnapshot snapshot(HKEY_LOCAL_MACHINE, {L"Software\\Vorandel"});
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Vorandel");
    ScratchDir dir;
    ScratchDir started_in;
    dir.Write("Gorsewatch5.exe", "the install's main program");
    // The package record names the main program inside dir, so dir is the only folder the product
    // key may name.
    std::optional<PackageRecord> record(std::in_place, (dir.path() / "Gorsewatch5.exe").string());
    // A DLL in the folder the program is started in must never make that folder count as its own.
    started_in.Write("olvex.dll", "a planted engine");
    std::array<char, MAX_PATH> current{};
    GetCurrentDirectoryA(MAX_PATH, current.data());
    // The current directory is moved into started_in here and put back once the registry checks
    // are done.
    SetCurrentDirectoryA(started_in.path().string().c_str());

    // The test program's own folder, never the folder it was started in.
    const auto own = OwnProgramFolder();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(*own + "olvex_client_windows_tests.exe")) << *own;
    EXPECT_EQ(SystemClientFolders().InstallFolder(), own);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProductRegistryKey, 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](const std::string& value) {
        RegSetValueExA(key, kInstallPathValue, 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    };
    const std::string install = dir.path().string();
    set(install);
    // A value that matches the package's folder is accepted, and InstallFolder adds the trailing
    // backslash. ReadClientInstallFolder gives the value exactly as stored.
    EXPECT_EQ(SystemClientFolders().InstallFolder(), install + "\\");
    const ClientInstallFolder found = ReadClientInstallFolder();
    EXPECT_TRUE(found.named);
    EXPECT_EQ(found.value, install);
    EXPECT_EQ(found.refusal, "");

    // Any other folder is no install folder, whatever it holds.
    set(started_in.path().string());
    // The value still names a folder that exists, but the refusal sends InstallFolder back to the
    // program's own folder.
    EXPECT_EQ(SystemClientFolders().InstallFolder(), own);
    EXPECT_NE(
        ReadClientInstallFolder().refusal.find("nor the folder the product's package recorded"),
        std::string::npos);
    // Nor is the package's folder once the package records none.
    set(install);
    // Dropping the record removes the package's entry, so even the folder that matched before is
    // refused.
    record.reset();
    EXPECT_EQ(SystemClientFolders().InstallFolder(), own);
    EXPECT_NE(ReadClientInstallFolder().refusal.find("records no install folder"),
              std::string::npos);

    // A value of another type is no install folder.
    const DWORD number = 5;
    // The value keeps its name but now holds a number, so the product key no longer names any
    // folder.
    RegSetValueExA(key, kInstallPathValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof(number));
    EXPECT_EQ(SystemClientFolders().InstallFolder(), own);
    EXPECT_FALSE(ReadClientInstallFolder().named);
    RegCloseKey(key);
    SetCurrentDirectoryA(current.data());

    // These are the real system folders. Unlike InstallFolder, CommonAppData comes without a
    // trailing backslash.
    const auto common = SystemClientFolders().CommonAppData();
    ASSERT_TRUE(common);
    EXPECT_TRUE(std::filesystem::is_directory(*common));
    EXPECT_NE(common->back(), '\\');
    EXPECT_TRUE(SystemClientFolders().CommonProgramFiles());
}

TEST(ClientEnvironment, RetriesSleepLongerAfterEachFailedAttempt) {
    FakeClock clock;
    const ScopedClientClock use(clock);
    int attempts = 0;
    EXPECT_FALSE(RetryWithBackoff(kAppendAttempts, [&] {
        ++attempts;
        return AttemptResult::kRetry;
    }));
    // Seven attempts with no success sleep six times, doubling from 250 ms: 250, 500, 1000, 2000,
    // 4000, 8000. No sleep follows the last attempt.
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{250, 500, 1000, 2000, 4000, 8000}));

    clock.sleeps.clear();
    attempts = 0;
    EXPECT_TRUE(RetryWithBackoff(kReadAttempts, [&] {
        // Success on the third attempt leaves only the two sleeps before it.
        return ++attempts == 3 ? AttemptResult::kDone : AttemptResult::kRetry;
    }));
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{250, 500}));

    clock.sleeps.clear();
    // Giving up ends the retries at once, with no sleep.
    EXPECT_FALSE(RetryWithBackoff(kReadAttempts, [] { return AttemptResult::kGiveUp; }));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(ClientEnvironment, SharedFileIsMadeWhenMissingAndTriedAgainWhenItCannotBeRead) {
    ScratchDir dir;
    FakeClock clock;
    const ScopedClientClock use(clock);
    const std::string path = dir.File("settings.ini");
    // A missing file is created empty and read as empty text, with no retry.
    EXPECT_EQ(ReadFileMadeWhenMissing(path, kReadAttempts, 64), "");
    EXPECT_TRUE(std::filesystem::exists(path));
    dir.Write("settings.ini", "a=1\n");
    EXPECT_EQ(ReadFileMadeWhenMissing(path, kReadAttempts, 64), "a=1\n");
    EXPECT_TRUE(clock.sleeps.empty());

    // Too large to be ours: every try fails, and the file stays as it is.
    dir.Write("settings.ini", std::string(65, 'x'));
    // At 65 bytes against a limit of 64, each of the three tries fails. The two sleeps between
    // them are 250 and 500, and the file is not cut down.
    EXPECT_EQ(ReadFileMadeWhenMissing(path, 3, 64), std::nullopt);
    EXPECT_EQ(clock.sleeps, (std::vector<DWORD>{250, 500}));
    EXPECT_EQ(std::filesystem::file_size(path), 65u);
    // Unless the caller asks to know: then it is told at once.
    clock.sleeps.clear();
    bool too_large = false;
    // Passing too_large turns the size failure into an immediate answer, with no retry sleeps.
    EXPECT_EQ(ReadFileMadeWhenMissing(path, 3, 64, nullptr, &too_large), std::nullopt);
    EXPECT_TRUE(too_large);
    EXPECT_TRUE(clock.sleeps.empty());
    dir.Write("settings.ini", "a=1\n");
    EXPECT_EQ(ReadFileMadeWhenMissing(path, 3, 64, nullptr, &too_large), "a=1\n");
    EXPECT_FALSE(too_large);

    DWORD last_error = 0;
    // The file cannot be made in a folder that does not exist, so the single try fails and reports
    // the system's error.
    EXPECT_EQ(ReadFileMadeWhenMissing(dir.File("missing\\settings.ini"), 1, 64, &last_error),
              std::nullopt);
    EXPECT_EQ(last_error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(ClientEnvironment, DateTimeTextAndFileTimeOfALocalTime) {
    const SYSTEMTIME time{2000, 1, 6, 1, 0, 0, 0, 0};
    EXPECT_EQ(FileTimeOf(time), 125911584000000000ull);  // 2000-01-01 00:00:00
    const SYSTEMTIME invalid{2000, 13, 0, 40, 0, 0, 0, 0};
    // Month 13 and day 40 cannot be converted, and that gives 0.
    EXPECT_EQ(FileTimeOf(invalid), 0u);

    std::array<char, 128> date{};
    std::array<char, 128> clock_text{};
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date.data(), 128);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock_text.data(), 128);
    // FormatDateTime joins the user locale's short date and its time with a "-".
    EXPECT_EQ(FormatDateTime(time), std::string(date.data()) + "-" + clock_text.data());

    FakeClock clock;
    const ScopedClientClock use(clock);
    // The fake clock's fixed time is what the current date and time are formatted from.
    EXPECT_EQ(FormatCurrentDateTime(), FormatDateTime(clock.now));
    // JoinPath leaves exactly one backslash between folder and name, whether the folder ends with
    // one or the name starts with one.
    EXPECT_EQ(JoinPath("C:\\a\\", "b.txt"), "C:\\a\\b.txt");
    EXPECT_EQ(JoinPath("C:\\a", "\\b.txt"), "C:\\a\\b.txt");
}

}  // namespace
}  // namespace olvex::testing
