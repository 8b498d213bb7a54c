#include "olvex/core/full_path.h"

#include <vector>

#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::string> Refuse(std::string* fault, std::string why) {
    if (fault != nullptr)
        *fault = std::move(why);
    return std::nullopt;
}

// Whether pos starts a character of text.
bool IsCharStart(std::string_view text, std::size_t pos, const MultiByteText& mb) {
    std::size_t i = 0;
    while (i < pos)
        i += mb.CharLength(text, i);
    return i == pos;
}

}  // namespace

std::optional<std::string> NormalizeFullPath(std::string_view path, const MultiByteText& mb,
                                             std::string* fault) {
    if (path.empty())
        return Refuse(fault, "is empty");
    // No code page has a control byte inside a character: one after a lead
    // byte is still a control byte (a zero would end the path for Windows).
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refuse(fault, "holds a control character");
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        return Refuse(fault, "is a network or device path (\\\\server, \\\\?\\, \\\\.\\)");
    if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != ':' || !IsSeparator(path[2]))
        return Refuse(fault, "is not a full path (X:\\...)");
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
            if (const auto name_fault = PlainFileNameFault(name, mb))
                return Refuse(fault, "has a part '" + std::string(name) + "' that " +
                                         std::string(*name_fault));
            names.push_back(name);
        }
        if (end >= path.size())
            break;
        start = end + 1;
    }
    if (names.empty())
        return Refuse(fault, "names only a drive's root");
    std::string normal;
    normal += path[0] >= 'a' ? static_cast<char>(path[0] - 'a' + 'A') : path[0];
    normal += ':';
    for (const std::string_view name : names) {
        normal += '\\';
        normal += name;
    }
    if (normal.size() > kMaxFullPathBytes)
        return Refuse(fault, "is too long");
    return normal;
}

std::string_view FullPathFolder(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view FullPathName(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SameFullPath(std::string_view a, std::string_view b, const MultiByteText& mb) {
    return a.size() == b.size() && mb.Lower(a) == mb.Lower(b);
}

bool IsBelowFolder(std::string_view path, std::string_view folder, const MultiByteText& mb) {
    return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == '\\' &&
           IsCharStart(path, folder.size(), mb) &&
           SameFullPath(path.substr(0, folder.size()), folder, mb);
}

}  // namespace olvex
