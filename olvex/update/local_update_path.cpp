#include "olvex/update/local_update_path.h"

#include "olvex/core/full_path.h"
#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The last part of a path as the code page splits it.
std::string_view LastPart(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A bare name as the folder stores it; a refusal when it is no plain name.
RecordPathVerdict BareName(std::string_view name, const std::string& folder,
                           const LongPathOf& long_path, const MultiByteText& mb) {
    if (const auto fault = PlainFileNameFault(name, mb))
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
    std::string given(channel_folder);
    while (given.size() > 1 && mb.FindLast(given, '\\') == given.size() - 1)
        given.pop_back();
    if (mb.Find(expanded, '\\') == std::string_view::npos) {
        RecordPathVerdict bare = BareName(expanded, given, long_path, mb);
        if (!bare.refusal.empty())
            bare.refusal += "; the entry is dropped";
        return bare;
    }
    // A folder is no file of the channel, whatever its name.
    if (mb.FindLast(expanded, '\\') == expanded.size() - 1)
        return {{}, "names a folder; the entry is dropped"};

    // The channel's folder and the line's folder each in their long plain
    // form: a folder that is not there cannot be the channel's.
    const auto long_plain = [&](std::string_view folder) -> std::optional<std::string> {
        auto plain = NormalizeFullPath(folder, mb);
        if (!plain || !long_path)
            return plain;
        const auto found = long_path(*plain);
        return found ? NormalizeFullPath(*found, mb) : std::nullopt;
    };
    std::string fault;
    std::optional<std::string> refusal;
    const auto plain = NormalizeFullPath(expanded, mb, &fault);
    if (!plain) {
        refusal = std::move(fault);
    } else {
        const auto channel = long_plain(given);
        const auto folder = long_plain(FullPathFolder(*plain, mb));
        if (!channel || !folder || !SameFullPath(*folder, *channel, mb))
            refusal = "lies outside " + Quoted(given);
    }
    if (!refusal) {
        RecordPathVerdict kept = BareName(FullPathName(*plain, mb), given, long_path, mb);
        if (!kept.refusal.empty())
            return {{}, kept.refusal + "; the entry is dropped"};
        kept.path = given + "\\" + kept.path;
        return kept;
    }
    RecordPathVerdict fallback = BareName(LastPart(expanded, mb), given, long_path, mb);
    if (fallback.path.empty())
        return {{}, *refusal + "; the entry is dropped"};
    fallback.refusal =
        *refusal + "; " + Quoted(fallback.path) + " in " + Quoted(given) + " is used instead";
    return fallback;
}

}  // namespace olvex
