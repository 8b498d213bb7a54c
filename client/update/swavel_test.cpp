// Swavel.exe under Wine, run under its own name from an install folder with
// blanks in its path, on stand-in engine DLLs of two versions whose
// registration functions leave marks in the registry. The case of an older
// DLL held for more than a minute, and the RunOnce command it leaves, run in
// swap_restart_test.sh in a Wine prefix of their own.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/common/engine_registrar.h"
#include "client/common/program_names.h"
#include "olvex/update/swap_stub_names.h"
#include "testing/scratch_dir.h"
#include "testing/windows_test_support.h"

namespace olvex {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WindowsPath;

constexpr char kMarkerKey[] = "Software\\OlvexTest\\SwapStub";
// Kept as a DWORD so it compares directly with the exit codes that GetExitCodeProcess and
// RunProcess report; the HRESULT's bit pattern is the stub's exit code for a refusal or a failed
// swap.
constexpr DWORD kExitFailed = 0x80004005;  // E_FAIL
// Dotted in the same form FileVersion builds from a file's fixed version info, so a swapped file's
// version compares as a plain string; the expected "Log" texts in SwapTable use the same numbers.
constexpr char kOldVersion[] = "1.0.0.1";
constexpr char kNewVersion[] = "2.0.0.2";

fs::path BuiltFile(const char* path) {
    return fs::path(WindowsPath(path));
}

// Returns nullopt when the key is missing, the query fails or the value is not REG_SZ, so a
// missing key and a missing mark look the same; callers use value_or("") or compare against a
// version string.
std::optional<std::string> MarkerValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMarkerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char text[4096] = {};
    // One byte less than the buffer is offered, so a string stored without its terminating zero
    // still ends at the zeroed last byte; a value longer than 4095 bytes makes the query fail and
    // reads as nullopt.
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    const LONG error =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    return std::string(text);
}

// The whole key is deleted first, so a "Log" left by an earlier case is gone too. An empty
// argument leaves no key at all, the state of an older file that was never registered: SwapTable's
// "older DLL missing" case passes "" because its older content is not kOld.
void SetMarkers(const std::string& registered) {
    SHDeleteKeyA(HKEY_CURRENT_USER, kMarkerKey);
    if (registered.empty())
        return;
    HKEY key = nullptr;
    // ASSERT_EQ inside a void helper returns from this helper only; the failure is still recorded,
    // but the calling test goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kMarkerKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The length includes the terminating zero, which REG_SZ data is stored with.
    RegSetValueExA(key, "Registered", 0, REG_SZ, reinterpret_cast<const BYTE*>(registered.c_str()),
                   static_cast<DWORD>(registered.size() + 1));
    RegCloseKey(key);
}

std::string FileVersion(const fs::path& path) {
    const std::string name = path.string();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(name.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(name.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info)
        return {};
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

// CSIDL_FLAG_CREATE makes the shell folder when it is absent; the result code is not checked. The
// tests place the activity log's folder under the common application data folder that this
// returns.
std::string CommonFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

// The activity log's "Update problem" lines.
std::vector<std::string> ProblemLines(const fs::path& log) {
    // Splits on line feeds only, so a last line with no line feed after it is never looked at. The
    // tests compare counts taken before and after a run, so the shared log need not start empty.
    std::vector<std::string> lines;
    const auto bytes = ReadFileBytes(log);
    std::string line;
    for (const unsigned char c : bytes) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // The commas on both sides tie the match to a whole comma-separated field, not to the
        // words "Update problem" appearing inside some other field.
        if (line.find(",Update problem,") != std::string::npos)
            lines.push_back(line);
        line.clear();
    }
    return lines;
}

std::vector<unsigned char> Thesis() {
    const std::string text = "my thesis";
    return {text.begin(), text.end()};
}

// Reads the machine-wide RunOnce value that a stub leaves for the next Windows start. Unlike
// MarkerValue the type is not checked; nullopt means the key or the value is absent, which is what
// EXPECT_FALSE(RunOnceValue()) asks for.
std::optional<std::string> RunOnceValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                      0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char text[4096] = {};
    DWORD size = sizeof(text) - 1;
    DWORD type = 0;
    const LONG error =
        RegQueryValueExA(key, "qzupdstub", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(text);
}

// nullopt deletes the value and anything else overwrites it; the key is created when absent. Tests
// end with SetRunOnceValue(std::nullopt) so no command stays behind in the shared prefix to run at
// its next start.
void SetRunOnceValue(const std::optional<std::string>& command) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    if (command)
        RegSetValueExA(key, "qzupdstub", 0, REG_SZ, reinterpret_cast<const BYTE*>(command->c_str()),
                       static_cast<DWORD>(command->size() + 1));
    else
        RegDeleteValueA(key, "qzupdstub");
    RegCloseKey(key);
}

// A process of ours, ended when the test ends.
class Process {
  public:
    // The command line is taken by value because CreateProcessW needs a writable buffer, which
    // data() gives. On failure process_ stays null and started() reports false; the thread handle
    // is closed at once because only the process handle is waited on.
    explicit Process(std::wstring command_line) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                           nullptr, nullptr, &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
    }
    // Gives the process 30 s to end by itself, then terminates it and waits up to 10 s more, so a
    // stuck stub or holder cannot outlive its case and keep files in use for the next one.
    ~Process() {
        if (!process_)
            return;
        if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return process_ != nullptr; }
    // The exit code, or WAIT_TIMEOUT while it runs on.
    DWORD Wait(DWORD milliseconds) const {
        // Both a timeout and a failed wait come back as WAIT_TIMEOUT. That is 258, unlike the exit
        // codes the tests expect (0, 9 and E_FAIL), so a still-running process cannot pass for an
        // expected one.
        if (WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
            return WAIT_TIMEOUT;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

  private:
    HANDLE process_ = nullptr;
};

// Polls every 50 ms up to 600 times, about 30 s, for the holder's ready file. The result is passed
// to ASSERT_TRUE, so a holder that never signals stops the case instead of letting the stub start
// against an unheld file.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 600 && !fs::exists(path); ++i)
        Sleep(50);
    return fs::exists(path);
}

// Opening by name succeeds only while some process still holds the mutex; the handle is closed
// straight away so the check itself does not keep the mutex alive.
bool MutexExists(const char* name) {
    const HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

// Content is what Put writes: kNone writes nothing, so the path stays absent after the removal at
// the start of each case. Hold picks the helper that runs during a swap: none, one loading the
// older DLL for 5 s, or one keeping the newer file open.
enum class Content { kNone, kOld, kNew, kPlain, kJunk };
enum class Hold { kNothing, kOlderForFiveSeconds, kNewerOpen };

// Each test gets a scratch tree with an install folder whose path has blanks, the stub copied into
// it under its own name next to the older DLL, and a "_core_" downloads folder for the newer one.
class SwapStubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(install_);
        fs::create_directories(downloads_);
        fs::copy_file(BuiltFile(OLVEX_SWAVEL_PATH), stub_);
    }
    // Only the marker key is removed here; the tests that write RunOnce values delete them
    // themselves.
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, kMarkerKey); }

    // The same bytes serve to write files and to check them after a run; kNone gives an empty
    // vector.
    static std::vector<unsigned char> Bytes(Content content) {
        switch (content) {
            case Content::kOld:
                return ReadFileBytes(BuiltFile(OLVEX_SWAP_TEST_OLD_DLL));
            case Content::kNew:
                return ReadFileBytes(BuiltFile(OLVEX_SWAP_TEST_NEW_DLL));
            case Content::kPlain:
                return ReadFileBytes(BuiltFile(OLVEX_SWAP_TEST_PLAIN_DLL));
            case Content::kJunk:
                // Nine text bytes that are no image at all, so the older file reads as damaged,
                // unlike kPlain, which is a real DLL without the expected exports.
                return {'n', 'o', 't', ' ', 'a', ' ', 'D', 'L', 'L'};
            case Content::kNone:
                break;
        }
        return {};
    }
    // Truncates any file already there. Nothing is written for kNone, so a file removed before the
    // case stays absent.
    void Put(const fs::path& path, Content content) const {
        if (content == Content::kNone)
            return;
        const auto bytes = Bytes(content);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Every path is quoted because the install and scratch paths contain blanks.
    static std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }
    std::wstring StubCommand(const std::vector<fs::path>& arguments) const {
        std::wstring command = Quoted(stub_);
        for (const auto& argument : arguments)
            command += L" " + Quoted(argument);
        return command;
    }
    // The helper gets an action ("load" or "open"), the file, a hold time in milliseconds and two
    // marker files: SwapTable waits for ready_ before starting the stub and writes release_ once
    // the stub has ended.
    std::wstring HolderCommand(const char* how, const fs::path& path, DWORD milliseconds) const {
        return Quoted(BuiltFile(OLVEX_SWAP_TEST_HELPER)) + L" hold " +
               std::wstring(how, how + std::strlen(how)) + L" " + Quoted(path) + L" " +
               std::to_wstring(milliseconds) + L" " + Quoted(ready_) + L" " + Quoted(release_);
    }

    ScratchDir scratch_;
    // Blanks in both folder names check that the stub's command line is split on quoted paths.
    const fs::path install_ = scratch_.path() / "Program Files" / "Kelvan Gorsewatch";
    const fs::path downloads_ = scratch_.path() / "Local Settings" / "Temp" / "_core_";
    const fs::path stub_ = install_ / kSwapStubFileName;
    const fs::path older_ = install_ / "olvex.dll";
    // The newer DLL lies where an engine-channel download waits, under a downloaded-engine name;
    // the refusal test uses the same name in a folder outside the temporary tree.
    const fs::path newer_ = downloads_ / "olvex.dll.7.6.qzu";
    const fs::path output_ = scratch_.path() / "stub output.txt";
    const fs::path ready_ = scratch_.path() / "held";
    const fs::path release_ = scratch_.path() / "release";
};

// The stub ended at each of its steps as a kill would end it (the test seam
// OLVEX_SWAVEL_END_AT), then a client starts: the first step of its engine
// check (CEngineRegistrar::FinishEngineSwap, which every client program runs
// through EnsureCurrentEngine) finishes the swap, and the newer engine is the
// one registered, its file whole. (The rest of EnsureCurrentEngine follows
// the machine's real registration, which this shared prefix cannot fix.)
TEST_F(SwapStubTest, AStubEndedAtAnyStepIsFinishedByTheNextClientStart) {
    // Each pass makes the stub end at a different step through OLVEX_SWAVEL_END_AT and expects
    // exit code 9 from it; the marks are not run in numeric order.
    for (const char* mark : {"1", "4", "2", "3", "5"}) {
        SCOPED_TRACE(std::string("ended at ") + mark);
        std::error_code ignored;
        // Removes the staged ".new" copy that an earlier pass may have left; the error_code form
        // keeps a missing file from throwing.
        for (const fs::path& path : {older_, fs::path(older_.string() + ".new")})
            fs::remove(path, ignored);
        Put(older_, Content::kOld);
        Put(newer_, Content::kNew);
        SetMarkers(kOldVersion);
        // Set in this process's own environment, which the stub inherits because CreateProcessW
        // gets no environment block; it is cleared right after the run so the client call and
        // later stubs run to the end.
        SetEnvironmentVariableA("OLVEX_SWAVEL_END_AT", mark);
        {
            // The inner scope destroys the Process, closing its handle, before the mutex check and
            // the client call.
            Process stub(StubCommand({older_, newer_}));
            ASSERT_TRUE(stub.started());
            EXPECT_EQ(stub.Wait(60000), 9u);
        }
        SetEnvironmentVariableA("OLVEX_SWAVEL_END_AT", nullptr);
        // After the stub has ended, no program waiting for the swap can still see the stub as
        // running.
        EXPECT_FALSE(MutexExists(names::kSwapStubMutex.c_str()));

        // Called in this process the way a client start calls it; only this step is expected to
        // finish whatever the stub left undone.
        CEngineRegistrar::FinishEngineSwap(older_.string());
        EXPECT_EQ(FileVersion(older_), kNewVersion);
        EXPECT_EQ(ReadFileBytes(older_), Bytes(Content::kNew));
        EXPECT_EQ(MarkerValue("Registered"), kNewVersion);
        EXPECT_FALSE(fs::exists(older_.string() + ".new"));
        EXPECT_FALSE(fs::exists(older_.string() + ".new.part"));
        EXPECT_FALSE(fs::exists(newer_));
        // Nothing is left for Windows to run at its next start.
        HKEY key = nullptr;
        // Opened with set rights as well, so the value is deleted whether or not it was expected,
        // and the shared prefix stays clean even when the expectation fails.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            const bool left = RegQueryValueExA(key, "qzupdstub", nullptr, nullptr, nullptr,
                                               nullptr) == ERROR_SUCCESS;
            RegDeleteValueA(key, "qzupdstub");  // never left in the shared prefix
            RegCloseKey(key);
            EXPECT_FALSE(left);
        }
    }
}

TEST_F(SwapStubTest, SwapTable) {
    struct {
        const char* name;
        Content older;
        Content newer;
        Hold hold;
        DWORD exit_code;
        Content older_after;
        bool newer_left;
        std::string log;
        std::string registered;
    } const cases[] = {
        {"unlocked swap", Content::kOld, Content::kNew, Hold::kNothing, 0, Content::kNew, false,
         "unregister 1.0.0.1;register 2.0.0.2;", kNewVersion},
        {"older DLL held for 5 s, then freed", Content::kOld, Content::kNew,
         Hold::kOlderForFiveSeconds, 0, Content::kNew, false,
         "unregister 1.0.0.1;register 2.0.0.2;", kNewVersion},
        {"older DLL missing", Content::kNone, Content::kNew, Hold::kNothing, 0, Content::kNew,
         false, "register 2.0.0.2;", kNewVersion},
        {"newer DLL missing", Content::kOld, Content::kNone, Hold::kNothing, kExitFailed,
         Content::kOld, false, "", kOldVersion},
        {"newer DLL undeletable after the copy", Content::kOld, Content::kNew, Hold::kNewerOpen, 0,
         Content::kNew, true, "unregister 1.0.0.1;register 2.0.0.2;", kNewVersion},
        // The download went once staged; the staged copy goes with the failure.
        {"older DLL without the exports", Content::kPlain, Content::kNew, Hold::kNothing,
         kExitFailed, Content::kPlain, false, "", ""},
        {"newer DLL without the exports", Content::kOld, Content::kPlain, Hold::kNothing,
         kExitFailed, Content::kOld, true, "", kOldVersion},
        {"older file damaged: replaced", Content::kJunk, Content::kNew, Hold::kNothing, 0,
         Content::kNew, false, "register 2.0.0.2;", kNewVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fs::remove without an error_code returns false for a missing file and throws only on a
        // real error, so every case starts without these four files.
        for (const auto& path : {older_, newer_, ready_, release_})
            fs::remove(path);
        Put(older_, c.older);
        Put(newer_, c.newer);
        // Only a real old DLL starts out registered; every other starting content begins with no
        // marker key.
        SetMarkers(c.older == Content::kOld ? kOldVersion : "");

        std::unique_ptr<Process> holder;
        // The holder starts, and its ready file is awaited, before the stub runs, so the stub
        // finds the file in use from its first attempt.
        if (c.hold != Hold::kNothing) {
            holder = c.hold == Hold::kOlderForFiveSeconds
                         ? std::make_unique<Process>(HolderCommand("load", older_, 5000))
                         : std::make_unique<Process>(HolderCommand("open", newer_, 60000));
            ASSERT_TRUE(holder->started());
            ASSERT_TRUE(WaitForFile(ready_));
        }
        // GetTickCount values are unsigned DWORDs, so the later difference stays right even when
        // the counter wraps between the two reads.
        const DWORD start = GetTickCount();
        Process stub(StubCommand({older_, newer_}));
        ASSERT_TRUE(stub.started());
        if (c.hold == Hold::kOlderForFiveSeconds) {
            // While it waits, the stub says that it runs.
            bool seen = false;
            // Up to 100 polls 20 ms apart, about 2 s, fall well inside the holder's 5 s hold, so
            // the mutex is looked for while the stub is still waiting.
            for (int i = 0; i < 100 && !seen; ++i, Sleep(20))
                seen = MutexExists(names::kSwapStubMutex.c_str());
            EXPECT_TRUE(seen);
        }
        EXPECT_EQ(stub.Wait(120000), c.exit_code);
        const DWORD elapsed = GetTickCount() - start;
        if (c.hold == Hold::kOlderForFiveSeconds) {
            // The lower bound is 3 s, not 5 s, because the hold began before start was read; under
            // 30 s shows the stub went ahead once the file was freed.
            EXPECT_GE(elapsed, 3000u);
            EXPECT_LT(elapsed, 30000u);
        }
        // The release file goes first, then reset() runs the holder's destructor, which waits up
        // to 30 s for it to end before terminating it.
        std::ofstream(release_).put('x');
        holder.reset();
        EXPECT_FALSE(MutexExists(names::kSwapStubMutex.c_str()));

        EXPECT_EQ(ReadFileBytes(older_), Bytes(c.older_after));
        if (c.older_after == Content::kNew) {
            EXPECT_EQ(FileVersion(older_), kNewVersion);
        }
        // Only the held-open download and the rejected plain download stay behind, each still
        // holding the bytes it started with.
        EXPECT_EQ(fs::exists(newer_), c.newer_left);
        if (c.newer_left) {
            EXPECT_EQ(ReadFileBytes(newer_), Bytes(c.newer));
        }
        EXPECT_EQ(MarkerValue("Log").value_or(""), c.log);
        EXPECT_EQ(MarkerValue("Registered").value_or(""), c.registered);
        // Nothing was left for the next start.
        EXPECT_FALSE(fs::exists(older_.string() + ".new"));
    }
}

// Hostile pairs on the stub's command line, the reported one first: a
// document overwritten by a DLL from elsewhere, which is then deleted and
// registered. Each is refused whole: exit E_FAIL, the refusal on its output,
// every file (the document, the payload, the engine, the real download) as
// it was, nothing registered or unregistered, no RunOnce value, and one
// "Update problem" line in the activity log.
TEST_F(SwapStubTest, HostilePairsAreRefusedAndTouchNothing) {
    const fs::path documents = scratch_.path() / "My Documents";
    const fs::path document = documents / "thesis.doc";
    const fs::path payload = scratch_.path() / "Data" / "payload.dll";
    // An engine download's name in a download folder's name, outside the
    // temporary folder.
    const fs::path outside = "C:\\olvex-swap-test-" + std::to_string(GetCurrentProcessId());
    // Deletes the outside folder at scope exit, including when an ASSERT returns early, because
    // the scratch tree's own removal does not reach it.
    struct Removed {
        fs::path folder;
        ~Removed() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } const remove_outside{outside};
    const fs::path elsewhere = outside / "_core_" / "olvex.dll.7.6.qzu";
    fs::create_directories(documents);
    fs::create_directories(payload.parent_path());
    fs::create_directories(elsewhere.parent_path());
    std::ofstream(document, std::ios::binary) << "my thesis";
    Put(payload, Content::kNew);
    Put(elsewhere, Content::kNew);
    Put(older_, Content::kOld);
    Put(newer_, Content::kNew);
    const fs::path product =
        fs::path(CommonFolder(CSIDL_COMMON_APPDATA)) / "XJ" / "KelvanGorsewatch";
    fs::create_directories(product);
    const fs::path log = product / "QZv5Log.txt";
    const std::string install = install_.string();
    const struct {
        const char* name;
        std::wstring older;
        std::wstring newer;
    } cases[] = {
        {"a document and a payload", document.wstring(), payload.wstring()},
        {"the engine and a payload", older_.wstring(), payload.wstring()},
        {"a document and the real download", document.wstring(), newer_.wstring()},
        {"a download folder that does not exist", older_.wstring(),
         fs::path("C:\\Data\\_core_\\olvex.dll.7.6.qzu").wstring()},
        {"an engine download outside the temporary folder", older_.wstring(), elsewhere.wstring()},
        {"a relative older DLL", L"olvex.dll", newer_.wstring()},
        {"a drive-relative older DLL", L"C:olvex.dll", newer_.wstring()},
        {"a stream of the engine", older_.wstring() + L":evil", newer_.wstring()},
        {"the engine in its \\\\?\\ form", L"\\\\?\\" + older_.wstring(), newer_.wstring()},
        {"a parent step out of the install folder",
         (install_ / "core" / ".." / ".." / ".." / "My Documents" / "thesis.doc").wstring(),
         newer_.wstring()},
        {"a device", older_.wstring(), (downloads_ / "NUL").wstring()},
        {"a UNC path", L"\\\\localhost\\C$\\olvex.dll", newer_.wstring()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMarkers(kOldVersion);
        // Counted before each run because the log is shared across cases and tests and keeps
        // growing.
        const std::size_t problems_before = ProblemLines(log).size();
        const fs::path output = output_.string() + "-refused";
        const auto run = testing::RunProcess(
            Quoted(stub_) + L" \"" + c.older + L"\" \"" + c.newer + L"\"", output.wstring());
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exit_code, kExitFailed);
        const auto text = ReadFileBytes(output);
        EXPECT_NE(std::string(text.begin(), text.end()).find("Refused, nothing swapped: "),
                  std::string::npos)
            << std::string(text.begin(), text.end());
        EXPECT_EQ(ReadFileBytes(document), Thesis());
        EXPECT_EQ(ReadFileBytes(payload), Bytes(Content::kNew));
        EXPECT_EQ(ReadFileBytes(elsewhere), Bytes(Content::kNew));
        EXPECT_EQ(ReadFileBytes(older_), Bytes(Content::kOld));
        EXPECT_EQ(ReadFileBytes(newer_), Bytes(Content::kNew));
        EXPECT_FALSE(fs::exists(older_.string() + ".new"));
        EXPECT_FALSE(MarkerValue("Log"));
        EXPECT_EQ(MarkerValue("Registered"), kOldVersion);
        EXPECT_FALSE(RunOnceValue());
        const auto problems = ProblemLines(log);
        // An ASSERT, so problems.back() is only read when the line count grew by exactly one.
        ASSERT_EQ(problems.size(), problems_before + 1);
        EXPECT_NE(problems.back().find("refused"), std::string::npos) << problems.back();
    }
}

// Sets an environment variable for its lifetime (the stub takes TEMP from
// it), and puts the old value back.
class EnvironmentSet {
  public:
    // GetEnvironmentVariableA returns 0 for an unset variable and the needed size when the buffer
    // is too small; in both cases old_ stays empty, so the destructor removes the variable instead
    // of restoring a value.
    EnvironmentSet(const char* name, const std::string& value) : name_(name) {
        char old[MAX_PATH + 1] = {};
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof(old));
        if (length > 0 && length < sizeof(old))
            old_ = std::string(old, length);
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~EnvironmentSet() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
    EnvironmentSet(const EnvironmentSet&) = delete;
    EnvironmentSet& operator=(const EnvironmentSet&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The pair's places are right by name, but a link among their parts leads
// elsewhere (linked_folders.sh makes them: a download folder and a "core"
// folder that are links to a user's folder, an engine DLL that is a link to
// a user's file). The stub takes nothing from there and writes nothing
// there, and its "Update problem" line names the link.
TEST_F(SwapStubTest, ALinkAmongThePairsPartsIsRefused) {
    // The links under this folder come from linked_folders.sh; the test only reads and writes
    // through them.
    const fs::path links = BuiltFile(OLVEX_LINKED_FOLDERS_DIR);
    const fs::path mine = links / "mine";
    const fs::path temp = links / "temp";
    const fs::path install = links / "install";
    const fs::path install_file = links / "install-file";
    Put(mine / "olvex.dll.7.6.qzu", Content::kNew);
    Put(mine / "olvex.dll", Content::kPlain);
    Put(install / "olvex.dll", Content::kOld);
    const fs::path download = temp / "_tromb_" / "olvex.dll.7.6.qzu";
    fs::create_directories(download.parent_path());
    Put(download, Content::kNew);
    for (const fs::path& folder : {install, install_file})
        fs::copy_file(BuiltFile(OLVEX_SWAVEL_PATH), folder / kSwapStubFileName,
                      fs::copy_options::overwrite_existing);
    // The download folders lie in the temporary folder the stub is given.
    const EnvironmentSet temp_set("TEMP", temp.string());
    const EnvironmentSet tmp_set("TMP", temp.string());
    const fs::path product =
        fs::path(CommonFolder(CSIDL_COMMON_APPDATA)) / "XJ" / "KelvanGorsewatch";
    fs::create_directories(product);
    const fs::path log = product / "QZv5Log.txt";
    const struct {
        const char* name;
        fs::path stub_folder;
        fs::path older;
        fs::path newer;
        fs::path link;
    } cases[] = {
        {"the download folder a link", install, install / "olvex.dll",
         temp / "_qzv5_" / "olvex.dll.7.6.qzu", temp / "_qzv5_"},
        {"the engine's core folder a link", install, install / "core" / "olvex.dll", download,
         install / "core"},
        {"the engine DLL a link", install_file, install_file / "olvex.dll", download,
         install_file / "olvex.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose link does not show up as a reparse point is skipped with a note on standard
        // output instead of failing.
        if ((GetFileAttributesW(c.link.wstring().c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            // Wine shows a Unix link to a folder as a reparse point, but not
            // one to a file: such a file is the file it leads to there.
            std::cout << c.name << ": not shown as a link on this system, not run\n";
            continue;
        }
        SetMarkers(kOldVersion);
        const std::size_t problems_before = ProblemLines(log).size();
        const fs::path output = output_.string() + "-linked";
        // The stub is run from the case's own folder, a copy placed next to the engine DLL that
        // the case names.
        std::wstring command = Quoted(c.stub_folder / kSwapStubFileName) + L" " + Quoted(c.older) +
                               L" " + Quoted(c.newer);
        const auto run = testing::RunProcess(command, output.wstring());
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exit_code, kExitFailed);
        const auto text = ReadFileBytes(output);
        EXPECT_NE(std::string(text.begin(), text.end()).find("Refused, nothing swapped: "),
                  std::string::npos)
            << std::string(text.begin(), text.end());
        // Nothing taken, nothing written: the user's folder, the engine and
        // the download as they were, nothing registered.
        EXPECT_EQ(ReadFileBytes(mine / "olvex.dll.7.6.qzu"), Bytes(Content::kNew));
        EXPECT_EQ(ReadFileBytes(mine / "olvex.dll"), Bytes(Content::kPlain));
        EXPECT_FALSE(fs::exists(mine / "olvex.dll.new"));
        EXPECT_EQ(ReadFileBytes(install / "olvex.dll"), Bytes(Content::kOld));
        EXPECT_FALSE(fs::exists(install / "olvex.dll.new"));
        EXPECT_EQ(ReadFileBytes(download), Bytes(Content::kNew));
        EXPECT_FALSE(MarkerValue("Log"));
        EXPECT_EQ(MarkerValue("Registered"), kOldVersion);
        EXPECT_FALSE(RunOnceValue());
        const auto problems = ProblemLines(log);
        ASSERT_EQ(problems.size(), problems_before + 1);
        // The problem line must say "link or junction" and name the link's last part followed by a
        // quote and a closing parenthesis.
        EXPECT_NE(problems.back().find("link or junction"), std::string::npos) << problems.back();
        EXPECT_NE(problems.back().find(c.link.filename().string() + "\")"), std::string::npos)
            << problems.back();
    }
}

// The RunOnce value a client start finds: one that names this product's stub
// with a hostile pair is never run (nothing changes, nothing is registered),
// removed, and logged once; one that names another program is left for
// Windows and logged once however often the engine is checked. A value of
// the stub's own making still finishes its swap.
TEST_F(SwapStubTest, AClientStartRunsOnlyAConfinedPair) {
    const fs::path document = scratch_.path() / "My Documents" / "thesis.doc";
    const fs::path payload = scratch_.path() / "Data" / "payload.dll";
    fs::create_directories(document.parent_path());
    fs::create_directories(payload.parent_path());
    std::ofstream(document, std::ios::binary) << "my thesis";
    Put(payload, Content::kNew);
    Put(older_, Content::kOld);
    Put(newer_, Content::kNew);
    const fs::path product =
        fs::path(CommonFolder(CSIDL_COMMON_APPDATA)) / "XJ" / "KelvanGorsewatch";
    fs::create_directories(product);
    const fs::path log = product / "QZv5Log.txt";
    const std::string stub = "\"" + stub_.string() + "\"";
    // Besides the refused pairs, the list holds a stub command with only the older path and one
    // with no arguments; each must be dropped without running.
    const std::string hostile[] = {
        stub + " \"" + document.string() + "\" \"" + payload.string() + "\"",
        stub + " \"" + older_.string() + "\" \"" + payload.string() + "\"",
        stub + " \"" + document.string() + "\" \"" + newer_.string() + "\"",
        stub + " \"" + older_.string() + ":evil\" \"" + newer_.string() + "\"",
        stub + " \"" + install_.string() + "\\core\\..\\..\\..\\My Documents\\thesis.doc\" \"" +
            newer_.string() + "\"",
        stub + " \"" + older_.string() + "\"",
        stub,
    };
    for (const std::string& command : hostile) {
        SCOPED_TRACE(command);
        SetMarkers(kOldVersion);
        SetRunOnceValue(command);
        const std::size_t problems_before = ProblemLines(log).size();
        // Each command is seeded into RunOnce and then met by a client start, which must delete
        // it, change no file and add exactly one problem line.
        CEngineRegistrar::FinishEngineSwap(older_.string());
        EXPECT_FALSE(RunOnceValue());
        EXPECT_EQ(ReadFileBytes(document), Thesis());
        EXPECT_EQ(ReadFileBytes(payload), Bytes(Content::kNew));
        EXPECT_EQ(ReadFileBytes(older_), Bytes(Content::kOld));
        EXPECT_EQ(ReadFileBytes(newer_), Bytes(Content::kNew));
        EXPECT_FALSE(MarkerValue("Log"));
        EXPECT_EQ(MarkerValue("Registered"), kOldVersion);
        EXPECT_EQ(ProblemLines(log).size(), problems_before + 1);
    }

    // Another program: left, not run, logged once.
    const std::string foreign = "\"" + payload.string() + "\" \"" + older_.string() + "\"";
    const std::size_t problems_before = ProblemLines(log).size();
    // The value is set again before each of the three checks; across all three only one problem
    // line may be added.
    for (int check = 0; check < 3; ++check) {
        SetRunOnceValue(foreign);
        CEngineRegistrar::FinishEngineSwap(older_.string());
        EXPECT_EQ(RunOnceValue(), foreign);
    }
    SetRunOnceValue(std::nullopt);
    EXPECT_EQ(ProblemLines(log).size(), problems_before + 1);
    EXPECT_FALSE(MarkerValue("Log"));

    // The stub's own value, short paths and all: run, and the swap done.
    SetRunOnceValue(stub + " \"" + older_.string() + "\" \"" + newer_.string() + "\"");
    CEngineRegistrar::FinishEngineSwap(older_.string());
    EXPECT_EQ(ReadFileBytes(older_), Bytes(Content::kNew));
    EXPECT_EQ(MarkerValue("Registered"), kNewVersion);
    EXPECT_FALSE(fs::exists(newer_));
    EXPECT_FALSE(RunOnceValue());
    SetRunOnceValue(std::nullopt);
}

// main puts standard output into binary mode, so each path is ended by a line feed alone and the
// output must match exactly.
TEST_F(SwapStubTest, NamesBothPathsOnItsOutput) {
    Put(older_, Content::kOld);
    Put(newer_, Content::kNew);
    const auto run = testing::RunProcess(StubCommand({older_, newer_}), output_.wstring());
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_code, 0u);
    const auto text = ReadFileBytes(output_);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              older_.string() + "\n" + newer_.string() + "\n");
}

// Neither zero nor one argument is enough for a pair: the stub only prints its usage line, exits
// 0, and leaves both files and the registered marker as they were.
TEST_F(SwapStubTest, OneArgumentOnlyShowsTheUsage) {
    Put(older_, Content::kOld);
    Put(newer_, Content::kNew);
    SetMarkers(kOldVersion);
    for (const auto& arguments : {std::vector<fs::path>{}, std::vector<fs::path>{older_}}) {
        // A file for each run: Wine's console host may hold the last one a
        // moment longer.
        const fs::path output = output_.string() + std::to_string(arguments.size());
        const auto run = testing::RunProcess(StubCommand(arguments), output.wstring());
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exit_code, 0u);
        const auto text = ReadFileBytes(output);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  "Usage: Swavel path_to_older_dll path_to_newer_dll\n");
    }
    EXPECT_EQ(ReadFileBytes(older_), Bytes(Content::kOld));
    EXPECT_EQ(ReadFileBytes(newer_), Bytes(Content::kNew));
    EXPECT_FALSE(MarkerValue("Log"));
    EXPECT_EQ(MarkerValue("Registered"), kOldVersion);
}

}  // namespace
}  // namespace olvex
