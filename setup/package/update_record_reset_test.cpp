/*
 * Tests the last-update reset in two layers: the two text transforms as pure functions over tables
 * of cases, then ResetLastUpdateRecord on real files in a scratch folder. Each file test makes its
 * own ScratchDir and writes the records in binary, so line ends stay exactly as given. It runs the
 * reset on the folder path with a trailing "/" and reads the files back byte for byte. A link case
 * the file system cannot make is skipped with a printed reason rather than failed.
 */
#include "setup/package/update_record_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "testing/scratch_dir.h"

namespace olvex::setup::package {
namespace {

using testing::ScratchDir;

// Reads in binary so CR LF comes back untranslated; a file that cannot be opened yields an empty
// string.
std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next line reads it or runs the reset.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(UpdateRecordReset, TheUpdaterSettingsLoseOnlyTheTime) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The third case shows that a line holding the word is replaced whole: "x lastupdate = 7"
    // becomes "lastupdate=0", and the last line's missing end stays missing.
    const Case cases[] = {
        {"as the updater writes it", "updateproc=1\nlastupdate=1718000000\n",
         "updateproc=1\nlastupdate=0\n"},
        {"CR LF kept", "updateproc=2\r\nlastupdate=1718000000\r\n",
         "updateproc=2\r\nlastupdate=0\r\n"},
        {"any line naming the time, the last without an end", "lastupdate=5\nx lastupdate = 7",
         "lastupdate=0\nlastupdate=0"},
        {"no time: unchanged", "updateproc=3\n", "updateproc=3\n"},
        {"empty", "", ""},
        {"other lines stay", "proxy=1\nlastupdate=9\nupdateproc=1\n",
         "proxy=1\nlastupdate=0\nupdateproc=1\n"},
    };
    for (const Case& c : cases) {
        // The case name goes into the failure message so a failing row can be told apart.
        EXPECT_EQ(UpdaterSettingsWithoutLastUpdate(c.text), c.expected) << c.name;
    }
}

TEST(UpdateRecordReset, TheHistoryGetsAnEmptyFirstLineAboveTheOldDates) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Only an empty first line counts as already reset, whether it ends in CR LF or LF alone; a
    // missing end on the last line is not added.
    const Case cases[] = {
        {"one date", "6/12/2024-10:00:00 AM\r\n", "\r\n6/12/2024-10:00:00 AM\r\n"},
        {"several dates stay", "b\r\na\r\n", "\r\nb\r\na\r\n"},
        {"no line end", "a", "\r\na"},
        {"empty first line already", "\r\na\r\n", "\r\na\r\n"},
        {"empty first line, LF", "\na\n", "\na\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateHistoryWithoutLastUpdate(c.text), c.expected) << c.name;
    }
}

TEST(UpdateRecordReset, BothFilesOfTheDataFolderAreRewrittenAndNothingIsMade) {
    ScratchDir dir;
    // The trailing "/" is needed because the reset joins folder and file name with no separator of
    // its own.
    const std::string folder = dir.path().string() + "/";
    // With neither file present, both rewrites find them missing and report nothing; the checks
    // below confirm no file was created.
    EXPECT_EQ(ResetLastUpdateRecord(folder).outcome, ResetOutcome::kNothing);
    EXPECT_FALSE(std::filesystem::exists(dir.File("qzv5upd.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("qzupdateshistory.txt")));
    // A folder that does not exist is treated like a missing file, not as a failure.
    EXPECT_EQ(ResetLastUpdateRecord(folder + "missing/").outcome, ResetOutcome::kNothing);

    Write(dir.File("qzv5upd.ini"), "updateproc=1\nlastupdate=1718000000\n");
    Write(dir.File("qzupdateshistory.txt"), "6/12/2024-10:00:00 AM\r\n");
    EXPECT_EQ(ResetLastUpdateRecord(folder).outcome, ResetOutcome::kReset);
    EXPECT_EQ(Read(dir.File("qzv5upd.ini")), "updateproc=1\nlastupdate=0\n");
    EXPECT_EQ(Read(dir.File("qzupdateshistory.txt")), "\r\n6/12/2024-10:00:00 AM\r\n");
    // Done once: a second run finds nothing more to take back.
    EXPECT_EQ(ResetLastUpdateRecord(folder).outcome, ResetOutcome::kNothing);
}

TEST(UpdateRecordReset, AFileTooLargeForARecordIsLeftAsItIs) {
    ScratchDir dir;
    // 13 bytes plus 70 × 1024 = 71,693 bytes, above the 65,536-byte limit, so the read is refused
    // even though the text holds the word.
    const std::string big = "lastupdate=1\n" + std::string(70 * 1024, 'x');
    Write(dir.File("qzv5upd.ini"), big);
    const ResetResult result = ResetLastUpdateRecord(dir.path().string() + "/");
    EXPECT_EQ(result.outcome, ResetOutcome::kFailed);
    EXPECT_NE(result.error.find("qzv5upd.ini"), std::string::npos) << result.error;
    // The refused file is byte-for-byte as written.
    EXPECT_EQ(Read(dir.File("qzv5upd.ini")), big);
}

TEST(UpdateRecordReset, ARecordThatIsALinkOrHasASecondNameIsLeftAsItIs) {
    // The action runs with the machine's rights in a folder users may
    // write: a record that is another file's second name or a link to it
    // must change neither that file nor the record.
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* record;
        // A plain function pointer, so the case table can hold captureless lambdas.
        std::error_code (*link)(const fs::path& target, const fs::path& name);
    };
    const Case cases[] = {
        {"a hard link to the settings", "qzv5upd.ini",
         [](const fs::path& target, const fs::path& name) {
             std::error_code error;
             fs::create_hard_link(target, name, error);
             return error;
         }},
        {"a symbolic link as the history", "qzupdateshistory.txt",
         [](const fs::path& target, const fs::path& name) {
             std::error_code error;
             fs::create_symlink(target, name, error);
             return error;
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string other = dir.File("system.dat");
        const std::string text = "lastupdate=1718000000\r\n";
        Write(other, text);
        // The link is made from the record's name to system.dat; a nonzero error_code means this
        // file system could not make it.
        if (const std::error_code error = c.link(other, dir.File(c.record))) {
            // A file system without such links cannot have the record be one.
            std::cout << c.name << ": not made here (" << error.message() << ")\n";
            continue;
        }
        const ResetResult result = ResetLastUpdateRecord(dir.path().string() + "/");
        EXPECT_EQ(result.outcome, ResetOutcome::kFailed) << c.name;
        EXPECT_NE(result.error.find(c.record), std::string::npos) << c.name << ": " << result.error;
        EXPECT_EQ(Read(other), text) << c.name;
        // For the symbolic link this reads through the link, so both checks together show the
        // target untouched and the link not replaced by a new file.
        EXPECT_EQ(Read(dir.File(c.record)), text) << c.name;
        // Nothing was left behind beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << c.name;
    }
}

TEST(UpdateRecordReset, ARewriteLeavesNoFileBesideTheRecord) {
    // The new text is written beside the record and takes its name.
    ScratchDir dir;
    Write(dir.File("qzv5upd.ini"), "lastupdate=5\n");
    EXPECT_EQ(ResetLastUpdateRecord(dir.path().string() + "/").outcome, ResetOutcome::kReset);
    EXPECT_EQ(Read(dir.File("qzv5upd.ini")), "lastupdate=0\n");
    // One entry means the new text's file took the record's name rather than staying beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace olvex::setup::package
