#include "client/protect/worker_problems.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace olvex::protect {
namespace {

constexpr int kDatabase = 109;
constexpr int kScanner = 131;

// One worker's outcome: a problem (its message id) or a first pass.
struct Outcome {
    int problem = 0;  // 0: it scanned
    bool told = false;
    bool failing_after = false;
};

TEST(WorkerProblemsTest, EachProblemIsToldOnceUntilProtectionScansAgain) {
    const std::vector<Outcome> runs = {
        {kDatabase, true, true},   // damaged definitions: told
        {kDatabase, false, true},  // every later worker meets them quietly
        {kDatabase, false, true},  //
        {kScanner, true, true},    // another fault is news
        {kDatabase, false, true},  // the first one is still known
        {0, false, false},         // mended: it scans
        {kDatabase, true, true},   // damaged again: told again
        {kDatabase, false, true},  //
        {0, false, false},         //
        {0, false, false},         //
    };
    WorkerProblems problems;
    EXPECT_FALSE(problems.failing()) << "a program that has not tried yet claims nothing";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("worker " + std::to_string(i));
        if (runs[i].problem != 0)
            EXPECT_EQ(problems.Failed(runs[i].problem), runs[i].told);
        else
            problems.Scanning();
        EXPECT_EQ(problems.failing(), runs[i].failing_after);
    }
}

TEST(WorkerProblemsTest, TheWorkerReportsWhileTheTimerAsks) {
    // A worker reports while the window's timer asks; each problem is still
    // told exactly once per spell.
    WorkerProblems problems;
    int told = 0;
    std::thread worker([&] {
        for (int spell = 0; spell < 200; ++spell) {
            for (int again = 0; again < 5; ++again)
                told += problems.Failed(kDatabase) ? 1 : 0;
            problems.Scanning();
        }
    });
    bool seen_failing = false;
    for (int look = 0; look < 2000; ++look)
        seen_failing = problems.failing() || seen_failing;
    worker.join();
    EXPECT_EQ(told, 200);
    EXPECT_FALSE(problems.failing());
    (void)seen_failing;  // either answer is right at any one moment
}

TEST(WorkerStartsTest, AFailedWorkerIsFollowedAfterARestAGoodEndAtOnce) {
    WorkerStarts starts;
    EXPECT_TRUE(starts.MayStart()) << "the first worker starts at once";

    starts.Ended(true);
    int waited = 0;
    while (!starts.MayStart())
        ++waited;
    EXPECT_EQ(waited, kRestTicksAfterFailedWorker);
    EXPECT_TRUE(starts.MayStart()) << "the rest is over until the next failure";

    // Given way to a foreground scan, or stopped: no rest.
    starts.Ended(false);
    EXPECT_TRUE(starts.MayStart());

    // A failure during a rest begins a full rest again.
    starts.Ended(true);
    EXPECT_FALSE(starts.MayStart());
    starts.Ended(true);
    waited = 0;
    while (!starts.MayStart())
        ++waited;
    EXPECT_EQ(waited, kRestTicksAfterFailedWorker);

    // A foreground scan is looked for again every few ticks, not every one.
    starts.ForegroundScanRunning();
    waited = 0;
    while (!starts.MayStart())
        ++waited;
    EXPECT_EQ(waited + 1, kTicksBetweenForegroundLooks);
}

TEST(WorkerWatchTest, ARunningWorkerIsLookedAtWhenItSaysItEndedOrNowAndThen) {
    WorkerWatch watch;
    watch.Started();
    int quiet = 0;
    while (!watch.ShouldLook(false))
        ++quiet;
    EXPECT_EQ(quiet + 1, kTicksBetweenWorkerLooks) << "an end it could not say is seen too";
    EXPECT_FALSE(watch.ShouldLook(false));
    EXPECT_TRUE(watch.ShouldLook(true)) << "at once once it says so";
    EXPECT_TRUE(watch.ShouldLook(true)) << "and every tick until it has gone";
}

}  // namespace
}  // namespace olvex::protect
