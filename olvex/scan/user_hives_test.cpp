/*
 * Tests the mounting of other users' hives against a private profile list: the fixture points the
 * profile list location at a key under the test's own registry key, saves small hives holding a
 * Marker value into scratch folders and registers them under fake SIDs that carry the process id.
 * Tests mount through LoadAllUserHives, LoadUserHive or EnsureUserHiveLoaded, read the marker back
 * through HKEY_USERS, and list HKEY_USERS to see which fake users' hives are still mounted.
 * TearDown fails any fixture test that leaves such a hive mounted, then unloads it. A second suite
 * checks SID text, mount-name extraction, the system's own profile list and the error text.
 */
#include "olvex/scan/user_hives.h"

#include <sddl.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "olvex/core/registry_key.h"
#include "olvex/scan/registry_key_access.h"
#include "testing/scratch_dir.h"
#include "testing/test_registry_key.h"

namespace olvex {
namespace {

using olvex::testing::ScratchDir;
using olvex::testing::TestRegistryKey;

// Fake users of this test process: S-1-5-21-<process id>-<n>-1004.
std::string FakeSidPrefix() {
    // The process id keeps these SIDs apart from those of other test processes, so OurMountedHives
    // counts only this process's mounts.
    return "S-1-5-21-" + std::to_string(GetCurrentProcessId()) + "-";
}

std::string NewFakeSid() {
    // Tick count and counter together make each SID distinct within the process, e.g.
    // "S-1-5-21-4321-987654-0-1004": five decimal sub-authorities of at most 10 digits each, so
    // the text passes IsSidText.
    static std::atomic<unsigned> counter{0};
    return FakeSidPrefix() + std::to_string(GetTickCount()) + "-" + std::to_string(counter++) +
           "-1004";
}

std::string CurrentUserSid() {
    const auto sid = ProcessUserSid();
    char* text = nullptr;
    // The call takes a non-const SID pointer, hence the cast; an empty result means either the
    // user's SID or its conversion was unavailable.
    if (!sid || !ConvertSidToStringSidA(const_cast<BYTE*>(sid->data()), &text)) {
        return {};
    }
    std::string result(text);
    // The text was allocated by ConvertSidToStringSidA and must be released with LocalFree.
    LocalFree(text);
    return result;
}

std::vector<std::string> HiveNamesUnderUsers() {
    std::vector<std::string> names;
    char name[256];
    // Enumeration stops at the first failing index, normally when no keys remain; names are kept
    // in the order the registry gives them.
    for (DWORD index = 0; RegEnumKeyA(HKEY_USERS, index, name, sizeof(name)) == ERROR_SUCCESS;
         ++index) {
        names.emplace_back(name);
    }
    return names;
}

// Hives of this process's fake users that are mounted now.
std::vector<std::string> OurMountedHives() {
    std::vector<std::string> ours;
    for (auto& name : HiveNamesUnderUsers()) {
        // Matches "XJHive_S-1-5-21-<pid>-", so the logged-on user's own hive and other processes'
        // mounts are not counted.
        if (name.starts_with(kHiveMountPrefix + FakeSidPrefix())) {
            ours.push_back(std::move(name));
        }
    }
    return ours;
}

std::string MarkerIn(const std::string& mount_name) {
    RegistryKey key;
    if (RegistryKey::Open(HKEY_USERS, mount_name + "\\Software\\OlvexPest", KEY_READ, key) !=
        ERROR_SUCCESS) {
        return {};
    }
    // Empty when the key or value is absent, so a failed mount shows as "" against the expected
    // SID.
    return key.GetString(std::string("Marker")).value_or("");
}

// A profile list of the test's own, with profiles whose ntuser.dat files are
// hives saved from keys under the test key. Checks at the end that no hive of
// a fake user is still mounted (and unloads any, so none is left behind).
class UserHives : public ::testing::Test {
  protected:
    // location_ is declared before seam_, so it exists by the time seam_ takes it; its root and
    // path are filled in afterwards, in the body.
    UserHives() : seam_(location_) {
        location_.root = registry_.Root();
        location_.path = registry_.Path() + "\\ProfileList";
        // AddProfile writes ProfileImagePath as %OLVEX_TEST_PROFILES%\..., so reading a profile
        // folder only yields the scratch folder when this variable is expanded.
        SetEnvironmentVariableA("OLVEX_TEST_PROFILES", profiles_.path().string().c_str());
    }

    void TearDown() override {
        const auto left = OurMountedHives();
        // The streamed text is only evaluated when the check fails, that is when left holds at
        // least one name.
        EXPECT_TRUE(left.empty()) << left.front();
        for (const auto& name : left) {
            RegUnLoadKeyA(HKEY_USERS, name.c_str());
        }
        // Passing nullptr deletes the variable instead of setting it to an empty value.
        SetEnvironmentVariableA("OLVEX_TEST_PROFILES", nullptr);
    }

    // Adds a profile for `sid` whose hive holds Software\OlvexPest with the
    // value Marker = sid; its ProfileImagePath uses an environment variable.
    std::string AddProfile(const std::string& sid) {
        // Folders are numbered from 0: the first call makes "profile 0" and leaves the count at 1,
        // so its SaveHive uses source key "Hive1".
        const std::string folder_name = "profile " + std::to_string(profile_count_++);
        const std::string folder = profiles_.path().string() + "\\" + folder_name;
        EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        SaveHive(sid, folder + "\\ntuser.dat");
        // Stored unexpanded as REG_EXPAND_SZ, which makes the code under test expand it.
        Register(sid, "%OLVEX_TEST_PROFILES%\\" + folder_name);
        return folder;
    }

    // An empty profile_image_path creates the SID's key with no ProfileImagePath, a profile
    // without a readable folder. An ASSERT failure here returns from this helper only.
    void Register(const std::string& sid, const std::string& profile_image_path) {
        HKEY key = nullptr;
        const std::string path = location_.path + "\\" + sid;
        ASSERT_EQ(RegCreateKeyExA(location_.root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (!profile_image_path.empty()) {
            RegSetValueExA(key, "ProfileImagePath", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(profile_image_path.c_str()),
                           static_cast<DWORD>(profile_image_path.size() + 1));
        }
        RegCloseKey(key);
    }

    void SaveHive(const std::string& marker, const std::string& file) {
        const std::string source = registry_.Path() + "\\Hive" + std::to_string(profile_count_);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(registry_.Root(), (source + "\\Software\\OlvexPest").c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Marker", 0, REG_SZ, reinterpret_cast<const BYTE*>(marker.c_str()),
                       static_cast<DWORD>(marker.size() + 1));
        RegCloseKey(key);
        // RegSaveKeyA needs SeBackupPrivilege; without it no hive file is written.
        ASSERT_TRUE(EnableBackupRestorePrivileges());
        ASSERT_EQ(RegOpenKeyExA(registry_.Root(), source.c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        // RegSaveKeyA refuses an existing file, so each profile needs a fresh folder.
        EXPECT_EQ(RegSaveKeyA(key, file.c_str(), nullptr), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    TestRegistryKey registry_;
    ScratchDir profiles_;
    ProfileListLocation location_;
    // Must stay declared after location_, which it is built from.
    ScopedProfileListLocation seam_;
    int profile_count_ = 0;
};

TEST_F(UserHives, MountsReadsAndUnloadsAnotherUsersHive) {
    const std::string sid = NewFakeSid();
    AddProfile(sid);
    const std::string mount_name = kHiveMountPrefix + sid;

    MountedHives mounted;
    ASSERT_TRUE(LoadAllUserHives(mounted));
    ASSERT_EQ(mounted.Names(), std::vector<std::string>{mount_name});
    // The marker equals the SID only if the mount holds the hive saved for this profile.
    EXPECT_EQ(MarkerIn(mount_name), sid);

    EXPECT_TRUE(UnloadAllUserHives(mounted));
    EXPECT_TRUE(mounted.Empty());
    EXPECT_FALSE(KeyPresent(HKEY_USERS, mount_name));
    // The file is free again.
    EXPECT_TRUE(DeleteFileA((profiles_.path().string() + "\\profile 0\\ntuser.dat").c_str()));
}

TEST_F(UserHives, ALoggedOnUsersHiveIsNeverMountedTwice) {
    const std::string me = CurrentUserSid();
    // The logged-on user's hive is already mounted under its bare SID, which is the case this test
    // needs.
    ASSERT_TRUE(KeyPresent(HKEY_USERS, me)) << me;
    const std::string my_folder = AddProfile(me);
    const std::string other = NewFakeSid();
    AddProfile(other);

    MountedHives mounted;
    ASSERT_TRUE(LoadAllUserHives(mounted));
    // Only the other profile is mounted, although the test list also holds a profile with a valid
    // hive for the logged-on user.
    EXPECT_EQ(mounted.Names(), std::vector<std::string>{kHiveMountPrefix + other});
    EXPECT_FALSE(KeyPresent(HKEY_USERS, kHiveMountPrefix + me));
    // A direct load refuses too and leaves the list with its one name.
    EXPECT_FALSE(LoadUserHive(me, my_folder, mounted));
    EXPECT_EQ(mounted.Names().size(), 1u);
}

TEST_F(UserHives, ASecondLoadMountsNothing) {
    const std::string sid = NewFakeSid();
    AddProfile(sid);
    MountedHives first;
    ASSERT_TRUE(LoadAllUserHives(first));
    // A second load on the same list finds the hive mounted and adds no duplicate name.
    EXPECT_FALSE(LoadAllUserHives(first));
    EXPECT_EQ(first.Names().size(), 1u);
    MountedHives second;
    // A fresh list does not adopt a mount it did not make.
    EXPECT_FALSE(LoadAllUserHives(second));
    EXPECT_TRUE(second.Empty());
    // Its owner alone unloads it: the second list holds nothing to unload.
    EXPECT_TRUE(UnloadAllUserHives(second));
    // first is destroyed at the end of the test body, before TearDown runs, so its hive is gone by
    // the time of the check.
    EXPECT_TRUE(KeyPresent(HKEY_USERS, kHiveMountPrefix + sid));
}

// A free function because EXPECT_FATAL_FAILURE cannot use the test's locals; FAIL() returns from
// here, running mounted's destructor.
void MountAndFailMidway() {
    MountedHives mounted;
    ASSERT_TRUE(LoadAllUserHives(mounted));
    ASSERT_FALSE(OurMountedHives().empty());
    FAIL() << "failed midway";
}

TEST_F(UserHives, EveryWayOutUnloads) {
    // Two profiles, so each list below holds two names.
    AddProfile(NewFakeSid());
    AddProfile(NewFakeSid());

    // A check that fails between mount and unload.
    EXPECT_FATAL_FAILURE(MountAndFailMidway(), "failed midway");
    EXPECT_TRUE(OurMountedHives().empty());

    // A list handed on: the last owner unloads.
    {
        MountedHives first;
        ASSERT_TRUE(LoadAllUserHives(first));
        EXPECT_EQ(first.Names().size(), 2u);
        MountedHives second = std::move(first);
        EXPECT_TRUE(first.Empty());
        // After the move both hives stay mounted, now owned by second until its scope ends.
        EXPECT_EQ(OurMountedHives().size(), 2u);
    }
    EXPECT_TRUE(OurMountedHives().empty());

    // A list that takes another's hives unloads its own first.
    MountedHives keeper;
    ASSERT_TRUE(LoadAllUserHives(keeper));
    const auto kept = keeper.Names();
    // The empty temporary replaces keeper, so keeper ends up holding nothing and both hives are
    // unloaded by the assignment; kept is a copy taken before it.
    keeper = MountedHives();
    EXPECT_TRUE(OurMountedHives().empty());
    for (const auto& name : kept) {
        EXPECT_FALSE(FlushAndUnloadUserHive(name));  // gone already
    }
}

TEST_F(UserHives, FilesThatAreNotHivesMountNothing) {
    const std::string missing_sid = NewFakeSid();
    const std::string corrupt_sid = NewFakeSid();
    const std::string missing = profiles_.path().string() + "\\missing";
    const std::string corrupt = profiles_.path().string() + "\\corrupt";
    ASSERT_TRUE(CreateDirectoryA(missing.c_str(), nullptr));
    // A folder with no ntuser.dat and a file that is not a hive; both paths are registered
    // literally, with no variable to expand.
    profiles_.Write("corrupt\\ntuser.dat", std::string("\x01\x02 not a registry hive\r\n"));
    Register(missing_sid, missing);
    Register(corrupt_sid, corrupt);

    MountedHives mounted;
    EXPECT_FALSE(LoadUserHive(missing_sid, missing, mounted));
    EXPECT_FALSE(LoadUserHive(corrupt_sid, corrupt, mounted));
    // Neither profile mounts through the full load either, so it returns false.
    EXPECT_FALSE(LoadAllUserHives(mounted));
    EXPECT_TRUE(mounted.Empty());
    EXPECT_TRUE(OurMountedHives().empty());
}

TEST_F(UserHives, ProfileFoldersComeExpandedInSidOrder) {
    const std::string with_folder = NewFakeSid();
    const std::string without_folder = NewFakeSid();
    const std::string folder = AddProfile(with_folder);
    Register(without_folder, "");
    // A path without a variable comes back unchanged.
    Register("S-1-5-18", "C:\\system profile");

    const ProfileMap profiles = GetUserProfileFolders();
    // Byte-wise order puts "S-1-5-18" before "S-1-5-21-..." because '1' < '2'; the SID registered
    // without a folder is left out.
    const ProfileMap expected{{"S-1-5-18", "C:\\system profile"}, {with_folder, folder}};
    EXPECT_EQ(profiles, expected);

    std::string found;
    EXPECT_TRUE(GetProfileFolderForSid(with_folder, found));
    EXPECT_EQ(found, folder);
    EXPECT_FALSE(GetProfileFolderForSid(without_folder, found));
    EXPECT_FALSE(GetProfileFolderForSid(NewFakeSid(), found));
    // Empty text is not a SID, so the lookup fails before reading the list.
    EXPECT_FALSE(GetProfileFolderForSid("", found));
}

TEST_F(UserHives, EnsureUserHiveLoadedMountsOnlyPrefixedNamesNotMountedYet) {
    const std::string sid = NewFakeSid();
    AddProfile(sid);
    const std::string mount_name = kHiveMountPrefix + sid;

    MountedHives mounted;
    // A bare SID lacks the prefix and is refused.
    EXPECT_FALSE(EnsureUserHiveLoaded(sid, mounted));
    std::string lower_case = mount_name;
    // Turns "XJHive_" into "xJHive_": the prefix must match case exactly.
    lower_case[0] = 'x';
    EXPECT_FALSE(EnsureUserHiveLoaded(lower_case, mounted));
    // A valid name whose SID has no profile mounts nothing.
    EXPECT_FALSE(EnsureUserHiveLoaded(std::string(kHiveMountPrefix) + NewFakeSid(), mounted));
    EXPECT_TRUE(OurMountedHives().empty());

    ASSERT_TRUE(EnsureUserHiveLoaded(mount_name, mounted));
    EXPECT_EQ(MarkerIn(mount_name), sid);
    // Already mounted, so the second call mounts nothing and adds no duplicate.
    EXPECT_FALSE(EnsureUserHiveLoaded(mount_name, mounted));
    EXPECT_EQ(mounted.Names(), std::vector<std::string>{mount_name});
}

// A mount name comes from a stored location: its SID part reaches the
// profile list key and the mount name only when it has a SID's form. Each
// hostile name here has a profile of its own, with a hive that would mount.
TEST_F(UserHives, AMountNameWhoseSidIsNoSidMountsNothing) {
    const std::string sid = NewFakeSid();
    const std::string hostile[] = {
        sid + "\\..\\Nested",  // a path below the profile list key
        sid + " ",
        sid + "/..",
        "..",
        sid + "-12345678901",  // a sub-authority longer than 32 bits
        "s" + sid.substr(1),
    };
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        const std::string folder = AddProfile(name);
        // The whole of HKEY_USERS is compared, not just OurMountedHives, because a hostile name
        // could mount under a name outside this process's prefix.
        const auto before = HiveNamesUnderUsers();
        MountedHives mounted;
        std::string found;
        EXPECT_FALSE(GetProfileFolderForSid(name, found));
        EXPECT_FALSE(EnsureUserHiveLoaded(kHiveMountPrefix + name, mounted));
        EXPECT_FALSE(LoadUserHive(name, folder, mounted));
        EXPECT_TRUE(mounted.Empty());
        const auto after = HiveNamesUnderUsers();
        EXPECT_EQ(after, before);
        // Whatever did get mounted goes again, so no hive is left behind.
        for (const auto& left : after) {
            if (std::find(before.begin(), before.end(), left) == before.end()) {
                RegUnLoadKeyA(HKEY_USERS, left.c_str());
            }
        }
    }
    // A profile under a SID's text still comes in.
    AddProfile(sid);
    MountedHives mounted;
    EXPECT_TRUE(EnsureUserHiveLoaded(kHiveMountPrefix + sid, mounted));
    EXPECT_EQ(MarkerIn(kHiveMountPrefix + sid), sid);
}

TEST(UserHiveNames, ASidHasTheFormSDashOneThenGroupsOfDigits) {
    // A 15-digit authority followed by 15 sub-authorities of 10 digits each, every limit at its
    // maximum.
    std::string longest = "S-1-123456789012345";
    for (int i = 0; i < 15; ++i) {
        longest += "-4294967295";
    }
    const struct {
        std::string text;
        bool sid;
    } cases[] = {
        {"S-1-5-18", true},
        {"S-1-5-21-1004336348-1177238915-682003330-1004", true},
        {"S-1-5", true},
        {longest, true},
        {longest + "-1", false},            // a sixteenth sub-authority
        {"S-1-1234567890123456-1", false},  // an authority over 15 digits
        {"S-1-5-12345678901", false},
        {"", false},
        {"S-1-", false},
        {"S-1-5-", false},
        {"S-1-5--21", false},
        {"S-2-5-18", false},
        {"s-1-5-18", false},
        {"S-1-0x5-18", false},
        {" S-1-5-18", false},
        {"S-1-5-18 ", false},
        {"S-1-5-18\\..\\..\\Other", false},
        {"S-1-5-18/..", false},
        {"..", false},
        {std::string("S-1-5-18\0-1", 11), false},
        {"S-1-5-\xef\xbc\x91", false},  // a digit of another script
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSidText(c.text), c.sid) << c.text;
    }
}

TEST(UserHiveNames, ExtractHiveMountName) {
    struct Case {
        const char* path;
        bool found;
        const char* name;
    };
    const Case cases[] = {
        {"HKEY_USERS\\XJHive_S-1-5-21-1\\Software", true, "XJHive_S-1-5-21-1"},
        {"HKEY_USERS\\XJHive_S-1-5-21-1\\Software\\Run", true, "XJHive_S-1-5-21-1"},
        {"HKEY_USERS\\XJHive_S-1-5-21-1", false, ""},
        {"HKEY_USERS", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        // Starts empty each time; after a failed extraction it must still be empty.
        std::string name;
        EXPECT_EQ(ExtractHiveMountName(c.path, name), c.found) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

// The system's own profile list holds the logged-on user.
TEST(UserHiveNames, TheSystemProfileListHoldsTheCurrentUser) {
    // No fixture here, so the system's own profile list is read.
    const ProfileMap profiles = GetUserProfileFolders();
    const auto me = profiles.find(CurrentUserSid());
    ASSERT_NE(me, profiles.end());
    EXPECT_NE(GetFileAttributesA(me->second.c_str()), INVALID_FILE_ATTRIBUTES) << me->second;
    // Logged on: nothing to mount.
    MountedHives mounted;
    // The user is logged on, so the hive is mounted already and nothing is added.
    EXPECT_FALSE(LoadUserHive(me->first, me->second, mounted));
}

TEST(UserHiveNames, FormatLastErrorMessageGivesTheSystemText) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string text = FormatLastErrorMessage();
    EXPECT_FALSE(text.empty());
    // Formatting the message must leave the thread's last error as it was.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
}

}  // namespace
}  // namespace olvex
