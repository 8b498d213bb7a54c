#include "olvex/core/file_set_replace.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "olvex/core/dat_database.h"
#include "olvex/core/file_io.h"
#include "testing/scratch_dir.h"
#include "tools/publisher/definition_set.h"
#include "tools/publisher/definition_writer.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

constexpr std::array<const char*, 3> kNames = {"qzinfo.dat", "qzfile.dat", "qzloc.dat"};

constexpr const char* kOldSource = R"(block 2004-03-15 09:40
pest 5101 "Replace.Old" "Adware"
signature 5101 crc 0x51015101
file 5101 "%WINDOWS%\replace-old.exe"
)";
constexpr const char* kNewSource = R"(block 2004-04-01 12:00
pest 5102 "Replace.New" "Spyware"
pest 5103 "Replace.Newer" "Spyware"
signature 5102 crc 0x51025102
file 5102 "%WINDOWS%\replace-new.exe"
)";

std::array<std::vector<std::uint8_t>, 3> Build(const char* source) {
    const auto parsed = tools::ParseDefinitionSource(source, ".", "replace.defs");
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    auto files = tools::BuildDefinitionFiles(parsed.set);
    EXPECT_TRUE(files.ok()) << files.error;
    return {files.pests, files.signatures, files.locations};
}

std::vector<std::uint8_t> Read(const std::string& path) {
    return ReadWholeFile(path).bytes;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What a journal's reader wrote to the engine log.
struct LogLines {
    std::vector<std::pair<std::string, std::string>> entries;  // base folder, entry
    EngineLogWriter Writer() {
        return [this](const std::string& base, std::string_view entry) {
            entries.emplace_back(base, std::string(entry));
        };
    }
};

// The set lives in "core" of the scratch folder; what lies beside and above
// it is what no journal may reach.
class FileSetReplaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = Build(kOldSource);
        new_ = Build(kNewSource);
        fs::create_directories(Folder());
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(WriteWholeFile(Target(i), old_[i]), FileError::kNone);
    }

    std::string Folder() const { return dir_.File("core"); }
    std::string Target(std::size_t i) const { return InCore(kNames[i]); }
    std::string InCore(const std::string& name) const { return Folder() + kPathSeparator + name; }
    std::string Journal() const { return InCore(std::string(kReplaceJournalName)); }
    std::string Staged(std::size_t i) const { return Target(i) + std::string(kStagedFileSuffix); }

    std::vector<ReplacementFile> NewSet() const {
        std::vector<ReplacementFile> files;
        for (std::size_t i = 0; i < kNames.size(); ++i)
            files.push_back({kNames[i], new_[i]});
        return files;
    }

    // 0: the old set, 1: the new set, -1: a mix or something else.
    int WhichSet() const {
        int which = -2;
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            const auto bytes = Read(Target(i));
            const int file = bytes == old_[i] ? 0 : bytes == new_[i] ? 1 : -1;
            if (file < 0 || (which != -2 && which != file))
                return -1;
            which = file;
        }
        return which;
    }

    // The pest a load of the folder finds: 5101 for the old set, 5103 for
    // the new one, 0 when the load failed.
    int LoadedSet(LogLines* log = nullptr) const {
        CDatDatabase database(nullptr, MultiByteText::SingleByte(),
                              log ? log->Writer() : EngineLogWriter{});
        database.SetDatFolder(Folder());
        if (database.Load() != 0)
            return 0;
        return database.FindPest(5103) ? 5103 : database.FindPest(5101) ? 5101 : -1;
    }

    // Nothing of ours is left beside the files.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (!IsDefinitionSetFileName(name))
                names.push_back(name);
        }
        return names;
    }

    ScratchDir dir_;
    std::array<std::vector<std::uint8_t>, 3> old_;
    std::array<std::vector<std::uint8_t>, 3> new_;
};

// A kill before each step of the replacement, then the next load: the
// database always loads the whole old set or the whole new set, and the new
// one exactly when the kill came after the commit.
TEST_F(FileSetReplaceTest, AKillAtAnyStepLeavesTheOldOrTheNewSetForTheNextLoad) {
    std::vector<ReplaceStep> steps;
    ASSERT_EQ(ReplaceFileSet(Folder(), NewSet(), {},
                             [&](ReplaceStep step) {
                                 steps.push_back(step);
                                 return true;
                             })
                  .outcome,
              ReplaceOutcome::kReplaced);
    const std::vector<ReplaceStep> expected = {
        ReplaceStep::kJournalStaging, ReplaceStep::kStageFile,     ReplaceStep::kStageFile,
        ReplaceStep::kStageFile,      ReplaceStep::kJournalCommit, ReplaceStep::kRename,
        ReplaceStep::kRename,         ReplaceStep::kRename,        ReplaceStep::kJournalRemove};
    ASSERT_EQ(steps, expected);

    for (std::size_t stop = 0; stop <= steps.size(); ++stop) {
        SCOPED_TRACE("killed before step " + std::to_string(stop));
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(WriteWholeFile(Target(i), old_[i]), FileError::kNone);
        std::size_t taken = 0;
        ReplaceFileSet(Folder(), NewSet(), {}, [&](ReplaceStep) { return taken++ < stop; });
        // Killed past the commit, the files may be a mix until the next load.
        const bool committed = stop > 4;

        LogLines log;
        EXPECT_EQ(LoadedSet(&log), committed ? 5103 : 5101);
        EXPECT_EQ(WhichSet(), committed ? 1 : 0);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_TRUE(log.entries.empty());
    }
}

// The journal holds bare names only, and the set works the same from a
// folder written with a trailing separator or not.
TEST_F(FileSetReplaceTest, TheJournalNamesTheFilesByTheirBareNames) {
    std::string journal;
    ReplaceFileSet(Folder(), NewSet(), {}, [&](ReplaceStep step) {
        if (step == ReplaceStep::kRename && journal.empty()) {
            const auto bytes = Read(Journal());
            journal.assign(bytes.begin(), bytes.end());
        }
        return true;
    });
    EXPECT_EQ(journal,
              "commit\nqzinfo.dat.olxnew\nqzinfo.dat\nqzfile.dat.olxnew\nqzfile.dat\n"
              "qzloc.dat.olxnew\nqzloc.dat\n");
    EXPECT_EQ(WhichSet(), 1);
}

// A new file that cannot be written beside its target: nothing is replaced
// and nothing of the attempt stays.
TEST_F(FileSetReplaceTest, AFileThatCannotBeStagedChangesNothing) {
    fs::create_directories(Staged(2) + "/in-the-way");
    const auto result = ReplaceFileSet(Folder(), NewSet());
    EXPECT_EQ(result.outcome, ReplaceOutcome::kNotStaged);
    EXPECT_EQ(result.failed_path, Staged(2));
    EXPECT_EQ(WhichSet(), 0);
    EXPECT_FALSE(FileExists(Journal()));
    EXPECT_FALSE(FileExists(Staged(0)));
    EXPECT_FALSE(FileExists(Staged(1)));
}

// A target that cannot be renamed over (in use) keeps the committed journal:
// the files left are named, a new set is refused until it is done, and the
// next recovery completes the set.
TEST_F(FileSetReplaceTest, ATargetInUseLeavesTheRenamesForLater) {
    RemoveFile(Target(1));
    fs::create_directories(Target(1) + "/busy");
    const auto result = ReplaceFileSet(Folder(), NewSet());
    EXPECT_EQ(result.outcome, ReplaceOutcome::kRenamesPending);
    EXPECT_EQ(result.failed_path, Target(1));
    ASSERT_EQ(result.pending.size(), 1u);
    EXPECT_EQ(result.pending[0], std::make_pair(Staged(1), Target(1)));
    EXPECT_EQ(Read(Target(0)), new_[0]);
    EXPECT_EQ(Read(Target(2)), new_[2]);
    EXPECT_EQ(ReplaceFileSet(Folder(), NewSet()).outcome, ReplaceOutcome::kNotStaged);
    EXPECT_EQ(FinishInterruptedReplace(Folder()).outcome, RecoveryOutcome::kRenamesPending);

    fs::remove_all(Target(1));
    EXPECT_EQ(FinishInterruptedReplace(Folder()).outcome, RecoveryOutcome::kCompleted);
    EXPECT_EQ(WhichSet(), 1);
    EXPECT_TRUE(Leftovers().empty());
}

// Journals written by someone else: full paths (as an older engine wrote
// them), paths that climb out of the folder, a NUL that the file system cuts
// the name at, names of other files. Each is removed unobeyed with its
// reason logged; nothing outside the set's files changes and the old set
// loads.
TEST_F(FileSetReplaceTest, AHostileJournalIsRemovedUnobeyedAndItsReasonLogged) {
    const std::string documents = dir_.File("Documents");
    fs::create_directories(documents);
    const std::string thesis = documents + kPathSeparator + "thesis.doc";
    const std::string above = dir_.File("thesis.doc");
    std::vector<std::string> victims;
    for (const std::string& path : {thesis, above, InCore("victim.txt")}) {
        ASSERT_EQ(WriteWholeFile(path, Bytes("keep me")), FileError::kNone);
        ASSERT_EQ(WriteWholeFile(path + ".olxnew", Bytes("staged elsewhere")), FileError::kNone);
        victims.push_back(path);
        victims.push_back(path + ".olxnew");
    }
    // The new set staged beside the old one, as a real commit would leave it.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        ASSERT_EQ(WriteWholeFile(Staged(i), new_[i]), FileError::kNone);
    const std::string nul("\0", 1);
    const std::string up = std::string("..") + kPathSeparator;
    struct Case {
        std::string journal;
        std::string reason;
    };
    const std::vector<Case> cases = {
        // A full path is refused for its drive or separators, before its NUL.
        {"staging\n" + thesis + nul + "x.olxnew\n" + thesis + nul + "x\n", "line 3"},
        {"commit\n" + thesis + nul + "x.olxnew\n" + thesis + nul + "x\n", "line 3"},
        {"commit\nthesis.doc" + nul + "x.olxnew\nthesis.doc" + nul + "x\n", "holds a control"},
        {"commit\n" + thesis + ".olxnew\n" + thesis + "\n", "line 3"},
        {"commit\n" + up + "thesis.doc.olxnew\n" + up + "thesis.doc\n", "holds a folder part"},
        {"staging\n" + up + "thesis.doc.olxnew\n" + up + "thesis.doc\n", "holds a folder part"},
        {"commit\n" + up + "Documents" + kPathSeparator + "thesis.doc.olxnew\n" + up + "Documents" +
             kPathSeparator + "thesis.doc\n",
         "holds a folder part"},
        {"commit\n" + Staged(0) + "\n" + Target(0) + "\n", "line 3"},
        {"commit\nqzinfo.dat.olxnew\nqzinfo.dat\n...olxnew\n..\n", "ends with a dot"},
        {"commit\nC:thesis.doc.olxnew\nC:thesis.doc\n", "names a drive or a stream"},
        {"commit\nvictim.txt.olxnew\nqzinfo.dat\n", "is not the staged name of line 3"},
        {"staging\nqzinfo.dat\nqzinfo.dat\n", "is not the staged name of line 3"},
        {"commit\nvictim.txt.olxnew\nvictim.txt\n", "'victim.txt' is not a file of the definition"},
        {"commit\nlfinfo.dat.olxnew\nlfinfo.dat\n", "'lfinfo.dat' is not a file of the definition"},
        {"commit\nqzinfo.dat.olxnew\nqzinfo.dat\nQZSRIN~1.DAT.olxnew\nQZSRIN~1.DAT\n",
         "line 5 'QZSRIN~1.DAT' is not a file of the definition set"},
        {"rename\nqzinfo.dat.olxnew\nqzinfo.dat\n", "does not begin with"},
        {"commit\nqzinfo.dat.olxnew\nqzinfo.dat", "cut short"},
        {"commit\nqzinfo.dat.olxnew\n", "has no target"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journal);
        ASSERT_EQ(WriteWholeFile(Journal(), Bytes(c.journal)), FileError::kNone);
        LogLines log;
        EXPECT_EQ(LoadedSet(&log), 5101);
        EXPECT_FALSE(FileExists(Journal()));
        for (const auto& victim : victims)
            EXPECT_TRUE(FileExists(victim)) << victim;
        EXPECT_EQ(Read(thesis), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_EQ(WhichSet(), 0);
        for (std::size_t i = 0; i < kNames.size(); ++i)
            EXPECT_TRUE(FileExists(Staged(i)));
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].first, Folder());
        EXPECT_NE(log.entries[0].second.find("Event \"Replacement journal refused\" File \"" +
                                             LogPairValue(Journal()) + "\" Reason \""),
                  std::string::npos)
            << log.entries[0].second;
        EXPECT_NE(log.entries[0].second.find(c.reason), std::string::npos) << log.entries[0].second;
    }
    EXPECT_EQ(FinishInterruptedReplace(Folder()).outcome, RecoveryOutcome::kNothing);
}

// A committed set whose staged definition file would not load in its place
// (1,000 zero bytes, or a sound block file of another kind: a copy of
// "qzinfo.dat" staged as "qzfile.dat") is not installed: the old set stays
// and loads, and neither the staged copies nor the journal stay behind.
TEST_F(FileSetReplaceTest, ACommittedSetThatDoesNotLoadIsDroppedAndTheOldSetStays) {
    const std::vector<std::uint8_t> zeros(1000, 0);
    struct Case {
        std::size_t bad;
        std::vector<std::uint8_t> bytes;
        std::string what;
    };
    std::vector<Case> cases;
    for (std::size_t bad = 0; bad < kNames.size(); ++bad) {
        cases.push_back({bad, zeros, "zeros"});
        for (std::size_t other = 0; other < kNames.size(); ++other) {
            if (other != bad)
                cases.push_back({bad, new_[other], std::string("a new ") + kNames[other]});
        }
    }
    for (const auto& [bad, bytes, what] : cases) {
        SCOPED_TRACE(std::string(kNames[bad]) + " staged as " + what);
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(WriteWholeFile(Staged(i), i == bad ? bytes : new_[i]), FileError::kNone);
        ASSERT_EQ(
            WriteWholeFile(Journal(),
                           Bytes(FormatReplaceJournal({true, {kNames[0], kNames[1], kNames[2]}}))),
            FileError::kNone);
        LogLines log;
        EXPECT_EQ(LoadedSet(&log), 5101);
        EXPECT_EQ(WhichSet(), 0);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        ASSERT_EQ(log.entries.size(), 1u);
        // A qzloc.dat and the others differ by their blocks' date already.
        const std::string verdict =
            Staged(bad) + (what == "zeros" || (bad != 2 && what != "a new qzloc.dat")
                               ? " is corrupt."
                               : " is not compatible.");
        EXPECT_NE(log.entries[0].second.find(LogPairValue(verdict)), std::string::npos)
            << log.entries[0].second;
    }
    // A committed set that loads is still installed by the next load.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        ASSERT_EQ(WriteWholeFile(Staged(i), new_[i]), FileError::kNone);
    ASSERT_EQ(
        WriteWholeFile(Journal(),
                       Bytes(FormatReplaceJournal({true, {kNames[0], kNames[1], kNames[2]}}))),
        FileError::kNone);
    EXPECT_EQ(LoadedSet(), 5103);
    EXPECT_TRUE(Leftovers().empty());
}

// A program's first bytes: its header and the stub's text.
std::vector<std::uint8_t> ProgramBytes() {
    std::string bytes("MZ\x90\0\x03\0\0\0\x04\0\0\0\xFF\xFF\0\0", 16);
    bytes += std::string(48, '\0') + "This program cannot be run in DOS mode.\r\r\n$";
    bytes += std::string("PE\0\0\x64\x86", 6) + std::string(4000, '\x01');
    return {bytes.begin(), bytes.end()};
}

// Each file of the set takes its place only when it loads as its kind:
// the language file and the scripted remover's index as the definition
// files always did. A program staged under every name at once is refused
// with every file's reason; one file of another kind among sound ones keeps
// the whole set out; a sound set of all five goes in.
TEST_F(FileSetReplaceTest, EveryStagedFileMustLoadAsItsKind) {
    const std::string old_language = "[English]\r\nAdware_Risk=Medium\r\n";
    const std::string old_index = "5101=/old\r\n";
    ASSERT_EQ(WriteWholeFile(InCore("langv5.dat"), Bytes(old_language)), FileError::kNone);
    ASSERT_EQ(WriteWholeFile(InCore("qzsrindex.dat"), Bytes(old_index)), FileError::kNone);
    const std::string new_language = "[English]\r\nSpyware_Risk=High\r\n";
    const std::string new_index = "5102=/new\r\n";
    const std::vector<std::string> names = {"qzfile.dat", "qzinfo.dat", "qzloc.dat", "langv5.dat",
                                            "qzsrindex.dat"};
    // The sound new file of each name.
    const auto sound = [&](const std::string& name) -> std::vector<std::uint8_t> {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (name == kNames[i])
                return new_[i];
        }
        const std::string& text = name == "langv5.dat" ? new_language : new_index;
        return {text.begin(), text.end()};
    };
    const auto commit = [&](const std::map<std::string, std::vector<std::uint8_t>>& staged) {
        ReplaceJournal journal{true, {}};
        for (const auto& [name, bytes] : staged) {
            ASSERT_EQ(WriteWholeFile(InCore(name + ".olxnew"), bytes), FileError::kNone);
            journal.names.push_back(name);
        }
        ASSERT_EQ(WriteWholeFile(Journal(), Bytes(FormatReplaceJournal(journal))),
                  FileError::kNone);
    };
    const auto old_files_stay = [&] {
        EXPECT_EQ(WhichSet(), 0);
        EXPECT_EQ(Read(InCore("langv5.dat")),
                  std::vector<std::uint8_t>(old_language.begin(), old_language.end()));
        EXPECT_EQ(Read(InCore("qzsrindex.dat")),
                  std::vector<std::uint8_t>(old_index.begin(), old_index.end()));
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    };
    const std::string not_text = ": byte 3 is 0x00, which no text holds.";

    {
        SCOPED_TRACE("a program as every file");
        std::map<std::string, std::vector<std::uint8_t>> staged;
        for (const std::string& name : names)
            staged[name] = ProgramBytes();
        commit(staged);
        LogLines log;
        EXPECT_EQ(LoadedSet(&log), 5101);
        old_files_stay();
        ASSERT_EQ(log.entries.size(), 1u);
        const std::string& line = log.entries[0].second;
        EXPECT_NE(line.find("Event \"Replacement journal refused\""), std::string::npos) << line;
        for (const std::string& name : {"qzfile.dat", "qzinfo.dat", "qzloc.dat"})
            EXPECT_NE(line.find(LogPairValue(InCore(name + ".olxnew") + " format not recognized.")),
                      std::string::npos)
                << name << "\n"
                << line;
        EXPECT_NE(line.find(LogPairValue(InCore("langv5.dat.olxnew") + " is not a language file" +
                                         not_text)),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(LogPairValue(InCore("qzsrindex.dat.olxnew") +
                                         " is not the scripted remover's index" + not_text)),
                  std::string::npos)
            << line;
    }

    // One file of another kind among sound ones.
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {"langv5.dat", ProgramBytes(), "is not a language file" + not_text},
        {"qzsrindex.dat", ProgramBytes(), "is not the scripted remover's index" + not_text},
        {"langv5.dat", sound("qzsrindex.dat"),
         "is not a language file: no line opens a language's section"},
        {"qzsrindex.dat", sound("langv5.dat"),
         "is not the scripted remover's index: line 1 is no entry"},
        {"langv5.dat", new_[0], "is not a language file: byte "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " staged as " + c.reason);
        std::map<std::string, std::vector<std::uint8_t>> staged;
        for (const std::string& name : names)
            staged[name] = name == c.name ? c.bytes : sound(name);
        commit(staged);
        LogLines log;
        EXPECT_EQ(LoadedSet(&log), 5101);
        old_files_stay();
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(
            log.entries[0].second.find(LogPairValue(InCore(c.name + ".olxnew") + " " + c.reason)),
            std::string::npos)
            << log.entries[0].second;

        // The writer refuses the same set before it commits it.
        std::vector<ReplacementFile> files;
        for (const auto& [name, bytes] : staged)
            files.push_back({name, bytes});
        const auto result = ReplaceFileSet(Folder(), files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::kNotStaged);
        EXPECT_EQ(result.failed_path, InCore(c.name + ".olxnew"));
        EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
        old_files_stay();
    }
    // A sound set of all five goes in.
    std::vector<ReplacementFile> files;
    std::vector<std::vector<std::uint8_t>> contents;
    for (const std::string& name : names)
        contents.push_back(sound(name));
    for (std::size_t i = 0; i < names.size(); ++i)
        files.push_back({names[i], contents[i]});
    EXPECT_EQ(ReplaceFileSet(Folder(), files).outcome, ReplaceOutcome::kReplaced);
    EXPECT_EQ(WhichSet(), 1);
    EXPECT_EQ(Read(InCore("langv5.dat")), sound("langv5.dat"));
    EXPECT_EQ(Read(InCore("qzsrindex.dat")), sound("qzsrindex.dat"));
    EXPECT_TRUE(Leftovers().empty());
}

// The writer stages only what it could commit: names of its own folder,
// and definition files that load.
TEST_F(FileSetReplaceTest, TheWriterRefusesNamesOutsideItsFolderAndDefinitionsThatDoNotLoad) {
    const std::vector<std::uint8_t> text = {'n', 'e', 'w'};
    const std::string up = std::string("..") + kPathSeparator;
    for (const std::string& name :
         {up + "thesis.doc", Target(0), std::string("CON"), std::string("olxswap.lst"),
          std::string("x."), std::string("lfinfo.dat"), std::string("victim.txt")}) {
        SCOPED_TRACE(name);
        const std::vector<ReplacementFile> files = {{"langv5.dat", text}, {name, text}};
        const auto result = ReplaceFileSet(Folder(), files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::kNotStaged);
        EXPECT_NE(result.reason.find("not a file of " + Folder()), std::string::npos)
            << result.reason;
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
        EXPECT_FALSE(FileExists(dir_.File("thesis.doc")));
    }
    const std::vector<std::uint8_t> zeros(1000, 0);
    for (const auto& bytes : {zeros, new_[0]}) {
        auto files = NewSet();
        files[1].bytes = bytes;  // qzfile.dat: zeros, then a qzinfo.dat
        const auto result = ReplaceFileSet(Folder(), files);
        EXPECT_EQ(result.outcome, ReplaceOutcome::kNotStaged);
        EXPECT_EQ(result.failed_path, Staged(1));
        EXPECT_EQ(result.reason, Staged(1) + " is corrupt.");
        EXPECT_EQ(WhichSet(), 0);
        EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    }
}

// Files of the folder outside the definition set are replaced one by one,
// without a journal: staged beside the target and renamed over it, or left
// waiting when the target cannot be renamed over.
TEST_F(FileSetReplaceTest, AFileOutsideTheSetIsReplacedAloneWithoutAJournal) {
    const std::vector<std::uint8_t> text = {'n', 'e', 'w'};
    ASSERT_EQ(WriteWholeFile(InCore("notes.txt"), Bytes("old")), FileError::kNone);
    auto result = ReplaceSingleFile(Folder(), {"notes.txt", text});
    EXPECT_EQ(result.outcome, ReplaceOutcome::kReplaced);
    EXPECT_EQ(Read(InCore("notes.txt")), text);
    EXPECT_FALSE(FileExists(Journal()));
    EXPECT_FALSE(FileExists(InCore("notes.txt.olxnew")));

    fs::create_directories(InCore("busy.txt") + "/in-use");
    result = ReplaceSingleFile(Folder(), {"busy.txt", text});
    EXPECT_EQ(result.outcome, ReplaceOutcome::kRenamesPending);
    ASSERT_EQ(result.pending.size(), 1u);
    EXPECT_EQ(result.pending[0], std::make_pair(InCore("busy.txt.olxnew"), InCore("busy.txt")));
    EXPECT_EQ(Read(InCore("busy.txt.olxnew")), text);
    EXPECT_FALSE(FileExists(Journal()));

    const std::string up = std::string("..") + kPathSeparator;
    for (const std::string& name : {up + "thesis.doc", std::string("olxswap.lst"),
                                    std::string("nul.txt"), std::string("x.")}) {
        SCOPED_TRACE(name);
        result = ReplaceSingleFile(Folder(), {name, text});
        EXPECT_EQ(result.outcome, ReplaceOutcome::kNotStaged);
        EXPECT_NE(result.reason.find("not a file of " + Folder()), std::string::npos)
            << result.reason;
        EXPECT_FALSE(FileExists(dir_.File("thesis.doc")));
        EXPECT_FALSE(FileExists(Journal()));
    }
    EXPECT_EQ(WhichSet(), 0);
}

// The reader's rules, line by line, on the bytes alone.
TEST(ReplaceJournalText, RefusesEveryLineThatIsNotABareNameOfItsFolder) {
    const std::string nul("\0", 1);
    struct Case {
        std::string text;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "empty or cut short"},
        {"commit", "empty or cut short"},
        {"commit\nqzinfo.dat.olxnew\nqzinfo.dat", "empty or cut short"},
        {"Commit\n", "does not begin with"},
        {"commit \n", "does not begin with"},
        {"commit\nqzinfo.dat.olxnew\n", "has no target"},
        {"commit\n.olxnew\n\n", "line 3 '' is empty"},
        {"commit\nthesis.doc" + nul + "x.olxnew\nthesis.doc" + nul + "x\n",
         "line 3 'thesis.doc?x' holds a control character"},
        {"commit\nqz\rinfo.dat.olxnew\nqz\rinfo.dat\n", "holds a control character"},
        {"commit\nqz\tinfo.dat.olxnew\nqz\tinfo.dat\n", "holds a control character"},
        {"commit\n..\\x.olxnew\n..\\x\n", "line 3 '..\\x' holds a folder part"},
        {"commit\n../x.olxnew\n../x\n", "holds a folder part"},
        {"commit\nC:\\x.olxnew\nC:\\x\n", "names a drive"},
        {"commit\n\\\\server\\share\\x.olxnew\n\\\\server\\share\\x\n", "holds a folder part"},
        {"commit\nC:x.olxnew\nC:x\n", "names a drive or a stream"},
        {"commit\nqzinfo.dat:s.olxnew\nqzinfo.dat:s\n", "names a drive or a stream"},
        {"commit\n..olxnew\n.\n", "ends with a dot"},
        {"commit\n...olxnew\n..\n", "ends with a dot"},
        {"commit\nqzinfo.dat..olxnew\nqzinfo.dat.\n", "ends with a dot"},
        {"commit\nqzinfo.dat .olxnew\nqzinfo.dat \n", "ends with a dot or a blank"},
        {"commit\nCON.olxnew\nCON\n", "names a device"},
        {"commit\nnul.txt.olxnew\nnul.txt\n", "names a device"},
        {"commit\nLPT1.dat.olxnew\nLPT1.dat\n", "names a device"},
        {"commit\nx*.olxnew\nx*\n", "holds a character no file name has"},
        {"commit\nolxswap.lst.olxnew\nOLXSWAP.LST\n", "is the journal's own name"},
        {"commit\nlfinfo.dat.olxnew\nlfinfo.dat\n", "line 3 'lfinfo.dat' is not a file of the"},
        {"commit\nolvex.dll.olxnew\nolvex.dll\n", "is not a file of the definition set"},
        {"commit\nqzfile.dat.bak.olxnew\nqzfile.dat.bak\n", "is not a file of the definition"},
        {"commit\nqzsrin~1.dat.olxnew\nqzsrin~1.dat\n", "is not a file of the definition set"},
        {"commit\n" + std::string(250, 'a') + ".olxnew\n" + std::string(250, 'a') + "\n",
         "is too long to be staged"},
        {"commit\nqzinfo.dat\nqzinfo.dat\n",
         "line 2 'qzinfo.dat' is not the staged name of line 3"},
        {"commit\nqzinfo.dat.old\nqzinfo.dat\n", "is not the staged name"},
        {"commit\nQZINFO.DAT.olxnew\nqzinfo.dat\n", "is not the staged name"},
        {"commit\nqzinfo.dat.OLXNEW\nqzinfo.dat\n", "is not the staged name"},
        {"commit\nqzinfo.dat.olxnew\nqzinfo.dat\nqzfile.dat.olxnew\n..\\qzfile.dat\n", "line 5"},
        {"commit\n" + std::string(kMaxReplaceJournalBytes, 'a') + "\n", "larger than a journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto parse = ParseReplaceJournal(Bytes(c.text));
        EXPECT_FALSE(parse.journal);
        EXPECT_NE(parse.refusal.find(c.reason), std::string::npos) << parse.refusal;
    }
}

TEST(ReplaceJournalText, ReadsBackWhatTheWriterWrites) {
    const std::vector<ReplaceJournal> journals = {
        {false, {}},
        {true, {"qzinfo.dat", "qzfile.dat", "qzloc.dat"}},
        {false, {"langv5.dat", "QZSRINDEX.DAT", "qzloc.dat"}},
    };
    for (const auto& journal : journals) {
        const std::string text = FormatReplaceJournal(journal);
        const auto parse = ParseReplaceJournal(Bytes(text));
        ASSERT_TRUE(parse.journal) << parse.refusal;
        EXPECT_EQ(*parse.journal, journal);
    }
    // Lines ended by CR LF, as an editor may leave them, read the same.
    const auto crlf = ParseReplaceJournal(Bytes("commit\r\nqzloc.dat.olxnew\r\nqzloc.dat\r\n"));
    ASSERT_TRUE(crlf.journal) << crlf.refusal;
    EXPECT_EQ(*crlf.journal, (ReplaceJournal{true, {"qzloc.dat"}}));
}

}  // namespace
}  // namespace olvex
