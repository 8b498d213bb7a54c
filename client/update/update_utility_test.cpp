// The update utility's close sequence over fake windows that go, refuse,
// hang or stay, and what it starts again afterwards.
#include "client/update/update_utility.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace olvex::update_utility {
namespace {

// The windows are opened under the very titles that ClosePrograms looks for, as the expected find
// calls in the tests show.
constexpr const char* kMain = "Kelvan Gorsewatch by Brackwith";
constexpr const char* kProtection = "Kelvan Gorsewatch -- Active Protection";
constexpr const char* kScanner = "Kelvan Gorsewatch -- Command Line Scanner";
constexpr const char* kUpdater = "Kelvan Gorsewatch -- Updates";

struct FakeWindow {
    // Each refused WM_CLOSE is answered but leaves the window, and the next one removes it; with
    // -1 the window never goes.
    int closes_to_refuse = 0;  // -1: every one
    // SendClose then returns false on every call, and the window never goes.
    bool hangs = false;        // answers no WM_CLOSE
    int closes_received = 0;
};

// Records every call in order: "find T", "close T", "sleep N", "wait T N".
class FakeWindows : public ProgramWindows {
  public:
    // Ids start at 1, so 0 stays free for Find's "none"; opening a title again replaces its state
    // and gives it a new id.
    void Open(const std::string& title, FakeWindow window = {}) {
        windows_[title] = window;
        ids_[next_id_] = title;
        by_title_[title] = next_id_++;
    }
    // at() throws for a title never opened; windows_ keeps a window after it went, so
    // closes_received can still be read.
    const FakeWindow& window(const std::string& title) { return windows_.at(title); }
    bool open(const std::string& title) const { return by_title_.count(title) != 0; }

    // Each lookup is logged, misses too, so the tests see the full find, close, sleep, wait
    // sequence.
    WindowId Find(const std::string& title) override {
        calls.push_back("find " + title);
        const auto found = by_title_.find(title);
        return found == by_title_.end() ? 0 : found->second;
    }
    // The close is counted before the hang and refusal checks, so hung and refused closes also
    // reach closes_received.
    bool SendClose(WindowId id) override {
        const std::string title = ids_.at(id);
        calls.push_back("close " + title);
        FakeWindow& window = windows_.at(title);
        ++window.closes_received;
        if (window.hangs)
            return false;
        if (window.closes_to_refuse < 0)
            return true;
        if (window.closes_to_refuse > 0) {
            --window.closes_to_refuse;
            return true;
        }
        // Only the title's entry goes: Find then returns 0, which is how the close sequence sees
        // the window gone, while ids_ still lets WaitForProgramEnd log the title.
        by_title_.erase(title);
        return true;
    }
    void WaitForProgramEnd(WindowId id, unsigned timeout_ms) override {
        // The timeout goes into the log, so the tests can check that it equals kProgramEndWaitMs.
        calls.push_back("wait " + ids_.at(id) + " " + std::to_string(timeout_ms));
    }
    void Sleep(unsigned milliseconds) override {
        calls.push_back("sleep " + std::to_string(milliseconds));
        // The sleeps are only summed, so the tests check the total spacing without waiting.
        slept_ms += milliseconds;
    }

    std::vector<std::string> calls;
    unsigned long slept_ms = 0;

  private:
    std::map<std::string, FakeWindow> windows_;
    std::map<WindowId, std::string> ids_;
    std::map<std::string, WindowId> by_title_;
    WindowId next_id_ = 1;
};

std::vector<std::string> CallsOf(const std::vector<std::string>& calls, const std::string& kind) {
    std::vector<std::string> picked;
    for (const auto& call : calls) {
        // rfind at position 0 is a prefix test: "close" picks only the "close T" entries.
        if (call.rfind(kind, 0) == 0)
            picked.push_back(call);
    }
    return picked;
}

TEST(UpdateUtilityCommandLine, FlagsBeginningWithInstallUpdateOrSilentCount) {
    const struct {
        std::vector<std::string> arguments;
        bool installupdate;
        bool silent;
    } cases[] = {
        {{}, false, false},
        {{"/installupdate"}, true, false},
        {{"-InstallUpdate"}, true, false},
        {{"/INSTALLUPDATEnow"}, true, false},
        {{"installupdate"}, false, false},  // not a flag: a file name for the framework
        {{"/install"}, false, false},
        {{"/quiet", "/installupdate"}, true, false},
        {{"/"}, false, false},
        {{"/silent"}, false, true},
        {{"-SILENT", "/installupdate"}, true, true},
        {{"silent"}, false, false},
        {{"/sil"}, false, false},
    };
    for (const auto& c : cases) {
        const Options options = ParseCommandLine(c.arguments);
        // The failure message names only the first argument of a case.
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(options.installupdate, c.installupdate) << name;
        EXPECT_EQ(options.silent, c.silent) << name;
    }
}

// Only what the local update record holds afterwards was installed: the
// rest of the downloads were refused or failed, for the engine's reason.
TEST(UpdateUtilityApplyReport, OnlyWhatTheRecordHoldsIsUpdated) {
    // A name made of a file, a version, a type and ".qzu" is a download;
    // "qzfile.4040112.qzu.4040112.3.qzu" gives the file "qzfile.4040112.qzu", version 4040112 and
    // type 3.
    const std::vector<Download> downloads = DownloadsAmong({
        "qzinfo.dat.4040112.2.qzu",
        "qzfile.4040112.qzu.4040112.3.qzu",  // a definition delta
        "olx1234.tmp",                       // a cut-off download: not one
        "olvex.dll.6.6.qzu",
        "readme.txt",
    });
    ASSERT_EQ(downloads, (std::vector<Download>{{"qzinfo.dat", 4040112, 2},
                                                {"qzfile.4040112.qzu", 4040112, 3},
                                                {"olvex.dll", 6, 6}}));
    // The texts below alternate a path line with a version line; each pair sets one version in the
    // record.
    const auto record = [](const std::string& text) {
        LocalUpdateDatabase database;
        for (const auto& entry : ParseLocalUpdateDatabase(text))
            database.SetVersion(entry.path, entry.version);
        return database;
    };
    // old_set holds 4040001, below the downloads' 4040112, so none of the definition downloads
    // count as installed.
    const std::string old_set = "qzinfo.dat\n4040001\nqzfile.dat\n4040001\nqzloc.dat\n4040001\n";
    const std::string new_set = "qzinfo.dat\n4040112\nqzfile.dat\n4040112\nqzloc.dat\n4040112\n";
    const std::string refused = "Error applying update, olvex.dll.6.6.qzu is not a usable engine.";
    struct Case {
        const char* name;
        std::string record;
        std::string engine_error;
        ApplyReport expected;
    };
    const Case cases[] = {
        {"all in place",
         new_set + "olvex.dll\n6\n",
         "Success.",
         {{"qzinfo.dat", "qzfile.4040112.qzu", "olvex.dll"}, {}}},
        {"the engine refused",
         new_set + "olvex.dll\n5\n",
         refused,
         {{"qzinfo.dat", "qzfile.4040112.qzu"}, {{"olvex.dll", refused}}}},
        {"nothing replaced (a full disk)",
         old_set,
         "Error applying update, x could not be replaced.",
         {{},
          {{"qzinfo.dat", "Error applying update, x could not be replaced."},
           {"qzfile.4040112.qzu", "Error applying update, x could not be replaced."},
           {"olvex.dll", "Error applying update, x could not be replaced."}}}},
        {"no record at all, no reason",
         "",
         "Success.",
         {{}, {{"qzinfo.dat", ""}, {"qzfile.4040112.qzu", ""}, {"olvex.dll", ""}}}},
        {"a problem beside a whole apply",
         new_set + "olvex.dll\n6\n",
         "Executable x did not complete during ApplyUpdates()!",
         {{"qzinfo.dat", "qzfile.4040112.qzu", "olvex.dll"},
          {{"", "Executable x did not complete during ApplyUpdates()!"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApplyReport report = ReportApply(downloads, record(c.record), c.engine_error);
        EXPECT_EQ(report.updated, c.expected.updated);
        EXPECT_EQ(report.problems, c.expected.problems);
    }
    // With no downloads, "Success." gives no problem at all.
    EXPECT_TRUE(ReportApply({}, record(new_set), "Success.").problems.empty());
}

// With no window open, each table entry gets exactly one find and no close, sleep or wait.
TEST(UpdateUtilityClose, NothingRunningClosesNothingAndWaitsForNothing) {
    FakeWindows windows;
    const CloseOutcome outcome = ClosePrograms(windows);
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{
                  "find " + std::string(kMain), "find " + std::string(kProtection),
                  "find " + std::string(kScanner), "find " + std::string(kUpdater)}));
    EXPECT_EQ(outcome.was_running, (std::array<bool, 4>{}));
    // A program that was not running is never started again.
    EXPECT_TRUE(ProgramsToRestart(outcome, {}).empty());
}

TEST(UpdateUtilityClose, ClosesInTheTablesOrderAndWaitsForEachProgramToEnd) {
    FakeWindows windows;
    // Opened in reverse, so the close order seen below must come from the table and not from the
    // ids.
    for (const char* title : {kUpdater, kScanner, kProtection, kMain})
        windows.Open(title);
    // A title that is close to a table title but not equal to it must stay open, since Find
    // matches the whole title exactly.
    windows.Open("Kelvan Gorsewatch Updates");  // the utility's own status window
    const CloseOutcome outcome = ClosePrograms(windows);
    EXPECT_EQ(CallsOf(windows.calls, "close"),
              (std::vector<std::string>{
                  "close " + std::string(kMain), "close " + std::string(kProtection),
                  "close " + std::string(kScanner), "close " + std::string(kUpdater)}));
    EXPECT_EQ(CallsOf(windows.calls, "wait"),
              (std::vector<std::string>{"wait " + std::string(kMain) + " 10000",
                                        "wait " + std::string(kProtection) + " 10000",
                                        "wait " + std::string(kScanner) + " 10000",
                                        "wait " + std::string(kUpdater) + " 10000"}));
    // Each close is followed by the 200 ms spacing, the wait by the next find.
    const std::vector<std::string> main_calls(windows.calls.begin(), windows.calls.begin() + 5);
    EXPECT_EQ(main_calls,
              (std::vector<std::string>{"find " + std::string(kMain), "close " + std::string(kMain),
                                        "sleep 200", "find " + std::string(kMain),
                                        "wait " + std::string(kMain) + " 10000"}));
    EXPECT_EQ(outcome.was_running, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(outcome.left_running, (std::array<bool, 4>{}));
    EXPECT_TRUE(windows.open("Kelvan Gorsewatch Updates"));
    // The scanner is never started again; the others in their order.
    EXPECT_EQ(ProgramsToRestart(outcome, {}),
              (std::vector<std::string>{"Wakenor.exe", "Pellory.exe", "Gorsewatch5.exe"}));
    // With installupdate, nothing starts again, even though all four were running.
    EXPECT_TRUE(ProgramsToRestart(outcome, {.installupdate = true}).empty());
}

TEST(UpdateUtilityClose, AProgramRefusingSomeClosesIsAskedAgainWithinItsAttempts) {
    FakeWindows windows;
    // Three refusals, then the fourth close removes the window: closes_received is 4.
    windows.Open(kProtection, {.closes_to_refuse = 3});
    // 49 refusals plus the close that removes it make 50, exactly the scanner's attempts.
    windows.Open(kScanner, {.closes_to_refuse = 49});
    const CloseOutcome outcome = ClosePrograms(windows);
    EXPECT_EQ(windows.window(kProtection).closes_received, 4);
    EXPECT_FALSE(windows.open(kProtection));
    // Its 50th attempt is the one that works: waited for, not left running.
    EXPECT_EQ(windows.window(kScanner).closes_received, 50);
    EXPECT_FALSE(windows.open(kScanner));
    // Only a window that went is waited for, so two waits, one per program.
    EXPECT_EQ(CallsOf(windows.calls, "wait").size(), 2u);
    EXPECT_EQ(outcome.left_running, (std::array<bool, 4>{}));
    // The scanner is never restarted, so only the protection's file is left.
    EXPECT_EQ(ProgramsToRestart(outcome, {}), (std::vector<std::string>{"Wakenor.exe"}));
}

TEST(UpdateUtilityClose, ProgramsThatStayAreLeftRunningAfterTheirAttempts) {
    const struct {
        const char* title;
        Program program;
        int attempts;
    } cases[] = {
        {kMain, Program::kMain, 50},
        {kProtection, Program::kProtection, 20},
        {kScanner, Program::kScanner, 50},
        {kUpdater, Program::kUpdater, 25},
    };
    for (const auto& c : cases) {
        // Refusing and hanging must end alike: every attempt used, the window left running.
        for (const bool hangs : {false, true}) {
            FakeWindows windows;
            windows.Open(c.title, {.closes_to_refuse = -1, .hangs = hangs});
            const CloseOutcome outcome = ClosePrograms(windows);
            EXPECT_EQ(windows.window(c.title).closes_received, c.attempts) << c.title;
            // One 200 ms spacing per attempt, for example 50 attempts give 10000 ms; no wait
            // follows, because the window never went.
            EXPECT_EQ(windows.slept_ms, 200ul * c.attempts) << c.title;
            EXPECT_TRUE(CallsOf(windows.calls, "wait").empty()) << c.title;
            // The enum's values 0 to 3 index was_running and left_running.
            const auto index = static_cast<std::size_t>(c.program);
            EXPECT_TRUE(outcome.was_running[index]) << c.title;
            EXPECT_TRUE(outcome.left_running[index]) << c.title;
        }
    }
}

TEST(UpdateUtilityClose, AHungProgramDoesNotKeepTheOthersFromClosing) {
    FakeWindows windows;
    // The main program hangs on every close, so it uses all 50 attempts before the updater is
    // tried.
    windows.Open(kMain, {.hangs = true});
    windows.Open(kUpdater);
    const CloseOutcome outcome = ClosePrograms(windows);
    EXPECT_FALSE(windows.open(kUpdater));
    // Index 0 is Program::kMain.
    EXPECT_TRUE(outcome.left_running[0]);
    // Both were running: both start again, the main program after the updater.
    EXPECT_EQ(ProgramsToRestart(outcome, {}),
              (std::vector<std::string>{"Pellory.exe", "Gorsewatch5.exe"}));
}

}  // namespace
}  // namespace olvex::update_utility
