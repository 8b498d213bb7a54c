/*
 * Keeps, lists, repairs and deletes quarantine sessions. Keep parses a location and feeds its
 * file, its folder tree and its registry container through one SessionWriter. The writer tests
 * each file against the restore's own entry planning, opens the archive batch at the first file it
 * accepts, and writes it once in Commit; only then is the session appended to the database. Keep,
 * FirstSession and Delete call RepairIfDamaged first. The member listing_ is shared state:
 * FirstSession, RepairIfDamaged and Compact close it before they reopen or rewrite the database
 * file.
 */
#include "olvex/remedy/quarantine_sessions.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "olvex/core/ansi_code_page.h"
#include "olvex/core/engine_event_log.h"
#include "olvex/core/file_io.h"
#include "olvex/core/location.h"
#include "olvex/remedy/folder_entries.h"
#include "olvex/remedy/folder_tree.h"
#include "olvex/remedy/quarantine_paths.h"
#include "olvex/remedy/registry_container.h"
#include "olvex/remedy/session_archive.h"
#include "olvex/remedy/session_files.h"
#include "olvex/zip/zip_writer.h"
#include "win/unique.h"

namespace olvex {
namespace {

// The reason given for every registry-step failure in Keep that has no more specific text.
constexpr char kRegistryItemError[] = "Error adding an item to the quarantine session.";
// A session database holds a few hundred bytes per session.
constexpr std::uint64_t kMaxSessionDbBytes = 64u << 20;

// A failed StoreOutcome that carries the message the caller reports.
StoreOutcome Failure(std::string error) {
    return {false, std::move(error)};
}

// The entry time is the file's last write in local time. If either conversion fails, the entry
// gets a default-constructed ZipDateTime instead of failing the add.
ZipDateTime LastWriteTime(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return {};
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

// These errors are reported with InUseText instead of the generic system-error message.
bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// These errors mean the file is gone, which AddFile reports as kMissing, not as an error.
bool IsGoneError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What each status costs is decided by the caller. Keep fails the whole location on kLeftOut for a
// File attribute, while KeepFolder counts it and goes on.
enum class AddStatus {
    kAdded,
    kMissing,  // the file is not there: nothing to keep
    kLeftOut,  // this file cannot be kept (in use, unreadable, refused); others can
    kFailed,   // the archive cannot be written: nothing more can be kept
};

// The session's archive for one call: opened (read and copied) once at the
// first file, written once at the end.
class SessionWriter {
  public:
    // The password is set on the batch before any entry is added. location_ keeps a reference, so
    // the caller's string must outlive the writer; in Keep it is Keep's own parameter.
    SessionWriter(const std::string& archive, std::int32_t pest_id, const std::string& location,
                  const MultiByteText& mb)
        : archive_(archive), batch_(archive), pest_id_(pest_id), location_(location), mb_(mb) {
        batch_.SetPassword(kSessionPassword);
    }

    // The count of entries this call has added. Commit uses it to skip writing when nothing was
    // kept.
    std::size_t Added() const { return batch_.AddedCount(); }

    // source: the file; expected: how the restore must plan its entry.
    AddStatus AddFile(const std::string& source, SessionRestoreStep::Kind expected,
                      std::string& error) {
        // Attributes are read first, so a vanished file, a folder and any other failure are told
        // apart before any planning or reading happens.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &data)) {
            const DWORD failure = GetLastError();
            if (IsGoneError(failure))
                return AddStatus::kMissing;
            error = "Error adding " + source +
                    " to the quarantine session. Last Error: " + SystemErrorText(failure);
            return AddStatus::kLeftOut;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = "Error adding " + source + " to the quarantine session: it is a folder.";
            return AddStatus::kLeftOut;
        }
        // Kept only what can come back: the entry as the restore will read it.
        const std::string comment = SessionEntryComment(pest_id_, location_, source, mb_);
        // The comment is planned exactly as a restore will plan entry 0. If the kind differs from
        // the expected one, or a file's planned target is not byte-for-byte the source path, the
        // file is left out, so nothing is stored that could not come back to the same place.
        const auto step = PlanSessionEntry(0, comment, mb_);
        if (step.kind != expected ||
            (expected == SessionRestoreStep::Kind::kFile && step.target != source)) {
            error = "Error adding " + source + " to the quarantine session: it could not be " +
                    "restored (" +
                    (step.kind == SessionRestoreStep::Kind::kRefused
                         ? step.reason
                         : std::string("its entry would name another place")) +
                    ").";
            return AddStatus::kLeftOut;
        }
        {
            // The same sharing the archive writer reads with.
            win::UniqueHandle probe(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                nullptr));
            // The probe requests read access with read-only sharing. A file another program has
            // open for writing fails here with a sharing violation and is reported as in use
            // before the archive is touched. The handle closes at the end of the block.
            if (!probe) {
                const DWORD failure = GetLastError();
                error = IsInUseError(failure)
                            ? InUseText(source)
                            : "Error adding " + source + " to the quarantine session. Last " +
                                  "Error: " + SystemErrorText(failure);
                return AddStatus::kLeftOut;
            }
        }
        // The existing archive is opened only at the first accepted file, so a call that keeps
        // nothing never reads or copies it. opened_ makes sure this happens once.
        if (!opened_) {
            if (const auto e = batch_.Open(); e != ZipError::kNone) {
                // A write failure is worded as adding this source to the file; any other open
                // error as reading the existing file. Either way nothing more can be kept, so the
                // result is kFailed.
                error = (e == ZipError::kWriteFailed
                             ? "Error adding " + source + " to the quarantine session file "
                             : std::string("Error reading the quarantine session file ")) +
                        archive_ + ": " + std::string(ZipErrorText(e));
                return AddStatus::kFailed;
            }
            opened_ = true;
        }
        // The entry name comes from the batch's current entry count, so each new entry takes the
        // next index.
        ZipNewEntry entry{SessionEntryName(batch_.EntryCount()), comment, LastWriteTime(data)};
        // A real name the code page cannot write comes back by its Unicode
        // comment; the comment itself stays in the code page, as older
        // builds read it.
        if (expected == SessionRestoreStep::Kind::kFile)
            entry.unicode_comment = SessionEntryUnicodeCommentOf(comment, source);
        // Errors tied to this source (it will not open, a read fails, it changed while being
        // copied) leave out only this file. Any other error is taken to mean the archive itself
        // cannot be written.
        switch (const auto e = batch_.AddFile(source, entry)) {
            case ZipError::kNone:
                return AddStatus::kAdded;
            case ZipError::kOpenFailed:
            case ZipError::kReadFailed:
            case ZipError::kSourceChanged:
                error = "Error adding " + source +
                        " to the quarantine session: " + std::string(ZipErrorText(e));
                return AddStatus::kLeftOut;
            default:
                error = "Error adding " + source + " to the quarantine session file " + archive_ +
                        ": " + std::string(ZipErrorText(e));
                return AddStatus::kFailed;
        }
    }

    // If nothing was added, the batch is never written, even though it may have been opened, and
    // the result is success.
    bool Commit(std::string& error) {
        if (Added() == 0)
            return true;
        if (const auto e = batch_.Commit(); e != ZipError::kNone) {
            error = "Error writing the quarantine session file " + archive_ + ": " +
                    std::string(ZipErrorText(e));
            return false;
        }
        return true;
    }

  private:
    std::string archive_;
    ZipBatch batch_;
    // Set once batch_.Open succeeds, so the archive is opened once per writer.
    bool opened_ = false;
    std::int32_t pest_id_;
    const std::string& location_;
    const MultiByteText& mb_;
};

// Every file below folder, subfolders first as they come; links to
// elsewhere are no part of the tree. A file that cannot be kept is counted
// and left out.
bool KeepFolder(SessionWriter& writer, const std::string& folder, SessionKeep& keep,
                std::string& error) {
    // Once failed is set, the check at the top of the callback skips each later entry, so nothing
    // is added after the archive became unwritable.
    bool failed = false;
    ForEachFolderEntry(folder, [&](const FolderEntry& entry) {
        // Reparse points are skipped whether they are files or folders, so the walk never leaves
        // the tree.
        if (failed || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        // The post-increment compares the old count with zero, so only the first left-out file's
        // reason is recorded.
        if (!entry.named) {
            // Neither its name nor a short one can be written: it stays.
            if (keep.left_out++ == 0)
                keep.left_out_reason = "Error adding " + entry.shown +
                                       " to the quarantine session: its name has no form in "
                                       "this system's code page.";
            return;
        }
        // The recursion shares the writer, keep and error, so a subfolder's archive failure stops
        // this level too.
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            failed = !KeepFolder(writer, entry.path, keep, error);
            return;
        }
        std::string reason;
        // The walk's own path must be the planned restore target, because the files are expected
        // as kFile.
        switch (writer.AddFile(entry.path, SessionRestoreStep::Kind::kFile, reason)) {
            case AddStatus::kAdded:
                // Stored exactly as the walk built it; only paths in this set may be removed by
                // the caller.
                keep.kept_files.insert(entry.path);
                break;
            case AddStatus::kMissing:
                break;
            case AddStatus::kLeftOut:
                if (keep.left_out++ == 0)
                    keep.left_out_reason = reason;
                break;
            case AddStatus::kFailed:
                error = reason;
                failed = true;
                break;
        }
    });
    return !failed;
}

// The session database's bytes, opened as the listing opens it (shared for
// reading and writing): a listing under way, in this object or in another
// program, must not make a sound database look missing or empty.
FileBytes ReadSessionDbBytes(const std::string& path) {
    FileBytes read;
    SharedFile file;
    if (!file.Open(path, SharedFile::Access::kRead, false)) {
        // An existing file that will not open is reported as a read failure, so the repair leaves
        // it alone. Only a truly absent file counts as not found.
        read.error = PathExists(path) ? FileError::kReadFailed : FileError::kNotFound;
        return read;
    }
    const auto size = file.Size();
    // A size that cannot be read is a read failure, never an empty database.
    if (!size) {
        read.error = FileError::kReadFailed;
        return read;
    }
    if (*size > kMaxSessionDbBytes) {
        read.error = FileError::kTooLarge;
        return read;
    }
    read.bytes.resize(static_cast<std::size_t>(*size));
    const auto got = file.ReadAt(0, read.bytes);
    // A short read is cleared, so a partial buffer is never scanned as if it were the whole
    // database.
    if (!got || *got != read.bytes.size()) {
        read.bytes.clear();
        read.error = FileError::kReadFailed;
    }
    return read;
}

}  // namespace

std::string InUseText(const std::string& path) {
    return "The file " + path +
           " is in use by another program and could not be kept in the quarantine; it was not "
           "deleted.";
}

// mb_ follows the ANSI code page, which is the encoding the A-suffixed Windows calls in this file
// take.
QuarantineSessions::QuarantineSessions(const QuarantineStore& store)
    : store_(store), mb_(AnsiCodePageText()) {}

SessionKeep QuarantineSessions::Keep(std::int32_t pest_id, const std::string& location,
                                     const std::string& session_name) {
    // Each failure path clears kept_files, so a failed outcome never names files as removable,
    // even those already copied into the batch.
    SessionKeep keep;
    const auto fail = [&](std::string error) {
        keep.outcome = Failure(std::move(error));
        keep.kept_files.clear();
        return keep;
    };
    if (!store_.IsInitialized())
        return fail("Not initialized.");
    const std::string archive = SessionArchivePath(store_.Folder(), session_name);
    // The name is judged by the path it produces: that path must lie directly in the quarantine
    // folder. An empty name is refused.
    if (session_name.empty() || !store_.IsContainerPath(archive))
        return fail("Error.  Invalid quarantine session name: " + session_name);
    // Never appended after damage.
    RepairIfDamaged();
    // The database is opened for update only after the repair. A short header or a read failure is
    // reported as a read error; anything else as an open error.
    QuarantineSessionDb db;
    switch (db.Open(store_.SessionDbPath(), QuarantineDbFile::Purpose::kUpdate)) {
        case QuarantineDbError::kNone:
            break;
        case QuarantineDbError::kShortHeader:
        case QuarantineDbError::kReadFailed:
            return fail("Error reading quarantine session database.");
        default:
            return fail("Error opening quarantine session database.");
    }
    Location parsed(mb_);
    parsed.SetString(location);
    SessionWriter writer(archive, pest_id, location, mb_);
    std::string error;
    bool listed = false;

    // listed becomes true whether the file was added or was missing. Only kLeftOut and kFailed
    // fail the call.
    if (const auto file = parsed.GetAttributeValue(kAttrFile)) {
        // A file is kept whole or the location fails: it is all there is of it.
        const std::string source = FilePartOfFileValue(*file, mb_);
        const auto status = writer.AddFile(source, SessionRestoreStep::Kind::kFile, error);
        if (status == AddStatus::kLeftOut || status == AddStatus::kFailed)
            return fail(error);
        listed = true;
    }
    // Folder files that cannot be kept are counted in keep and do not fail the call; only an
    // unwritable archive does.
    if (const auto folder = parsed.GetAttributeValue(kAttrFolder)) {
        if (!KeepFolder(writer, *folder, keep, error))
            return fail(error);
        listed = true;
    }
    // The registry file goes when the call ends, after the archive took it.
    std::optional<TemporaryRegistryFile> container;
    // The key text is parsed and its hive is mounted. A container file is written for either one
    // value or the whole key, depending on whether a Value attribute is present. A result other
    // than kFailed or kWritten adds nothing and lists nothing.
    if (const auto key_text = parsed.GetAttributeValue(kAttrKey)) {
        const auto key = ParseRegistryKeyText(*key_text, error);
        if (!key)
            return fail(kRegistryItemError);
        // The MountedHives object is held in a named local so that it lasts to the end of this
        // block, through the container writes.
        const MountedHives hives = MountHiveOf(*key_text);
        container.emplace(store_.Folder());
        if (container->Path().empty())
            return fail(kRegistryItemError);
        const auto value = parsed.GetAttributeValue(kAttrValue);
        const auto written = value ? WriteRegistryValueContainer(*key, *value, container->Path())
                                   : WriteRegistryKeyContainer(*key, container->Path());
        if (written.status == ContainerOutcome::Status::kFailed)
            return fail(kRegistryItemError);
        if (written.status == ContainerOutcome::Status::kWritten) {
            // The written text is read back and tested with RegistryTextRefusal before it is
            // archived, so only text that passes is kept.
            const FileBytes text = ReadWholeFile(container->Path());
            if (!text)
                return fail(kRegistryItemError);
            if (const auto refusal = RegistryTextRefusal(text.bytes, *key_text, mb_))
                return fail("Error adding " + *key_text +
                            " to the quarantine session: " + *refusal + ".");
            // Any result but kAdded fails the location, including a container that vanished before
            // it was added.
            if (writer.AddFile(container->Path(), SessionRestoreStep::Kind::kRegistry, error) !=
                AddStatus::kAdded)
                return fail(error.empty() ? kRegistryItemError : error);
            listed = true;
        }
    }
    // This is the single write of the archive for the whole call.
    if (!writer.Commit(error))
        return fail(error);
    // A crash right here leaves an archive no record names; the next repair
    // adds it.
    if (listed) {
        // A location that named nothing keeps no record.
        bool appended = false;
        if (db.Append(session_name, archive, appended) != QuarantineDbError::kNone)
            return fail("Error writing quarantine session database.");
    }
    return keep;
}

// Records whose path does not lie directly in the quarantine folder are passed over silently.
// Reading stops at the first acceptable record or at the end.
std::optional<SessionRecord> QuarantineSessions::NextFrom(QuarantineSessionDb& db) const {
    while (auto record = db.NextListed()) {
        if (store_.IsContainerPath(record->path))
            return record;
    }
    return std::nullopt;
}

StoreOutcome QuarantineSessions::FirstSession(std::optional<SessionRecord>& session) {
    // The session is cleared first, so the caller sees nullopt on every failure.
    session.reset();
    if (!store_.IsInitialized())
        return Failure("Not initialized.");
    // The listing is closed before the repair, which may rewrite the file under it.
    listing_.Close();
    RepairIfDamaged();
    if (listing_.Open(store_.SessionDbPath(), QuarantineDbFile::Purpose::kList) !=
        QuarantineDbError::kNone) {
        listing_.Close();
        return Failure("Error opening quarantine session database.");
    }
    // The first record is fetched through NextSession, which also closes the listing if there is
    // none.
    session = NextSession();
    return {};
}

std::optional<SessionRecord> QuarantineSessions::NextSession() {
    if (!listing_.IsOpen())
        return std::nullopt;
    auto session = NextFrom(listing_);
    // Reaching the end closes the listing, so a later NextSession returns nullopt at once.
    if (!session)
        listing_.Close();
    return session;
}

// A handle of its own is used, so an open listing_ is neither moved nor closed.
std::optional<std::vector<SessionRecord>> QuarantineSessions::AllSessions() const {
    QuarantineSessionDb db;
    if (db.Open(store_.SessionDbPath(), QuarantineDbFile::Purpose::kList) !=
        QuarantineDbError::kNone)
        return std::nullopt;
    std::vector<SessionRecord> sessions;
    while (auto session = NextFrom(db))
        sessions.push_back(std::move(*session));
    return sessions;
}

bool QuarantineSessions::RepairIfDamaged() {
    const std::string path = store_.SessionDbPath();
    const FileBytes bytes = ReadSessionDbBytes(path);
    // A missing file is made fresh by the next open; one that cannot be read
    // cannot be judged, and is never taken for an empty one.
    if (!bytes && bytes.error != FileError::kNotFound)
        return true;
    // A missing file scans as an empty, undamaged database.
    MemoryRecordSource source(bytes.bytes);
    SessionDbScan scan = bytes ? ScanSessionDb(source) : SessionDbScan{{}, false, false};
    // A scan that could not read its source gives no ground for a rewrite.
    if (scan.read_error)
        return true;
    // An empty file is a fresh database, not a damaged one.
    bool damaged = scan.damaged && !bytes.bytes.empty();
    std::size_t dropped = 0;
    std::vector<SessionRecord> kept;
    std::vector<std::string> named;
    // A record is dropped when its archive is outside the folder, does not end in ".zip", has an
    // id that differs from SessionIdFromName of its name, or repeats an earlier path (compared in
    // lowercase). A sound record whose archive is gone is neither kept nor counted as dropped, and
    // does not by itself mark the database damaged.
    for (auto& record : scan.records) {
        // A record must name an archive of this folder by its session's name.
        const bool sound = store_.IsContainerPath(record.path) &&
                           mb_.Lower(record.path).ends_with(".zip") &&
                           record.session_id == SessionIdFromName(SessionNameOf(record.path));
        const std::string lower = mb_.Lower(record.path);
        const bool repeated = std::find(named.begin(), named.end(), lower) != named.end();
        if (!sound || repeated) {
            damaged = true;
            ++dropped;
            continue;
        }
        named.push_back(lower);
        if (PathExists(record.path))
            kept.push_back(std::move(record));
    }
    // Archives of the folder that no record names.
    std::vector<SessionRecord> adopted;
    WIN32_FIND_DATAA found;
    // The search looks for archives the scan left unnamed.
    win::UniqueFind find(FindFirstFileA((store_.Folder() + "\\*.zip").c_str(), &found));
    if (find) {
        do {
            // Folders and links are not adopted.
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            const std::string archive = store_.Folder() + "\\" + found.cFileName;
            // The same folder and ".zip" checks as for records are applied, because the pattern
            // can also match by short name. Names already listed are skipped.
            if (!store_.IsContainerPath(archive) || !mb_.Lower(archive).ends_with(".zip") ||
                std::find(named.begin(), named.end(), mb_.Lower(archive)) != named.end())
                continue;
            // Only what opens as an archive: anything else would end a listing.
            ZipReader reader;
            // The archive must open under the session budget.
            if (reader.OpenFile(archive, SessionBudget()) != ZipError::kNone)
                continue;
            const std::string name = SessionNameOf(archive);
            // An archive whose path would exceed the session path limit is not adopted.
            if (SessionArchivePath(store_.Folder(), name).size() > kMaxSessionPathLength)
                continue;
            // The id is derived from the file name; the other two fields are 0.
            adopted.push_back({SessionIdFromName(name), 0, 0, archive});
        } while (FindNextFileA(find.get(), &found));
    }
    // Without damage and with nothing to adopt, the file stays untouched, including records whose
    // archives are gone.
    if (!damaged && adopted.empty())
        return true;
    // Session names are the times of their runs: an archive found goes in
    // before the first listed session named later, so restoring and deleting
    // "every later" and "every earlier" session keep their meaning.
    const auto name_of = [&](const SessionRecord& record) {
        return mb_.Lower(SessionNameOf(record.path));
    };
    // Adopted archives are sorted by lowercase name, and each is inserted before the first kept
    // record named later. For kept [a, c] and adopted [b, d], b goes before c and d finds nothing
    // later and goes last, giving [a, b, c, d].
    std::sort(adopted.begin(), adopted.end(), [&](const SessionRecord& a, const SessionRecord& b) {
        return name_of(a) < name_of(b);
    });
    // Counted before the inserts, so the log tells listed records apart from adopted ones.
    const std::size_t readable = kept.size();
    for (auto& record : adopted) {
        const auto later = std::find_if(kept.begin(), kept.end(), [&](const SessionRecord& k) {
            return name_of(record) < name_of(k);
        });
        kept.insert(later, std::move(record));
    }
    // The listing is closed so the rewrite does not happen under an open listing.
    listing_.Close();
    const bool written = RewriteSessionDb(path, kept) == QuarantineDbError::kNone;
    // The log entry is written whether or not the rewrite succeeded, and it says which.
    std::string entry = "Event \"Quarantine session database repaired\" Database \"" +
                        LogPairValue(path) + "\" Result \"" +
                        (written ? "Rewritten" : "Not written") + "\" Listed \"" +
                        std::to_string(readable) + "\" Added \"" + std::to_string(adopted.size()) +
                        "\" Dropped \"" + std::to_string(dropped) + "\"";
    if (damaged)
        entry += " Damage \"records could not be read\"";
    WriteEngineLogEntry(store_.BaseFolder(), entry);
    // False only when a rewrite was attempted and failed.
    return written;
}

std::size_t QuarantineSessions::RemovePartialArchives() {
    if (!store_.IsInitialized())
        return 0;
    std::size_t removed = 0;
    WIN32_FIND_DATAA found;
    win::UniqueFind find(FindFirstFileA((store_.Folder() + "\\*.zip.tmp").c_str(), &found));
    if (!find)
        return 0;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // The pattern also matches short names: take only what ends so.
        const std::string name = found.cFileName;
        // The lowercase suffix check keeps only names that really end in ".zip.tmp".
        if (!mb_.Lower(name).ends_with(".zip.tmp"))
            continue;
        const std::string path = store_.Folder() + "\\" + name;
        // A file that cannot be deleted, such as one still open, is skipped and not counted.
        if (!DeleteFileA(path.c_str()))
            continue;
        ++removed;
        WriteEngineLogEntry(
            store_.BaseFolder(),
            "Event \"Partial session archive removed\" File \"" + LogPairValue(path) + "\"");
    } while (FindNextFileA(find.get(), &found));
    return removed;
}

// The listing is closed before the database file is compacted.
StoreOutcome QuarantineSessions::Compact() {
    listing_.Close();
    if (CompactSessionDb(store_.SessionDbPath()) != QuarantineDbError::kNone)
        return Failure("Error writing quarantine session database.");
    return {};
}

StoreOutcome QuarantineSessions::Delete(std::int32_t session_id, const std::string& path) {
    if (!store_.IsInitialized())
        return Failure("Not initialized.");
    RepairIfDamaged();
    // The sessions are read in database order after the repair, which gives "earlier" its meaning.
    const auto sessions = AllSessions();
    if (!sessions)
        return Failure("Error opening quarantine session database.");
    // The first session matching either the id or the path marks the cut: it and every earlier one
    // are deleted. For [s0, s1, s2] matching s1, s0 and s1 go. If nothing matches, nothing is
    // deleted. Either way the database is compacted and the result is success.
    for (std::size_t i = 0; i < sessions->size(); ++i) {
        const auto& session = (*sessions)[i];
        if (session.session_id != session_id && session.path != path)
            continue;
        // This one and every earlier one; one that cannot go stays listed.
        for (std::size_t j = 0; j <= i; ++j)
            DeleteFileA((*sessions)[j].path.c_str());
        break;
    }
    Compact();
    return {};
}

// ok stays false when the archive does not open under the session budget; otherwise there is one
// comment per entry, in entry order.
SessionComments ReadSessionComments(const std::string& archive) {
    SessionComments read;
    ZipReader reader;
    if (reader.OpenFile(archive, SessionBudget()) != ZipError::kNone)
        return read;
    for (std::size_t i = 0; i < reader.EntryCount(); ++i)
        read.comments.push_back(reader.Entry(i)->comment);
    read.ok = true;
    return read;
}

}  // namespace olvex
