#include "client/common/swap_places.h"

#include <windows.h>
#include <shlobj.h>

#include <array>

namespace olvex {
namespace {

bool IsLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}

// Whether the path exists and is a folder (true) or a file (false).
std::optional<bool> ExistsAsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> LongName(const std::string& path) {
    std::array<char, MAX_PATH + 1> long_path{};
    const DWORD length =
        GetLongPathNameA(path.c_str(), long_path.data(), static_cast<DWORD>(long_path.size()));
    if (length == 0 || length >= long_path.size())
        return std::nullopt;
    return std::string(long_path.data(), length);
}

// A folder the system names, in the rule's long form.
std::optional<std::string> LongFolder(const std::string& folder) {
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
    static const MultiByteText text(IsLeadByte);
    return text;
}

std::optional<std::string> LongFullPath(const std::string& path, std::string* fault) {
    const MultiByteText& mb = AnsiPathText();
    const auto normal = NormalizeFullPath(path, mb, fault);
    if (!normal)
        return std::nullopt;
    std::optional<std::string> long_path = LongName(*normal);
    if (!long_path) {
        // Not there: its folder's long name and its own name as given.
        const auto folder = LongName(std::string(FullPathFolder(*normal, mb)) + "\\");
        if (!folder) {
            if (fault != nullptr)
                *fault = "is in a folder that does not exist";
            return std::nullopt;
        }
        long_path = *folder + "\\" + std::string(FullPathName(*normal, mb));
    }
    // The long form passes the same rule, or nothing passes.
    return NormalizeFullPath(*long_path, mb, fault);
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
    std::array<char, MAX_PATH + 1> temp{};
    const DWORD length = GetTempPathA(static_cast<DWORD>(temp.size()), temp.data());
    if (length > 0 && length < temp.size()) {
        if (const auto folder = LongFolder(std::string(temp.data(), length)))
            places.temp_folder = *folder;
    }
    return places;
}

ConfinedSwap ConfineSwapPair(const std::string& older, const std::string& newer,
                             const std::string& stub_folder) {
    ConfinedSwap swap;
    std::string fault;
    const auto long_older = LongFullPath(older, &fault);
    if (!long_older) {
        swap.fault = "the older DLL's path " + fault;
        return swap;
    }
    const auto long_newer = LongFullPath(newer, &fault);
    if (!long_newer) {
        swap.fault = "the newer DLL's path " + fault;
        return swap;
    }
    if (const auto refused = SwapPairFault(*long_older, *long_newer, IsExistingFile(*long_newer),
                                           SwapPlacesFor(stub_folder), AnsiPathText())) {
        swap.fault = *refused;
        return swap;
    }
    // The places are right by name; a link among their parts would take the
    // files from, or put them, elsewhere.
    for (const auto& [path, which] : {std::pair{&*long_older, "the older DLL's path"},
                                      std::pair{&*long_newer, "the newer DLL's path"}}) {
        if (const auto linked = LinkedPart(*path)) {
            swap.fault =
                std::string(which) + " passes through a link or junction (\"" + *linked + "\")";
            return swap;
        }
    }
    swap.older = *long_older;
    swap.newer = *long_newer;
    return swap;
}

}  // namespace olvex
