/*
 * Tests the delta apply end to end on real definition files. SetUp encodes one source of three
 * blocks for each of the three definition kinds. It installs block one alone as each "qz*.dat",
 * keeps blocks two and three as that file's delta packages, and keeps the whole three-block file
 * as the expected result. Each test then hands ApplyDefinitionDeltas a set built by FullSet and
 * checks the files on disk, the result and whether the delta files remain.
 */
#include "olvex/update/definition_delta_apply.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"
#include "testing/scratch_dir.h"
#include "tools/publisher/definition_writer.h"

namespace olvex {
namespace {

using olvex::testing::ReadFileBytes;
using olvex::testing::ScratchDir;
using tools::DefinitionFileKind;

// Three blocks: the first becomes the installed base, the second and third the two deltas of each
// file.
constexpr const char* kSource = R"(block 2004-03-15 09:40
pest 1 "Delta.One" "Adware"
signature 1 crc 0x11111111
key 1 "HKEY_CURRENT_USER\Software\DeltaTest" value "v" data "d"
block 2004-04-01 12:00
pest 2 "Delta.Two" "Spyware"
file 2 "%WINDOWS%\two.exe"
block 2004-04-02 13:00
pest 3 "Delta.Three" "Dialer"
signature 3 crc 0x33333333
)";

// Indexed in parallel with kStems, in the order of kDeltaTargetNames, so f names the same
// definition file in every array.
constexpr DefinitionFileKind kKinds[] = {
    DefinitionFileKind::kSignatures, DefinitionFileKind::kPests, DefinitionFileKind::kLocations};
constexpr const char* kStems[] = {"qzfile", "qzinfo", "qzloc"};

// The base files installed, the packages of blocks 1 and 2, and the whole
// files they must add up to.
class DeltaApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto source = tools::ParseDefinitionSource(kSource, ".", "delta.defs");
        ASSERT_TRUE(source.ok()) << source.error;
        for (std::size_t f = 0; f < 3; ++f) {
            std::string error;
            const auto payloads = tools::EncodePayloads(source.set, kKinds[f], error);
            ASSERT_TRUE(payloads) << error;
            const auto whole = tools::BuildBlockFile(*payloads, kKinds[f]);
            // The base holds only block 0; whole_ holds all three, which is what base plus both
            // packages must equal byte for byte.
            const auto base = tools::BuildBlockFile(std::span(*payloads).first(1), kKinds[f]);
            whole_[f] = whole.bytes;
            targets_[f] = dir_.Write(std::string(kStems[f]) + ".dat", base.bytes);
            // packages_[f][0] holds source block 1 and packages_[f][1] holds source block 2, each
            // built as a one-block file of kind f.
            for (std::size_t block = 1; block <= 2; ++block)
                packages_[f][block - 1] =
                    tools::BuildBlockFile(std::span(*payloads).subspan(block, 1), kKinds[f]).bytes;
        }
        // Read back after every write, so ExpectUnchanged compares against the exact bytes on
        // disk.
        for (std::size_t f = 0; f < 3; ++f)
            base_[f] = ReadFileBytes(targets_[f]);
    }

    // A downloaded delta of one file and block, under a name carrying target.
    DeltaFileRef Package(std::size_t file, std::size_t block, const std::string& target,
                         const std::vector<std::uint8_t>* bytes = nullptr) {
        // For example file 0 with target "1000" gives "qzfile1000.qzu".
        const std::string name = std::string(kStems[file]) + target + ".qzu";
        // The file on disk gets a longer name than file_name, so the stored path does not end in
        // the delta's name. bytes, when given, replaces the real package content.
        const auto path =
            dir_.Write("temp/" + name + ".9.3.qzu", bytes ? *bytes : packages_[file][block]);
        return {name, path};
    }
    std::vector<DeltaFileRef> FullSet() {
        std::vector<DeltaFileRef> set;
        for (std::size_t f = 0; f < 3; ++f) {
            // Indices 0 to 5 are qzfile 1000, qzfile 999, qzinfo 1000, qzinfo 999, qzloc 1000,
            // qzloc 999. The later package carries the larger target, so numeric order restores
            // block order.
            set.push_back(Package(f, 1, "1000"));  // listed newest first on purpose
            set.push_back(Package(f, 0, "999"));
        }
        return set;
    }
    void ExpectUnchanged(const std::vector<DeltaFileRef>& deltas, const std::string& label) {
        for (std::size_t f = 0; f < 3; ++f)
            EXPECT_EQ(ReadFileBytes(targets_[f]), base_[f]) << label << " " << kStems[f];
        for (const auto& delta : deltas) {
            // Paths containing "missing" were never written, so there is nothing to find.
            if (delta.path.find("missing") == std::string::npos) {
                EXPECT_TRUE(FileExists(delta.path)) << label << " " << delta.file_name;
            }
        }
    }

    ScratchDir dir_;
    std::array<std::string, 3> targets_;
    std::array<std::vector<std::uint8_t>, 3> base_, whole_;
    std::array<std::array<std::vector<std::uint8_t>, 2>, 3> packages_;
};

TEST_F(DeltaApplyTest, AppendsEveryFileInNumericTargetOrder) {
    // "1000" sorts before "999" as text: only numeric order gives the files.
    const auto deltas = FullSet();
    const auto result = ApplyDefinitionDeltas(deltas, dir_.path().string());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.applied, 6u);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(ReadFileBytes(targets_[f]), whole_[f]) << kStems[f];
        EXPECT_TRUE(ReadBlockFile(targets_[f]).ok()) << kStems[f];
    }
    EXPECT_EQ(ReadHeaderTotals(dir_.path().string()).data_version, 4040213);
    for (const auto& delta : deltas)
        EXPECT_FALSE(FileExists(delta.path)) << delta.file_name;
}

TEST_F(DeltaApplyTest, AFailedSetChangesNothing) {
    // A copy of the qzinfo package for block 2, with one bit toggled three bytes from its end so
    // that block no longer checks.
    std::vector<std::uint8_t> flipped = packages_[1][1];
    flipped[flipped.size() - 3] ^= 0x10;
    const std::vector<std::uint8_t> empty;
    const struct {
        const char* name;
        std::function<std::vector<DeltaFileRef>()> deltas;
        std::string error;
    } cases[] = {
        {"five files",
         [&] {
             auto s = FullSet();
             // Dropping qzloc 999 leaves 2, 2 and 1 deltas, five in all, which is not a multiple
             // of three.
             s.pop_back();
             return s;
         },
         "Missing delta files."},
        {"a qzloc delta missing among six",
         [&] {
             auto s = FullSet();
             // qzloc 999 becomes a third qzinfo delta: six in all, but 2, 3 and 1 per file.
             s.back() = Package(1, 0, "998");
             return s;
         },
         "Missing delta files."},
        {"targets that do not line up",
         [&] {
             auto s = FullSet();
             // Counts stay at two each, but sorted qzloc targets are 997 and 1000 against 999 and
             // 1000 for the others.
             s[5] = Package(2, 0, "997");
             return s;
         },
         "Missing delta files."},
        {"a name with no stem",
         [&] {
             auto s = FullSet();
             s[0].file_name = "other1000.qzu";
             return s;
         },
         "Could not apply deltas."},
        {"a package that cannot be read",
         [&] {
             auto s = FullSet();
             // qzinfo 1000 now points at a file that was never written.
             s[2].path = dir_.File("missing.qzu");
             return s;
         },
         "Could not open delta file."},
        {"a spoilt block",
         [&] {
             auto s = FullSet();
             s[2] = Package(1, 1, "1000", &flipped);
             return s;
         },
         " is corrupt."},
        {"an empty package",
         [&] {
             auto s = FullSet();
             s[4] = Package(2, 1, "1000", &empty);
             return s;
         },
         " is corrupt."},
        {"a locations block as the pests delta",
         [&] {
             auto s = FullSet();
             // qzinfo 999 carries the qzloc block, which is whole and valid but of the wrong kind.
             s[3] = Package(1, 0, "999", &packages_[2][0]);
             return s;
         },
         " is not compatible."},
    };
    for (const auto& c : cases) {
        const auto deltas = c.deltas();
        const auto result = ApplyDefinitionDeltas(deltas, dir_.path().string());
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.applied, 0u) << c.name;
        // The block reader's verdicts are matched by their endings only, since they start with the
        // delta's name.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
        ExpectUnchanged(deltas, c.name);
    }
}

TEST_F(DeltaApplyTest, MissingDefinitionFileChangesNothing) {
    const auto deltas = FullSet();
    // Only qzloc.dat is removed, so the first two files could be opened; they must still hold
    // their base bytes.
    std::filesystem::remove(targets_[2]);
    const auto result = ApplyDefinitionDeltas(deltas, dir_.path().string());
    EXPECT_EQ(result.error, "Could not open dat file.");
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_EQ(ReadFileBytes(targets_[f]), base_[f]);
    EXPECT_FALSE(FileExists(targets_[2]));
}

#ifdef _WIN32
TEST_F(DeltaApplyTest, AFileInUseIsReplacedWithTheRestOfItsSetOnceItIsFree) {
    // The last file cannot be renamed over while a reader holds it: the set
    // is committed, and its last rename waits for the next load or apply.
    // No reader ever sees the old last file beside the new others once the
    // set is finished.
    const auto deltas = FullSet();
    {
        // An open reader keeps qzloc.dat from being renamed over while the apply runs.
        InputFile reader;
        ASSERT_TRUE(reader.Open(targets_[2]));
        const auto result = ApplyDefinitionDeltas(deltas, dir_.path().string());
        ASSERT_TRUE(result.ok) << result.error;
        // The apply reports success while qzloc.dat still holds the base bytes until the pending
        // rename is finished.
        EXPECT_EQ(ReadFileBytes(targets_[2]), base_[2]);
    }
    // The reader is closed by now, so the journaled replacement can finish and bring qzloc.dat in
    // line with the other two files.
    EXPECT_EQ(FinishInterruptedReplace(dir_.path().string()).outcome, RecoveryOutcome::kCompleted);
    for (std::size_t f = 0; f < 3; ++f)
        EXPECT_EQ(ReadFileBytes(targets_[f]), whole_[f]) << kStems[f];
    for (const auto& delta : deltas)
        EXPECT_FALSE(FileExists(delta.path)) << delta.file_name;
}
#endif

TEST(DeltaTarget, DigitsBeforeTheExtension) {
    EXPECT_EQ(DeltaTargetOf("qzfile4040213.qzu"), 4040213u);
    EXPECT_EQ(DeltaTargetOf("qzloc1000"), 1000u);
    // A name without digits before the extension has no target.
    EXPECT_EQ(DeltaTargetOf("qzinfo.qzu"), 0u);
    // Too many digits to fit give the largest signed 64-bit value instead of wrapping.
    EXPECT_EQ(DeltaTargetOf("qzinfo99999999999999999999999.qzu"), 9223372036854775807u);
}

}  // namespace
}  // namespace olvex
