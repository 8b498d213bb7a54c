#include "olvex/remedy/quarantine_paths.h"

#include <vector>

#include "olvex/core/plain_file_name.h"
#include "olvex/remedy/quarantine_db.h"

namespace olvex {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Splits at single-byte separators, never inside a double-byte character.
std::vector<std::string_view> Components(std::string_view text, const MultiByteText& mb) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += mb.CharLength(text, pos)) {
        if (mb.CharLength(text, pos) == 1 && IsSeparator(text[pos])) {
            parts.push_back(text.substr(start, pos - start));
            start = pos + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A component a restore may create or write: a plain file name, so that
// Windows writes the place the component names and no other (no "." or
// "..", no stream, device, wildcard or control character, no trailing dot
// or blank that Windows would drop).
bool IsPlainComponent(std::string_view component, const MultiByteText& mb) {
    return CheckPlainFileName(component, mb).has_value();
}

bool IsDriveRoot(std::string_view path) {
    const char d = path.size() >= 3 ? path[0] : '\0';
    return ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && path[1] == ':' &&
           IsSeparator(path[2]);
}

}  // namespace

bool IsQuarantineContainerPath(std::string_view path, std::string_view folder,
                               const MultiByteText& mb) {
    while (!folder.empty() && IsSeparator(folder.back()) && mb.EndsOnCharBoundary(folder))
        folder.remove_suffix(1);
    if (folder.empty() || path.size() <= folder.size() + 1 ||
        mb.Lower(path.substr(0, folder.size())) != mb.Lower(folder) ||
        !mb.EndsOnCharBoundary(path.substr(0, folder.size())) || !IsSeparator(path[folder.size()]))
        return false;
    const auto name = path.substr(folder.size() + 1);
    if (Components(name, mb).size() != 1 || !IsPlainComponent(name, mb))
        return false;
    const auto lower = mb.Lower(name);
    return lower != kQuarantineItemDbName && lower != kQuarantineSessionDbName;
}

win::Verdict<std::string> CheckRestoreTarget(std::string_view path, const MultiByteText& mb) {
    if (!IsDriveRoot(path))
        return win::Refuse("is not a path on a drive (X:\\...)");
    // The drive's root itself is no place to restore to.
    for (const auto component : Components(path.substr(3), mb)) {
        if (const auto plain = CheckPlainFileName(component, mb); !plain)
            return win::Refuse("has a part that " + std::string(plain.reason()));
    }
    return std::string(path);
}

std::string FilePartOfFileValue(std::string_view value, const MultiByteText& mb) {
    return std::string(value.substr(0, mb.Find(value, '|')));
}

}  // namespace olvex
