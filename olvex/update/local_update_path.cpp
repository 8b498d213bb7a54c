/*
 * Confines a path line of the update record to the channel's folder. The constructor strips
 * trailing backslashes from the channel folder and looks up its long plain form once. The call
 * operator sorts each line into one of three results: a bare name, a full path inside that folder,
 * or a refused path. Bare names, and the last part of full paths, go through BareName, which
 * checks the name and maps a short alias to its long name through long_path. A refused full path
 * falls back to its bare last part, with the refusal kept in refused.
 */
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
    if (const auto plain = CheckPlainFileName(name, mb); !plain)
        return win::Refuse(Quoted(name) + " " + std::string(plain.reason()));
    // The record trims its lines: such a name would not read back.
    if (name.front() == ' ')
        return win::Refuse(Quoted(name) + " begins with a blank");
    // With a lookup, a name that exists in the folder becomes the last part of its long path, e.g.
    // "qzsrin~1.dat" gives "qzsrindex.dat"; a name not found is kept as written.
    if (long_path) {
        if (const auto stored = long_path(folder + "\\" + std::string(name)))
            return RecordPath{std::string(FullPathName(*stored, mb)), {}};
    }
    return RecordPath{std::string(name), {}};
}

// A folder in its long plain form: a folder that is not there cannot be
// the channel's.
PathVerdict LongPlainFolder(std::string_view folder, const LongPathOf& long_path,
                            const MultiByteText& mb) {
    auto plain = NormalizeFullPath(folder, mb);
    // Without a lookup the normalized text is the folder; a failed normalization passes its reason
    // on unchanged.
    if (!plain || !long_path)
        return plain;
    const auto found = long_path(*plain);
    if (!found)
        return win::Refuse("does not exist");
    // Normalized again so the looked-up form compares on the same terms as channel_ in
    // SameFullPath.
    return NormalizeFullPath(*found, mb);
}

}  // namespace

RecordPathConfiner::RecordPathConfiner(std::string_view channel_folder, LongPathOf long_path,
                                       const MultiByteText& mb)
    : given_(channel_folder), long_path_(std::move(long_path)), mb_(mb) {
    // Stripped so that given_ + "\\" + name never doubles the separator; size() > 1 keeps a lone
    // backslash. E.g. "C:\\Program Files\\Kelvan\\core\\" becomes "...\\core".
    while (given_.size() > 1 && mb_.FindLast(given_, '\\') == given_.size() - 1)
        given_.pop_back();
    const PathVerdict channel = LongPlainFolder(given_, long_path_, mb_);
    if (channel)
        channel_ = *channel;
    else
        channel_fault_ =
            "the channel's folder " + Quoted(given_) + " is refused: it " + channel.reason();
}

RecordPathVerdict RecordPathConfiner::operator()(std::string_view expanded) const {
    const MultiByteText& mb = mb_;
    // No backslash means a bare name: it is checked as a name alone, never compared with channel_,
    // so a faulty channel folder does not touch it.
    if (mb.Find(expanded, '\\') == std::string_view::npos) {
        RecordPathVerdict bare = BareName(expanded, given_, long_path_, mb);
        if (!bare)
            return win::Refuse(bare.reason() + "; the entry is dropped");
        return bare;
    }
    // A folder is no file of the channel, whatever its name.
    if (mb.FindLast(expanded, '\\') == expanded.size() - 1)
        return win::Refuse("names a folder; the entry is dropped");

    // refusal stays empty only when the path normalizes, the channel has a folder and the file's
    // folder is that folder; the first failing check gives the reason.
    std::optional<std::string> refusal;
    const PathVerdict plain = NormalizeFullPath(expanded, mb);
    if (!plain) {
        refusal = plain.reason();
    } else if (!channel_) {
        refusal = "cannot be confined: " + channel_fault_;
    } else {
        // The file's folder is looked up in long form, so a short alias such as
        // "c:\\progra~1\\kelvan\\core" matches channel_; a folder that does not exist is reported
        // as lying outside.
        const auto folder = LongPlainFolder(FullPathFolder(*plain, mb), long_path_, mb);
        if (!folder || !SameFullPath(*folder, *channel_, mb))
            refusal = "lies outside " + Quoted(given_);
    }
    if (!refusal) {
        RecordPathVerdict kept = BareName(FullPathName(*plain, mb), given_, long_path_, mb);
        if (!kept)
            return win::Refuse(kept.reason() + "; the entry is dropped");
        // The kept path is rebuilt on given_, e.g. "C:\\Program Files\\Kelvan\\core" + "\\" +
        // "qzfile.dat".
        kept->path = given_ + "\\" + kept->path;
        return kept;
    }
    // The fallback is the line's last part as written, e.g. "c:\\windows\\qzinfo.dat" gives
    // "qzinfo.dat"; if that is no plain name, the entry is dropped with the full-path refusal as
    // its reason.
    RecordPathVerdict fallback = BareName(FullPathName(expanded, mb), given_, long_path_, mb);
    if (!fallback)
        return win::Refuse(*refusal + "; the entry is dropped");
    fallback->refused =
        *refusal + "; " + Quoted(fallback->path) + " in " + Quoted(given_) + " is used instead";
    return fallback;
}

RecordPathVerdict ConfineRecordPath(std::string_view expanded, std::string_view channel_folder,
                                    const LongPathOf& long_path, const MultiByteText& mb) {
    // A fresh confiner looks the channel folder up on every call; a reader of many lines keeps one
    // RecordPathConfiner instead.
    return RecordPathConfiner(channel_folder, long_path, mb)(expanded);
}

}  // namespace olvex
