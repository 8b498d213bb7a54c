#include "olvex/core/linked_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"
#include "testing/scratch_dir.h"
#include "tools/publisher/definition_set.h"
#include "tools/publisher/definition_writer.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The fixture's folder (linked_files.sh), as this system names it: Wine
// shows the build's Unix paths on a drive of their own.
std::string LinkedFiles(std::string_view name) {
    std::string path = std::string(OLVEX_LINKED_FILES_DIR) + "/" + std::string(name);
#ifdef _WIN32
    char root[64] = {};
    const std::string drive =
        GetEnvironmentVariableA("OLVEX_UNIX_ROOT", root, sizeof(root)) > 0 ? root : "Z:";
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    path = drive + path;
#endif
    return path;
}

std::string Text(const std::string& path) {
    const FileBytes file = ReadWholeFile(path);
    return {file.bytes.begin(), file.bytes.end()};
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A second name made for a file; false (with a word why) where this system
// makes none or tells no file's count of names, so that a second name
// cannot be told from a first one there.
bool MakeSecondName(const std::string& file, const std::string& name) {
    std::error_code error;
    fs::create_hard_link(file, name, error);
    if (error) {
        std::cout << "no second name made here: " << error.message() << "\n";
        return false;
    }
    if (UnlinkedPath(file)) {
        std::cout << "this system tells no file's count of names\n";
        fs::remove(name, error);
        return false;
    }
    return true;
}

// What the rule takes and what it refuses: a plain file, a plain folder and
// a name not there yet are the product's own; a symbolic link to a file or
// to a folder, and a second name of a user's file, are not, and looking
// changes nothing.
TEST(LinkedFile, ALinkOrASecondNameIsRefusedAndPlainPathsTaken) {
    ScratchDir dir;
    const std::string plain = dir.Write("plain.txt", "plain");
    for (const std::string& path :
         {plain, dir.path().string(), dir.File("missing.txt"), dir.File("missing\\inside.txt")}) {
        const auto verdict = UnlinkedPath(path);
        ASSERT_TRUE(verdict) << path << ": " << verdict.reason();
        EXPECT_EQ(*verdict, path);
    }

    const std::string secret = LinkedFiles("mine/secret.txt");
    ASSERT_EQ(WriteWholeFile(secret, Bytes("a user's secret")), FileError::kNone);
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
    // Wine shows this one as the file itself; the handle's final name
    // tells it.
#ifdef _WIN32
        {"a symbolic link to a file", LinkedFiles("own/file-link"), "leads to another file"},
#else
        {"a symbolic link to a file", LinkedFiles("own/file-link"),
         "is a symbolic link or a junction"},
#endif
        {"a symbolic link to a folder", LinkedFiles("own/folder-link"),
         "is a symbolic link or a junction"},
    };
    // Of a file of its own: the link above leads to a file with one name.
    const std::string other = LinkedFiles("mine/other.txt");
    ASSERT_EQ(WriteWholeFile(other, Bytes("a user's other file")), FileError::kNone);
    if (MakeSecondName(other, LinkedFiles("own/second.txt")))
        cases.push_back({"a second name of a file", LinkedFiles("own/second.txt"),
                         "is a second name of another file (a hard link)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto verdict = UnlinkedPath(c.path);
        ASSERT_FALSE(verdict);
        EXPECT_EQ(verdict.reason(), c.reason);
    }
    EXPECT_EQ(Text(secret), "a user's secret");
    EXPECT_EQ(Text(other), "a user's other file");
}

constexpr const char* kSource = R"(block 2004-03-15 09:40
pest 5101 "Linked.Old" "Adware"
signature 5101 crc 0x51015101
file 5101 "%WINDOWS%\linked-old.exe"
)";
constexpr const char* kUsersSource = R"(block 2004-04-01 12:00
pest 5102 "Linked.Users" "Spyware"
signature 5102 crc 0x51025102
file 5102 "%WINDOWS%\linked-users.exe"
)";
constexpr std::array<const char*, 3> kNames = {"qzinfo.dat", "qzfile.dat", "qzloc.dat"};

std::array<std::vector<std::uint8_t>, 3> Build(const char* source) {
    const auto parsed = tools::ParseDefinitionSource(source, ".", "linked.defs");
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    auto files = tools::BuildDefinitionFiles(parsed.set);
    EXPECT_TRUE(files.ok()) << files.error;
    return {files.pests, files.signatures, files.locations};
}

// A staged file of the update journal that is a link, of either kind, to a
// user's file (one that would even load as its kind): a committed journal
// that names it is refused with a line and the old set stays; a set staged
// over it writes nothing through it and says why. The user's file stays
// where it was, as it was.
TEST(LinkedFile, AStagedFileThatIsALinkIsNeverTaken) {
    const auto old_set = Build(kSource);
    const auto users = Build(kUsersSource);
    const std::string users_file = LinkedFiles("mine/qzinfo.dat");
    ASSERT_EQ(WriteWholeFile(users_file, users[0]), FileError::kNone);
    struct Case {
        std::string what;
        std::string folder;  // the set's folder; its staged qzinfo.dat is the link
        std::string users;   // the user's file the link leads to
    };
    std::vector<Case> journals, stagings;
    for (const char* folder : {"core", "core-stage"}) {
        (folder == std::string("core") ? journals : stagings)
            .push_back({"a symbolic link", LinkedFiles(folder), users_file});
    }
    for (const char* folder : {"hard-core", "hard-core-stage"}) {
        const std::string path = LinkedFiles(folder);
        fs::create_directories(path);
        if (MakeSecondName(users_file, InFolder(path, "qzinfo.dat.olxnew")))
            (folder == std::string("hard-core") ? journals : stagings)
                .push_back({"a second name", path, users_file});
    }
    const auto write_old_set = [&](const std::string& folder) {
        for (std::size_t i = 0; i < kNames.size(); ++i)
            ASSERT_EQ(WriteWholeFile(InFolder(folder, kNames[i]), old_set[i]), FileError::kNone);
    };
    for (const Case& c : journals) {
        SCOPED_TRACE("a journal naming " + c.what);
        write_old_set(c.folder);
        for (std::size_t i = 1; i < kNames.size(); ++i)
            ASSERT_EQ(
                WriteWholeFile(InFolder(c.folder, std::string(kNames[i]) + ".olxnew"), users[i]),
                FileError::kNone);
        const std::string journal =
            "commit\nqzinfo.dat.olxnew\nqzinfo.dat\n"
            "qzfile.dat.olxnew\nqzfile.dat\nqzloc.dat.olxnew\nqzloc.dat\n";
        ASSERT_EQ(WriteWholeFile(ReplaceJournalIn(c.folder), Bytes(journal)), FileError::kNone);
        std::vector<std::string> lines;
        const EngineLogWriter log = [&](const std::string&, std::string_view line) {
            lines.emplace_back(line);
        };
        const RecoveryReport report = FinishInterruptedReplace(c.folder, log);
        EXPECT_EQ(report.outcome, RecoveryOutcome::kStagedSetRefused);
        EXPECT_NE(report.reason.find("qzinfo.dat.olxnew\" is refused: it "), std::string::npos)
            << report.reason;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Replacement journal refused"), std::string::npos) << lines[0];
        for (std::size_t i = 0; i < kNames.size(); ++i)
            EXPECT_EQ(ReadWholeFile(InFolder(c.folder, kNames[i])).bytes, old_set[i]) << kNames[i];
        EXPECT_EQ(ReadWholeFile(c.users).bytes, users[0]);
        // The link is left where it is: removing it could remove the user's
        // file (Wine deletes what a link to a file leads to).
        EXPECT_TRUE(fs::exists(fs::symlink_status(InFolder(c.folder, "qzinfo.dat.olxnew"))));
    }
    for (const Case& c : stagings) {
        SCOPED_TRACE("a set staged over " + c.what);
        write_old_set(c.folder);
        std::vector<ReplacementFile> files;
        for (std::size_t i = 0; i < kNames.size(); ++i)
            files.push_back({kNames[i], old_set[i]});
        const ReplaceSetResult replaced = ReplaceFileSet(c.folder, files);
        EXPECT_EQ(replaced.outcome, ReplaceOutcome::kNotStaged);
        EXPECT_EQ(replaced.failed_path, InFolder(c.folder, "qzinfo.dat.olxnew"));
        EXPECT_NE(replaced.reason.find("\" is refused: it "), std::string::npos) << replaced.reason;
        EXPECT_EQ(ReadWholeFile(c.users).bytes, users[0]);
        EXPECT_FALSE(fs::exists(ReplaceJournalIn(c.folder)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(InFolder(c.folder, "qzinfo.dat.olxnew"))));
    }
    EXPECT_EQ(ReadWholeFile(users_file).bytes, users[0]);
    EXPECT_TRUE(fs::exists(users_file));
}

// A set's folder that is a link ("core" made a link to a user's folder):
// no journal found there is obeyed and no set is staged there; the user's
// files stay as they were, and the refusal says why.
TEST(LinkedFile, NoSetIsReplacedOrRecoveredInAFolderThatIsALink) {
    const auto users = Build(kUsersSource);
    const std::string mine = LinkedFiles("mine/set");
    const std::string link = LinkedFiles("own/set-link");
    ASSERT_EQ(WriteWholeFile(InFolder(mine, "qzinfo.dat.olxnew"), users[0]), FileError::kNone);
    const std::string journal = "commit\nqzinfo.dat.olxnew\nqzinfo.dat\n";
    ASSERT_EQ(WriteWholeFile(ReplaceJournalIn(mine), Bytes(journal)), FileError::kNone);

    std::vector<std::string> lines;
    const EngineLogWriter log = [&](const std::string&, std::string_view line) {
        lines.emplace_back(line);
    };
    const RecoveryReport report = FinishInterruptedReplace(link, log);
    EXPECT_EQ(report.outcome, RecoveryOutcome::kJournalRefused);
    EXPECT_NE(report.reason.find("is refused: it is a symbolic link or a junction"),
              std::string::npos)
        << report.reason;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Replacement journal refused"), std::string::npos) << lines[0];

    std::vector<ReplacementFile> files;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        files.push_back({kNames[i], users[i]});
    const ReplaceSetResult replaced = ReplaceFileSet(link, files);
    EXPECT_EQ(replaced.outcome, ReplaceOutcome::kNotStaged);
    EXPECT_NE(replaced.reason.find("is refused: it is a symbolic link or a junction"),
              std::string::npos)
        << replaced.reason;
    EXPECT_EQ(ReplaceSingleFile(link, {"notes.txt", users[0]}).outcome, ReplaceOutcome::kNotStaged);

    // Everything in the user's folder as it was: the journal unobeyed, its
    // staged file not taken, nothing added.
    EXPECT_EQ(Text(ReplaceJournalIn(mine)), journal);
    EXPECT_EQ(ReadWholeFile(InFolder(mine, "qzinfo.dat.olxnew")).bytes, users[0]);
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat", "notes.txt"})
        EXPECT_FALSE(fs::exists(InFolder(mine, name))) << name;

    // A journal that is a link to a user's letter (no journal at all): not
    // read as one, not removed, so the letter stays.
    const std::string letter = LinkedFiles("mine/letter.txt");
    ASSERT_EQ(WriteWholeFile(letter, Bytes("a user's letter\r\n")), FileError::kNone);
    lines.clear();
    const RecoveryReport linked_journal =
        FinishInterruptedReplace(LinkedFiles("core-journal"), log);
    EXPECT_EQ(linked_journal.outcome, RecoveryOutcome::kJournalRefused);
    EXPECT_NE(linked_journal.reason.find("olxswap.lst\" is refused: it "), std::string::npos)
        << linked_journal.reason;
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(Text(letter), "a user's letter\r\n");
}

}  // namespace
}  // namespace olvex
