/*
 * Normalizes full paths through the shared path rule in its ANSI form and answers questions about
 * paths that are already plain. NormalizeFullPath turns the rule's refusal into the header's
 * reason text. The folder, name and comparison helpers read text through mb, so a trail byte equal
 * to a backslash is never taken for a separator.
 */
#include "olvex/core/full_path.h"

#include <utility>

namespace olvex {
namespace {

// Whether pos starts a character of text.
bool IsCharStart(std::string_view text, std::size_t pos, const MultiByteText& mb) {
    // Steps whole characters from the start, so a pos that falls on a trail byte is stepped over,
    // i ends past it, and the answer is false.
    std::size_t i = 0;
    while (i < pos)
        i += mb.CharLength(text, i);
    return i == pos;
}

}  // namespace

PathVerdict NormalizeFullPath(std::string_view path, const MultiByteText& mb) {
    auto plain = win::ReadFullPath(path, win::kAnsiFullPathForm, mb);
    if (plain)
        return std::move(*plain);
    const win::PathRefusal<char>& refusal = plain.reason();
    const std::string fault(win::PathFaultText(refusal.fault));
    if (refusal.name.empty())
        return win::Refuse(fault);
    // A refusal that names its part quotes it, giving for example "has a part 'nul' that names a
    // device".
    return win::Refuse("has a part '" + std::string(refusal.name) + "' that " + fault);
}

std::string_view FullPathFolder(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view FullPathName(std::string_view path, const MultiByteText& mb) {
    const std::size_t slash = mb.FindLast(path, '\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SameFullPath(std::string_view a, std::string_view b, const MultiByteText& mb) {
    return a.size() == b.size() && mb.Lower(a) == mb.Lower(b);
}

bool IsBelowFolder(std::string_view path, std::string_view folder, const MultiByteText& mb) {
    // The size check asks for at least one character after the backslash. IsCharStart keeps a
    // trail byte equal to '\\' from ending the folder.
    return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == '\\' &&
           IsCharStart(path, folder.size(), mb) &&
           SameFullPath(path.substr(0, folder.size()), folder, mb);
}

}  // namespace olvex
