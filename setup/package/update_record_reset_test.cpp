#include "setup/package/update_record_reset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/scratch_dir.h"

namespace olvex::setup::package {
namespace {

using testing::ScratchDir;

std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(UpdateRecordReset, TheUpdaterSettingsLoseOnlyTheTime) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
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
        EXPECT_EQ(UpdaterSettingsWithoutLastUpdate(c.text), c.expected) << c.name;
    }
}

TEST(UpdateRecordReset, TheHistoryGetsAnEmptyFirstLineAboveTheOldDates) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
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
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(ResetLastUpdateRecord(folder).outcome, ResetOutcome::kNothing);
    EXPECT_FALSE(std::filesystem::exists(dir.File("qzv5upd.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("qzupdateshistory.txt")));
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
    const std::string big = "lastupdate=1\n" + std::string(70 * 1024, 'x');
    Write(dir.File("qzv5upd.ini"), big);
    const ResetResult result = ResetLastUpdateRecord(dir.path().string() + "/");
    EXPECT_EQ(result.outcome, ResetOutcome::kFailed);
    EXPECT_NE(result.error.find("qzv5upd.ini"), std::string::npos) << result.error;
    EXPECT_EQ(Read(dir.File("qzv5upd.ini")), big);
}

}  // namespace
}  // namespace olvex::setup::package
