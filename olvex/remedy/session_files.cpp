/*
 * Converts between the archives' code-page and UTF-8 texts and the system's UTF-16 ones, and puts
 * a quarantined file back under a real name the code page cannot write.
 * SessionEntryUnicodeCommentOf records such a name beside a file's comment; on restore RealPlaceOf
 * checks that name against the code-page target, and ExtractToRealPlace writes the entry there
 * through a staged file and a rename that never replaces an existing file. The rest serves session
 * archives: their read budget, a session's name, temporary REGEDIT4 files and the check of
 * registry text against its key.
 */
#include "olvex/remedy/session_files.h"

#include <windows.h>

#include <array>
#include <limits>
#include <vector>

#include "olvex/core/system_path_name.h"
#include "olvex/remedy/regedit4.h"
#include "olvex/remedy/session_archive.h"
#include "win/ansi_text.h"

namespace olvex {
namespace {

// Asks MultiByteToWideChar for the length first, then converts into a string of that length; empty
// input or a failed conversion gives an empty string.
std::wstring Converted(UINT code_page, std::string_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
    return wide;
}

// True for anything with attributes, a folder as well as a file.
bool IsThere(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes the missing folders above the last name of path, each under its
// real name.
void CreateRealParentFolders(const std::wstring& path) {
    // The search starts at index 3 to pass the separator after a drive: for "C:\A\B\f.txt" the
    // folders tried are "C:\A" then "C:\A\B", parent before child, and the last name is never
    // made.
    for (std::size_t slash = path.find(L'\\', 3); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1)) {
        const std::wstring folder = path.substr(0, slash);
        if (!IsThere(folder))
            CreateDirectoryW(folder.c_str(), nullptr);
    }
}

}  // namespace

std::wstring WideOfUtf8(std::string_view text) {
    return Converted(CP_UTF8, text);
}

// Same two-step length-then-convert pattern as Converted, from UTF-16 to UTF-8.
std::string Utf8Of(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string SessionEntryUnicodeCommentOf(const std::string& comment, const std::string& file) {
    // A generated short name always holds a '~': a path without one is its
    // own real name, and costs no question to the file system.
    if (file.find('~') == std::string::npos)
        return {};
    // When the real name converts exactly, the comment already names it and no field is written.
    const std::wstring real = RealPathName(file);
    if (win::ToAnsiExactly(real))
        return {};
    // The comment is read as code-page text and turned into UTF-8 before the real name goes into
    // its File pair; a comment with no File pair gives nullopt, returned as an empty string.
    return SessionEntryUnicodeComment(Utf8Of(Converted(CP_ACP, comment)), Utf8Of(real))
        .value_or(std::string());
}

namespace {

template <class Text>
std::vector<Text> PartsOf(const Text& path) {
    std::vector<Text> parts;
    std::size_t start = 0;
    // "C:\P\a.exe" gives "C:", "P", "a.exe"; a trailing backslash leaves an empty last part, and
    // an empty path gives one empty part.
    for (std::size_t slash = path.find('\\'); slash != Text::npos; slash = path.find('\\', start)) {
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.push_back(path.substr(start));
    return parts;
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // The invariant locale keeps the comparison independent of the user's language.
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

std::wstring RealPlaceOf(const std::string& target, const std::string& real_target) {
    const std::wstring real = WideOfUtf8(real_target);
    if (real.empty())
        return {};
    // The target with its existing folders spelled out.
    const auto spelled = PartsOf(RealPathName(target));
    // All three must split into the same number of parts, which refuses a relative real name:
    // "..\..\evil.exe" has three parts against the four of "C:\P\3E9D~1\a.exe".
    const auto written = PartsOf(Converted(CP_ACP, target));
    const auto wanted = PartsOf(real);
    if (spelled.size() != wanted.size() || written.size() != wanted.size())
        return {};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (SameNameIgnoringCase(spelled[i], wanted[i]))
            continue;
        // A short name of a place not there (any more): it can only stand
        // for a name the code page cannot write.
        const bool unverifiable = spelled[i] == written[i] &&
                                  written[i].find(L'~') != std::wstring::npos &&
                                  !win::ToAnsiExactly(wanted[i]);
        if (!unverifiable)
            return {};
    }
    return real;
}

ZipError ExtractToRealPlace(ZipReader& reader, std::size_t entry, const std::wstring& real) {
    // A file already at the place refuses the restore before any folder is made.
    if (IsThere(real))
        return ZipError::kFileExists;
    CreateRealParentFolders(real);
    // The folder now exists under its real name; the engine's name of it
    // (its short form where need be) opens it.
    const std::wstring folder = real.substr(0, real.find_last_of(L'\\'));
    const SystemName engine_folder = EngineSystemPath(folder);
    if (!engine_folder)
        return ZipError::kWriteFailed;
    // The process id and entry index make the staged name particular to this run and entry; it
    // sits in the target folder so the rename stays within that folder.
    const std::string staged = *engine_folder + "\\~olvex-restore-" +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(entry) +
                               ".tmp";
    DeleteFileA(staged.c_str());  // one an earlier run ended in the middle left
    if (const auto e = reader.ExtractEntry(entry, staged); e != ZipError::kNone)
        return e;
    // With flags 0 MoveFileExW does not replace a file, so one that appeared since the check is
    // reported as kFileExists; on any failure the staged copy is deleted.
    if (MoveFileExW(Converted(CP_ACP, staged).c_str(), real.c_str(), 0))
        return ZipError::kNone;
    const DWORD failure = GetLastError();
    DeleteFileA(staged.c_str());
    return failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS ? ZipError::kFileExists
                                                                           : ZipError::kWriteFailed;
}

ZipBudget SessionBudget() {
    ZipBudget budget;
    // 64u << 20 is 64 MiB of central directory; an entry may reach 0xFFFFFFFF bytes, and the total
    // is unbounded.
    budget.max_directory_bytes = 64u << 20;
    budget.max_entry_bytes = 0xFFFFFFFFu;
    budget.max_total_bytes = std::numeric_limits<std::uint64_t>::max();
    return budget;
}

std::string SessionNameOf(const std::string& archive) {
    const auto slash = archive.find_last_of('\\');
    std::string name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    // Drops the last four characters, the ".zip": "C:\Q\20051231120000.zip" gives
    // "20051231120000". The extension is not checked; a name of four characters or fewer is kept
    // whole.
    if (name.size() > 4)
        name.resize(name.size() - 4);
    return name;
}

TemporaryRegistryFile::TemporaryRegistryFile(const std::string& folder) {
    std::array<char, MAX_PATH + 1> name{};
    // With a unique number of 0, GetTempFileNameA picks a free name and creates the empty file; on
    // failure path_ stays empty and the destructor deletes nothing.
    if (GetTempFileNameA(folder.c_str(), kTemporaryRegistryFilePrefix, 0, name.data()))
        path_ = name.data();
}

TemporaryRegistryFile::~TemporaryRegistryFile() {
    if (!path_.empty())
        DeleteFileA(path_.c_str());
}

MountedHives MountHiveOf(const std::string& key_text) {
    MountedHives hives;
    std::string mount_name;
    // Only a Key text from which a mount name can be extracted loads a user hive; any other gives
    // an empty MountedHives.
    if (ExtractHiveMountName(key_text, mount_name))
        EnsureUserHiveLoaded(mount_name, hives);
    return hives;
}

std::optional<std::string> RegistryTextRefusal(const std::vector<std::uint8_t>& text,
                                               const std::string& key_text,
                                               const MultiByteText& mb) {
    const auto parsed = ParseRegedit4(std::string(text.begin(), text.end()));
    // Text that does not parse is refused with the parser's line and error; text that parses is
    // still refused when any of its keys leaves key_text.
    if (!parsed.ok)
        return "its registry data cannot be read back (line " + std::to_string(parsed.line) + ": " +
               parsed.error + ")";
    if (!RegistryContainerStaysUnder(parsed, key_text, mb))
        return "its registry data do not belong to " + key_text;
    return std::nullopt;
}

}  // namespace olvex
