/*
 * Checks PestInfoAddress against a table of pest names and the address tails they should give,
 * covering trimming, grouping, empty names, non-ASCII bytes and punctuation.
 */
#include "client/main/shared/pest_info_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace olvex {
namespace {

TEST(PestInfoAddress, GroupAndPageNameFromThePestName) {
    const std::string base = "http://pests.example.com/pestinfo/";
    // In "a/../b?x=1" each slash, dot, "?" and "=" becomes "_".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2nd Thought Dialer!", "other/2nd_thought_dialer_.asp"},
        {"Aurora", "a/aurora.asp"},
        {"2nd Thing", "other/2nd_thing.asp"},
        {"Alpha Bar", "a/alpha_bar.asp"},
        {"  Zed@Home#1$&-_ \t", "z/zed@home#1$&-_.asp"},
        {"", "other/.asp"},
        {"   ", "other/.asp"},
        {"_under", "other/_under.asp"},
        {"Caf\xe9", "c/caf_.asp"},
        {"a/../b?x=1", "a/a____b_x_1.asp"},
    };
    // The streamed name tags a failing case with its input, and EXPECT_EQ goes on, so every case
    // is checked.
    for (const auto& [name, tail] : cases)
        EXPECT_EQ(PestInfoAddress(base, name), base + tail) << name;
}

}  // namespace
}  // namespace olvex
