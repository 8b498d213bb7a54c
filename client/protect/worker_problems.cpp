/*
 * Backs the worker bookkeeping that the window's timer and the workers share. WorkerProblems
 * guards its state with a mutex because a worker reports while the timer asks. WorkerStarts and
 * WorkerWatch are plain tick counters.
 */
#include "client/protect/worker_problems.h"

#include <algorithm>

namespace olvex::protect {

bool WorkerProblems::Failed(int problem_id) {
    std::lock_guard lock(mutex_);
    failing_ = true;
    // failing_ is set before the duplicate check, so a repeated problem still keeps protection
    // marked as failing while staying silent.
    if (std::find(told_.begin(), told_.end(), problem_id) != told_.end())
        return false;
    told_.push_back(problem_id);
    return true;
}

void WorkerProblems::Scanning() {
    std::lock_guard lock(mutex_);
    failing_ = false;
    told_.clear();
}

bool WorkerProblems::failing() const {
    std::lock_guard lock(mutex_);
    return failing_;
}

void WorkerStarts::Ended(bool failed) {
    rest_ticks_ = failed ? kRestTicksAfterFailedWorker : 0;
}

void WorkerStarts::ForegroundScanRunning() {
    rest_ticks_ = kTicksBetweenForegroundLooks - 1;
}

bool WorkerWatch::ShouldLook(bool said_it_ended) {
    if (said_it_ended || ++quiet_ticks_ >= kTicksBetweenWorkerLooks) {
        quiet_ticks_ = 0;
        return true;
    }
    return false;
}

bool WorkerStarts::MayStart() {
    if (rest_ticks_ > 0) {
        --rest_ticks_;
        return false;
    }
    return true;
}

}  // namespace olvex::protect
