/*
 * Implements the portable side of session archives: archive paths, temporary registry file names,
 * the comments written for each entry, and the plan of what a restore does with each entry.
 * PlanSessionRestore walks an opened archive from its last entry down and hands each comment to
 * PlanSessionEntry. That function reads the Key or File attribute through Location, and refuses
 * entries that name no key or whose target CheckRestoreTarget rejects. RegistryKeyOutside and
 * RegistryBeyondValue compare a REGEDIT4 text's key lines with an entry's Key text, after
 * CanonicalRoot and TrimSeparators bring both to one lowered form.
 */
#include "olvex/remedy/session_archive.h"

#include "olvex/core/location.h"
#include "olvex/remedy/quarantine_paths.h"

namespace olvex {
namespace {

// The step keeps its default kind, kRefused.
SessionRestoreStep Refused(std::size_t entry, std::string reason) {
    SessionRestoreStep step;
    step.entry = entry;
    step.reason = std::move(reason);
    return step;
}

// The root names the registry editor accepts for a root word of ours.
std::string CanonicalRoot(std::string_view root, const MultiByteText& mb) {
    const auto lower = mb.Lower(root);
    if (lower == "hkcu")
        return "hkey_current_user";
    if (lower == "hklm")
        return "hkey_local_machine";
    if (lower == "hkcr")
        return "hkey_classes_root";
    if (lower == "hku")
        return "hkey_users";
    return lower;
}

// Example: "\Software\X\" becomes "software\x". A trailing backslash is removed only when the
// bytes before it end on a character boundary, so in a double-byte code page a trail byte equal to
// '\' stays part of its character.
std::string TrimSeparators(std::string_view path, const MultiByteText& mb) {
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\' &&
           mb.EndsOnCharBoundary(path.substr(0, path.size() - 1)))
        path.remove_suffix(1);
    return mb.Lower(path);
}

}  // namespace

std::string SessionArchivePath(std::string_view quarantine_folder, std::string_view session_name) {
    std::string path(quarantine_folder);
    path += '\\';
    path += session_name;
    path += ".zip";
    return path;
}

bool IsTemporaryRegistryFileName(std::string_view name) {
    // Folds ASCII only, whatever the code page, since the pattern it checks is ASCII.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto is = [&](std::string_view part, std::size_t at) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (lower(name[at + i]) != part[i])
                return false;
        }
        return true;
    };
    constexpr std::string_view kPrefix = kTemporaryRegistryFilePrefix;
    constexpr std::string_view kExtension = ".tmp";
    // Allows 1 to 4 characters between prefix and extension, which is 8 to 11 characters in all:
    // "REG1A.TMP" passes, "reg.tmp" and "reg12345.tmp" fail. The length check also keeps every
    // index that is() reads inside name.
    if (name.size() < kPrefix.size() + 1 + kExtension.size() ||
        name.size() > kPrefix.size() + 4 + kExtension.size() || !is(kPrefix, 0) ||
        !is(kExtension, name.size() - kExtension.size()))
        return false;
    for (std::size_t i = kPrefix.size(); i < name.size() - kExtension.size(); ++i) {
        const char c = lower(name[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string SessionEntryComment(std::int32_t pest_id, std::string_view location,
                                std::string_view added_file, const MultiByteText& mb) {
    Location parsed(mb);
    parsed.SetString(location);
    const auto file = parsed.GetAttributeValue(kAttrFile);
    std::string comment;
    // Example: pest_id 7 with a location lacking File gives " File "<added file>" PestId "7" "
    // followed by the location text unchanged.
    if (!file || file->empty()) {
        comment += " File \"";
        comment += added_file;
        comment += '"';
    }
    comment += " PestId \"" + std::to_string(pest_id) + "\" ";
    comment += location;
    return comment;
}

std::optional<std::string> SessionEntryUnicodeComment(std::string_view comment_utf8,
                                                      std::string_view real_file_utf8) {
    // No byte of a UTF-8 sequence beyond ASCII is a quote, a blank or a bar:
    // the text parses as single bytes.
    const MultiByteText bytes = MultiByteText::SingleByte();
    // kUnlimitedPairs keeps every pair, so the whole comment is written back.
    ParsedLocation parsed = ParseLocationString(comment_utf8, bytes, kUnlimitedPairs);
    const auto file = FindAttribute(parsed.pairs, kAttrFile, bytes);
    if (!file)
        return std::nullopt;
    // Only the part before the first '|' is replaced; the bar and what follows stay, e.g.
    // "C:\PROGRA~1\a.exe|x" becomes "<real path>|x".
    std::string& value = parsed.pairs[*file].value;
    const auto bar = value.find('|');
    value = std::string(real_file_utf8) + (bar == std::string::npos ? "" : value.substr(bar));
    auto text = FormatLocationPairs(parsed.pairs, PairSeparator::kBlank, bytes);
    if (!text)
        return std::nullopt;
    // The leading blank matches the comments SessionEntryComment writes.
    return " " + *text;
}

std::optional<RegistryKeyText> SplitRegistryKeyText(std::string_view key_text,
                                                    const MultiByteText& mb) {
    // The first blank splits the text; a text with no blank has no root word and gives nullopt.
    const auto blank = mb.Find(key_text, ' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    RegistryKeyText key;
    key.root_word = std::string(key_text.substr(0, blank));
    auto path = key_text.substr(blank + 1);
    // Only one backslash is dropped, and any further ones stay in path.
    if (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    key.path = std::string(path);
    return key;
}

std::optional<std::string> RegistryKeyOutside(const Regedit4Parse& container,
                                              std::string_view key_text, const MultiByteText& mb) {
    if (container.keys.empty())
        return std::nullopt;
    const auto key = SplitRegistryKeyText(key_text, mb);
    // A key_text that does not split leaves path empty, so the first key line is returned below.
    const std::string root = key ? CanonicalRoot(key->root_word, mb) : std::string();
    const std::string path = key ? TrimSeparators(key->path, mb) : std::string();
    for (const auto& data : container.keys) {
        // A whole root is never one item's key.
        if (path.empty())
            return data.path;
        // A key line with no backslash names a whole root and counts as outside.
        const std::string_view line = data.path;
        const auto slash = mb.Find(line, '\\');
        if (slash == std::string_view::npos || CanonicalRoot(line.substr(0, slash), mb) != root)
            return data.path;
        const std::string below = TrimSeparators(line.substr(slash + 1), mb);
        // Example: for "hkey_current_user \Software\X", "HKEY_CURRENT_USER\Software\X\Sub" stays,
        // while "HKEY_CURRENT_USER\Software\XY" is returned. The boundary check makes sure the '\'
        // after the matched prefix starts a character.
        if (below != path &&
            !(below.size() > path.size() && below.compare(0, path.size(), path) == 0 &&
              below[path.size()] == '\\' &&
              mb.EndsOnCharBoundary(std::string_view(below).substr(0, path.size()))))
            return data.path;
    }
    return std::nullopt;
}

std::optional<std::string> RegistryBeyondValue(const Regedit4Parse& container,
                                               std::string_view key_text,
                                               std::string_view value_name,
                                               const MultiByteText& mb) {
    const auto key = SplitRegistryKeyText(key_text, mb);
    const std::string root = key ? CanonicalRoot(key->root_word, mb) : std::string();
    const std::string path = key ? TrimSeparators(key->path, mb) : std::string();
    const std::string name = mb.Lower(value_name);
    // Unlike RegistryKeyOutside, no subkey passes, because each key line must be exactly the
    // entry's key. A text with no keys gives nullopt.
    for (const auto& data : container.keys) {
        const std::string_view line = data.path;
        const auto slash = mb.Find(line, '\\');
        if (path.empty() || slash == std::string_view::npos ||
            CanonicalRoot(line.substr(0, slash), mb) != root ||
            TrimSeparators(line.substr(slash + 1), mb) != path)
            return data.path;
        for (const auto& value : data.values) {
            // Any value with another name is returned as the key line plus the value name as the
            // text stores it.
            if (mb.Lower(value.name) != name)
                return data.path + "\\" + value.name;
        }
    }
    return std::nullopt;
}

SessionRestoreStep PlanSessionEntry(std::size_t entry, std::string_view comment,
                                    const MultiByteText& mb, std::string_view unicode_comment) {
    Location location(mb);
    location.SetString(comment);
    const auto key = location.GetAttributeValue(kAttrKey);
    // A non-empty Key attribute wins; File is read only when there is none.
    if (key && !key->empty()) {
        if (!SplitRegistryKeyText(*key, mb))
            return Refused(entry, "The entry names no registry key: " + *key);
        SessionRestoreStep step;
        step.kind = SessionRestoreStep::Kind::kRegistry;
        step.entry = entry;
        step.key = *key;
        // Without a Value attribute, value stays nullopt, meaning the whole key.
        step.value = location.GetAttributeValue(kAttrValue);
        const auto data = location.GetAttributeValue(kAttrData);
        step.replaces = step.value && data && !data->empty();
        return step;
    }
    const auto file = location.GetAttributeValue(kAttrFile);
    // With no File attribute the target is empty, and CheckRestoreTarget decides on it like on any
    // other.
    const std::string target = file ? FilePartOfFileValue(*file, mb) : std::string();
    if (!CheckRestoreTarget(target, mb))
        return Refused(entry, "The entry's target is not an absolute local path: " + target);
    SessionRestoreStep step;
    step.kind = SessionRestoreStep::Kind::kFile;
    step.entry = entry;
    step.target = target;
    if (!unicode_comment.empty()) {
        // The real name is trusted no further than the comment: an absolute
        // local path too, or the entry comes back by its code-page name.
        const MultiByteText bytes = MultiByteText::SingleByte();
        Location real(bytes);
        real.SetString(unicode_comment);
        const auto real_file = real.GetAttributeValue(kAttrFile);
        const std::string real_target =
            real_file ? FilePartOfFileValue(*real_file, bytes) : std::string();
        // A rejected real name leaves real_target empty, so the file comes back at target.
        if (CheckRestoreTarget(real_target, bytes))
            step.real_target = real_target;
    }
    return step;
}

std::vector<SessionRestoreStep> PlanSessionRestore(const ZipReader& archive,
                                                   const MultiByteText& mb) {
    std::vector<SessionRestoreStep> steps;
    // Counts down from EntryCount() - 1 to 0 and, for an empty archive, yields no steps without
    // unsigned wrap-around.
    for (std::size_t i = archive.EntryCount(); i-- > 0;) {
        const ZipEntryInfo* info = archive.Entry(i);
        // An entry the reader cannot return is still planned, as refused under its index, so every
        // index gets exactly one step.
        steps.push_back(info ? PlanSessionEntry(i, info->comment, mb, info->unicode_comment)
                             : Refused(i, "The entry cannot be read."));
    }
    return steps;
}

}  // namespace olvex
