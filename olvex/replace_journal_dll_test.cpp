// The registered engine's start against hostile replacement journals: every
// client program's start loads the definitions, and that load first obeys
// the journal an interrupted update left in the definitions' folder. A
// journal naming anything but the set's own files, or a committed set that
// does not load, must leave every other file as it was and the old set
// loading, with the reason in the engine log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "olvex/registration_test_support.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A machine with the product's definitions in "Program\core" and a user's
// documents beside it.
class HostileJournal : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(core_);
        fs::create_directories(documents_);
        for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
            fs::copy_file(fs::path(Narrow(WindowsPath(OLVEX_SAMPLE_DEFINITIONS_DIR))) / name,
                          core_ / name);
        for (const fs::path& path : Victims())
            WriteText(path, "the user's " + path.filename().string());
    }

    // Files no journal of the core folder may touch, the staged-looking
    // names among them.
    std::vector<fs::path> Victims() const {
        return {documents_ / "thesis.doc",
                documents_ / "thesis.doc.olxnew",
                root_.path() / "thesis.doc",
                root_.path() / "thesis.doc.olxnew",
                root_.path() / "Program" / "Gorsewatch5.exe",
                root_.path() / "Program" / "Gorsewatch5.exe.olxnew"};
    }

    // The definitions loaded by a fresh process through the registered
    // engine: the pest names, or "not loaded: <error>".
    std::string LoadInANewProcess() {
        // A file of its own for each run: Wine may hold the last one a moment.
        const fs::path output = root_.path() / ("probe-" + std::to_string(++runs_) + ".txt");
        const auto run = RunProcess(L"\"" + WindowsPath(OLVEX_PEST_DATABASE_PROBE_PATH) + L"\" \"" +
                                        core_.wstring() + L"\"",
                                    output.wstring());
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exit_code, 0u);
        return ReadText(output);
    }

    std::string EngineLog() const { return ReadText(core_ / "Logs" / "qzv5log.log"); }

    const ScratchDir root_;
    const fs::path core_ = root_.path() / "Program" / "core";
    const fs::path documents_ = root_.path() / "Documents";
    int runs_ = 0;
};

TEST_F(HostileJournal, NothingOutsideTheSetIsTouchedAndTheOldSetLoads) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const RegistrySnapshot snapshot(HKEY_CLASSES_ROOT, RegistrationKeys());
    DeleteRegistrationKeys();
    const auto registered = RunProcess(L"regsvr32.exe /s \"" + EngineDllPath() + L"\"");
    ASSERT_TRUE(registered.started);
    ASSERT_EQ(registered.exit_code, 0u);

    const std::string thesis = documents_.string() + "\\thesis.doc";
    const std::string nul("\0", 1);
    const std::string zeros(1000, '\0');
    struct Case {
        const char* what;
        std::string journal;
        std::string reason;
        std::string bad_qzinfo;  // staged as qzinfo.dat.olxnew when not empty
    };
    const std::vector<Case> cases = {
        {"a staging journal whose path holds a NUL",
         "staging\n" + thesis + nul + "x.olxnew\n" + thesis + nul + "x\n",
         "line 3 '" + thesis.substr(0, 20), ""},
        {"a bare name cut by a NUL",
         "staging\nthesis.doc" + nul + "x.olxnew\nthesis.doc" + nul + "x\n",
         "line 3 'thesis.doc?x' holds a control character", ""},
        {"a commit through the parent folders",
         "commit\n..\\..\\Documents\\thesis.doc.olxnew\n..\\..\\Documents\\thesis.doc\n",
         "holds a folder part", ""},
        {"a commit of a file of the install folder",
         "commit\n..\\Gorsewatch5.exe.olxnew\n..\\Gorsewatch5.exe\n", "holds a folder part", ""},
        {"a commit naming another folder", "commit\n" + thesis + ".olxnew\n" + thesis + "\n",
         "names a drive", ""},
        {"a commit whose staged qzinfo.dat does not load",
         "commit\nqzinfo.dat.olxnew\nqzinfo.dat\nqzfile.dat.olxnew\nqzfile.dat\n",
         "qzinfo.dat.olxnew is corrupt.", zeros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(core_ / "olxswap.lst", c.journal);
        if (!c.bad_qzinfo.empty()) {
            WriteText(core_ / "qzinfo.dat.olxnew", c.bad_qzinfo);
            fs::copy_file(core_ / "qzfile.dat", core_ / "qzfile.dat.olxnew");
        }
        const std::string loaded = LoadInANewProcess();
        EXPECT_NE(loaded.find("OlvexTest.Adware.Alpha"), std::string::npos) << loaded;
        for (const fs::path& path : Victims())
            EXPECT_EQ(ReadText(path), "the user's " + path.filename().string()) << path;
        EXPECT_FALSE(fs::exists(core_ / "olxswap.lst"));
        EXPECT_FALSE(fs::exists(core_ / "qzinfo.dat.olxnew"));
        EXPECT_FALSE(fs::exists(core_ / "qzfile.dat.olxnew"));
        const std::string log = EngineLog();
        EXPECT_NE(log.find("\"Replacement journal refused\""), std::string::npos) << log;
        EXPECT_NE(log.find("\"" + (core_ / "olxswap.lst").string() + "\""), std::string::npos)
            << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        fs::remove(core_ / "Logs" / "qzv5log.log");
    }
    EXPECT_EQ(LoadInANewProcess().find("not loaded"), std::string::npos);
    CoUninitialize();
}

}  // namespace
}  // namespace olvex::testing
