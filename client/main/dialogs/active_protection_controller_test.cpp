// The Active Protection Settings dialog's logic with a recorded dialog and a
// simulated background protection.
#include "client/main/dialogs/active_protection_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace olvex {
namespace {

// Stands for both the dialog and Wakenor. Boxes, enabled flags, status and caption are kept as
// state, while asks, messages, saves, reloads, closes, pokes and starts are appended to events in
// call order, so a test can compare the exact sequence.
class RecordingView final : public ActiveProtectionView {
  public:
    std::map<int, bool> boxes;
    std::map<int, bool> enabled;
    int status = 0;
    int caption = 0;
    std::vector<std::string> events;
    bool answer = true;
    std::optional<int> closed;
    // The settings file that LoadSettings hands out and SaveSettings replaces. It defaults to
    // {0,0,0,1} like the controller, so a fresh view opens with only on-boot set.
    ActiveProtectionSettings file{0, 0, 0, 1};
    // Stays empty until SetRunEntry is called, so a test can tell "never written" from "written
    // false".
    std::optional<bool> run_entry;
    // Wakenor: whether its mutex and window exist, how many looks its
    // window and mutex stay after WM_CLOSE (-1: never go).
    bool runs = false;
    bool window_made = true;           // false: it runs, its window not made yet
    // With window_made false, this counts Sleep calls until the window appears: 3 makes it on the
    // third Sleep, and 0 leaves it unmade.
    int window_made_after_sleeps = 0;  // with window_made false: 0 never
    bool cannot_scan = false;
    bool paused = false;
    bool answers_reload = true;
    // Both counts run once per look, but only after close is posted. The look that finds a count
    // at 0 is the one that finds it gone, so 0 goes at the first look, 3 at the fourth, and -1
    // never.
    int window_lingers = 0;
    int mutex_lingers = 0;
    bool close_posted = false;

    bool BoxChecked(int id) override { return boxes[id]; }
    void SetBox(int id, bool checked) override { boxes[id] = checked; }
    void SetStatus(int id) override { status = id; }
    void SetButtonCaption(int id) override { caption = id; }
    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    bool Ask(int id) override {
        events.push_back("ask " + std::to_string(id));
        return answer;
    }
    void ShowMessage(int id, int) override { events.push_back("message " + std::to_string(id)); }
    void Close(int result) override { closed = result; }
    void ShowWaitCursor(bool) override {}
    void LoadSettings(ActiveProtectionSettings& settings) override { settings = file; }
    void SaveSettings(const ActiveProtectionSettings& settings) override {
        file = settings;
        events.push_back("save");
    }
    void SetRunEntry(bool on_boot) override { run_entry = on_boot; }
    bool ProtectionRuns() override {
        // Traced with mutex_lingers 3 after a close: looks see 3, 2 and 1 and report running; the
        // fourth sees 0, clears runs and leaves the count at -1. Before close_posted, nothing
        // counts down, so status checks alone never end it.
        if (runs && close_posted && mutex_lingers >= 0 && mutex_lingers-- == 0)
            runs = false;
        return runs;
    }
    bool ProtectionCannotScan() override { return cannot_scan; }
    bool ProtectionPaused() override { return paused; }
    bool ProtectionWindowExists() override {
        if (!runs || !window_made)
            return false;
        // When the window's count runs out while the mutex count is already 0, the mutex goes with
        // the window, as in cases that set both counts to 0.
        if (close_posted && window_lingers >= 0 && window_lingers-- == 0) {
            if (mutex_lingers == 0)
                runs = false;
            return false;
        }
        return true;
    }
    // Only records the close; the countdowns in the two looks do the going.
    void PostCloseToProtection() override {
        close_posted = true;
        events.push_back("close");
    }
    bool TellProtectionToReloadSettings() override {
        events.push_back("reload");
        return answers_reload;
    }
    void PokeProtection() override { events.push_back("poke"); }
    void StartProtectionProgram() override {
        events.push_back("start");
        // A start is a fresh instance, running and with no close pending; the linger counts are
        // not reset.
        runs = true;
        close_posted = false;
    }
    // Sleep is the only clock here: a bounded wait's pause may bring a not-yet-made window, and
    // nothing else changes with time.
    void Sleep(unsigned) override {
        if (!window_made && window_made_after_sleeps > 0 && --window_made_after_sleeps == 0)
            window_made = true;
    }
};

TEST(ActiveProtectionControllerTest, OpeningShowsTheFileAndTheProtectionsState) {
    struct Case {
        bool runs;
        int memory;
        int status;
        int caption;
        bool stopped;
    };
    // Stopped gives status 280, caption 281 and the stopped flag. Running gives caption 282, with
    // status 279, or 375 when memory and cookies are both clear.
    const Case cases[] = {
        {false, 1, 280, 281, true},
        {true, 1, 279, 282, false},
        {true, 0, 375, 282, false},
    };
    for (const Case& c : cases) {
        RecordingView view;
        view.runs = c.runs;
        view.file.memory = c.memory;
        ActiveProtectionController controller(view, false);
        controller.OnInitDialog();
        EXPECT_EQ(view.boxes[kApMemoryBox], c.memory == 1);
        EXPECT_FALSE(view.boxes[kApCookiesBox]);
        EXPECT_TRUE(view.boxes[kApOnBootBox]);
        // Opening writes the Run entry from the on-boot setting, which is on by default, though
        // nothing was changed.
        EXPECT_EQ(view.run_entry, true);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(controller.stopped(), c.stopped);
    }
}

TEST(ActiveProtectionControllerTest, ApplySavesKeepsHeuristicsAndDisablesCancel) {
    RecordingView view;
    // Heuristics has no box; set to 1 in the file, it must survive Apply, giving {1,0,1,1} after
    // only memory was ticked.
    view.file.heuristics = 1;
    ActiveProtectionController controller(view, false);
    controller.OnInitDialog();
    view.boxes[kApMemoryBox] = true;
    controller.OnOptionChanged();
    EXPECT_TRUE(view.enabled[kApApply]);
    controller.OnApply();
    EXPECT_EQ(view.file, (ActiveProtectionSettings{1, 0, 1, 1}));
    EXPECT_FALSE(view.enabled[kApApply]);
    EXPECT_FALSE(view.enabled[kApCancel]);
    EXPECT_FALSE(controller.dirty());
    // A further change enables Apply, not Cancel.
    controller.OnOptionChanged();
    EXPECT_TRUE(view.enabled[kApApply]);
    // Cancel stays disabled once a save has happened, even when a later change enables Apply
    // again.
    EXPECT_FALSE(view.enabled[kApCancel]);
}

// Apply reaches a running protection: told to read the settings again, or,
// when it does not answer, restarted; the status line says what runs.
TEST(ActiveProtectionControllerTest, ApplyReachesTheRunningProtectionAndTheStatusSaysWhatRuns) {
    struct Case {
        const char* name;
        bool runs;
        bool window_made;
        bool cannot_scan;
        bool answers;
        int mutex_lingers;
        std::vector<std::string> events;
        int status;
        bool paused = false;
    };
    // Each case gives Wakenor's state before Apply, the events Apply must produce, and the status
    // left behind; paused is set only in the "giving way" case, which expects 376.
    const Case cases[] = {
        {"stopped: nothing to reach", false, true, false, true, 0, {"save"}, 280},
        {"running: reads them again", true, true, false, true, 0, {"save", "reload"}, 279},
        {"running but unable to scan", true, true, true, true, 0, {"save", "reload"}, 375},
        {"running, giving way to a scan",
         true,
         true,
         false,
         true,
         0,
         {"save", "reload"},
         376,
         true},
        {"its window not made yet: it reads them as it makes it",
         true,
         false,
         false,
         true,
         0,
         {"save"},
         279},
        {"no answer: restarted",
         true,
         true,
         false,
         false,
         3,
         {"save", "reload", "close", "start"},
         279},
        {"no answer, and it does not go",
         true,
         true,
         false,
         false,
         -1,
         {"save", "reload", "close", "message 295"},
         279},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        view.runs = c.runs;
        view.window_made = c.window_made;
        view.cannot_scan = c.cannot_scan;
        view.paused = c.paused;
        view.answers_reload = c.answers;
        view.mutex_lingers = c.mutex_lingers;
        // Window and mutex share one count. With 3, both go after a few looks and the new instance
        // starts; with -1, neither goes and Apply ends in message 295 without a start.
        view.window_lingers = c.mutex_lingers;
        ActiveProtectionController controller(view, false);
        controller.OnInitDialog();
        // With cookies ticked, not both boxes are clear, so a running Wakenor that can scan and is
        // not paused shows 279.
        view.boxes[kApCookiesBox] = true;
        controller.OnOptionChanged();
        controller.OnApply();
        EXPECT_EQ(view.events, c.events);
        EXPECT_EQ(view.file.cookies, 1);
        EXPECT_EQ(view.status, c.status);
        EXPECT_FALSE(view.closed);
        // OK after Apply has nothing left to do.
        view.events.clear();
        // Apply cleared the dirty flag, so OK neither saves nor restarts; it only closes.
        controller.OnOk();
        EXPECT_TRUE(view.events.empty());
        EXPECT_EQ(view.closed, kApOk);
    }
}

TEST(ActiveProtectionControllerTest, OkRestartsTheProtectionOnlyOnceItHasGone) {
    struct Case {
        const char* name;
        int mutex_lingers;
        std::vector<std::string> events;
    };
    // OK without Apply closes Wakenor, saves, and starts the new instance only after the old one
    // has gone. A count of 30 stays within kApCloseLooks (60), while -1 outlasts it and ends in
    // 295 with the settings still saved.
    const Case cases[] = {
        {"goes at once", 0, {"close", "save", "start"}},
        {"goes after a while", 30, {"close", "save", "start"}},
        {"never goes", -1, {"close", "save", "message 295"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        view.runs = true;
        view.mutex_lingers = c.mutex_lingers;
        view.window_lingers = c.mutex_lingers;
        ActiveProtectionController controller(view, false);
        controller.OnInitDialog();
        view.boxes[kApCookiesBox] = true;
        controller.OnOptionChanged();
        controller.OnOk();
        EXPECT_EQ(view.events, c.events);
        EXPECT_EQ(view.closed, kApOk);
    }
}

TEST(ActiveProtectionControllerTest, StartAndStop) {
    RecordingView view;
    ActiveProtectionController controller(view, false);
    controller.OnInitDialog();
    // Stopped: the button starts it; with its window there, it is poked.
    controller.OnStartStop();
    // The first press started it, and the controller's stopped flag changes only through
    // SetStopped, so this second press finds the window and pokes instead of starting a second
    // copy.
    view.runs = true;
    controller.OnStartStop();
    EXPECT_EQ(view.events, (std::vector<std::string>{"start", "poke"}));
    // Apply is expected to be enabled after a start from the dialog, though no box changed.
    EXPECT_TRUE(view.enabled[kApApply]);
    // Running: Stop asks 315; No leaves it.
    view.events.clear();
    // Plays the home page's timer noticing the running protection, so the button now stops.
    controller.SetStopped(false);
    view.answer = false;
    controller.OnStartStop();
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 315"});
    // Yes closes it; a window that stays gives 295.
    view.answer = true;
    // With -1, the window never goes, so the bounded wait runs out and the user is told 295.
    view.window_lingers = -1;
    view.events.clear();
    controller.OnStartStop();
    EXPECT_EQ(view.events, (std::vector<std::string>{"ask 315", "close", "message 295"}));
}

// Stop pressed while Wakenor is still starting: its mutex is there, its
// window not yet. It is asked to close once the window comes; one whose
// window never comes is told as one that will not stop; one that ends
// first needs nothing.
TEST(ActiveProtectionControllerTest, StopWaitsForTheWindowOfAProtectionStillStarting) {
    struct Case {
        const char* name;
        int window_made_after_sleeps;
        bool ends_first;
        std::vector<std::string> events;
    };
    // A count of 3 brings the window during the wait, so close is posted and, with linger counts
    // at 0, it goes unreported. With 0, only the mutex exists, and 295 follows without any close.
    const Case cases[] = {
        {"its window comes", 3, false, {"ask 315", "close"}},
        {"its window never comes", 0, false, {"ask 315", "message 295"}},
        {"it ends before its window", 0, true, {"ask 315"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view;
        view.runs = true;
        view.window_made = false;
        view.window_made_after_sleeps = c.window_made_after_sleeps;
        ActiveProtectionController controller(view, false);
        controller.OnInitDialog();
        // Cleared after OnInitDialog, so the controller still offers Stop and asks 315, then finds
        // no mutex and does nothing more.
        if (c.ends_first)
            view.runs = false;
        controller.OnStartStop();
        EXPECT_EQ(view.events, c.events);
    }
}

TEST(ActiveProtectionControllerTest, CancelAsksOnlyWithChanges) {
    RecordingView view;
    ActiveProtectionController controller(view, false);
    controller.OnInitDialog();
    // OnOptionChanged alone sets the dirty flag; no box actually changed.
    controller.OnOptionChanged();
    view.answer = false;
    controller.OnCancel();
    EXPECT_FALSE(view.closed);
    EXPECT_EQ(view.events, std::vector<std::string>{"ask 292"});
    view.answer = true;
    controller.OnCancel();
    EXPECT_EQ(view.closed, kApCancel);
    // Yes closes with kApCancel, and nothing follows the question: in particular, no save.
    EXPECT_EQ(view.events.back(), "ask 292");
}

TEST(ActiveProtectionControllerTest, LimitedRightsChangeNothing) {
    RecordingView view;
    view.runs = true;
    ActiveProtectionController controller(view, true);
    controller.OnInitDialog();
    for (const int id : {kApMemoryBox, kApCookiesBox, kApOnBootBox, kApOk, kApApply})
        EXPECT_FALSE(view.enabled.at(id)) << id;
    EXPECT_FALSE(view.run_entry);
    controller.OnOptionChanged();
    controller.OnApply();
    controller.OnOk();
    // With limited rights, option changes, Apply and OK cause no event and no close.
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(view.events.empty());
    // Stopping is still possible.
    controller.OnStartStop();
    // With linger counts at 0, the window goes at the first look after the close, so no 295
    // follows.
    EXPECT_EQ(view.events, (std::vector<std::string>{"ask 315", "close"}));
}

}  // namespace
}  // namespace olvex
