/*
 * Both CheckPlainFileName overloads go through one template: win::NameFault judges the name with
 * the given character reading, and the name comes back unchanged only when no fault is found.
 */
#include "olvex/core/plain_file_name.h"

namespace olvex {
namespace {

template <class Characters>
win::Verdict<std::string_view, std::string_view> Check(std::string_view name,
                                                       const Characters& characters) {
    // A fault becomes a refusal carrying PathFaultText; on success the caller's view is returned,
    // still pointing into its buffer.
    if (const auto fault = win::NameFault(name, characters))
        return win::Refuse(win::PathFaultText(*fault));
    return name;
}

}  // namespace

win::Verdict<std::string_view, std::string_view> CheckPlainFileName(std::string_view name) {
    return Check(name, win::EveryUnitACharacter{});
}

win::Verdict<std::string_view, std::string_view> CheckPlainFileName(std::string_view name,
                                                                    const MultiByteText& mb) {
    return Check(name, mb);
}

}  // namespace olvex
