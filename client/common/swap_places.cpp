#include "client/common/swap_places.h"

#include <windows.h>
#include <shlobj.h>

#include <array>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/full_long_path.h"
#include "olvex/core/system_path_name.h"

namespace olvex {
namespace {

// Whether the path exists and is a folder (true) or a file (false).
std::optional<bool> ExistsAsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder the system names, in the rule's long form.
PathVerdict LongFolder(const std::string& folder) {
    std::string path = folder;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return LongFullPath(path);
}

}  // namespace

bool IsExistingFile(const std::string& path) {
    return ExistsAsFolder(path) == false;
}

bool IsExistingFolder(const std::string& path) {
    return ExistsAsFolder(path) == true;
}

std::optional<std::string> LinkedPart(const std::string& path) {
    const MultiByteText& mb = AnsiPathText();
    // "C:\" is no link; each part below it is looked at in turn.
    std::size_t end = path.size() > 3 && path[1] == ':' && path[2] == '\\' ? 3 : 0;
    while (end < path.size()) {
        std::size_t next = mb.Find(path, '\\', end);
        if (next == std::string::npos)
            next = path.size();
        if (next > end) {
            const std::string part = path.substr(0, next);
            const DWORD attributes = GetFileAttributesA(part.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return std::nullopt;
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
                return part;
        }
        end = next + 1;
    }
    return std::nullopt;
}

const MultiByteText& AnsiPathText() {
    return AnsiCodePageText();
}

PathVerdict LongFullPath(const std::string& path) {
    const MultiByteText& mb = AnsiPathText();
    const PathVerdict normal = NormalizeFullPath(path, mb);
    if (!normal)
        return normal;
    // Not there: its folder's long name and its own name as given; the
    // folder must be there.
    if (!ExistsAsFolder(*normal) &&
        !IsExistingFolder(std::string(FullPathFolder(*normal, mb)) + "\\"))
        return win::Refuse("is in a folder that does not exist");
    const std::optional<std::string> long_path = FullLongPath(*normal);
    if (!long_path)
        return win::Refuse("has no long form");
    // The long form passes the same rule, or nothing passes.
    return NormalizeFullPath(*long_path, mb);
}

SwapPlaces SwapPlacesFor(const std::string& stub_folder) {
    const MultiByteText& mb = AnsiPathText();
    SwapPlaces places;
    if (auto install = LongFolder(stub_folder)) {
        if (mb.Lower(FullPathName(*install, mb)) == "core")
            install = std::string(FullPathFolder(*install, mb));
        places.engine_folders.push_back(*install);
        places.engine_folders.push_back(*install + "\\core");
    }
    std::array<char, MAX_PATH + 1> common{};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT,
                                   common.data()))) {
        if (const auto shared = LongFolder(std::string(common.data()) + "\\Scanner"))
            places.engine_folders.push_back(*shared);
    }
    if (const auto temp = SystemTemporaryFolder()) {
        if (const auto folder = LongFolder(*temp))
            places.temp_folder = *folder;
    }
    return places;
}

win::Verdict<SwapPair> ConfineSwapPair(const std::string& older, const std::string& newer,
                                       const std::string& stub_folder) {
    const PathVerdict long_older = LongFullPath(older);
    if (!long_older)
        return win::Refuse("the older DLL's path " + long_older.reason());
    const PathVerdict long_newer = LongFullPath(newer);
    if (!long_newer)
        return win::Refuse("the newer DLL's path " + long_newer.reason());
    const auto pair = CheckSwapPair(*long_older, *long_newer, IsExistingFile(*long_newer),
                                    SwapPlacesFor(stub_folder), AnsiPathText());
    if (!pair)
        return pair;
    // The places are right by name; a link among their parts would take the
    // files from, or put them, elsewhere.
    for (const auto& [path, which] : {std::pair{&pair->older, "the older DLL's path"},
                                      std::pair{&pair->newer, "the newer DLL's path"}}) {
        if (const auto linked = LinkedPart(*path))
            return win::Refuse(std::string(which) + " passes through a link or junction (\"" +
                               *linked + "\")");
    }
    return pair;
}

}  // namespace olvex
