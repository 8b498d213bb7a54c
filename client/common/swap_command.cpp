#include "client/common/swap_command.h"

#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

// Longest path the stub and the registrar work with (MAX_PATH less its NUL).
constexpr std::size_t kMaxSwapPathBytes = 259;

constexpr std::string_view kEngineName = "olvex.dll";
constexpr std::string_view kStagedName = "olvex.dll.new";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// One name of a path. Names of single-byte characters only go through the
// engine's plain-name rule (devices included); a name with double-byte
// characters is checked character by character, so that a trail byte that
// looks like a reserved character is not taken for one.
std::optional<std::string_view> NameFault(std::string_view name, const MultiByteText& mb) {
    bool multibyte = false;
    for (std::size_t i = 0; i < name.size(); i += mb.CharLength(name, i)) {
        if (mb.CharLength(name, i) > 1) {
            multibyte = true;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F)
            return "holds a control character";
        if (c == ':')
            return "names a drive or a stream";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return "holds a character no file name has";
    }
    if (!mb.EndsOnCharBoundary(name))
        return "ends inside a character";
    if (!multibyte)
        return PlainFileNameFault(name);
    if (name.back() == '.' || name.back() == ' ')
        return "ends with a dot or a blank";
    return std::nullopt;
}

std::optional<std::string> Refuse(std::string* fault, std::string_view why) {
    if (fault != nullptr)
        *fault = why;
    return std::nullopt;
}

bool SameFolder(std::string_view a, std::string_view b, const MultiByteText& mb) {
    return a.size() == b.size() && mb.Lower(a) == mb.Lower(b);
}

bool AmongFolders(std::string_view folder, const std::vector<std::string>& folders,
                  const MultiByteText& mb) {
    for (const std::string& candidate : folders) {
        if (SameFolder(folder, candidate, mb))
            return true;
    }
    return false;
}

// A folder named as one of the updater's download folders, inside the
// temporary folder.
bool IsDownloadFolder(std::string_view folder, std::string_view temp, const MultiByteText& mb) {
    if (temp.empty())
        return false;
    const std::string_view parent = SwapPathFolder(folder, mb);
    // The parent is the temporary folder or lies below it.
    const bool inside = SameFolder(parent, temp, mb) ||
                        (parent.size() > temp.size() && parent[temp.size()] == '\\' &&
                         mb.EndsOnCharBoundary(parent.substr(0, temp.size())) &&
                         SameFolder(parent.substr(0, temp.size()), temp, mb));
    if (!inside)
        return false;
    const std::string_view name = SwapPathName(folder, mb);
    for (const std::string_view download : kSwapDownloadFolderNames) {
        if (EqualsIgnoringAsciiCase(name, download))
            return true;
    }
    return false;
}

// The 8.3 form a RunOnce command gives "olvex.dll.new": a stem with a "~"
// and the extension "NEW".
bool IsShortStagedName(std::string_view name) {
    if (name.size() < 5 || name.size() > 12)
        return false;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 8 ||
        !EqualsIgnoringAsciiCase(name.substr(dot), ".new"))
        return false;
    const std::string_view stem = name.substr(0, dot);
    if (stem.find('~') == std::string_view::npos)
        return false;
    for (const char c : stem) {
        if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '~' || c == '_' || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitSwapCommandLine(std::string_view line, const MultiByteText& mb) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto take_char = [&](std::string& word) {
        const std::size_t length = mb.CharLength(line, i);
        word.append(line.substr(i, length));
        i += length;
    };
    // The program's name: no escapes at all.
    {
        std::string program;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                take_char(program);
            if (i < line.size())
                ++i;  // the closing quote
        } else {
            while (i < line.size() && !IsBlank(line[i]))
                take_char(program);
        }
        words.push_back(std::move(program));
    }
    for (;;) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    // 2n backslashes and a quote: n backslashes, the quote
                    // opens or closes; 2n+1: n backslashes and a quote.
                    word.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(backslashes, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                ++i;
                if (quoted && i < line.size() && line[i] == '"') {
                    word += '"';  // "" inside quotes: one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            take_char(word);
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<std::string> NormalizeSwapPath(std::string_view path, const MultiByteText& mb,
                                             std::string* fault) {
    if (path.empty())
        return Refuse(fault, "is empty");
    if (path.size() > kMaxSwapPathBytes)
        return Refuse(fault, "is too long");
    // No code page has a control byte inside a character: one after a lead
    // byte is still a control byte (a NUL would end the path for Windows).
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refuse(fault, "holds a control character");
    }
    if (IsSeparator(path[0]))
        return Refuse(fault, "is not on a drive of this machine (a UNC, device or rooted path)");
    if (path.size() < 3 || !IsAsciiLetter(path[0]) || path[1] != ':' || !IsSeparator(path[2]))
        return Refuse(fault, "is not a full path");
    std::vector<std::string_view> names;
    std::size_t start = 3;
    for (;;) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            end += mb.CharLength(path, end);
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (names.empty())
                return Refuse(fault, "leaves its drive");
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            if (const auto name_fault = NameFault(name, mb))
                return Refuse(fault, "has a name that " + std::string(*name_fault));
            names.push_back(name);
        }
        if (end >= path.size())
            break;
        start = end + 1;
    }
    if (names.empty())
        return Refuse(fault, "names no file");
    std::string normal;
    normal += static_cast<char>(path[0] >= 'a' ? path[0] - 'a' + 'A' : path[0]);
    normal += ':';
    for (const std::string_view name : names) {
        normal += '\\';
        normal += name;
    }
    return normal;
}

std::string_view SwapPathFolder(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view SwapPathName(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsEngineDownloadName(std::string_view name) {
    constexpr std::string_view kHead = "olvex.dll.";
    constexpr std::string_view kTail = ".6.qzu";
    if (name.size() <= kHead.size() + kTail.size() ||
        !EqualsIgnoringAsciiCase(name.substr(0, kHead.size()), kHead) ||
        !EqualsIgnoringAsciiCase(name.substr(name.size() - kTail.size()), kTail))
        return false;
    std::string_view version = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    if (version.front() == '-')
        version.remove_prefix(1);
    if (version.empty() || version.size() > 10)
        return false;
    for (const char c : version) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::optional<std::string> SwapPairFault(std::string_view older, std::string_view newer,
                                         bool newer_exists, const SwapPlaces& places,
                                         const MultiByteText& mb) {
    const std::string_view older_folder = SwapPathFolder(older, mb);
    if (!EqualsIgnoringAsciiCase(SwapPathName(older, mb), kEngineName) ||
        !AmongFolders(older_folder, places.engine_folders, mb))
        return "the older DLL is not the product's engine DLL";
    const std::string_view newer_folder = SwapPathFolder(newer, mb);
    const std::string_view newer_name = SwapPathName(newer, mb);
    if (SameFolder(newer_folder, older_folder, mb) &&
        (EqualsIgnoringAsciiCase(newer_name, kStagedName) ||
         (!newer_exists && IsShortStagedName(newer_name))))
        return std::nullopt;
    if (IsEngineDownloadName(newer_name) && IsDownloadFolder(newer_folder, places.temp_folder, mb))
        return std::nullopt;
    return "the newer DLL is neither the engine staged beside the older one nor an engine "
           "download of the updater";
}

}  // namespace olvex
