#include "olvex/update/local_update_path.h"

#include "olvex/core/full_path.h"
#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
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
            return {std::string(FullPathName(*stored, mb)), {}};
    }
    return {std::string(name), {}};
}

// A folder in its long plain form: a folder that is not there cannot be
// the channel's. nullopt with *fault when it is refused or not there.
std::optional<std::string> LongPlainFolder(std::string_view folder, const LongPathOf& long_path,
                                           const MultiByteText& mb, std::string* fault) {
    auto plain = NormalizeFullPath(folder, mb, fault);
    if (!plain || !long_path)
        return plain;
    const auto found = long_path(*plain);
    if (!found) {
        *fault = "does not exist";
        return std::nullopt;
    }
    return NormalizeFullPath(*found, mb, fault);
}

}  // namespace

RecordPathConfiner::RecordPathConfiner(std::string_view channel_folder, LongPathOf long_path,
                                       const MultiByteText& mb)
    : given_(channel_folder), long_path_(std::move(long_path)), mb_(mb) {
    while (given_.size() > 1 && mb_.FindLast(given_, '\\') == given_.size() - 1)
        given_.pop_back();
    std::string fault;
    channel_ = LongPlainFolder(given_, long_path_, mb_, &fault);
    if (!channel_)
        channel_fault_ = "the channel's folder " + Quoted(given_) + " is refused: it " + fault;
}

RecordPathVerdict RecordPathConfiner::operator()(std::string_view expanded) const {
    const MultiByteText& mb = mb_;
    if (mb.Find(expanded, '\\') == std::string_view::npos) {
        RecordPathVerdict bare = BareName(expanded, given_, long_path_, mb);
        if (!bare.refusal.empty())
            bare.refusal += "; the entry is dropped";
        return bare;
    }
    // A folder is no file of the channel, whatever its name.
    if (mb.FindLast(expanded, '\\') == expanded.size() - 1)
        return {{}, "names a folder; the entry is dropped"};

    std::string fault;
    std::optional<std::string> refusal;
    const auto plain = NormalizeFullPath(expanded, mb, &fault);
    if (!plain) {
        refusal = std::move(fault);
    } else if (!channel_) {
        refusal = "cannot be confined: " + channel_fault_;
    } else {
        const auto folder = LongPlainFolder(FullPathFolder(*plain, mb), long_path_, mb, &fault);
        if (!folder || !SameFullPath(*folder, *channel_, mb))
            refusal = "lies outside " + Quoted(given_);
    }
    if (!refusal) {
        RecordPathVerdict kept = BareName(FullPathName(*plain, mb), given_, long_path_, mb);
        if (!kept.refusal.empty())
            return {{}, kept.refusal + "; the entry is dropped"};
        kept.path = given_ + "\\" + kept.path;
        return kept;
    }
    RecordPathVerdict fallback = BareName(FullPathName(expanded, mb), given_, long_path_, mb);
    if (fallback.path.empty())
        return {{}, *refusal + "; the entry is dropped"};
    fallback.refusal =
        *refusal + "; " + Quoted(fallback.path) + " in " + Quoted(given_) + " is used instead";
    return fallback;
}

RecordPathVerdict ConfineRecordPath(std::string_view expanded, std::string_view channel_folder,
                                    const LongPathOf& long_path, const MultiByteText& mb) {
    return RecordPathConfiner(channel_folder, long_path, mb)(expanded);
}

}  // namespace olvex
