// What the background scan does with one find, as a list of steps in their
// order. A pest running in memory is logged, raises an alert and leaves the
// cookie scan off until the scan advice has been shown; a user with rights
// then quarantines or excludes it by the alert's answer, a user without
// rights only sees the alert meant for other users. Any other find (a file,
// a cookie) is removed at once without a word, by a user with rights only.
// Nothing is logged for a user without rights. The prevalence report goes
// out for every find when the user agreed to it, with or without rights.
//
// A place the pass has found already, in another spelling (compared as
// removal compares places: removal_plan.h), is the same detection: it is not
// logged, alerted or removed again, as the other programs count it once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/removal_plan.h"

namespace olvex::protect {

enum class DetectionStep {
    kLogDetected,
    kMarkMemoryFind,
    kShowAlert,      // Quarantine or Exclude: its answer decides what follows
    kShowUserAlert,  // for a user without rights; its answer is not used
    kQuarantine,     // logged "Quarantined", or "Removal problem" (RemovalLine)
    kExclude,        // logged "Excluded" when it succeeds
    kDelete,         // logged "Deleted", or "Removal problem" (RemovalLine)
    kReport,
};

enum class AlertAnswer { kQuarantine, kExclude };

struct DetectionCase {
    bool in_memory = false;  // the find is a running process
    bool restricted = false;
    bool prevalence_research = false;
    // The alert's answer once it was given; before that the steps end with
    // the alert.
    std::optional<AlertAnswer> answer;
    // This pass found the place already (another spelling of it).
    bool found_before = false;
};

std::vector<DetectionStep> DetectionSteps(const DetectionCase& find);

// The places one pass has found, for DetectionCase::found_before. Every pass
// starts afresh: a pest still there is found, alerted and logged again.
class PassPlaces {
  public:
    void BeginPass() { places_.Clear(); }
    // Whether the pass found this pest's place already; it has from now on.
    bool FoundBefore(std::int32_t pest_id, const LocationPlace& place) {
        return !places_.Add(pest_id, place);
    }

  private:
    ListedPlaces places_;
};

enum class LoggedAction { kQuarantined, kDeleted, kRemovalProblem };

struct RemovalLogLine {
    LoggedAction action = LoggedAction::kRemovalProblem;
    std::string location;
    bool operator==(const RemovalLogLine&) const = default;
};

// The activity-log line of a removal step (kQuarantine or kDelete): its own
// action when the engine removed the place; otherwise a "Removal problem"
// line whose location says where and why (the place, " -- " and the engine's
// reason), the line the other programs write for a removal that failed.
RemovalLogLine RemovalLine(DetectionStep step, bool removed, std::string_view location,
                           std::string_view engine_reason);

}  // namespace olvex::protect
