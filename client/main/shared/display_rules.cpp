/*
 * Turns counts and registry items into text with no window involved. GroupDigits splits the
 * decimal digits into groups from the right and joins them with the separator.
 * DescribeRegistryItem picks the "Key" or "Value" wording.
 */
#include "client/main/shared/display_rules.h"

#include <vector>

namespace olvex {

std::string GroupDigits(std::uint64_t count, unsigned grouping, std::string_view separator) {
    const std::string digits = std::to_string(count);
    // The sizes of the groups from the right are grouping's digits from its
    // first; a final 0 ends the grouping there, else the last size repeats.
    std::vector<unsigned> sizes;
    // Peels grouping's decimal digits off from the right and inserts each at the front, so 32
    // gives sizes {3, 2}.
    for (unsigned rest = grouping; rest != 0; rest /= 10)
        sizes.insert(sizes.begin(), rest % 10);
    const bool repeat = grouping % 10 != 0;
    // With a trailing 0 nothing repeats: 30 gives {3, 0}, the 0 is dropped, and 1234567 becomes
    // "1234,567".
    if (!repeat && !sizes.empty())
        sizes.pop_back();
    std::vector<std::string_view> parts;
    const std::string_view all(digits);
    std::size_t end = all.size();
    for (std::size_t index = 0; end > 0; ++index) {
        unsigned size = 0;
        if (index < sizes.size())
            size = sizes[index];
        else if (repeat && !sizes.empty())
            size = sizes.back();
        // A size of 0 (grouping 0, or past the listed sizes without repeat), or one covering all
        // remaining digits, takes the rest as the leftmost group.
        if (size == 0 || size >= end) {
            parts.push_back(all.substr(0, end));
            break;
        }
        parts.push_back(all.substr(end - size, size));
        end -= size;
    }
    std::string result;
    // Parts were collected right to left; walking them backwards puts the leftmost group first.
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!result.empty())
            result += separator;
        result += *part;
    }
    return result;
}

RegistryItemDescription DescribeRegistryItem(std::wstring_view key,
                                             const std::optional<std::wstring>& value) {
    if (!value)
        return {L"Key", std::wstring(key)};
    return {L"Value", L"\"" + *value + L"\" in " + std::wstring(key)};
}

}  // namespace olvex
