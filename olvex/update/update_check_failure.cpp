/*
 * Builds the updater's failure texts: a fixed lead sentence, then a cause when there is one,
 * joined by a single blank in WithCause. Fetch and download failures take their cause from
 * DescribeDownloadFailure. A parsed control file yields a text only for a format error or when
 * every entry was refused. CheckFailureCause strips the check lead back off to return the cause
 * alone.
 */
#include "olvex/update/update_check_failure.h"

#include <array>

namespace olvex {
namespace {

std::string WithCause(std::string_view lead, const std::string& cause) {
    // An empty cause leaves the lead alone with no trailing blank, e.g. a local download failure
    // gives just kDownloadFileError.
    return cause.empty() ? std::string(lead) : std::string(lead) + " " + cause;
}

const char* ProblemWords(ControlEntryProblem problem) {
    switch (problem) {
        case ControlEntryProblem::kUnsafeFileName:
            return "a name that is not a plain file name (a path, a drive, a device name or a "
                   "stream)";
        case ControlEntryProblem::kUrlTooLong:
            return "an address too long to be used";
        case ControlEntryProblem::kUrlNotText:
            return "an address with control characters";
    }
    return "";
}

}  // namespace

std::string FetchFailureText(const DownloadFailure& failure) {
    return WithCause(kRemoteDatabaseError, DescribeDownloadFailure(failure, "the control file"));
}

std::string ControlFileFailureText(const ControlFile& control) {
    switch (control.error) {
        case ControlFileError::kTooLarge:
            // The limit is shown in whole MB, rounded down by integer division.
            return WithCause(kRemoteDatabaseError,
                             "What the address delivers is too large to be an update control "
                             "file (over " +
                                 std::to_string(kMaxControlFileBytes / (1024 * 1024)) + " MB).");
        case ControlFileError::kNoMarker:
            return WithCause(kRemoteDatabaseError,
                             "What the address delivers is not an update control file.");
        case ControlFileError::kNone:
            break;
    }
    // Usable when any entry survived, or when nothing was offered at all (up to date); only no
    // entries with some rejections is a failure.
    if (!control.entries.empty() || control.rejected.empty())
        return {};
    // Each kind of refusal once, in a fixed order.
    std::array<bool, 3> seen{};
    // seen is indexed by the enum's value, so every problem value must be below 3.
    for (const RejectedControlEntry& rejected : control.rejected)
        seen[static_cast<std::size_t>(rejected.problem)] = true;
    std::string reasons;
    for (const ControlEntryProblem problem :
         {ControlEntryProblem::kUnsafeFileName, ControlEntryProblem::kUrlTooLong,
          ControlEntryProblem::kUrlNotText}) {
        if (!seen[static_cast<std::size_t>(problem)])
            continue;
        // Problems are joined in the listed order with "; ", each once however many entries share
        // it, e.g. four rejections of two kinds give two phrases.
        reasons += (reasons.empty() ? "" : "; ") + std::string(ProblemWords(problem));
    }
    const std::size_t count = control.rejected.size();
    return WithCause(kRemoteDatabaseError,
                     count == 1
                         ? "The one file the control file offers is refused: " + reasons + "."
                         : "Every one of the " + std::to_string(count) +
                               " files the control file offers is refused: " + reasons + ".");
}

std::string DownloadFailureText(const DownloadFailure& failure) {
    return WithCause(kDownloadFileError, DescribeDownloadFailure(failure, "the file"));
}

std::string CheckFailureCause(std::string_view text) {
    // Text not starting with the check lead, such as a download failure, carries no cause.
    if (text.substr(0, kRemoteDatabaseError.size()) != kRemoteDatabaseError)
        return {};
    text.remove_prefix(kRemoteDatabaseError.size());
    // Blanks after the lead are skipped, so the lead alone yields an empty cause.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return std::string(text);
}

}  // namespace olvex
