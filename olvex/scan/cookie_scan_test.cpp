// The cookie folder walk over an in-memory folder, with the real cookie check
// against published definitions: which files are cookies of a known pest,
// the events around each, the user's stop, and folders that are missing or
// refuse access.
#include "olvex/scan/cookie_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "olvex/scan/file_scan.h"
#include "olvex/scan/scan_test_support.h"
#include "testing/scratch_dir.h"

namespace olvex {
namespace {

using scan_test::FakeTree;
using scan_test::RecordingEvents;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Every test's cookie folder. The constructor registers it in the tree and marks it present to the
// probe.
constexpr char kFolder[] = "C:\\Documents and Settings\\bob\\Cookies";

class FakeProbe : public PathProbe {
  public:
    std::map<std::string, PathState> states;
    // A path with no entry in states is reported as missing.
    PathState Probe(const std::string& path) override {
        const auto found = states.find(path);
        return found == states.end() ? PathState::kMissing : found->second;
    }
};

class CookieScanTest : public ::testing::Test {
  protected:
    // The database holds one pest, 1003, whose cookie site is "tracker.example". The "*.*" filter
    // lets every file through.
    CookieScanTest()
        : environment_((scratch_.path() / "tmp").string(), '/'),
          filters_(MultiByteText::SingleByte()) {
        database_ = scan_test::LoadDefinitions((scratch_.path() / "defs").string(),
                                               "block 2004-03-15 09:40:00\n"
                                               "pest 1003 \"Cookie\" \"Tracking Cookie\"\n"
                                               "cookie 1003 \"tracker.example\"\n");
        filters_.Parse("*.*");
        settings_.filters = &filters_;
        tree_.AddFolder(kFolder);
        probe_.states[kFolder] = PathState::kPresent;
    }

    std::string In(const std::string& name) const { return std::string(kFolder) + "\\" + name; }

    // Each call builds a new reporter and file scanner, but events_ and detected_ are shared, so
    // events from earlier calls in the same test stay recorded.
    bool Scan(const std::string& folder = kFolder) {
        ScanReporter reporter(&events_, nullptr, detected_);
        FileScanner files(reporter, *database_, settings_, environment_,
                          MultiByteText::SingleByte());
        return ScanCookieFolder(folder, probe_, tree_, reporter, MultiByteText::SingleByte(),
                                [&](const std::string& path, std::string_view real_name) {
                                    files.CheckCookieFile(path, real_name);
                                });
    }

    testing::ScratchDir scratch_;
    FolderArchiveEnvironment environment_;
    ScanFilterList filters_;
    FileScanSettings settings_;
    std::unique_ptr<CDatDatabase> database_;
    FakeTree tree_;
    FakeProbe probe_;
    RecordingEvents events_;
    DetectedItems detected_;
};

// A user named outside the code page has cookie files whose names are not
// in it either: one listed by its short name is checked by the site in its
// real name and reported by the short name, which opens it; one with no
// usable name is reported once and skipped.
TEST_F(CookieScanTest, ACookieNamedOutsideTheCodePageIsCheckedByItsRealName) {
    tree_.AddShortNamed(In("__TRAC~1.TXT"), "??@tracker.example[1].txt");
    tree_.AddUnnamed(In("?@tracker.example[2].txt"), false);
    std::vector<std::string> logged;
    ScanReporter reporter(&events_, nullptr, detected_);
    reporter.SetProblemLog([&](std::string_view entry) { logged.emplace_back(entry); });
    FileScanner files(reporter, *database_, settings_, environment_, MultiByteText::SingleByte());
    EXPECT_TRUE(ScanCookieFolder(kFolder, probe_, tree_, reporter, MultiByteText::SingleByte(),
                                 [&](const std::string& path, std::string_view real_name) {
                                     files.CheckCookieFile(path, real_name);
                                 }));
    EXPECT_THAT(events_.Only({"PestDetected"}),
                ElementsAre("PestDetected 1003 Cookie \"tracker.example\" File \"" +
                            In("__trac~1.txt") + "\""));
    // The unnamed file reaches the problem log once and gets no StartingItem or detection.
    EXPECT_THAT(logged, ElementsAre(UnnamedPlaceLogEntry(In("?@tracker.example[2].txt"))));
}

TEST_F(CookieScanTest, KnownSitesAreReportedWithTheLowerCasedName) {
    // Mixed case in a name is lowered before StartingItem, and before the report path is built.
    tree_.AddFile(In("Bob@Tracker.Example[2].txt"));
    // Without "[", the site ends at the last ".".
    tree_.AddFile(In("bob@tracker.example.txt"));
    tree_.AddFile(In("bob@clean.example[1].txt"));
    // Without "@" there is no site.
    tree_.AddFile(In("tracker.example.txt"));
    // Not a "*.txt" file.
    tree_.AddFile(In("bob@tracker.example[3].dat"));
    // A folder is passed over and not entered.
    tree_.AddFolder(In("bob@tracker.example[4].txt"));
    tree_.AddFile(In("bob@tracker.example[4].txt\\bob@tracker.example[5].txt"));

    EXPECT_TRUE(Scan());
    const auto found = [&](const std::string& name) {
        return "PestDetected 1003 Cookie \"tracker.example\" File \"" + In(name) + "\"";
    };
    const std::string check = "VerboseInformation IScanner::DetectWithExclusionCheck invoked.";
    // The listing also gives "." and "..", and each costs one ShouldScanContinue with no item
    // events. The ".dat" file and the file inside the subfolder never appear, and the site-less or
    // unknown files still get StartingItem and FinishedItem.
    EXPECT_THAT(events_.lines,
                ElementsAreArray(std::vector<std::string>{
                    "ShouldScanContinue",  // .
                    "ShouldScanContinue",  // ..
                    "ShouldScanContinue",
                    "StartingItem bob@clean.example[1].txt",
                    "FinishedItem bob@clean.example[1].txt",
                    "ShouldScanContinue",
                    "StartingItem bob@tracker.example.txt",
                    check,
                    found("bob@tracker.example.txt"),
                    "FinishedItem bob@tracker.example.txt",
                    "ShouldScanContinue",
                    "StartingItem bob@tracker.example[2].txt",
                    check,
                    found("bob@tracker.example[2].txt"),
                    "FinishedItem bob@tracker.example[2].txt",
                    "ShouldScanContinue",  // the folder
                    "ShouldScanContinue",
                    "StartingItem tracker.example.txt",
                    "FinishedItem tracker.example.txt",
                }));
    // The folder is listed exactly once, with the "*.txt" pattern.
    EXPECT_THAT(tree_.listed, ElementsAre(std::string(kFolder) + "\\*.txt"));
}

TEST_F(CookieScanTest, AStopEndsTheWalkWithoutScanAborted) {
    tree_.AddFile(In("bob@tracker.example[1].txt"));
    tree_.AddFile(In("bob@tracker.example[2].txt"));
    // The first three questions go to ".", ".." and the first cookie. The fourth, asked before the
    // second cookie, answers false.
    events_.should_continue = [](int question) { return question <= 3; };
    EXPECT_TRUE(Scan());
    EXPECT_THAT(events_.Only({"StartingItem", "ScanAborted", "FinishedItem"}),
                ElementsAre("StartingItem bob@tracker.example[1].txt",
                            "FinishedItem bob@tracker.example[1].txt"));
    // The walk ends on that question, with no ScanAborted and no item events after it.
    EXPECT_EQ(events_.lines.back(), "ShouldScanContinue");
}

TEST_F(CookieScanTest, MissingAndRefusingFolders) {
    // Missing: nothing to scan, and no failure.
    EXPECT_TRUE(Scan("C:\\Nowhere"));
    EXPECT_THAT(events_.lines, IsEmpty());
    // Refusing: the one failure, before anything is listed.
    probe_.states[kFolder] = PathState::kAccessDenied;
    tree_.AddFile(In("bob@tracker.example[1].txt"));
    // The access check comes before the listing, so no events are recorded and the call answers
    // false.
    EXPECT_FALSE(Scan());
    EXPECT_THAT(events_.lines, IsEmpty());
    // An empty folder text would list the drive's root: nothing is listed.
    const std::size_t listed = tree_.listed.size();
    // The empty text is refused before List, so the tree records no new listing.
    EXPECT_TRUE(Scan(""));
    EXPECT_EQ(tree_.listed.size(), listed);
}

TEST_F(CookieScanTest, EveryProfilesFolderIsScannedEvenAfterOneRefuses) {
    // The map is ordered by SID, so alice, bob and carol are scanned in that order, and the empty
    // profile is skipped.
    const std::map<std::string, std::string> profiles = {
        {"S-1-5-21-1-1001", "C:\\Profiles\\alice"},
        {"S-1-5-21-1-1002", "C:\\Profiles\\bob"},
        {"S-1-5-21-1-1003", "C:\\Profiles\\carol\\"},  // trailing backslash
        {"S-1-5-21-1-1004", ""},                       // no folder: passed over
    };
    for (const char* user : {"alice", "bob", "carol"}) {
        const std::string folder = std::string("C:\\Profiles\\") + user + "\\cookies";
        tree_.AddFolder(folder);
        tree_.AddFile(folder + "\\" + user + "@tracker.example[1].txt");
        probe_.states[folder] = PathState::kPresent;
    }
    probe_.states["C:\\Profiles\\bob\\cookies"] = PathState::kAccessDenied;

    ScanReporter reporter(&events_, nullptr, detected_);
    FileScanner files(reporter, *database_, settings_, environment_, MultiByteText::SingleByte());
    // Bob's refusal makes the answer false, yet carol's folder is still scanned afterwards.
    EXPECT_FALSE(ScanProfileCookieFolders(profiles, probe_, tree_, reporter,
                                          MultiByteText::SingleByte(),
                                          [&](const std::string& path, std::string_view real_name) {
                                              files.CheckCookieFile(path, real_name);
                                          }));
    EXPECT_THAT(events_.Only({"PestDetected"}),
                ElementsAre("PestDetected 1003 Cookie \"tracker.example\" File "
                            "\"C:\\Profiles\\alice\\cookies\\alice@tracker.example[1].txt\"",
                            "PestDetected 1003 Cookie \"tracker.example\" File "
                            "\"C:\\Profiles\\carol\\cookies\\carol@tracker.example[1].txt\""));
    // Bob's folder is never listed. Carol's trailing backslash is stripped, so her pattern has a
    // single backslash.
    EXPECT_THAT(tree_.listed, ElementsAre("C:\\Profiles\\alice\\cookies\\*.txt",
                                          "C:\\Profiles\\carol\\cookies\\*.txt"));

    // With every folder readable the answer is true.
    probe_.states["C:\\Profiles\\bob\\cookies"] = PathState::kPresent;
    // Only the return value is checked here, and the no-op check reports nothing.
    EXPECT_TRUE(ScanProfileCookieFolders(profiles, probe_, tree_, reporter,
                                         MultiByteText::SingleByte(),
                                         [](const std::string&, std::string_view) {}));
}

}  // namespace
}  // namespace olvex
