// The main program's settings file "qzv5exe.ini" and its machine-id file
// "QZGUID.txt". The main program reads and writes both; the command-line
// scanner and the background protection read the settings file, all three
// through the one reader below, each by its own rules.
//
// qzv5exe.ini is a text of "key=value" lines. A line counts for the first of
// the reader's keys that occurs anywhere in it (so for the main program
// "errorsound ... truncate" counts for errorsound); its value is the text
// after the line's first "=" less trailing blanks, read like atol for the
// numbers. A later line for the same key wins; a line naming no key is
// passed over. A file too large to be one is read line by line
// (oversized_settings.h), each line read as a text of its own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace olvex {

// The file's keys, in the order the main program writes them.
enum class ProgramSettingKey { kErrorSound, kDoneSound, kPrevResearch, kGuid, kTruncate };

// How one program reads the file's lines: the keys it looks for, in the
// order it tests them, and what a line without "=" gives.
struct ProgramSettingsRules {
    std::span<const ProgramSettingKey> keys;
    // The whole line is the value (the main program's rule, which the
    // background protection shares), or the value is empty (the scanner's).
    bool whole_line_without_equals = true;
};

inline constexpr ProgramSettingKey kEveryProgramSetting[] = {
    ProgramSettingKey::kErrorSound, ProgramSettingKey::kDoneSound, ProgramSettingKey::kPrevResearch,
    ProgramSettingKey::kGuid, ProgramSettingKey::kTruncate};
// The main program and the background protection test every key, the sound
// keys first (the protection passes their lines over).
inline constexpr ProgramSettingsRules kMainProgramSettingsRules{kEveryProgramSetting, true};

// What the lines of a settings text say: for each key, the value the last
// line for it gave; nullopt where no line named it.
struct ProgramSettingsLines {
    bool any_line = false;  // the text has a line (an empty one counts)
    std::array<std::optional<std::string>, 5> values;

    const std::optional<std::string>& operator[](ProgramSettingKey key) const {
        return values[static_cast<std::size_t>(key)];
    }
};

// Reads one line (without its line end) into lines.
void ReadProgramSettingsLine(std::string_view line, const ProgramSettingsRules& rules,
                             ProgramSettingsLines& lines);
// Reads every line of a text (LF or CR LF line ends).
ProgramSettingsLines ReadProgramSettingsText(std::string_view text,
                                             const ProgramSettingsRules& rules);

// A setting's number as the programs read it: atol, held within an int.
int ProgramSettingNumber(std::string_view value);

struct ProgramSettings {
    int errorsound = 0;    // play a sound with warnings and errors
    int donesound = 0;     // play a sound when a task completes
    int prevresearch = 0;  // take part in prevalence research
    // The machine id; none until one is known. An empty value counts as none.
    std::optional<std::string> guid;
    int truncate = 0;  // keep the activity log short

    bool operator==(const ProgramSettings&) const = default;
};

// Applies the file's text, read by the main program's rules, to settings. A
// file without any line (new or empty) clears errorsound and donesound and
// leaves the rest; an empty guid counts as none.
void ApplyProgramSettingsText(std::string_view text, ProgramSettings& settings);

// The file's text: five lines in the order errorsound, donesound,
// prevresearch, guid, truncate, each ending in CR LF; a number is written
// "1" when it is not 0, else "0", the machine id as it is (empty for none).
std::string FormatProgramSettings(const ProgramSettings& settings);

// atol: leading blanks, a sign, digits; 0 when there is no number. Values
// beyond a long are cut to its range.
long ParseLeadingLong(std::string_view text);

// The machine id in the first line of QZGUID.txt: a line holding a double
// quote loses its last and then its first character. Nullopt for a file
// without a line or a line that is empty (after that), which counts as no
// id.
std::optional<std::string> ParseMachineIdText(std::string_view text);

}  // namespace olvex
