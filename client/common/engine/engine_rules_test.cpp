/*
 * Tests the engine truth rule, the retry loops built on it, and the filling of failure messages.
 * Sleeps are recorded rather than waited.
 */
#include "client/common/engine/engine_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace olvex {
namespace {

TEST(EngineRulesTest, OnlyMinusOneIsTrueAndOnlyZeroIsFalse) {
    struct Case {
        std::int16_t flag;
        EngineAnswer answer;
    };
    const std::vector<Case> cases = {
        {-1, EngineAnswer::kTrue},    {0, EngineAnswer::kFalse},        {1, EngineAnswer::kNeither},
        {-2, EngineAnswer::kNeither}, {0x7FFF, EngineAnswer::kNeither},
    };
    for (const Case& c : cases) {
        // Only -1 counts as true; 1, -2 and 0x7FFF are neither true nor false.
        EXPECT_EQ(ReadEngineAnswer(c.flag), c.answer) << c.flag;
        EXPECT_EQ(IsEngineTrue(c.flag), c.answer == EngineAnswer::kTrue) << c.flag;
    }
}

TEST(EngineRulesTest, RetriesClearTheFlagAndSleepAfterEveryFailure) {
    std::vector<unsigned> sleeps;
    int calls = 0;
    const auto sleep = [&](unsigned ms) { sleeps.push_back(ms); };
    // Every try fails, one of them while leaving the flag alone: it was
    // cleared before the call, so it still fails.
    EXPECT_FALSE(CallUntilTrue(
        {3, 200},
        [&](std::int16_t* flag) {
            // The flag is cleared before each call.
            EXPECT_EQ(*flag, 0);
            // The second call leaves the flag untouched, yet it still reads as false because it
            // was cleared.
            if (++calls != 2)
                *flag = 0;
        },
        sleep));
    EXPECT_EQ(calls, 3);
    // A false answer sleeps even after the last try, so three failed calls give three sleeps.
    EXPECT_EQ(sleeps, (std::vector<unsigned>{200, 200, 200}));

    sleeps.clear();
    calls = 0;
    EXPECT_TRUE(CallUntilTrue(
        {5, 200},
        [&](std::int16_t* flag) {
            if (++calls == 2)
                *flag = -1;
        },
        sleep));
    EXPECT_EQ(calls, 2);
    // Success on the second call follows one sleep.
    EXPECT_EQ(sleeps, (std::vector<unsigned>{200}));
}

TEST(EngineRulesTest, AnAnswerThatIsNeitherEndsTheTriesWithoutASuccess) {
    std::vector<unsigned> sleeps;
    int calls = 0;
    EXPECT_FALSE(CallUntilTrue(
        {20, 100}, [&](std::int16_t* flag) { *flag = ++calls == 1 ? 0 : 1; },
        [&](unsigned ms) { sleeps.push_back(ms); }));
    // The first call answers false and sleeps 100 ms. The second answers 1, which is neither, so
    // the tries stop without a sleep after 2 of the 20 allowed.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sleeps, (std::vector<unsigned>{100}));

    // One try without a wait: nothing to sleep on.
    sleeps.clear();
    calls = 0;
    EXPECT_FALSE(AskUntilTrue(
        {1, 0},
        [&] {
            ++calls;
            return EngineAnswer::kFalse;
        },
        [&](unsigned ms) { sleeps.push_back(ms); }));
    EXPECT_EQ(calls, 1);
    // With sleep_ms at 0, no sleep is made even after a false answer.
    EXPECT_TRUE(sleeps.empty());
}

TEST(EngineRulesTest, EngineDetailsAreFilledInOnce) {
    EXPECT_EQ(
        FillInEngineFailure(L"Error! Database init failed (Error %ld: %s)!", 12, L"Bad block."),
        L"Error! Database init failed (Error 12: Bad block.)!");
    // With no number, the "%s" is still filled.
    EXPECT_EQ(FillInEngineFailure(L"Error! Excluder init failed (Error %s)!", std::nullopt, L"x"),
              L"Error! Excluder init failed (Error x)!");
    // A number for a format without "%ld" is left out.
    EXPECT_EQ(FillInEngineFailure(L"Error! Excluder init failed (Error %s)!", 7, L"x"),
              L"Error! Excluder init failed (Error x)!");
    // A text holding format characters stays as it is.
    EXPECT_EQ(FillInEngineFailure(L"(%ld: %s)", -5, L"%s %ld %n"), L"(-5: %s %ld %n)");
    // A format with no places comes back unchanged.
    EXPECT_EQ(FillInEngineFailure(L"no places", 3, L"x"), L"no places");
    // A zero number and an empty text are still filled in.
    EXPECT_EQ(FillInEngineFailure(L"(Error %ld: %s)", 0, L""), L"(Error 0: )");
}

}  // namespace
}  // namespace olvex
