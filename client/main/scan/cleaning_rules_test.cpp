/*
 * Checks the cleaning rules against RecordingRemoval, a fake engine that records each Remove call
 * as "id location" and fails the locations named in failing. The cases cover removal order by
 * kind, places listed twice, the pest's outcome, the action ids, the ids under a root with the
 * pruning that follows, and the text that tells why places stayed.
 */
#include "client/main/scan/cleaning_rules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace olvex {
namespace {

// Kinds by the location's first word, places by the rest in lower case (as
// the engine's comparable places put spellings of one place together);
// records the removals and fails those it is told to.
class RecordingRemoval : public PestRemoval {
  public:
    // Locations named here make Remove return false.
    std::set<std::string> failing;
    std::vector<std::string> removed;

    LocationPlace PlaceOf(const std::string& location) override {
        static const std::map<std::string, LocationKind> kinds = {
            {"process", LocationKind::kProcess},
            {"cookie", LocationKind::kCookie},
            {"file", LocationKind::kFile},
            {"folder", LocationKind::kFolder},
            {"key", LocationKind::kRegistryItem}};
        // The first word picks the kind. A location with no blank takes the whole text as its word
        // and gets an empty place: "file" gives kFile with "".
        const std::size_t blank = location.find(' ');
        const auto found = kinds.find(location.substr(0, blank));
        std::string place = blank == std::string::npos ? std::string() : location.substr(blank + 1);
        for (char& c : place)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // An unknown first word gives kNone, which the "other x" case shows is passed over.
        return {found == kinds.end() ? LocationKind::kNone : found->second, place};
    }
    bool Remove(std::int32_t pest_id, const std::string& location, LocationKind) override {
        removed.push_back(std::to_string(pest_id) + " " + location);
        // Every call is recorded, failed ones too, so the "file locked" case still lists the
        // locked file before the key.
        return failing.count(location) == 0;
    }
};

TEST(CleaningRemoval, FivePassesByKindEachLocationOnceAndTheOutcomeOfThePest) {
    struct Case {
        const char* name;
        std::vector<std::string> locations;
        std::set<std::string> failing;
        std::vector<std::string> removed;
        bool outcome;
    };
    // Each expected list runs process, cookie, file, folder, key, whatever order the locations
    // were listed in.
    const std::vector<Case> cases = {
        {"process before file before key, whatever the listed order",
         {"key a", "file b", "process c"},
         {},
         {"7 process c", "7 file b", "7 key a"},
         true},
        {"all five kinds",
         {"key k", "folder d", "file f", "cookie c", "process p"},
         {},
         {"7 process p", "7 cookie c", "7 file f", "7 folder d", "7 key k"},
         true},
        {"a file that cannot go: the key is still removed, the pest stays",
         {"file locked", "key a"},
         {"file locked"},
         {"7 file locked", "7 key a"},
         false},
        {"a location reported twice is removed once",
         {"file a", "file a", "file b"},
         {},
         {"7 file a", "7 file b"},
         true},
        {"one file in two spellings is removed once, as first reported",
         {"file c:\\program files\\x\\alpha.exe", "file C:\\Program Files\\x\\alpha.exe", "key a"},
         {},
         {"7 file c:\\program files\\x\\alpha.exe", "7 key a"},
         true},
        {"a file and a folder of one path are two places",
         {"folder c:\\x", "file c:\\x"},
         {},
         {"7 file c:\\x", "7 folder c:\\x"},
         true},
        {"a location of no kind is passed over", {"other x", "file a"}, {}, {"7 file a"}, true},
        {"no location at all", {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRemoval removal;
        removal.failing = c.failing;
        // The pest id 7 begins every expected entry in removed.
        const DetectedPest pest{7, "Pest", "Adware", c.locations};
        EXPECT_EQ(RemoveDetectedPest(pest, removal), c.outcome);
        EXPECT_EQ(removal.removed, c.removed);
    }
}

TEST(CleaningRemoval, CookiesAreLoggedDeletedEverythingElseQuarantined) {
    EXPECT_EQ(RemovalActionId(LocationKind::kCookie), 189u);
    for (const LocationKind kind : {LocationKind::kProcess, LocationKind::kFile,
                                    LocationKind::kFolder, LocationKind::kRegistryItem})
        EXPECT_EQ(RemovalActionId(kind), 190u);
}

TEST(CleaningRoots, SameNamedPestsUnderOneRootAreEachHandledAndOnlyTheirChildrenGo) {
    // Root data 4003 (the first id); children of 4003, 4004, 4003.
    const std::vector<std::int32_t> children = {4003, 4004, 4003};
    // The repeated child 4003 appears once. The root id adds nothing of its own because there are
    // children; only PestIdsUnderRoot(9, {}) falls back to the root id.
    EXPECT_EQ(PestIdsUnderRoot(4003, children), (std::vector<std::int32_t>{4003, 4004}));
    EXPECT_EQ(PestIdsUnderRoot(9, {}), (std::vector<std::int32_t>{9}));

    struct Case {
        const char* name;
        std::vector<std::int32_t> handled;
        std::vector<std::size_t> children_gone;
        bool root_gone;
    };
    // The indexes refer to the children {4003, 4004, 4003}. Handling 4003 alone removes 0 and 2,
    // and the root stays because index 1 is left.
    const std::vector<Case> cases = {
        {"both handled: everything goes", {4003, 4004}, {0, 1, 2}, true},
        {"only the second: its child goes, the root stays", {4004}, {1}, false},
        {"only the first: its two children go", {4003}, {0, 2}, false},
        {"none handled: all stays", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RootPruning pruning = PruneRoot(children, c.handled);
        EXPECT_EQ(pruning.children, c.children_gone);
        EXPECT_EQ(pruning.root, c.root_gone);
    }
    // A root without children goes once its pest is handled.
    EXPECT_TRUE(PruneRoot({}, {9}).root);
}

// The end of a Quarantine All tells why places stayed by the engine's
// reason; a place that stayed without one leaves only the general advice.
TEST(StayedPlacesTest, TheFirstReasonAndHowManyMoreStayed) {
    struct Case {
        std::vector<std::string> reasons;  // "" : no reason given
        std::optional<std::string> explanation;
    };
    const std::string denied = "Error writing the quarantine session file Q\\1.zip: Access denied.";
    // A "" reason stands for a place with no reason; in either position it makes the explanation
    // nullopt.
    const Case cases[] = {
        {{}, std::nullopt},
        {{denied}, denied},
        {{denied, "Error deleting file C:\\b.exe"}, denied + "\n(1 more item stayed as well.)"},
        {{denied, denied, denied}, denied + "\n(2 more items stayed as well.)"},
        {{"", denied}, std::nullopt},
        {{denied, ""}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the trace prints their reasons.
        SCOPED_TRACE(::testing::PrintToString(c.reasons));
        StayedPlaces stayed;
        for (const std::string& reason : c.reasons)
            stayed.Add(reason);
        // empty() follows the count alone, so a place with no reason still makes the list
        // non-empty.
        EXPECT_EQ(stayed.empty(), c.reasons.empty());
        EXPECT_EQ(stayed.Explanation(), c.explanation);
    }
}

}  // namespace
}  // namespace olvex
