// The update utility's decisions, kept apart from the system: its command
// line, which programs it closes (by their window titles, in order, with a
// bounded number of WM_CLOSEs each), which of them it starts again after
// the apply, and what the apply put in place. The windows and the sleeps
// come through ProgramWindows, so that tests drive the close sequence with
// windows that refuse, hang or go.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/program_names.h"
#include "olvex/update/local_update_database.h"

namespace olvex::update_utility {

// Created and removed in the install and common data folders to see that
// this account may write there.
inline constexpr char kWriteTestFileName[] = "tempu.tmp";

// The utility's exit codes.
inline constexpr int kExitApplied = 0;
inline constexpr int kExitApplyFailed = 1;  // a channel's apply reported an error
inline constexpr int kExitNotRun = 2;       // the run ended before the apply

// Between two WM_CLOSEs to the same program.
inline constexpr unsigned kCloseSpacingMs = 200;
// How long one WM_CLOSE may take to be handled; a program that does not
// answer in that time is taken for hung.
inline constexpr unsigned kCloseAnswerMs = 5000;
// How long a program whose window went may take to end, so that its files
// are free before the apply.
inline constexpr unsigned kProgramEndWaitMs = 10000;
// After closing, before the apply.
inline constexpr unsigned kSettleMs = 2000;
// After the apply, before the programs start again.
inline constexpr unsigned kRestartDelayMs = 3000;
// The longest the swap stub may run: its 61 one-second tries and the swap.
inline constexpr unsigned kSwapStubWaitMs = 65000;

enum class Program { kMain, kProtection, kScanner, kUpdater };

struct ProgramToClose {
    Program program;
    const char* title;         // its main window's title
    int attempts;              // WM_CLOSEs at most
    const char* program_file;  // in the install folder; null: never started again
};

// In the order they are closed.
inline constexpr std::array<ProgramToClose, 4> kProgramsToClose = {{
    {Program::kMain, names::kMainTitle.c_str(), 50, names::kMainProgramFile.c_str()},
    {Program::kProtection, names::kProtectionTitle.c_str(), 20,
     names::kProtectionProgramFile.c_str()},
    {Program::kScanner, names::kScannerTitle.c_str(), 50, nullptr},
    {Program::kUpdater, names::kUpdaterTitle.c_str(), 25, names::kUpdaterProgramFile.c_str()},
}};

// The order in which closed programs start again: the protection first, so
// that the main program finds it running, the main program last.
inline constexpr std::array<Program, 3> kRestartOrder = {Program::kProtection, Program::kUpdater,
                                                         Program::kMain};

struct Options {
    bool installupdate = false;  // started by setup, which starts the programs itself
    // Started by a silent update, which nobody may be there to see: its
    // boxes close by themselves (the updater passes "/silent").
    bool silent = false;
};

// A flag ("/" or "-") that begins, without regard to case, with
// "installupdate" sets installupdate, one that begins with "silent" sets
// silent; anything else is ignored.
Options ParseCommandLine(const std::vector<std::string>& arguments);

// ---- What an apply did, for the activity log

// One download the updater left in a channel's folder, as its name tells it
// (update_download_name.h).
struct Download {
    std::string file_name;
    std::int32_t version = 0;
    std::int32_t type = 0;
    bool operator==(const Download&) const = default;
};

// The downloads among the names of a folder's files, in the order given;
// names the updater does not give its downloads are not among them.
std::vector<Download> DownloadsAmong(const std::vector<std::string>& names);

// A download that was not installed (file empty: a problem of the channel's
// own apply), and why, as the engine said it; reason empty when it said
// nothing.
struct ApplyProblem {
    std::string file;
    std::string reason;
    bool operator==(const ApplyProblem&) const = default;
};

struct ApplyReport {
    std::vector<std::string> updated;  // the files installed, in the downloads' order
    std::vector<ApplyProblem> problems;
};

// What one channel's apply did with its downloads, told by the local update
// record ("lfinfo.dat") the apply left, which holds a version only for what
// was put in place: a download is installed when the record holds its
// version, or a newer one, for its file (for a definition delta, for the
// definition files it changes). Every other download was refused or failed,
// for the reason the engine reported last (engine_error, "Success." when
// none). An error the engine reported while every download went in is a
// problem of its own.
ApplyReport ReportApply(const std::vector<Download>& downloads,
                        const LocalUpdateDatabase& record_after, std::string_view engine_error);

// The windows of the other programs, and the utility's waits (which keep
// its status window painted).
class ProgramWindows {
  public:
    using WindowId = std::uintptr_t;  // 0: none
    virtual ~ProgramWindows() = default;
    // The top-level window with exactly this title; 0 when there is none.
    virtual WindowId Find(const std::string& title) = 0;
    // Sends WM_CLOSE and waits, at most kCloseAnswerMs, until it was
    // handled; false when the program did not answer (hung or busy).
    virtual bool SendClose(WindowId window) = 0;
    // The window that was sent WM_CLOSE has gone: waits up to timeout_ms
    // for its program to end.
    virtual void WaitForProgramEnd(WindowId window, unsigned timeout_ms) = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
};

struct CloseOutcome {
    // Whether each program's window was found (by Program), closed or not.
    std::array<bool, 4> was_running{};
    // Whether it was still there after its last attempt.
    std::array<bool, 4> left_running{};
};

// Closes the programs in the table's order: for each, up to its attempts,
// finds its window (none: on to the next), sends WM_CLOSE and sleeps
// kCloseSpacingMs. A window that went is followed by a wait for its program
// to end. A program that stays is left running: the apply goes on anyway.
CloseOutcome ClosePrograms(ProgramWindows& windows);

// The program files to start again, in kRestartOrder: those that were
// running, none with installupdate and never the scanner.
std::vector<std::string> ProgramsToRestart(const CloseOutcome& outcome, const Options& options);

}  // namespace olvex::update_utility
