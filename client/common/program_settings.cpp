/*
 * Reads and writes the main settings file's key=value text and the machine-id file.
 * ReadProgramSettingsText splits a text into lines and hands each to ReadProgramSettingsLine,
 * which records a value for the first of the rules' keys the line contains.
 * ApplyProgramSettingsText turns those recorded values into ProgramSettings through
 * ProgramSettingNumber and ParseLeadingLong, and FormatProgramSettings writes them back in the
 * enum's order. All state lives in the caller's ProgramSettingsLines and ProgramSettings.
 */
#include "client/common/program_settings.h"

#include <array>
#include <climits>

namespace olvex {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Indexed by the enum's ordinal, so these texts must stay in ProgramSettingKey's order.
std::string_view KeyText(ProgramSettingKey key) {
    static constexpr std::array<std::string_view, 5> kTexts = {"errorsound", "donesound",
                                                               "prevresearch", "guid", "truncate"};
    return kTexts[static_cast<std::size_t>(key)];
}

const char* Flag(int value) {
    return value != 0 ? "1" : "0";
}

}  // namespace

long ParseLeadingLong(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    // Blanks are skipped only before the sign, so "- 8" finds no digit and gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Counted up to one past the largest long, and held there.
    const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
    unsigned long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const unsigned digit = static_cast<unsigned>(text[at] - '0');
        // Once the next digit would pass limit the value sticks at limit. A magnitude equal to
        // limit becomes LONG_MIN with a minus sign and LONG_MAX without one.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative)
        return value >= limit ? LONG_MIN : -static_cast<long>(value);
    return value >= limit ? LONG_MAX : static_cast<long>(value);
}

int ProgramSettingNumber(std::string_view value) {
    const long number = ParseLeadingLong(value);
    // The long is clamped into int, so "99999999999999999999" ends as INT_MAX.
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return static_cast<int>(number);
}

void ReadProgramSettingsLine(std::string_view line, const ProgramSettingsRules& rules,
                             ProgramSettingsLines& lines) {
    // Set for every line, even one that names no key; ApplyProgramSettingsText uses it to tell a
    // file with no lines.
    lines.any_line = true;
    for (const ProgramSettingKey key : rules.keys) {
        // A plain substring test anywhere in the line, so "truncate errorsound=0" counts for
        // errorsound when the rules test errorsound first.
        if (line.find(KeyText(key)) == std::string_view::npos)
            continue;
        const std::size_t equals = line.find('=');
        std::string_view value;
        if (equals != std::string_view::npos)
            value = line.substr(equals + 1);
        else if (rules.whole_line_without_equals)
            value = line;
        // Without "=" and without the whole-line rule, the value is an empty string rather than
        // nullopt. Only trailing blanks are cut: "guid= AB" keeps " AB".
        lines.values[static_cast<std::size_t>(key)] = std::string(TrimTrailingBlanks(value));
        return;  // the first key the line holds decides
    }
}

ProgramSettingsLines ReadProgramSettingsText(std::string_view text,
                                             const ProgramSettingsRules& rules) {
    ProgramSettingsLines lines;
    // A final "\n" leaves text empty, so it adds no empty last line; "\r\n" alone is still one
    // empty line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ReadProgramSettingsLine(line, rules, lines);
    }
    return lines;
}

void ApplyProgramSettingsText(std::string_view text, ProgramSettings& settings) {
    const ProgramSettingsLines lines = ReadProgramSettingsText(text, kMainProgramSettingsRules);
    const auto number = [&](ProgramSettingKey key, int& setting) {
        if (lines[key])
            setting = ProgramSettingNumber(*lines[key]);
    };
    number(ProgramSettingKey::kErrorSound, settings.errorsound);
    number(ProgramSettingKey::kDoneSound, settings.donesound);
    number(ProgramSettingKey::kPrevResearch, settings.prevresearch);
    number(ProgramSettingKey::kTruncate, settings.truncate);
    // Only keys that some line named overwrite a setting; an empty guid value clears the id.
    if (const auto& guid = lines[ProgramSettingKey::kGuid]) {
        if (guid->empty())
            settings.guid.reset();
        else
            settings.guid = *guid;
    }
    if (!lines.any_line) {
        settings.errorsound = 0;
        settings.donesound = 0;
    }
}

std::string FormatProgramSettings(const ProgramSettings& settings) {
    std::string text;
    const auto line = [&](ProgramSettingKey key, std::string_view value) {
        text += KeyText(key);
        text += '=';
        text += value;
        text += "\r\n";
    };
    line(ProgramSettingKey::kErrorSound, Flag(settings.errorsound));
    line(ProgramSettingKey::kDoneSound, Flag(settings.donesound));
    line(ProgramSettingKey::kPrevResearch, Flag(settings.prevresearch));
    // A missing id is written as "guid=", which reads back as no id.
    line(ProgramSettingKey::kGuid, settings.guid.value_or(std::string()));
    line(ProgramSettingKey::kTruncate, Flag(settings.truncate));
    return text;
}

std::optional<std::string> ParseMachineIdText(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // With a quote anywhere in the line, the last character goes and then the first, whatever they
    // are: "AB\"CD" gives "B\"C", and a lone quote leaves nothing.
    if (line.find('"') != std::string_view::npos) {
        line.remove_suffix(1);
        if (!line.empty())
            line.remove_prefix(1);
    }
    if (line.empty())
        return std::nullopt;
    return std::string(line);
}

}  // namespace olvex
