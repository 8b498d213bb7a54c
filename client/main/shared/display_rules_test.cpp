/*
 * Table-driven tests for the two display rules. They cover registry wording for a named value, an
 * empty-named value and a whole key, and digit grouping for thousands, Indian style, a single
 * non-repeating group, no grouping, and a one-byte separator.
 */
#include "client/main/shared/display_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace olvex {
namespace {

TEST(DescribeRegistryItem, AValueIsNamedBeforeItsKey) {
    const std::wstring run =
        L"hkey_current_user \\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    struct Case {
        std::optional<std::wstring> value;
        RegistryItemDescription described;
    };
    const std::vector<Case> cases = {
        {L"OlvexTestAlpha", {L"Value", L"\"OlvexTestAlpha\" in " + run}},
        // The key's default value has an empty name; a whole key has none.
        {L"", {L"Value", L"\"\" in " + run}},
        {std::nullopt, {L"Key", run}},
        {L"a, b \"c\"", {L"Value", L"\"a, b \"c\"\" in " + run}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeRegistryItem(run, c.value), c.described) << c.described.text;
}

TEST(CountText, GroupsDigitsTheWayTheNumberFormatSays) {
    struct Case {
        std::uint64_t count;
        unsigned grouping;
        const char* separator;
        const char* expected;
    };
    // With 32 the 2 repeats after the first group of three (12,34,567). With 30 only one group of
    // three is split off. With 0 the digits stay whole.
    const std::vector<Case> cases = {
        {1234567, 3, ",", "1,234,567"},
        {0, 3, ",", "0"},
        {999, 3, ",", "999"},
        {1000, 3, ".", "1.000"},
        {1234567, 32, ",", "12,34,567"},
        {1234567, 30, ",", "1234,567"},
        {1234567, 0, ",", "1234567"},
        {4294967295u, 3, "\xa0",
         "4\xa0"
         "294\xa0"
         "967\xa0"
         "295"},
    };
    // The count and grouping are streamed with each failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(GroupDigits(c.count, c.grouping, c.separator), c.expected)
            << c.count << " " << c.grouping;
}

}  // namespace
}  // namespace olvex
