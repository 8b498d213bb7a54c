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
// but the definition set's own files of its folder (kDefinitionSetFileNames,
// each by its long name): a journal that names anything else is removed
// unobeyed, and every staged file takes its place only when it loads as the
// file whose place it takes (SetFileKindFault): the definition files as
// definition files of their kind, the language file as a language file, the
// index as the scripted remover's index. Other files an update brings are
// replaced one by one (ReplaceSingleFile), without a journal.
//
// No file is staged, taken or written through a link (linked_file.h): a
// staged name that a link or a second name of another file holds refuses
// the set, and a folder that is a link is no set's folder at all, neither
// for a replacement nor for the journal found there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvex/core/engine_log.h"
#include "olvex/core/multibyte_text.h"

namespace olvex {

inline constexpr std::string_view kStagedFileSuffix = ".olxnew";
inline constexpr std::string_view kReplaceJournalName = "olxswap.lst";
// A journal lists a few names; anything larger is not ours.
inline constexpr std::uint64_t kMaxReplaceJournalBytes = 256 * 1024;

// The files a definition set holds in its folder and that an update replaces
// together: the three definition files, the language file and the scripted
// remover's index. The only names a journal may give.
inline constexpr std::array<std::string_view, 5> kDefinitionSetFileNames = {
    "qzfile.dat", "qzinfo.dat", "qzloc.dat", "langv5.dat", "qzsrindex.dat"};

// One of kDefinitionSetFileNames, in any case.
bool IsDefinitionSetFileName(std::string_view name);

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

// Why bytes would not load as the member `name` of the definition set (one
// of kDefinitionSetFileNames, any case), or nullopt: the whole text of the
// refusal, naming path. A definition file must build the tables of its kind
// ("<path> is corrupt.", as the load says, dat_database.h), the language
// file pass LanguageFileFault ("<path> is not a language file: <why>.") and
// the index SpecialRemoverIndexFault ("<path> is not the scripted remover's
// index: <why>."). A name outside the set has no kind here: nullopt.
std::optional<std::string> SetFileKindFault(std::span<const std::uint8_t> bytes,
                                            const std::string& path, std::string_view name,
                                            const MultiByteText& mb = MultiByteText::SingleByte());
// The same for the file at path as it is on disk (one that cannot be read
// is refused too).
std::optional<std::string> SetFileKindFaultOnDisk(
    const std::string& path, std::string_view name,
    const MultiByteText& mb = MultiByteText::SingleByte());

// Why a file cannot be replaced through a staged copy beside it, or
// nullopt: its name must be a plain file name (plain_file_name.h) whose
// staged name is one too, and not the journal's own name.
std::optional<std::string> StagedNameFault(std::string_view name);

// Why a target name cannot be in a journal, or nullopt: it must pass
// StagedNameFault and be one of kDefinitionSetFileNames.
std::optional<std::string> ReplaceNameFault(std::string_view name);

// Why name does not reach the file of that name in folder, or nullopt: a
// file that is there must be stored under that very name (in any case), not
// be reached through its short 8.3 alias ("QZSRIN~1.DAT" names another
// file than its text says).
std::optional<std::string> AliasFault(const std::string& folder, std::string_view name);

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
    // folder, staged files that do not load as their kind, each one's
    // refusal); empty when a write failed.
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
// the folder's journal; every name must pass ReplaceNameFault and
// AliasFault. A journal left by an earlier interrupted replacement is dealt
// with first (log hears of one that is refused). The staged files are read
// back and must load as their kind before the set is committed.
ReplaceSetResult ReplaceFileSet(const std::string& folder, std::span<const ReplacementFile> files,
                                const EngineLogWriter& log = {}, const ReplaceStepHook& hook = {});

enum class RecoveryOutcome {
    kNothing,          // no journal
    kCompleted,        // a committed set was completed
    kRolledBack,       // a set being staged was thrown away
    kRenamesPending,   // a committed set still cannot be completed
    kJournalRefused,   // a journal that is not ours was removed, nothing else touched
    kStagedSetRefused  // a committed set with a staged file that would not
                       // load as its kind: its staged copies and the journal
                       // were removed; the old set stays but for the files an
                       // earlier run had renamed already
};

struct RecoveryReport {
    RecoveryOutcome outcome = RecoveryOutcome::kNothing;
    std::string reason;  // the refusals': why (for a staged set, each file's refusal)
};

// Replaces one file of folder that is no member of the definition set: the
// new bytes are staged beside it and renamed over it. Its name must pass
// StagedNameFault and AliasFault. A target that cannot be renamed over (in
// use) leaves the staged copy waiting: kRenamesPending with the pair.
ReplaceSetResult ReplaceSingleFile(const std::string& folder, const ReplacementFile& file);

// Completes or undoes what an interrupted ReplaceFileSet left in folder. A
// refusal is also written through log, with folder as the log's base folder.
RecoveryReport FinishInterruptedReplace(const std::string& folder, const EngineLogWriter& log = {});

// The journal's path in a folder.
std::string ReplaceJournalIn(const std::string& folder);

}  // namespace olvex
