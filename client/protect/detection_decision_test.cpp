/*
 * Table-driven checks for the step list of each kind of find, for how PassPlaces tells a repeat
 * place within one pass, and for the log line each removal outcome gives.
 */
#include "client/protect/detection_decision.h"

#include <gtest/gtest.h>

#include <vector>

namespace olvex::protect {
namespace {

using S = DetectionStep;
using A = AlertAnswer;

// Each case sets DetectionCase's fields by position: in_memory, restricted, prevalence_research,
// answer, then found_before, which is false when it is left out.
TEST(DetectionDecisionTest, StepsForEachKindOfFind) {
    const struct {
        const char* what;
        DetectionCase find;
        std::vector<S> steps;
    } cases[] = {
        {"memory, before the answer",
         {true, false, false, std::nullopt},
         {S::kLogDetected, S::kMarkMemoryFind, S::kShowAlert}},
        {"memory, quarantined",
         {true, false, false, A::kQuarantine},
         {S::kLogDetected, S::kMarkMemoryFind, S::kShowAlert, S::kQuarantine}},
        {"memory, excluded, reported",
         {true, false, true, A::kExclude},
         {S::kLogDetected, S::kMarkMemoryFind, S::kShowAlert, S::kExclude, S::kReport}},
        {"memory, no rights",
         {true, true, false, std::nullopt},
         {S::kMarkMemoryFind, S::kShowUserAlert}},
        {"memory, no rights, reported",
         {true, true, true, std::nullopt},
         {S::kMarkMemoryFind, S::kShowUserAlert, S::kReport}},
        {"cookie", {false, false, false, std::nullopt}, {S::kLogDetected, S::kDelete}},
        {"cookie, reported",
         {false, false, true, std::nullopt},
         {S::kLogDetected, S::kDelete, S::kReport}},
        {"cookie, no rights", {false, true, false, std::nullopt}, {}},
        {"cookie, no rights, reported", {false, true, true, std::nullopt}, {S::kReport}},
        // An answer means nothing to a find that raised no alert.
        {"cookie with an answer",
         {false, false, false, A::kExclude},
         {S::kLogDetected, S::kDelete}},
        // A place the pass found already is neither logged, alerted nor
        // removed again; only its report goes out.
        {"memory, found before", {true, false, false, std::nullopt, true}, {}},
        {"memory, found before, reported", {true, false, true, std::nullopt, true}, {S::kReport}},
        {"memory, found before, with an answer", {true, false, false, A::kQuarantine, true}, {}},
        {"memory, no rights, found before", {true, true, false, std::nullopt, true}, {}},
        {"cookie, found before", {false, false, false, std::nullopt, true}, {}},
        {"cookie, found before, reported", {false, false, true, std::nullopt, true}, {S::kReport}},
    };
    // The case's label is streamed into the failure message, so a mismatch names the case that
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(DetectionSteps(c.find), c.steps) << c.what;
}

// The calls run in sequence on one PassPlaces, and each result depends on every earlier call in
// the same pass.
TEST(DetectionDecisionTest, OneDetectionPerPlaceInEachPass) {
    // Places as removal makes them comparable: both spellings of one file
    // give one text.
    const LocationPlace file{LocationKind::kFile, "c:\\program files\\x\\gamma.exe"};
    const LocationPlace process{LocationKind::kProcess, "412"};
    // A default LocationPlace is never recorded, so both calls with it below return false.
    const LocationPlace unknown{};  // nothing tells two such apart
    PassPlaces places;
    places.BeginPass();
    // The first sighting of each place in a pass returns false and records it.
    EXPECT_FALSE(places.FoundBefore(3003, process));
    EXPECT_FALSE(places.FoundBefore(3003, file));
    EXPECT_TRUE(places.FoundBefore(3003, process)) << "the same process again";
    EXPECT_TRUE(places.FoundBefore(3003, file)) << "the file's other spelling";
    // The pest id is part of what is compared: the same file under pest 3004 counts as new.
    EXPECT_FALSE(places.FoundBefore(3004, file)) << "another pest at the place";
    // The kind is compared as well: the file's text under kCookie does not match the file.
    EXPECT_FALSE(places.FoundBefore(3003, {LocationKind::kCookie, file.place})) << "another kind";
    EXPECT_FALSE(places.FoundBefore(3003, unknown));
    EXPECT_FALSE(places.FoundBefore(3003, unknown));
    // A place of a kind that the engine left without a text is no place
    // either: the pest is still logged, alerted and removed.
    const LocationPlace nameless{LocationKind::kFile, ""};
    // Like the default place, an empty text is never recorded, so the repeat call is false too.
    EXPECT_FALSE(places.FoundBefore(3003, nameless));
    EXPECT_FALSE(places.FoundBefore(3003, nameless));
    // The next pass finds what is still there anew.
    places.BeginPass();
    // BeginPass cleared the set, so places recorded in the previous pass count as new.
    EXPECT_FALSE(places.FoundBefore(3003, process));
    EXPECT_FALSE(places.FoundBefore(3003, file));
    // Within the new pass a second sighting is again a repeat.
    EXPECT_TRUE(places.FoundBefore(3003, file));
}

// Each case compares the whole RemovalLogLine, both the action and the location text.
TEST(DetectionDecisionTest, ARemovalThatFailedIsLoggedWithThePlaceAndTheEnginesReason) {
    // The location carries quotes and backslashes, and it is copied through unchanged.
    const std::string place = "ProcessId \"412\" File \"C:\\Program Files\\x\\gamma.exe\"";
    using L = LoggedAction;
    const struct {
        const char* what;
        S step;
        bool removed;
        const char* reason;
        RemovalLogLine line;
    } cases[] = {
        {"quarantined", S::kQuarantine, true, "Success.", {L::kQuarantined, place}},
        {"deleted", S::kDelete, true, "", {L::kDeleted, place}},
        {"quarantine failed",
         S::kQuarantine,
         false,
         "Error opening quarantine session database.",
         {L::kRemovalProblem, place + " -- Error opening quarantine session database."}},
        {"deletion failed, the reason's line end dropped",
         S::kDelete,
         false,
         "Access denied.\r\n",
         {L::kRemovalProblem, place + " -- Access denied."}},
        {"no reason given",
         S::kQuarantine,
         false,
         "",
         {L::kRemovalProblem, place + " -- the engine gave no reason"}},
    };
    // The engine's reason is ignored when the removal succeeded, as the "Success." and
    // empty-reason cases show. A failed removal appends " -- " and the reason with its trailing
    // line end dropped, or a fixed phrase when the reason is empty.
    for (const auto& c : cases)
        EXPECT_EQ(RemovalLine(c.step, c.removed, place, c.reason), c.line) << c.what;
}

}  // namespace
}  // namespace olvex::protect
