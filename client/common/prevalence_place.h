// What a prevalence report may say of the place a pest was found: the
// research box promises that no personally identifying information leaves
// the computer, so a place inside an account's profile goes with the
// profile's folder replaced by "%USERPROFILE%", and an account's name that
// a file name carries (a cookie is "<account>@<site>[n].txt") by
// "%USERNAME%". Everything else of the place stays as the scan found it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace olvex {

inline constexpr std::string_view kProfilePlaceholder = "%USERPROFILE%";
inline constexpr std::string_view kAccountPlaceholder = "%USERNAME%";

// Where this computer keeps its accounts' profiles, each folder a full path
// (long and short spellings alike), compared without regard to ASCII case.
struct ProfileFolders {
    // The accounts' own profile folders wherever they are.
    std::vector<std::string> profiles;
    // Folders whose every subfolder is one account's profile ("C:\Documents
    // and Settings"), but for the shared profiles.
    std::vector<std::string> roots;
    // The profiles of no account: "All Users", "Default User", "Public".
    std::vector<std::string> shared;
    // The names of the account the program runs as.
    std::vector<std::string> account_names;
};

// The place (a path, or a whole location string whose values hold paths)
// without the accounts' names: each profile folder a path in it begins with
// becomes kProfilePlaceholder, and the name of that profile's account (its
// folder's name) or of the program's account where it begins a file name
// before an "@" becomes kAccountPlaceholder.
std::string PlaceWithoutAccountNames(std::string_view place, const ProfileFolders& folders);

}  // namespace olvex
