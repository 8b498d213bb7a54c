/*
 * Builds the unnamed-place notice and log entry, keeps the locked list of findings, and routes one
 * scan's events and findings. The event and finding methods first ask Live, which calls the
 * checkpoint until it once answers false and then latches stopped_, so nothing is sent or kept
 * afterwards. A finding goes to the callback's PestDetected when there is a callback, else into
 * the DetectedItems list, after the excluder is asked when there is one.
 */
#include "olvex/scan/scan_reporter.h"

#include "olvex/core/engine_log.h"

namespace olvex {
namespace {

// Shared by the client notice and the log entry, so both texts give the same reason word for word.
constexpr std::string_view kUnnamedPlaceReason =
    "its name has no form in the code page and its volume keeps no short name for it";

}  // namespace

std::string UnnamedPlaceNotice(std::string_view shown_path) {
    std::string notice(shown_path);
    notice.append(" was not scanned: ");
    notice.append(kUnnamedPlaceReason);
    notice.append(".");
    return notice;
}

std::string UnnamedPlaceLogEntry(std::string_view shown_path) {
    // Only the path goes through LogPairValue; the reason is a fixed text placed inside its quotes
    // as it stands.
    return "Event \"Scan problem\" Place \"" + LogPairValue(shown_path) +
           "\" Reason \"Not scanned: " + std::string(kUnnamedPlaceReason) + "\"";
}

void DetectedItems::Add(std::int32_t pest_id, std::string location) {
    std::lock_guard lock(mutex_);
    items_.push_back({pest_id, std::move(location)});
}

std::optional<DetectedItems::Item> DetectedItems::TakeNewest() {
    std::lock_guard lock(mutex_);
    if (items_.empty())
        return std::nullopt;
    // The back of the vector is the latest Add, so items come out newest first; moving before
    // pop_back keeps the string without a copy.
    Item item = std::move(items_.back());
    items_.pop_back();
    return item;
}

void DetectedItems::Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

std::size_t DetectedItems::Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

bool ScanReporter::Live() {
    // The checkpoint is called only while not yet stopped; after its first false, stopped_ stays
    // true for the reporter's life and the checkpoint is never asked again. An unset checkpoint
    // never stops the scan.
    if (!stopped_ && checkpoint_ && !checkpoint_())
        stopped_ = true;
    return !stopped_;
}

void ScanReporter::StartingItem(std::string_view location) {
    // Live may run the checkpoint, which may block here while the scan is paused.
    if (events_ && Live())
        events_->StartingItem(location);
}

void ScanReporter::FinishedItem(std::string_view location) {
    if (events_ && Live())
        events_->FinishedItem(location);
}

void ScanReporter::VerboseInformation(std::string_view message) {
    if (events_ && Live())
        events_->VerboseInformation(message);
}

void ScanReporter::ScanComplete() {
    if (events_ && Live())
        events_->ScanComplete();
}

void ScanReporter::ReportAborted() {
    if (events_ && Live())
        events_->ScanAborted(kAbortedByUserText);
}

bool ScanReporter::ShouldScanContinue() {
    if (!Live())
        return false;
    // Live is asked first, so a stopped scan ends its loops even when the client would go on.
    return !events_ || events_->ShouldScanContinue();
}

std::int32_t ScanReporter::DetectWithExclusionCheck(std::int32_t pest_id,
                                                    std::string_view location) {
    if (!Live())
        return 0;
    // The invocation notice goes out before the excluder is asked, so the client sees it for
    // excluded locations too.
    VerboseInformation(kDetectWithExclusionCheckText);
    if (exclusions_) {
        const ExclusionCheck::Answer answer = exclusions_->IsLocationExcluded(pest_id, location);
        if (answer.excluded) {
            // Without a callback the excluder's status is handed back; with one, the notice is
            // sent and the result is 0.
            if (!events_)
                return answer.status;
            std::string notice = "Pest at ";
            notice.append(location);
            notice.append(" was excluded from detection.");
            VerboseInformation(notice);
            return 0;
        }
    }
    if (events_)
        return Live() ? events_->PestDetected(pest_id, location) : 0;
    // Reached only without a callback: the finding waits in the list for the client to take.
    detected_.Add(pest_id, std::string(location));
    return 0;
}

void ScanReporter::DetectPest(std::int32_t pest_id, std::string_view location) {
    if (!Live())
        return;
    if (events_) {
        VerboseInformation(kDetectPestText);
        // The verbose notice ran the checkpoint, so a stop it reported must keep PestDetected from
        // going out.
        if (Live())
            events_->PestDetected(pest_id, location);
        return;
    }
    detected_.Add(pest_id, std::string(location));
}

void ScanReporter::ReportUnnamedPlace(std::string_view shown_path) {
    if (!Live())
        return;
    VerboseInformation(UnnamedPlaceNotice(shown_path));
    // The log gets the entry even without a callback, but only while the scan is live.
    if (problem_log_)
        problem_log_(UnnamedPlaceLogEntry(shown_path));
}

bool ScanReporter::IsFolderExcluded(std::string_view folder) {
    // Not gated by Live: a stopped scan still answers folder exclusions.
    return exclusions_ && exclusions_->IsFolderExcluded(folder);
}

bool ScanReporter::IsExcludedFromScan(std::int32_t pest_id, std::string_view location) {
    // Only the excluded flag counts here; the excluder's status is dropped, and the notice goes
    // out only with a callback.
    if (!exclusions_ || !exclusions_->IsLocationExcluded(pest_id, location).excluded)
        return false;
    std::string notice = "Location ";
    notice.append(location);
    notice.append(" was excluded from scan.");
    VerboseInformation(notice);
    return true;
}

}  // namespace olvex
