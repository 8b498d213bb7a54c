// What the background protection does when a detection worker cannot get
// ready to scan (damaged definitions, an engine that will not load or
// initialise). A new worker tries again after a short rest, as often as it
// takes: protection scans again as soon as the fault is mended, without a
// restart. The user is told of a fault once, and it is logged once, however
// many workers meet it after that; nobody may be at the screen, and a box
// that came back after every answer (or every time it closed by itself)
// would never let go. While workers fail, the program says it cannot scan
// (the main program's home page then does not claim that it protects).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace olvex::protect {

// A worker that could not get ready is followed by the next one after this
// many timer ticks (seconds, on the program's clock).
inline constexpr int kRestTicksAfterFailedWorker = 10;

// Safe from any thread: the worker reports, the window's timer asks.
class WorkerProblems {
  public:
    // A worker could not get ready for this problem (the string id of its
    // message). True when the user is to be told and the problem logged: the
    // first time it comes since protection last scanned.
    bool Failed(int problem_id);
    // A worker began its first pass: protection scans. A problem that comes
    // after this is told again.
    void Scanning();
    // From a failed worker until a worker scans again.
    bool failing() const;

  private:
    mutable std::mutex mutex_;
    bool failing_ = false;
    std::vector<int> told_;
};

// While a foreground scan runs, the timer looks for its end only every
// this many ticks (a worker waiting for one looks every five seconds too).
inline constexpr int kTicksBetweenForegroundLooks = 5;

// When the timer may start the next worker: at once after one that ended
// for a good reason (a foreground scan, a stop), after a rest of
// kRestTicksAfterFailedWorker ticks after one that could not get ready, and
// while a foreground scan runs every kTicksBetweenForegroundLooks ticks.
// Used on the window's thread only.
class WorkerStarts {
  public:
    void Ended(bool failed);
    // A tick found a foreground scan running: the next look comes
    // kTicksBetweenForegroundLooks ticks later.
    void ForegroundScanRunning();
    // Asked once a tick while no worker runs; counts the rest down.
    bool MayStart();

  private:
    int rest_ticks_ = 0;
};

// A running worker says when it ends; until then its thread is looked at
// only every this many ticks, so that an end it could not say is seen too.
inline constexpr int kTicksBetweenWorkerLooks = 30;

// Whether the timer looks at the running worker's thread on this tick. Used
// on the window's thread only.
class WorkerWatch {
  public:
    void Started() { quiet_ticks_ = 0; }
    // Once a tick while a worker runs.
    bool ShouldLook(bool said_it_ended);

  private:
    int quiet_ticks_ = 0;
};

}  // namespace olvex::protect
