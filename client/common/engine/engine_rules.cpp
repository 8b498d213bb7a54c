/*
 * Fills an engine-failure format: the number goes into the first "%ld", and the text goes into the
 * first "%s" after it.
 */
#include "client/common/engine/engine_rules.h"

namespace olvex {

std::wstring FillInEngineFailure(std::wstring format, std::optional<long> number,
                                 const std::wstring& text) {
    std::size_t after_number = 0;
    if (number) {
        const std::size_t at = format.find(L"%ld");
        if (at != std::wstring::npos) {
            const std::wstring digits = std::to_wstring(*number);
            format.replace(at, 3, digits);
            after_number = at + digits.size();
        }
    }
    // The search starts past the inserted digits, and the text is put in last, so nothing it holds
    // is ever searched for a place.
    const std::size_t at = format.find(L"%s", after_number);
    if (at != std::wstring::npos)
        format.replace(at, 2, text);
    return format;
}

}  // namespace olvex
