// Wakenor.exe's background scan under Wine on a virtual desktop, with the
// real engine, definitions published for the test and a copy of the test
// pest running: the alert for a pest in memory and what its answers do, the
// cookie removed without a word, the prevalence reports, a user without
// rights, the worker's life around foreground scans, its failures, and the
// daily work of the test build on a fast clock. The worker's steps are read
// from its debug output (test_programs/with_trace.sh); where a test counts
// the program's pest lookups, its pest database is a counting stand-in
// around the engine's (test_programs/counting_pest_database.cpp).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/common/activity_log.h"
#include "client/common/activity_log_file.h"
#include "client/common/message_boxes.h"
#include "client/common/program_names.h"
#include "client/protect/protection_test_support.h"
#include "client/protect/wakenor_resources.h"
#include "client/protect/wakenor_test_fixture.h"
#include "olvex/core/crc32.h"
#include "olvex/core/exclusion_file.h"
#include "olvex/olvex.h"
#include "testing/engine_stand_in.h"
#include "testing/http_test_server.h"
#include "testing/image_first_page.h"
#include "testing/published_definitions.h"
#include "testing/test_programs.h"
#include "testing/windows_test_support.h"

namespace olvex::protect::testing {
namespace {

using olvex::testing::FindReadOnlyQuarantine;
using olvex::testing::HttpTestServer;
using olvex::testing::PestProcesses;
using olvex::testing::PublishDefinitions;
using olvex::testing::ReadOnlyQuarantine;
using olvex::testing::RestampImage;
using olvex::testing::TestProgramPath;

constexpr wchar_t kTraceDebug[] = L"-all,warn+debugstr";
constexpr DWORD kPassMs = 60000;  // a pass, with the engine's start, on a loaded machine
constexpr std::int32_t kGammaId = 3003;
constexpr char kGammaName[] = "ProtectTest.Trojan.Gamma";
constexpr std::int32_t kCookieId = 3004;
constexpr char kCookieName[] = "ProtectTest.Cookie.Delta";
constexpr char kCookieSite[] = "protecttest-tracker.example";
constexpr char kOrphanSite[] = "protecttest-orphan.example";
constexpr wchar_t kProtectingStatus[] = L"Active Protection is protecting your computer.";
constexpr wchar_t kNotProtectingStatus[] = L"Active Protection is not protecting your computer.";
constexpr wchar_t kPausedStatus[] = L"Active Protection is paused while a scan runs.";

// One step the worker wrote: "Wakenor: <step> <tick count>".
struct TraceStep {
    std::string step;
    DWORD tick = 0;
};

std::vector<TraceStep> ReadTrace() {
    std::vector<TraceStep> steps;
    const std::wstring path = Environment(L"OLVEX_TRACE_LOG");
    for (const std::string& line : ReadLines(path)) {
        const std::size_t at = line.find("Wakenor: ");
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(at + 9);
        // Wine quotes the text: it ends at the escaped line break.
        rest = rest.substr(0, std::min(rest.find('\\'), rest.find('"')));
        const std::size_t blank = rest.rfind(' ');
        if (blank == std::string::npos)
            continue;
        steps.push_back({rest.substr(0, blank),
                         static_cast<DWORD>(std::strtoul(rest.c_str() + blank + 1, nullptr, 10))});
    }
    return steps;
}

// The PVT number the log gives a file: the CRC-32 of its first 2047 bytes.
std::int32_t HeadCrc(const fs::path& path) {
    auto bytes = olvex::testing::ReadFileBytes(path);
    bytes.resize(std::min<std::size_t>(bytes.size(), 2047));
    return static_cast<std::int32_t>(
        Crc32(std::span<const std::uint8_t>(bytes.data(), bytes.size())));
}

struct LogLine {
    std::string action;
    std::int32_t pest_id = 0;
    std::string pest_name;
    std::string category;
    std::int32_t pvt = 0;
    bool operator==(const LogLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LogLine& line) {
    return out << line.action << " " << line.pest_id << " " << line.pest_name << " "
               << line.category << " " << line.pvt;
}

class BackgroundScanTest : public WakenorTest {
  protected:
    void SetUp() override {
        WakenorTest::SetUp();
        fs::remove(ProductFolder() / "QZv5Log.txt");
        history_ = std::make_unique<FilesRestored>(
            std::vector<fs::path>{ProductFolder() / "qzscanhistory.txt"});
        fs::remove(ProductFolder() / "qzscanhistory.txt");
        InstallScriptedRemover();
        cookies_ = CommonFolder(CSIDL_COOKIES);
        trace_skip_ = ReadTrace().size();
    }

    void TearDown() override {
        EndProgram();
        std::error_code ignored;
        for (const char* site : {kCookieSite, kOrphanSite})
            fs::remove(cookies_ / ("bob@" + std::string(site) + "[1].txt"), ignored);
        for (int i = 0; planted_many_ && i < 3000; ++i)
            fs::remove(cookies_ / ("bob@clean" + std::to_string(i) + ".example[1].txt"), ignored);
        history_.reset();
        WakenorTest::TearDown();
    }

    void InstallScriptedRemover() {
        // No pest here needs the scripted remover: its index is empty.
        std::ofstream(install_ / "core" / "qzsrindex.dat", std::ios::binary);
        fs::copy_file(Narrow(WindowsPath(OLVEX_QZCLEAN_PATH)), install_ / "core" / "qzclean.exe",
                      fs::copy_options::overwrite_existing);
    }

    // Definitions of the test's pests (with the running copy's memory
    // signature when there is one) in the install folder's "core"; the
    // options may spoil them.
    void Publish(std::optional<std::uint32_t> memory_crc, const tools::WriteOptions& options = {}) {
        std::string source =
            "block 2004-03-15 09:40:00\n"
            "pest 3003 \"" +
            std::string(kGammaName) +
            "\" \"Trojan\"\n"
            "pest 3004 \"" +
            std::string(kCookieName) +
            "\" \"Tracking Cookie\"\n"
            "cookie 3004 \"" +
            std::string(kCookieSite) +
            "\"\n"
            "cookie 3999 \"" +
            std::string(kOrphanSite) + "\"\n";
        if (memory_crc) {
            char crc[16];
            std::snprintf(crc, sizeof(crc), "0x%08X", *memory_crc);
            source += "memory 3003 " + std::string(crc) + "\n";
        }
        // Spoiled definitions need a record in every file.
        if (options.corruption != tools::Corruption::kNone)
            source += "signature 3003 crc 0x30033003\n";
        ASSERT_NO_FATAL_FAILURE(
            PublishDefinitions(install_ / "core", source, install_.string(), options));
    }

    // A restamped copy of the test pest, running, with the definitions that
    // find it in memory.
    void PlantPest(PestProcesses& processes, const fs::path& folder = {}) {
        pest_file_ = (folder.empty() ? scratch_.path() : folder) / "gamma.exe";
        fs::copy_file(TestProgramPath("test_pest.exe"), pest_file_);
        ASSERT_TRUE(RestampImage(pest_file_, GetTickCount() ^ (GetCurrentProcessId() << 8)));
        const auto crc = olvex::testing::MemorySignatureOfFile(pest_file_);
        ASSERT_TRUE(crc);
        pest_pvt_ = HeadCrc(pest_file_);
        Publish(crc);
        pest_ = processes.Start(pest_file_.string());
        ASSERT_NE(pest_, nullptr);
    }

    bool CookieGone(const char* site) const {
        return !fs::exists(cookies_ / ("bob@" + std::string(site) + "[1].txt"));
    }

    void PlantCookies() {
        for (const char* site : {kCookieSite, kOrphanSite})
            WriteText(cookies_ / ("bob@" + std::string(site) + "[1].txt"), "id\n1234\n");
    }

    void Protect(const std::string& options) {
        WriteText(ProductFolder() / "qzad.ini", options + "heur=off\r\nonboot=off\r\n");
    }

    bool StartTraced(bool test_build = false,
                     std::vector<std::pair<std::wstring, std::wstring>> environment = {}) {
        environment.emplace_back(L"WINEDEBUG", kTraceDebug);
        if (!lookups_.empty())
            environment.emplace_back(L"OLVEX_PEST_LOOKUP_REPORT", lookups_.wstring());
        return Start({test_build, {}, std::move(environment)});
    }

    // The pest database the program makes counts its lookups: the engine is
    // registered from the install, as setup leaves it, but its pest
    // database class is served by the counting stand-in beside it (which
    // passes every call on to the engine's own). The fixture's registry
    // snapshot puts the registration back.
    void CountPestLookups() {
        ASSERT_NO_FATAL_FAILURE(olvex::testing::RegisterEngineWithStandIn(
            install_, CLSID_PestDatabase,
            fs::path(Narrow(WindowsPath(OLVEX_COUNTING_PEST_DATABASE)))));
        lookups_ = scratch_.path() / "pest-lookups.txt";
    }

    // The pest ids the program looked up (GetPestById), in order.
    std::vector<std::int32_t> PestLookups() const {
        std::vector<std::int32_t> ids;
        for (const std::string& line : ReadLines(lookups_.wstring())) {
            if (line.rfind("GetPestById ", 0) == 0)
                ids.push_back(
                    static_cast<std::int32_t>(std::strtol(line.c_str() + 12, nullptr, 10)));
        }
        return ids;
    }

    std::vector<TraceStep> Trace() const {
        auto steps = ReadTrace();
        steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(trace_skip_, steps.size())));
        return steps;
    }
    std::size_t Count(const std::string& step) const {
        const auto steps = Trace();
        return static_cast<std::size_t>(std::count_if(
            steps.begin(), steps.end(), [&](const TraceStep& s) { return s.step == step; }));
    }
    bool WaitForTrace(const std::string& step, std::size_t count = 1, DWORD timeout_ms = kPassMs) {
        return WaitUntil([&] { return Count(step) >= count; }, timeout_ms, 100);
    }
    // The steps in order, without their ticks.
    std::vector<std::string> Steps() const {
        std::vector<std::string> names;
        for (const auto& step : Trace())
            names.push_back(step.step);
        return names;
    }

    // The reasons of the activity log's "Scan problem" lines, in order.
    std::vector<std::string> ProblemLines() const {
        int legacy = 0;
        std::vector<std::string> reasons;
        for (const auto& entry :
             ReadActivityLog((ProductFolder() / "QZv5Log.txt").string(), legacy).contents.entries)
            if (entry.action == "Scan problem")
                reasons.push_back(entry.location);
        return reasons;
    }

    std::vector<ActivityLogEntry> LogEntries() const {
        int legacy = 0;
        return ReadActivityLog((ProductFolder() / "QZv5Log.txt").string(), legacy).contents.entries;
    }

    std::vector<LogLine> LogLines() const {
        std::vector<LogLine> lines;
        for (const auto& entry : LogEntries())
            lines.push_back(
                {entry.action, entry.pest_id, entry.pest_name, entry.category, entry.pvt});
        return lines;
    }

    // The alert with rights (its Quarantine button) or without.
    HWND WaitForAlert(DWORD timeout_ms = kPassMs) const {
        return FindDialogWithControl(process_id_, IDC_PEST_NAME, timeout_ms);
    }
    HWND WaitForAdvice(DWORD timeout_ms = kPassMs) const {
        HWND found = nullptr;
        WaitUntil(
            [&] {
                for (const auto& window : ListTopLevelWindows()) {
                    if (window.process_id == process_id_ && window.visible &&
                        FindChildByText(window.handle, L"Button", L"Scan Now") != nullptr) {
                        found = window.handle;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms, 100);
        return found;
    }

    // The alert flush with the screen's bottom-right corner, with the name
    // and the place; its picture saved.
    void ExpectAlertShows(HWND alert, const std::string& shot) const {
        const RECT rect = WindowRectOf(alert);
        EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(GetText(FindChild(alert, IDC_PEST_NAME)), L"ProtectTest.Trojan.Gamma");
        EXPECT_NE(Narrow(GetText(FindChild(alert, IDC_PEST_LOCATION))).find(pest_file_.string()),
                  std::string::npos)
            << Narrow(GetText(FindChild(alert, IDC_PEST_LOCATION)));
        EXPECT_FALSE(Shot(alert, shot).empty());
    }

    bool PestRuns() const { return WaitForSingleObject(pest_, 0) == WAIT_TIMEOUT; }

    fs::path cookies_;
    fs::path pest_file_;
    HANDLE pest_ = nullptr;
    std::int32_t pest_pvt_ = 0;
    std::size_t trace_skip_ = 0;
    bool planted_many_ = false;
    fs::path lookups_;
    std::unique_ptr<FilesRestored> history_;
};

// The pest ids in the newest quarantine session of the install folder.
std::vector<long> NewestSessionPests(const std::string& install_folder) {
    std::vector<long> ids;
    if (FAILED(CoInitialize(nullptr)))
        return ids;
    IQuarantine* quarantine = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_Quarantine, nullptr, CLSCTX_INPROC_SERVER, IID_IQuarantine,
                                   reinterpret_cast<void**>(&quarantine)))) {
        const std::wstring folder(install_folder.begin(), install_folder.end());
        BSTR path = SysAllocString(folder.c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        quarantine->Initialize(path, &ok);
        SysFreeString(path);
        IQuarantineSession* newest = nullptr;
        IQuarantineSession* session = nullptr;
        quarantine->GetFirstQuarantineSession(&session);
        while (session != nullptr) {
            if (newest != nullptr)
                newest->Release();
            newest = session;
            session = nullptr;
            quarantine->GetNextQuarantineSession(&session);
        }
        if (newest != nullptr) {
            IQuarantinedItem* item = nullptr;
            newest->GetFirstQuarantinedItem(&item);
            while (item != nullptr) {
                long id = 0;
                item->get_nPestId(&id);
                ids.push_back(id);
                item->Release();
                item = nullptr;
                newest->GetNextQuarantinedItem(&item);
            }
            newest->Release();
        }
        quarantine->Release();
    }
    CoUninitialize();
    return ids;
}

TEST_F(BackgroundScanTest, QuarantineFromThePestAlertEndsThePestAndAScanIsAdvised) {
    PestProcesses processes;
    PlantPest(processes);
    Protect("mem=on\r\ncookies=off\r\n");
    ASSERT_NO_FATAL_FAILURE(CountPestLookups());
    const fs::path main_log = scratch_.path() / "main-window.log";
    RunningProgram main_window;
    ASSERT_TRUE(StartWhenReady(main_window, Quote(GuiProgramPath(L"stand_in.exe")) +
                                                L" --title \"Kelvan Gorsewatch by Brackwith\""
                                                L" --log " +
                                                Quote(main_log.wstring())));
    ASSERT_TRUE(StartTraced());
    const HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(IsWindowVisible(FindChild(alert, IDOK)));
    EXPECT_EQ(GetText(FindChild(alert, IDOK)), L"Quarantine");
    EXPECT_EQ(GetText(FindChild(alert, IDCANCEL)), L"Exclude");
    ExpectAlertShows(alert, "pest-alert");
    EXPECT_TRUE(PestRuns()) << "nothing is done before the answer";
    const std::vector<LogLine> detected = {{"Detected", kGammaId, kGammaName, "Trojan", pest_pvt_}};
    EXPECT_EQ(LogLines(), detected);

    ASSERT_TRUE(PressButton(alert, IDOK));
    EXPECT_TRUE(olvex::testing::HasEnded(pest_));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() >= 2; }, kWaitMs));
    const std::vector<LogLine> quarantined = {
        {"Detected", kGammaId, kGammaName, "Trojan", pest_pvt_},
        {"Quarantined", kGammaId, kGammaName, "Trojan", pest_pvt_}};
    EXPECT_EQ(LogLines(), quarantined);
    const auto kept = NewestSessionPests(InstallFolder());
    EXPECT_NE(std::find(kept.begin(), kept.end(), kGammaId), kept.end());

    // The scan advice follows; Scan Now asks the main program for a
    // standard scan.
    const HWND advice = WaitForAdvice();
    ASSERT_NE(advice, nullptr);
    // One find, one read of the pest's facts: both log lines and the alert
    // take its name and category from there.
    EXPECT_EQ(PestLookups(), std::vector<std::int32_t>{kGammaId});
    EXPECT_EQ(WindowRectOf(advice).right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(WindowRectOf(advice).bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(Shot(advice, "scan-advice").empty());
    ASSERT_TRUE(PressButton(advice, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !LoggedMessages(main_log, 1027).empty(); }, kWaitMs));
    const auto scan = LoggedMessages(main_log, 1027);
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_EQ(scan[0].wparam, -1);
    EXPECT_EQ(scan[0].lparam, 515);
}

TEST_F(BackgroundScanTest, ExcludeAndEscapeExcludeThePestAndLaterPassesLeaveItAlone) {
    PestProcesses processes;
    PlantPest(processes);
    Protect("mem=on\r\ncookies=off\r\n");
    ASSERT_NO_FATAL_FAILURE(CountPestLookups());
    ASSERT_TRUE(StartTraced());
    HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    // Escape on the alert for a user with rights excludes.
    PostWindowMessage(FindChild(alert, IDOK), WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_TRUE(WaitForWindowGone(alert, kWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() >= 2; }, kWaitMs));
    const std::vector<LogLine> excluded = {{"Detected", kGammaId, kGammaName, "Trojan", pest_pvt_},
                                           {"Excluded", kGammaId, kGammaName, "Trojan", pest_pvt_}};
    EXPECT_EQ(LogLines(), excluded);
    EXPECT_TRUE(PestRuns());
    const auto stored = olvex::testing::ReadFileBytes(install_ / "core" / "qzexc_en.dat");
    const auto exclusions =
        DecodeExclusionFile(std::span<const std::uint8_t>(stored.data(), stored.size()));
    // The store keeps them in lower case.
    EXPECT_TRUE(std::any_of(exclusions.begin(), exclusions.end(),
                            [](const std::string& text) {
                                return text.find("pestid") != std::string::npos &&
                                       text.find("\"3003\"") != std::string::npos;
                            }))
        << exclusions.size() << " exclusions, " << stored.size() << " bytes";
    const HWND advice = WaitForAdvice();
    ASSERT_NE(advice, nullptr);
    ASSERT_TRUE(PressButton(advice, IDCANCEL));
    // Two more passes: no alert, nothing more in the log.
    const std::size_t passes = Count("pass start");
    ASSERT_TRUE(WaitForTrace("pass start", passes + 2));
    EXPECT_EQ(FindDialogWithControl(process_id_, IDC_PEST_NAME, 0), nullptr);
    EXPECT_EQ(LogLines(), excluded);
    // The one find read the pest's facts once, for its log lines, its alert
    // and the exclusion's name.
    EXPECT_EQ(PestLookups(), std::vector<std::int32_t>{kGammaId});
}

// The install's "Quarantine" folder cannot be written (made so around the
// test run): Quarantine from the alert keeps nothing and removes nothing, and
// the activity log says so, with the engine's reason, in one line.
TEST_F(BackgroundScanTest, AQuarantineThatFailsLeavesOneRemovalProblemLineWithTheEnginesReason) {
    const ReadOnlyQuarantine read_only = FindReadOnlyQuarantine(OLVEX_READ_ONLY_QUARANTINE_DIR);
    if (!read_only.unusable.empty())
        GTEST_SKIP() << read_only.unusable;
    const fs::path& folder = read_only.folder;
    InstallInto(folder);
    InstallScriptedRemover();
    fs::remove_all(install_ / "Logs");
    PestProcesses processes;
    PlantPest(processes);
    Protect("mem=on\r\ncookies=off\r\n");
    ASSERT_TRUE(StartTraced());
    const HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    ExpectAlertShows(alert, "pest-alert-quarantine-cannot-be-written");
    ASSERT_TRUE(PressButton(alert, IDOK));
    // The scan advice comes once the pass has handled its finds.
    const HWND advice = WaitForAdvice();
    ASSERT_NE(advice, nullptr);
    EXPECT_FALSE(Shot(advice, "scan-advice-after-a-failed-quarantine").empty());

    EXPECT_TRUE(PestRuns()) << "nothing was removed";
    EXPECT_TRUE(fs::is_empty(folder / "Quarantine"));
    const auto entries = LogEntries();
    ASSERT_EQ(entries.size(), 2u) << ReadText(ProductFolder() / "QZv5Log.txt");
    const ActivityLogEntry& detected = entries[0];
    EXPECT_EQ(detected.action, "Detected");
    EXPECT_NE(detected.location.find(pest_file_.string()), std::string::npos) << detected.location;
    // The problem line names the place as the detection did, then why.
    ActivityLogEntry problem = entries[1];
    EXPECT_EQ(problem.action, "Removal problem");
    const std::string prefix = detected.location + " -- ";
    ASSERT_TRUE(problem.location.starts_with(prefix)) << problem.location;
    const std::string reason = problem.location.substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason, "the engine gave no reason");
    // The engine's own log gives the same reason for the same place.
    const std::string engine_log = ReadText(install_ / "Logs" / "qzv5log.log");
    EXPECT_NE(engine_log.find("Removal failed"), std::string::npos) << engine_log;
    EXPECT_NE(engine_log.find(reason), std::string::npos) << reason << "\n" << engine_log;
    problem.location = detected.location;
    problem.action = detected.action;
    problem.date_time = detected.date_time;
    problem.time = detected.time;
    EXPECT_EQ(problem, detected) << "the same pest, name, category and check value";
    EXPECT_EQ(detected.pest_name, kGammaName);
    EXPECT_EQ(detected.pvt, pest_pvt_);
    ASSERT_TRUE(PressButton(advice, IDCANCEL));
}

// An engine that reports one place twice in a pass, in two spellings (the
// scripted scanner stands in for the engine's scanner): a running pest under
// its long and its short path, then a file of it under its short and its
// long path. Each place is one detection: one "Detected" line, one alert,
// one removal.
TEST_F(BackgroundScanTest, OnePlaceFoundInTwoSpellingsIsOneDetectionWithOneAlert) {
    const auto short_path = [](const fs::path& path) {
        wchar_t text[MAX_PATH] = {};
        const DWORD length = GetShortPathNameW(path.wstring().c_str(), text, MAX_PATH);
        return length > 0 && length < MAX_PATH ? Narrow(std::wstring(text, length)) : std::string();
    };
    const fs::path pest_folder = scratch_.path() / "Pest Files Folder";
    const fs::path helper_folder = scratch_.path() / "Helper Files Folder";
    fs::create_directories(pest_folder);
    fs::create_directories(helper_folder);
    const fs::path helper = helper_folder / "gamma helper.dll";
    WriteText(helper, "MZ helper\n");
    PestProcesses processes;
    PlantPest(processes, pest_folder);
    const std::string pest_short = short_path(pest_file_);
    const std::string helper_short = short_path(helper);
    ASSERT_NE(pest_short.find('~'), std::string::npos) << pest_short;
    ASSERT_NE(helper_short.find('~'), std::string::npos) << helper_short;
    const std::string process = "ProcessId \"" + std::to_string(GetProcessId(pest_)) + "\" File \"";
    const std::string pest_long_location = process + pest_file_.string() + "\"";
    const std::string helper_short_location = "File \"" + helper_short + "\"";
    const fs::path script = scratch_.path() / "scanner-script.txt";
    const fs::path report = scratch_.path() / "scanner-report.txt";
    WriteText(script, "memory 3003 " + pest_long_location + "\r\n" + "memory 3003 " + process +
                          pest_short + "\"\r\n" + "memory 3003 " + helper_short_location + "\r\n" +
                          "memory 3003 File \"" + helper.string() + "\"\r\n");
    Protect("mem=on\r\ncookies=off\r\n");
    ASSERT_NO_FATAL_FAILURE(olvex::testing::RegisterEngineWithStandIn(
        install_, CLSID_Scanner, fs::path(Narrow(WindowsPath(OLVEX_SCRIPTED_SCANNER_PATH)))));
    ASSERT_TRUE(StartTraced(false, {{L"OLVEX_SCRIPTED_SCANNER_SCRIPT", script.wstring()},
                                    {L"OLVEX_SCRIPTED_SCANNER_REPORT", report.wstring()}}));
    const HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    ExpectAlertShows(alert, "pest-alert-one-place-two-spellings");
    ASSERT_TRUE(PressButton(alert, IDOK));
    ASSERT_TRUE(WaitForWindowGone(alert, kWaitMs));
    // What the pass shows next is its scan advice, after its scans: not a
    // second alert for the same place.
    HWND advice = nullptr;
    HWND second_alert = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            second_alert = FindDialogWithControl(process_id_, IDC_PEST_NAME, 0);
            advice = WaitForAdvice(0);
            return second_alert != nullptr || advice != nullptr;
        },
        kPassMs, 100));
    if (second_alert != nullptr)
        Shot(second_alert, "second-alert-for-one-place");
    ASSERT_EQ(second_alert, nullptr) << "a second alert for the place's other spelling";
    ASSERT_NE(advice, nullptr);

    // The scanner did report all four.
    std::size_t reported = 0;
    for (const std::string& line : ReadLines(report.wstring()))
        reported += line.rfind("PestDetected 3003 ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(reported, 4u);
    EXPECT_TRUE(olvex::testing::HasEnded(pest_));
    EXPECT_FALSE(fs::exists(helper));
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& entry : LogEntries())
        lines.emplace_back(entry.action, entry.location);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Detected", pest_long_location},
        {"Quarantined", pest_long_location},
        {"Detected", helper_short_location},
        {"Deleted", helper_short_location}};
    EXPECT_EQ(lines, expected);
    ASSERT_TRUE(PressButton(advice, IDCANCEL));
}

TEST_F(BackgroundScanTest, CookiesAreDeletedWithoutAWordAndUnknownIdsLoggedAsUnknown) {
    Publish(std::nullopt);
    PlantCookies();
    Protect("mem=off\r\ncookies=on\r\n");
    ASSERT_NO_FATAL_FAILURE(CountPestLookups());
    ASSERT_TRUE(StartTraced());
    ASSERT_TRUE(WaitForTrace("cookie scan", 1, kFirstStartMs));
    const auto gone = [&](const char* site) {
        return !fs::exists(cookies_ / ("bob@" + std::string(site) + "[1].txt"));
    };
    ASSERT_TRUE(WaitUntil([&] { return gone(kCookieSite) && gone(kOrphanSite); }, kPassMs));
    ASSERT_TRUE(WaitUntil([&] { return LogLines().size() >= 4; }, kWaitMs));
    auto lines = LogLines();
    for (auto& line : lines)
        line.pvt = 0;  // the cookies' own check values
    std::sort(lines.begin(), lines.end(), [](const LogLine& a, const LogLine& b) {
        return std::tie(a.pest_id, a.action) < std::tie(b.pest_id, b.action);
    });
    const std::vector<LogLine> expected = {
        {"Deleted", kCookieId, kCookieName, "Tracking Cookie", 0},
        {"Detected", kCookieId, kCookieName, "Tracking Cookie", 0},
        {"Deleted", 3999, "Unknown", "Unknown", 0},
        {"Detected", 3999, "Unknown", "Unknown", 0}};
    EXPECT_EQ(lines, expected);
    // Each find read its pest's facts once, the unknown one too.
    auto lookups = PestLookups();
    std::sort(lookups.begin(), lookups.end());
    EXPECT_EQ(lookups, (std::vector<std::int32_t>{kCookieId, 3999}));
    EXPECT_EQ(FindTopLevelWindow({.process_id = process_id_, .visible_only = true}), nullptr)
        << "no window";
    EXPECT_EQ(Count("memory scan"), 0u) << "memory is off";
}

TEST_F(BackgroundScanTest, PrevalenceReportsGoOutForEveryFindWhenAgreedToWithOrWithoutRights) {
    HttpTestServer server;
    ASSERT_TRUE(server.Available()) << HttpTestServer::kHowToRun;
    WriteUrlTable(install_ / "URLs.ini",
                  "PREV_POST_URL=" + server.Url("/prevalence/post.asp") + "\r\n");
    PestProcesses processes;
    PlantPest(processes);
    Protect("mem=on\r\ncookies=off\r\n");
    const auto posts = [&] {
        std::vector<olvex::testing::RecordedRequest> found;
        for (const auto& request : server.Requests())
            if (request.method == "POST" && request.target == "/prevalence/post.asp")
                found.push_back(request);
        return found;
    };
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted ? "restricted" : "with rights");
        const std::size_t before = posts().size();
        WriteText(ProductFolder() / "qzv5exe.ini", "prevresearch=1\r\nguid=0123456789abcdef\r\n");
        if (restricted)
            fs::create_directories(install_ / "tempa.tmp");
        ASSERT_TRUE(StartTraced());
        if (restricted) {
            ASSERT_TRUE(AnswerDialog({.title = kMessageCaption, .process_id = process_id_}, IDOK,
                                     kFirstStartMs));
        }
        const HWND alert = WaitForAlert(kFirstStartMs);
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(PressButton(alert, IDCANCEL));  // Exclude, or the only button
        ASSERT_TRUE(WaitUntil([&] { return posts().size() == before + 1; }, kWaitMs));
        const auto form = olvex::testing::ParseForm(posts().back().body);
        const auto field = [&](const std::string& value) {
            return std::any_of(form.begin(), form.end(),
                               [&](const auto& pair) { return pair.second == value; });
        };
        EXPECT_TRUE(field("3003")) << posts().back().body;
        EXPECT_TRUE(field(kGammaName)) << posts().back().body;
        EXPECT_TRUE(field("0123456789abcdef")) << posts().back().body;
        EXPECT_NE(posts().back().body.find("gamma.exe"), std::string::npos);
        if (!restricted) {
            if (const HWND advice = WaitForAdvice())
                PressButton(advice, IDCANCEL);
        }
        EndProgram();
        fs::remove(install_ / "tempa.tmp");
        // The exclusion of the first run is undone for the next.
        fs::remove(install_ / "core" / "qzexc_en.dat");
    }
    // Not agreed to: nothing is sent.
    const std::size_t before = posts().size();
    WriteText(ProductFolder() / "qzv5exe.ini", "prevresearch=0\r\n");
    ASSERT_TRUE(StartTraced());
    const HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(PressButton(alert, IDCANCEL));
    ASSERT_TRUE(WaitForAdvice() != nullptr);
    EXPECT_EQ(posts().size(), before);
}

TEST_F(BackgroundScanTest, UserWithoutRightsIsAlertedAndNothingIsRemovedOrLogged) {
    fs::create_directories(install_ / "tempa.tmp");
    PestProcesses processes;
    PlantPest(processes);
    PlantCookies();
    Protect("mem=on\r\ncookies=on\r\n");
    ASSERT_TRUE(StartTraced());
    ASSERT_TRUE(
        AnswerDialog({.title = kMessageCaption, .process_id = process_id_}, IDOK, kFirstStartMs));
    const HWND alert = WaitForAlert(kFirstStartMs);
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(IsWindowVisible(FindChild(alert, IDOK)));
    EXPECT_EQ(GetText(FindChild(alert, IDCANCEL)), L"OK");
    ExpectAlertShows(alert, "pest-alert-other-users");
    ASSERT_TRUE(PressButton(alert, IDCANCEL));
    // Two more passes: the cookie scan stays off after the memory find, and
    // the alert comes again for the pest that is still there.
    const std::size_t passes = Count("pass start");
    for (std::size_t more = 1; more <= 2; ++more) {
        const HWND again = WaitForAlert();
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(PressButton(again, IDCANCEL));
        ASSERT_TRUE(WaitForTrace("pass start", passes + more));
    }
    EXPECT_TRUE(PestRuns());
    EXPECT_TRUE(fs::exists(cookies_ / ("bob@" + std::string(kCookieSite) + "[1].txt")));
    EXPECT_FALSE(fs::exists(ProductFolder() / "QZv5Log.txt") && !LogLines().empty());
    EXPECT_EQ(Count("cookie scan"), 0u) << "a find in memory keeps the cookie scan off";
    EXPECT_EQ(Count("scan advice"), 0u);
}

TEST_F(BackgroundScanTest, WorkerGivesWayToForegroundScans) {
    Publish(std::nullopt);
    Protect("mem=on\r\ncookies=on\r\n");
    const auto status = [&] { return GetText(Item(IDC_STATUS)); };
    // The status line is set from the window's thread: waited for.
    const auto status_is = [&](const std::wstring& expected) {
        return WaitUntil([&] { return status() == expected; }, kWaitMs);
    };
    const auto paused = [] { return MutexExists(names::kProtectionPausedMutex.c_str()); };
    {
        // A scan running: no worker starts, and the protection says that
        // it is paused, to every window.
        RunningProgram holder;
        ASSERT_TRUE(StartWhenReady(
            holder, Quote(GuiProgramPath(L"mutex_holder.exe")) + L" Gorsewatch5ScannerWindow"));
        ASSERT_TRUE(StartTraced());
        ASSERT_NE(WaitForWindow(), nullptr);
        Sleep(5000);  // truly a time: a worker would have started by now
        EXPECT_EQ(Count("worker start"), 0u);
        EXPECT_TRUE(paused());
        ShowSettings();
        EXPECT_TRUE(status_is(kPausedStatus)) << Narrow(status());
        Shot(window_, "protection-paused-while-a-scan-runs");
        ASSERT_TRUE(ClickButton(Item(IDC_HIDE)));
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window_) == FALSE; }, kWaitMs));
    }
    ASSERT_TRUE(WaitForTrace("pass start", 1, kPassMs));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(status_is(kProtectingStatus)) << Narrow(status());

    // Unticking memory between passes (not applied) leaves only the cookies
    // from the next pass on.
    // The steps from the pass after the next one on.
    const auto steps_after = [&](std::size_t passes) {
        const auto steps = Steps();
        std::size_t seen = 0;
        auto from = steps.end();
        for (auto step = steps.begin(); step != steps.end(); ++step) {
            if (*step == "pass start" && ++seen == passes + 1) {
                from = step;
                break;
            }
        }
        return std::vector<std::string>(from, steps.end());
    };
    ShowSettings();
    Toggle(IDC_MEMORY);
    // The status line says what the worker does with the boxes as they
    // stand: still protecting with the cookies; with both clear it scans
    // nothing and says so, before anything is applied.
    EXPECT_TRUE(status_is(kProtectingStatus)) << Narrow(status());
    const auto watches_nothing = [] {
        return MutexExists(names::kProtectionWatchesNothingMutex.c_str());
    };
    EXPECT_FALSE(watches_nothing());
    Toggle(IDC_COOKIES);
    EXPECT_TRUE(status_is(kNotProtectingStatus)) << Narrow(status());
    EXPECT_TRUE(watches_nothing()) << "the home page says it too";
    Shot(window_, "protection-boxes-cleared-not-applied");
    Toggle(IDC_COOKIES);
    EXPECT_TRUE(status_is(kProtectingStatus)) << Narrow(status());
    EXPECT_FALSE(watches_nothing());
    std::size_t passes = Count("pass start");
    ASSERT_TRUE(WaitForTrace("pass start", passes + 2));
    auto later = steps_after(passes);
    EXPECT_EQ(std::count(later.begin(), later.end(), "memory scan"), 0);
    EXPECT_GT(std::count(later.begin(), later.end(), "cookie scan"), 0);

    // Cancel puts the box and the worker back to what was applied: memory
    // again from the next pass on.
    ASSERT_TRUE(ClickButton(Item(IDC_HIDE)));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window_) == FALSE; }, kWaitMs));
    EXPECT_EQ(Check(IDC_MEMORY), BST_CHECKED);
    EXPECT_TRUE(status_is(kProtectingStatus)) << Narrow(status());
    passes = Count("pass start");
    ASSERT_TRUE(WaitForTrace("pass start", passes + 2));
    later = steps_after(passes);
    EXPECT_GT(std::count(later.begin(), later.end(), "memory scan"), 0);
    EXPECT_GT(std::count(later.begin(), later.end(), "cookie scan"), 0);
    // Unticked again (not applied) for what follows.
    ShowSettings();
    Toggle(IDC_MEMORY);

    // A scan or clean starting during a pass ends it within 250 ms; the
    // worker then waits in 5 s steps. Many cookies make the pass long.
    for (int i = 0; i < 3000; ++i)
        WriteText(cookies_ / ("bob@clean" + std::to_string(i) + ".example[1].txt"), "x\n");
    planted_many_ = true;
    ASSERT_TRUE(WaitForTrace("cookie scan", Count("cookie scan") + 1));
    RunningProgram scan;
    ASSERT_TRUE(StartWhenReady(
        scan, Quote(GuiProgramPath(L"mutex_holder.exe")) + L" GorsewatchV5PestActivity"));
    const DWORD made = GetTickCount();  // the mutex exists by now
    ASSERT_TRUE(WaitForTrace("aborted", 1, kWaitMs));
    const auto trace = Trace();
    const auto aborted = std::find_if(trace.rbegin(), trace.rend(),
                                      [](const TraceStep& step) { return step.step == "aborted"; });
    ASSERT_NE(aborted, trace.rend());
    // The worker looks every 250 ms, in the middle of the pass: a pass over
    // 3000 cookies, a millisecond's yield each, lasts longer than the bound,
    // which leaves a loaded machine seconds to run the worker's thread.
    EXPECT_LE(static_cast<long>(aborted->tick - made), 2000L);
    // The stopped worker ends, and none starts while the scan runs: paused.
    ASSERT_TRUE(WaitForTrace("worker end", 1, kWaitMs));
    EXPECT_TRUE(WaitUntil(paused, kWaitMs));
    EXPECT_TRUE(status_is(kPausedStatus)) << Narrow(status());
    Sleep(3000);  // truly a time: none starts meanwhile
    const std::size_t workers = Count("worker start");
    scan.End();
    for (int i = 0; i < 3000; ++i)
        fs::remove(cookies_ / ("bob@clean" + std::to_string(i) + ".example[1].txt"));
    ASSERT_TRUE(WaitForTrace("worker start", workers + 1, kWaitMs));

    // A scan starting between two passes: the worker waits in 5 s steps and
    // scans again once it has ended.
    ASSERT_TRUE(WaitForTrace("pass end", Count("pass end") + 1));
    RunningProgram later_scan;
    ASSERT_TRUE(StartWhenReady(
        later_scan, Quote(GuiProgramPath(L"mutex_holder.exe")) + L" GorsewatchV5PestActivity"));
    ASSERT_TRUE(WaitForTrace("waiting for a foreground scan", 1, kWaitMs));
    EXPECT_TRUE(WaitUntil(paused, kWaitMs));
    EXPECT_TRUE(status_is(kPausedStatus)) << Narrow(status());
    const std::size_t passes_before = Count("pass start");
    Sleep(12000);  // truly a time: two of the worker's 5 s steps
    EXPECT_EQ(Count("pass start"), passes_before) << "no pass while the scan runs";
    later_scan.End();
    EXPECT_TRUE(WaitForTrace("pass start", passes_before + 1, kWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return !paused(); }, kWaitMs));
    EXPECT_TRUE(status_is(kProtectingStatus)) << Narrow(status());
}

TEST_F(BackgroundScanTest, StoppingDuringAPassEndsTheProgramWithinThreeSeconds) {
    Publish(std::nullopt);
    Protect("mem=off\r\ncookies=on\r\n");
    for (int i = 0; i < 3000; ++i)
        WriteText(cookies_ / ("bob@clean" + std::to_string(i) + ".example[1].txt"), "x\n");
    planted_many_ = true;
    ASSERT_TRUE(StartTraced());
    ASSERT_NE(WaitForWindow(), nullptr);
    ASSERT_TRUE(WaitForTrace("cookie scan", 1, kFirstStartMs));  // the pass is under way
    ASSERT_TRUE(PostWindowMessage(window_, WM_CLOSE, 0, 0));
    EXPECT_TRUE(Ended(kStopMs));
}

// A fault that keeps every worker from scanning is told once: the workers
// after the first meet it quietly, a rest apart, and the activity log gets
// one line. The first worker that finds sound definitions scans, without a
// restart.
TEST_F(BackgroundScanTest, AFaultIsToldOnceAndProtectionScansAgainOnceItIsMended) {
    // No definitions: the database cannot be readied.
    for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
        fs::remove(install_ / "core" / name);
    PlantCookies();
    Protect("mem=off\r\ncookies=on\r\n");
    // Ten times as fast: a second's rest between workers.
    ASSERT_TRUE(StartTraced(true, {{L"OLVEX_WAKENOR_TIME_SCALE", L"10"}}));
    const HWND box = WaitForMessageBox(kFirstStartMs);
    ASSERT_NE(box, nullptr);
    const auto shown = ReadDialog(box);
    EXPECT_EQ(shown.text.rfind(L"Error! Database init failed (Error ", 0), 0u)
        << Narrow(shown.text);
    // The worker shows the box; the window's next tick (each second) says
    // to the other programs that protection cannot scan.
    EXPECT_TRUE(
        WaitUntil([] { return MutexExists(names::kProtectionCannotScanMutex.c_str()); }, kWaitMs));
    EXPECT_EQ(ProblemLines(), std::vector<std::string>{Narrow(shown.text)});
    ASSERT_TRUE(PressButton(box, IDOK));
    ASSERT_TRUE(WaitForWindowGone(box, kWaitMs));

    // Workers go on trying, without a word.
    ASSERT_TRUE(WaitForTrace("cannot scan, told before", 3, kPassMs));
    EXPECT_EQ(WaitForMessageBox(0), nullptr) << "no second box";
    EXPECT_EQ(Count("cannot scan"), 1u);
    EXPECT_GE(Count("worker start"), 4u);
    EXPECT_EQ(ProblemLines().size(), 1u);
    EXPECT_TRUE(MutexExists(names::kProtectionCannotScanMutex.c_str()));

    // Sound definitions: the next worker scans and the cookie goes.
    Publish(std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return CookieGone(kCookieSite); }, kPassMs));
    EXPECT_TRUE(
        WaitUntil([] { return !MutexExists(names::kProtectionCannotScanMutex.c_str()); }, kWaitMs));
    EXPECT_EQ(WaitForMessageBox(0), nullptr);
    EXPECT_EQ(ProblemLines().size(), 1u);
    EndProgram();

    // No scripted remover: the exterminator is tried, more slowly, for ten
    // minutes (a few seconds on the test build's clock) and then given up,
    // once; the next worker tries as long again, quietly.
    trace_skip_ = ReadTrace().size();
    fs::remove(install_ / "core" / "qzclean.exe");
    ASSERT_TRUE(StartTraced(true, {{L"OLVEX_WAKENOR_TIME_SCALE", L"100"}}));
    const auto told =
        AnswerDialog({.title = kMessageCaption, .process_id = process_id_}, IDOK, kFirstStartMs);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->text.rfind(L"Error! Exterminator init failed (Error ", 0), 0u)
        << Narrow(told->text);
    ASSERT_TRUE(WaitForTrace("cannot scan, told before", 1, kPassMs));
    EXPECT_EQ(WaitForMessageBox(0), nullptr) << "no second box";
    EXPECT_EQ(Count("pass start"), 0u);
}

// Damaged definitions, as the installed product may meet them, with nobody
// at the screen: the shipped program says so in one box, which closes by
// itself, and logs why; no second box follows while it keeps trying. The
// main program's home page does not claim protection meanwhile (its own
// message and log line name the remedy). Sound
// definitions put back, it protects again without a restart.
TEST_F(BackgroundScanTest, DamagedDefinitionsUnattendedOneBoxThatClosesItselfAndTheHomePageSaysSo) {
    Publish(std::nullopt, {.corruption = tools::Corruption::kFlipBit});
    PlantCookies();
    Protect("mem=off\r\ncookies=on\r\n");
    fs::copy_file(Narrow(WindowsPath(OLVEX_GORSEWATCH5)), install_ / "Gorsewatch5.exe");
    const DWORD start = GetTickCount();
    ASSERT_TRUE(StartTraced());
    const HWND box = WaitForMessageBox(kFirstStartMs);
    ASSERT_NE(box, nullptr);
    const DWORD shown_at = GetTickCount();
    const auto shown = ReadDialog(box);
    EXPECT_EQ(shown.text.rfind(L"Error! Database init failed (Error ", 0), 0u)
        << Narrow(shown.text);
    // The remedy, in the main program's words.
    EXPECT_NE(shown.text.find(L" The pest definitions are damaged or missing. To mend them, check "
                              L"for updates (Advanced Settings, Updates Options, Check Now)"),
              std::wstring::npos)
        << Narrow(shown.text);
    EXPECT_FALSE(Shot(box, "damaged-definitions-box").empty());

    // The main program on the same definitions: its own messages answered,
    // its home page.
    RunningProgram main_program;
    ASSERT_TRUE(main_program.Start(Quote((install_ / "Gorsewatch5.exe").wstring())));
    const WindowQuery main_message{.title = std::wstring(L"Kelvan Gorsewatch -- Message"),
                                   .process_id = main_program.id()};
    // Whether none of its messages is open (one that was is answered).
    const auto main_messages_answered = [&] {
        const HWND message = FindDialog(main_message, 0);
        if (message != nullptr)
            PressButton(message, IDOK);
        return message == nullptr;
    };
    HWND frame = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            frame = FindTopLevelWindow(
                {.title = kMainTitle, .process_id = main_program.id(), .visible_only = true});
            return main_messages_answered() && frame != nullptr;
        },
        120000, 250));
    const auto home_status = [&] {
        const HWND page = FindChild(frame, 0xE900);
        return page == nullptr ? std::wstring() : GetText(GetDlgItem(page, 1001));
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            return main_messages_answered() &&
                   home_status() == L"Active Protection is not protecting your computer.";
        },
        kWaitMs, 250))
        << Narrow(home_status());
    EXPECT_FALSE(Shot(frame, "home-page-while-protection-cannot-scan").empty());
    // The protection's own settings window says the same, its boxes as set.
    ASSERT_NE(WaitForWindow(), nullptr);
    ShowSettings();
    EXPECT_EQ(GetText(Item(IDC_STATUS)), L"Active Protection is not protecting your computer.");
    EXPECT_EQ(Check(IDC_COOKIES), BST_CHECKED);
    EXPECT_FALSE(Shot(window_, "protection-window-while-it-cannot-scan").empty());
    ASSERT_TRUE(ClickButton(Item(IDC_HIDE)));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(window_) == FALSE; }, kWaitMs));

    // Nobody answers: the box closes by itself once its time is up (the
    // upper bound leaves a loaded machine its delays).
    ASSERT_TRUE(WaitForWindowGone(box, 90000));
    const DWORD closed_at = GetTickCount();
    EXPECT_GE(closed_at - shown_at, kUnansweredBoxLimitMs - 2000) << "it waited its time";
    EXPECT_LE(closed_at - shown_at, kUnansweredBoxLimitMs + 30000) << "it closed by itself";
    std::printf("box shown after %lu ms, closed after %lu ms\n",
                static_cast<unsigned long>(shown_at - start),
                static_cast<unsigned long>(closed_at - start));
    // The next worker meets the same fault without a box.
    ASSERT_TRUE(WaitForTrace("cannot scan, told before", 1, kPassMs));
    EXPECT_EQ(WaitForMessageBox(2000), nullptr) << "a second box";
    // One line each: the protection's, its box's text, and the main
    // program's, its message: both the engine's words and the same remedy.
    const std::vector<std::string> problems = ProblemLines();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], Narrow(shown.text));
    EXPECT_EQ(problems[1], Narrow(shown.text));
    EXPECT_FALSE(CookieGone(kCookieSite)) << "nothing protected";
    EXPECT_EQ(home_status(), L"Active Protection is not protecting your computer.");

    // Sound definitions: protected again, without a restart; the window,
    // open meanwhile, says so as soon as the home page does.
    ShowSettings();
    Publish(std::nullopt);
    ASSERT_TRUE(WaitUntil([&] { return CookieGone(kCookieSite); }, kPassMs));
    EXPECT_TRUE(WaitUntil([&] { return home_status() == L"Protecting your computer"; }, kWaitMs))
        << Narrow(home_status());
    EXPECT_TRUE(WaitUntil(
        [&] {
            return GetText(Item(IDC_STATUS)) == L"Active Protection is protecting your computer.";
        },
        kWaitMs));
    EXPECT_FALSE(Shot(frame, "home-page-protecting-again").empty());
    EXPECT_FALSE(Shot(window_, "protection-window-protecting-again").empty());
    ASSERT_TRUE(ClickButton(Item(IDC_HIDE)));
    EXPECT_EQ(WaitForMessageBox(0), nullptr);
    EXPECT_EQ(ProblemLines().size(), 2u);
    PostWindowMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main_program.Wait(10000).has_value());
}

// A Standard Scan of the main program started as setup starts it, its
// results left open: the protection gives way only while a scan or clean
// really runs, and every window says what it does. With the results on
// screen a tracking cookie planted is gone within a minute; while another
// scan runs the protection window and the home page say it is paused.
TEST_F(BackgroundScanTest, AScansResultsLeftOpenDoNotPauseTheProtection) {
    Publish(std::nullopt);
    Protect("mem=off\r\ncookies=on\r\n");
    fs::copy_file(Narrow(WindowsPath(OLVEX_GORSEWATCH5)), install_ / "Gorsewatch5.exe");
    ASSERT_TRUE(StartTraced());
    ASSERT_NE(WaitForWindow(), nullptr);
    ASSERT_TRUE(WaitForTrace("pass start", 1, kPassMs));

    RunningProgram main_program;
    ASSERT_TRUE(main_program.Start(Quote((install_ / "Gorsewatch5.exe").wstring()) + L" /scan"));
    const WindowQuery main_message{.title = std::wstring(L"Kelvan Gorsewatch -- Message"),
                                   .process_id = main_program.id()};
    HWND scan = nullptr;
    std::wstring ended;
    // Any other message is answered; the end's box is read with the results
    // it stands over, then answered.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const HWND message = FindDialog(main_message, 0);
            if (message == nullptr)
                return false;
            const std::wstring text = ReadDialog(message).text;
            const bool completed = text.rfind(L"Scan Completed. ", 0) == 0;
            if (completed) {
                scan = FindTopLevelWindow({.title = std::wstring(L"Kelvan Gorsewatch -- Scan"),
                                           .process_id = main_program.id(),
                                           .visible_only = true});
                ended = text;
            }
            PressButton(message, IDOK);
            return completed;
        },
        180000, 250))
        << "the scan did not end";
    ASSERT_NE(scan, nullptr) << "the end was told over the results";
    ASSERT_TRUE(WaitUntil([&] { return FindDialog(main_message, 0) == nullptr; }, kWaitMs));
    EXPECT_FALSE(Shot(scan, "scan-results-left-open").empty());

    // The results stay open: no scan runs, and none is given way to.
    EXPECT_FALSE(MutexExists(names::kPestActivityMutex.c_str()));
    EXPECT_FALSE(MutexExists(names::kScannerWindowMutex.c_str()));
    PlantCookies();
    const DWORD planted = GetTickCount();
    EXPECT_TRUE(WaitUntil([&] { return CookieGone(kCookieSite); }, 60000)) << "still there";
    std::printf("cookie gone after %lu ms with the results open\n",
                static_cast<unsigned long>(GetTickCount() - planted));
    EXPECT_TRUE(IsWindowVisible(scan)) << "the results are still open";
    EXPECT_FALSE(MutexExists(names::kProtectionPausedMutex.c_str()));
    ShowSettings();
    EXPECT_EQ(GetText(Item(IDC_STATUS)), kProtectingStatus);
    EXPECT_FALSE(Shot(window_, "protection-window-beside-open-results").empty());

    // Another program's scan: the open window says at once that the
    // protection gives way, and so does the home page.
    RunningProgram other_scan;
    ASSERT_TRUE(StartWhenReady(
        other_scan, Quote(GuiProgramPath(L"mutex_holder.exe")) + L" GorsewatchV5PestActivity"));
    EXPECT_TRUE(WaitUntil([&] { return GetText(Item(IDC_STATUS)) == kPausedStatus; }, kPassMs, 250))
        << Narrow(GetText(Item(IDC_STATUS)));
    EXPECT_FALSE(Shot(window_, "protection-window-paused").empty());
    ASSERT_TRUE(PressButton(scan, IDCANCEL));
    ASSERT_TRUE(WaitForWindowGone(scan, kWaitMs));
    const HWND frame = FindTopLevelWindow(
        {.title = kMainTitle, .process_id = main_program.id(), .visible_only = true});
    ASSERT_NE(frame, nullptr);
    SendWindowMessage(frame, 1028, 1, 0);  // the home page
    const auto home_status = [&] {
        const HWND page = FindChild(frame, 0xE900);
        return page == nullptr ? std::wstring() : GetText(GetDlgItem(page, 1001));
    };
    EXPECT_TRUE(WaitUntil([&] { return home_status() == kPausedStatus; }, kWaitMs, 250))
        << Narrow(home_status());
    EXPECT_FALSE(Shot(frame, "home-page-paused").empty());
    other_scan.End();
    EXPECT_TRUE(
        WaitUntil([&] { return home_status() == L"Protecting your computer"; }, kPassMs, 250))
        << Narrow(home_status());
    EXPECT_TRUE(
        WaitUntil([&] { return GetText(Item(IDC_STATUS)) == kProtectingStatus; }, kWaitMs, 250));
    ASSERT_TRUE(ClickButton(Item(IDC_HIDE)));
    PostWindowMessage(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main_program.Wait(10000).has_value());
}

// A log line of the size the log keeps: for a log above 5 MiB.
std::string BigLog(std::size_t bytes) {
    ActivityLogEntry entry;
    entry.date_time = "1/2/2024-10:00:00 AM";
    entry.time = 133490000000000000ULL;
    entry.action = "Detected";
    entry.pest_name = "ProtectTest.Padding";
    entry.category = "Adware";
    entry.pest_id = 3005;
    entry.location = "File \"C:\\padding\\" + std::string(40, 'p') + ".exe\"";
    entry.pvt = 7;
    const std::string line = FormatActivityLogLine(entry);
    std::string text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

TEST_F(BackgroundScanTest, TestBuildStartsTheUpdaterAtTick401AndKeepsTheLogInSize) {
    // The updater stand-in records its command line.
    fs::copy_file(Narrow(GuiProgramPath(L"stand_in.exe")), install_ / "Pellory.exe");
    WriteText(install_ / "Pellory.stand-in", "title=Updater stand-in\nseconds=5\n");
    const fs::path started = install_ / "Pellory.log";
    const fs::path log = ProductFolder() / "QZv5Log.txt";
    for (const bool restricted : {true, false}) {
        SCOPED_TRACE(restricted ? "restricted" : "with rights");
        fs::remove(started);
        WriteText(log, BigLog(0x500000 + 4096));
        WriteText(ProductFolder() / "qzv5exe.ini", "truncate=1\r\n");
        if (restricted)
            fs::create_directories(install_ / "tempa.tmp");
        // The first tick near the day's end: the 401st tick comes within
        // seconds.
        ASSERT_TRUE(StartTraced(true, {{L"OLVEX_WAKENOR_FIRST_TICK", L"86397"}}));
        if (restricted) {
            ASSERT_TRUE(AnswerDialog({.title = kMessageCaption, .process_id = process_id_}, IDOK,
                                     kFirstStartMs));
            Sleep(15000);  // truly a time: past the tick that would start it
            EXPECT_FALSE(fs::exists(started)) << "never for a user without rights";
            EXPECT_GT(fs::file_size(log), 0x500000u) << "the log is left alone";
        } else {
            ASSERT_TRUE(WaitUntil([&] { return Started(started); }, kFirstStartMs, 200));
            std::string line;
            for (const auto& entry : ReadLines(started.wstring()))
                if (entry.rfind("start ", 0) == 0)
                    line = entry;
            EXPECT_NE(line.find("Pellory.exe\" -autoupdate"), std::string::npos) << line;
            ASSERT_TRUE(WaitUntil([&] { return fs::file_size(log) <= 0x200000u; }, kWaitMs));
            EXPECT_GT(fs::file_size(log), 0u);
        }
        EndProgram();
        fs::remove(install_ / "tempa.tmp");
    }
}

TEST_F(BackgroundScanTest, TestBuildRemindsOfAScanAfterAWeekAndAgainADayLater) {
    // An eight-day-old scan, written as the programs write the history.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME file_time{};
    SystemTimeToFileTime(&now, &file_time);
    ULARGE_INTEGER value{};
    value.LowPart = file_time.dwLowDateTime;
    value.HighPart = file_time.dwHighDateTime;
    value.QuadPart -= 8ULL * 86400 * 10000000;
    file_time.dwLowDateTime = value.LowPart;
    file_time.dwHighDateTime = value.HighPart;
    SYSTEMTIME old{};
    FileTimeToSystemTime(&file_time, &old);
    char date[64] = {};
    char time[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &old, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &old, nullptr, time, sizeof(time));
    WriteText(ProductFolder() / "qzscanhistory.txt",
              std::string(date) + "-" + time + "\r\n1 pests, 2 detections\r\n");
    // No worker meanwhile: a scan window is open.
    RunningProgram holder;
    ASSERT_TRUE(StartWhenReady(holder, Quote(GuiProgramPath(L"mutex_holder.exe")) +
                                           L" Gorsewatch5ScannerWindow --seconds 600"));
    // A day is 28.8 s on this clock.
    ASSERT_TRUE(StartTraced(true, {{L"OLVEX_WAKENOR_TIME_SCALE", L"3000"}}));
    HWND reminder = FindDialogWithControl(process_id_, IDC_SCAN_NOW, kFirstStartMs);
    ASSERT_NE(reminder, nullptr);
    // The next one is due a day after this one was, however long it stays
    // open: the gap is counted from here.
    const DWORD first_seen = GetTickCount();
    EXPECT_FALSE(Shot(reminder, "scan-reminder").empty());
    Sleep(2000);  // truly a time: a scaled hour and more, and no second one
    EXPECT_EQ(FindDialogWithControl(process_id_, IDC_SCAN_NOW, 0), reminder) << "only one";
    ASSERT_TRUE(PressButton(reminder, IDC_SCAN_LATER));
    ASSERT_TRUE(WaitForWindowGone(reminder, kWaitMs));
    reminder = FindDialogWithControl(process_id_, IDC_SCAN_NOW, 90000);
    ASSERT_NE(reminder, nullptr) << "again a scaled day later";
    const DWORD gap = GetTickCount() - first_seen;
    EXPECT_GE(gap, 20000u);
    EXPECT_LE(gap, 60000u);
    ASSERT_TRUE(PressButton(reminder, IDC_SCAN_LATER));
}

TEST_F(BackgroundScanTest, CleanLogLandsWholeInTheActivityLogWhileAnotherProgramAppends) {
    Publish(std::nullopt);
    Protect("mem=off\r\ncookies=off\r\n");
    std::string clean;
    for (int i = 0; i < 3000; ++i)
        clean += "3/9/2024,Removed,Clean " + std::to_string(i) + ",C:\\x.exe\r\n";
    WriteText(install_ / "qzcleanlog.csv", clean);
    const fs::path log = ProductFolder() / "QZv5Log.txt";
    // Another program appends its own lines all the while.
    std::atomic<bool> stop{false};
    int appended = 0;
    std::thread other([&] {
        while (!stop) {
            const std::string line = "other line " + std::to_string(appended) + "\r\n";
            if (AppendActivityLogLines(log.string(), line) == FileError::kNone)
                ++appended;
            Sleep(2);
        }
    });
    ASSERT_TRUE(StartTraced());
    const bool moved = WaitForTrace("clean-log moved", 1, kFirstStartMs);
    Sleep(500);  // truly a time: the other program goes on appending after the move
    stop = true;
    other.join();
    ASSERT_TRUE(moved);
    EXPECT_FALSE(fs::exists(install_ / "qzcleanlog.csv"));
    const std::string text = ReadText(log);
    EXPECT_NE(text.find(clean), std::string::npos) << "the clean log lands whole";
    for (int i = 0; i < appended; ++i)
        EXPECT_NE(text.find("other line " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    EXPECT_EQ(
        text.size(), clean.size() + [&] {
            std::size_t size = 0;
            for (int i = 0; i < appended; ++i)
                size += ("other line " + std::to_string(i) + "\r\n").size();
            return size;
        }());

    // An empty one stays where it is.
    WriteText(install_ / "qzcleanlog.csv", "");
    const std::size_t passes = Count("pass end");
    ASSERT_TRUE(WaitForTrace("pass end", passes + 1));
    EXPECT_TRUE(fs::exists(install_ / "qzcleanlog.csv"));
    EXPECT_EQ(Count("clean-log moved"), 1u);
}

// Whoever can write the install folder decides what stands under the clean
// log's name. A file too large for the activity log, or a link to a file of
// someone else's, is neither read into the log every user reads nor
// deleted, pass after pass; a plain clean log in its place goes in.
TEST_F(BackgroundScanTest, ACleanLogThatIsALinkOrTooLargeStaysUnread) {
    Publish(std::nullopt);
    Protect("mem=off\r\ncookies=off\r\n");
    const fs::path log = ProductFolder() / "QZv5Log.txt";
    const std::string large(kMaxCleanLogBytes + 1, 'x');
    WriteText(install_ / "qzcleanlog.csv", large);
    ASSERT_TRUE(StartTraced());
    ASSERT_TRUE(WaitForTrace("pass end", 1, kFirstStartMs));
    ASSERT_TRUE(WaitForTrace("pass end", 2));
    EXPECT_EQ(fs::file_size(install_ / "qzcleanlog.csv"), large.size());
    EXPECT_EQ(ReadText(log).find("xxxx"), std::string::npos);
    EXPECT_EQ(Count("clean-log moved"), 0u);
    const std::string plain = "3/9/2024,Removed,Plain,C:\\x.exe\r\n";
    WriteText(install_ / "qzcleanlog.csv", plain);
    ASSERT_TRUE(WaitForTrace("clean-log moved"));
    EXPECT_FALSE(fs::exists(install_ / "qzcleanlog.csv"));
    EXPECT_NE(ReadText(log).find(plain), std::string::npos);
    EndProgram();

    // The fixture's install folder, whose clean log is a symbolic link to a
    // file beside it (Wine cannot make one).
    const fs::path links(Narrow(WindowsPath(OLVEX_CLEAN_LOG_LINK_DIR)));
    InstallInto(links / "install");
    InstallScriptedRemover();
    Publish(std::nullopt);
    trace_skip_ = ReadTrace().size();
    ASSERT_TRUE(StartTraced());
    ASSERT_TRUE(WaitForTrace("pass end", 1, kFirstStartMs));
    ASSERT_TRUE(WaitForTrace("pass end", 2));
    EXPECT_TRUE(fs::exists(fs::symlink_status(install_ / "qzcleanlog.csv")));
    EXPECT_EQ(ReadText(links / "secret.txt"), "a secret of someone else's\r\n");
    EXPECT_EQ(ReadText(log).find("secret"), std::string::npos);
    EXPECT_EQ(Count("clean-log moved"), 0u);
}

}  // namespace
}  // namespace olvex::protect::testing
