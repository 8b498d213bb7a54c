#include "client/protect/worker_problems.h"

#include <algorithm>

namespace olvex::protect {

bool WorkerProblems::Failed(int problem_id) {
    std::lock_guard lock(mutex_);
    failing_ = true;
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

bool WorkerStarts::MayStart() {
    if (rest_ticks_ > 0) {
        --rest_ticks_;
        return false;
    }
    return true;
}

}  // namespace olvex::protect
