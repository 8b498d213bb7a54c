// The scanner's cookie, common-location and start-up entry scans under Wine,
// through IScanner, on a machine the test builds: registry roots under a key
// of its own, scratch folders for the cookie, Startup, Windows and profile
// folders, fake profiles in a profile list of its own whose hives are saved
// at test time, and the OS-version seam. Also their asynchronous forms:
// waiting, pausing and stopping, and the handles they leave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "olvex/com/bstr.h"
#include "olvex/com/com_ptr.h"
#include "olvex/com/engine_class.h"
#include "olvex/core/crc32.h"
#include "olvex/core/dat_test_support.h"
#include "olvex/core/file_io.h"
#include "olvex/core/os_utilities.h"
#include "olvex/core/process_dat_database.h"
#include "olvex/core/registry_key.h"
#include "olvex/core/system_path_name.h"
#include "olvex/olvex.h"
#include "olvex/scan/scan_places.h"
#include "olvex/scan/scanner_com_test_support.h"
#include "olvex/scan/user_hives.h"
#include "testing/scratch_dir.h"
#include "testing/test_registry_key.h"
#include "testing/windows_test_support.h"
#include "win/unique.h"

namespace olvex {
namespace {

using com::ComPtr;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using Lines = std::vector<std::wstring>;

// These key paths are relative to the test's own roots set up in SetUp, never the machine's real
// hives. kNtCurrentVersion's SystemRoot is pointed at the scratch "windows" folder.
constexpr char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kNtCurrentVersion[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

using scan_test::Bstr;
using scan_test::LastErrorCode;
using scan_test::LastErrorText;
using scan_test::TextOf;
using scan_test::Wide;

// A Win32 event, closed when it goes.
class Event {
  public:
    // A manual-reset event that starts unset. Once set, every later Wait returns at once, so a
    // released scan is never held again.
    Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void Set() const { SetEvent(handle_); }
    // Returns false if the event is not set within the timeout (60 s by default). A hung scan then
    // fails the ASSERT that waits, instead of blocking the test.
    bool Wait(DWORD ms = 60000) const { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

  private:
    HANDLE handle_;
};

// The client's callback: every event as one line, in the order they came
// (an asynchronous scan calls it from its own thread; the test reads the
// lines once that thread has ended).
class Sink final : public IScannerCallback {
  public:
    // Written without a lock. It is read on the scan's own thread (inside on_line) or after that
    // thread has ended.
    Lines lines;
    // Given the 1-based number of each question. Returning false sets *go_on to VARIANT_FALSE;
    // when unset, the scanner's value is left as it is.
    std::function<bool(int)> should_continue;
    // False keeps ShouldScanContinue out of lines, but questions are still counted and answered.
    bool record_questions = true;
    // Called after a line was recorded.
    std::function<void(const std::wstring& line)> on_line;

    // TearDown expects 0 once the scanner has been released, meaning every AddRef was matched by a
    // Release.
    ULONG References() const { return references_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IScannerCallback)) {
            *object = static_cast<IScannerCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Only counted: the sink is a fixture member and is never deleted through Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE ScanComplete() override { return Add(L"ScanComplete"); }
    HRESULT STDMETHODCALLTYPE ScanAborted(BSTR reason) override {
        return Add(L"ScanAborted " + TextOf(reason));
    }
    HRESULT STDMETHODCALLTYPE FinishedItem(BSTR location) override {
        return Add(L"FinishedItem " + TextOf(location));
    }
    HRESULT STDMETHODCALLTYPE StartingItem(BSTR location) override {
        return Add(L"StartingItem " + TextOf(location));
    }
    HRESULT STDMETHODCALLTYPE PestDetected(LONG pest_id, BSTR location) override {
        return Add(L"PestDetected " + std::to_wstring(pest_id) + L" " + TextOf(location));
    }
    // The question is answered before its line is recorded, so on_line for a question runs after
    // the answer has been given.
    HRESULT STDMETHODCALLTYPE ShouldScanContinue(VARIANT_BOOL* go_on) override {
        ++questions_;
        if (should_continue && !should_continue(questions_))
            *go_on = VARIANT_FALSE;
        return record_questions ? Add(L"ShouldScanContinue") : S_OK;
    }
    HRESULT STDMETHODCALLTYPE VerboseInformation(BSTR message) override {
        return Add(L"VerboseInformation " + TextOf(message));
    }

    // The lines that start with prefix.
    Lines Only(std::wstring_view prefix) const {
        // Copies the matching lines in the order they came.
        Lines kept;
        for (const auto& line : lines) {
            if (std::wstring_view(line).starts_with(prefix))
                kept.push_back(line);
        }
        return kept;
    }
    // The lines that mention text.
    Lines Mentioning(const std::wstring& text) const {
        // Matches text anywhere in a line, not only at its start.
        Lines kept;
        for (const auto& line : lines) {
            if (line.find(text) != std::wstring::npos)
                kept.push_back(line);
        }
        return kept;
    }
    // Also restarts the question count, so should_continue numbers the next scan's questions from
    // 1 again.
    void Clear() {
        lines.clear();
        questions_ = 0;
    }

  private:
    // on_line runs on the calling thread, which for an asynchronous scan is the scan's thread. It
    // runs after the append, so it sees its own line in lines.
    HRESULT Add(std::wstring line) {
        lines.push_back(std::move(line));
        if (on_line)
            on_line(lines.back());
        return S_OK;
    }

    // Atomic because the scan thread may AddRef or Release while the test thread reads the count.
    std::atomic<ULONG> references_{0};
    int questions_ = 0;
};

// Answers every query with the same version; nullopt acts as a system whose version cannot be
// read. It takes effect while a ScopedOsVersionSource holds it.
class FixedOsVersion final : public OsVersionSource {
  public:
    explicit FixedOsVersion(std::optional<OsVersion> version) : version_(version) {}
    std::optional<OsVersion> Query() const override { return version_; }

  private:
    std::optional<OsVersion> version_;
};

// Fake users of this test process.
std::string NewFakeSid() {
    // The counter keeps SIDs made in the same tick apart. Every SID starts with "S-1-5-21-<process
    // id>-", which is the prefix OurMountedHives looks for.
    static std::atomic<unsigned> counter{0};
    return "S-1-5-21-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount()) + "-" + std::to_string(counter++) + "-1004";
}

// Lists HKEY_USERS keys named with the hive-mount prefix followed by one of this process's fake
// SIDs, which are hives the scanner left mounted.
std::vector<std::string> OurMountedHives() {
    const std::string ours =
        std::string(kHiveMountPrefix) + "S-1-5-21-" + std::to_string(GetCurrentProcessId()) + "-";
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0; RegEnumKeyA(HKEY_USERS, index, name, sizeof(name)) == ERROR_SUCCESS;
         ++index) {
        if (std::string_view(name).starts_with(ours))
            names.emplace_back(name);
    }
    return names;
}

class LocationScansTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own apartment, closed by CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        root_ = scratch_.path().string();
        for (const char* folder : {"defs", "exclusions", "cookies", "mystartup", "windows",
                                   "programs", "path", "profiles", "pf\\OlvexTest"})
            std::filesystem::create_directories(scratch_.path() / folder);

        // Registry roots of the test's own, and the places the scans read.
        for (const char* name : {"HKLM", "HKCU", "HKCR"}) {
            RegistryKey key;
            // The creation order fixes roots_[0], [1] and [2] as HKLM, HKCU and HKCR, which the
            // next lines rely on.
            ASSERT_EQ(RegistryKey::Create(registry_.Root(), Wide(registry_.Path() + "\\" + name),
                                          KEY_ALL_ACCESS, key),
                      ERROR_SUCCESS);
            roots_.push_back(std::move(key));
        }
        places_.local_machine = roots_[0].handle();
        places_.current_user = roots_[1].handle();
        places_.classes_root = roots_[2].handle();
        // cookie_folder_ is read at every call, so a test that resets or reassigns it after SetUp
        // changes what the next scan finds.
        places_.cookie_folder = [this]() -> std::optional<std::string> { return cookie_folder_; };
        places_.autoexec_path = Path("autoexec.bat");
        cookie_folder_ = Path("cookies");
        // System.ini and winstart.bat are written under this "windows" folder by the start-up
        // test.
        SetString(places_.local_machine, kNtCurrentVersion, "SystemRoot", Path("windows"));
        SetString(places_.current_user, kShellFolders, "Startup", Path("mystartup"));

        // The profile list lives under the test key, so only the fake profiles that AddProfile
        // adds are seen.
        profile_list_.root = registry_.Root();
        profile_list_.path = registry_.Path() + "\\ProfileList";

        // A program on the search path, found by its bare name.
        char path[32768] = {};
        // The old PATH is kept so TearDown can restore it. If PATH was unset, previous_path_ stays
        // empty and TearDown deletes the variable.
        if (GetEnvironmentVariableA("PATH", path, sizeof(path)) > 0)
            previous_path_ = path;
        // The scratch "path" folder comes first, so bare names such as olvexbare and olvexsetup
        // resolve to the copies there.
        SetEnvironmentVariableA("PATH", (Path("path") + ";" + previous_path_.value_or("")).c_str());
        // Expanded by the REG_EXPAND_SZ Run value "two".
        SetEnvironmentVariableA("OLVEX_TEST_PROGRAMS", Path("programs").c_str());

        // With these folders, the definitions' %PROGRAM_FILES% and %STARTUP% macros expand into
        // the scratch "pf" and "mystartup" folders.
        folders_.shell = {{kCsidlProgramFiles, Path("pf")}, {kCsidlStartup, Path("mystartup")}};
        database_.emplace(&folders_);
        // The pest's head CRC becomes signature 1001, written as eight lower-case hex digits.
        // Every copy that Pest makes is therefore detected as 1001.
        pest_ = Path("pest.bin");
        Write(pest_, "an olvex test start-up pest, whose head is its signature");
        std::uint32_t crc = 0;
        ASSERT_TRUE(GetFileHeadCrc32(pest_, crc));
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%08x", crc);
        // Pest 1003 has one file that exists and one that doesn't. The folder of 1005 is excluded
        // by one test. 1006 is looked for in the Startup folder, and 1004 is the tracking-cookie
        // domain.
        testing::PublishSource(Path("defs"),
                               "block 2004-03-15 09:40:00\n"
                               "pest 1001 \"Test.Startup\" \"Adware\"\n"
                               "pest 1003 \"Test.Listed\" \"Dialer\"\n"
                               "pest 1004 \"Test.Cookie\" \"Tracking Cookie\"\n"
                               "pest 1005 \"Test.Excluded\" \"Adware\"\n"
                               "pest 1006 \"Test.InStartup\" \"Adware\"\n"
                               "signature 1001 crc " +
                                   std::string(hex) +
                                   "\n"
                                   "file 1003 \"%PROGRAM_FILES%\\OlvexTest\\listed.exe\"\n"
                                   "file 1003 \"%PROGRAM_FILES%\\OlvexTest\\absent.exe\"\n"
                                   "folder 1005 \"%PROGRAM_FILES%\\OlvexTest\\Excluded\"\n"
                                   "file 1006 \"%STARTUP%\\olvexstart.exe\"\n"
                                   "cookie 1004 \"tracker.example\"\n");
        // The scanner is created last, once every seam and the definitions are in place.
        ASSERT_EQ(com::CreateEngineObject(CLSID_Scanner, scanner_.Put()), S_OK);
    }

    // The scanner goes first, so it drops its hold on the sink before the count is checked. Any
    // hive it left mounted is reported, then unloaded so the next test starts clean.
    void TearDown() override {
        scanner_.Reset();
        EXPECT_EQ(sink_.References(), 0u);
        const auto left = OurMountedHives();
        EXPECT_THAT(left, IsEmpty());
        for (const auto& name : left)
            RegUnLoadKeyA(HKEY_USERS, name.c_str());
        // A null value deletes PATH when it did not exist before.
        SetEnvironmentVariableA("PATH", previous_path_ ? previous_path_->c_str() : nullptr);
        SetEnvironmentVariableA("OLVEX_TEST_PROGRAMS", nullptr);
        database_.reset();
        CoUninitialize();
    }

    std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_EQ(
            WriteWholeFile(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            FileError::kNone)
            << path;
    }
    // A start-up program that the definitions know by its signature.
    std::string Pest(const std::string& relative) {
        // CopyFileA is told to fail if the target exists, so each relative path can be used only
        // once per test.
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(CopyFileA(pest_.c_str(), path.c_str(), TRUE)) << path;
        return path;
    }

    // The stored size includes the terminating NUL. An empty name writes the key's default value.
    // The given type is stored as is, even when the text is not of that type.
    static void SetString(HKEY root, const std::string& key, const std::string& name,
                          const std::string& value, DWORD type = REG_SZ) {
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &handle, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(handle, name.empty() ? nullptr : name.c_str(), 0, type,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
    }

    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the result reads true only if the call
    // really wrote VARIANT_TRUE. The scan helpers below use the same guard.
    bool Initialize() {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->InitializeEx(Bstr(Path("defs")).Get(), Bstr(Path("exclusions")).Get(),
                                         Bstr(Path("exclusions")).Get(), &ok),
                  S_OK);
        return ok == VARIANT_TRUE;
    }
    // The scanner takes a reference on the sink here, and TearDown checks that it was given back.
    void UseSink() { ASSERT_EQ(scanner_->put_Callback(&sink_), S_OK); }
    void AllUsers(bool on) {
        ASSERT_EQ(scanner_->put_vbScanAllUsers(on ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    }

    bool ScanCookies() {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->ScanCookies(&ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    bool ScanCookiesEx(const std::string& folder) {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->ScanCookiesEx(Bstr(folder).Get(), &ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    bool ScanCommonLocations() {
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(scanner_->ScanCommonLocations(&ok), S_OK);
        return ok == VARIANT_TRUE;
    }
    std::wstring LastError() { return LastErrorText(scanner_.Get()); }
    LONG LastCode() { return LastErrorCode(scanner_.Get()); }

    // A profile of the test's profile list, its folder under "profiles", with
    // a hive saved from keys under the test key: its Run key names run, and
    // its Startup folder is the profile's own.
    std::string AddProfile(const std::string& sid, const std::string& name, const std::string& run,
                           bool trailing_backslash = false) {
        // The profile's hive is built under the test key, saved as ntuser.dat in its folder, and
        // then listed under a fake SID. Its Startup shell folder points at the profile's own
        // Startup folder.
        const std::string folder = Path("profiles\\" + name);
        const std::string startup = folder + "\\Start Menu\\Programs\\Startup";
        std::filesystem::create_directories(startup);
        const std::string source = registry_.Path() + "\\Hive-" + name;
        SetString(registry_.Root(), source + "\\" + kRun, "OlvexTest", run);
        SetString(registry_.Root(), source + "\\" + kShellFolders, "Startup", startup);
        // RegSaveKeyA needs the backup privilege, and the scanner's loading of the hive needs
        // restore.
        EXPECT_TRUE(EnableBackupRestorePrivileges());
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(registry_.Root(), source.c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSaveKeyA(key, (folder + "\\ntuser.dat").c_str(), nullptr), ERROR_SUCCESS);
        RegCloseKey(key);
        // With trailing_backslash the image path ends in "\". Each test that checks a profile
        // expects single-separator paths either way.
        SetString(registry_.Root(), profile_list_.path + "\\" + sid, "ProfileImagePath",
                  trailing_backslash ? folder + "\\" : folder, REG_EXPAND_SZ);
        return folder;
    }

    // The location form that events use for a file: File "<path>".
    std::wstring FileAt(const std::string& path) const { return L"File \"" + Wide(path) + L"\""; }

    testing::ScratchDir scratch_;
    std::string root_;
    testing::TestRegistryKey registry_;
    std::vector<RegistryKey> roots_;
    ScanPlaces places_;
    std::optional<std::string> cookie_folder_;
    ScopedScanPlaces places_seam_{places_};
    ProfileListLocation profile_list_;
    ScopedProfileListLocation profile_list_seam_{profile_list_};
    std::optional<std::string> previous_path_;
    testing::FakeSpecialFolders folders_;
    std::optional<ScopedProcessDatDatabase> database_;
    std::string pest_;
    Sink sink_;
    ComPtr<IScanner> scanner_;
};

// --- Cookies -------------------------------------------------------------------

TEST_F(LocationScansTest, TheCurrentUsersCookiesAreChecked) {
    // A mixed-case tracker cookie, a clean one, one without a bracketed number, and a folder named
    // like a cookie that holds another cookie.
    Write(Path("cookies\\Bob@Tracker.Example[1].txt"), "cookie");
    Write(Path("cookies\\bob@clean.example[1].txt"), "cookie");
    Write(Path("cookies\\bob@tracker.example.txt"), "cookie");
    std::filesystem::create_directories(scratch_.path() / "cookies" / "bob@tracker.example[2].txt");
    Write(Path("cookies\\bob@tracker.example[2].txt\\bob@tracker.example[3].txt"), "cookie");
    ASSERT_TRUE(Initialize());
    UseSink();

    EXPECT_TRUE(ScanCookies());
    const auto found = [&](const std::string& name) {
        return L"PestDetected 1004 Cookie \"tracker.example\" File \"" +
               Wide(Path("cookies\\" + name)) + L"\"";
    };
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                UnorderedElementsAreArray(
                    Lines{found("bob@tracker.example[1].txt"), found("bob@tracker.example.txt")}));
    // Lower-cased names; the folder is neither an item nor entered.
    EXPECT_THAT(sink_.Only(L"StartingItem"),
                UnorderedElementsAreArray(Lines{L"StartingItem bob@tracker.example[1].txt",
                                                L"StartingItem bob@clean.example[1].txt",
                                                L"StartingItem bob@tracker.example.txt"}));
    // Exactly one ScanComplete, and nothing after it.
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
    EXPECT_EQ(sink_.Only(L"ScanComplete").size(), 1u);
    EXPECT_EQ(LastCode(), 0);

    // Without a callback the findings wait in the list.
    scanner_->put_Callback(nullptr);
    // With no callback, each finding is kept and read back through GetNextDetectedItem. The loop
    // stops on a non-S_OK result or a null location, and frees each string. The same two findings
    // as before are expected.
    EXPECT_TRUE(ScanCookies());
    Lines kept;
    LONG id = 0;
    BSTR location = nullptr;
    while (scanner_->GetNextDetectedItem(&id, &location) == S_OK && location) {
        kept.push_back(std::to_wstring(id) + L" " + TextOf(location));
        SysFreeString(location);
    }
    EXPECT_EQ(kept.size(), 2u);
}

// With cookie_folder_ reset, the places report no cookie folder. The scan then records code 23 and
// sends only ScanComplete, yet returns success.
TEST_F(LocationScansTest, AMissingCookieFolderIsReportedButNoFailure) {
    ASSERT_TRUE(Initialize());
    UseSink();
    cookie_folder_.reset();
    EXPECT_TRUE(ScanCookies());
    EXPECT_EQ(LastError(), L"Error obtaining cookies folder.");
    EXPECT_EQ(LastCode(), 23);
    EXPECT_THAT(sink_.lines, ElementsAre(L"ScanComplete"));

    sink_.Clear();
    // A folder that does not exist gets the same code and still succeeds.
    EXPECT_TRUE(ScanCookiesEx(Path("no such folder")));
    EXPECT_EQ(LastCode(), 23);
    EXPECT_THAT(sink_.lines, ElementsAre(L"ScanComplete"));

    // A folder given with a trailing backslash names its files with one.
    Write(Path("other\\bob@tracker.example[1].txt"), "cookie");
    sink_.Clear();
    // The trailing backslash is dropped, so the reported path has a single separator.
    EXPECT_TRUE(ScanCookiesEx(Path("other") + "\\"));
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 1004 Cookie \"tracker.example\" " +
                            FileAt(Path("other\\bob@tracker.example[1].txt"))));
}

TEST_F(LocationScansTest, AllUsersCookiesComeFromEveryProfile) {
    // The Run values are "unused" here: only the profiles' cookie folders matter. Bob's image path
    // ends in a backslash.
    const std::string alice = AddProfile(NewFakeSid(), "alice", "unused");
    const std::string bob = AddProfile(NewFakeSid(), "bob", "unused", true);
    Write(alice + "\\cookies\\alice@tracker.example[1].txt", "cookie");
    Write(bob + "\\cookies\\bob@tracker.example[1].txt", "cookie");
    Write(bob + "\\cookies\\bob@clean.example[1].txt", "cookie");
    // The current user's folder of the shell is not where an all-users scan looks.
    Write(Path("cookies\\me@tracker.example[1].txt"), "cookie");
    ASSERT_TRUE(Initialize());
    UseSink();
    AllUsers(true);

    // Only the two profiles' tracker cookies are found. Bob's clean cookie is skipped, and the
    // current user's me@ cookie is not looked at.
    EXPECT_TRUE(ScanCookies());
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                UnorderedElementsAreArray(Lines{
                    L"PestDetected 1004 Cookie \"tracker.example\" " +
                        FileAt(alice + "\\cookies\\alice@tracker.example[1].txt"),
                    L"PestDetected 1004 Cookie \"tracker.example\" " +
                        FileAt(bob + "\\cookies\\bob@tracker.example[1].txt"),
                }));
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");

    // The asynchronous form scans the current user's folder whatever the flag.
    sink_.Clear();
    // The asynchronous form ignores vbScanAllUsers and finds only the cookie in the current user's
    // folder.
    ComPtr<IThreadControl> control;
    ASSERT_EQ(scanner_->ScanCookiesAsync(control.Put()), S_OK);
    ASSERT_TRUE(control);
    control->WaitForCompletion();
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 1004 Cookie \"tracker.example\" " +
                            FileAt(Path("cookies\\me@tracker.example[1].txt"))));
}

// A user whose name holds a letter outside the code page: the cookie folder
// the system names in UTF-16, given to the engine by the one rule (as the
// special-folder source does: its short form), and a profile of the profile
// list whose folder the registry names in UTF-16. Each tracking cookie is
// found and named by a path that opens; a cookie file of such a name too.
TEST_F(LocationScansTest, CookiesInFoldersNamedOutsideTheCodePageAreFound) {
    // A user folder whose name uses letters the test takes to be outside the ANSI code page. It is
    // created with the wide API.
    const std::wstring user = Wide(Path("profiles")) + L"\\\u674e\u660e";
    const std::wstring cookies = user + L"\\Cookies";
    ASSERT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(cookies.c_str(), nullptr));
    const std::wstring names[] = {L"\u674e@tracker.example[1].txt", L"me@tracker.example[2].txt"};
    for (const std::wstring& name : names) {
        const std::wstring file = cookies + L"\\" + name;
        const win::UniqueHandle made(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(made) << testing::Narrow(file);
    }
    // The engine's form of the folder must contain no '?', which would mean a letter was lost and
    // the path could not open.
    const SystemName folder = EngineSystemPath(cookies);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->find('?'), std::string::npos) << *folder;
    cookie_folder_ = *folder;
    // The same folder as a profile of the profile list, in UTF-16.
    {
        // The same user folder is listed in the profile list, written in UTF-16 with its size in
        // bytes including the terminator.
        RegistryKey profile;
        ASSERT_EQ(
            RegistryKey::Create(profile_list_.root, Wide(profile_list_.path + "\\" + NewFakeSid()),
                                KEY_ALL_ACCESS, profile),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(profile.handle(), L"ProfileImagePath", 0, REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE*>(user.c_str()),
                                 static_cast<DWORD>((user.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ASSERT_TRUE(Initialize());
    UseSink();
    // The current-user form reaches the folder through cookie_folder_, and the all-users form
    // through the profile list. Each must report both files.
    for (const bool all_users : {false, true}) {
        SCOPED_TRACE(all_users ? "all users" : "current user");
        sink_.Clear();
        AllUsers(all_users);
        EXPECT_TRUE(ScanCookies());
        const Lines found = sink_.Only(L"PestDetected");
        ASSERT_EQ(found.size(), 2u);
        for (const std::wstring& line : found) {
            const std::wstring prefix = L"PestDetected 1004 Cookie \"tracker.example\" File \"";
            ASSERT_TRUE(line.starts_with(prefix) && line.ends_with(L"\"")) << testing::Narrow(line);
            // The reported location is turned back into its ANSI form, which must contain no '?'
            // and must open.
            const std::string path =
                LogFormOf(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            EXPECT_EQ(path.find('?'), std::string::npos) << path;
            EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
        }
        EXPECT_EQ(LastCode(), 0);
    }
}

// An unknown version gives code 17 and no events. Windows 95 gives code 22 and no events. Windows
// 98 and Me give code 22 followed by a lone ScanComplete. Each case is checked for both the cookie
// and the common-location scans.
TEST_F(LocationScansTest, AllUsersFormsRefuseSystemsWithoutProfiles) {
    ASSERT_TRUE(Initialize());
    UseSink();
    AllUsers(true);
    struct Case {
        std::optional<OsVersion> version;
        LONG code;
        bool complete;
    };
    const Case cases[] = {
        {std::nullopt, 17, false},                                 // unknown
        {OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 0}, 22, false},  // Windows 95
        {OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10}, 22, true},  // Windows 98
        {OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 90}, 22, true},  // Windows Me
    };
    for (const Case& c : cases) {
        const FixedOsVersion version(c.version);
        // The version seam lasts for one case only.
        const ScopedOsVersionSource seam(version);
        for (const bool cookies : {true, false}) {
            sink_.Clear();
            EXPECT_FALSE(cookies ? ScanCookies() : ScanCommonLocations());
            EXPECT_EQ(LastCode(), c.code);
            EXPECT_EQ(sink_.lines, c.complete ? Lines{L"ScanComplete"} : Lines{});
        }
    }
}

// --- Start-up entries and common locations ---------------------------------------------

TEST_F(LocationScansTest, EveryStartupProgramIsScannedOnce) {
    // Nine distinct copies of the pest, each reached by a different kind of start-up entry.
    // startup_pest is also named by the Run value "again", but must be scanned only once.
    const std::string startup_pest = Pest("mystartup\\pest.exe");
    std::filesystem::create_directories(scratch_.path() / "mystartup" / "folder");
    const std::string pest_one = Pest("programs\\pest one.exe");
    const std::string two = Pest("programs\\two.exe");
    const std::string bare = Pest("path\\olvexbare");
    const std::string hijack = Pest("programs\\hijack.exe");
    const std::string classes = Pest("programs\\classes.exe");
    const std::string shell = Pest("programs\\shell.exe");
    const std::string setup = Pest("path\\olvexsetup.exe");
    const std::string remmed = Pest("programs\\remmed.exe");
    const std::string tool = Pest("programs\\tool.com");

    const HKEY lm = places_.local_machine;
    const HKEY cu = places_.current_user;
    // A quoted path followed by arguments: only the quoted program is scanned.
    SetString(lm, kRun, "one", "\"" + pest_one + "\" /background");
    SetString(lm, kRun, "again", startup_pest);  // also in the Startup folder
    // gone.exe does not exist and must not appear.
    SetString(lm, kRun, "gone", Path("programs\\gone.exe"));
    // The bare name is found through the scratch folder that SetUp put first on PATH.
    SetString(lm, kRunOnce, "bare", "olvexbare");
    // An open command under the machine's Software\CLASSES. The "%1" argument is dropped.
    SetString(lm, "Software\\CLASSES\\comfile\\shell\\open\\command", "", classes + " \"%1\"");
    SetString(cu, kRun, "two", "%OLVEX_TEST_PROGRAMS%\\two.exe -x", REG_EXPAND_SZ);
    // A Run value that is not a string: it yields no program.
    SetString(cu, kRun, "count", "7", REG_DWORD);
    SetString(places_.classes_root, "exefile\\shell\\open\\command", "", hijack + " \"%1\" %*");
    // Here the command's program is "%1" itself, so there is nothing to scan.
    SetString(places_.classes_root, "batfile\\shell\\open\\command", "", "\"%1\" %*");
    // Win.ini's [windows] entries are the current user's "Windows" key on the
    // NT family (Wine maps them too): a shared key, left alone here.
    Write(Path("windows\\System.ini"), "[boot]\r\nshell=" + shell + "\r\n");
    // The rem line and the echo line yield nothing, which is why remmed is absent from the
    // expected list. "olvexsetup /q" resolves through PATH to olvexsetup.exe.
    Write(Path("windows\\winstart.bat"),
          "rem " + remmed + "\r\n  echo " + remmed + "\r\n\r\nolvexsetup /q\r\n");
    // autoexec.bat names tool without an extension, and the expected list shows tool.com scanned.
    Write(Path("autoexec.bat"), Path("programs\\tool") + "\r\n");
    ASSERT_TRUE(Initialize());
    UseSink();

    EXPECT_TRUE(ScanCommonLocations());
    const std::wstring scratch = Wide(root_);
    Lines started;
    // Only scratch programs are kept. The definitions' own location checks under pf and for
    // olvexstart.exe are left out.
    for (const auto& line : sink_.Only(L"StartingItem File")) {
        if (line.find(scratch) != std::wstring::npos &&
            line.find(L"\\pf\\") == std::wstring::npos &&
            line.find(L"olvexstart.exe") == std::wstring::npos)
            started.push_back(line);
    }
    const auto starting = [&](const std::string& path) { return L"StartingItem " + FileAt(path); };
    // Both order and count are checked: the Startup folder comes first, then the registry entries,
    // System.ini, winstart.bat and autoexec.bat.
    EXPECT_THAT(started, ElementsAreArray(Lines{
                             starting(startup_pest),
                             starting(pest_one),
                             starting(bare),
                             starting(two),
                             starting(hijack),
                             starting(classes),
                             starting(shell),
                             starting(setup),
                             starting(tool),
                         }));
    // Each of the nine started programs is a copy of the pest.
    EXPECT_EQ(sink_.Only(L"PestDetected 1001").size(), 9u);
    // One scan, one end.
    EXPECT_THAT(sink_.Only(L"ScanComplete"), ElementsAre(L"ScanComplete"));
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
}

TEST_F(LocationScansTest, CommonLocationEventsFollowTheGoldenList) {
    // listed.exe exists, so pest 1003 is found there. The Excluded folder exists, but pest 1005 is
    // excluded through the exclusion files in the folder that Initialize is given.
    Pest("pf\\OlvexTest\\listed.exe");
    std::filesystem::create_directories(scratch_.path() / "pf" / "OlvexTest" / "Excluded");
    {
        ComPtr<IExcluder> excluder;
        ASSERT_EQ(com::CreateEngineObject(CLSID_Excluder, excluder.Put()), S_OK);
        VARIANT_BOOL ok = 7;
        ASSERT_EQ(excluder->Initialize(Bstr(Path("exclusions") + "\\").Get(), &ok), S_OK);
        ComPtr<IExcludedItem> item;
        ASSERT_EQ(com::CreateEngineObject(CLSID_ExcludedItem, item.Put()), S_OK);
        item->SetString(Bstr("PestId \"1005\"").Get());
        ASSERT_EQ(excluder->AddExclusion(item.Get(), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE);
    }
    ASSERT_TRUE(Initialize());
    UseSink();

    EXPECT_TRUE(ScanCommonLocations());

    // The start-up entries (an empty Startup folder, no registry entries, no
    // ini entries, no batch files) ask their questions first.
    Lines expected = {L"StartingItem Common Locations"};
    // The number of questions the start-up scan asks when it has nothing to find, all before the
    // first database location.
    expected.insert(expected.end(), 2 + 17 + 3, L"ShouldScanContinue");
    const CDatDatabase& database = database_->database();
    // Locations come in database order. Each one asks a question first. The excluded one gives
    // only a verbose line. Locations that do not exist still get StartingItem and FinishedItem.
    // Only listed.exe is detected.
    for (DatCursor cursor = database.FirstPathLocation(); !cursor.AtEnd(); cursor.Advance()) {
        const DatPathLocation entry = *cursor.GetPathLocation();
        const std::wstring location = (entry.is_folder ? L"Folder \"" : L"File \"") +
                                      Wide(database.ExpandPathMacros(entry.path)) + L"\"";
        expected.push_back(L"ShouldScanContinue");
        if (entry.pest_id == 1005) {
            expected.push_back(L"VerboseInformation Location " + location +
                               L" was excluded from scan.");
            continue;
        }
        expected.push_back(L"StartingItem " + location);
        if (entry.path.find("listed.exe") != std::string::npos) {
            expected.push_back(L"VerboseInformation IScanner::DetectPest invoked.");
            expected.push_back(L"PestDetected 1003 " + location);
        }
        expected.push_back(L"FinishedItem " + location);
    }
    expected.push_back(L"FinishedItem Common Locations");
    expected.push_back(L"ScanComplete");
    EXPECT_THAT(sink_.lines, ElementsAreArray(expected));

    // A stop at the first location ends the section with the abort.
    sink_.Clear();
    // Every start-up question is answered yes and the first location's question no. The section
    // then finishes, the abort follows, and the scan still completes and succeeds.
    sink_.should_continue = [](int question) { return question <= 2 + 17 + 3; };
    EXPECT_TRUE(ScanCommonLocations());
    const Lines tail(sink_.lines.end() - 4, sink_.lines.end());
    EXPECT_THAT(tail, ElementsAre(L"ShouldScanContinue", L"FinishedItem Common Locations",
                                  L"ScanAborted Aborted by user.", L"ScanComplete"));
}

// Two profiles whose hives start their own programs, and a pest in bob's Startup folder. The
// current user's Run value and User Shell Folders Startup are set too, to show the all-users form
// skips them.
TEST_F(LocationScansTest, AllUsersCommonLocationsMountEveryProfileAndLeaveNoHive) {
    const std::string alice_sid = NewFakeSid();
    const std::string bob_sid = NewFakeSid();
    const std::string alice_program = Pest("programs\\alice.exe");
    const std::string bob_program = Pest("programs\\bob.exe");
    const std::string alice = AddProfile(alice_sid, "alice", alice_program);
    const std::string bob = AddProfile(bob_sid, "bob", bob_program);
    const std::string bob_start =
        Pest("profiles\\bob\\Start Menu\\Programs\\Startup\\olvexstart.exe");
    // The current user's own entries are reached through the users' hives,
    // not as the current user.
    SetString(places_.current_user, kRun, "mine", Pest("programs\\mine.exe"));
    SetString(places_.current_user,
              "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
              "Startup", "%USERPROFILE%\\Start Menu\\Programs\\Startup", REG_EXPAND_SZ);
    ASSERT_TRUE(Initialize());
    UseSink();
    AllUsers(true);

    EXPECT_TRUE(ScanCommonLocations());
    // The programs the hives start, and every profile's Startup folder.
    EXPECT_THAT(sink_.Mentioning(L"StartingItem " + FileAt(alice_program)), ::testing::SizeIs(1));
    EXPECT_THAT(sink_.Mentioning(L"StartingItem " + FileAt(bob_program)), ::testing::SizeIs(1));
    EXPECT_THAT(sink_.lines, Not(Contains(L"StartingItem " + FileAt(Path("programs\\mine.exe")))));
    // %STARTUP% in every profile: the file scan of bob's Startup folder and
    // the location check both find his.
    const std::wstring alice_start =
        FileAt(alice + "\\Start Menu\\Programs\\Startup\\olvexstart.exe");
    // Alice's %STARTUP% location is checked but holds no file, so only bob's copy is reported as
    // 1006, and only once.
    EXPECT_THAT(sink_.lines, Contains(L"StartingItem " + alice_start));
    EXPECT_THAT(sink_.lines, Not(Contains(L"PestDetected 1006 " + alice_start)));
    EXPECT_THAT(sink_.Only(L"PestDetected 1006"),
                ElementsAre(L"PestDetected 1006 " + FileAt(bob_start)));
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
    // Every hive the scan mounted has been unloaded.
    EXPECT_THAT(OurMountedHives(), IsEmpty());

    // The asynchronous form is the current user's scan whatever the flag.
    sink_.Clear();
    ComPtr<IThreadControl> control;
    ASSERT_EQ(scanner_->ScanCommonLocationsAsync(control.Put()), S_OK);
    ASSERT_TRUE(control);
    control->WaitForCompletion();
    // The asynchronous scan reads the current user's Run key, so mine.exe is started and alice's
    // program is not.
    EXPECT_THAT(sink_.lines, Not(Contains(L"StartingItem " + FileAt(alice_program))));
    EXPECT_THAT(sink_.lines, Contains(L"StartingItem " + FileAt(Path("programs\\mine.exe"))));
    // %STARTUP% expands to the fake special folder, which is the scratch "mystartup" folder.
    const std::string mine_start =
        database_->database().ExpandPathMacros("%STARTUP%\\olvexstart.exe");
    EXPECT_THAT(sink_.Only(L"StartingItem " + FileAt(mine_start)), ::testing::SizeIs(1));
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
}

// --- Asynchronous forms ------------------------------------------------------------

TEST_F(LocationScansTest, AsynchronousScansRefuseBeforeInitialisation) {
    // Before Initialize, both asynchronous calls return S_OK with no control object. They leave
    // "Not initialized." with code 0 and send no event.
    UseSink();
    ComPtr<IThreadControl> control;
    EXPECT_EQ(scanner_->ScanCookiesAsync(control.Put()), S_OK);
    EXPECT_FALSE(control);
    EXPECT_EQ(LastError(), L"Not initialized.");
    EXPECT_EQ(LastCode(), 0);
    EXPECT_EQ(scanner_->ScanCommonLocationsAsync(control.Put()), S_OK);
    EXPECT_FALSE(control);
    EXPECT_THAT(sink_.lines, IsEmpty());
}

TEST_F(LocationScansTest, WaitForCompletionReturnsAfterScanComplete) {
    // One tracker cookie, so exactly one detection is expected.
    Write(Path("cookies\\bob@tracker.example[1].txt"), "cookie");
    ASSERT_TRUE(Initialize());
    UseSink();
    ComPtr<IThreadControl> control;
    ASSERT_EQ(scanner_->ScanCookiesAsync(control.Put()), S_OK);
    ASSERT_TRUE(control);
    // WaitForCompletion returns only after ScanComplete was delivered, so the sink can be read
    // without a lock. After that IsRunning reports false.
    EXPECT_EQ(control->WaitForCompletion(), S_OK);
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
    EXPECT_THAT(sink_.Only(L"PestDetected"), ::testing::SizeIs(1));
    VARIANT_BOOL running = 7;
    EXPECT_EQ(control->IsRunning(&running), S_OK);
    EXPECT_EQ(running, VARIANT_FALSE);
}

TEST_F(LocationScansTest, StopEndsAScanWithNoLaterEvent) {
    // Five pests in the Startup folder, so the scan has more start-up programs to reach after the
    // first.
    for (int i = 0; i < 5; ++i)
        Pest("mystartup\\pest" + std::to_string(i) + ".exe");
    ASSERT_TRUE(Initialize());
    UseSink();
    // The scan holds at its first start-up program until the test has
    // paused it; it then stops before its next event.
    Event reached, release;
    // Runs on the scan thread. At the first program line it signals the test and blocks until
    // release is set. The scan is therefore paused while it is inside a callback.
    sink_.on_line = [&](const std::wstring& line) {
        if (line.starts_with(L"StartingItem File") &&
            sink_.Only(L"StartingItem File").size() == 1) {
            reached.Set();
            release.Wait();
        }
    };
    ComPtr<IThreadControl> control;
    ASSERT_EQ(scanner_->ScanCommonLocationsAsync(control.Put()), S_OK);
    ASSERT_TRUE(control);
    ASSERT_TRUE(reached.Wait());
    // Pause is given while the scan is held. After release, Stop must end the scan before it sends
    // another event.
    EXPECT_EQ(control->Pause(), S_OK);
    release.Set();
    EXPECT_EQ(control->Stop(), S_OK);

    VARIANT_BOOL running = 7;
    // After Stop returns the scan is no longer running. The last line is still the held
    // StartingItem, with no FinishedItem, no ScanComplete and no ScanAborted.
    control->IsRunning(&running);
    EXPECT_EQ(running, VARIANT_FALSE);
    ASSERT_FALSE(sink_.lines.empty());
    EXPECT_TRUE(sink_.lines.back().starts_with(L"StartingItem File"))
        << testing::Narrow(sink_.lines.back());
    EXPECT_THAT(sink_.Only(L"ScanComplete"), IsEmpty());
    EXPECT_THAT(sink_.Only(L"ScanAborted"), IsEmpty());
    // The scanner is free for the next scan.
    sink_.on_line = nullptr;
    sink_.Clear();
    EXPECT_TRUE(ScanCommonLocations());
    EXPECT_EQ(sink_.lines.back(), L"ScanComplete");
}

TEST_F(LocationScansTest, AsynchronousScansLeaveNoHandleBehind) {
    ASSERT_TRUE(Initialize());
    UseSink();
    // Questions are left out to keep 205 scans' worth of lines small.
    sink_.record_questions = false;
    const auto run = [&] {
        ComPtr<IThreadControl> control;
        ASSERT_EQ(scanner_->ScanCookiesAsync(control.Put()), S_OK);
        ASSERT_TRUE(control);
        control->WaitForCompletion();
    };
    // Five warm-up runs first, so handles opened once by the first scans are not counted.
    for (int i = 0; i < 5; ++i)
        run();
    const DWORD before = testing::OpenHandleCount();
    for (int i = 0; i < 200; ++i)
        run();
    // After 200 more scans, at most two more handles may be open than before.
    EXPECT_LE(testing::OpenHandleCount(), before + 2);
    // 205 is the 5 warm-up runs plus the 200 counted ones, each ending once.
    EXPECT_EQ(sink_.Only(L"ScanComplete").size(), 205u);
}

}  // namespace
}  // namespace olvex
