/*
 * Turns the scanner's command-line parameters into one MarvoltCommandLine and the lines of
 * "qzv5exe.ini" into MarvoltSettings, and builds the engine log's problem entry. The command line
 * is read in one pass in which each parameter is an action word, "?", an unknown switch or a
 * document. The settings file and its single lines both go through SettingsOf with the same rules,
 * so a whole file and the same file fed line by line give the same result.
 */
#include "client/cli/marvolt_options.h"

#include <cctype>
#include <utility>

#include "client/common/program_settings.h"
#include "olvex/core/engine_log.h"

namespace olvex {
namespace {

// The size check comes first, so different lengths never reach the loop; each char goes through
// unsigned char because std::tolower on a negative char is undefined.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Only the first character counts, so "//ignore" is a switch whose word is "/ignore".
bool IsFlag(std::string_view parameter) {
    return !parameter.empty() && (parameter.front() == '/' || parameter.front() == '-');
}

// The scanner reads three keys, in this precedence; a line without "=" gives
// an empty value.
constexpr ProgramSettingKey kScannerKeys[] = {
    ProgramSettingKey::kPrevResearch, ProgramSettingKey::kGuid, ProgramSettingKey::kTruncate};
constexpr ProgramSettingsRules kScannerSettingsRules{kScannerKeys, false};

// Only lines present in the reader's result override the given settings; absent keys keep what
// came in, which is what lets a line at a time accumulate.
MarvoltSettings SettingsOf(const ProgramSettingsLines& lines, MarvoltSettings settings) {
    if (const auto& research = lines[ProgramSettingKey::kPrevResearch])
        settings.prevalence_research = ProgramSettingNumber(*research) != 0;
    if (const auto& guid = lines[ProgramSettingKey::kGuid])
        settings.machine_id = *guid;
    if (const auto& truncate = lines[ProgramSettingKey::kTruncate])
        settings.truncate = ProgramSettingNumber(*truncate) != 0;
    return settings;
}

}  // namespace

// Exactly one leading "/" or "-" is removed and the rest must match a word in full: "/ignorex",
// "/quarantin" and "//ignore" all give nullopt.
std::optional<MarvoltAction> ParseActionWord(std::string_view parameter) {
    if (IsFlag(parameter))
        parameter.remove_prefix(1);
    struct Word {
        std::string_view text;
        MarvoltAction action;
    };
    static constexpr Word kWords[] = {
        {"quarantine", MarvoltAction::kQuarantine},
        {"exclude", MarvoltAction::kExclude},
        {"delete", MarvoltAction::kDelete},
        {"ignore", MarvoltAction::kIgnore},
    };
    for (const Word& word : kWords) {
        if (EqualsIgnoringCase(parameter, word.text))
            return word.action;
    }
    return std::nullopt;
}

// The branches are tried in order, and each parameter lands in one at most: {"/?", "/bogus"} gives
// help and unknown_switch "/bogus" together, leaving the choice to the caller; empty strings fall
// through every branch.
MarvoltCommandLine ParseMarvoltCommandLine(const std::vector<std::string>& parameters) {
    MarvoltCommandLine result;
    for (const std::string& parameter : parameters) {
        const std::string_view word =
            IsFlag(parameter) ? std::string_view(parameter).substr(1) : std::string_view(parameter);
        // The whole parameter is passed, since ParseActionWord strips the leading "/" or "-"
        // itself.
        if (const auto action = ParseActionWord(parameter)) {
            result.action = *action;
        } else if (word == "?") {
            result.help = true;
        } else if (IsFlag(parameter)) {
            // Only the first unknown switch is kept: {"/unknown", "/ignore", "/other"} names
            // "/unknown".
            if (!result.unknown_switch)
                result.unknown_switch = parameter;
        } else if (!parameter.empty() && !result.document) {
            result.document = parameter;
        }
    }
    return result;
}

// A fresh ProgramSettingsLines is used for each line, so keys this line does not name keep their
// earlier values in settings.
void ApplyMarvoltSettingsLine(std::string_view line, MarvoltSettings& settings) {
    ProgramSettingsLines lines;
    ReadProgramSettingsLine(line, kScannerSettingsRules, lines);
    settings = SettingsOf(lines, std::move(settings));
}

// Starts from the defaults, so an empty text gives prevalence research off, truncate off and an
// empty machine id.
MarvoltSettings ParseMarvoltSettings(std::string_view text) {
    return SettingsOf(ReadProgramSettingsText(text, kScannerSettingsRules), {});
}

// Each value goes through LogPairValue, which the tests show turns a double quote into a single
// one and an empty reason into "-".
std::string EngineLogProblemEntry(std::string_view event, std::string_view program,
                                  std::string_view reason) {
    return "Event \"" + LogPairValue(event) + "\" Program \"" + LogPairValue(program) +
           "\" Reason \"" + LogPairValue(reason) + "\"";
}

}  // namespace olvex
