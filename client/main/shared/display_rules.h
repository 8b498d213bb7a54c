// How the main program shows numbers and registry items, apart from the
// windows that show them: digit grouping of counts, and the text a person
// reads for a registry key or value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace olvex {

// A count's digits grouped the way a NUMBERFMT's Grouping field says
// (text_values.h: 3 thousands, 32 Indian style, 0 none), with the separator
// between groups.
std::string GroupDigits(std::uint64_t count, unsigned grouping, std::string_view separator);

// What a person reads of a registry item: a whole key is a "Key" shown by
// its key text; a value of a key is a "Value" shown by its name, then its
// key ("\"<name>\" in <key>", the default value's name being empty), so that
// a Run value never reads as its whole Run key and its name shows even
// where a long line is cut.
struct RegistryItemDescription {
    std::wstring kind;
    std::wstring text;
    friend bool operator==(const RegistryItemDescription&,
                           const RegistryItemDescription&) = default;
};
RegistryItemDescription DescribeRegistryItem(std::wstring_view key,
                                             const std::optional<std::wstring>& value);

}  // namespace olvex
