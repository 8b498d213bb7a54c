// The rules of the Manage Quarantine dialog that need no window: a session's
// name and time from its container's path, the text of its node, how one
// answer of the quarantine's session listing reads, the order in which
// Restore and Delete walk the checked sessions, the buttons after a check
// box changed, and the report that Save Report writes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/multibyte_text.h"
#include "olvex/remedy/regedit4.h"

namespace olvex {

// The session's name: the container's file name without folder and
// extension.
std::string SessionNameFromPath(std::string_view path);

// The UTC time a session name gives: exactly 14 digits yyyyMMddHHmmss of a
// valid date and time; nullopt for anything else.
struct SessionTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const SessionTime&, const SessionTime&) = default;
};
std::optional<SessionTime> ParseSessionTime(std::string_view name);

// "date time  <<name>>"; a name that is no time shows "?" as its date.
std::string SessionNodeText(std::string_view date, std::string_view time, std::string_view name);
inline constexpr char kUnknownSessionDate[] = "?";

// One answer of GetFirst/GetNextQuarantineSession, asked with the last
// error emptied first: a session; no session with the engine's text of a
// session it could not open (any error text after the first answer): a
// broken session, after which the listing goes on; no session and no error:
// the end; any other error of the first answer: the listing failed.
enum class SessionAnswer { kSession, kBroken, kEnd, kFailed };
SessionAnswer ReadSessionAnswer(bool first, bool has_session, std::string_view last_error);
// Broken sessions read before the listing gives up.
inline constexpr int kMaxBrokenSessions = 100;

// Restore takes every newer session along, Delete every older one.
enum class SessionAction { kRestore, kDelete };

// A session node from the top of the tree: its session number (oldest 1)
// and whether it is checked.
struct SessionRow {
    unsigned long number = 0;
    bool checked = false;
};

// What a Restore or Delete does with the rows: those it checks besides the
// user's (indexes) and the checked rows in the order they are handled.
// Delete goes oldest first, each session handed to the engine by itself, so
// that each is found, logged and deleted alone. Restore goes newest first
// and hands only the last, the oldest, to the engine, which restores it with
// every later one at once: where several hold the same file, the oldest copy
// comes back. Nothing when no row is checked.
struct SessionWalk {
    std::vector<std::size_t> widened;
    std::vector<std::size_t> order;
};
SessionWalk PlanSessionWalk(SessionAction action, const std::vector<SessionRow>& rows);

// The items of a session that came back in a restore: those it held before
// less those it still holds (by their texts, each held copy standing for one
// item); a session no longer listed holds none. One flag per item before.
std::vector<bool> ItemsThatCameBack(const std::vector<std::string>& before,
                                    const std::vector<std::string>& still_held);

// Where a restore puts one item of a session back, from the attributes of
// its location (the archive entry's comment, as the engine reads it): a
// registry item (a non-empty Key) under that key, by the one value it names
// when it names one (replaced when the location carries the data the
// removal took out), else as the whole key with what was stored below it;
// anything else at its File value up to the first "|"; nullopt when it
// names neither. This is the engine's own rule, so the places a user is
// shown before a restore are the places it writes.
struct RestorePlace {
    // kKey: a whole key; once its stored data are read (StoredKeyPlaces), a
    // key stored without values. kUnreadableKey: a whole key whose stored
    // data cannot be read.
    enum class Kind { kFile, kKey, kValue, kUnreadableKey };
    // What the import of a whole key does with one of its places.
    enum class Fate {
        kWritten,
        kKept,      // the value is there already with other data: it stays
        kHeldBack,  // not written, as another value of the same import is kept
    };
    Kind kind = Kind::kFile;
    std::wstring text;      // the file's path, or the key
    std::wstring value;     // kValue: the value's name (empty: the key's own value)
    bool replaces = false;  // kValue: written over what the value holds now
    Fate fate = Fate::kWritten;
};
std::optional<RestorePlace> RestorePlaceOf(const std::optional<std::wstring>& file,
                                           const std::optional<std::wstring>& key,
                                           const std::optional<std::wstring>& value = std::nullopt,
                                           const std::optional<std::wstring>& data = std::nullopt);

// The places the import of a whole key stored in a session writes, from the
// key's stored REGEDIT4 text: each value of each of its keys by its value, a
// key stored without values as the key, in the text's order; key paths as
// the text gives them, made wide by `wide`. The import keeps the registry's
// own data: when any value is there already with other data (`there` says),
// none of the text is written; those values are kept, the rest held back. A
// text the restore refuses (it cannot be parsed, or it holds a key outside
// key_text) gives the key alone, as kUnreadableKey.
using StoredValueThere =
    std::function<bool(const std::string& key_path, const RegistryValue& value)>;
std::vector<RestorePlace> StoredKeyPlaces(
    std::string_view key_text, std::string_view stored, const MultiByteText& mb,
    const StoredValueThere& there, const std::function<std::wstring(std::string_view)>& wide);

// The places of a restore as its question lists them: every place once, in
// the order met and the spelling first met (files compared as Windows
// compares paths: case ignored, "/" taken for "\"; keys and value names by
// their text, case ignored; a file, a key and a value never one place); a
// value that any of its items replaces is listed as replaced, and one that
// any of them writes as written.
std::vector<RestorePlace> ListRestorePlaces(const std::vector<RestorePlace>& places);

// The list of a question before Restore or Delete: each section's heading
// on a line of its own, then its lines indented; sections without lines are
// left out. Lines end in CR LF, as the scrolling text control breaks them.
struct QuestionSection {
    std::wstring heading;
    std::vector<std::wstring> lines;
};
std::wstring QuestionListText(const std::vector<QuestionSection>& sections);

// What a Restore tells the user once the engine restored the oldest chosen
// session with every later one, from the engine's answer and the number of
// items that came back:
// - nothing when all of it came back;
// - kNewerCopiesStay when it succeeded and newer copies of restored files
//   stay stored (detail: the engine's text naming them, without its
//   "Success.");
// - kIncomplete when it failed but items came back (detail: the engine's
//   text of what stayed);
// - kFailed when nothing came back (detail: the engine's text);
// - kEngineError, and nothing else, when the call itself failed (not
//   answered): the internal-error message is the one box for it.
enum class RestoreReport { kNone, kNewerCopiesStay, kIncomplete, kFailed, kEngineError };
struct RestoreMessage {
    RestoreReport report = RestoreReport::kNone;
    std::string detail;
};
RestoreMessage ReadRestoreAnswer(bool answered, bool success, std::string_view last_error,
                                 std::size_t items_restored);

// Restore and Delete after a check box changed: enabled when the clicked
// node is now checked or another session still is; Select / Deselect All is
// cleared when none is left.
struct SessionButtons {
    bool act_enabled = false;
    bool clear_select_all = false;
};
SessionButtons ButtonsAfterCheck(bool now_checked, bool any_other_checked);

// The report of Save Report. Each line ends in "\n" (the file writer makes
// CR LF of it). k, the pest's number in its session, is written by
// number_text.
struct ReportPest {
    std::string name;
    std::vector<std::string> locations;
};
struct ReportSession {
    std::string text;
    unsigned long number = 0;
    std::vector<ReportPest> pests;
};
std::string QuarantineReportText(std::string_view generated_on,
                                 const std::vector<ReportSession>& sessions,
                                 const std::function<std::string(unsigned long)>& number_text);

// A chosen path ending in ".txt" twice (any case) ends in one ".txt".
std::string WithSingleTxtExtension(std::string path);

}  // namespace olvex
