/*
 * Checks the removal order, the once-per-place listing and the registry place text against
 * hand-built locations, each expectation read straight off the inputs.
 */
#include "client/common/removal_plan.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

using Kind = LocationKind;

TEST(RemovalPlan, PassesByKindEachPlaceOnceTheFirstReportedStanding) {
    const std::vector<LocationPlace> locations = {
        {Kind::kRegistryItem, RegistryPlace("hkey_current_user \\software\\a", "")},  // 0
        {Kind::kFile, "c:\\program files\\x\\alpha.exe"},                             // 1
        {Kind::kFolder, "c:\\program files\\x\\beta"},                                // 2
        {Kind::kProcess, "1234"},                                                     // 3
        {Kind::kFile, "c:\\program files\\x\\alpha.exe"},                             // 4: as 1
        {Kind::kNone, "c:\\program files\\x\\alpha.exe"},                             // 5
        {Kind::kCookie, "c:\\cookies\\user@site[1].txt"},                             // 6
        {Kind::kFile, "c:\\program files\\x\\beta"},  // 7: a file, not the folder
        {Kind::kRegistryItem, RegistryPlace("hkey_current_user software\\a", "")},     // 8: as 0
        {Kind::kRegistryItem, RegistryPlace("hkey_current_user \\software\\a", "v")},  // 9
        {Kind::kProcess, "1234"},                                                      // 10: as 3
        {Kind::kFile, "c:\\program files\\x\\gamma.exe"},                              // 11
    };
    // Pass by pass: process 3 (10 repeats it), cookie 6, files 1, 7 and 11 (4 repeats 1; 7 shares
    // the folder's text but is another kind), folder 2, registry 0 and 9. Location 8 equals 0 once
    // the leading backslash is dropped, 9 differs by its value, and 5, of no kind, is in no pass.
    EXPECT_EQ(PlanRemovals(locations), (std::vector<std::size_t>{3, 6, 1, 7, 11, 2, 0, 9}));
    EXPECT_TRUE(PlanRemovals({}).empty());
}

// The results tree lists what the removal removes: per pest, one item per
// place of a kind; locations of no kind or without a place every time.
TEST(RemovalPlan, ListedPlacesAreNewOncePerPestKindAndPlace) {
    ListedPlaces listed;
    const LocationPlace alpha{Kind::kFile, "c:\\program files\\x\\alpha.exe"};
    EXPECT_TRUE(listed.Add(7, alpha));
    EXPECT_FALSE(listed.Add(7, alpha));
    EXPECT_TRUE(listed.Add(8, alpha)) << "another pest's item";
    // The key is pest, kind and place together, so the same text under another kind is a new item.
    EXPECT_TRUE(listed.Add(7, {Kind::kFolder, alpha.place})) << "another kind";
    const LocationPlace unknown[] = {
        {Kind::kNone, "whatever"}, {Kind::kNone, ""},         {Kind::kProcess, ""},
        {Kind::kFile, ""},         {Kind::kRegistryItem, ""},
    };
    // Each is added twice and both answers are true, since Add returns before storing anything of
    // no kind or with an empty place.
    for (const auto& place : unknown) {
        EXPECT_TRUE(listed.Add(7, place)) << static_cast<int>(place.kind) << " " << place.place;
        EXPECT_TRUE(listed.Add(7, place)) << static_cast<int>(place.kind) << " " << place.place;
    }
    listed.Clear();
    EXPECT_TRUE(listed.Add(7, alpha)) << "a new scan lists it again";
}

TEST(RemovalPlan, RegistryPlacesAreKeyAndValue) {
    struct Case {
        std::string key, value;
        std::string same_as_key, same_as_value;
    } const cases[] = {
        {"hkey_local_machine \\software\\x", "", "hkey_local_machine software\\x", ""},
        {"hkey_local_machine \\software\\x", "run", "hkey_local_machine \\\\software\\x", "run"},
    };
    // The second case's key starts its path with two backslashes; the loop in RegistryPlace drops
    // every leading one, so it matches the single one.
    for (const auto& c : cases) {
        EXPECT_EQ(RegistryPlace(c.key, c.value), RegistryPlace(c.same_as_key, c.same_as_value));
    }
    // A value is not its key, nor another key whose name runs on.
    EXPECT_NE(RegistryPlace("hkey_users \\a", "b"), RegistryPlace("hkey_users \\a", ""));
    // The value follows a NUL, so key a with value b differs from key ab by that byte.
    EXPECT_NE(RegistryPlace("hkey_users \\a", "b"), RegistryPlace("hkey_users \\ab", ""));
    EXPECT_NE(RegistryPlace("hkey_users \\a", "b"), RegistryPlace("hkey_current_user \\a", "b"));
}

}  // namespace
}  // namespace olvex
