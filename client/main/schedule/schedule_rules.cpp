/*
 * Pure helpers for scheduled scans build and parse work item names, choose the job's program,
 * parameters, flags and daily trigger, and judge time conflicts and typed accounts, all without
 * calling the scheduler or the window system. Names go one way through MakeScanJobName and
 * JobFileNameOf, and come back through DescriptionOfJobFile and BareJobName. DailyTrigger builds
 * the trigger record, TriggerMinutes reads its start back, and ConflictBetween compares those
 * minutes. Text is handled byte by byte, so only ASCII letters are folded or kept.
 */
#include "client/main/schedule/schedule_rules.h"

#include <cstdlib>
#include <cstring>

#include "client/common/program_names.h"

namespace olvex {
namespace {

// Tests bytes against ASCII ranges only, so every byte of a code page or multibyte character fails
// and SanitiseJobName turns it into a blank.
bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lengths are compared first; bytes outside A to Z are compared exactly, so "JOB" matches "job"
// but accented letters match only themselves.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Only spaces count here, not tabs; an all-space or empty text gives an empty view, which IsBlank
// then takes as blank.
std::string_view WithoutLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// True for an empty text too, since find_first_not_of finds nothing there and gives npos.
bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string SanitiseJobName(std::string_view name) {
    std::string sanitised(name);
    // Each byte is replaced in place, so the length never changes: "CORP\\alice" becomes "CORP
    // alice", and the ":" of "8:30" becomes a blank.
    for (char& c : sanitised) {
        if (!IsAsciiLetterOrDigit(c) && c != '_' && c != '-')
            c = ' ';
    }
    return sanitised;
}

std::optional<std::string> MakeScanJobName(std::string_view account, std::string_view time_text) {
    std::string name(names::kScanJobPrefix.view());
    name += "Daily as ";
    name += account;
    name += " at ";
    name += time_text;
    // The check can come before sanitising because sanitising keeps the length; with the 22 fixed
    // characters, account and time together may take 233.
    if (name.size() > kMaxJobName)
        return std::nullopt;
    return SanitiseJobName(name);
}

std::optional<std::string> DescriptionOfJobFile(std::string_view file_name) {
    const std::size_t prefix = names::kScanJobPrefix.view().size();
    const std::size_t extension = std::strlen(kScanJobExtension);
    // Only the prefix is compared, case-sensitively; the last four characters are dropped by
    // length without checking that they are ".job". A name shorter than the prefix fails the first
    // test, since substr then gives the whole shorter name.
    if (file_name.substr(0, prefix) != names::kScanJobPrefix.view() ||
        file_name.size() < prefix + extension)
        return std::nullopt;
    // For "QZv5Scan_.job" the length is exactly prefix plus extension, so the description is empty
    // rather than nullopt.
    return std::string(file_name.substr(prefix, file_name.size() - prefix - extension));
}

std::string JobFileNameOf(std::string_view description) {
    return std::string(names::kScanJobPrefix.view()) + std::string(description) + kScanJobExtension;
}

std::string BareJobName(std::string_view name) {
    const std::size_t extension = std::strlen(kScanJobExtension);
    // The size check keeps substr in range for names shorter than ".job"; ".job" itself becomes an
    // empty name.
    if (name.size() >= extension &&
        EqualIgnoringCase(name.substr(name.size() - extension), kScanJobExtension))
        name.remove_suffix(extension);
    return std::string(name);
}

bool SameJobFile(std::string_view a, std::string_view b) {
    return EqualIgnoringCase(a, b);
}

std::optional<std::string> ScannerApplicationName(std::string_view install_folder) {
    // The folder is appended as given, with no separator added, so it must already end in one;
    // both quotes count against kMaxApplicationName.
    std::string name = "\"";
    name += install_folder;
    name += names::kScannerProgramFile.view();
    name += "\"";
    if (name.size() > kMaxApplicationName)
        return std::nullopt;
    return name;
}

const char* ScanParameters(bool quarantine) {
    return quarantine ? kQuarantineParameters : kIgnoreParameters;
}

// The comparison is exact and case-sensitive, so "/IGNORE", "/ignore " and an empty text all mean
// quarantine.
bool ParametersQuarantine(std::string_view parameters) {
    return parameters != kIgnoreParameters;
}

std::uint32_t ScanJobFlags(bool current_user) {
    // With current_user the result is 0x2002, otherwise 0x2.
    return current_user ? kTaskFlagDeleteWhenDone | kTaskFlagRunOnlyIfLoggedOn
                        : kTaskFlagDeleteWhenDone;
}

// Nothing is range-checked: the values are narrowed to 16 bits as given, and the end date,
// repetition and flags stay zero, so the trigger runs daily with no end.
TriggerRecord DailyTrigger(const LocalDate& begin, int hour, int minute) {
    TriggerRecord trigger;
    trigger.cbTriggerSize = sizeof(TriggerRecord);
    trigger.wBeginYear = static_cast<std::uint16_t>(begin.year);
    trigger.wBeginMonth = static_cast<std::uint16_t>(begin.month);
    trigger.wBeginDay = static_cast<std::uint16_t>(begin.day);
    trigger.wStartHour = static_cast<std::uint16_t>(hour);
    trigger.wStartMinute = static_cast<std::uint16_t>(minute);
    trigger.TriggerType = kTriggerDaily;
    trigger.Type[0] = 1;  // every day
    return trigger;
}

// Uses only the start fields; a start of 23:50 gives 1430.
int TriggerMinutes(const TriggerRecord& trigger) {
    return trigger.wStartHour * 60 + trigger.wStartMinute;
}

TimeConflict ConflictBetween(int new_minutes, int existing_minutes) {
    if (new_minutes == existing_minutes)
        return TimeConflict::kSameTime;
    const int distance = std::abs(new_minutes - existing_minutes);
    // The distance is judged both ways round midnight: new 5 against existing 1430 is 1425 apart,
    // and 1440 minus 1425 is 15, which is under 20, so the result is kNear.
    if (distance < kConflictMinutes || kMinutesPerDay - distance < kConflictMinutes)
        return TimeConflict::kNear;
    return TimeConflict::kNone;
}

std::optional<RunAsAccount> TypedRunAsAccount(std::string_view account, std::string_view password) {
    // Only leading spaces are removed; trailing blanks and leading tabs stay in the account.
    const std::string_view trimmed = WithoutLeadingBlanks(account);
    // The password is the user's secret exactly as typed: only its emptiness
    // is judged without blanks.
    if (IsBlank(trimmed) || IsBlank(password))
        return std::nullopt;
    // The limits count bytes of the ANSI text after trimming, so a 127-character account with
    // leading blanks still passes.
    if (trimmed.size() > kMaxAccount || password.size() > kMaxPassword)
        return std::nullopt;
    return RunAsAccount{std::string(trimmed), std::string(password)};
}

ScanListButtons ScanListButtonsAfterRemoval(int entries_left, int selected_entry) {
    // A selected_entry of -1, or one at or past the new end of the list, means no selection, so
    // all three buttons turn off together.
    const bool usable = entries_left > 0 && selected_entry >= 0 && selected_entry < entries_left;
    return {usable, usable, usable};
}

}  // namespace olvex
