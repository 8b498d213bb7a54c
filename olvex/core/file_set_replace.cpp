#include "olvex/core/file_set_replace.h"

#include <set>

#include "olvex/core/ascii_case.h"
#include "olvex/core/dat_database.h"
#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/language_file.h"
#include "olvex/core/linked_file.h"
#include "olvex/core/plain_file_name.h"
#include "olvex/core/special_remover_index.h"
#include "olvex/core/text_bytes.h"

namespace olvex {
namespace {

constexpr std::string_view kStagingLine = "staging";
constexpr std::string_view kCommitLine = "commit";
// How much of a refused name a reason quotes.
constexpr std::size_t kShownNameBytes = 64;

using Pairs = std::vector<std::pair<std::string, std::string>>;  // staged, target (full paths)

// A name as a reason quotes it: its start, control bytes shown as "?".
std::string Shown(std::string_view name) {
    std::string shown = "'";
    for (const char c : name.substr(0, kShownNameBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    if (name.size() > kShownNameBytes)
        shown += "...";
    return shown + "'";
}

Pairs PairsIn(const std::string& folder, const std::vector<std::string>& names) {
    Pairs pairs;
    for (const auto& name : names)
        pairs.emplace_back(InFolder(folder, name + std::string(kStagedFileSuffix)),
                           InFolder(folder, name));
    return pairs;
}

bool WriteJournal(const std::string& path, const ReplaceJournal& journal) {
    const std::string text = FormatReplaceJournal(journal);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // Atomic: a kill leaves the journal before or after, never half of it.
    return WriteWholeFile(path, bytes, true) == FileError::kNone;
}

// A text member's refusal, naming its kind; nullopt without a fault.
std::optional<std::string> TextFileRefusal(const std::string& path, std::string_view lower_name,
                                           const std::optional<std::string>& fault) {
    if (!fault)
        return std::nullopt;
    return path +
           (lower_name == kLanguageFileName ? " is not a language file: "
                                            : " is not the scripted remover's index: ") +
           *fault + ".";
}

struct StagedRefusal {
    std::string path;
    std::string text;
};

// The first staged name of the set that a link or a second name of another
// file holds already: a write would go through it. Its refusal, or nullopt.
std::optional<StagedRefusal> LinkedStagedName(const Pairs& pairs) {
    for (const auto& pair : pairs) {
        if (const auto own = UnlinkedPath(pair.first); !own)
            return StagedRefusal{pair.first, LinkRefusalText(pair.first, own.reason())};
    }
    return std::nullopt;
}

// The staged files of the set that would not load as the file whose place
// they take (a sound block file of another kind, a copy of "qzinfo.dat"
// staged as "qzfile.dat", is refused like a corrupt one; a program staged as
// the language file like text that is none): the first one's path and every
// one's refusal, or nullopt. One that is gone was renamed already (by an
// earlier run or another process finishing the same journal).
std::optional<StagedRefusal> RefusedStagedFiles(const std::vector<std::string>& names,
                                                const Pairs& pairs) {
    std::optional<StagedRefusal> refused;
    std::set<std::string> checked;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& staged = pairs[i].first;
        if (!checked.insert(AsciiLower(names[i])).second || !FileExists(staged))
            continue;
        // A link, or a second name of someone's file, would be renamed into
        // the set: taken from wherever it leads.
        const auto own = UnlinkedPath(staged);
        const auto fault = own ? SetFileKindFaultOnDisk(staged, names[i])
                               : std::optional(LinkRefusalText(staged, own.reason()));
        if (!fault || !FileExists(staged))
            continue;
        if (!refused)
            refused = StagedRefusal{staged, *fault};
        else
            refused->text += " " + *fault;
    }
    return refused;
}

// The first name of the set that reaches another file than its text says
// (target or staged copy): why, or nullopt.
std::optional<std::string> AliasFaultOfSet(const std::string& folder,
                                           const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        for (const std::string& file : {name, name + std::string(kStagedFileSuffix)}) {
            if (const auto fault = AliasFault(folder, file))
                return Shown(file) + " " + *fault;
        }
    }
    return std::nullopt;
}

// The renames of a committed set; the pairs still waiting (empty: done).
Pairs RenameAll(const Pairs& pairs) {
    Pairs waiting;
    for (const auto& [staged, target] : pairs) {
        // A staged copy that is gone was renamed before (by an earlier run,
        // a restart, or another process finishing the same journal).
        if (!FileExists(staged) || MoveFileReplacing(staged, target) || !FileExists(staged))
            continue;
        waiting.emplace_back(staged, target);
    }
    return waiting;
}

// Removes a file of the set's folder, but never one the link rule refuses:
// removing a link can remove what it leads to (Wine deletes the target of
// a Unix link to a file), so a link is left where it is, refused again by
// whoever meets it.
void RemoveOwnFile(const std::string& path) {
    if (UnlinkedPath(path))
        RemoveFile(path);
}

void RemoveStaged(const Pairs& pairs) {
    for (const auto& pair : pairs)
        RemoveOwnFile(pair.first);
}

}  // namespace

std::optional<std::string> SetFileKindFault(std::span<const std::uint8_t> bytes,
                                            const std::string& path, std::string_view name,
                                            const MultiByteText& mb) {
    const std::string lower = AsciiLower(name);
    if (IsDefinitionFileName(lower)) {
        const DefinitionFileVerdict loaded = CheckDefinitionBytes(bytes, path, lower, mb);
        return loaded.ok() ? std::nullopt : std::optional(loaded.text);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (lower == kLanguageFileName)
        return TextFileRefusal(path, lower, LanguageFileFault(bytes));
    if (lower == kSpecialRemoverIndexName)
        return TextFileRefusal(path, lower, SpecialRemoverIndexFault(text));
    return std::nullopt;
}

std::optional<std::string> SetFileKindFaultOnDisk(const std::string& path, std::string_view name,
                                                  const MultiByteText& mb) {
    const std::string lower = AsciiLower(name);
    if (IsDefinitionFileName(lower)) {
        const DefinitionFileVerdict loaded = CheckDefinitionFile(path, lower, mb);
        return loaded.ok() ? std::nullopt : std::optional(loaded.text);
    }
    const bool language = lower == kLanguageFileName;
    if (!language && lower != kSpecialRemoverIndexName)
        return std::nullopt;
    const std::uint64_t limit = language ? kMaxLanguageFileBytes : kMaxSpecialRemoverIndexBytes;
    const FileBytes file = ReadWholeFile(path, limit);
    if (file.error == FileError::kTooLarge)
        return TextFileRefusal(path, lower, LargerThanText(limit));
    if (!file)
        return path + " cannot be read.";
    return SetFileKindFault(file.bytes, path, lower, mb);
}

bool IsDefinitionSetFileName(std::string_view name) {
    const std::string lower = AsciiLower(name);
    for (const std::string_view member : kDefinitionSetFileNames) {
        if (lower == member)
            return true;
    }
    return false;
}

std::optional<std::string> StagedNameFault(std::string_view name) {
    if (const auto plain = CheckPlainFileName(name); !plain)
        return std::string(plain.reason());
    if (name.size() + kStagedFileSuffix.size() > kMaxPlainFileNameChars)
        return std::string("is too long to be staged");
    if (AsciiLower(name) == kReplaceJournalName)
        return std::string("is the journal's own name");
    return std::nullopt;
}

std::optional<std::string> ReplaceNameFault(std::string_view name) {
    if (auto fault = StagedNameFault(name))
        return fault;
    if (!IsDefinitionSetFileName(name))
        return std::string("is not a file of the definition set");
    return std::nullopt;
}

std::optional<std::string> AliasFault(const std::string& folder, std::string_view name) {
    const auto stored = StoredFileName(InFolder(folder, name));
    if (!stored || AsciiLower(*stored) == AsciiLower(name))
        return std::nullopt;
    return "is another name of " + Shown(*stored);
}

ReplaceJournalParse ParseReplaceJournal(std::span<const std::uint8_t> bytes) {
    ReplaceJournalParse parse;
    const auto refuse = [&](std::string reason) {
        parse.refusal = std::move(reason);
        return parse;
    };
    if (bytes.size() > kMaxReplaceJournalBytes)
        return refuse("it is larger than a journal can be");
    if (bytes.empty() || bytes.back() != '\n')
        return refuse("it is empty or cut short");
    std::vector<std::string_view> lines;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    ReplaceJournal journal;
    if (lines[0] == kCommitLine)
        journal.committed = true;
    else if (lines[0] != kStagingLine)
        return refuse("it does not begin with \"staging\" or \"commit\"");
    if (lines.size() % 2 != 1)
        return refuse("its last staged name has no target");
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        const std::string_view staged = lines[i];
        const std::string_view target = lines[i + 1];
        if (const auto fault = ReplaceNameFault(target))
            return refuse("line " + std::to_string(i + 2) + " " + Shown(target) + " " + *fault);
        if (staged.size() != target.size() + kStagedFileSuffix.size() ||
            !staged.starts_with(target) || !staged.ends_with(kStagedFileSuffix))
            return refuse("line " + std::to_string(i + 1) + " " + Shown(staged) +
                          " is not the staged name of line " + std::to_string(i + 2));
        journal.names.emplace_back(target);
    }
    parse.journal = std::move(journal);
    return parse;
}

std::string FormatReplaceJournal(const ReplaceJournal& journal) {
    std::string text(journal.committed ? kCommitLine : kStagingLine);
    text += '\n';
    for (const auto& name : journal.names) {
        text += name;
        text += kStagedFileSuffix;
        text += '\n';
        text += name;
        text += '\n';
    }
    return text;
}

std::string ReplaceJournalIn(const std::string& folder) {
    return InFolder(folder, kReplaceJournalName);
}

RecoveryReport FinishInterruptedReplace(const std::string& folder, const EngineLogWriter& log) {
    const std::string journal_path = ReplaceJournalIn(folder);
    if (!FileExists(journal_path))
        return {};
    // A folder that is a link is someone else's, and a journal that is one
    // would be read from, and removed with, whatever it leads to: neither
    // is obeyed, and nothing is touched.
    for (const std::string& path : {folder, journal_path}) {
        if (const auto own = UnlinkedPath(path); !own) {
            const std::string reason = LinkRefusalText(path, own.reason());
            if (log)
                log(folder, "Event \"Replacement journal refused\" File \"" +
                                LogPairValue(journal_path) + "\" Reason \"" + LogPairValue(reason) +
                                "\"");
            return {RecoveryOutcome::kJournalRefused, reason};
        }
    }
    // Nothing a refused journal names is touched but what it can only name
    // in this folder: the staged copies of a set that does not load.
    const auto refuse = [&](RecoveryOutcome outcome, std::string reason, const Pairs& staged) {
        RemoveOwnFile(journal_path);
        RemoveStaged(staged);
        if (log)
            log(folder, "Event \"Replacement journal refused\" File \"" +
                            LogPairValue(journal_path) + "\" Reason \"" + LogPairValue(reason) +
                            "\"");
        return RecoveryReport{outcome, std::move(reason)};
    };
    const FileBytes file = ReadWholeFile(journal_path, kMaxReplaceJournalBytes);
    if (!file) {
        return refuse(RecoveryOutcome::kJournalRefused,
                      file.error == FileError::kTooLarge ? "it is larger than a journal can be"
                                                         : "it cannot be read",
                      {});
    }
    const ReplaceJournalParse parse = ParseReplaceJournal(file.bytes);
    if (!parse.journal)
        return refuse(RecoveryOutcome::kJournalRefused, parse.refusal, {});
    // Text alone cannot tell a short alias from the name it stands for.
    if (const auto alias = AliasFaultOfSet(folder, parse.journal->names))
        return refuse(RecoveryOutcome::kJournalRefused, *alias, {});
    const Pairs pairs = PairsIn(folder, parse.journal->names);
    if (!parse.journal->committed) {
        RemoveStaged(pairs);
        RemoveOwnFile(journal_path);
        return {RecoveryOutcome::kRolledBack, {}};
    }
    if (const auto refused = RefusedStagedFiles(parse.journal->names, pairs))
        return refuse(RecoveryOutcome::kStagedSetRefused, refused->text, pairs);
    if (!RenameAll(pairs).empty())
        return {RecoveryOutcome::kRenamesPending, {}};
    RemoveOwnFile(journal_path);
    return {RecoveryOutcome::kCompleted, {}};
}

ReplaceSetResult ReplaceFileSet(const std::string& folder, std::span<const ReplacementFile> files,
                                const EngineLogWriter& log, const ReplaceStepHook& hook) {
    ReplaceSetResult result;
    const auto go = [&](ReplaceStep step) { return !hook || hook(step); };
    const std::string journal_path = ReplaceJournalIn(folder);
    ReplaceJournal journal;
    for (const auto& file : files) {
        if (const auto fault = ReplaceNameFault(file.name)) {
            result.failed_path = InFolder(folder, file.name);
            result.reason = Shown(file.name) + " " + *fault + ": not a file of " + folder + ".";
            return result;
        }
        journal.names.push_back(file.name);
    }
    if (const auto alias = AliasFaultOfSet(folder, journal.names)) {
        result.failed_path = folder;
        result.reason = *alias + ": not a file of " + folder + ".";
        return result;
    }
    if (const auto own = UnlinkedPath(folder); !own) {
        result.failed_path = folder;
        result.reason = LinkRefusalText(folder, own.reason());
        return result;
    }
    if (FinishInterruptedReplace(folder, log).outcome == RecoveryOutcome::kRenamesPending) {
        // The set before is not in place yet: staging over its copies would
        // lose it.
        result.failed_path = journal_path;
        return result;
    }
    const Pairs pairs = PairsIn(folder, journal.names);

    if (!go(ReplaceStep::kJournalStaging))
        return result;
    if (!WriteJournal(journal_path, journal)) {
        result.failed_path = journal_path;
        return result;
    }
    const auto undo = [&] {
        RemoveStaged(pairs);
        RemoveOwnFile(journal_path);
    };
    if (const auto linked = LinkedStagedName(pairs)) {
        undo();
        result.failed_path = linked->path;
        result.reason = linked->text;
        return result;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!go(ReplaceStep::kStageFile))
            return result;
        if (WriteWholeFile(pairs[i].first, files[i].bytes) != FileError::kNone) {
            undo();
            result.failed_path = pairs[i].first;
            return result;
        }
    }
    // What is committed is what the next load would read: the staged files
    // as they are on the disk.
    if (const auto refused = RefusedStagedFiles(journal.names, pairs)) {
        undo();
        result.failed_path = refused->path;
        result.reason = refused->text;
        return result;
    }
    if (!go(ReplaceStep::kJournalCommit))
        return result;
    journal.committed = true;
    if (!WriteJournal(journal_path, journal)) {
        undo();
        result.failed_path = journal_path;
        return result;
    }
    // From here on the new set is the valid one.
    for (const auto& pair : pairs) {
        if (!go(ReplaceStep::kRename))
            return result;
        if (FileExists(pair.first) && !MoveFileReplacing(pair.first, pair.second) &&
            FileExists(pair.first)) {
            result.failed_path = pair.second;
            break;
        }
    }
    if (!result.failed_path.empty()) {
        result.pending = RenameAll(pairs);
        if (!result.pending.empty()) {
            result.outcome = ReplaceOutcome::kRenamesPending;
            return result;
        }
        result.failed_path.clear();
    }
    if (!go(ReplaceStep::kJournalRemove))
        return result;
    RemoveOwnFile(journal_path);
    result.outcome = ReplaceOutcome::kReplaced;
    return result;
}

ReplaceSetResult ReplaceSingleFile(const std::string& folder, const ReplacementFile& file) {
    ReplaceSetResult result;
    const std::string target = InFolder(folder, file.name);
    const std::string staged = target + std::string(kStagedFileSuffix);
    if (auto fault = StagedNameFault(file.name)) {
        result.failed_path = target;
        result.reason = Shown(file.name) + " " + *fault + ": not a file of " + folder + ".";
        return result;
    }
    if (const auto alias = AliasFaultOfSet(folder, {file.name})) {
        result.failed_path = target;
        result.reason = *alias + ": not a file of " + folder + ".";
        return result;
    }
    if (const auto own = UnlinkedPath(folder); !own) {
        result.failed_path = folder;
        result.reason = LinkRefusalText(folder, own.reason());
        return result;
    }
    if (const auto linked = LinkedStagedName({{staged, target}})) {
        result.failed_path = staged;
        result.reason = linked->text;
        return result;
    }
    if (WriteWholeFile(staged, file.bytes) != FileError::kNone) {
        RemoveOwnFile(staged);
        result.failed_path = staged;
        return result;
    }
    if (MoveFileReplacing(staged, target) || !FileExists(staged)) {
        result.outcome = ReplaceOutcome::kReplaced;
        return result;
    }
    result.outcome = ReplaceOutcome::kRenamesPending;
    result.failed_path = target;
    result.pending.emplace_back(staged, target);
    return result;
}

}  // namespace olvex
