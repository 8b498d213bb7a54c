// The Logger through its interface: the log file it makes, entries written
// and read back, and two processes writing at once.
#include "olvex/core/logger_object.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/ansi_code_page.h"
#include "olvex/core/engine_log.h"
#include "olvex/core/file_io.h"
#include "olvex/core/location_string.h"
#include "olvex/olvex.h"
#include "testing/scratch_dir.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

using com::ComPtr;
using testing::ScratchDir;

// Unlike the other test's helper, this one has no null case, because every text here is a real
// string.
com::UniqueBstr Bstr(const std::wstring& text) {
    return com::UniqueBstr(SysAllocString(text.c_str()));
}

// Reads the whole file as raw bytes, so line ends and ANSI characters are compared exactly as
// written.
std::string Text(const std::string& path) {
    const auto bytes = ReadWholeFile(path).bytes;
    return {bytes.begin(), bytes.end()};
}

// Each test gets a fresh logger and an empty scratch folder. TearDown releases the logger before
// CoUninitialize.
class LoggerObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(com::CreateEngineObject(CLSID_Logger, logger_.Put()), S_OK);
    }
    void TearDown() override {
        logger_.Reset();
        CoUninitialize();
    }

    // The base folder as a Windows path with no trailing separator. The log file lives in
    // Logs\qzv5log.log beneath it.
    std::wstring Base() const { return testing::WindowsPath(dir_.path().string()); }
    std::string LogFile() const { return dir_.File("Logs/qzv5log.log"); }
    bool Initialize(const std::wstring& base) {
        // 7 is neither boolean value, so a member that never writes ok makes Initialize report
        // failure.
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(logger_->Initialize(Bstr(base).Get(), &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    // The SetString result is not checked here, because the tests that need parsed pairs check
    // them through Value.
    static ComPtr<ILogEntry> Entry(const std::wstring& text) {
        ComPtr<ILogEntry> entry;
        EXPECT_EQ(com::CreateEngineObject(CLSID_LogEntry, entry.Put()), S_OK);
        entry->SetString(Bstr(text).Get());
        return entry;
    }
    bool Put(ILogEntry* entry) {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(logger_->PutLogEntry(entry, &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    static std::wstring Value(ILogEntry* entry, const std::wstring& name) {
        com::UniqueBstr value;
        entry->GetAttributeValue(Bstr(name).Get(), value.Put());
        return value.Get() ? value.Get() : L"<none>";
    }
    // Reads until a call fails or hands back a null entry, which is how the end of the log is
    // reported.
    std::vector<ComPtr<ILogEntry>> ReadAll() {
        std::vector<ComPtr<ILogEntry>> entries;
        ComPtr<ILogEntry> entry;
        for (HRESULT hr = logger_->GetFirstLogEntry(entry.Put()); SUCCEEDED(hr) && entry;
             hr = logger_->GetNextLogEntry(entry.Put()))
            entries.push_back(entry);
        return entries;
    }
    ScratchDir dir_;
    ComPtr<ILogger> logger_;
};

// Before Initialize the logger reports that it is not initialized, and PutLogEntry returns false.
// A trailing backslash on the base is accepted, and the new log file is empty.
TEST_F(LoggerObjectTest, InitializeCreatesTheLogFile) {
    VARIANT_BOOL initialized = 7;
    logger_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_FALSE);
    EXPECT_FALSE(Put(Entry(L"Category \"Adware\"").Get()));

    ASSERT_TRUE(Initialize(Base() + L"\\"));
    logger_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_TRUE);
    ASSERT_TRUE(FileExists(LogFile()));
    EXPECT_EQ(Text(LogFile()), "");
    com::UniqueBstr folder;
    logger_->get_bsLogPath(folder.Put());
    // The folder is reported without a trailing backslash, and the default limit is 5000 entries.
    EXPECT_EQ(std::wstring(folder.Get()), Base() + L"\\Logs");
    LONG max_entries = 0;
    logger_->get_nMaxLogEntries(&max_entries);
    EXPECT_EQ(max_entries, 5000);

    // bsLogPath put changes the text only.
    logger_->put_bsLogPath(Bstr(L"c:\\elsewhere").Get());
    // The entry still goes to the original log, so the changed path only alters the reported text.
    ASSERT_TRUE(Put(Entry(L"a \"b\"").Get()));
    EXPECT_EQ(ReadAll().size(), 1u);

    // A base folder that does not exist.
    EXPECT_FALSE(Initialize(Base() + L"\\gone\\deeper"));
    // A failed Initialize leaves the logger uninitialized.
    logger_->IsInitialized(&initialized);
    EXPECT_EQ(initialized, VARIANT_FALSE);
}

TEST_F(LoggerObjectTest, EntriesAreStampedWrittenReadBackAndCleared) {
    ASSERT_TRUE(Initialize(Base()));
    const auto first = Entry(L"Category \"Adware\"");
    // Put stamps entryid, date, time and username onto the entry object that was passed in, as
    // well as writing the line.
    ASSERT_TRUE(Put(first.Get()));
    ASSERT_TRUE(Put(Entry(L"PestId \"12\"").Get()));
    // The entry itself carries the stamps afterwards.
    EXPECT_EQ(Value(first.Get(), L"EntryId"), L"1");

    const auto entries = ReadAll();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Value(entries[0].Get(), L"Category"), L"Adware");
    EXPECT_EQ(Value(entries[0].Get(), L"EntryId"), L"1");
    EXPECT_EQ(Value(entries[1].Get(), L"entryid"), L"2");
    EXPECT_EQ(Value(entries[1].Get(), L"PestId"), L"12");
    for (const auto* name : {L"Date", L"Time", L"UserName"})
        EXPECT_NE(Value(entries[0].Get(), name), L"<none>") << testing::Narrow(name);

    // Stamped pairs follow the entry's own, back to back, in lower case.
    const auto lines = ReadLogLines(Text(LogFile()));
    ASSERT_EQ(lines.size(), 2u);
    // An rfind at position 0 is a prefix test: the stamps follow the entry's own pair directly,
    // with no blank.
    EXPECT_EQ(lines[0].rfind("Category \"Adware\"entryid \"1\"date \"", 0), 0u) << lines[0];
    // Every line, including the last, ends with CR LF.
    EXPECT_EQ(Text(LogFile()).substr(Text(LogFile()).size() - 2), "\r\n");

    // After ClearEntireLog an empty log is not an error. GetFirstLogEntry gives S_OK with a null
    // entry, and both deletions return S_OK.
    ASSERT_EQ(logger_->ClearEntireLog(), S_OK);
    EXPECT_TRUE(ReadAll().empty());
    ComPtr<ILogEntry> none;
    EXPECT_EQ(logger_->GetFirstLogEntry(none.Put()), S_OK);
    EXPECT_FALSE(none);
    EXPECT_EQ(logger_->DeleteByItemCount(1), S_OK);
    EXPECT_EQ(logger_->DeleteEntry(nullptr), S_OK);
}

// The seeded ids are 3, 9 and 4. New ids follow the highest, 9, not the last, 4, so they are 10
// and 11.
TEST_F(LoggerObjectTest, NewIdsAreOneAboveTheHighestInTheLog) {
    dir_.Write("Logs/qzv5log.log", std::string("a \"b\"entryid \"3\"\r\n"
                                               "a \"b\"entryid \"9\"\r\n"
                                               "a \"b\"entryid \"4\"\r\n"));
    ASSERT_TRUE(Initialize(Base()));
    ASSERT_TRUE(Put(Entry(L"x \"1\"").Get()));
    ASSERT_TRUE(Put(Entry(L"x \"2\"").Get()));
    const auto entries = ReadAll();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(Value(entries[3].Get(), L"EntryId"), L"10");
    EXPECT_EQ(Value(entries[4].Get(), L"EntryId"), L"11");

    // Another logger on the same log continues from there.
    ComPtr<ILogger> other;
    ASSERT_EQ(com::CreateEngineObject(CLSID_Logger, other.Put()), S_OK);
    VARIANT_BOOL ok = 7;
    // A second logger on the same folder gives 12, and the first logger then gives 13. The next id
    // is therefore taken from the file at each put, not from a count kept by each logger.
    other->Initialize(Bstr(Base()).Get(), &ok);
    ASSERT_EQ(ok, VARIANT_TRUE);
    const auto entry = Entry(L"x \"3\"");
    other->PutLogEntry(entry.Get(), &ok);
    ASSERT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Value(entry.Get(), L"EntryId"), L"12");
    const auto mine = Entry(L"x \"4\"");
    ASSERT_TRUE(Put(mine.Get()));
    EXPECT_EQ(Value(mine.Get(), L"EntryId"), L"13");

    // An entry that would not stay one line is not written.
    EXPECT_FALSE(Put(Entry(L"x \"a\r\nb\"").Get()));
    // Seven entries: three seeded, two from the first logger and one each from the two loggers.
    // The refused entry adds none.
    EXPECT_EQ(ReadAll().size(), 7u);
}

TEST_F(LoggerObjectTest, TwoProcessesWritingAtOnceLoseAndMixNothing) {
    // The event name includes this process's id, so separate test runs do not share a start
    // signal.
    constexpr int kEntries = 500;
    const std::wstring event_name = L"olvex-logger-test-" + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event that starts unsignalled. Both helpers wait on it, and one SetEvent
    // releases them together.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(start, nullptr);
    std::vector<PROCESS_INFORMATION> writers;
    for (const wchar_t* writer : {L"first", L"second"}) {
        // The helper is told the base folder, how many entries to write, its writer name and the
        // event to wait for.
        std::wstring command = L"\"" + testing::WindowsPath(OLVEX_EXCLUDER_LOGGER_HELPER_PATH) +
                               L"\" put-log-entries \"" + Base() + L"\" " +
                               std::to_wstring(kEntries) + L" " + writer + L" " + event_name;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process));
        writers.push_back(process);
    }
    SetEvent(start);
    for (const auto& process : writers) {
        // Each writer gets up to 240000 ms, which is four minutes. The exit code starts at 99, so
        // a code that cannot be read fails the check.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 240000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(start);

    const auto lines = ReadLogLines(Text(LogFile()));
    ASSERT_EQ(lines.size(), 2u * kEntries);
    std::set<std::string> ids;
    std::map<std::string, int> next_seq;
    for (const auto& line : lines) {
        // The lines are parsed with no pair limit.
        const auto pairs = ParseLocationString(line, AnsiCodePageText(), kUnlimitedPairs).pairs;
        // writer, seq, entryid, date, time, username: one whole entry per line.
        ASSERT_EQ(pairs.size(), 6u) << line;
        ASSERT_EQ(pairs[0].name, "writer") << line;
        // Each writer's seq values must appear in order, 0, 1, 2 and so on. The map starts a new
        // writer at 0.
        EXPECT_EQ(std::stoi(pairs[1].value), next_seq[pairs[0].value]++) << line;
        ASSERT_EQ(pairs[2].name, "entryid") << line;
        ids.insert(pairs[2].value);
    }
    EXPECT_EQ(next_seq["first"], kEntries);
    EXPECT_EQ(next_seq["second"], kEntries);
    // Every line has its own id. With 1000 distinct ids and a highest of 1000, starting from an
    // empty log, the ids are exactly 1 to 1000.
    EXPECT_EQ(ids.size(), lines.size());
    EXPECT_EQ(HighestLogEntryId(Text(LogFile()), AnsiCodePageText()), 2 * kEntries);
}

}  // namespace
}  // namespace olvex
