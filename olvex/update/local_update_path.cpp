#include "olvex/update/local_update_path.h"

#include <vector>

#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The parts between backslashes, as characters of the code page: a trail
// byte that happens to be 0x5C is no separator.
std::vector<std::string_view> Parts(std::string_view text, const MultiByteText& mb) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = mb.Find(text, '\\', start);
        if (slash == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string WithoutTrailingBackslashes(std::string text, const MultiByteText& mb) {
    while (text.size() > 1 && mb.FindLast(text, '\\') == text.size() - 1)
        text.pop_back();
    return text;
}

// The last part of a path as the code page splits it.
std::string_view LastPart(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Why the text cannot be a full path of plain parts, or nullopt.
std::optional<std::string> FullPathFault(std::string_view text, const MultiByteText& mb) {
    if (text.starts_with("\\\\"))
        return std::string("is a network or device path");
    if (text.size() < 3 || !IsDriveLetter(text[0]) || text[1] != ':' || text[2] != '\\')
        return std::string("is not a full path");
    const auto parts = Parts(text.substr(3), mb);
    for (const std::string_view part : parts) {
        if (part.empty())
            return std::string("holds an empty part");
        if (part == "." || part == "..")
            return "holds a " + Quoted(part) + " part";
        if (const auto fault = PlainFileNameFault(part))
            return "part " + Quoted(part) + " " + std::string(*fault);
    }
    return std::nullopt;
}

// A bare name as the folder stores it; a refusal when it is no plain name.
RecordPathVerdict BareName(std::string_view name, const std::string& folder,
                           const LongPathOf& long_path, const MultiByteText& mb) {
    if (const auto fault = PlainFileNameFault(name))
        return {{}, Quoted(name) + " " + std::string(*fault)};
    // The record trims its lines: such a name would not read back.
    if (name.front() == ' ')
        return {{}, Quoted(name) + " begins with a blank"};
    if (long_path) {
        if (const auto stored = long_path(folder + "\\" + std::string(name)))
            return {std::string(LastPart(*stored, mb)), {}};
    }
    return {std::string(name), {}};
}

}  // namespace

RecordPathVerdict ConfineRecordPath(std::string_view expanded, std::string_view channel_folder,
                                    const LongPathOf& long_path, const MultiByteText& mb) {
    const std::string given = WithoutTrailingBackslashes(std::string(channel_folder), mb);
    std::string channel = given;
    if (long_path) {
        if (const auto found = long_path(given))
            channel = WithoutTrailingBackslashes(*found, mb);
    }
    if (mb.Find(expanded, '\\') == std::string_view::npos) {
        RecordPathVerdict bare = BareName(expanded, given, long_path, mb);
        if (!bare.refusal.empty())
            bare.refusal += "; the entry is dropped";
        return bare;
    }

    std::optional<std::string> refusal = FullPathFault(expanded, mb);
    const std::size_t split = mb.FindLast(expanded, '\\');
    const std::string_view name = expanded.substr(split + 1);
    if (!refusal) {
        std::string folder(expanded.substr(0, split));
        // "C:" alone is the drive's current folder to Windows, not its root.
        if (folder.size() == 2)
            folder += '\\';
        // A folder that is not there cannot be the channel's.
        const auto found = long_path ? long_path(folder) : std::optional<std::string>(folder);
        if (!found || mb.Lower(WithoutTrailingBackslashes(*found, mb)) != mb.Lower(channel))
            refusal = "lies outside " + Quoted(given);
    }
    if (!refusal) {
        RecordPathVerdict kept = BareName(name, given, long_path, mb);
        kept.path = given + "\\" + kept.path;
        return kept;
    }
    RecordPathVerdict fallback = BareName(name, given, long_path, mb);
    if (fallback.path.empty())
        return {{}, *refusal + "; the entry is dropped"};
    fallback.refusal =
        *refusal + "; " + Quoted(fallback.path) + " in " + Quoted(given) + " is used instead";
    return fallback;
}

}  // namespace olvex
