// What the session code (quarantine_sessions.cpp, session_restore.cpp)
// shares: how its own archives are read, a session's name from its archive,
// the temporary REGEDIT4 files it keeps registry data in on the way into
// and out of an archive, and the check that such data stays under its key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/multibyte_text.h"
#include "olvex/scan/user_hives.h"
#include "olvex/zip/zip_reader.h"

namespace olvex {

// Our own archives are read without the limits meant for archives found on
// the disk: the writer keeps each below 4 GiB and 65535 entries.
ZipBudget SessionBudget();

// The session's name for an archive "<folder>\<name>.zip".
std::string SessionNameOf(const std::string& archive);

// A temporary REGEDIT4 file "reg<n>.tmp" made by the system in the
// quarantine folder, removed when done. A run that is ended while it holds
// one leaves it behind: the next restore removes it.
class TemporaryRegistryFile {
  public:
    explicit TemporaryRegistryFile(const std::string& folder);
    ~TemporaryRegistryFile();
    TemporaryRegistryFile(const TemporaryRegistryFile&) = delete;
    TemporaryRegistryFile& operator=(const TemporaryRegistryFile&) = delete;
    // Empty when none could be made.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// A file's comment in UTF-8 for its entry, when its real name has no exact
// code-page form and the comment names it by its short form: the comment
// with the real name in its File pair (SessionEntryUnicodeComment). Empty
// for a name that converts exactly, which is stored exactly as before.
std::string SessionEntryUnicodeCommentOf(const std::string& comment, const std::string& file);

// The real place an entry's Unicode comment gives (real_target, UTF-8), when
// it is the place its code-page target names: every name the code page
// writes is that name, every other one is a short name in the target, and
// where the target's folders exist they are the real ones. Empty otherwise
// (a forged or stale name): the entry then comes back by its target, the
// place a restore's question showed.
std::wstring RealPlaceOf(const std::string& target, const std::string& real_target);

// Writes an entry back to its real (UTF-16) place: its missing folders are
// made under their real names, the entry is extracted beside it under a
// name of our own and renamed into place, never over a file that is there.
ZipError ExtractToRealPlace(ZipReader& reader, std::size_t entry, const std::wstring& real);

// UTF-8 texts of the archives and the system's UTF-16 ones.
std::wstring WideOfUtf8(std::string_view text);
std::string Utf8Of(std::wstring_view text);

// Mounts the user hive a Key text names below HKEY_USERS, for one call.
MountedHives MountHiveOf(const std::string& key_text);

// Why registry data as written would not be imported back under its key
// (text that is no REGEDIT4 we read, or a key outside key_text); nullopt
// when it would.
std::optional<std::string> RegistryTextRefusal(const std::vector<std::uint8_t>& text,
                                               const std::string& key_text,
                                               const MultiByteText& mb);

}  // namespace olvex
