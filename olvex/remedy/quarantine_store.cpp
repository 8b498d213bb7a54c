/*
 * Copies what a location string names (a file, a folder tree or registry data) into a uniquely
 * named container inside the quarantine folder, appends a record of it to the item database, and
 * later lists, restores or deletes those containers. Initialize must succeed first: it fixes
 * folder_ and base_ and sets initialized_, which Quarantine and FirstItem check. Every public
 * operation splits the location with PartsOf and then handles the file, folder and key parts in
 * that order, stopping at the first failure. listing_ is the one database handle kept open between
 * calls; FirstItem opens it, NextItem walks it and closes it at the end.
 */
#include "olvex/remedy/quarantine_store.h"

#include <windows.h>
#include <oleauto.h>

#include <array>
#include <vector>

#include "olvex/com/module.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/linked_file.h"
#include "olvex/core/location.h"
#include "olvex/core/os_utilities.h"
#include "olvex/remedy/folder_tree.h"
#include "olvex/remedy/quarantine_paths.h"
#include "olvex/remedy/registry_container.h"
#include "win/unique.h"

namespace olvex {
namespace {

// Any attributes at all count as existing, so a folder of that name counts too.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes a container, file or folder, that a failed quarantine made.
void DiscardContainer(const std::string& container) {
    // A file container goes with DeleteFileA; a container that became a folder makes that call
    // fail and is removed as a tree instead.
    if (!DeleteFileA(container.c_str()))
        RemoveFolderTree(container);
}

// Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileA cannot open a directory, which is how a folder
// container comes to have no date.
std::optional<double> ContainerDate(const std::string& container) {
    win::UniqueHandle file(CreateFileA(container.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;  // a folder
    FILETIME created{};
    FILETIME local{};
    SYSTEMTIME system{};
    double date = 0;
    // A file container whose time cannot be read or converted gets 0.0 rather than nullopt, so a
    // file container always has some date.
    if (!GetFileTime(file.get(), &created, nullptr, nullptr) ||
        !FileTimeToLocalFileTime(&created, &local) || !FileTimeToSystemTime(&local, &system) ||
        !SystemTimeToVariantTime(&system, &date))
        return 0.0;
    return date;
}

// Each part is set only when the location carries that attribute.
struct LocationParts {
    std::optional<std::string> file;
    std::optional<std::string> folder;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

// The File attribute is passed through FilePartOfFileValue before it is stored; the Folder, Key
// and Value attributes are kept exactly as parsed.
LocationParts PartsOf(const std::string& location, const MultiByteText& mb) {
    Location parsed(mb);
    parsed.SetString(location);
    LocationParts parts;
    parts.file = parsed.GetAttributeValue(kAttrFile);
    if (parts.file)
        parts.file = FilePartOfFileValue(*parts.file, mb);
    parts.folder = parsed.GetAttributeValue(kAttrFolder);
    parts.key = parsed.GetAttributeValue(kAttrKey);
    parts.value = parsed.GetAttributeValue(kAttrValue);
    return parts;
}

StoreOutcome Failure(std::string error) {
    return {false, std::move(error)};
}

// The container already exists as the empty file GetTempFileNameA made, so the copy passes FALSE
// and overwrites it.
StoreOutcome QuarantineFile(const std::string& source, const std::string& container) {
    // A file that is already gone leaves the container empty; that is no error.
    if (!Exists(source))
        return {};
    if (!CopyFileA(source.c_str(), container.c_str(), FALSE))
        return Failure("Error quarantining file " + source + " to " + container +
                       ". Last Error: " + SystemErrorText(GetLastError()));
    // The copy is ours to list, restore and delete, whatever the pest's flags.
    SetFileAttributesA(container.c_str(), FILE_ATTRIBUTE_NORMAL);
    return {};
}

// Whether path is folder or lies below it, without regard to ASCII case.
bool IsAtOrBelow(const std::string& path, std::string folder, const MultiByteText& mb) {
    // Trailing separators are dropped first so the next-character test lines up, e.g. folder
    // "C:\Q\" becomes "C:\Q".
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty() || path.size() < folder.size() ||
        mb.Lower(path.substr(0, folder.size())) != mb.Lower(folder))
        return false;
    // The prefix must end on a separator or be the whole path: "C:\q\x" is below "C:\Q", but
    // "C:\Qx" is not.
    return path.size() == folder.size() || path[folder.size()] == '\\' ||
           path[folder.size()] == '/';
}

StoreOutcome QuarantineFolder(const std::string& source, const std::string& container,
                              const MultiByteText& mb) {
    // A copy into itself would never end.
    if (IsAtOrBelow(container, source, mb))
        return Failure("Error quarantining folder " + source + " to " + container +
                       ". The folder holds the quarantine folder.");
    // GetTempFileNameA left a file under this name, and CreateDirectoryA would fail on it, so it
    // is deleted first.
    DeleteFileA(container.c_str());
    if (!CreateDirectoryA(container.c_str(), nullptr))
        return Failure("Error creating quarantine target folder: " + container);
    if (!CopyFolderTree(source, container))
        return Failure("Error quarantining folder " + source + " to " + container +
                       ". Last Error: " + SystemErrorText(GetLastError()));
    return {};
}

StoreOutcome QuarantineKey(const LocationParts& parts, const std::string& container) {
    std::string error;
    // On failure the parser's error text becomes the outcome's text.
    const auto key = ParseRegistryKeyText(*parts.key, error);
    if (!key)
        return Failure(error);
    // With a Value attribute only that value is saved; without one, the whole key is.
    const auto written = parts.value ? WriteRegistryValueContainer(*key, *parts.value, container)
                                     : WriteRegistryKeyContainer(*key, container);
    if (!written.ok())
        return Failure(written.error);
    return {};
}

// A restore puts back what is missing and never replaces what the user has
// now: the paths in the way are named and nothing is written.
StoreOutcome RestoreFile(const std::string& container, const std::string& target) {
    // The leading part of every failure text, built once and shared by both failure paths.
    const std::string failed = "Error unquarantining file " + container + " to " + target;
    const auto taken = [&] {
        return Failure(failed + ". A file is already there; it is not overwritten.");
    };
    // This early check lets a taken target fail before any parent folders are made.
    if (Exists(target))
        return taken();
    CreateParentFolders(target);
    // Fails rather than overwrites a file that appeared meanwhile.
    if (!CopyFileA(container.c_str(), target.c_str(), TRUE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return taken();
        return Failure(failed + ". Last Error: " + SystemErrorText(error));
    }
    // If this delete fails, the file is already back at the target but the outcome still reports a
    // failure.
    if (!DeleteFileA(container.c_str()))
        return Failure("Error deleting container file " + container);
    return {};
}

// Names at most ten paths, e.g. thirteen give the first ten joined by "; " followed by "; and 3
// more".
std::string ListOfPaths(const std::vector<std::string>& paths) {
    constexpr std::size_t kShown = 10;
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i)
        text += (i ? "; " : "") + paths[i];
    if (paths.size() > kShown)
        text += "; and " + std::to_string(paths.size() - kShown) + " more";
    return text;
}

StoreOutcome RestoreFolder(const std::string& container, const std::string& target) {
    const std::string failed = "Error unquarantining folder " + container + " to " + target;
    std::vector<std::string> taken;
    // A target that is a file or a reparse point is in the way as a whole. A plain existing folder
    // is checked file by file against the container, and a missing target has nothing in the way.
    const DWORD there = GetFileAttributesA(target.c_str());
    if (there != INVALID_FILE_ATTRIBUTES &&
        (!(there & FILE_ATTRIBUTE_DIRECTORY) || (there & FILE_ATTRIBUTE_REPARSE_POINT)))
        taken.push_back(target);
    else if (there != INVALID_FILE_ATTRIBUTES)
        taken = PathsInTheWay(container, target);
    if (!taken.empty())
        return Failure(failed +
                       ". Nothing was restored; these are already there and are not "
                       "overwritten: " +
                       ListOfPaths(taken));
    CreateParentFolders(target);
    // kKeep is passed even though every conflict was refused above, so a file that appears after
    // the check is not replaced.
    if (!CopyFolderTree(container, target, ExistingFiles::kKeep))
        return Failure(failed + ". Last Error: " + SystemErrorText(GetLastError()));
    if (!RemoveFolderTree(container))
        return Failure("Error deleting container folder " + container);
    return {};
}

}  // namespace

// mb_ holds the ANSI code page text rules used for every case-insensitive comparison and lowering
// here.
QuarantineStore::QuarantineStore() : mb_(AnsiCodePageText()) {}

std::string QuarantineStore::ItemDbPath() const {
    return folder_ + "\\" + kQuarantineItemDbName;
}

std::string QuarantineStore::SessionDbPath() const {
    return folder_ + "\\" + kQuarantineSessionDbName;
}

bool QuarantineStore::IsContainerPath(const std::string& path) const {
    return !folder_.empty() && IsQuarantineContainerPath(path, folder_, mb_);
}

StoreOutcome QuarantineStore::Initialize(const std::optional<std::string>& base_folder) {
    // A listing over an earlier folder is closed so it cannot go on after the folder changes.
    listing_.Close();
    // Set before the checks; each failure path below resets it, so only a full success leaves it
    // true.
    initialized_ = true;
    std::string base =
        base_folder ? *base_folder : GetModuleFolder(com::ThisModule()).value_or(std::string());
    if (base.empty()) {
        initialized_ = false;
        folder_.clear();
        base_.clear();
        return Failure("Error creating the Quarantine directory.");
    }
    // One trailing backslash is dropped only when it ends on a character boundary, so the last
    // byte of a multibyte character is not cut. For example, "C:\App\" gives the folder
    // "C:\App\Quarantine".
    if (!base.empty() && base.back() == '\\' && mb_.EndsOnCharBoundary(base))
        base.pop_back();
    base_ = base;
    folder_ = base + "\\Quarantine";
    // A session goes only into a folder of the product's own: a link (or
    // junction) would put what it takes into whoever's folder it leads to.
    if (const auto own = UnlinkedPath(folder_); !own) {
        initialized_ = false;
        return Failure("Error creating the Quarantine directory: " + folder_ + " is refused: it " +
                       own.reason() + ".");
    }
    // If the folder already exists, success is returned here without opening the databases; they
    // are created only alongside a new folder.
    if (!CreateDirectoryA(folder_.c_str(), nullptr)) {
        const DWORD attributes = GetFileAttributesA(folder_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {};
        initialized_ = false;
        return Failure("Error creating the Quarantine directory.");
    }
    // The databases are opened for update only to create them; both handles close when this
    // function returns.
    QuarantineItemDb items;
    if (items.Open(ItemDbPath(), QuarantineDbFile::Purpose::kUpdate) != QuarantineDbError::kNone) {
        initialized_ = false;
        return Failure("Error opening or creating the quarantine database.");
    }
    QuarantineSessionDb sessions;
    if (sessions.Open(SessionDbPath(), QuarantineDbFile::Purpose::kUpdate) !=
        QuarantineDbError::kNone) {
        initialized_ = false;
        return Failure("Error opening or creating the quarantine session database.");
    }
    return {};
}

bool QuarantineStore::IsDuplicate(std::int32_t pest_id, const std::string& location) {
    QuarantineItemDb db;
    if (db.Open(ItemDbPath(), QuarantineDbFile::Purpose::kList) != QuarantineDbError::kNone)
        return false;
    // Both sides are lowered, so locations that differ only in case count as duplicates.
    const auto wanted = mb_.Lower(location);
    bool duplicate = false;
    // The loop reads every record, even after a match is found.
    while (const auto item = NextFrom(db))
        duplicate = duplicate || (item->pest_id == pest_id && mb_.Lower(item->location) == wanted);
    return duplicate;
}

StoreOutcome QuarantineStore::Quarantine(std::int32_t pest_id, const std::string& location,
                                         bool allow_duplicates) {
    if (!initialized_)
        return Failure("Not initialized.");
    // The duplicate check opens its own handle and is done before the update handle below is
    // opened.
    if (!allow_duplicates && IsDuplicate(pest_id, location)) {
        OutputDebugStringA("IQuarantine::Quarantine - Item already exists in quarantine.");
        return Failure("Pest already exists in database.");
    }
    QuarantineItemDb db;
    switch (db.Open(ItemDbPath(), QuarantineDbFile::Purpose::kUpdate)) {
        case QuarantineDbError::kNone:
            break;
        case QuarantineDbError::kReadFailed:
            return Failure("Error reading quarantine database.");
        default:
            return Failure("Error opening quarantine database.");
    }
    // GetTempFileNameA creates an empty, uniquely named file in the quarantine folder; that file
    // is the container, and its name fits the MAX_PATH + 1 buffer.
    std::array<char, MAX_PATH + 1> name{};
    if (!GetTempFileNameA(folder_.c_str(), "qzq", 0, name.data()))
        return Failure("Error creating a container in " + folder_ +
                       ". Last Error: " + SystemErrorText(GetLastError()));
    const std::string container(name.data());

    const auto parts = PartsOf(location, mb_);
    StoreOutcome outcome;
    // Each part writes into the same container in turn and runs only if the steps before it
    // succeeded.
    if (parts.file)
        outcome = QuarantineFile(*parts.file, container);
    if (outcome.ok && parts.folder)
        outcome = QuarantineFolder(*parts.folder, container, mb_);
    if (outcome.ok && parts.key)
        outcome = QuarantineKey(parts, container);
    if (outcome.ok) {
        std::int32_t record_id = 0;
        switch (db.Append(pest_id, location, container, record_id)) {
            case QuarantineDbError::kNone:
                break;
            case QuarantineDbError::kTooLong:
                outcome =
                    Failure("Location or container path too long for the quarantine database.");
                break;
            case QuarantineDbError::kDamaged:
                outcome = Failure("Error reading quarantine database.");
                break;
            default:
                outcome = Failure("Error writing quarantine database.");
                break;
        }
    }
    // Any failure after the container was made, including failing to write the record, removes the
    // container, so no container is left without a record.
    if (!outcome.ok)
        DiscardContainer(container);
    return outcome;
}

std::optional<QuarantinedItemInfo> QuarantineStore::NextFrom(QuarantineItemDb& db) const {
    // Skipped records are passed over silently, so a listing only ever yields items whose
    // containers are inside folder_.
    while (auto record = db.NextListed()) {
        // A record that names anything outside the quarantine folder is not ours.
        if (!IsContainerPath(record->container))
            continue;
        QuarantinedItemInfo item;
        item.record_id = record->record_id;
        item.pest_id = record->pest_id;
        item.location = std::move(record->location);
        item.container = std::move(record->container);
        return item;
    }
    return std::nullopt;
}

StoreOutcome QuarantineStore::FirstItem(std::optional<QuarantinedItemInfo>& item) {
    item.reset();
    if (!initialized_)
        return Failure("Not initialized.");
    listing_.Close();
    if (listing_.Open(ItemDbPath(), QuarantineDbFile::Purpose::kList) != QuarantineDbError::kNone) {
        listing_.Close();
        return Failure("Error opening quarantine database.");
    }
    // An empty database still succeeds, leaving item as nullopt.
    item = NextItem();
    return {};
}

std::optional<QuarantinedItemInfo> QuarantineStore::NextItem() {
    if (!listing_.IsOpen())
        return std::nullopt;
    auto item = NextFrom(listing_);
    if (!item) {
        listing_.Close();
        return std::nullopt;
    }
    // The date is read from the container when it is listed, not taken from the database record.
    item->quarantine_date = ContainerDate(item->container);
    return item;
}

StoreOutcome QuarantineStore::Restore(const std::string& location, const std::string& container) {
    // The container is checked before any target, so a container outside the quarantine folder is
    // refused before anything is written.
    if (!IsContainerPath(container))
        return Failure("The container is not in the quarantine folder: " + container);
    const auto parts = PartsOf(location, mb_);
    // Every target is checked before anything is written.
    for (const auto* target : {&parts.file, &parts.folder}) {
        if (*target && !CheckRestoreTarget(**target, mb_))
            return Failure("The restore target is not an absolute local path: " + **target);
    }
    StoreOutcome outcome;
    if (parts.file)
        outcome = RestoreFile(container, *parts.file);
    if (outcome.ok && parts.folder)
        outcome = RestoreFolder(container, *parts.folder);
    if (outcome.ok && parts.key) {
        // On import failure, any file or folder already restored above stays restored.
        const auto imported = ImportRegistryContainer(container, *parts.key, SystemWindowsFolder());
        if (!imported.ok)
            outcome = Failure(imported.error);
    }
    return outcome;
}

StoreOutcome QuarantineStore::DeleteItem(const std::string& container) {
    // An empty container path fails with no error text.
    if (container.empty())
        return Failure({});
    if (!IsContainerPath(container))
        return Failure("The container is not in the quarantine folder: " + container);
    // A file container is removed by DeleteFileA; if that fails, the path is tried as a folder
    // tree.
    if (DeleteFileA(container.c_str()) || RemoveFolderTree(container))
        return {};
    return Failure({});
}

int QuarantineStore::DeleteAllItems() {
    int deleted = 0;
    std::optional<QuarantinedItemInfo> item;
    if (!FirstItem(item).ok)
        return 0;
    // Each container whose delete fails is skipped, and the listing goes on to the next one.
    for (; item; item = NextItem())
        deleted += DeleteItem(item->container).ok ? 1 : 0;
    return deleted;
}

}  // namespace olvex
