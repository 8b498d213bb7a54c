/*
 * Checks the scan rules against worked cases, each test driving one piece with plain values and
 * comparing the whole result. RecordingSteps turns a scan sequence into a list of step names and
 * failure messages. The control-state and throttle tests trace the tables and tick arithmetic. The
 * hand-over and trace tests run a second thread against the calling one, so a lost, doubled or
 * reordered detection or a dropped sum shows as a wrong count, a wrong order or a loop that never
 * ends.
 */
#include "client/main/scan/scan_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace olvex {
namespace {

// Records the calls of a scan and fails the steps it is told to.
class RecordingSteps : public ScanSteps {
  public:
    // Names of steps, as Step writes them (for example "folder T:\missing"), that return false.
    std::set<std::string> failing;
    // Every call in order, steps and failure messages interleaved, so each test can compare the
    // sequence as one vector.
    std::vector<std::string> calls;

    bool ScanMemory() override { return Step("memory"); }
    bool ScanRegistry() override { return Step("registry"); }
    bool ScanCookies() override { return Step("cookies"); }
    bool ScanCommonLocations() override { return Step("common"); }
    bool ScanFolder(const std::string& path) override { return Step("folder " + path); }
    void ReportFailure(unsigned id) override { calls.push_back("message " + std::to_string(id)); }

  private:
    // The step is recorded before it fails, so a failed step always comes just ahead of its
    // "message N" line.
    bool Step(const std::string& name) {
        calls.push_back(name);
        return failing.count(name) == 0;
    }
};

// The message ids do not follow the step order: a failed registry step gives 157 and a failed
// cookies step gives 156, so the third case pins the id of each step.
TEST(ScanSequence, RunsTheChosenStepsInOrderAndGoesOnAfterEachFailure) {
    const std::vector<std::string> folders = {"C:\\a", "T:\\missing", "T:\\custom"};
    struct Case {
        const char* name;
        ScanChoice choice;
        std::set<std::string> failing;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"standard", StandardScanChoice(false), {}, {"memory", "registry", "cookies", "common"}},
        {"custom, second folder fails once",
         StandardScanChoice(true),
         {"folder T:\\missing"},
         {"memory", "registry", "cookies", "common", "folder C:\\a", "folder T:\\missing",
          "message 159", "folder T:\\custom"}},
        {"every standard step fails",
         StandardScanChoice(false),
         {"memory", "registry", "cookies", "common"},
         {"memory", "message 155", "registry", "message 157", "cookies", "message 156", "common",
          "message 158"}},
        {"nothing chosen", ScanChoice{}, {}, {}},
        {"folders only",
         ScanChoice{false, false, false, false, true},
         {},
         {"folder C:\\a", "folder T:\\missing", "folder T:\\custom"}},
    };
    // A fresh RecordingSteps per case, so no case inherits another's calls or failing set.
    for (const Case& c : cases) {
        RecordingSteps steps;
        steps.failing = c.failing;
        RunScanSequence(steps, c.choice, folders);
        EXPECT_EQ(steps.calls, c.expected) << c.name;
    }
}

// While scanning, the first two rows show Scan Now hidden and Stop shown, whatever is listed or
// limited. Idle with pests listed enables quarantine only without limited rights. Idle with
// nothing listed leaves the tree enabled but select all off. Exclude is off in every row, since no
// box is ticked here.
TEST(ScanDialogControls, FollowTheStateTable) {
    struct Case {
        bool scanning, listed, limited;
        ScanControls expected;
    };
    // scan now shown/enabled, stop shown/enabled, close, tree, select all,
    // quarantine, exclude
    const std::vector<Case> cases = {
        {true, false, false, {false, false, true, true, false, false, false, false, false}},
        {true, true, true, {false, false, true, true, false, false, false, false, false}},
        {false, true, false, {true, true, false, false, true, true, true, true, false}},
        {false, true, true, {true, true, false, false, true, true, false, false, false}},
        {false, false, false, {true, true, false, false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const ScanControls got = ScanControlsFor(c.scanning, c.listed, c.limited);
        const ScanControls& e = c.expected;
        // ScanControls declares no equality operator, so both sides are flattened to nine bools in
        // the column order above, and a mismatch prints as two vectors.
        const auto row = [](const ScanControls& s) {
            return std::vector<bool>{s.scan_now_shown,     s.scan_now_enabled,   s.stop_shown,
                                     s.stop_enabled,       s.close_enabled,      s.tree_enabled,
                                     s.select_all_enabled, s.quarantine_enabled, s.exclude_enabled};
        };
        // The case shows as three digits, for example "110" for scanning, listed and limited.
        EXPECT_EQ(row(got), row(e)) << c.scanning << c.listed << c.limited;
    }
}

// The default interval is 100 ms, and the last shown tick starts at 0. So 100 - 0 = 100 shows, 150
// and 199 do not, and 200 - 100 = 100 shows again: a difference of exactly the interval is enough.
TEST(ProgressThrottle, ShowsAtMostOncePerIntervalAcrossAWrap) {
    ProgressThrottle throttle;
    // The very first report after start-up, at tick 100, shows.
    EXPECT_TRUE(throttle.ShouldShow(100));
    EXPECT_FALSE(throttle.ShouldShow(150));
    EXPECT_FALSE(throttle.ShouldShow(199));
    EXPECT_TRUE(throttle.ShouldShow(200));
    ProgressThrottle wrapping;
    // 0xFFFFFFF0 - 0 is far past 100, so a counter near its wrap still shows on first use.
    EXPECT_TRUE(wrapping.ShouldShow(0xFFFFFFF0u));
    EXPECT_FALSE(wrapping.ShouldShow(0x00000010u));  // 32 ms later
    EXPECT_TRUE(wrapping.ShouldShow(0x00000060u));   // 112 ms later
}

// A drive's text already ends in a backslash, so only the names after it get one each, and the
// last name gets none.
TEST(DriveTree, FullPathsTakeOneBackslashAfterEachAncestor) {
    EXPECT_EQ(FullTreePath({L"C:\\"}), L"C:\\");
    EXPECT_EQ(FullTreePath({L"C:\\", L"windows", L"system32"}), L"C:\\windows\\system32");
    EXPECT_EQ(FullTreePath({L"T:\\", L"custom"}), L"T:\\custom");
    // The tree holds real names: a name outside any code page stays whole.
    EXPECT_EQ(FullTreePath({L"C:\\", L"tr\u00e9e", L"\u65b0\u5efa"}),
              L"C:\\tr\u00e9e\\\u65b0\u5efa");
}

TEST(DriveTree, OnlyACheckedItemUnderACheckedParentRefusesItsClick) {
    EXPECT_TRUE(CheckClickRefused(true, true));
    EXPECT_FALSE(CheckClickRefused(true, false));
    EXPECT_FALSE(CheckClickRefused(false, true));
    EXPECT_FALSE(CheckClickRefused(false, false));
}

// "Alpha" and "Beta" match "alpha" and "BETA" with case ignored. "gone" (index 1) and the empty
// name (index 3) match nothing and are removed. Of the folders on disk only "new" is left
// unmatched and added.
TEST(DriveTree, SyncKeepsMatchesRemovesTheGoneAndAddsTheNew) {
    const FolderSync sync =
        SyncFolderChildren({L"Alpha", L"gone", L"Beta", L""}, {L"alpha", L"BETA", L"new"});
    EXPECT_EQ(sync.removed, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(sync.added, (std::vector<std::wstring>{L"new"}));
    const FolderSync empty = SyncFolderChildren({}, {});
    EXPECT_TRUE(empty.removed.empty());
    EXPECT_TRUE(empty.added.empty());
    // Two children of one name: the second has no folder left to match.
    EXPECT_EQ(SyncFolderChildren({L"a", L"A"}, {L"a"}).removed, (std::vector<std::size_t>{1}));
    // Names whose code-page forms are alike ("??") stay apart: one folder
    // gone, another come, both outside the code page.
    const FolderSync wide =
        SyncFolderChildren({L"\u65b0\u5efa", L"\u6587"}, {L"\u65b0\u5efa", L"\u5b57"});
    EXPECT_EQ(wide.removed, (std::vector<std::size_t>{1}));
    EXPECT_EQ(wide.added, (std::vector<std::wstring>{L"\u5b57"}));
}

// Each AddDetection carries the counts after itself, so a Take returns the later pair (2, 2). Only
// the last SetProgress survives.
TEST(ResultHandOver, TheWindowTakesEverythingFoundSinceItLastLooked) {
    ResultHandOver hand_over;
    hand_over.AddDetection({"Pest A", L"File: C:\\a.exe", 7}, 1, 1);
    hand_over.SetProgress("C:\\one");
    hand_over.AddDetection({"Pest B", L"Key: HKLM\\b", 9}, 2, 2);
    hand_over.SetProgress("C:\\two");

    PendingResults taken = hand_over.Take();
    ASSERT_EQ(taken.items.size(), 2u);
    EXPECT_EQ(taken.items[0].pest_name, "Pest A");
    EXPECT_EQ(taken.items[1].text, L"Key: HKLM\\b");
    EXPECT_EQ(taken.items[1].pest_id, 9);
    EXPECT_EQ(taken.pests, 2u);
    EXPECT_EQ(taken.detected, 2u);
    EXPECT_EQ(taken.location, "C:\\two");  // only the newest progress is shown

    // Taken means shown: nothing comes twice.
    taken = hand_over.Take();
    EXPECT_TRUE(taken.items.empty());
    EXPECT_FALSE(taken.location);
}

// The window side loops until all 20000 have come. A lost detection would hang the test, and a
// doubled or reordered one fails the index check below.
TEST(ResultHandOver, EveryDetectionOfABusyWorkerArrivesOnceInOrder) {
    ResultHandOver hand_over;
    constexpr std::size_t kDetections = 20000;
    std::thread worker([&] {
        for (std::size_t i = 0; i < kDetections; ++i)
            hand_over.AddDetection({"Pest", std::to_wstring(i), static_cast<std::int32_t>(i)}, 1,
                                   static_cast<unsigned long>(i + 1));
    });
    std::vector<std::int32_t> seen;
    // Take is called as fast as it returns, often catching the worker mid-run and taking only part
    // of what it will add.
    while (seen.size() < kDetections) {
        for (const ResultItem& item : hand_over.Take().items)
            seen.push_back(item.pest_id);
    }
    worker.join();
    for (std::size_t i = 0; i < kDetections; ++i)
        ASSERT_EQ(seen[i], static_cast<std::int32_t>(i));
}

// Two kinds on the worker and one on this thread are added at once. 10000 adds of 1, 2 and 3 µs
// must sum to exactly 10000, 20000 and 30000 µs.
TEST(ScanTrace, TheWorkerAndTheWindowAddAtOnceAndNothingIsLost) {
    ScanTrace trace;
    trace.Start();
    constexpr int kDetections = 10000;
    std::thread worker([&] {
        for (int i = 0; i < kDetections; ++i) {
            trace.Add(ScanTrace::kPestRecord, 1);
            trace.Add(ScanTrace::kLogEntry, 3);
        }
    });
    for (int i = 0; i < kDetections; ++i)
        trace.Add(ScanTrace::kWindowShow, 2);
    worker.join();
    EXPECT_EQ(trace.microseconds(ScanTrace::kPestRecord), 10000u);
    EXPECT_EQ(trace.count(ScanTrace::kPestRecord), 10000u);
    EXPECT_EQ(trace.microseconds(ScanTrace::kWindowShow), 20000u);
    EXPECT_EQ(trace.microseconds(ScanTrace::kLogEntry), 30000u);
    // The sink's figure is its own steps only, the window's work apart.
    const std::string summary = trace.Summary();
    // 10000 µs prints as 10.0 ms with the run count in parentheses.
    EXPECT_NE(summary.find("pest record 10.0 ms (10000)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("window show 20.0 ms (10000)"), std::string::npos) << summary;
    // The sink's own steps here total 40000 µs over 10000 detections, 4 µs each, which prints as
    // 0.00 ms at two decimals.
    EXPECT_NE(summary.find("the sink 0.00 ms a detection"), std::string::npos) << summary;

    // A new scan starts from nothing; the clock still counts from Scan Now.
    trace.Clear();
    EXPECT_EQ(trace.count(ScanTrace::kPestRecord), 0u);
    // With nothing counted after Clear, the summary leaves the per-detection figure out.
    EXPECT_EQ(trace.Summary().find("the sink"), std::string::npos);
    // Clear keeps the start, so the elapsed time is still measured from Start.
    EXPECT_GE(trace.MillisecondsSinceStart(), 0.0);
}

TEST(ScanTrace, TheSinksFigureIsItsTimeADetection) {
    ScanTrace trace;
    for (int i = 0; i < 4; ++i) {
        trace.Add(ScanTrace::kPestRecord, 250);
        trace.Add(ScanTrace::kShownName, 2500);
        // Each round is one detection: 250 + 2500 µs = 2750 µs, which prints as 2.75 ms. The
        // 100000 µs of progress per item stays out of the sink's figure.
        trace.Add(ScanTrace::kProgress, 100000);  // counted apart: every item
    }
    const std::string summary = trace.Summary();
    EXPECT_NE(summary.find("the sink 2.75 ms a detection"), std::string::npos) << summary;
}

// Builds a tree node with its full path given directly, so cases can be nested inline.
DriveTreeNode Folder(std::wstring path, bool checked, std::vector<DriveTreeNode> children = {}) {
    return {std::move(path), checked, std::move(children)};
}

TEST(DriveTree, CustomFoldersAreCollectedDepthFirstTopmostCheckedOnly) {
    // C:\ with a checked folder two levels down, D:\ checked with a checked
    // child, E:\ with checked folders two levels and one level down.
    const std::vector<DriveTreeNode> drives = {
        Folder(L"C:\\", false,
               {Folder(L"C:\\a", false, {Folder(L"C:\\a\\deep", true)}), Folder(L"C:\\b", false)}),
        Folder(L"D:\\", true, {Folder(L"D:\\x", true)}),
        Folder(
            L"E:\\", false,
            {Folder(L"E:\\far", false, {Folder(L"E:\\far\\x", true)}), Folder(L"E:\\near", true)}),
    };
    // Walked breadth first, D:\ and E:\near would come before C:\a\deep,
    // and E:\near before E:\far\x.
    EXPECT_EQ(CollectCheckedFolders(drives),
              (std::vector<std::wstring>{L"C:\\a\\deep", L"D:\\", L"E:\\far\\x", L"E:\\near"}));
    // Nothing checked anywhere yields no folders, and so does a tree with no drives.
    EXPECT_TRUE(CollectCheckedFolders({Folder(L"C:\\", false, {Folder(L"C:\\a", false)})}).empty());
    EXPECT_TRUE(CollectCheckedFolders({}).empty());
}

}  // namespace
}  // namespace olvex
