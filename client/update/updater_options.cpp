/*
 * Parses the updater's command line and its two settings files, writes the settings file back, and
 * decides what a start does. The parsers share small string_view helpers: ForEachLine cuts text at
 * each newline, ValueOf takes what follows a line's first "=", and ReadDecimal reads a number and
 * clamps it on overflow. Each Apply*Text function writes onto a struct that was filled before, so
 * a file can be fed to it in pieces. Each Parse* function starts from the defaults. DecideStartup
 * then combines the parsed command line, the clock and the parsed settings.
 */
#include "client/update/updater_options.h"

#include <array>
#include <limits>

#include "olvex/core/download_failure.h"

namespace olvex {
namespace {

// Only ASCII capitals are folded; every other byte, including non-ASCII ones, stays as it is.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is folded, so word must already be lowercase, as every entry of kOptions is;
// "INSTALLUPDATEnow" begins with "installupdate".
bool BeginsWithIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (LowerAscii(text[i]) != word[i])
            return false;
    }
    return true;
}

// Only trailing space, tab, CR and LF go; leading blanks stay, so "coreurl= x" keeps " x".
std::string_view TrimTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What follows the line's first "=" (the whole line without one), trailing
// blanks removed.
std::string_view ValueOf(std::string_view line) {
    // Without an "=", the whole line is the value; "lastupdate = 5" gives " 5", which ReadDecimal
    // still reads as 5.
    const std::size_t equals = line.find('=');
    return TrimTrailingBlanks(equals == std::string_view::npos ? line : line.substr(equals + 1));
}

// Splits only at '\n', and any '\r' is left for TrimTrailingBlanks; a final "\n" adds no empty
// last line, but empty lines inside the text are visited.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// A decimal number as atol reads one (leading blanks, a sign, digits as far
// as they go), held to 64 bits.
std::int64_t ReadDecimal(std::string_view text) {
    // Reading stops at the first byte that is not a digit; text with no digits reads as 0, and
    // "12ab" reads as 12.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // value*10+digit would exceed kMax exactly when value > (kMax-digit)/10, so the test is
        // made before the multiply and the result is clamped instead of wrapping.
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

// invalid is assigned again for each parameter, so only the last one counts: {"x", ""} ends valid,
// because the empty word resets it.
PelloryCommandLine ParsePelloryCommandLine(const std::vector<std::string>& parameters) {
    static constexpr std::array<std::string_view, 3> kOptions = {"autoupdate", "installupdate",
                                                                 "noninteractive"};
    PelloryCommandLine result;
    for (const std::string& parameter : parameters) {
        const bool flag = !parameter.empty() && (parameter[0] == '/' || parameter[0] == '-');
        if (!flag) {
            result.invalid = !parameter.empty();
            continue;
        }
        // Drops the "/" or "-"; a lone "/" leaves an empty word, which begins with none of the
        // options.
        const std::string_view word = std::string_view(parameter).substr(1);
        bool* const options[] = {&result.autoupdate, &result.installupdate, &result.noninteractive};
        bool matched = false;
        for (std::size_t i = 0; i < kOptions.size() && !matched; ++i) {
            if (BeginsWithIgnoringCase(word, kOptions[i])) {
                *options[i] = true;
                matched = true;
            }
        }
        // any_option() also sees the options set by earlier parameters, so {"/autoupdate",
        // "/bogus"} stays valid while {"/bogus"} does not.
        if (!matched)
            result.invalid = !result.any_option();
    }
    return result;
}

UpdaterSettings ParseUpdaterSettings(std::string_view text) {
    UpdaterSettings settings;
    ApplyUpdaterSettingsText(text, settings);
    return settings;
}

void ApplyUpdaterSettingsText(std::string_view text, UpdaterSettings& settings) {
    ForEachLine(text, [&](std::string_view line) {
        // The key may stand anywhere in the line, not only before the "="; a line holding both
        // words sets only the time, since it is tested first.
        if (line.find("lastupdate") != std::string_view::npos) {
            settings.last_update = ReadDecimal(ValueOf(line));
        } else if (line.find("updateproc") != std::string_view::npos) {
            const std::string_view value = ValueOf(line);
            // Every value other than "1" or "3", including an empty one, gives the default
            // kNotifyFirst.
            settings.procedure = value == "1"   ? UpdateProcedure::kInstallAutomatically
                                 : value == "3" ? UpdateProcedure::kManualOnly
                                                : UpdateProcedure::kNotifyFirst;
        }
    });
}

std::string FormatUpdaterSettings(const UpdaterSettings& settings) {
    // The enum's underlying char is written as is, so kManualOnly gives "updateproc=3", which
    // ParseUpdaterSettings reads back.
    return std::string("updateproc=") + static_cast<char>(settings.procedure) +
           "\nlastupdate=" + std::to_string(settings.last_update) + "\n";
}

std::optional<ChannelUrls> ParseChannelUrls(std::string_view text) {
    // Only empty text gives nullopt; text that names no key gives a ChannelUrls whose three fields
    // are empty.
    if (text.empty())
        return std::nullopt;
    ChannelUrls urls;
    ApplyChannelUrlsText(text, urls);
    return urls;
}

void ApplyChannelUrlsText(std::string_view text, ChannelUrls& urls) {
    ForEachLine(text, [&](std::string_view line) {
        // Tested in this order, so a line holding several keys sets only the first one found.
        if (line.find("coreurl") != std::string_view::npos)
            urls.core = ValueOf(line);
        else if (line.find("progurl") != std::string_view::npos)
            urls.program = ValueOf(line);
        else if (line.find("tromburl") != std::string_view::npos)
            urls.suite = ValueOf(line);
    });
}

std::string ChannelAddressRefusal(std::string_view key, std::string_view file,
                                  std::string_view address) {
    // An empty address is not refused here; the message names the key and the file but leaves the
    // address itself out.
    if (address.empty() || IsAddressText(address))
        return {};
    return std::string(key) + " in " + std::string(file) +
           " is refused: the address holds blanks, control characters or other bytes no web "
           "address holds";
}

bool ChecksSuiteChannel(const std::optional<ChannelUrls>& named_by_file) {
    // nullopt means every address comes from elsewhere, so the suite is checked.
    return !named_by_file || !named_by_file->suite.empty();
}

StartupDecision DecideStartup(const PelloryCommandLine& command_line, std::int64_t now,
                              const UpdaterSettings& settings) {
    // Without any option, no update is recorded, whatever the clock says.
    if (!command_line.any_option())
        return {StartupAction::kShowMainDialog, false};
    if (command_line.noninteractive)
        return {StartupAction::kSilentUpdate, true};
    // A last update in the future means the clock was set back: due now, or
    // daily updates would stop until the clock caught up.
    const bool due = settings.last_update > now || settings.last_update <= now - kSecondsPerDay;
    // Only autoupdate can be set here, since noninteractive returned above.
    if (!command_line.installupdate) {
        // The daily start from the background protection does what the user
        // chose: a manual choice must never close the user's windows for an
        // update he did not ask for.
        if (!due)
            return {StartupAction::kNothing, false};
        switch (settings.procedure) {
            case UpdateProcedure::kInstallAutomatically:
                return {StartupAction::kSilentUpdate, true};
            case UpdateProcedure::kNotifyFirst:
                return {StartupAction::kPromptedUpdate, true};
            case UpdateProcedure::kManualOnly:
                break;
        }
        return {StartupAction::kNothing, false};
    }
    // With installupdate, a due run is always a silent update, whatever procedure says; only a run
    // that is not due consults it.
    if (due)
        return {StartupAction::kSilentUpdate, true};
    switch (settings.procedure) {
        case UpdateProcedure::kInstallAutomatically:
            return {StartupAction::kAutoApply, true};
        case UpdateProcedure::kNotifyFirst:
            return {StartupAction::kPromptedUpdate, true};
        case UpdateProcedure::kManualOnly:
            break;
    }
    return {StartupAction::kNothing, false};
}

}  // namespace olvex
