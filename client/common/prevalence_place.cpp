#include "client/common/prevalence_place.h"

#include <algorithm>

#include "olvex/core/ascii_case.h"

namespace olvex {
namespace {

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a path or a name may begin here: not inside a word or a name
// (nor after the first byte of a double-byte character).
bool BeginsAPart(std::string_view text, std::size_t at) {
    if (at == 0)
        return true;
    const auto before = static_cast<unsigned char>(text[at - 1]);
    return before < 0x80 && !IsAsciiAlnum(before) &&
           std::string_view("._-~$").find(before) == std::string_view::npos;
}

// Where a folder named at the front of a path ends: the path goes on into
// it, or ends with it.
bool EndsAFolder(std::string_view text, std::size_t at) {
    return at == text.size() || text[at] == '\\' || text[at] == '"';
}

std::string_view WithoutTrailingBackslash(std::string_view folder) {
    while (!folder.empty() && folder.back() == '\\')
        folder.remove_suffix(1);
    return folder;
}

std::string_view LastPart(std::string_view folder) {
    const std::size_t slash = folder.find_last_of('\\');
    return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

bool StartsWithFolder(std::string_view text, std::string_view folder) {
    return folder.size() >= 3 && text.size() >= folder.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, folder.size()), folder) &&
           EndsAFolder(text, folder.size());
}

struct ProfileMatch {
    std::size_t length = 0;  // of the profile's folder at the front of the text
    std::string_view name;   // its last part: the account's name, mostly
};

// The longest profile folder the text begins with.
ProfileMatch MatchProfile(std::string_view text, const ProfileFolders& folders) {
    ProfileMatch best;
    for (const std::string& profile : folders.profiles) {
        const std::string_view folder = WithoutTrailingBackslash(profile);
        if (folder.size() > best.length && StartsWithFolder(text, folder))
            best = {folder.size(), LastPart(folder)};
    }
    for (const std::string& root_text : folders.roots) {
        const std::string_view root = WithoutTrailingBackslash(root_text);
        if (!StartsWithFolder(text, root) || text.size() <= root.size() + 1 ||
            text[root.size()] != '\\')
            continue;
        const std::string_view rest = text.substr(root.size() + 1);
        const std::string_view name = rest.substr(0, rest.find_first_of("\\\""));
        const std::size_t length = root.size() + 1 + name.size();
        if (name.empty() || name == "." || name == ".." || length <= best.length)
            continue;
        const std::string_view folder = text.substr(0, length);
        const bool shared = std::any_of(
            folders.shared.begin(), folders.shared.end(), [&](const std::string& other) {
                return EqualsIgnoringAsciiCase(WithoutTrailingBackslash(other), folder);
            });
        if (!shared)
            best = {length, name};
    }
    return best;
}

}  // namespace

std::string PlaceWithoutAccountNames(std::string_view place, const ProfileFolders& folders) {
    std::vector<std::string> names;
    for (const std::string& name : folders.account_names)
        names.push_back(name);
    std::string without_profiles;
    without_profiles.reserve(place.size());
    for (std::size_t at = 0; at < place.size();) {
        if (BeginsAPart(place, at)) {
            const ProfileMatch match = MatchProfile(place.substr(at), folders);
            if (match.length > 0) {
                without_profiles += kProfilePlaceholder;
                names.emplace_back(match.name);
                at += match.length;
                continue;
            }
        }
        without_profiles += place[at++];
    }

    // Longest first, so that a name that begins another does not take its
    // place.
    std::erase_if(names, [](const std::string& name) {
        return name.empty() || name.find_first_of("\\\"@") != std::string::npos;
    });
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const std::string_view text = without_profiles;
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (BeginsAPart(text, at)) {
            const auto name = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
                return text.size() > at + n.size() && text[at + n.size()] == '@' &&
                       EqualsIgnoringAsciiCase(text.substr(at, n.size()), n);
            });
            if (name != names.end()) {
                result += kAccountPlaceholder;
                at += name->size();
                continue;
            }
        }
        result += text[at++];
    }
    return result;
}

}  // namespace olvex
