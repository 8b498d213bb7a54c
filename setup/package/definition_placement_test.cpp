#include "setup/package/definition_placement.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"
#include "testing/scratch_dir.h"
#include "tools/publisher/definition_set.h"
#include "tools/publisher/definition_writer.h"

namespace olvex::setup::package {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using Set = std::array<std::vector<std::uint8_t>, 3>;

constexpr std::array<const char*, 3> kNames = {"qzinfo.dat", "qzfile.dat", "qzloc.dat"};

// Three sets a day apart in data version: the package carries the middle one.
constexpr std::int32_t kOlder = 4031509;
constexpr std::int32_t kPackage = 4040112;
constexpr std::int32_t kNewer = 4060110;

Set Publish(const std::string& block_line) {
    const std::string source = block_line +
                               "\npest 6101 \"Placement.Pest\" \"Adware\"\n"
                               "signature 6101 crc 0x61016101\n"
                               "file 6101 \"%WINDOWS%\\placement.exe\"\n";
    const auto parsed = tools::ParseDefinitionSource(source, ".", "placement.defs");
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    auto files = tools::BuildDefinitionFiles(parsed.set);
    EXPECT_TRUE(files.ok()) << files.error;
    return {files.pests, files.signatures, files.locations};
}

DefinitionSetBytes BytesOf(const Set& set) {
    return {set[0], set[1], set[2]};
}

class DefinitionPlacementTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        older_ = new Set(Publish("block 2004-03-15 09:40"));
        package_ = new Set(Publish("block 2004-04-01 12:00"));
        newer_ = new Set(Publish("block 2004-06-01 10:00"));
    }
    static void TearDownTestSuite() {
        delete older_;
        delete package_;
        delete newer_;
    }

    std::string Path(const std::string& name) const { return dir_.File(name); }
    void Install(const Set& set) const {
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(WriteWholeFile(Path(kNames[i]), set[i]), FileError::kNone);
    }
    // Which of the three sets is on disk: 0 older, 1 the package's, 2 newer,
    // -1 none of them whole.
    int OnDisk() const {
        const Set* sets[] = {older_, package_, newer_};
        for (int which = 0; which < 3; ++which) {
            bool all = true;
            for (std::size_t i = 0; i < kNames.size(); ++i)
                all = all && ReadWholeFile(Path(kNames[i])).bytes == (*sets[which])[i];
            if (all)
                return which;
        }
        return -1;
    }
    std::string Record() const {
        const FileBytes file = ReadWholeFile(Path("lfinfo.dat"));
        return std::string(file.bytes.begin(), file.bytes.end());
    }
    static std::string RecordOf(std::int32_t version, const std::string& before = "") {
        std::string text = before;
        for (const char* name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat"})
            text += std::string(name) + "\r\n" + std::to_string(version) + "\r\n";
        return text;
    }

    ScratchDir dir_;
    static Set* older_;
    static Set* package_;
    static Set* newer_;
};

Set* DefinitionPlacementTest::older_ = nullptr;
Set* DefinitionPlacementTest::package_ = nullptr;
Set* DefinitionPlacementTest::newer_ = nullptr;

// What is installed before the package runs, and what the package must
// leave: the set on disk and the version the update record gives it.
TEST_F(DefinitionPlacementTest, ThePackageSetGoesInOnlyWhereTheInstalledOneIsOlderOrBroken) {
    enum class Before { kNothing, kOlder, kSame, kNewer, kNewerBroken, kNewerPartial };
    struct Case {
        const char* name;
        Before before;
        PlacementAction action;
        int on_disk;
        std::int32_t recorded;
    };
    const Case cases[] = {
        {"a first install", Before::kNothing, PlacementAction::kPlaced, 1, kPackage},
        {"an older set", Before::kOlder, PlacementAction::kPlaced, 1, kPackage},
        {"the same set (a repair)", Before::kSame, PlacementAction::kKept, 1, kPackage},
        {"a newer set an update brought", Before::kNewer, PlacementAction::kKept, 2, kNewer},
        {"a newer set that does not load", Before::kNewerBroken, PlacementAction::kPlaced, 1,
         kPackage},
        {"a newer set missing a file", Before::kNewerPartial, PlacementAction::kPlaced, 1,
         kPackage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            fs::remove_all(entry.path());
        switch (c.before) {
            case Before::kNothing:
                break;
            case Before::kOlder:
                Install(*older_);
                break;
            case Before::kSame:
                Install(*package_);
                break;
            case Before::kNewer:
                Install(*newer_);
                break;
            case Before::kNewerBroken: {
                Set broken = *newer_;
                broken[1].back() ^= 0x40;  // a payload byte: the check value fails
                Install(broken);
                break;
            }
            case Before::kNewerPartial:
                Install(*newer_);
                RemoveFile(Path(kNames[2]));
                break;
        }
        const PlacementResult result = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
        EXPECT_EQ(result.action, c.action) << DescribePlacement(result);
        EXPECT_EQ(result.package_version, kPackage);
        EXPECT_EQ(OnDisk(), c.on_disk);
        EXPECT_EQ(result.recorded_version, c.recorded);
        EXPECT_EQ(Record(), RecordOf(c.recorded));
        EXPECT_FALSE(FileExists(Path(std::string(kReplaceJournalName))));
    }
}

// The record said the newer set while the older package set was on disk
// (what an upgrade used to leave): it is mended to the files, and the
// record's other entries stay as they were.
TEST_F(DefinitionPlacementTest, TheUpdateRecordDescribesTheFilesOnDisk) {
    Install(*older_);
    const std::string other = "c:\\program files\\x\\olvex.dll\r\n7\r\n";
    dir_.Write("lfinfo.dat", other + RecordOf(kNewer));
    const PlacementResult placed = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
    EXPECT_EQ(placed.action, PlacementAction::kPlaced);
    EXPECT_EQ(Record(), RecordOf(kPackage, other));

    Install(*newer_);
    dir_.Write("lfinfo.dat", RecordOf(kOlder, other));
    const PlacementResult kept = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
    EXPECT_EQ(kept.action, PlacementAction::kKept);
    EXPECT_EQ(kept.installed_version, kNewer);
    EXPECT_EQ(Record(), RecordOf(kNewer, other));
}

// An update cut short after its commit left the newer set staged: it is
// finished first, and so kept.
TEST_F(DefinitionPlacementTest, AnUpdateLeftHalfDoneIsFinishedBeforeTheSetsAreCompared) {
    Install(*older_);
    std::vector<ReplacementFile> staged;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        staged.push_back({std::string(kNames[i]), (*newer_)[i]});
    std::size_t steps = 0;
    // Stopped before its first rename, as a kill there would.
    ReplaceFileSet(dir_.path().string(), staged, {}, [&](ReplaceStep) { return steps++ < 5; });
    ASSERT_EQ(OnDisk(), 0);
    const PlacementResult result = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
    EXPECT_EQ(result.action, PlacementAction::kKept);
    EXPECT_EQ(OnDisk(), 2);
    EXPECT_EQ(Record(), RecordOf(kNewer));
}

// A set that cannot be written: an older installed set stays and is
// recorded as it is; with none that loads, the placement fails. A package
// whose own set does not load touches nothing.
TEST_F(DefinitionPlacementTest, WhatCannotBePlacedLeavesTheInstalledSet) {
    Install(*older_);
    fs::create_directories(Path(std::string(kNames[1]) + ".olxnew/in-the-way"));
    PlacementResult result = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
    EXPECT_EQ(result.action, PlacementAction::kKept);
    EXPECT_EQ(OnDisk(), 0);
    EXPECT_EQ(Record(), RecordOf(kOlder));
    EXPECT_NE(DescribePlacement(result).find("cannot be written"), std::string::npos)
        << DescribePlacement(result);

    RemoveFile(Path(kNames[0]));
    result = PlaceDefinitionSet(dir_.path().string(), BytesOf(*package_));
    EXPECT_EQ(result.action, PlacementAction::kFailed);
    EXPECT_FALSE(result.recorded_version.has_value());

    fs::remove_all(Path(std::string(kNames[1]) + ".olxnew"));
    Install(*older_);
    RemoveFile(Path("lfinfo.dat"));
    Set damaged = *package_;
    damaged[0].resize(100);
    result = PlaceDefinitionSet(dir_.path().string(), BytesOf(damaged));
    EXPECT_EQ(result.action, PlacementAction::kFailed);
    EXPECT_EQ(OnDisk(), 0);
    EXPECT_FALSE(FileExists(Path("lfinfo.dat")));
}

}  // namespace
}  // namespace olvex::setup::package
