#include "client/common/activity_log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include "client/common/client_test_support.h"
#include "client/common/named_mutex.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "olvex/core/file_io.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

std::string ReadText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::size_t CountLines(std::string_view text) {
    return SplitActivityLogLines(text).size();
}

// A log text of about size bytes: numbered lines of about 100 bytes.
std::string LogOfSize(std::size_t size, std::string_view name) {
    std::string text;
    for (int n = 0; text.size() < size; ++n) {
        ActivityLogEntry entry;
        entry.date_time = "3/9/2024-10:11:12 AM";
        entry.time = 133544970720130000ull + n;
        entry.action = "Detected";
        entry.pest_name = std::string(name);
        entry.category = "Adware";
        entry.pest_id = n;
        entry.location = "C:\\Program Files\\Sample\\file" + std::to_string(n) + ".exe";
        entry.pvt = 3;
        text += FormatActivityLogLine(entry);
    }
    return text;
}

// Whether another thread can take the mutex now.
bool MutexIsFree(const char* name) {
    bool free = false;
    std::thread([&] {
        const win::UniqueHandle mutex = OpenOrCreateMutex(name);
        const DWORD wait = WaitForSingleObject(mutex.get(), 0);
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free)
            ReleaseMutex(mutex.get());
    }).join();
    return free;
}

class ActivityLogFileTest : public ::testing::Test {
  protected:
    ActivityLogFileTest() { log_.SetPath(path_); }

    ScratchDir dir_;
    FakeClock clock_;
    ScopedClientClock use_clock_{clock_};
    std::string path_ = dir_.File("QZv5Log.txt");
    CLogFile log_;
};

TEST_F(ActivityLogFileTest, LinesCarryTheClocksTimeAndReadBack) {
    EXPECT_EQ(log_.AddEntry(7, "C:\\x, y.exe", "Pest", "Detected", "Adware", 12), LogStatus::kDone);
    EXPECT_FALSE(std::filesystem::exists(path_));  // pending until flushed
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);

    const std::uint64_t time = FileTimeOf(clock_.now);
    const std::string expected = FormatDateTime(clock_.now) + "," +
                                 std::to_string(static_cast<std::int32_t>(time >> 32)) + "," +
                                 std::to_string(static_cast<std::int32_t>(time)) +
                                 ",Detected,Pest,Adware,7,\"C:\\x, y.exe\",12,\r\n";
    EXPECT_EQ(ReadText(path_), expected);

    EXPECT_EQ(log_.WriteEntry(-1, "C:\\Data", "None", "Excluded", "(File/Folder)", -1),
              LogStatus::kDone);
    CLogFile reader;
    reader.SetPath(path_);
    EXPECT_EQ(reader.Load(), LogStatus::kDone);
    EXPECT_EQ(reader.entries(), log_.entries());
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[0].location, "C:\\x, y.exe");
    EXPECT_EQ(reader.entries()[0].time, time);
}

TEST_F(ActivityLogFileTest, MoreThanTwoHundredPendingLinesAreWrittenAtOnce) {
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(log_.AddEntry(i, "C:\\f", "Pest", "Detected", "Adware", 1), LogStatus::kDone);
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_EQ(log_.pending_line_count(), 200u);
    EXPECT_EQ(log_.AddEntry(200, "C:\\f", "Pest", "Detected", "Adware", 1), LogStatus::kDone);
    EXPECT_EQ(log_.pending_line_count(), 0u);
    EXPECT_EQ(CountLines(ReadText(path_)), 201u);
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);  // nothing pending: nothing written
    EXPECT_EQ(CountLines(ReadText(path_)), 201u);
    EXPECT_EQ(log_.entries().size(), 201u);
}

TEST_F(ActivityLogFileTest, WithoutAPathNothingIsTouched) {
    CLogFile log;
    EXPECT_EQ(log.AddEntry(1, "l", "p", "a", "c", 1), LogStatus::kNoPath);
    EXPECT_EQ(log.WriteEntry(1, "l", "p", "a", "c", 1), LogStatus::kNoPath);
    EXPECT_EQ(log.Flush(), LogStatus::kNoPath);
    EXPECT_EQ(log.Load(), LogStatus::kNoPath);
    EXPECT_EQ(log.Truncate(true), LogStatus::kNoPath);
    EXPECT_EQ(log.AppendAndRemoveFile(path_), LogStatus::kNoPath);
    EXPECT_TRUE(log.entries().empty());
}

// A first start meets its start-up problems before the product's data
// folder is there: their lines wait, with the time each was met, and the
// program writes them into the folder's log when it makes the folder. A
// write that fails keeps them for the next time.
TEST_F(ActivityLogFileTest, AProblemMetBeforeTheDataFolderIsWrittenWhenTheFolderIsMade) {
    FakeFolders folders;
    folders.common_app_data = dir_.path().string();
    const ScopedClientFolders use(folders);
    const std::filesystem::path folder = dir_.path() / "XJ" / "KelvanGorsewatch";
    const std::string log_path = (folder / "QZv5Log.txt").string();

    const SYSTEMTIME met = clock_.now;
    CLogFile early;
    EXPECT_EQ(LogProblemLine(early, "first", kStartUpProblemAction), LogStatus::kNoPath);
    clock_.now.wMinute = 20;
    EXPECT_EQ(LogProblemLine(early, "second", kUpdateProblemAction), LogStatus::kNoPath);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "XJ")) << "no folder is made for a line";

    // The log's place taken by a folder: the lines go on waiting.
    std::filesystem::create_directories(log_path);
    clock_.now.wMinute = 30;
    ASSERT_TRUE(MakeProductDataFolder());
    EXPECT_EQ(clock_.sleeps.size(), static_cast<std::size_t>(kAppendAttempts - 1));
    std::filesystem::remove(log_path);

    ASSERT_TRUE(MakeProductDataFolder());
    const auto read = [&] {
        CLogFile reader;
        reader.SetPath(log_path);
        EXPECT_EQ(reader.Load(), LogStatus::kDone);
        return reader.entries();
    };
    auto entries = read();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].location, "first");
    EXPECT_EQ(entries[0].action, "Start-up problem");
    EXPECT_EQ(entries[0].time, FileTimeOf(met)) << "the time it was met";
    EXPECT_EQ(entries[1].location, "second");
    EXPECT_EQ(entries[1].action, "Update problem");

    // Written once; with the folder there, a line goes straight to its log.
    ASSERT_TRUE(MakeProductDataFolder());
    CLogFile later;
    EXPECT_EQ(LogProblemLine(later, "third", kStartUpProblemAction), LogStatus::kDone);
    EXPECT_EQ(later.GetPath(), log_path);
    entries = read();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].location, "third");
}

TEST_F(ActivityLogFileTest, LoadMakesAMissingLogEmpty) {
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_TRUE(std::filesystem::exists(path_));
    EXPECT_EQ(std::filesystem::file_size(path_), 0u);
}

// The program knows the log as it last read or wrote it: its own lines keep
// it current, a line of another program's makes it stale until it reads the
// log again. Whenever it says it is current, what it holds is what reading
// the file gives.
TEST_F(ActivityLogFileTest, KnowsWhetherAnotherProgramWroteTheLogSinceItRead) {
    const auto holds_the_file = [&] {
        if (!log_.HoldsCurrentFile())
            return false;
        CLogFile fresh;
        fresh.SetPath(path_);
        return fresh.Load() == LogStatus::kDone && fresh.entries() == log_.entries();
    };
    const std::string other =
        FormatActivityLogLine({"3/9/2024-10:11:12 AM", 133544970720130000ull, "Detected", "Other",
                               "Adware", 9, "C:\\other.exe", 1});

    EXPECT_FALSE(log_.HoldsCurrentFile()) << "never read";
    EXPECT_EQ(log_.Load(), LogStatus::kDone);  // made, empty
    EXPECT_TRUE(holds_the_file());
    log_.AddEntry(1, "C:\\a.exe", "A", "Detected", "Adware", 2);
    log_.AddEntry(2, "C:\\b, c.exe", "B", "Detected", "Adware", -1);
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file()) << "its own lines";
    EXPECT_EQ(log_.WriteEntry(3, "C:\\d.exe", "D", "Quarantined", "Adware", 4), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file());

    // Another program's line, before or in between its own.
    ASSERT_EQ(AppendActivityLogLines(path_, other), FileError::kNone);
    EXPECT_FALSE(log_.HoldsCurrentFile());
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file());
    log_.AddEntry(5, "C:\\e.exe", "E", "Detected", "Adware", 6);
    ASSERT_EQ(AppendActivityLogLines(path_, other), FileError::kNone);
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    EXPECT_FALSE(log_.HoldsCurrentFile());
    EXPECT_FALSE(log_.HoldsCurrentFile()) << "still: it has not read the log since";

    // A last line left without its end: its own line begins a new one.
    dir_.Write("QZv5Log.txt", other + "torn,half a li");
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file());
    EXPECT_EQ(log_.WriteEntry(7, "C:\\f.exe", "F", "Detected", "Adware", 8), LogStatus::kDone);
    EXPECT_TRUE(log_.HoldsCurrentFile());

    // Shortened by itself: it holds what stayed.
    dir_.Write("QZv5Log.txt", LogOfSize(6'000'000, "Old"));
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_EQ(log_.Truncate(true), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file());

    // Emptied or removed by another program; another path.
    dir_.Write("QZv5Log.txt", "");
    EXPECT_FALSE(log_.HoldsCurrentFile());
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    std::filesystem::remove(path_);
    EXPECT_FALSE(log_.HoldsCurrentFile());
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_TRUE(holds_the_file());
    log_.SetPath(path_);
    EXPECT_FALSE(log_.HoldsCurrentFile());
}

// Another program holds the log: appends wait 250, 500 ... ms and get
// through once it lets go; when it never does, the failure is reported and
// the lines stay pending (a line written at once too), to be written once
// (not twice) later.
TEST_F(ActivityLogFileTest, AppendsRetryAndReportFailureWithoutLosingLines) {
    dir_.Write("QZv5Log.txt", "");
    win::UniqueHandle holder(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    clock_.on_sleep = [&](std::size_t n) {
        if (n == 1)
            holder.reset();
    };
    log_.AddEntry(1, "C:\\a", "Pest", "Detected", "Adware", 1);
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    EXPECT_EQ(clock_.sleeps, (std::vector<DWORD>{250, 500}));
    EXPECT_EQ(CountLines(ReadText(path_)), 1u);

    clock_.sleeps.clear();
    clock_.on_sleep = nullptr;
    holder.reset(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    log_.AddEntry(2, "C:\\b", "Pest", "Detected", "Adware", 1);
    EXPECT_EQ(log_.Flush(), LogStatus::kFailed);
    EXPECT_EQ(clock_.sleeps, (std::vector<DWORD>{250, 500, 1000, 2000, 4000, 8000}));
    EXPECT_EQ(log_.pending_line_count(), 1u);
    EXPECT_EQ(log_.WriteEntry(3, "C:\\c", "Pest", "Excluded", "Adware", 1), LogStatus::kFailed);

    holder.reset();
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    const auto text = ReadText(path_);
    int milliseconds = 0;
    const auto entries = ParseActivityLog(text, milliseconds).entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].location, "C:\\a");
    EXPECT_EQ(entries[1].location, "C:\\b");
    EXPECT_EQ(entries[2].location, "C:\\c");
    EXPECT_EQ(log_.pending_line_count(), 0u);
}

TEST_F(ActivityLogFileTest, ShorteningKeepsTheNewestTwoMegabytes) {
    const std::string big = LogOfSize(6'000'000, "Old");
    dir_.Write("QZv5Log.txt", big);

    EXPECT_EQ(log_.Truncate(false), LogStatus::kDone);
    EXPECT_EQ(ReadText(path_), big);

    EXPECT_EQ(log_.Truncate(true), LogStatus::kDone);
    const std::string kept = ReadText(path_);
    EXPECT_LE(kept.size(), kActivityLogTruncateTo);
    EXPECT_GT(kept.size(), kActivityLogTruncateTo - 200);
    EXPECT_EQ(big.substr(big.size() - kept.size()), kept);  // the newest lines, whole
    EXPECT_EQ(log_.entries().size(), CountLines(kept));

    // At most 5 MiB stays as it is.
    const std::string medium = LogOfSize(kActivityLogTruncateAbove - 200, "Medium");
    dir_.Write("QZv5Log.txt", medium);
    EXPECT_EQ(log_.Truncate(true), LogStatus::kDone);
    EXPECT_EQ(ReadText(path_), medium);
}

// A log whose last line has no line end (another program was ended in the
// middle of its write, or an editor left it so): the next entry still goes
// on a line of its own; a 70 MB log without any line end, shortened, keeps
// the entries written after it and only them.
TEST_F(ActivityLogFileTest, EntriesAfterALineWithoutItsEndStayWholeAndSurviveShortening) {
    const std::string torn = "12/05/2004-13:00:00,127288404,0,Detected,Torn pest,Adw";
    dir_.Write("QZv5Log.txt", torn);
    ASSERT_EQ(log_.WriteEntry(7, "C:\\after", "Pest", "Detected", "Adware", 1), LogStatus::kDone);
    log_.AddEntry(8, "C:\\pending", "Pest", "Detected", "Adware", 1);
    ASSERT_EQ(log_.Flush(), LogStatus::kDone);
    const std::string text = ReadText(path_);
    EXPECT_EQ(text.rfind(torn + "\r\n", 0), 0u) << "the torn line stays as it was";
    int milliseconds = 0;
    auto contents = ParseActivityLog(text, milliseconds);
    ASSERT_EQ(contents.entries.size(), 2u);
    EXPECT_EQ(contents.entries[0].location, "C:\\after");
    EXPECT_EQ(contents.entries[1].location, "C:\\pending");
    EXPECT_EQ(contents.skipped_lines, 1u);

    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        const std::string block(1 << 20, 'x');
        for (int mb = 0; mb < 70; ++mb)
            out << block;
    }
    ASSERT_EQ(log_.WriteEntry(9, "C:\\newest", "Pest", "Detected", "Adware", 1), LogStatus::kDone);
    ASSERT_EQ(log_.Truncate(true), LogStatus::kDone);
    const std::string kept = ReadText(path_);
    contents = ParseActivityLog(kept, milliseconds);
    ASSERT_EQ(contents.entries.size(), 1u) << kept.substr(0, 200);
    EXPECT_EQ(contents.entries[0].location, "C:\\newest");
    EXPECT_EQ(contents.skipped_lines, 0u);
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].location, "C:\\newest");
}

// Shortening happens under the log mutex and on the file as it is then: a
// line another program appended after this one read the log survives, and a
// program that holds the file open only delays the rewrite.
TEST_F(ActivityLogFileTest, ShorteningUnderTheMutexKeepsLinesAppendedMeanwhile) {
    dir_.Write("QZv5Log.txt", LogOfSize(6'000'000, "Old"));
    ASSERT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_TRUE(MutexIsFree(names::kActivityLogMutex.c_str()));

    win::UniqueHandle other_writer(CreateFileA(path_.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other_writer);
    bool held_while_waiting = false;
    clock_.on_sleep = [&](std::size_t) {
        held_while_waiting = !MutexIsFree(names::kActivityLogMutex.c_str());
        const std::string line = LogOfSize(1, "Meanwhile");
        EXPECT_EQ(AppendActivityLogLines(path_, line), FileError::kNone);
        other_writer.reset();
    };
    EXPECT_EQ(log_.Truncate(true), LogStatus::kDone);
    EXPECT_TRUE(held_while_waiting);
    EXPECT_EQ(clock_.sleeps.size(), 1u);
    EXPECT_TRUE(MutexIsFree(names::kActivityLogMutex.c_str()));

    const std::string kept = ReadText(path_);
    EXPECT_LE(kept.size(), kActivityLogTruncateTo);
    int milliseconds = 0;
    const auto entries = ParseActivityLog(kept, milliseconds).entries;
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().pest_name, "Meanwhile");
    EXPECT_EQ(log_.entries().back().pest_name, "Meanwhile");
}

// Another program keeps the log's mutex: a load with a time limit reads the
// log once the limit ran out; a mutex whose owner ended without giving it up
// is taken at once.
TEST_F(ActivityLogFileTest, LoadWithATimeLimitReadsTheLogWhileAnotherKeepsItsMutex) {
    dir_.Write("QZv5Log.txt", LogOfSize(300, "Kept"));
    const std::size_t lines = CountLines(ReadText(path_));
    // Kept open here, so the mutex outlives its owner.
    const win::UniqueHandle kept = OpenOrCreateMutex(names::kActivityLogMutex.c_str());
    const win::UniqueHandle taken(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const win::UniqueHandle finish(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        const win::UniqueHandle mutex = OpenOrCreateMutex(names::kActivityLogMutex.c_str());
        WaitForSingleObject(mutex.get(), INFINITE);
        SetEvent(taken.get());
        WaitForSingleObject(finish.get(), 30000);
    });  // ends owning it: the mutex is abandoned
    ASSERT_EQ(WaitForSingleObject(taken.get(), 10000), WAIT_OBJECT_0);

    const DWORD start = GetTickCount();
    EXPECT_EQ(log_.Load(300), LogStatus::kDone);
    EXPECT_GE(GetTickCount() - start, 250u);
    EXPECT_EQ(log_.entries().size(), lines);

    SetEvent(finish.get());
    holder.join();
    log_.SetPath(path_);
    EXPECT_EQ(log_.Load(), LogStatus::kDone);
    EXPECT_EQ(log_.entries().size(), lines);
    EXPECT_TRUE(MutexIsFree(names::kActivityLogMutex.c_str()));
}

// The scripted remover's clean log goes into the log ahead of the pending
// lines, which follow it at the next flush.
TEST_F(ActivityLogFileTest, CleanLogIsCopiedAheadOfThePendingLines) {
    const std::string clean = dir_.Write("qzcleanlog.csv", "3/9/2024,Removed,Evil,C:\\evil.exe");
    log_.AddEntry(1, "C:\\a", "Pest", "Quarantined", "Adware", 1);
    log_.AddEntry(2, "C:\\b", "Pest", "Quarantined", "Adware", 1);

    EXPECT_EQ(log_.AppendAndRemoveFile(clean), LogStatus::kDone);
    EXPECT_FALSE(std::filesystem::exists(clean));
    EXPECT_EQ(ReadText(path_), "3/9/2024,Removed,Evil,C:\\evil.exe\r\n");
    EXPECT_EQ(log_.Flush(), LogStatus::kDone);
    const std::string text = ReadText(path_);
    const auto lines = SplitActivityLogLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "3/9/2024,Removed,Evil,C:\\evil.exe");
    EXPECT_NE(lines[1].find("C:\\a"), std::string_view::npos);
    EXPECT_NE(lines[2].find("C:\\b"), std::string_view::npos);

    // An empty clean log stays where it is; a missing one is nothing to copy.
    const std::string empty = dir_.Write("empty.csv", "");
    EXPECT_EQ(log_.AppendAndRemoveFile(empty), LogStatus::kDone);
    EXPECT_TRUE(std::filesystem::exists(empty));
    EXPECT_EQ(log_.AppendAndRemoveFile(dir_.File("missing.csv")), LogStatus::kDone);
    EXPECT_EQ(CountLines(ReadText(path_)), 3u);

    // A clean log that cannot be put into the log is kept for the next time.
    const std::string kept = dir_.Write("kept.csv", "line\r\n");
    win::UniqueHandle holder(CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(log_.AppendAndRemoveFile(kept), LogStatus::kFailed);
    EXPECT_TRUE(std::filesystem::exists(kept));
}

// Whoever can write the install folder decides what stands under the clean
// log's name: a link to a file of someone else's (or a second name of it),
// a folder, or a file too large for the log. None of it is read into the
// log every user reads, and none of it is deleted; a plain clean log beside
// them still goes in.
TEST_F(ActivityLogFileTest, ACleanLogThatIsALinkOrTooLargeStaysUnread) {
    namespace fs = std::filesystem;
    // The symbolic link is the fixture's: Wine cannot make one.
    const fs::path links(Narrow(WindowsPath(OLVEX_CLEAN_LOG_LINK_DIR)));
    const std::string other = "a secret of someone else's\r\n";
    const std::string secret = dir_.Write("other user\\secret.txt", other);
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the clean log's path, or empty when not made here
        CleanLogRead outcome;
    };
    const Case cases[] = {
        {"a symbolic link to another's file", [&] { return links / "install" / "qzcleanlog.csv"; },
         CleanLogRead::kLink},
        {"a second name of another's file",
         [&] {
             const fs::path name = dir_.File("hard\\qzcleanlog.csv");
             fs::create_directories(name.parent_path());
             std::error_code error;
             fs::create_hard_link(secret, name, error);
             // Wine makes the name but tells no file's count of names: there
             // a second name cannot be told from a first.
             win::UniqueHandle file(CreateFileA(secret.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
             BY_HANDLE_FILE_INFORMATION info{};
             if (error || !GetFileInformationByHandle(file.get(), &info) ||
                 info.nNumberOfLinks < 2) {
                 std::cout << "a second name: not told here\n";
                 return fs::path();
             }
             return name;
         },
         CleanLogRead::kLink},
        {"a folder",
         [&] {
             const fs::path name = dir_.File("folder\\qzcleanlog.csv");
             fs::create_directories(name);
             return name;
         },
         CleanLogRead::kFailed},
        {"one byte too large",
         [&] {
             return fs::path(
                 dir_.Write("large\\qzcleanlog.csv", std::string(kMaxCleanLogBytes, 'x') + "\n"));
         },
         CleanLogRead::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path name = c.make();
        if (name.empty())
            continue;
        EXPECT_EQ(ReadCleanLog(name.string()).outcome, c.outcome);
        EXPECT_EQ(log_.AppendAndRemoveFile(name.string()), LogStatus::kFailed);
        EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
        EXPECT_EQ(ReadText(secret), other);
        EXPECT_EQ(ReadText((links / "secret.txt").string()), other);
        EXPECT_EQ(ReadText(path_).find("secret"), std::string::npos);
        EXPECT_EQ(ReadText(path_).find("xxxx"), std::string::npos);
    }
    EXPECT_EQ(ReadCleanLog(dir_.File("missing.csv")).outcome, CleanLogRead::kMissing);
    const std::string plain =
        dir_.Write("qzcleanlog.csv", "3/9/2024,Removed,Evil,C:\\evil.exe\r\n");
    EXPECT_EQ(log_.AppendAndRemoveFile(plain), LogStatus::kDone);
    EXPECT_EQ(ReadText(path_), "3/9/2024,Removed,Evil,C:\\evil.exe\r\n");
    EXPECT_FALSE(fs::exists(plain));
}

// Whoever can write the data folder decides what stands under the activity
// log's name: a symbolic link to a file of someone else's, or a second name
// of it. No append writes through either; the lines stay pending and go to
// the log once it is a plain file again.
TEST_F(ActivityLogFileTest, TheLogIsNeverWrittenThroughALinkAndItsLinesWait) {
    namespace fs = std::filesystem;
    // The symbolic link is the fixture's: Wine cannot make one.
    const fs::path links(Narrow(WindowsPath(OLVEX_CLEAN_LOG_LINK_DIR)));
    const std::string other = "a secret of someone else's\r\n";
    const std::string secret = dir_.Write("other user\\secret.txt", other);
    std::vector<fs::path> names = {links / "data" / "QZv5Log.txt"};
    const fs::path second = dir_.File("hard\\QZv5Log.txt");
    fs::create_directories(second.parent_path());
    std::error_code error;
    fs::create_hard_link(secret, second, error);
    // Wine makes the name but tells no file's count of names: there a second
    // name cannot be told from a first.
    win::UniqueHandle file(CreateFileA(secret.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!error && GetFileInformationByHandle(file.get(), &info) && info.nNumberOfLinks > 1)
        names.push_back(second);
    else
        std::cout << "a second name: not told here\n";
    file.reset();
    for (const fs::path& name : names) {
        SCOPED_TRACE(name.string());
        CLogFile log;
        log.SetPath(name.string());
        EXPECT_EQ(AppendActivityLogLines(name.string(), "a line\r\n"), FileError::kWriteFailed);
        EXPECT_EQ(log.WriteEntry(7, "C:\\x.exe", "Pest", "Detected", "Adware", 12),
                  LogStatus::kFailed);
        EXPECT_EQ(log.Flush(), LogStatus::kFailed);
        EXPECT_EQ(ReadText(secret), other);
        EXPECT_EQ(ReadText((links / "secret.txt").string()), other);
        // Its line waits for a log that is a plain file.
        log.SetPath(path_);
        EXPECT_EQ(log.Flush(), LogStatus::kDone);
        EXPECT_NE(ReadText(path_).find(",Detected,Pest,Adware,7,C:\\x.exe,12,"), std::string::npos);
        std::filesystem::remove(path_);
    }
}

// Puts old lines in front of the log the way shortening rewrites it: the file
// is held so that appenders wait, then written whole.
void PrependOldLines(const std::string& path, const std::string& old_lines) {
    win::UniqueHandle file;
    while (!file) {
        file.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            Sleep(5);
    }
    std::string text(GetFileSize(file.get(), nullptr), '\0');
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr));
    ASSERT_EQ(done, text.size());
    text.insert(0, old_lines);
    SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr));
    ASSERT_TRUE(SetEndOfFile(file.get()));
}

// Two programs append at once while this one keeps growing the log with old
// lines and shortening it again: every line of both programs is there at the
// end, once, whole and in its order.
TEST(ActivityLogFileConcurrency, TwoAppendingProcessesAndShorteningLoseNoLine) {
    ScratchDir dir;
    const std::string path = dir.File("QZv5Log.txt");
    constexpr int kLines = 300;
    // The programs start appending together, right before the first shortening.
    const std::string start = "OlvexLogTestStart" + std::to_string(GetCurrentProcessId());
    const win::UniqueHandle start_event(CreateEventA(nullptr, TRUE, FALSE, start.c_str()));
    ASSERT_TRUE(start_event);
    auto first = StartProgram(
        HelperProgram(), "append \"" + path + "\" " + std::to_string(kLines) + " First " + start);
    auto second = StartProgram(
        HelperProgram(), "append \"" + path + "\" " + std::to_string(kLines) + " Second " + start);
    const EndsWithTest end_first(first);
    const EndsWithTest end_second(second);
    ASSERT_TRUE(first && second);

    CLogFile log;
    log.SetPath(path);
    const std::string old_lines = LogOfSize(kActivityLogTruncateAbove, "Old");
    auto running = [](const StartedProgram& program) {
        return WaitForSingleObject(program.process.get(), 0) == WAIT_TIMEOUT;
    };
    int shortenings_while_running = 0;
    PrependOldLines(path, old_lines);
    ASSERT_TRUE(SetEvent(start_event.get()));
    // A few rounds of growing and shortening while they append; then the
    // programs finish on their own. Endless rounds would only test how long
    // the appenders' retries last on a machine too busy to give them a turn.
    constexpr int kRounds = 4;
    for (;;) {
        ASSERT_EQ(log.Truncate(true), LogStatus::kDone);
        if (!running(*first) && !running(*second))
            break;
        if (++shortenings_while_running == kRounds) {
            for (const auto* program : {&*first, &*second})
                WaitForSingleObject(program->process.get(), 120000);
            continue;
        }
        Sleep(400);  // truly a time: appenders get their turns between rounds
        PrependOldLines(path, old_lines);
    }
    for (const auto* program : {&*first, &*second}) {
        DWORD exit_code = 99;
        GetExitCodeProcess(program->process.get(), &exit_code);
        EXPECT_EQ(exit_code, 0u);
    }
    EXPECT_GT(shortenings_while_running, 0);

    const std::string text = ReadText(path);
    int milliseconds = 0;
    const auto contents = ParseActivityLog(text, milliseconds);
    EXPECT_EQ(contents.skipped_lines, 0u);
    std::map<std::string, std::vector<int>> seen;
    for (const auto& entry : contents.entries) {
        if (entry.pest_name != "Old")
            seen[entry.pest_name].push_back(entry.pest_id);
    }
    std::vector<int> all(kLines);
    for (int i = 0; i < kLines; ++i)
        all[i] = i;
    EXPECT_EQ(seen["First"], all);
    EXPECT_EQ(seen["Second"], all);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace olvex::testing
