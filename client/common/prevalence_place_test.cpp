#include "client/common/prevalence_place.h"

#include <gtest/gtest.h>

#include <string>

namespace olvex {
namespace {

// A computer as Windows XP lays it out, with the program's account "alice"
// (its profile's folder "alice.HOME"), another account "bob" and a profile
// of an account kept elsewhere.
ProfileFolders XpFolders() {
    ProfileFolders folders;
    folders.profiles = {"C:\\Documents and Settings\\alice.HOME\\", "C:\\DOCUME~1\\ALICE~1.HOM",
                        "D:\\Profiles\\carol"};
    folders.roots = {"C:\\Documents and Settings", "C:\\DOCUME~1"};
    folders.shared = {"C:\\Documents and Settings\\All Users",
                      "C:\\Documents and Settings\\Default User", "C:\\DOCUME~1\\ALLUSE~1"};
    folders.account_names = {"alice"};
    return folders;
}

TEST(PlaceWithoutAccountNames, AProfilesFolderAndTheAccountsNameGoSharedPlacesStay) {
    struct Case {
        const char* place;
        const char* reported;
    };
    const Case cases[] = {
        // The program's own profile, in any case and spelling.
        {"C:\\Documents and Settings\\alice.HOME\\Local Settings\\Temp\\pest.exe",
         "%USERPROFILE%\\Local Settings\\Temp\\pest.exe"},
        {"c:\\documents and settings\\ALICE.home\\start menu\\pest.lnk",
         "%USERPROFILE%\\start menu\\pest.lnk"},
        {"C:\\DOCUME~1\\ALICE~1.HOM\\LOCALS~1\\Temp\\pest.exe",
         "%USERPROFILE%\\LOCALS~1\\Temp\\pest.exe"},
        {"C:\\Documents and Settings\\alice.HOME", "%USERPROFILE%"},
        // A cookie: the folder and the name it begins with.
        {"C:\\Documents and Settings\\alice.HOME\\Cookies\\alice@tracker.example[1].txt",
         "%USERPROFILE%\\Cookies\\%USERNAME%@tracker.example[1].txt"},
        {"C:\\Documents and Settings\\alice.HOME\\Cookies\\ALICE.HOME@ads[2].txt",
         "%USERPROFILE%\\Cookies\\%USERNAME%@ads[2].txt"},
        // Another account's profile under the profiles' folder, and its
        // cookie, which carries that account's name.
        {"C:\\Documents and Settings\\bob\\Cookies\\bob@tracker.example[1].txt",
         "%USERPROFILE%\\Cookies\\%USERNAME%@tracker.example[1].txt"},
        {"D:\\Profiles\\carol\\Application Data\\pest.dll",
         "%USERPROFILE%\\Application Data\\pest.dll"},
        // The shared profiles name no account.
        {"C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\pest.exe",
         "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup\\pest.exe"},
        {"C:\\DOCUME~1\\ALLUSE~1\\pest.exe", "C:\\DOCUME~1\\ALLUSE~1\\pest.exe"},
        // Places outside every profile stay as they are; so do names that
        // only begin like a profile's folder.
        {"C:\\Program Files\\Pest\\pest.exe", "C:\\Program Files\\Pest\\pest.exe"},
        {"C:\\Documents and Settings\\alice.HOMEWORK\\x.exe",
         "%USERPROFILE%\\x.exe"},  // another account's profile all the same
        {"D:\\Profiles\\caroline\\x.exe", "D:\\Profiles\\caroline\\x.exe"},
        {"D:\\Backup\\alice\\pest.exe", "D:\\Backup\\alice\\pest.exe"},
        {"C:\\Temp\\malice@x.txt", "C:\\Temp\\malice@x.txt"},
        {"C:\\Temp\\alice@x.txt", "C:\\Temp\\%USERNAME%@x.txt"},
        {"", ""},
        {"C:\\Documents and Settings\\", "C:\\Documents and Settings\\"},
        {"C:\\Documents and Settings", "C:\\Documents and Settings"},
        // A whole location string: every value that holds a place.
        {"File \"C:\\Documents and Settings\\alice.HOME\\Cookies\\alice@t[1].txt\" Cookie "
         "\"alice@t[1].txt\"",
         "File \"%USERPROFILE%\\Cookies\\%USERNAME%@t[1].txt\" Cookie \"%USERNAME%@t[1].txt\""},
        {"Key \"hkey_current_user \\software\\microsoft\\windows\\currentversion\\run\" value "
         "\"pest\" data \"C:\\DOCUME~1\\ALICE~1.HOM\\pest.exe /s\"",
         "Key \"hkey_current_user \\software\\microsoft\\windows\\currentversion\\run\" value "
         "\"pest\" data \"%USERPROFILE%\\pest.exe /s\""},
        {"ProcessId \"1234\" File \"D:\\Profiles\\carol\\pest.exe\"",
         "ProcessId \"1234\" File \"%USERPROFILE%\\pest.exe\""},
        // Not a path's beginning: inside a longer one.
        {"X:\\copy\\ofC:\\Documents and Settings\\alice.HOME\\x",
         "X:\\copy\\ofC:\\Documents and Settings\\alice.HOME\\x"},
    };
    const ProfileFolders folders = XpFolders();
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWithoutAccountNames(c.place, folders), c.reported) << c.place;
}

// Wine's layout: one folder for every profile, the account's named as the
// account is.
TEST(PlaceWithoutAccountNames, WinesLayout) {
    ProfileFolders folders;
    folders.profiles = {"C:\\users\\root"};
    folders.roots = {"C:\\users"};
    folders.shared = {"C:\\users\\Public", "C:\\users\\Default"};
    folders.account_names = {"root"};
    EXPECT_EQ(PlaceWithoutAccountNames(
                  "c:\\users\\root\\Cookies\\root@olvextest-tracker.example[1].txt", folders),
              "%USERPROFILE%\\Cookies\\%USERNAME%@olvextest-tracker.example[1].txt");
    EXPECT_EQ(PlaceWithoutAccountNames("C:\\users\\Public\\Desktop\\x.exe", folders),
              "C:\\users\\Public\\Desktop\\x.exe");
}

// With nothing known of the computer, nothing changes.
TEST(PlaceWithoutAccountNames, NoFoldersKnown) {
    const std::string place = "C:\\Documents and Settings\\alice\\Cookies\\alice@x[1].txt";
    EXPECT_EQ(PlaceWithoutAccountNames(place, {}), place);
    ProfileFolders blank;
    blank.profiles = {"", "\\", "C:"};
    blank.roots = {"", "\\\\"};
    blank.account_names = {"", "a\\b", "@"};
    EXPECT_EQ(PlaceWithoutAccountNames(place, blank), place);
}

}  // namespace
}  // namespace olvex
