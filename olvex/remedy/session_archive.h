// The quarantine's session archives: one password-protected zip archive per
// cleaning run, "<quarantine folder>\<session name>.zip", one entry per file
// removed, each entry's comment the location it came from. This is the
// portable half: names, comments, and what a restore will do with each entry
// of an archive, decided before anything is written.
//
// An archive is read as untrusted bytes: an entry comment decides where the
// entry is written back, so every target is checked, and a registry entry
// may only hold the key its comment names and the keys below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/multibyte_text.h"
#include "olvex/remedy/regedit4.h"
#include "olvex/zip/zip_reader.h"

namespace olvex {

// The same for every session archive.
inline constexpr char kSessionPassword[] = "RWMTKQ8";

// "<folder>\<session name>.zip".
std::string SessionArchivePath(std::string_view quarantine_folder, std::string_view session_name);

// The comment of an entry added for a location: " PestId "<id>" " and the
// location; when the location has no non-empty File attribute, the added
// file's path goes in front as " File "<path>"".
std::string SessionEntryComment(std::int32_t pest_id, std::string_view location,
                                std::string_view added_file, const MultiByteText& mb);

// The Unicode form of an entry's comment, for a file whose real name the
// code page cannot write (the comment itself names it by its short form, as
// older builds read it): the comment in UTF-8 with its first File value's
// file part replaced by the real path, in UTF-8. Stored beside the comment
// (ZipNewEntry::unicode_comment); nullopt when it cannot be written.
std::optional<std::string> SessionEntryUnicodeComment(std::string_view comment_utf8,
                                                      std::string_view real_file_utf8);

// Registry data go into and come out of an archive through a temporary
// REGEDIT4 file the system names in the quarantine folder: "reg", one to
// four hexadecimal digits, ".tmp".
inline constexpr char kTemporaryRegistryFilePrefix[] = "reg";
// Whether a file name (no folder) is such a name, in any case.
bool IsTemporaryRegistryFileName(std::string_view name);

// The entry name of the next entry: the number of entries before it.
inline std::string SessionEntryName(std::size_t entries_before) {
    return std::to_string(entries_before);
}

// What a restore does with one entry.
struct SessionRestoreStep {
    enum class Kind {
        kRegistry,  // registry data for the key: imported with the registry editor
        kFile,      // a file: written back to target unless something is there already
        kRefused,   // nothing may be done with it; reason says why
    };
    Kind kind = Kind::kRefused;
    std::size_t entry = 0;
    std::string key;  // kRegistry: the location's Key text
    // kRegistry: the location's value attribute, when it names one value of
    // the key (empty: the key's default value); none: the whole key.
    std::optional<std::string> value;
    // kRegistry: the location names that value with the data the removal
    // took out (a hijacked setting, set back to a harmless text rather than
    // deleted): the restore replaces what the value holds now. Any other
    // value the registry already holds stays as it is.
    bool replaces = false;
    std::string target;  // kFile: where the file goes
    // kFile: where the file really goes, in UTF-8, when the entry's Unicode
    // comment names it (its real name has no code-page form); empty:
    // target.
    std::string real_target;
    std::string reason;  // kRefused
};

// What a restore does with the entry of that index and comment. File
// targets must be absolute local paths (CheckRestoreTarget). The same rules
// decide, before anything is kept and removed, whether a kept item could ever
// come back.
// unicode_comment: the entry's comment in UTF-8, when it has one.
SessionRestoreStep PlanSessionEntry(std::size_t entry, std::string_view comment,
                                    const MultiByteText& mb, std::string_view unicode_comment = {});

// The steps for every entry of an opened archive, last entry first.
std::vector<SessionRestoreStep> PlanSessionRestore(const ZipReader& archive,
                                                   const MultiByteText& mb);

// A Key text ("hkey_current_user \Software\X"): the root word before the
// first blank, the path after it less one leading backslash.
struct RegistryKeyText {
    std::string root_word;
    std::string path;
};
std::optional<RegistryKeyText> SplitRegistryKeyText(std::string_view key_text,
                                                    const MultiByteText& mb);

// The first key of a REGEDIT4 text that is neither the key of key_text nor
// below it (root names and paths compared without regard to ASCII case), as
// its key line gives it; nullopt when every key stays under key_text. An
// empty text (no keys) stays; a key_text that names no key keeps nothing.
std::optional<std::string> RegistryKeyOutside(const Regedit4Parse& container,
                                              std::string_view key_text, const MultiByteText& mb);

// For an entry that names one value of its key: the first key or value of
// its REGEDIT4 text that is not that key or that value (names compared
// without regard to ASCII case), as "<key line>" or "<key line>\<value>";
// nullopt when the text holds nothing else. A restore shows the user the
// value, so it writes nothing more.
std::optional<std::string> RegistryBeyondValue(const Regedit4Parse& container,
                                               std::string_view key_text,
                                               std::string_view value_name,
                                               const MultiByteText& mb);

// Whether every key of a REGEDIT4 text is the key of key_text or below it.
inline bool RegistryContainerStaysUnder(const Regedit4Parse& container, std::string_view key_text,
                                        const MultiByteText& mb) {
    return !RegistryKeyOutside(container, key_text, mb);
}

}  // namespace olvex
