/*
 * Checks the settings text rules, the status rule and the file handling with gtest. The text and
 * status tests call the pure functions on tables of cases. The file tests work in a ScratchDir and
 * use HeldFile to act as the other program holding the file. They pass recorded_ instead of the
 * real sleep, so retries run at once and their requested waits can be compared.
 */
#include "client/common/active_protection_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/scratch_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace olvex {
namespace {

using Settings = ActiveProtectionSettings;

// One parse case: name labels a failing expectation, text is applied over kStart, and expected is
// the result.
struct TextCase {
    const char* name;
    std::string text;
    Settings expected;
};

// Settings read onto {memory 1, cookies 1, heur 1, onboot 0}, so that a line
// that changes nothing shows.
constexpr Settings kStart{1, 1, 1, 0};

// Each expected value shows which positions a line changed over kStart. In "keys in another
// order", "onboot=off" comes first and so clears memory; the next three lines set cookies,
// heuristics and, fourth, on_boot, giving {0, 1, 1, 1}. "a blank after =" keeps " off" unmatched,
// while "no =" takes the whole line "off" as the value.
TEST(ActiveProtectionSettingsTest, ReadsLinesByPositionAndTakesOnlyExactValues) {
    const std::vector<TextCase> cases = {
        {"empty", "", kStart},
        {"all four", "mem=off\r\ncookies=off\r\nheur=on\r\nonboot=on\r\n", {0, 0, 1, 1}},
        {"keys in another order",
         "onboot=off\r\nmem=on\r\ncookies=on\r\nheur=on\r\n",
         {0, 1, 1, 1}},
        {"trailing blanks", "mem=off   \r\n", {0, 1, 1, 0}},
        {"a blank after =", "mem= off\r\n", kStart},
        {"another case", "mem=Off\r\ncookies=OFF\r\n", kStart},
        {"no =", "off\r\n", {0, 1, 1, 0}},
        {"no = and not a value", "mem\r\n", kStart},
        {"two lines", "mem=off\ncookies=off\n", {0, 0, 1, 0}},
        {"five lines",
         "mem=off\r\ncookies=off\r\nheur=off\r\nonboot=on\r\nmem=on\r\n",
         {0, 0, 0, 1}},
        {"first = only", "mem=x=off\r\n", kStart},
        {"value after the first =", "a==off\r\n", kStart},
        {"tab is no blank", "mem=off\t\r\n", kStart},
        {"empty lines change nothing", "\r\n\r\nheur=off\r\n", {1, 1, 0, 0}},
        {"no final line end", "mem=off\r\ncookies=off", {0, 0, 1, 0}},
        {"a lone CR stays in the value", "mem=off\r\r\n", kStart},
    };
    for (const auto& c : cases) {
        Settings settings = kStart;
        ApplyActiveProtectionText(c.text, settings);
        EXPECT_EQ(settings, c.expected) << c.name;
    }
    // The defaults that a missing file or line leaves: everything off except start with Windows.
    Settings defaults;
    EXPECT_EQ(defaults, (Settings{0, 0, 0, 1}))
        << "memory, cookies, heur off; start with Windows on";
}

TEST(ActiveProtectionSettingsTest, WritesFourCrLfLinesAndKeepsHeuristics) {
    EXPECT_EQ(FormatActiveProtectionSettings(Settings()),
              "mem=off\r\ncookies=off\r\nheur=off\r\nonboot=on\r\n");
    EXPECT_EQ(FormatActiveProtectionSettings({1, 0, 1, 0}),
              "mem=on\r\ncookies=off\r\nheur=on\r\nonboot=off\r\n");
    // Neither 2 nor -1 is 1, so both are written off.
    EXPECT_EQ(FormatActiveProtectionSettings({2, -1, 0, 1}),
              "mem=off\r\ncookies=off\r\nheur=off\r\nonboot=on\r\n")
        << "only 1 is written on";
    // The round trip holds only because every field in these cases is 0 or 1.
    for (const Settings settings :
         {Settings{1, 1, 1, 1}, Settings{0, 1, 0, 1}, Settings{1, 0, 1, 0}}) {
        Settings read = kStart;
        ApplyActiveProtectionText(FormatActiveProtectionSettings(settings), read);
        EXPECT_EQ(read, settings);
    }
}

TEST(ActiveProtectionSettingsTest, OneStatusRuleForEveryWindow) {
    // Mirrors ProtectionStatusOf's parameters; memory and cookies are the only settings it reads,
    // so the other two stay at their defaults. paused defaults to false, so most rows leave it
    // out.
    struct Case {
        bool running;
        bool cannot_scan;
        int memory;
        int cookies;
        ProtectionStatus status;
        bool paused = false;
    };
    const Case cases[] = {
        // Not running: stopped, whatever the settings say (and the signal of
        // a program that has ended counts for nothing).
        {false, false, 1, 1, ProtectionStatus::kStopped},
        {false, false, 0, 0, ProtectionStatus::kStopped},
        {false, true, 1, 1, ProtectionStatus::kStopped},
        // Running, either protection on.
        {true, false, 1, 0, ProtectionStatus::kProtecting},
        {true, false, 0, 1, ProtectionStatus::kProtecting},
        {true, false, 1, 1, ProtectionStatus::kProtecting},
        {true, false, 0, 0, ProtectionStatus::kNotProtecting},
        // Running but unable to scan (damaged definitions): not protecting,
        // whatever it was asked to watch.
        {true, true, 1, 1, ProtectionStatus::kNotProtecting},
        {true, true, 0, 1, ProtectionStatus::kNotProtecting},
        {true, true, 0, 0, ProtectionStatus::kNotProtecting},
        // Giving way to a scan or clean: paused where it would protect; a
        // protection that watches nothing, or cannot, is not protecting
        // either way, and a stopped one is stopped.
        {true, false, 1, 1, ProtectionStatus::kPaused, true},
        {true, false, 0, 1, ProtectionStatus::kPaused, true},
        {true, false, 0, 0, ProtectionStatus::kNotProtecting, true},
        {true, true, 1, 1, ProtectionStatus::kNotProtecting, true},
        {false, false, 1, 1, ProtectionStatus::kStopped, true},
    };
    for (const Case& c : cases) {
        // The trace prints the five inputs run together as 1s and 0s; for example, running, able
        // to scan, both flags on and paused prints "10111".
        SCOPED_TRACE(::testing::Message()
                     << c.running << c.cannot_scan << c.memory << c.cookies << c.paused);
        Settings settings;
        settings.memory = c.memory;
        settings.cookies = c.cookies;
        EXPECT_EQ(ProtectionStatusOf(c.running, c.cannot_scan, settings, c.paused), c.status);
    }
}

// Holds a file the way the other program does: opened with no sharing.
class HeldFile {
  public:
    // On Windows, share mode 0 with OPEN_ALWAYS holds the file (making it if need be) the way the
    // code under test opens it. Elsewhere a blocking exclusive flock is taken, which the code
    // under test's non-blocking flock then finds busy.
    explicit HeldFile(const std::string& path) {
#ifdef _WIN32
        handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        fd_ = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd_ >= 0)
            flock(fd_, LOCK_EX);
#endif
    }
    ~HeldFile() {
        Release();
    }
    // Resets to the invalid value after closing, so a test can release early and the destructor's
    // later call does nothing.
    void Release() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
#endif
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

class ActiveProtectionFileTest : public ::testing::Test {
  protected:
    std::string ProductFolder() const {
        return (scratch_.path() / "XJ" / "KelvanGorsewatch").string();
    }
    std::string SettingsFile() const {
        return ActiveProtectionSettingsPath(scratch_.path().string());
    }
    std::string WriteSettingsFile(const std::string& text) const {
        return scratch_.Write("XJ/KelvanGorsewatch/qzad.ini", text);
    }

    testing::ScratchDir scratch_;
    std::vector<unsigned> sleeps_;
    // Records each requested wait instead of sleeping; a test may replace it to act during a wait.
    RetrySleep recorded_ = [this](unsigned ms) { sleeps_.push_back(ms); };
};

// kMissing comes from the first try with no sleep and no folder made. ReadProtectionStatus then
// uses the defaults, memory and cookies off, and reports kNotProtecting.
TEST_F(ActiveProtectionFileTest, MissingFileLeavesTheSettingsAtOnceAndMakesNothing) {
    Settings settings;
    EXPECT_EQ(ReadActiveProtectionSettings(SettingsFile(), settings, recorded_),
              SettingsFileStatus::kMissing);
    EXPECT_EQ(settings, Settings());
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "XJ")) << "a read makes no folder";
    EXPECT_EQ(ReadProtectionStatus(true, scratch_.path().string(), recorded_),
              ProtectionStatus::kNotProtecting);
    EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "XJ"));
}

// Cookies on alone is enough for kProtecting; the call with protection_running false shows the
// same file gives kStopped.
TEST_F(ActiveProtectionFileTest, ReadsTheFileAndGivesTheStatus) {
    WriteSettingsFile("mem=off\r\ncookies=on\r\nheur=on\r\nonboot=off\r\n");
    Settings settings;
    ASSERT_EQ(ReadActiveProtectionSettings(SettingsFile(), settings, recorded_),
              SettingsFileStatus::kDone);
    EXPECT_EQ(settings, (Settings{0, 1, 1, 0}));
    const std::string root = scratch_.path().string();
    EXPECT_EQ(ReadProtectionStatus(true, root, recorded_), ProtectionStatus::kProtecting);
    EXPECT_EQ(ReadProtectionStatus(false, root, recorded_), ProtectionStatus::kStopped);
    EXPECT_STREQ(ProtectionStatusText(ProtectionStatus::kProtecting), "Protecting your computer");
    EXPECT_EQ(ProtectionStatusStringId(ProtectionStatus::kStopped), 145);
    EXPECT_STREQ(ProtectionStatusText(ProtectionStatus::kNotProtecting),
                 "Active Protection is not protecting your computer.");
    EXPECT_EQ(ProtectionStatusStringId(ProtectionStatus::kNotProtecting), 375);
    EXPECT_STREQ(ProtectionStatusText(ProtectionStatus::kPaused),
                 "Active Protection is paused while a scan runs.");
    EXPECT_EQ(ProtectionStatusStringId(ProtectionStatus::kPaused), 376);
}

TEST_F(ActiveProtectionFileTest, ReadWaitsOutAnotherHolderAndNeverSleepsAfterTheLastTry) {
    const std::string path = WriteSettingsFile("mem=on\r\n");
    // Held through a unique_ptr so the replacement callback below can release it from inside a
    // sleep.
    auto held = std::make_unique<HeldFile>(path);
    Settings settings;
    // Five tries and four sleeps, with the settings left at their defaults.
    EXPECT_EQ(ReadActiveProtectionSettings(path, settings, recorded_), SettingsFileStatus::kBusy);
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{250, 500, 1000, 2000}));
    EXPECT_EQ(settings, Settings());

    sleeps_.clear();
    // Captures by reference; the third try finds the file free and reads "mem=on", so only two
    // sleeps are recorded.
    recorded_ = [&](unsigned ms) {
        sleeps_.push_back(ms);
        if (sleeps_.size() == 2)
            held->Release();  // the other program lets go during the second sleep
    };
    EXPECT_EQ(ReadActiveProtectionSettings(path, settings, recorded_), SettingsFileStatus::kDone);
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{250, 500}));
    EXPECT_EQ(settings.memory, 1);
}

TEST_F(ActiveProtectionFileTest, AFileThatCannotBeReadFailsAtOnce) {
    // A folder at the file's path fails both the read and the write without any sleep, since only
    // kBusy is retried.
    std::filesystem::create_directories(SettingsFile());  // a folder where the file should be
    Settings settings;
    EXPECT_EQ(ReadActiveProtectionSettings(SettingsFile(), settings, recorded_),
              SettingsFileStatus::kFailed);
    EXPECT_TRUE(sleeps_.empty()) << "only a holder is waited for";
    EXPECT_EQ(WriteActiveProtectionSettings(scratch_.path().string(), Settings(), recorded_),
              SettingsFileStatus::kFailed);
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(ActiveProtectionFileTest, WriteMakesTheFoldersAndReplacesTheWholeFile) {
    ASSERT_EQ(WriteActiveProtectionSettings(scratch_.path().string(), {1, 0, 1, 1}, recorded_),
              SettingsFileStatus::kDone);
    // Compared byte for byte with a file the scratch helper wrote, so the CR LF ends are checked
    // exactly.
    EXPECT_EQ(testing::ReadFileBytes(SettingsFile()),
              testing::ReadFileBytes(
                  scratch_.Write("expected", "mem=on\r\ncookies=off\r\nheur=on\r\nonboot=on\r\n")));

    // An existing longer file, to show the write replaces everything rather than overwriting the
    // start.
    WriteSettingsFile(
        "mem=on\r\ncookies=on\r\nheur=on\r\nonboot=on\r\nextra=line with more text\r\n");
    ASSERT_EQ(WriteActiveProtectionSettings(scratch_.path().string(), Settings(), recorded_),
              SettingsFileStatus::kDone);
    const auto bytes = testing::ReadFileBytes(SettingsFile());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "mem=off\r\ncookies=off\r\nheur=off\r\nonboot=on\r\n")
        << "a fifth line is dropped";
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(ActiveProtectionFileTest, WriteWaitsOutAnotherHolderAndNeverMakesTheCommonFolder) {
    const std::string path = WriteSettingsFile("mem=on\r\n");
    HeldFile held(path);
    // Held throughout, the write gives up after five tries; the holder's file still has its old
    // bytes, so nothing was emptied before the lock was won.
    EXPECT_EQ(WriteActiveProtectionSettings(scratch_.path().string(), Settings(), recorded_),
              SettingsFileStatus::kBusy);
    EXPECT_EQ(sleeps_, (std::vector<unsigned>{250, 500, 1000, 2000}));
    held.Release();
    const auto bytes = testing::ReadFileBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mem=on\r\n")
        << "the holder's file is untouched";

    const auto missing = (scratch_.path() / "no-such-folder").string();
    // A missing common folder is kFailed and is not made; an empty path is kFailed too.
    EXPECT_EQ(WriteActiveProtectionSettings(missing, Settings(), recorded_),
              SettingsFileStatus::kFailed);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(WriteActiveProtectionSettings("", Settings(), recorded_),
              SettingsFileStatus::kFailed);
}

// An install writes the recommended settings where no file is yet, and
// keeps any file that is there as it is, whatever it holds.
TEST_F(ActiveProtectionFileTest, AnInstallWritesTheRecommendedSettingsOnlyWhereNoFileIs) {
    const std::string root = scratch_.path().string();
    Settings settings;
    // With no file, the recommended {1, 1, 0, 1} is written, read back into settings and reported
    // as kDone.
    ASSERT_EQ(ReadOrWriteFirstActiveProtectionSettings(root, settings, recorded_),
              SettingsFileStatus::kDone);
    EXPECT_EQ(settings, (Settings{1, 1, 0, 1}));
    const auto written = testing::ReadFileBytes(SettingsFile());
    EXPECT_EQ(std::string(written.begin(), written.end()),
              "mem=on\r\ncookies=on\r\nheur=off\r\nonboot=on\r\n");

    struct Kept {
        const char* text;
        Settings read;
    };
    // Each kept file is read over fresh defaults {0, 0, 0, 1}: "mem=on" sets memory only, giving
    // {1, 0, 0, 1}. The empty file exists, so it reads as kDone with the defaults and is not
    // rewritten.
    const Kept kept[] = {
        {"mem=off\r\ncookies=off\r\nheur=on\r\nonboot=off\r\n", {0, 0, 1, 0}},
        // Older files with fewer lines (or none) mean the defaults for the
        // rest, as they always did.
        {"mem=on\r\n", {1, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
    };
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.text);
        WriteSettingsFile(k.text);
        Settings read;
        ASSERT_EQ(ReadOrWriteFirstActiveProtectionSettings(root, read, recorded_),
                  SettingsFileStatus::kDone);
        EXPECT_EQ(read, k.read);
        const auto bytes = testing::ReadFileBytes(SettingsFile());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), k.text) << "kept as it is";
    }

    // A file another program holds is neither read nor replaced.
    HeldFile held(SettingsFile());
    Settings untouched;
    // The held file, emptied by the last loop pass, answers kBusy after every retry, and nothing
    // is written over it.
    EXPECT_EQ(ReadOrWriteFirstActiveProtectionSettings(root, untouched, recorded_),
              SettingsFileStatus::kBusy);
    EXPECT_EQ(untouched, Settings());
    held.Release();
    // No data folder to write into: nothing made, the settings as they were.
    const std::string missing = (scratch_.path() / "no-such-folder").string();
    // The read finds no file, and the write refuses the missing common folder, so the result is
    // kMissing with the settings unchanged.
    EXPECT_EQ(ReadOrWriteFirstActiveProtectionSettings(missing, untouched, recorded_),
              SettingsFileStatus::kMissing);
    EXPECT_EQ(untouched, Settings());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace olvex
