/*
 * Turns one find's facts into the ordered steps the background scan takes, and builds the
 * activity-log line that reports how a quarantine or delete step turned out.
 */
#include "client/protect/detection_decision.h"

#include "client/common/activity_log.h"

namespace olvex::protect {

// Steps are appended in the order they run. A place found earlier in the pass returns at once.
// Otherwise logging needs rights, a memory find adds its mark and an alert, a file or cookie is
// deleted only with rights, and the report comes last.
std::vector<DetectionStep> DetectionSteps(const DetectionCase& find) {
    std::vector<DetectionStep> steps;
    // A repeat place gets no log, mark, alert or removal, so it yields either nothing or kReport
    // alone.
    if (find.found_before) {
        // The report goes out per find, as the other programs send it.
        if (find.prevalence_research)
            steps.push_back(DetectionStep::kReport);
        return steps;
    }
    if (!find.restricted)
        steps.push_back(DetectionStep::kLogDetected);
    if (find.in_memory) {
        steps.push_back(DetectionStep::kMarkMemoryFind);
        if (find.restricted) {
            steps.push_back(DetectionStep::kShowUserAlert);
        } else {
            steps.push_back(DetectionStep::kShowAlert);
            // With no answer yet the steps stop at the alert, and kReport is not added even when
            // prevalence_research is set: memory, rights, research on gives {kLogDetected,
            // kMarkMemoryFind, kShowAlert}.
            if (!find.answer)
                return steps;
            steps.push_back(*find.answer == AlertAnswer::kQuarantine ? DetectionStep::kQuarantine
                                                                     : DetectionStep::kExclude);
        }
    } else if (!find.restricted) {
        // A restricted file or cookie find adds nothing here, so its list holds at most kReport.
        steps.push_back(DetectionStep::kDelete);
    }
    if (find.prevalence_research)
        steps.push_back(DetectionStep::kReport);
    return steps;
}

RemovalLogLine RemovalLine(DetectionStep step, bool removed, std::string_view location,
                           std::string_view engine_reason) {
    // A failure gives a problem line whichever step was passed.
    if (!removed)
        return {LoggedAction::kRemovalProblem, FailedRemovalText(location, engine_reason)};
    // Every successful step other than kQuarantine is logged as kDeleted.
    return {
        step == DetectionStep::kQuarantine ? LoggedAction::kQuarantined : LoggedAction::kDeleted,
        std::string(location)};
}

}  // namespace olvex::protect
