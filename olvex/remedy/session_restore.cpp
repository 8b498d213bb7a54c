// QuarantineSessions::Restore: the chosen session and every later one put
// back at once. Every entry is planned and every registry text checked
// before anything is written; then files come back (the oldest copy of each
// place), then registry data (newest first, so that the oldest stands);
// then each archive goes, or is cut down to what stayed.
#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>

#include "olvex/core/engine_event_log.h"
#include "olvex/core/file_io.h"
#include "olvex/remedy/folder_tree.h"
#include "olvex/remedy/quarantine_sessions.h"
#include "olvex/remedy/registry_container.h"
#include "olvex/remedy/restore_answer.h"
#include "olvex/remedy/session_archive.h"
#include "olvex/remedy/session_files.h"
#include "olvex/zip/zip_writer.h"
#include "win/unique.h"

namespace olvex {
namespace {

using Fate = RestoreOutcome::Fate;

// One entry of a restore and what became of it.
struct RestoreEntry {
    std::size_t archive = 0;
    SessionRestoreStep step;
    std::vector<std::uint8_t> registry_text;
    std::optional<Fate> fate;  // none yet: still to be done
    std::string reason;        // kKept: why
};

struct RestoreArchive {
    std::string path;
    ZipReader reader;
    std::string unreadable;            // why the archive could not be read at all
    std::vector<std::size_t> entries;  // indexes into the restore's entries
};

// A file target as a key: case and separators as Windows compares them.
std::string TargetKey(const std::string& target, const MultiByteText& mb) {
    std::string key = mb.Lower(target);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

class SessionRestore {
  public:
    SessionRestore(const std::string& quarantine_folder, const MultiByteText& mb)
        : folder_(quarantine_folder), mb_(mb) {}

    // The archives of the session that matches by id or by path (exactly)
    // and of every later one, in database order (oldest first), each entry
    // planned.
    void Plan(const std::vector<SessionRecord>& sessions, std::int32_t session_id,
              const std::string& path);
    // The oldest copy of each file comes back, unless its place was taken
    // before the restore began; then every copy of it stays stored.
    void PutBackFiles();
    // Registry data newest first, so that the oldest is imported last and
    // stands.
    void ImportRegistryData();
    // An archive goes when all of it came back; else it keeps just what
    // stayed, renumbered, with its comments. A newer copy of a restored file
    // is the user's data as much as the oldest: it stays, restorable once
    // its place is free again. Gives the errors.
    std::vector<std::string> SettleArchives();
    // What became of each entry, archives in database order.
    std::vector<RestoreOutcome> Outcomes() const;

  private:
    void PlanArchive(std::size_t index);
    void Keep(RestoreEntry& entry, std::string reason) {
        entry.fate = Fate::kKept;
        entry.reason = std::move(reason);
    }
    // Rewrites the archive with the entries that stay; the error, if any.
    std::string CutDown(RestoreArchive& archive, const std::vector<std::size_t>& staying);

    std::string folder_;
    const MultiByteText& mb_;
    std::vector<RestoreArchive> archives_;
    std::vector<RestoreEntry> entries_;
};

void SessionRestore::Plan(const std::vector<SessionRecord>& sessions, std::int32_t session_id,
                          const std::string& path) {
    for (const auto& session : sessions) {
        if (!archives_.empty() || session.session_id == session_id || session.path == path) {
            archives_.emplace_back();
            archives_.back().path = session.path;
        }
    }
    for (std::size_t a = 0; a < archives_.size(); ++a)
        PlanArchive(a);
}

void SessionRestore::PlanArchive(std::size_t index) {
    auto& archive = archives_[index];
    if (const auto e = archive.reader.OpenFile(archive.path, SessionBudget());
        e != ZipError::kNone) {
        archive.unreadable = "Error reading the quarantine session file " + archive.path + ": " +
                             std::string(ZipErrorText(e));
        return;
    }
    archive.reader.SetPassword(kSessionPassword);
    for (std::size_t i = 0; i < archive.reader.EntryCount(); ++i) {
        RestoreEntry entry;
        entry.archive = index;
        const ZipEntryInfo* info = archive.reader.Entry(i);
        entry.step = info ? PlanSessionEntry(i, info->comment, mb_, info->unicode_comment)
                          : SessionRestoreStep{};
        if (!info) {
            entry.step.entry = i;
            entry.step.reason = "The entry cannot be read.";
        }
        if (entry.step.kind == SessionRestoreStep::Kind::kRegistry) {
            if (const auto e = archive.reader.ReadEntry(i, entry.registry_text);
                e != ZipError::kNone) {
                entry.step.kind = SessionRestoreStep::Kind::kRefused;
                entry.step.reason = std::string(ZipErrorText(e));
            } else if (const auto refusal =
                           RegistryTextRefusal(entry.registry_text, entry.step.key, mb_)) {
                entry.step.kind = SessionRestoreStep::Kind::kRefused;
                entry.step.reason = *refusal;
            }
        }
        if (entry.step.kind == SessionRestoreStep::Kind::kRefused)
            Keep(entry, entry.step.reason);
        archive.entries.push_back(entries_.size());
        entries_.push_back(std::move(entry));
    }
}

void SessionRestore::PutBackFiles() {
    std::map<std::string, std::vector<std::size_t>> by_target;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].fate && entries_[i].step.kind == SessionRestoreStep::Kind::kFile)
            by_target[TargetKey(entries_[i].step.target, mb_)].push_back(i);
    }
    for (auto& [key, copies] : by_target) {
        auto& oldest = entries_[copies.front()];
        std::string reason;
        const std::wstring real = RealPlaceOf(oldest.step.target, oldest.step.real_target);
        if (!real.empty()) {
            // Back under its real name, which the code page cannot write.
            const auto e =
                ExtractToRealPlace(archives_[oldest.archive].reader, oldest.step.entry, real);
            if (e == ZipError::kFileExists)
                reason = "a file is already there";
            else if (e != ZipError::kNone)
                reason = std::string(ZipErrorText(e));
        } else if (PathExists(oldest.step.target)) {
            reason = "a file is already there";
        } else {
            CreateParentFolders(oldest.step.target);
            const auto e = archives_[oldest.archive].reader.ExtractEntry(oldest.step.entry,
                                                                         oldest.step.target);
            if (e != ZipError::kNone)
                reason = std::string(ZipErrorText(e));
        }
        for (const std::size_t i : copies) {
            if (!reason.empty())
                Keep(entries_[i], reason);
            else
                entries_[i].fate = i == copies.front() ? Fate::kRestored : Fate::kSuperseded;
        }
    }
}

void SessionRestore::ImportRegistryData() {
    for (std::size_t i = entries_.size(); i-- > 0;) {
        auto& entry = entries_[i];
        if (entry.fate)
            continue;
        const MountedHives hives = MountHiveOf(entry.step.key);
        TemporaryRegistryFile container(folder_);
        if (container.Path().empty() ||
            WriteWholeFile(container.Path(), entry.registry_text) != FileError::kNone) {
            Keep(entry, "Error creating a container in " + folder_);
            continue;
        }
        const auto imported =
            ImportRegistryContainer(container.Path(), entry.step.key, SystemWindowsFolder());
        if (imported.ok)
            entry.fate = Fate::kRestored;
        else
            Keep(entry, imported.error);
    }
}

std::vector<std::string> SessionRestore::SettleArchives() {
    std::vector<std::string> errors;
    for (auto& archive : archives_) {
        if (!archive.unreadable.empty())
            continue;
        std::vector<std::size_t> staying;
        for (const std::size_t i : archive.entries) {
            if (entries_[i].fate != Fate::kRestored)
                staying.push_back(i);
        }
        if (staying.size() == archive.entries.size() && !staying.empty()) {
            archive.reader.Close();
        } else if (staying.empty()) {
            archive.reader.Close();
            if (!DeleteFileA(archive.path.c_str()))
                errors.push_back("Error deleting session file " + archive.path);
        } else if (auto error = CutDown(archive, staying); !error.empty()) {
            errors.push_back(std::move(error));
        }
    }
    return errors;
}

std::string SessionRestore::CutDown(RestoreArchive& archive,
                                    const std::vector<std::size_t>& staying) {
    ZipBatch rewrite(archive.path, ZipBatch::Mode::kReplace);
    rewrite.SetPassword(kSessionPassword);
    ZipError e = ZipError::kNone;
    for (std::size_t n = 0; n < staying.size() && e == ZipError::kNone; ++n) {
        const auto& entry = entries_[staying[n]];
        const ZipEntryInfo* info = archive.reader.Entry(entry.step.entry);
        std::vector<std::uint8_t> data;
        e = info ? archive.reader.ReadEntry(entry.step.entry, data) : ZipError::kBadIndex;
        if (e == ZipError::kNone)
            e = rewrite.AddBytes(
                data, {SessionEntryName(n), info->comment, info->modified, info->unicode_comment});
    }
    archive.reader.Close();
    if (e == ZipError::kNone)
        e = rewrite.Commit();
    // The whole archive stays when it cannot be cut down.
    if (e != ZipError::kNone)
        return "Error rewriting session file " + archive.path + ": " + std::string(ZipErrorText(e));
    return {};
}

std::vector<RestoreOutcome> SessionRestore::Outcomes() const {
    std::vector<RestoreOutcome> outcomes;
    for (const auto& archive : archives_) {
        if (!archive.unreadable.empty()) {
            outcomes.push_back(
                {Fate::kKept, RestoreOutcome::Kind::kOther, archive.path, archive.unreadable, {}});
            continue;
        }
        for (const std::size_t i : archive.entries) {
            const auto& entry = entries_[i];
            RestoreOutcome outcome;
            outcome.fate = entry.fate.value_or(Fate::kKept);
            outcome.reason = entry.reason;
            outcome.session = SessionNameOf(archive.path);
            switch (entry.step.kind) {
                case SessionRestoreStep::Kind::kFile:
                    outcome.kind = RestoreOutcome::Kind::kFile;
                    outcome.place = entry.step.target;
                    break;
                case SessionRestoreStep::Kind::kRegistry:
                    outcome.kind = RestoreOutcome::Kind::kKey;
                    outcome.place = entry.step.key;
                    break;
                case SessionRestoreStep::Kind::kRefused:
                    outcome.place =
                        "entry " + std::to_string(entry.step.entry) + " of " + archive.path;
                    break;
            }
            outcomes.push_back(std::move(outcome));
        }
    }
    return outcomes;
}

}  // namespace

std::size_t QuarantineSessions::RemoveLeftoverRegistryFiles() {
    if (!store_.IsInitialized())
        return 0;
    std::size_t removed = 0;
    WIN32_FIND_DATAA found;
    const std::string pattern = store_.Folder() + "\\" + kTemporaryRegistryFilePrefix + "*.tmp";
    win::UniqueFind find(FindFirstFileA(pattern.c_str(), &found));
    if (!find)
        return 0;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // The pattern also matches short names and other names: take only
        // what the system's temporary names give.
        if (!IsTemporaryRegistryFileName(found.cFileName))
            continue;
        const std::string path = store_.Folder() + "\\" + found.cFileName;
        // One an import holds open is in use, and stays.
        if (!DeleteFileA(path.c_str()))
            continue;
        ++removed;
        WriteEngineLogEntry(
            store_.BaseFolder(),
            "Event \"Leftover registry file removed\" File \"" + LogPairValue(path) + "\"");
    } while (FindNextFileA(find.get(), &found));
    return removed;
}

StoreOutcome QuarantineSessions::Restore(std::int32_t session_id, const std::string& path) {
    if (!store_.IsInitialized())
        return {false, "Not initialized."};
    // What a restore or a run ended in the middle left behind.
    RemovePartialArchives();
    RemoveLeftoverRegistryFiles();
    RepairIfDamaged();
    const auto sessions = AllSessions();
    if (!sessions)
        return {false, "Error opening quarantine session database."};
    SessionRestore restore(store_.Folder(), mb_);
    restore.Plan(*sessions, session_id, path);
    restore.PutBackFiles();
    restore.ImportRegistryData();
    const std::vector<std::string> errors = restore.SettleArchives();
    const StoreOutcome compacted = Compact();
    const RestoreAnswer answer =
        ComposeRestoreAnswer(restore.Outcomes(), errors, {compacted.ok, compacted.error}, mb_);
    return {answer.ok, answer.text};
}

}  // namespace olvex
