/*
 * Checks ComposeRestoreAnswer with a table of cases and two focused tests. Kept, Newer and Back
 * build outcomes in aggregate order (fate, kind, place, reason, session); Newer and Back always
 * build file outcomes. Every table case runs with a default, successful compaction answer.
 */
#include "olvex/remedy/restore_answer.h"

#include <gtest/gtest.h>

namespace olvex {
namespace {

using Fate = RestoreOutcome::Fate;
using Kind = RestoreOutcome::Kind;

RestoreOutcome Kept(Kind kind, std::string place, std::string reason) {
    return {Fate::kKept, kind, std::move(place), std::move(reason), {}};
}

RestoreOutcome Newer(std::string place, std::string session) {
    return {Fate::kSuperseded, Kind::kFile, std::move(place), {}, std::move(session)};
}

RestoreOutcome Back(std::string place) {
    return {Fate::kRestored, Kind::kFile, std::move(place), {}, {}};
}

// Each place is named once, in its first spelling, however many entries
// hold it and however they spell it; different places stay apart.
TEST(RestoreAnswer, NamesEachPlaceOnce) {
    // SingleByte folds each byte on its own, which is enough for the ASCII paths below.
    const auto mb = MultiByteText::SingleByte();
    // A default RestoreAnswer is {true, ""}, exactly what the all-restored case expects back.
    const RestoreAnswer compacted;
    const std::string alpha = "C:\\Program Files\\Pest\\alpha.exe";
    const std::string already = "a file is already there";
    // In the slash case, the '/' keeps the first key apart from the second, and the file kind
    // keeps the third apart from the second despite equal text: three places. In the last case
    // there are only errors, so the text is the error alone.
    const struct {
        const char* name;
        std::vector<RestoreOutcome> outcomes;
        std::vector<std::string> errors;
        RestoreAnswer expected;
    } cases[] = {
        {"everything came back", {Back(alpha), Back("C:\\b.txt")}, {}, {}},
        {"one place kept by two sessions, spelled two ways",
         {Kept(Kind::kFile, alpha, already),
          Kept(Kind::kFile, "c:\\program files\\pest\\ALPHA.EXE", already), Back("C:\\b.txt")},
         {},
         {false, "Not everything could be restored; kept in the quarantine: " + alpha +
                     " (a file is already there)."}},
        {"forward slashes are separators",
         {Kept(Kind::kFile, "C:\\x\\y.txt", already), Kept(Kind::kFile, "c:/x/Y.txt", already)},
         {},
         {false, "Not everything could be restored; kept in the quarantine: C:\\x\\y.txt (" +
                     already + ")."}},
        {"one place, two reasons: each said once",
         {Kept(Kind::kKey, "hkey_current_user \\Software\\X", "import failed"),
          Kept(Kind::kKey, "hkey_current_user \\software\\x", "no editor"),
          Kept(Kind::kKey, "hkey_current_user \\Software\\X", "import failed")},
         {},
         {false,
          "Not everything could be restored; kept in the quarantine: hkey_current_user "
          "\\Software\\X (import failed; no editor)."}},
        {"a key's slash is part of its name, and a key is no file",
         {Kept(Kind::kKey, "hkey_current_user \\Software\\a/b", "r"),
          Kept(Kind::kKey, "hkey_current_user \\Software\\a\\b", "r"),
          Kept(Kind::kFile, "hkey_current_user \\Software\\a\\b", "r")},
         {},
         {false,
          "Not everything could be restored; kept in the quarantine: hkey_current_user "
          "\\Software\\a/b (r); hkey_current_user \\Software\\a\\b (r); "
          "hkey_current_user \\Software\\a\\b (r)."}},
        {"newer copies of one file in two sessions",
         {Back(alpha), Newer(alpha, "20060101000002"),
          Newer("c:\\PROGRAM FILES\\pest\\alpha.exe", "20060101000003"),
          Newer("C:\\other.txt", "20060101000003")},
         {},
         {true, "Success. Newer copies of restored files stay in the quarantine: " + alpha +
                    " (sessions 20060101000002, 20060101000003); C:\\other.txt (session "
                    "20060101000003)."}},
        {"kept, errors, then the newer copies",
         {Kept(Kind::kOther, "entry 1 of C:\\Q\\1.zip", "refused"), Newer(alpha, "2")},
         {"Error deleting session file C:\\Q\\1.zip"},
         {false,
          "Not everything could be restored; kept in the quarantine: entry 1 of "
          "C:\\Q\\1.zip (refused). Error deleting session file C:\\Q\\1.zip Newer "
          "copies of restored files stay in the quarantine: " +
              alpha + " (session 2)."}},
        {"an error alone",
         {Back(alpha)},
         {"Error rewriting session file C:\\Q\\1.zip: full"},
         {false, "Error rewriting session file C:\\Q\\1.zip: full"}},
    };
    // The case name streamed into each expectation shows which case failed, since all of them run
    // inside one test.
    for (const auto& c : cases) {
        const RestoreAnswer answer = ComposeRestoreAnswer(c.outcomes, c.errors, compacted, mb);
        EXPECT_EQ(answer.ok, c.expected.ok) << c.name;
        EXPECT_EQ(answer.text, c.expected.text) << c.name;
    }
}

// A failed compaction is the answer only when nothing else is to be said.
TEST(RestoreAnswer, ACompactionFailureIsToldWhenNothingStayed) {
    const auto mb = MultiByteText::SingleByte();
    const RestoreAnswer failed{false, "Error writing quarantine session database."};
    // Everything came back and there are no errors, so the failed compaction is returned
    // unchanged.
    const auto all_back = ComposeRestoreAnswer({Back("C:\\a")}, {}, failed, mb);
    EXPECT_FALSE(all_back.ok);
    EXPECT_EQ(all_back.text, failed.text);
    // A newer copy alone would otherwise read "Success. ...", but a failed compaction comes first.
    const auto newer = ComposeRestoreAnswer({Newer("C:\\a", "2")}, {}, failed, mb);
    EXPECT_FALSE(newer.ok);
    EXPECT_EQ(newer.text, failed.text);
}

// In a double-byte code page a trail byte that looks like an upper-case
// letter is not lowered: two different names stay two places.
TEST(RestoreAnswer, DoubleByteNamesAreComparedByTheirCharacters) {
    // Code page 932 makes Lower character-aware, so the second byte of each name is not folded.
    const auto sjis = MultiByteText::ForCodePage(932);
    // 0x83 0x41 and 0x83 0x61 are two different characters.
    const std::string one = "C:\\\x83\x41.txt";
    const std::string two = "C:\\\x83\x61.txt";
    // If those bytes were folded, both names would share one PlaceKey and only one place would be
    // listed. The compaction argument is unused here because something is kept.
    const auto answer = ComposeRestoreAnswer(
        {Kept(Kind::kFile, one, "r"), Kept(Kind::kFile, two, "r")}, {}, {}, sjis);
    EXPECT_EQ(answer.text, "Not everything could be restored; kept in the quarantine: " + one +
                               " (r); " + two + " (r).");
}

}  // namespace
}  // namespace olvex
