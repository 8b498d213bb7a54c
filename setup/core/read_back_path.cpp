#include "setup/core/read_back_path.h"

#include "setup/core/path_text.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool HasForbiddenCharacter(std::u16string_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < u' ' || c == 0x7F || c == u'"' || c == u'*' || c == u'?' || c == u'<' ||
            c == u'>' || c == u'|' || c == u'/') {
            return true;
        }
        // Only the drive's colon: any other names a stream or a device.
        if (c == u':' && i != 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::u16string> NormalizeReadBackPath(std::u16string_view path) {
    if (path.size() < 3 || !IsLetter(path[0]) || path[1] != u':' || path[2] != u'\\' ||
        HasForbiddenCharacter(path)) {
        return std::nullopt;
    }
    std::optional<std::u16string> normalized = util::NormalizeDrivePath(path);
    // The root alone is no folder of anything.
    if (!normalized || normalized->size() <= 3 || util::HasDevicePart(normalized->substr(3))) {
        return std::nullopt;
    }
    return normalized;
}

bool PathLiesWithin(std::u16string_view path, std::u16string_view folder) {
    while (!folder.empty() && folder.back() == u'\\') {
        folder.remove_suffix(1);
    }
    if (folder.empty() || path.size() < folder.size() ||
        !EqualsNoCase(path.substr(0, folder.size()), folder)) {
        return false;
    }
    return path.size() == folder.size() || path[folder.size()] == u'\\';
}

bool PathLiesBelow(std::u16string_view path, std::u16string_view folder) {
    while (!path.empty() && path.back() == u'\\') {
        path.remove_suffix(1);
    }
    while (!folder.empty() && folder.back() == u'\\') {
        folder.remove_suffix(1);
    }
    return path.size() > folder.size() && PathLiesWithin(path, folder);
}

}  // namespace olvex::setup
