// Where a path line of the local update database ("lfinfo.dat") may lead.
// The record is a file on disk like any other: whoever can write it could
// otherwise steer an update's writes (and the replacement journal it obeys)
// into any folder. So a path it names is used only when it names a file of
// the update channel's own folder; anything else is refused, and the entry
// falls back to the default place, the bare file name in that folder, so
// the version it records still counts for the channel's file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "olvex/core/multibyte_text.h"
#include "win/verdict.h"

namespace olvex {

// The full long form of an existing path (file or folder) as the system names
// it: every short 8.3 element in its long form. Nullopt when nothing is
// there or it cannot be told (GetFullPathName and GetLongPathName on Windows).
using LongPathOf = std::function<std::optional<std::string>(const std::string& path)>;

// A path line as the record keeps it.
struct RecordPath {
    // The file's full path in the channel's folder, or a bare file name (the
    // default place in that folder).
    std::string path;
    // Empty when the line was taken as it is (up to its long form); when it
    // named another place, the rule it broke and what is used instead.
    std::string refused;
    bool operator==(const RecordPath&) const = default;
};

// Refused: the entry is dropped, since nothing in the line names a file
// (the reason says which rule the line broke).
using RecordPathVerdict = win::Verdict<RecordPath>;

// The rule, applied to a path line after its environment expansion:
// - a text without a backslash is a bare file name: it must be a plain file
//   name (plain_file_name.h), and a short alias of a file of the folder is
//   kept in its long form;
// - any other text must be a full path "X:\part\...\name" by the engine's
//   full-path rule (olvex/core/full_path.h): no network or device path
//   ("\\server", "\\?\", "\\.\"), no relative, rooted or drive-relative
//   path ("C:name"), every name as written a plain file name (no stream
//   ":", device or control character); empty parts and "." steps are passed
//   over and ".." steps taken as Windows takes them, one above the drive's
//   root refused, and the folder is judged where they lead;
// - its folder, in long form, must be the channel's folder itself (in long
//   form, without regard to case): not a folder above, beside or below it;
// - the file is kept under its long name when it exists.
// A refused full path falls back to its last part when that is a plain file
// name, checked as a bare name; otherwise the entry is dropped.
RecordPathVerdict ConfineRecordPath(std::string_view expanded, std::string_view channel_folder,
                                    const LongPathOf& long_path, const MultiByteText& mb);

// The rule for one channel's folder, whose long form is looked up once, when
// it is made: a reader of the record applies it to every line. A channel's
// folder that is refused or not there confines nothing: every full path is
// refused, and says why.
class RecordPathConfiner {
  public:
    RecordPathConfiner(std::string_view channel_folder, LongPathOf long_path,
                       const MultiByteText& mb);
    RecordPathVerdict operator()(std::string_view expanded) const;

  private:
    std::string given_;  // the channel's folder as given, no trailing backslash
    LongPathOf long_path_;
    MultiByteText mb_;
    std::optional<std::string> channel_;  // its long plain form
    std::string channel_fault_;           // why there is none
};

}  // namespace olvex
