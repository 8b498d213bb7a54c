/*
 * Holds the rules behind Manage Quarantine's Restore and Delete that need no window or engine.
 * Session file names become names and times; the checked rows decide which sessions a Restore or
 * Delete walks, and in what order. Item locations and a session's stored registry text become
 * places, merged so each is listed once. Locations read before and after a restore show which
 * items came back. The engine's last-error text becomes the message to show, and the report text
 * and the saved file's name are built here as well.
 */
#include "client/main/quarantine/quarantine_rules.h"

#include <algorithm>
#include <cctype>

#include "olvex/remedy/session_archive.h"

namespace olvex {

// Keeps the part after the last slash of either kind and drops everything from its last dot on.
// For example "C:\q\abc.def.zip" gives "abc.def". A name with no dot stays whole.
std::string SessionNameFromPath(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return std::string(name);
}

namespace {

// A century year is a leap year only when it divides by 400.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Month must be 1 to 12: ParseSessionTime tests that range before it calls this, so the table
// index stays inside the array.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The caller has already checked that every character is a digit, and at most four are read, so
// the sum cannot overflow.
int Number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

}  // namespace

// Accepts exactly fourteen ASCII digits, read as year, month, day, hour, minute and second. Any
// other length, a non-digit, or an impossible field such as day 31 of month 4 gives nullopt.
std::optional<SessionTime> ParseSessionTime(std::string_view name) {
    if (name.size() != 14 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    SessionTime time;
    time.year = Number(name.substr(0, 4));
    time.month = Number(name.substr(4, 2));
    time.day = Number(name.substr(6, 2));
    time.hour = Number(name.substr(8, 2));
    time.minute = Number(name.substr(10, 2));
    time.second = Number(name.substr(12, 2));
    // The system's time conversions start at 1601.
    if (time.year < 1601 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
        time.second > 59)
        return std::nullopt;
    return time;
}

// Date "d", time "t" and name "n" give "d t  <<n>>". An empty time leaves out both the time and
// its space.
std::string SessionNodeText(std::string_view date, std::string_view time, std::string_view name) {
    std::string text(date);
    if (!time.empty()) {
        text += ' ';
        text += time;
    }
    text += "  <<";
    text += name;
    text += ">>";
    return text;
}

// The cases are tried in order. A session always wins, and an empty error means the walk has
// ended. After the first answer, any error is one broken session. On the first answer, only the
// two prefixes below count as broken; any other error fails the whole quarantine.
SessionAnswer ReadSessionAnswer(bool first, bool has_session, std::string_view last_error) {
    if (has_session)
        return SessionAnswer::kSession;
    if (last_error.empty())
        return SessionAnswer::kEnd;
    if (!first)
        return SessionAnswer::kBroken;
    // The first answer also fails for the whole quarantine (not initialised,
    // its session database unreadable): only the session object's own
    // failures are one broken session.
    for (const std::string_view broken :
         {"Error creating QuarantineSession.", "Error initializing QuarantineSession."}) {
        if (last_error.substr(0, broken.size()) == broken)
            return SessionAnswer::kBroken;
    }
    return SessionAnswer::kFailed;
}

// Finds the reference number among the checked rows, then takes every checked row and every row
// beyond the reference. Beyond means larger numbers for Restore and smaller ones for Delete. Taken
// rows that were unchecked go to widened, in row order. For a Restore over numbers 5, 3 and 7 with
// only 3 checked, widened is {0, 2} and order is {2, 0, 1}, so the oldest comes last. With nothing
// checked the walk is empty.
SessionWalk PlanSessionWalk(SessionAction action, const std::vector<SessionRow>& rows) {
    SessionWalk walk;
    std::optional<unsigned long> reference;
    for (const SessionRow& row : rows) {
        if (!row.checked)
            continue;
        // Restore: the oldest checked session; Delete: the newest.
        if (!reference ||
            (action == SessionAction::kRestore ? row.number < *reference : row.number > *reference))
            reference = row.number;
    }
    if (!reference)
        return walk;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool takes_along = action == SessionAction::kRestore ? rows[i].number > *reference
                                                                   : rows[i].number < *reference;
        if (rows[i].checked || takes_along) {
            if (!rows[i].checked)
                walk.widened.push_back(i);
            walk.order.push_back(i);
        }
    }
    std::stable_sort(walk.order.begin(), walk.order.end(), [&](std::size_t a, std::size_t b) {
        return action == SessionAction::kRestore ? rows[a].number > rows[b].number
                                                 : rows[a].number < rows[b].number;
    });
    return walk;
}

// Each still-held location cancels at most one earlier item with the same text, so duplicates
// count apart. Before {a, a, b} with {a} still held gives {false, true, true}. Nothing held marks
// every item as back.
std::vector<bool> ItemsThatCameBack(const std::vector<std::string>& before,
                                    const std::vector<std::string>& still_held) {
    std::vector<bool> came_back(before.size(), true);
    std::vector<bool> matched(still_held.size(), false);
    for (std::size_t i = 0; i < before.size(); ++i) {
        for (std::size_t j = 0; j < still_held.size(); ++j) {
            if (!matched[j] && still_held[j] == before[i]) {
                matched[j] = true;
                came_back[i] = false;
                break;
            }
        }
    }
    return came_back;
}

// A non-empty key wins over the file. Without a value it is a whole key; with one, replaces is set
// when the data is non-empty. A file's place is the text before its first '|', so "C:\x.exe|more"
// gives "C:\x.exe". An absent file, or an empty one, gives nullopt.
std::optional<RestorePlace> RestorePlaceOf(const std::optional<std::wstring>& file,
                                           const std::optional<std::wstring>& key,
                                           const std::optional<std::wstring>& value,
                                           const std::optional<std::wstring>& data) {
    if (key && !key->empty()) {
        if (!value)
            return RestorePlace{RestorePlace::Kind::kKey, *key, {}, false};
        return RestorePlace{RestorePlace::Kind::kValue, *key, *value, data && !data->empty()};
    }
    if (!file)
        return std::nullopt;
    std::wstring target = file->substr(0, file->find(L'|'));
    if (target.empty())
        return std::nullopt;
    return RestorePlace{RestorePlace::Kind::kFile, std::move(target), {}, false};
}

std::vector<RestorePlace> StoredKeyPlaces(
    std::string_view key_text, std::string_view stored, const MultiByteText& mb,
    const StoredValueThere& there, const std::function<std::wstring(std::string_view)>& wide) {
    // The restore's own checks: what it refuses, it writes nothing of.
    const Regedit4Parse parsed = ParseRegedit4(stored);
    // If the text does not parse, or a key leaves its container, the whole key becomes one
    // unreadable place.
    if (!parsed.ok || !RegistryContainerStaysUnder(parsed, key_text, mb))
        return {RestorePlace{RestorePlace::Kind::kUnreadableKey, wide(key_text), {}, false}};
    std::vector<RestorePlace> places;
    bool kept = false;
    for (const RegistryKeyData& key : parsed.keys) {
        const std::wstring path = wide(key.path);
        // A key without values is still listed, as a key of its own.
        if (key.values.empty()) {
            places.push_back({RestorePlace::Kind::kKey, path, {}, false});
            continue;
        }
        for (const RegistryValue& value : key.values) {
            const bool is_there = there(key.path, value);
            kept |= is_there;
            places.push_back({RestorePlace::Kind::kValue, path, wide(value.name), false,
                              is_there ? RestorePlace::Fate::kKept : RestorePlace::Fate::kWritten});
        }
    }
    // A single value that is already there turns every value that would be written into held back.
    if (kept) {
        for (RestorePlace& place : places) {
            if (place.fate == RestorePlace::Fate::kWritten)
                place.fate = RestorePlace::Fate::kHeldBack;
        }
    }
    return places;
}

namespace {

// Case as the file system ignores it for the names a user meets: ASCII and
// the Latin-1 letters.
wchar_t FoldCase(wchar_t c) {
    // Shifts 0xC0 to 0xDE down to lower case, leaving out the multiplication sign at 0xD7. Letters
    // outside Latin-1 stay as they are.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<wchar_t>(c + 0x20);
    return c;
}

std::wstring PlaceKey(const RestorePlace& place) {
    // The leading letter keeps kinds apart, so a file and a key with the same text are never
    // merged.
    std::wstring key = place.kind == RestorePlace::Kind::kFile            ? L"f"
                       : place.kind == RestorePlace::Kind::kKey           ? L"k"
                       : place.kind == RestorePlace::Kind::kUnreadableKey ? L"u"
                                                                          : L"v";
    for (wchar_t c : place.text) {
        if (place.kind == RestorePlace::Kind::kFile && c == L'/')
            c = L'\\';
        key += FoldCase(c);
    }
    if (place.kind == RestorePlace::Kind::kValue) {
        // A key's text holds no NUL: the value's name cannot run into it.
        key += L'\0';
        for (const wchar_t c : place.value)
            key += FoldCase(c);
    }
    return key;
}

}  // namespace

// The first place of each key keeps its position in the list. Later duplicates only merge their
// replaces flag and fate into it. The search is linear for each place.
std::vector<RestorePlace> ListRestorePlaces(const std::vector<RestorePlace>& places) {
    std::vector<RestorePlace> list;
    std::vector<std::wstring> seen;
    for (const RestorePlace& place : places) {
        std::wstring key = PlaceKey(place);
        const auto at = std::find(seen.begin(), seen.end(), key);
        if (at != seen.end()) {
            RestorePlace& listed = list[static_cast<std::size_t>(at - seen.begin())];
            listed.replaces |= place.replaces;
            // Written by any of its items is written; else kept by any is kept.
            listed.fate = std::min(listed.fate, place.fate);
            continue;
        }
        seen.push_back(std::move(key));
        list.push_back(place);
    }
    return list;
}

// A section without lines is left out, headings included. A blank line separates sections, each
// line is indented four spaces, and every line ends with CR LF. For example {"H", {"a"}} followed
// by {"G", {}} gives "H\r\n    a\r\n".
std::wstring QuestionListText(const std::vector<QuestionSection>& sections) {
    std::wstring text;
    for (const QuestionSection& section : sections) {
        if (section.lines.empty())
            continue;
        if (!text.empty())
            text += L"\r\n";
        text += section.heading + L"\r\n";
        for (const std::wstring& line : section.lines)
            text += L"    " + line + L"\r\n";
    }
    return text;
}

RestoreMessage ReadRestoreAnswer(bool answered, bool success, std::string_view last_error,
                                 std::size_t items_restored) {
    RestoreMessage message;
    // An engine call that failed is reported as an error, whatever the other values are.
    if (!answered) {
        message.report = RestoreReport::kEngineError;
        return message;
    }
    // After the leading success word and spaces are removed, any remaining text means newer copies
    // stayed. "Success. X" gives detail "X", and an empty remainder shows nothing.
    if (success) {
        constexpr std::string_view kSuccess = "Success.";
        std::string_view rest = last_error;
        if (rest.substr(0, kSuccess.size()) == kSuccess)
            rest.remove_prefix(kSuccess.size());
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        if (!rest.empty()) {
            message.report = RestoreReport::kNewerCopiesStay;
            message.detail = std::string(rest);
        }
        return message;
    }
    // A failure after which some item came back is incomplete. The full error text goes into the
    // detail either way.
    message.report = items_restored > 0 ? RestoreReport::kIncomplete : RestoreReport::kFailed;
    message.detail = std::string(last_error);
    return message;
}

// Select-all is cleared exactly when no session is checked.
SessionButtons ButtonsAfterCheck(bool now_checked, bool any_other_checked) {
    SessionButtons buttons;
    buttons.act_enabled = now_checked || any_other_checked;
    buttons.clear_select_all = !buttons.act_enabled;
    return buttons;
}

// Each session is framed by Begin and End lines that share one heading. Pests are numbered from
// one within each session through number_text, each location is indented five spaces, and a blank
// line follows each pest.
std::string QuarantineReportText(std::string_view generated_on,
                                 const std::vector<ReportSession>& sessions,
                                 const std::function<std::string(unsigned long)>& number_text) {
    std::string text = "Kelvan Gorsewatch Quarantined Pests Report\n";
    text += "This report was generated on: ";
    text += generated_on;
    text += "\n\n";
    for (const ReportSession& session : sessions) {
        const std::string heading =
            " Session " + session.text + " (ID " + std::to_string(session.number) + ") ===\n";
        text += "=== Begin" + heading;
        unsigned long k = 0;
        for (const ReportPest& pest : session.pests) {
            text += "(" + number_text(++k) + ") " + pest.name + "\n";
            for (const std::string& location : pest.locations)
                text += "     " + location + "\n";
            text += "\n";
        }
        text += "=== End" + heading;
    }
    text += "***End Report***\n\n";
    return text;
}

// Only a doubled extension is collapsed, in any case: "a.TXT.txt" gives "a.txt". A single ".txt"
// stays, and "a.txt.txt.txt" gives "a.txt.txt", since only one pass is made.
std::string WithSingleTxtExtension(std::string path) {
    const auto ends_with_txt = [](std::string_view text) {
        if (text.size() < 4)
            return false;
        const std::string_view tail = text.substr(text.size() - 4);
        return std::equal(tail.begin(), tail.end(), ".txt", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    if (ends_with_txt(path) && ends_with_txt(std::string_view(path).substr(0, path.size() - 4)))
        path.replace(path.size() - 8, 8, ".txt");
    return path;
}

}  // namespace olvex
