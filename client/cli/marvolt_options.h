// What one command-line scan is told: the action from its command line (or
// that it is to show its switches, or that its command line holds a switch
// it does not know) and the three settings it reads from the main program's
// "qzv5exe.ini"; and the engine log's entry for a problem the activity log
// could not take.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olvex {

// What the run does with every pest it found.
enum class MarvoltAction : int {
    kIgnore = 0,      // only scan and record
    kQuarantine = 1,  // remove every pest (the default)
    kExclude = 2,     // add every pest to the exclusions
    kDelete = 3,      // remove every pest, the same steps as quarantine
};

struct MarvoltCommandLine {
    MarvoltAction action = MarvoltAction::kQuarantine;
    // The first plain word (no leading "/" or "-") that is no action word: a
    // document to open. A word that names no file is refused as an unknown
    // switch is; the run ends without scanning when it cannot be opened.
    std::optional<std::string> document;
    // "?" was asked: the run shows its switches and scans nothing.
    bool help = false;
    // The first parameter written as a switch (a leading "/" or "-") that is
    // none of the scanner's: the run is refused, since a switch mistyped in
    // a scheduled job or at a prompt must never mean "remove everything".
    std::optional<std::string> unknown_switch;
};

// One parameter's action: "quarantine", "exclude", "delete" or "ignore",
// compared without regard to case, a leading "/" or "-" allowed.
std::optional<MarvoltAction> ParseActionWord(std::string_view parameter);

// The parameters in order (without the program's name): the last action word
// wins; "?" (a leading "/" or "-" allowed) asks for the switches; any other
// parameter written as a switch is unknown.
MarvoltCommandLine ParseMarvoltCommandLine(const std::vector<std::string>& parameters);

struct MarvoltSettings {
    bool prevalence_research = false;  // "prevresearch"
    std::string machine_id;            // "guid"
    bool truncate = false;             // "truncate"
};

// Reads the lines of "qzv5exe.ini" (program_settings.h) by the scanner's
// rules. A line naming "prevresearch" sets that setting, else one naming
// "guid" the machine id, else one naming "truncate" that one; the value is
// what follows the first "=", trailing blanks removed, and empty for a line
// without "=" (numbers: not 0 means on). Missing lines leave the defaults.
MarvoltSettings ParseMarvoltSettings(std::string_view text);
// One line of the file, as ParseMarvoltSettings takes each: every line
// stands by itself, so a file read in pieces gives the same settings.
void ApplyMarvoltSettingsLine(std::string_view line, MarvoltSettings& settings);

// A problem that kept the run from its work, for the engine log (through the
// engine's logger) when the activity log cannot take it, as when the data
// folder may not be written: Event "<event>" Program "<program>" Reason
// "<reason>", each value made fit to read back as one pair (engine_log.h).
std::string EngineLogProblemEntry(std::string_view event, std::string_view program,
                                  std::string_view reason);

}  // namespace olvex
