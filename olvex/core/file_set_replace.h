// Replacing a set of files of one folder so that a reader only ever sees the
// whole old set or the whole new set, even when the process is killed part
// way.
//
// Each new file is first written beside its target ("<name>.olxnew"). A
// journal in the same folder lists the pairs by their bare names: while it
// says "staging" the old set is the valid one and a restart throws the staged
// copies away; once it says "commit" (one atomic rename) the new set is the
// valid one and a restart finishes the renames. Whoever reads the set first
// calls FinishInterruptedReplace, so an interrupted update is completed or
// undone before anything loads.
//
// The journal is a file on disk like any other, so it is trusted for nothing
// but names of its own folder: a journal that names anything else is removed
// unobeyed, and staged definition files ("qzinfo.dat", "qzfile.dat",
// "qzloc.dat") take their places only when the block reader accepts them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvex/core/engine_log.h"

namespace olvex {

inline constexpr std::string_view kStagedFileSuffix = ".olxnew";
inline constexpr std::string_view kReplaceJournalName = "olxswap.lst";
// A journal lists a few names; anything larger is not ours.
inline constexpr std::uint64_t kMaxReplaceJournalBytes = 256 * 1024;

// --- The journal's text ------------------------------------------------------

// The first line ("staging" or "commit"), then for each file its staged name
// and its name, one per line, each line ended by LF (CR LF is read too).
struct ReplaceJournal {
    bool committed = false;
    std::vector<std::string> names;  // the targets; the staged copies add kStagedFileSuffix
    bool operator==(const ReplaceJournal&) const = default;
};

struct ReplaceJournalParse {
    std::optional<ReplaceJournal> journal;
    std::string refusal;  // why the bytes are no journal of ours, when not
};

// Why a target name cannot be in a journal, or nullopt: it must be a plain
// file name (plain_file_name.h) whose staged name is one too, and not the
// journal's own name.
std::optional<std::string> ReplaceNameFault(std::string_view name);

// Reads a journal's bytes. Every name must pass ReplaceNameFault and every
// staged name be its target's name with kStagedFileSuffix; a text that is
// larger than kMaxReplaceJournalBytes, cut short or anything else is refused.
ReplaceJournalParse ParseReplaceJournal(std::span<const std::uint8_t> bytes);
std::string FormatReplaceJournal(const ReplaceJournal& journal);

// --- Replacing ---------------------------------------------------------------

struct ReplacementFile {
    std::string name;  // a plain file name in the set's folder
    std::span<const std::uint8_t> bytes;
};

enum class ReplaceOutcome {
    kReplaced,        // every target holds its new bytes
    kNotStaged,       // a new file could not be written or was refused: nothing changed
    kRenamesPending,  // committed, but some targets could not be renamed
                      // over (in use): the journal stays, and the next
                      // FinishInterruptedReplace (or a restart) ends the job
};

struct ReplaceSetResult {
    ReplaceOutcome outcome = ReplaceOutcome::kNotStaged;
    std::string failed_path;  // the file that could not be written or renamed over
    // kNotStaged: why the set was refused (a name that is not a file of the
    // folder, a definition file the block reader refuses); empty when a
    // write failed.
    std::string reason;
    // kRenamesPending: the staged copies still waiting, and their targets.
    std::vector<std::pair<std::string, std::string>> pending;
};

// The steps of a replacement, in order, for a test that stops at each one
// as a kill would.
enum class ReplaceStep { kJournalStaging, kStageFile, kJournalCommit, kRename, kJournalRemove };
// Called before each step; false stops the replacement there, leaving the
// files as they are (the result then says kNotStaged).
using ReplaceStepHook = std::function<bool(ReplaceStep step)>;

// Replaces the named files of folder with their bytes as one set, through
// the folder's journal. A journal left by an earlier interrupted replacement
// is dealt with first (log hears of one that is refused). Staged definition
// files are read back through the block reader before the set is committed.
ReplaceSetResult ReplaceFileSet(const std::string& folder, std::span<const ReplacementFile> files,
                                const EngineLogWriter& log = {}, const ReplaceStepHook& hook = {});

enum class RecoveryOutcome {
    kNothing,          // no journal
    kCompleted,        // a committed set was completed
    kRolledBack,       // a set being staged was thrown away
    kRenamesPending,   // a committed set still cannot be completed
    kJournalRefused,   // a journal that is not ours was removed, nothing else touched
    kStagedSetRefused  // a committed set the block reader refuses: its staged
                       // copies and the journal were removed; the old set stays
                       // but for the files an earlier run had renamed already
};

struct RecoveryReport {
    RecoveryOutcome outcome = RecoveryOutcome::kNothing;
    std::string reason;  // the refusals': why
};

// Completes or undoes what an interrupted ReplaceFileSet left in folder. A
// refusal is also written through log, with folder as the log's base folder.
RecoveryReport FinishInterruptedReplace(const std::string& folder, const EngineLogWriter& log = {});

// The journal's path in a folder.
std::string ReplaceJournalIn(const std::string& folder);

}  // namespace olvex
