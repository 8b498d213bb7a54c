/*
 * Carries out the steps the exterminator asks of one location: ending a process by id, deleting a
 * folder tree or a file (at the next restart when it cannot go now), taking a file's Winsock
 * providers out of the catalogue, and deleting registry keys or deleting and resetting values. A
 * PestRemoval holds the reboot mover and builds its other state on first use and keeps it for its
 * life: the protected folders, the process terminator, the Winsock catalogue and the set of file
 * types. Refusal is meant to run before DeleteFolder, RemoveFile or DeleteRegistry, which each
 * also check their own refusal. g_catalogue_override lets a ScopedWinsockCatalogue put in a test
 * catalogue.
 */
#include "olvex/remedy/pest_removal.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <userenv.h>

#include <array>
#include <atomic>
#include <limits>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/full_long_path.h"
#include "olvex/core/leading_decimal.h"
#include "olvex/core/special_folders.h"
#include "olvex/core/system_path_name.h"
#include "olvex/remedy/folder_entries.h"
#include "olvex/remedy/protected_places.h"
#include "olvex/remedy/quarantine_paths.h"
#include "olvex/remedy/registry_container.h"
#include "olvex/scan/process_inventory.h"
#include "olvex/scan/user_hives.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Ten seconds after TerminateProcess; EndPestProcess reports kEnded whether or not the process has
// exited by then.
constexpr DWORD kExitWaitMs = 10000;

// Null means the system catalogue is built. It is read when a PestRemoval first needs a catalogue,
// so a removal that has already built its catalogue keeps it.
std::atomic<WinsockCatalogue*> g_catalogue_override{nullptr};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A path on a drive ("C:\...") or a share ("\\server\share\...").
bool IsAbsolutePath(std::string_view path) {
    // Examples: "C:/x" and "\\srv\share" are absolute. "C:x" is not, and neither are the "\\?\"
    // and "\\.\" forms.
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && IsSeparator(path[2]);
    return drive || (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                     path[2] != '?' && path[2] != '.');
}

DWORD Attributes(const std::string& path) {
    return GetFileAttributesA(path.c_str());
}

bool IsGoneError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Only a not-found error counts as gone; an unreadable path, such as one that gives access denied,
// counts as present.
bool PathIsThere(const std::string& path) {
    if (Attributes(path) != INVALID_FILE_ATTRIBUTES)
        return true;
    return !IsGoneError(GetLastError());
}

// A missing or empty folder adds nothing; otherwise the full long form is added where FullLongPath
// gives one, else the text as given.
void AddFolder(std::vector<std::string>& folders, const std::optional<std::string>& folder) {
    if (folder && !folder->empty())
        folders.push_back(FullLongPath(*folder).value_or(*folder));
}

std::optional<std::string> ProfilesDirectory() {
    std::array<char, MAX_PATH + 1> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    // Any failure of the call, such as a path longer than the buffer, gives nullopt, and the list
    // then lacks this folder.
    if (!GetProfilesDirectoryA(buffer.data(), &size))
        return std::nullopt;
    return std::string(buffer.data());
}

std::optional<std::string> AllUsersProfile() {
    std::array<char, MAX_PATH + 1> buffer{};
    DWORD size = static_cast<DWORD>(buffer.size());
    if (!GetAllUsersProfileDirectoryA(buffer.data(), &size))
        return std::nullopt;
    return std::string(buffer.data());
}

// Asks for fewer rights at each step, and only after ERROR_ACCESS_DENIED. Any other error returns
// at once with the last error intact for EndPestProcess to read. can_query ends false once the
// rights to query were refused.
HANDLE OpenForEnding(DWORD id, bool& can_query) {
    can_query = true;
    HANDLE process = OpenProcess(
        PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process || GetLastError() != ERROR_ACCESS_DENIED)
        return process;
    can_query = false;
    process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (process || GetLastError() != ERROR_ACCESS_DENIED)
        return process;
    return OpenProcess(PROCESS_TERMINATE, FALSE, id);
}

struct RootWord {
    const char* word;
    HKEY root;
};
// RootOf compares exactly, so the key text must carry these lowercase words in full.
const std::array<RootWord, 4> kRootWords = {{
    {"hkey_local_machine", HKEY_LOCAL_MACHINE},
    {"hkey_current_user", HKEY_CURRENT_USER},
    {"hkey_classes_root", HKEY_CLASSES_ROOT},
    {"hkey_users", HKEY_USERS},
}};

std::optional<HKEY> RootOf(std::string_view word) {
    for (const auto& root : kRootWords) {
        if (word == root.word)
            return root.root;
    }
    return std::nullopt;
}

// Root word and path of a Key text; the path loses one leading backslash.
struct KeyParts {
    std::string word;
    HKEY root = nullptr;
    std::string path;
};

// Example: "hkey_current_user \Software\X" gives the word "hkey_current_user" and the path
// "Software\X". A text without a blank, or with an unknown word, gives nullopt.
std::optional<KeyParts> SplitKey(const std::string& key_text, const MultiByteText& mb) {
    const auto blank = mb.Find(key_text, ' ');
    if (blank == std::string::npos)
        return std::nullopt;
    KeyParts parts;
    parts.word = key_text.substr(0, blank);
    const auto root = RootOf(parts.word);
    if (!root)
        return std::nullopt;
    parts.root = *root;
    parts.path = key_text.substr(blank + 1);
    if (!parts.path.empty() && parts.path.front() == '\\')
        parts.path.erase(0, 1);
    return parts;
}

// A text that cannot be split or names only a root counts as present. An open error other than not
// found counts as present too. A value counts as gone only when the query says not found, so
// ERROR_MORE_DATA for data over 4096 bytes still means present.
bool IsKeyPresent(const std::string& key_text, const std::optional<std::string>& value,
                  const MultiByteText& mb) {
    const auto key = SplitKey(key_text, mb);
    if (!key || key->path.empty())
        return true;
    win::UniqueKey opened;
    const LONG status =
        RegOpenKeyExA(key->root, key->path.c_str(), 0, KEY_QUERY_VALUE, opened.put());
    if (status != ERROR_SUCCESS)
        return status != ERROR_FILE_NOT_FOUND;
    if (!value)
        return true;
    std::array<BYTE, 4096> data{};
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG read =
        RegQueryValueExA(opened.get(), value->c_str(), nullptr, &type, data.data(), &size);
    return read != ERROR_FILE_NOT_FOUND;
}

// The file types that the extension keys of the classes name (".txt" gives
// "txtfile"), lowered: class keys that Windows and every program rely on.
std::unordered_set<std::string> FileTypesOfExtensions(const MultiByteText& mb) {
    std::unordered_set<std::string> types;
    std::array<char, 1024> name{};
    // Goes by index through the subkeys of the classes, takes only those that begin with '.', and
    // reads each one's default value; an empty default adds nothing.
    for (DWORD i = 0; RegEnumKeyA(HKEY_CLASSES_ROOT, i, name.data(),
                                  static_cast<DWORD>(name.size())) == ERROR_SUCCESS;
         ++i) {
        if (name[0] != '.')
            continue;
        std::array<char, 1024> type{};
        LONG size = static_cast<LONG>(type.size());
        if (RegQueryValueA(HKEY_CLASSES_ROOT, name.data(), type.data(), &size) == ERROR_SUCCESS &&
            type[0] != '\0')
            types.insert(mb.Lower(std::string(type.data())));
    }
    return types;
}

}  // namespace

// The exchange keeps the catalogue that was in place before, so nested scopes restore in reverse
// order.
ScopedWinsockCatalogue::ScopedWinsockCatalogue(WinsockCatalogue& catalogue)
    : previous_(g_catalogue_override.exchange(&catalogue)) {}

ScopedWinsockCatalogue::~ScopedWinsockCatalogue() {
    g_catalogue_override.store(previous_);
}

std::vector<std::string> ProtectedFolders() {
    const auto& folders = TheSpecialFolders();
    std::vector<std::string> kept;
    AddFolder(kept, folders.WindowsFolder());
    AddFolder(kept, folders.SystemFolder());
    AddFolder(kept, folders.ShellFolder(CSIDL_PROGRAM_FILES));
    AddFolder(kept, folders.ShellFolder(CSIDL_PROGRAM_FILES_COMMON));
    AddFolder(kept, folders.ShellFolder(CSIDL_PROFILE));
    AddFolder(kept, ProfilesDirectory());
    AddFolder(kept, AllUsersProfile());
    // Adds each user's profile folder as GetUserProfileFolders reports it.
    for (const auto& [sid, folder] : GetUserProfileFolders())
        AddFolder(kept, folder);
    return kept;
}

bool IsLocationPresent(const Location& location, const MultiByteText& mb) {
    // Only the first attribute present decides, in the order Folder, File, Key; a File value is
    // cut to its file part first.
    if (const auto folder = location.GetAttributeValue(kAttrFolder))
        return PathIsThere(*folder);
    if (const auto file = location.GetAttributeValue(kAttrFile))
        return PathIsThere(FilePartOfFileValue(*file, mb));
    if (const auto key = location.GetAttributeValue(kAttrKey))
        return IsKeyPresent(*key, location.GetAttributeValue(kAttrValue), mb);
    return true;
}

PestRemoval::PestRemoval(CRebootFileMover& mover, bool special)
    : mover_(mover), special_(special), mb_(AnsiCodePageText()) {}

PestRemoval::~PestRemoval() = default;

const std::vector<std::string>& PestRemoval::Protected() {
    // Built once for each PestRemoval and reused by every later folder check.
    if (!protected_)
        protected_ = ProtectedFolders();
    return *protected_;
}

ProcessEnd EndPestProcess(DWORD process_id, const std::optional<std::string>& image) {
    // Ending the caller would end the client that asked.
    if (process_id == GetCurrentProcessId())
        return ProcessEnd::kRefused;
    bool can_query = false;
    win::UniqueHandle process(OpenForEnding(process_id, can_query));
    // OpenProcess reports ERROR_INVALID_PARAMETER for an id that no process has; any other failure
    // means the process is there but could not be opened.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER ? ProcessEnd::kNoSuchProcess
                                                         : ProcessEnd::kNotOpened;
    // A process that has ended but is still held open by someone is no pest
    // any more.
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        return ProcessEnd::kNoSuchProcess;
    // The image path can be read only with the query rights. Without them, the image check and the
    // critical check are skipped and the process is ended.
    const std::wstring running =
        can_query ? ProcessInventory::Instance().ImagePath(process.get()) : std::wstring();
    if (!running.empty()) {
        // The pest has ended and its id went to another program.
        if (image && !image->empty() && PlaceKeyOfSystemPath(running) != PlaceKey(*image))
            return ProcessEnd::kOtherImage;
        const auto named = EngineSystemPath(running);
        // The critical check needs both the engine's name for the running image and the system
        // folder; without either, the process is ended.
        if (const auto system = TheSpecialFolders().SystemFolder();
            named && system && IsCriticalSystemImage(*named, *system))
            return ProcessEnd::kRefused;
    }
    if (!TerminateProcess(process.get(), 0))
        return ProcessEnd::kNotEnded;
    WaitForSingleObject(process.get(), kExitWaitMs);
    return ProcessEnd::kEnded;
}

bool PestRemoval::TerminateProcessId(const std::string& id_text,
                                     const std::optional<std::string>& image) {
    // The id is the leading decimal of the text, bounded to the range of a DWORD.
    const auto id = static_cast<DWORD>(
        ParseLeadingDecimal(id_text, 0, std::numeric_limits<std::uint32_t>::max()));
    // Ended, gone, or running another image all count as success, since the pest no longer runs
    // under that id; refused, not opened and not ended count as failure.
    switch (EndPestProcess(id, image)) {
        case ProcessEnd::kEnded:
        case ProcessEnd::kNoSuchProcess:
        case ProcessEnd::kOtherImage:
            return true;
        default:
            return false;
    }
}

void PestRemoval::RemoveProvidersOf(const std::string& file,
                                    const std::optional<std::string>& short_name) {
    // The catalogue is built and enumerated on the first call only; every later file of this
    // removal works on the same catalog_.
    if (!catalog_) {
        WinsockCatalogue* catalogue = g_catalogue_override.load();
        if (!catalogue) {
            system_catalogue_ = MakeSystemWinsockCatalogue();
            catalogue = system_catalogue_.get();
        }
        catalog_ = std::make_unique<CWinsockCatalog>(*catalogue);
        catalog_->EnumerateProtocols();
        catalog_->EnumerateNameSpaceProviders();
    }
    catalog_->RemoveProvidersOfFile(file, short_name);
}

void PestRemoval::EndProcessesRunning(const std::string& file) {
    // A library is never a process's image.
    if (file.find(".dll") != std::string::npos)
        return;
    if (!terminator_)
        terminator_ = std::make_unique<CProcessTerminator>();
    terminator_->TerminateProcessesFromSnapshot(file);
}

PestRemoval::ItemEnd PestRemoval::DeleteTreeFile(const std::string& file,
                                                 const std::string& short_name) {
    // Read-only is cleared, the processes running the file are ended and its providers are removed
    // before the delete. A file already gone counts as removed; otherwise it is scheduled for the
    // next restart.
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EndProcessesRunning(file);
    RemoveProvidersOf(file, short_name);
    if (::DeleteFileA(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return ItemEnd::kRemoved;
    return mover_.DeleteFileAtReboot(file) ? ItemEnd::kScheduled : ItemEnd::kStayed;
}

bool PestRemoval::DeleteFolderTree(const std::string& folder,
                                   const std::unordered_set<std::string>* kept,
                                   std::size_t& stayed) {
    // Refuses roots such as "C:\" by their length; false means not gone.
    if (folder.size() < 4)
        return false;
    const DWORD attributes = Attributes(folder);
    // A folder that does not exist counts as gone.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // A junction or link: the link goes, what it points at stays.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveDirectoryA(folder.c_str()) || ::DeleteFileA(folder.c_str());
    // The listing's result is not checked: a folder that cannot be listed goes straight to the
    // RemoveDirectoryA below.
    ForEachFolderEntry(folder, [&](const FolderEntry& entry) {
        const std::string& path = entry.path;
        if (!entry.named) {
            ++stayed;  // no name to delete it by
        } else if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Only the link goes; what it points at is no part of the tree.
            const bool gone = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
                                  ? RemoveDirectoryA(path.c_str()) || ::DeleteFileA(path.c_str())
                                  : ::DeleteFileA(path.c_str()) != 0;
            if (!gone && !mover_.DeleteFileAtReboot(path))
                ++stayed;
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // below counts only the subfolder's own leftovers. Example: a subfolder whose one file
            // is in use gets that file scheduled, so below stays 0; the subfolder then fails to go
            // and is scheduled after its file, and below becomes 1 only if that scheduling fails
            // too.
            std::size_t below = 0;
            if (!DeleteFolderTree(path, kept, below) && below == 0 &&
                !mover_.DeleteFileAtReboot(path))
                ++below;  // an empty folder that would not go
            stayed += below;
        } else if (kept && !kept->contains(path)) {
            // Not in the session: it must not go without its copy.
            ++stayed;
        } else if (DeleteTreeFile(path, entry.short_name) == ItemEnd::kStayed) {
            ++stayed;
        }
    });
    // The result is only whether the folder itself went; stayed can be 0 while this is false, when
    // everything left is scheduled.
    return RemoveDirectoryA(folder.c_str()) != 0;
}

bool PestRemoval::RefusesFolder(const std::string& folder) {
    // The check uses the full long form, the same form AddFolder gives the protected list; a path
    // with no such form is checked as written.
    return CheckFolderRemoval(FullLongPath(folder).value_or(folder), Protected(), mb_) !=
           FolderVerdict::kAllowed;
}

bool PestRemoval::RefusesFile(const std::string& file) const {
    const DWORD attributes = Attributes(file);
    // A missing path passes as long as it is absolute; an existing folder is refused as a file.
    return !IsAbsolutePath(file) ||
           (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

bool PestRemoval::RefusesKey(const std::string& key_text) {
    const auto key = SplitKey(key_text, mb_);
    if (!key)
        return true;
    // A root-only key is not refused here; DeleteRegistry returns true for it without changing
    // anything.
    if (key->path.empty())
        return false;
    return IsProtectedRegistryKey(key->word, key->path, mb_, [&](std::string_view name) {
        // The set of file types is built only the first time IsProtectedRegistryKey asks about a
        // name.
        if (!file_types_)
            file_types_ = FileTypesOfExtensions(mb_);
        return file_types_->contains(std::string(name));
    });
}

std::optional<std::string> PestRemoval::Refusal(const Location& location) {
    // Checked in the order folder, file, key; the first refusal is the one returned.
    if (const auto folder = location.GetAttributeValue(kAttrFolder);
        folder && RefusesFolder(*folder))
        return "Error deleting folder " + *folder;
    if (const auto file = location.GetAttributeValue(kAttrFile);
        file && RefusesFile(FilePartOfFileValue(*file, mb_)))
        return "Error deleting file " + *file;
    if (const auto key = location.GetAttributeValue(kAttrKey); key) {
        const auto value = location.GetAttributeValue(kAttrValue);
        // A value is only ever reset or deleted; a whole key must not be a shared one.
        if (!SplitKey(*key, mb_) || ((!value || value->empty()) && RefusesKey(*key)))
            return "Error deleting registry key " + *key;
    }
    return std::nullopt;
}

PestRemoval::FolderOutcome PestRemoval::DeleteFolder(const std::string& folder,
                                                     const std::unordered_set<std::string>* kept) {
    FolderOutcome outcome;
    // A refused folder returns removed false and stayed 0.
    if (RefusesFolder(folder))
        return outcome;
    const DWORD attributes = Attributes(folder);
    // The folder's own attributes are reset before the walk, unless it is a link.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFolderTree(folder, kept, outcome.stayed)) {
        outcome.removed = true;
        return outcome;
    }
    // All that is left goes at the next restart, the folder after its
    // content; anything else left means the folder stays.
    if (outcome.stayed > 0 || !mover_.DeleteFileAtReboot(folder))
        return outcome;
    reboot_required_ = true;
    outcome.removed = true;
    return outcome;
}

bool PestRemoval::RemoveFile(const std::string& file) {
    if (RefusesFile(file))
        return false;
    const DWORD attributes = Attributes(file);
    // A link is only deleted as an entry: its attributes are kept, no process is ended and no
    // provider is removed.
    const bool link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (!link) {
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        EndProcessesRunning(file);
        // For a special pest the file's providers are left in the catalogue.
        if (!special_)
            RemoveProvidersOf(file);
    }
    // A path that is gone after the delete, for whatever reason, counts as success.
    if (::DeleteFileA(file.c_str()) || !PathIsThere(file))
        return true;
    // When no short form fits in 4096 characters, or none can be had, the result is false and
    // nothing is scheduled.
    std::vector<char> short_path(4096);
    const DWORD length =
        GetShortPathNameA(file.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    if (length == 0 || length >= short_path.size())
        return false;
    if (::DeleteFileA(short_path.data()) || !PathIsThere(file))
        return true;
    // Success here means deleted at the next restart, and the caller learns that from
    // RebootRequired.
    if (!mover_.DeleteFileAtReboot(file))
        return false;
    reboot_required_ = true;
    return true;
}

bool PestRemoval::DeleteRegistry(const std::string& key_text,
                                 const std::optional<std::string>& value,
                                 const std::optional<std::string>& data,
                                 const std::optional<std::string>& default_value) {
    const auto key = SplitKey(key_text, mb_);
    if (!key)
        return false;
    // A root-only key counts as done, with nothing changed.
    if (key->path.empty())
        return true;
    // With a value name, only that value is touched and the key itself is never deleted.
    if (value && !value->empty()) {
        win::UniqueKey opened;
        const LONG status =
            RegOpenKeyExA(key->root, key->path.c_str(), 0, KEY_SET_VALUE, opened.put());
        // A key that is missing means its value is already gone.
        if (status == ERROR_FILE_NOT_FOUND)
            return true;
        if (status != ERROR_SUCCESS)
            return false;
        if (data && !data->empty()) {
            // A hijacked setting goes back to a harmless text instead of vanishing.
            const std::string text =
                default_value && !default_value->empty() ? *default_value : std::string(" ");
            return RegSetValueExA(opened.get(), value->c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(text.data()),
                                  static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
        }
        // The delete's result is not checked, so this answers true even when the value was
        // missing.
        RegDeleteValueA(opened.get(), value->c_str());
        return true;
    }
    // Deleting a whole key repeats the refusal check. SHDeleteKeyA removes its subkeys too, and a
    // key that is already gone counts as success.
    if (RefusesKey(key_text))
        return false;
    const DWORD status = SHDeleteKeyA(key->root, key->path.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

void RemoveOrphanedWinsockProviders() {
    // Builds a catalogue of its own on every call, unless a test put one in place, and shares none
    // with any PestRemoval.
    std::unique_ptr<WinsockCatalogue> system;
    WinsockCatalogue* catalogue = g_catalogue_override.load();
    if (!catalogue) {
        system = MakeSystemWinsockCatalogue();
        catalogue = system.get();
    }
    CWinsockCatalog catalog(*catalogue);
    catalog.EnumerateProtocols();
    catalog.EnumerateNameSpaceProviders();
    catalog.RemoveOrphanedProviders();
}

}  // namespace olvex
