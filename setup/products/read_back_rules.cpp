/*
 * Plain text rules for values setup reads back from the registry, built on NormalizeReadBackPath:
 * a path that fails it is refused, and paths are compared without regard to case. Engine copies
 * and uninstall programs are normalised before they are compared or probed, and a clean-up command
 * must have exactly the shape CleanupCommand writes. Command lines are split as CreateProcess
 * would split them, with bare names pinned to the system folder. FateOfEntry decides each folder
 * entry from the owned and kept lists. Nothing here touches the file system itself: file tests and
 * long names come in as callbacks.
 */
#include "setup/products/read_back_rules.h"

#include <algorithm>

#include "setup/core/path_text.h"
#include "setup/core/read_back_path.h"
#include "setup/core/setup_text.h"
#include "setup/products/installer_codes.h"

namespace olvex::setup {
namespace {

// Only space and tab count as blanks, so a CR or LF stays part of the text.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whether name is the format with its "%03d" filled by three digits.
bool MatchesNumberedName(std::u16string_view name, std::u16string_view format) {
    // The name must be exactly one character shorter than the format, because the four characters
    // of "%03d" become three digits: "Tromb_%03d" has 10, so only a 9-character name such as
    // "Tromb_001" can match, and "Tromb_01" or "Tromb_0001" fail here.
    const size_t at = format.find(u"%03d");
    if (at == std::u16string_view::npos || name.size() != format.size() - 1) {
        return false;
    }
    const std::u16string_view tail = format.substr(at + 4);
    // The text around the digits compares without regard to case, so "TROMB_123" matches; the
    // three places must be ASCII digits.
    return EqualsNoCase(name.substr(0, at), format.substr(0, at)) && IsDigit(name[at]) &&
           IsDigit(name[at + 1]) && IsDigit(name[at + 2]) &&
           EqualsNoCase(name.substr(at + 3), tail);
}

// Strips spaces and tabs from both ends without copying: the result is a view into the same text.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool IsOwnEngineCopy(
    std::u16string_view registered, std::span<const std::u16string> own_copies,
    const std::function<std::optional<std::u16string>(std::u16string_view)>& long_form) {
    // canonical gives one comparable form of a path: normalised, then long_form's long name if
    // that normalises too, else the first normalised form; nullopt when the path itself does not
    // normalise.
    const auto canonical = [&](std::u16string_view path) -> std::optional<std::u16string> {
        const ReadBackPath normalized = NormalizeReadBackPath(path);
        if (!normalized) {
            return std::nullopt;
        }
        if (long_form) {
            // A long form that is no clean path again is not taken.
            if (auto longer = long_form(*normalized)) {
                if (const ReadBackPath again = NormalizeReadBackPath(*longer)) {
                    return *again;
                }
            }
        }
        return *normalized;
    };
    // A registered path that cannot be normalised matches no copy; an own copy that cannot be
    // normalised simply never matches.
    const std::optional<std::u16string> path = canonical(registered);
    if (!path) {
        return false;
    }
    for (const std::u16string& copy : own_copies) {
        const std::optional<std::u16string> own = canonical(copy);
        if (own && EqualsNoCase(*own, *path)) {
            return true;
        }
    }
    return false;
}

std::u16string CleanupCommand(std::u16string_view copy) {
    // The path is quoted so blanks in it stay within one argument; IsOwnCleanupCommand accepts
    // exactly this shape back.
    return u"\"" + std::u16string(copy) + u"\" /cleanup";
}

std::u16string CommandProgramText(std::u16string_view command) {
    // With no '/', find gives npos and substr takes the whole command.
    const size_t slash = command.find(u'/');
    std::u16string_view text = command.substr(0, slash);
    // Blanks and one quote at each end are peeled in rounds until a round changes nothing: ' "C:\x
    // y\xjcu_001.exe" ' loses its outer blanks and both quotes in the first round, and the next
    // round stops.
    for (bool changed = true; changed;) {
        const size_t before = text.size();
        text = Trimmed(text);
        if (!text.empty() && text.front() == u'"') {
            text.remove_prefix(1);
        }
        if (!text.empty() && text.back() == u'"') {
            text.remove_suffix(1);
        }
        changed = text.size() != before;
    }
    return std::u16string(text);
}

bool IsOwnCleanupCommand(std::u16string_view command, std::u16string_view cleanup_root) {
    const size_t slash = command.find(u'/');
    // Everything from the first '/' on must be "/cleanup" alone apart from blanks, so "/cleanup
    // /other" or a command with no '/' is refused.
    if (slash == std::u16string_view::npos || Trimmed(command.substr(slash)) != u"/cleanup") {
        return false;
    }
    const std::u16string_view before = Trimmed(command.substr(0, slash));
    // Exactly one quoted path: nothing else may start or follow it.
    if (before.size() < 2 || before.front() != u'"' || before.back() != u'"' ||
        before.substr(1, before.size() - 2).find(u'"') != std::u16string_view::npos) {
        return false;
    }
    // The program must already be written in its normalised form, so a path that normalising would
    // change, such as one with ".." steps, is refused rather than rewritten.
    const ReadBackPath program = NormalizeReadBackPath(before.substr(1, before.size() - 2));
    const ReadBackPath root = NormalizeReadBackPath(cleanup_root);
    if (!program || !root || *program != before.substr(1, before.size() - 2)) {
        return false;
    }
    // The copy must be "xjcu_NNN.exe" in a folder "Tromb_NNN" lying directly in the root, not
    // deeper; the two numbers need not agree, so xjcu_999 in TROMB_123 is accepted.
    const std::u16string_view folder = util::FolderPart(*program);
    return MatchesNumberedName(util::FileNamePart(*program), kCleanupCopyFormat) &&
           MatchesNumberedName(util::FileNamePart(folder), kCleanupFolderFormat) &&
           EqualsNoCase(util::FolderPart(folder), *root);
}

std::optional<std::u16string> InstallerRemovalCommand(std::u16string_view system_folder,
                                                      std::u16string_view product_code,
                                                      std::u16string_view properties) {
    // PackProductCode's result is only tested here; the code goes into the command as given.
    const ReadBackPath system = NormalizeReadBackPath(system_folder);
    if (!system || !PackProductCode(product_code)) {
        return std::nullopt;
    }
    std::u16string command =
        u"\"" + *system + u"\\msiexec.exe\" /x " + std::u16string(product_code) + u" /qr";
    // properties is appended as is, so the caller supplies its leading blank: " REMOVE=ALL" gives
    // "... /qr REMOVE=ALL".
    if (!properties.empty()) {
        command += properties;
    }
    return command;
}

std::optional<ProgramCommand> SplitProgramCommand(
    std::u16string_view command, std::u16string_view system_folder,
    const std::function<bool(std::u16string_view)>& is_file) {
    command = Trimmed(command);
    // A candidate is probed only in a form a read-back path may take: a
    // network, device or stream path is never reached, not even to ask
    // whether a file is there.
    const auto probe = [&](const std::u16string& path) {
        // && short-circuits, so is_file is never called for a path that fails normalisation.
        return NormalizeReadBackPath(path).has_value() && is_file(path);
    };
    ProgramCommand split;
    if (!command.empty() && command.front() == u'"') {
        // A quoted program ends at the next quote; no closing quote, or an empty pair, gives
        // nullopt. The quoted path is not probed here, so whether it is a file is left to a later
        // check such as AcceptedUninstallProgram's.
        const size_t close = command.find(u'"', 1);
        if (close == std::u16string_view::npos || close == 1) {
            return std::nullopt;
        }
        split.program = command.substr(1, close - 1);
        split.arguments = Trimmed(command.substr(close + 1));
    } else {
        // As CreateProcess reads an unquoted line: each blank in turn may
        // end the program's path.
        for (size_t end = 0; end <= command.size(); ++end) {
            if (end != command.size() && !IsBlank(command[end])) {
                continue;
            }
            const std::u16string_view candidate = command.substr(0, end);
            if (candidate.empty()) {
                continue;
            }
            // A bare name is the system folder's program, never one of the
            // current folder or the search path.
            const bool bare = candidate.find(u'\\') == std::u16string_view::npos;
            // "reg" becomes "<system>\reg", and then "<system>\reg.exe" is tried.
            const std::u16string path =
                bare ? std::u16string(system_folder) + u"\\" + std::u16string(candidate)
                     : std::u16string(candidate);
            if (probe(path)) {
                split.program = path;
            } else if (probe(path + u".exe")) {
                split.program = path + u".exe";
            } else {
                continue;
            }
            split.arguments = Trimmed(command.substr(end));
            break;
        }
        // No prefix named a file, or the command was empty.
        if (split.program.empty()) {
            return std::nullopt;
        }
    }
    if (split.program.find(u'\\') == std::u16string::npos) {
        split.program = std::u16string(system_folder) + u"\\" + split.program;
    }
    return split;
}

std::optional<std::u16string> AcceptedUninstallProgram(
    std::u16string_view program, std::span<const std::u16string> user_writable_folders,
    const std::function<bool(std::u16string_view)>& is_file) {
    const ReadBackPath normalized = NormalizeReadBackPath(program);
    if (!normalized || !is_file(*normalized)) {
        return std::nullopt;
    }
    for (const std::u16string& folder : user_writable_folders) {
        // A listed folder that does not normalise is skipped rather than refusing every program.
        const ReadBackPath writable = NormalizeReadBackPath(folder);
        if (writable && PathLiesWithin(*normalized, *writable)) {
            return std::nullopt;
        }
    }
    return *normalized;
}

std::optional<std::u16string> PackageInstallSwitches(std::u16string_view destination) {
    if (destination.empty() || destination.back() == u'\\') {
        return std::nullopt;
    }
    for (const char16_t c : destination) {
        if (c == u'"' || c < u' ') {
            return std::nullopt;
        }
    }
    // For "C:\Suite" this gives /v"INSTALLDIR=\"C:\Suite\" NOUPDATE=Yes REBOOT=ReallySuppress
    // /qn".
    return u"/v\"INSTALLDIR=\\\"" + std::u16string(destination) +
           u"\\\" NOUPDATE=Yes REBOOT=ReallySuppress /qn\"";
}

EntryFate FateOfEntry(std::u16string_view relative, bool is_folder, bool is_link,
                      const OwnedEntries& owned, std::span<const std::u16string> kept) {
    // same matches the entry itself without regard to case; inside matches a listed path that lies
    // below the entry.
    const auto same = [&](const std::u16string& name) { return EqualsNoCase(name, relative); };
    const auto inside = [&](const std::u16string& name) { return PathLiesBelow(name, relative); };
    // Kept paths are checked first and win over everything else: an owned folder the user keeps,
    // such as "Quarantine", stays with all that lies below it.
    for (const std::u16string& keep : kept) {
        if (same(keep) || PathLiesBelow(relative, keep)) {
            return EntryFate::kKeep;
        }
    }
    // What lies in one of its folders is the product's too.
    const bool owned_folder =
        std::any_of(owned.folders.begin(), owned.folders.end(), same) ||
        std::any_of(owned.folders.begin(), owned.folders.end(),
                    [&](const std::u16string& name) { return PathLiesBelow(relative, name); });
    if (is_link) {
        // Never walked: what it points to is not the product's.
        return owned_folder ? EntryFate::kRemoveLink : EntryFate::kKeep;
    }
    // A file goes when it lies in an owned folder or is listed by its exact relative path.
    if (!is_folder) {
        return owned_folder || std::any_of(owned.files.begin(), owned.files.end(), same)
                   ? EntryFate::kDeleteFile
                   : EntryFate::kKeep;
    }
    // An owned folder goes whole only when no kept path lies below it; otherwise it is descended,
    // so the kept entries survive.
    const bool holds_kept = std::any_of(kept.begin(), kept.end(), inside);
    if (owned_folder && !holds_kept) {
        return EntryFate::kDeleteTree;
    }
    // A folder that is not owned but holds kept or owned entries, such as "core" holding
    // "core\qzinfo.dat", is walked entry by entry. A folder that only shares an owned file's name,
    // with nothing owned below it, is kept.
    if (owned_folder || holds_kept || std::any_of(owned.files.begin(), owned.files.end(), inside) ||
        std::any_of(owned.folders.begin(), owned.folders.end(), inside)) {
        return EntryFate::kDescend;
    }
    return EntryFate::kKeep;
}

}  // namespace olvex::setup
