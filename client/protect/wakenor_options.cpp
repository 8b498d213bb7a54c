/*
 * Turns command-line words into a WakenorCommandLine and takes three values from the main
 * program's settings text. ParseWakenorCommandLine passes each '/' or '-' parameter to
 * ApplyWakenorFlag, which lowercases it and matches keywords by prefix;
 * ReadProtectionProgramSettings leaves line splitting to the shared settings reader.
 */
#include "client/protect/wakenor_options.h"

#include "client/common/program_settings.h"

namespace olvex::protect {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// An empty keyword never matches, which turns its flag off; longer words match too, so "silentx"
// counts as "silent".
bool StartsWith(std::string_view text, std::string_view keyword) {
    return !keyword.empty() && text.substr(0, keyword.size()) == keyword;
}

}  // namespace

bool ApplyWakenorFlag(std::string_view flag, const WakenorKeywords& keywords,
                      WakenorCommandLine& command_line) {
    // The value is lowercased along with the keyword, so paths come out in lower case; the first
    // keyword in this order wins.
    const std::string text = Lower(flag);
    if (StartsWith(text, keywords.log_path)) {
        command_line.log_path = text.substr(keywords.log_path.size());
        return true;
    }
    if (StartsWith(text, keywords.data_path)) {
        command_line.data_path = text.substr(keywords.data_path.size());
        return true;
    }
    if (StartsWith(text, keywords.silent)) {
        command_line.silent = true;
        return true;
    }
    return false;
}

WakenorCommandLine ParseWakenorCommandLine(const std::vector<std::string>& parameters,
                                           const WakenorKeywords& keywords) {
    WakenorCommandLine command_line;
    for (const std::string& parameter : parameters) {
        // Only the first character is stripped; a later flag overwrites an earlier one, so the
        // last path given wins.
        if (parameter.empty() || (parameter.front() != '/' && parameter.front() != '-'))
            continue;
        ApplyWakenorFlag(std::string_view(parameter).substr(1), keywords, command_line);
    }
    return command_line;
}

ProtectionProgramSettings ReadProtectionProgramSettings(std::string_view text) {
    // The main program's rules: the sound keys are tested too, so that their
    // lines are passed over.
    const ProgramSettingsLines lines = ReadProgramSettingsText(text, kMainProgramSettingsRules);
    ProtectionProgramSettings read;
    // A missing key keeps the default; numbers read like atol, so "  12abc" gives 12.
    if (const auto& research = lines[ProgramSettingKey::kPrevResearch])
        read.prevalence_research = ProgramSettingNumber(*research);
    if (const auto& truncate = lines[ProgramSettingKey::kTruncate])
        read.truncate = ProgramSettingNumber(*truncate);
    read.machine_id = lines[ProgramSettingKey::kGuid];
    return read;
}

}  // namespace olvex::protect
