/*
 * Checks the dialog's window-free rules with table-driven gtest cases: each test builds a list of
 * inputs with their expected results, loops over it and tags any failure with the case's name or
 * input. The tables fix session names and times, how each listing answer is classed, the rows
 * Restore and Delete add and the order they handle them, which items count as restored, the
 * restore message, where items and whole keys go and how those places merge into one list, the
 * question text, the button state after a check and the saved report. No test shares state with
 * another; each calls the functions directly.
 */
#include "client/main/quarantine/quarantine_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace olvex {
namespace {

// Only what follows the last backslash is looked at, and only its last dot ends the name: a dot in
// a folder ("a.b") is no extension, and "x.y.zip" keeps "x.y".
TEST(QuarantineSessionName, FromTheContainerPath) {
    EXPECT_EQ(SessionNameFromPath("C:\\Program Files\\Q\\20260314093000.zip"), "20260314093000");
    EXPECT_EQ(SessionNameFromPath("20260314093000.zip"), "20260314093000");
    EXPECT_EQ(SessionNameFromPath("C:\\a.b\\session"), "session");
    EXPECT_EQ(SessionNameFromPath("C:\\q\\x.y.zip"), "x.y");
}

// The table walks every way a name can fail to be a time: one digit short or over, a letter, month
// 13 and month 0, a leap day in a year that has none (also a century year not divisible by 400),
// day 31 of a 30-day month, hour 24, minute 60, second 60, a year 1599 while 1601 is accepted, and
// the empty name.
TEST(QuarantineSessionName, OnlyFourteenDigitsOfAValidTimeAreATime) {
    struct Case {
        const char* name;
        std::optional<SessionTime> time;
    };
    const std::vector<Case> cases = {
        {"20261231233000", SessionTime{2026, 12, 31, 23, 30, 0}},
        {"20240229000000", SessionTime{2024, 2, 29, 0, 0, 0}},
        {"16010101000000", SessionTime{1601, 1, 1, 0, 0, 0}},
        {"2026123123300", std::nullopt},    // 13 digits
        {"202612312330001", std::nullopt},  // 15
        {"2026123123300a", std::nullopt},   // a letter
        {"backup-session", std::nullopt},
        {"20261331233000", std::nullopt},  // month 13
        {"20260001233000", std::nullopt},  // month 0
        {"20230229000000", std::nullopt},  // no leap year
        {"21000229000000", std::nullopt},
        {"20260431000000", std::nullopt},
        {"20260101240000", std::nullopt},
        {"20260101006000", std::nullopt},
        {"20260101000060", std::nullopt},
        {"15991231000000", std::nullopt},
        {"", std::nullopt},
    };
    // std::optional compares equal when both are empty or both hold SessionTime values that are
    // equal by the defaulted operator==, so one EXPECT_EQ checks both the nullopt rows and every
    // field of the valid ones.
    for (const Case& c : cases)
        EXPECT_EQ(ParseSessionTime(c.name), c.time) << c.name;
}

// Date and time are joined by one space and followed by two before the bracketed name; an empty
// time adds no space of its own, so the unknown date gives "?", two spaces and the name.
TEST(QuarantineSessionName, NodeTexts) {
    EXPECT_EQ(SessionNodeText("3/14/2026", "9:30:00 AM", "20260314093000"),
              "3/14/2026 9:30:00 AM  <<20260314093000>>");
    EXPECT_EQ(SessionNodeText(kUnknownSessionDate, "", "backup"), "?  <<backup>>");
}

// A session present wins over any error text, "Success." included. Without a session, an empty
// error is the end on either answer; after the first answer any text at all is a broken session,
// while on the first only the texts of a session that could not be initialized or created are
// broken and any other error means the listing failed.
TEST(QuarantineListing, AnEmptyAnswerWithAnErrorIsABrokenSessionNotTheEnd) {
    struct Case {
        bool first;
        bool has_session;
        const char* error;
        SessionAnswer answer;
    };
    const std::vector<Case> cases = {
        {true, true, "", SessionAnswer::kSession},
        {false, true, "Success.", SessionAnswer::kSession},
        {true, false, "", SessionAnswer::kEnd},
        {false, false, "", SessionAnswer::kEnd},
        {false, false, "Error initializing QuarantineSession.  | C:\\q\\1.zip",
         SessionAnswer::kBroken},
        {false, false, "anything", SessionAnswer::kBroken},
        {true, false, "Error initializing QuarantineSession.  | C:\\q\\1.zip",
         SessionAnswer::kBroken},
        {true, false, "Error creating QuarantineSession.", SessionAnswer::kBroken},
        {true, false, "Error opening quarantine session database.", SessionAnswer::kFailed},
        {true, false, "Not initialized.", SessionAnswer::kFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadSessionAnswer(c.first, c.has_session, c.error), c.answer)
            << c.first << " " << c.has_session << " " << c.error;
    }
}

TEST(QuarantineWalk, RestoreTakesNewerSessionsNewestFirstDeleteOlderOnesOldestFirst) {
    // The tree from the top: newest first.
    const auto rows = [](std::vector<bool> checks) {
        std::vector<SessionRow> made;
        // The count starts at the number of checks and falls by one per row, so three checks give
        // rows numbered 3, 2, 1 and index 0 is the newest session.
        unsigned long number = static_cast<unsigned long>(checks.size());
        for (const bool checked : checks)
            made.push_back({number--, checked});
        return made;
    };
    struct Case {
        const char* name;
        SessionAction action;
        std::vector<bool> checks;  // sessions 3, 2, 1
        std::vector<std::size_t> widened;
        std::vector<std::size_t> order;
    };
    // The case names speak of session numbers, while widened and order hold row indexes. Traced:
    // restoring session 2 (index 1) adds session 3 (index 0) and handles 0 then 1, newest first;
    // deleting session 2 adds session 1 (index 2) and handles 2 then 1, oldest first; restoring 3
    // and 1 adds 2 between them.
    const std::vector<Case> cases = {
        {"restore of 2 takes 3, restores 3 then 2",
         SessionAction::kRestore,
         {false, true, false},
         {0},
         {0, 1}},
        {"delete of 2 takes 1, deletes 1 then 2",
         SessionAction::kDelete,
         {false, true, false},
         {2},
         {2, 1}},
        {"restore of 1 takes all",
         SessionAction::kRestore,
         {false, false, true},
         {0, 1},
         {0, 1, 2}},
        {"delete of 3 takes all", SessionAction::kDelete, {true, false, false}, {1, 2}, {2, 1, 0}},
        {"restore of the newest alone", SessionAction::kRestore, {true, false, false}, {}, {0}},
        {"delete of the oldest alone", SessionAction::kDelete, {false, false, true}, {}, {2}},
        {"restore of 3 and 1 fills in 2",
         SessionAction::kRestore,
         {true, false, true},
         {1},
         {0, 1, 2}},
        {"nothing checked: nothing", SessionAction::kDelete, {false, false, false}, {}, {}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the case name on every failing expectation of this iteration, so no
        // EXPECT needs its own message.
        SCOPED_TRACE(c.name);
        const SessionWalk walk = PlanSessionWalk(c.action, rows(c.checks));
        EXPECT_EQ(walk.widened, c.widened);
        EXPECT_EQ(walk.order, c.order);
    }
    // Numbers, not places, decide: a tree out of order still walks by age.
    const std::vector<SessionRow> shuffled = {{1, false}, {3, false}, {2, true}};
    // Rows numbered 1, 3, 2 with only session 2 checked: restore adds session 3, found at index 1,
    // and walks 1 then 2; delete adds session 1, found at index 0, and walks 0 then 2.
    EXPECT_EQ(PlanSessionWalk(SessionAction::kRestore, shuffled).order,
              (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(PlanSessionWalk(SessionAction::kDelete, shuffled).order,
              (std::vector<std::size_t>{0, 2}));
}

// Each held text cancels at most one earlier item with the same text, so of two equal items the
// first counts as still held and the second as back; a held text the session never had cancels
// nothing.
TEST(QuarantineRestore, WhatCameBackIsWhatTheSessionNoLongerHolds) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> still_held;
        std::vector<bool> came_back;
    };
    const std::vector<Case> cases = {
        {"a session restored whole", {"a", "b"}, {}, {true, true}},
        {"cut down to its newer copy", {"a", "b", "c"}, {"b"}, {true, false, true}},
        {"nothing came back", {"a", "b"}, {"a", "b"}, {false, false}},
        // One file kept twice in one session: each held copy stands for one.
        {"twins, one stayed", {"a", "a"}, {"a"}, {false, true}},
        {"an item it did not hold counts for nothing", {"a"}, {"z"}, {true}},
        {"an empty session", {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemsThatCameBack(c.before, c.still_held), c.came_back) << c.name;
}

// The newer-copies detail is expected without the engine's leading "Success. ", and a success
// whose text is only "Success." or empty reports nothing.
TEST(QuarantineRestore, TheMessageSaysWhatCameBackAndWhatStayed) {
    const std::string newer =
        "Newer copies of restored files stay in the quarantine: C:\\p.exe (sessions 2, 3).";
    const std::string kept =
        "Not everything could be restored; kept in the quarantine: C:\\p.exe (a file is "
        "already there).";
    struct Case {
        const char* name;
        bool answered;
        bool success;
        std::string error;
        std::size_t restored;
        RestoreReport report;
        std::string detail;
    };
    // Without success, items_restored alone picks the report: 2 items back give kIncomplete, 0
    // give kFailed, both carrying the engine's text. An unanswered call gives kEngineError with an
    // empty detail whatever success, text and count say.
    const std::vector<Case> cases = {
        {"all came back", true, true, "Success.", 3, RestoreReport::kNone, ""},
        {"an engine that says nothing", true, true, "", 3, RestoreReport::kNone, ""},
        {"newer copies stay", true, true, "Success. " + newer, 2, RestoreReport::kNewerCopiesStay,
         newer},
        {"some came back", true, false, kept, 2, RestoreReport::kIncomplete, kept},
        {"nothing came back", true, false, kept, 0, RestoreReport::kFailed, kept},
        {"a failure without a text", true, false, "", 0, RestoreReport::kFailed, ""},
        // One box for one failed call: the internal error, not a restore
        // failure besides.
        {"a call the engine could not take", false, false, kept, 0, RestoreReport::kEngineError,
         ""},
        {"a failed call after which some came back", false, true, "Success.", 1,
         RestoreReport::kEngineError, ""},
    };
    for (const Case& c : cases) {
        const RestoreMessage message =
            ReadRestoreAnswer(c.answered, c.success, c.error, c.restored);
        EXPECT_EQ(message.report, c.report) << c.name;
        EXPECT_EQ(message.detail, c.detail) << c.name;
    }
}

// The place of an item is the engine's target: a value of a key when the
// registry item names one (replaced when it carries its data), the whole key
// otherwise, else the File value up to its "|".
TEST(QuarantineRestorePlaces, AnItemGoesToItsValueOrKeyElseToItsFile) {
    using Text = std::optional<std::wstring>;
    using Kind = RestorePlace::Kind;
    // The key keeps the engine's spelling, a lowercase root and a space before the first
    // backslash, and is expected back unchanged in the place.
    const std::wstring run = L"hkey_local_machine \\Software\\Run";
    // Each row gives the four optional attributes and the expected place, nullopt meaning none;
    // fields left out of the expected RestorePlace keep their defaults. An empty Key falls back to
    // the file; empty data, unlike absent data, still leaves replaces false, while non-empty data
    // sets it; an empty File, or one that starts with "|", names no place.
    const struct {
        Text file, key, value, data;
        std::optional<RestorePlace> place;
    } cases[] = {
        {L"C:\\P\\a.exe", {}, {}, {}, RestorePlace{Kind::kFile, L"C:\\P\\a.exe"}},
        {L"C:\\P\\a.zip|inner\\b.exe", {}, {}, {}, RestorePlace{Kind::kFile, L"C:\\P\\a.zip"}},
        // A registry item's File is its export file; the key is where it goes.
        {L"C:\\Q\\reg1.tmp", run, {}, {}, RestorePlace{Kind::kKey, run}},
        {L"C:\\Q\\reg1.tmp", run, L"Agent", {}, RestorePlace{Kind::kValue, run, L"Agent"}},
        {L"C:\\Q\\reg1.tmp", run, L"", L"", RestorePlace{Kind::kValue, run, L""}},
        {L"C:\\Q\\reg1.tmp", run, L"Start", L"http://x/",
         RestorePlace{Kind::kValue, run, L"Start", true}},
        {L"C:\\P\\a.exe", L"", L"v", {}, RestorePlace{Kind::kFile, L"C:\\P\\a.exe"}},
        {L"", {}, {}, {}, std::nullopt},
        {L"|x", {}, {}, {}, std::nullopt},
        {{}, {}, {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = RestorePlaceOf(c.file, c.key, c.value, c.data);
        // ASSERT_EQ returns from the whole test, so a missing or extra place stops it before place
        // or c.place is dereferenced.
        ASSERT_EQ(place.has_value(), c.place.has_value()) << c.file.value_or(L"-");
        if (place) {
            EXPECT_EQ(place->kind, c.place->kind) << place->text;
            EXPECT_EQ(place->text, c.place->text);
            EXPECT_EQ(place->value, c.place->value) << place->text;
            EXPECT_EQ(place->replaces, c.place->replaces) << place->text;
        }
    }
}

// A whole key's places come from its stored text as the restore's import
// reads it: every value by its value, subkeys' values likewise, a key with
// no values as the key. A value there already with other data keeps the
// whole import out (that value kept, the rest held back); a text the
// restore refuses is the key alone, never a crash.
TEST(QuarantineRestorePlaces, AWholeKeyIsEveryValueItsImportWrites) {
    // With a single-byte text, and the wide lambda below that widens each char as it stands, the
    // expected wide paths are the stored bytes one for one.
    const auto mb = MultiByteText::SingleByte();
    // The item's key is spelled apart from the REGEDIT4 section names: a readable text reports the
    // sections' spelling, a refused one the item's own.
    const std::string key = "hkey_current_user \\Software\\Pest";
    const std::string head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Pest]\r\n";
    const std::string sub = "[HKEY_CURRENT_USER\\Software\\Pest\\Sub]\r\n";
    // Each expected entry is the kind letter, key path, value name and fate joined by "|", the
    // shape the loop builds from each returned place; an empty value name is the key's own value
    // or, for "k", no value.
    const struct {
        const char* name;
        std::string stored;
        std::vector<std::string> there;  // "<key path>|<value>" held already with other data
        std::vector<std::wstring> shown;
    } cases[] = {
        {"plain values",
         head + "\"A\"=\"a\"\r\n@=\"d\"\r\n\"N\"=dword:00000005\r\n",
         {},
         {L"v|HKEY_CURRENT_USER\\Software\\Pest|A|written",
          L"v|HKEY_CURRENT_USER\\Software\\Pest||written",
          L"v|HKEY_CURRENT_USER\\Software\\Pest|N|written"}},
        {"a subkey's values, and an empty subkey",
         head + "\"A\"=\"a\"\r\n" + sub + "\"B\"=hex:01,02\r\n" +
             "[HKEY_CURRENT_USER\\Software\\Pest\\Sub\\Empty]\r\n",
         {},
         {L"v|HKEY_CURRENT_USER\\Software\\Pest|A|written",
          L"v|HKEY_CURRENT_USER\\Software\\Pest\\Sub|B|written",
          L"k|HKEY_CURRENT_USER\\Software\\Pest\\Sub\\Empty||written"}},
        {"an empty key", head, {}, {L"k|HKEY_CURRENT_USER\\Software\\Pest||written"}},
        {"one value there already keeps the whole import out",
         head + "\"A\"=\"a\"\r\n" + sub + "\"B\"=\"b\"\r\n" +
             "[HKEY_CURRENT_USER\\Software\\Pest\\Sub\\Empty]\r\n",
         {"HKEY_CURRENT_USER\\Software\\Pest\\Sub|B"},
         {L"v|HKEY_CURRENT_USER\\Software\\Pest|A|held back",
          L"v|HKEY_CURRENT_USER\\Software\\Pest\\Sub|B|kept",
          L"k|HKEY_CURRENT_USER\\Software\\Pest\\Sub\\Empty||held back"}},
        {"damaged data",
         head + "\"A\"=hex:zz\r\n",
         {},
         {L"u|" + std::wstring(L"hkey_current_user \\Software\\Pest") + L"||written"}},
        {"not a REGEDIT4 text",
         "\x01\xff garbage",
         {},
         {L"u|hkey_current_user \\Software\\Pest||written"}},
        {"empty data", "", {}, {L"u|hkey_current_user \\Software\\Pest||written"}},
        {"a key outside the item's",
         head + "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"X\"=\"x\"\r\n",
         {},
         {L"u|hkey_current_user \\Software\\Pest||written"}},
    };
    const auto wide = [](std::string_view text) { return std::wstring(text.begin(), text.end()); };
    // Bad hex data, bytes that are no REGEDIT4 text, an empty text and a section outside the
    // item's key all give one kUnreadableKey place under the item's spelling with the default
    // fate.
    for (const auto& c : cases) {
        const auto there = [&](const std::string& path, const RegistryValue& value) {
            // A value counts as there only when the section path, "|" and the value name match a
            // listed entry exactly, so the listing must use the section's spelling.
            return std::find(c.there.begin(), c.there.end(), path + "|" + value.name) !=
                   c.there.end();
        };
        std::vector<std::wstring> shown;
        for (const RestorePlace& place : StoredKeyPlaces(key, c.stored, mb, there, wide)) {
            // "f" is never expected: a stored key's places are only values, keys and unreadable
            // keys.
            const wchar_t* kind = place.kind == RestorePlace::Kind::kValue           ? L"v"
                                  : place.kind == RestorePlace::Kind::kKey           ? L"k"
                                  : place.kind == RestorePlace::Kind::kUnreadableKey ? L"u"
                                                                                     : L"f";
            const wchar_t* fate = place.fate == RestorePlace::Fate::kWritten ? L"written"
                                  : place.fate == RestorePlace::Fate::kKept  ? L"kept"
                                                                             : L"held back";
            shown.push_back(std::wstring(kind) + L"|" + place.text + L"|" + place.value + L"|" +
                            fate);
            // Only a single value whose item carries its data replaces; no place from a stored
            // key's import does.
            EXPECT_FALSE(place.replaces) << c.name;
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// The same value met from several whole keys' imports is listed once:
// written when any import writes it, else kept when any keeps it.
TEST(QuarantineRestorePlaces, AValueOfSeveralImportsIsWrittenWhenAnyWritesIt) {
    using Kind = RestorePlace::Kind;
    using Fate = RestorePlace::Fate;
    // All five share one key and differ only in case by pairs, so they merge into A/a, B/b and C.
    // A held-back place gives way to a written or a kept one merged with it, so the fates come out
    // written, kept and held back.
    const auto value = [](const wchar_t* name, Fate fate) {
        return RestorePlace{Kind::kValue, L"HKEY_CURRENT_USER\\X", name, false, fate};
    };
    const auto list = ListRestorePlaces({value(L"A", Fate::kHeldBack), value(L"a", Fate::kWritten),
                                         value(L"B", Fate::kHeldBack), value(L"b", Fate::kKept),
                                         value(L"C", Fate::kHeldBack)});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].fate, Fate::kWritten);
    EXPECT_EQ(list[1].fate, Fate::kKept);
    EXPECT_EQ(list[2].fate, Fate::kHeldBack);
}

// Every place once however many items, sessions and spellings name it, and
// however many there are: the list is never cut.
TEST(QuarantineRestorePlaces, EveryPlaceOnceAndNoneLeftOut) {
    using Kind = RestorePlace::Kind;
    const auto file = [](const wchar_t* text) { return RestorePlace{Kind::kFile, text}; };
    const auto key = [](const wchar_t* text) { return RestorePlace{Kind::kKey, text}; };
    const auto value = [](const wchar_t* name, bool replaces = false) {
        return RestorePlace{Kind::kValue, L"hkey_current_user \\Run", name, replaces};
    };
    // The three alpha.exe spellings differ in case and slash and merge into the first; the two X
    // keys merge by case; "a/b" and "a\b" stay apart, since "/" stands for "\" only in files; a
    // file spelled like key X is its own place; the accented paths merge, so case is ignored
    // beyond ASCII. Agent and AGENT merge; Start and start merge and come out replaced, because
    // the second replaces, while keeping the first spelling.
    const std::vector<RestorePlace> list = ListRestorePlaces(
        {file(L"C:\\Program Files\\Pest\\alpha.exe"), file(L"c:\\program files\\pest\\ALPHA.EXE"),
         file(L"c:/Program Files/Pest/alpha.exe"), key(L"hkey_current_user \\Software\\X"),
         key(L"HKEY_CURRENT_USER \\software\\x"), key(L"hkey_current_user \\Software\\a/b"),
         key(L"hkey_current_user \\Software\\a\\b"), file(L"hkey_current_user \\Software\\X"),
         file(L"C:\\\u00C9t\u00E9\\x.txt"), file(L"c:\\\u00E9t\u00E9\\X.TXT"), value(L"Agent"),
         value(L"AGENT"), value(L""), key(L"hkey_current_user \\Run"), value(L"Start"),
         value(L"start", true)});
    std::vector<std::wstring> shown;
    for (const RestorePlace& place : list)
        shown.push_back(place.text + L"|" + place.value + (place.replaces ? L"|replaced" : L""));
    EXPECT_EQ(shown, (std::vector<std::wstring>{
                         L"C:\\Program Files\\Pest\\alpha.exe|",
                         L"hkey_current_user \\Software\\X|",
                         L"hkey_current_user \\Software\\a/b|",
                         L"hkey_current_user \\Software\\a\\b|",
                         L"hkey_current_user \\Software\\X|",
                         L"C:\\\u00C9t\u00E9\\x.txt|",
                         L"hkey_current_user \\Run|Agent",
                         L"hkey_current_user \\Run|",
                         L"hkey_current_user \\Run|",
                         L"hkey_current_user \\Run|Start|replaced",
                     }));
    // Entries 7 and 8 show the same text and value; only their kinds tell the key's own value from
    // the whole key.
    EXPECT_EQ(list[7].kind, Kind::kValue);
    EXPECT_EQ(list[8].kind, Kind::kKey);

    std::vector<RestorePlace> many;
    // 300 names in two case spellings each: 600 places fold into 300, and the last entry is the
    // first spelling of the last pair, so nothing is dropped however long the list grows.
    for (int i = 0; i < 300; ++i) {
        many.push_back(file((L"C:\\p\\f" + std::to_wstring(i) + L".exe").c_str()));
        many.push_back(file((L"C:\\P\\F" + std::to_wstring(i) + L".EXE").c_str()));
    }
    const std::vector<RestorePlace> all = ListRestorePlaces(many);
    ASSERT_EQ(all.size(), 300u);
    EXPECT_EQ(all.back().text, L"C:\\p\\f299.exe");
    EXPECT_TRUE(ListRestorePlaces({}).empty());
}

// Lines are indented four spaces, a blank line comes between sections but not after the last, and
// the empty Later section leaves neither heading nor blank line; when every section is empty the
// text is empty.
TEST(QuarantineQuestion, SectionsWithLinesUnderTheirHeadings) {
    EXPECT_EQ(QuestionListText(
                  {{L"Chosen:", {L"one", L"two"}}, {L"Later:", {}}, {L"Places:", {L"C:\\a.exe"}}}),
              L"Chosen:\r\n    one\r\n    two\r\n\r\nPlaces:\r\n    C:\\a.exe\r\n");
    EXPECT_EQ(QuestionListText({{L"Empty:", {}}}), L"");
}

// Three of the four input pairs: a check enables, an uncheck with another still checked keeps
// Restore and Delete enabled, and only an uncheck that leaves none disables them and clears Select
// / Deselect All.
TEST(QuarantineChecks, TheLastUncheckDisablesTheButtonsAndClearsSelectAll) {
    EXPECT_TRUE(ButtonsAfterCheck(true, false).act_enabled);
    EXPECT_FALSE(ButtonsAfterCheck(true, false).clear_select_all);
    EXPECT_TRUE(ButtonsAfterCheck(false, true).act_enabled);
    EXPECT_FALSE(ButtonsAfterCheck(false, true).clear_select_all);
    EXPECT_FALSE(ButtonsAfterCheck(false, false).act_enabled);
    EXPECT_TRUE(ButtonsAfterCheck(false, false).clear_select_all);
}

TEST(QuarantineReport, SessionsWithTheirPestsNumberedAfreshAndTheEndLine) {
    // A plain decimal formatter, so the expected numbers read as the digits themselves.
    const auto digits = [](unsigned long k) { return std::to_string(k); };
    const std::vector<ReportSession> sessions = {
        {"3/14/2026 9:31:00 AM  <<20260314093100>>",
         2,
         {{"Alpha Bar", {"C:\\a.exe", "hkey_current_user \\Software\\A"}}, {"Beta", {"C:\\b"}}}},
        {"3/14/2026 9:30:00 AM  <<20260314093000>>", 1, {{"Gamma", {"C:\\g.exe"}}}},
        {"?  <<odd>>", 7, {}},
    };
    // Pest numbers restart at 1 in each session while the session's own number shows as its ID on
    // both its Begin and End lines. Locations are indented five spaces, a blank line follows each
    // pest, a session without pests has only its two lines, and the report always closes with the
    // end line and a blank line.
    EXPECT_EQ(QuarantineReportText("3/14/2026-9:40:00 AM", sessions, digits),
              "Kelvan Gorsewatch Quarantined Pests Report\n"
              "This report was generated on: 3/14/2026-9:40:00 AM\n"
              "\n"
              "=== Begin Session 3/14/2026 9:31:00 AM  <<20260314093100>> (ID 2) ===\n"
              "(1) Alpha Bar\n"
              "     C:\\a.exe\n"
              "     hkey_current_user \\Software\\A\n"
              "\n"
              "(2) Beta\n"
              "     C:\\b\n"
              "\n"
              "=== End Session 3/14/2026 9:31:00 AM  <<20260314093100>> (ID 2) ===\n"
              "=== Begin Session 3/14/2026 9:30:00 AM  <<20260314093000>> (ID 1) ===\n"
              "(1) Gamma\n"
              "     C:\\g.exe\n"
              "\n"
              "=== End Session 3/14/2026 9:30:00 AM  <<20260314093000>> (ID 1) ===\n"
              "=== Begin Session ?  <<odd>> (ID 7) ===\n"
              "=== End Session ?  <<odd>> (ID 7) ===\n"
              "***End Report***\n"
              "\n");
    // No session at all still ends the report.
    EXPECT_EQ(QuarantineReportText("now", {}, digits),
              "Kelvan Gorsewatch Quarantined Pests Report\n"
              "This report was generated on: now\n\n"
              "***End Report***\n\n");
    // The pest numbers come from the caller's number format.
    const std::vector<ReportSession> one = {{"s", 1, {{"P", {}}}}};
    // Whatever text the formatter returns goes between the parentheses as it stands; the report
    // adds no number formatting of its own.
    EXPECT_NE(QuarantineReportText("now", one, [](unsigned long) { return std::string("1,0"); })
                  .find("(1,0) P\n"),
              std::string::npos);
}

TEST(QuarantineReport, ADoubledTxtEndingBecomesOne) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\r.txt", "C:\\r.txt"},     {"C:\\r.TXT.txt", "C:\\r.txt"},
        {"C:\\r.txt.TXT", "C:\\r.txt"}, {"C:\\r.txt.txt.txt", "C:\\r.txt.txt"},
        {"C:\\r.text", "C:\\r.text"},   {".txt", ".txt"},
        {"C:\\report", "C:\\report"},   {"C:\\a.txtx.txt", "C:\\a.txtx.txt"},
    };
    // Only one doubled ending is taken off, case ignored on both: three endings leave two, and
    // both mixed-case pairs come out as lowercase ".txt". A lone ".txt", ".text", no extension and
    // ".txtx.txt" stay as chosen.
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(WithSingleTxtExtension(chosen), written) << chosen;
}

}  // namespace
}  // namespace olvex
