/*
 * Helpers for the update utility. They read its command-line switches and close the listed
 * programs by window title, retrying through a ProgramWindows object. From how that went, they
 * choose which programs to restart. They also pick the update downloads out of file names and
 * report, per download, whether the local record now shows its version.
 */
#include "client/update/update_utility.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "olvex/core/dat_database.h"
#include "olvex/update/update_control_file.h"
#include "olvex/update/update_download_name.h"

namespace olvex::update_utility {
namespace {

// Compares without regard to case, byte by byte, and only over the prefix's length.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Uses the enum's value as an index into kProgramsToClose and the outcome arrays, so the table
// must follow the enum's order.
std::size_t IndexOf(Program program) {
    return static_cast<std::size_t>(program);
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    for (const std::string& argument : arguments) {
        // Only arguments that start with '/' or '-' and have at least one more character count;
        // others are ignored.
        if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-'))
            continue;
        const std::string_view word = std::string_view(argument).substr(1);
        // A prefix match: "/SilentMode" also sets silent. The first word that matches wins.
        if (StartsWithIgnoringCase(word, "installupdate"))
            options.installupdate = true;
        else if (StartsWithIgnoringCase(word, "silent"))
            options.silent = true;
    }
    return options;
}

CloseOutcome ClosePrograms(ProgramWindows& windows) {
    CloseOutcome outcome;
    for (const ProgramToClose& program : kProgramsToClose) {
        ProgramWindows::WindowId last = 0;
        bool gone = false;
        // Up to program.attempts WM_CLOSE messages, kCloseSpacingMs apart, stopping as soon as the
        // title is no longer found.
        for (int attempt = 0; attempt < program.attempts; ++attempt) {
            const ProgramWindows::WindowId window = windows.Find(program.title);
            if (window == 0) {
                gone = true;
                break;
            }
            last = window;
            outcome.was_running[IndexOf(program.program)] = true;
            windows.SendClose(window);
            windows.Sleep(kCloseSpacingMs);
        }
        // The window never appeared, so the program was not running and nothing is waited for.
        if (last == 0)
            continue;
        // The last attempt's WM_CLOSE may have been the one that worked.
        if (!gone)
            gone = windows.Find(program.title) == 0;
        // With three attempts and a window that went after the second close, the third Find
        // returns 0, so the program is gone and its process end is awaited.
        if (gone)
            windows.WaitForProgramEnd(last, kProgramEndWaitMs);
        else
            outcome.left_running[IndexOf(program.program)] = true;
    }
    return outcome;
}

std::vector<std::string> ProgramsToRestart(const CloseOutcome& outcome, const Options& options) {
    std::vector<std::string> files;
    // With installupdate, nothing is restarted.
    if (options.installupdate)
        return files;
    for (const Program program : kRestartOrder) {
        const ProgramToClose& entry = kProgramsToClose[IndexOf(program)];
        // Restarted in kRestartOrder, only when the program was running and its entry names a
        // program file.
        if (outcome.was_running[IndexOf(program)] && entry.program_file != nullptr)
            files.emplace_back(entry.program_file);
    }
    return files;
}

std::vector<Download> DownloadsAmong(const std::vector<std::string>& names) {
    std::vector<Download> downloads;
    for (const std::string& name : names) {
        // Names that do not parse as download names are skipped.
        if (const auto parts = ParseDownloadFileName(name))
            downloads.push_back({parts->file_name, parts->version, parts->type});
    }
    return downloads;
}

ApplyReport ReportApply(const std::vector<Download>& downloads,
                        const LocalUpdateDatabase& record_after, std::string_view engine_error) {
    // Only the exact text "Success." counts as success; any other text is the reason given for
    // each problem.
    const bool engine_failed = engine_error != "Success.";
    const std::string reason = engine_failed ? std::string(engine_error) : std::string();
    ApplyReport report;
    for (const Download& download : downloads) {
        // A delta changes the three definition files, which the record
        // holds together; "qzfile.dat" stands for them.
        const std::string_view recorded_as =
            download.type == kUpdateDatDelta ? kSignaturesFileName : download.file_name;
        const std::int32_t recorded = record_after.FindVersion(recorded_as).version;
        // Version 7 with recorded 7 or more is updated; recorded 6, or a negative value for a file
        // not in the record, is a problem.
        if (recorded >= 0 && recorded >= download.version)
            report.updated.push_back(download.file_name);
        else
            report.problems.push_back({download.file_name, reason});
    }
    // An engine failure with every download recorded still yields one problem, which has an empty
    // file name.
    if (report.problems.empty() && engine_failed)
        report.problems.push_back({{}, reason});
    return report;
}

}  // namespace olvex::update_utility
