// Scans from Gorsewatch5.exe against the engine's own scan of the same
// places. For each definition set run.sh made (one that knows the tree's
// pests, one that knows none of them) the program is started once and a
// folder of the synthetic tree checked on its scan page; then, rounds
// alternating, each kind of scan is timed both ways:
//
//   custom      the scan page's Scan Now with Custom Scan chosen: from the
//               click until the "Scan Completed" message shows;
//   standard    the same with Standard Scan chosen;
//   engine      the installed engine loaded into this process, with a
//               counting callback, running the same steps the Scan dialog
//               asks of it (memory, registry, cookies, common locations,
//               then the folder for a custom scan), timed around them.
//
// With OLVEX_BENCH_OTHER_PROGRAM (a Windows path) that build of
// Gorsewatch5.exe (the one before a change) is timed too: each round then
// starts each build afresh in turn, one round of each kind in it, so that
// both builds meet the machine's load of the same minutes.
//
// Every round prints the window's and the engine's seconds and the prefix's
// CPU time over each; mins, medians and their ratios come last.
//
// TheScanDialogWithALargeLog (run.sh --log) times the Scan dialog's opening:
// from the click on Scan Now (a Standard Scan) until the dialog shows, with
// an empty activity log and one of 5,000,000 bytes (just under the 5 MiB,
// 5,242,880 bytes, above which a log is shortened), each in a program
// started for it that has read the log at its start; rounds alternate
// between a log only the program wrote since (its own scans' lines) and one
// another program has just written a line to. With OLVEX_BENCH_OTHER_PROGRAM
// (a Windows path) that build of Gorsewatch5.exe (the one before a change)
// is timed too, in rounds of its own.
//
// run.sh runs it on a display and in a Wine prefix of its own; it is no
// test and asserts no time.
//
//   OLVEX_BENCH_WORK     the Unix folder with tree/, defs-found/, defs-none/
//   OLVEX_BENCH_ROUNDS   rounds per set (default 5)
//   OLVEX_BENCH_TRACE    set: each program's scan trace (the milliseconds
//                        of its steps) comes out among the rounds
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/activity_log_bench_support.h"
#include "bench/scanner_bench_support.h"
#include "client/common/activity_log.h"
#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/main_test_support.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kScanTitle[] = L"Kelvan Gorsewatch -- Scan";

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

com::UniqueBstr Text(const std::wstring& text) {
    return com::UniqueBstr(SysAllocString(text.c_str()));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The installed engine's Scanner, made from the install's own olvex.dll
// (the file the program loads), initialised as the program does it.
class EngineScanner {
  public:
    EngineScanner(const fs::path& install, const fs::path& data) {
        module_ = LoadLibraryW((install / "olvex.dll").c_str());
        if (module_ == nullptr)
            return;
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        const auto get = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        com::ComPtr<IClassFactory> factory;
        if (get == nullptr || FAILED(get(CLSID_Scanner, IID_IClassFactory, factory.PutVoid())) ||
            FAILED(factory->CreateInstance(nullptr, IID_IScanner, scanner_.PutVoid())))
            return;
        scanner_->put_Callback(&sink_);
        const auto folder = Text(data.wstring());
        VARIANT_BOOL ok = VARIANT_FALSE;
        scanner_->InitializeEx(folder.Get(), folder.Get(), folder.Get(), &ok);
        const com::UniqueBstr filters(SysAllocString(L"*.*"));
        scanner_->put_bsScanFilters(filters.Get());
        ready_ = ok == VARIANT_TRUE;
    }
    ~EngineScanner() {
        if (scanner_)
            scanner_->put_Callback(nullptr);
        scanner_.Reset();
        // The install folder goes with the set: the file must be let go.
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    bool ready() const { return ready_; }

    // The Scan dialog's steps; the seconds they took and the pests found.
    double Scan(const std::wstring& folder, long* pests) {
        sink_.pests = 0;
        VARIANT_BOOL ok = VARIANT_FALSE;
        const auto start = std::chrono::steady_clock::now();
        scanner_->ScanMemory(&ok);
        scanner_->ScanRegistry(&ok);
        scanner_->ScanCookies(&ok);
        scanner_->ScanCommonLocations(&ok);
        if (!folder.empty()) {
            const auto text = Text(folder);
            scanner_->ScanFolder(text.Get(), VARIANT_TRUE, &ok);
        }
        const double seconds = SecondsSince(start);
        *pests = sink_.pests;
        return seconds;
    }

  private:
    HMODULE module_ = nullptr;
    com::ComPtr<IScanner> scanner_;
    bench::CountingSink sink_;
    bool ready_ = false;
};

// The program's shown Message dialog, or null: dialogs with its title only,
// so that a look costs the server few questions.
HWND MessageBoxOf(DWORD process_id) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"#32770", kMessageTitle)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The prefix's CPU time, every host process of it (the Wine server, the
// program and this one), and the server's and the program's own.
struct PrefixCpu {
    double total = 0;
    double server = 0;
    double program = 0;
    double window_thread = 0;  // the program's window thread, where asked
};

PrefixCpu operator-(const PrefixCpu& a, const PrefixCpu& b) {
    return {a.total - b.total, a.server - b.server, a.program - b.program,
            a.window_thread - b.window_thread};
}

// The prefix's CPU time so far, summed from the host's /proc through
// drive Z:.
PrefixCpu PrefixCpuSeconds() {
    PrefixCpu cpu;
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr)
        return cpu;
    const std::string entry = std::string("WINEPREFIX=") + prefix;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return cpu;
    do {
        const std::string name = found.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string folder = "Z:\\proc\\" + name + "\\";
        std::ifstream environment(folder + "environ", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(environment),
                               std::istreambuf_iterator<char>()};
        if (text.find(entry + '\0') == std::string::npos)
            continue;
        std::ifstream stat_file(folder + "stat", std::ios::binary);
        const std::string stat{std::istreambuf_iterator<char>(stat_file),
                               std::istreambuf_iterator<char>()};
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        const auto open = stat.find('(');
        const std::string command =
            open < close ? stat.substr(open + 1, close - open - 1) : std::string();
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        unsigned long long ticks = 0;
        // utime and stime: the 12th and 13th fields after the command.
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12 || i == 13)
                ticks += std::strtoull(field.c_str(), nullptr, 10);
        }
        const double seconds = static_cast<double>(ticks) / 100.0;
        cpu.total += seconds;
        if (command.rfind("wineserver", 0) == 0)
            cpu.server += seconds;
        else if (command.rfind("Gorsewatch5", 0) == 0)
            cpu.program += seconds;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return cpu;
}

HWND ShownScanDialog(DWORD process_id) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"#32770", kScanTitle)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The CPU time so far of the program's window thread (the main window's).
double WindowThreadCpuSeconds(Gorsewatch5Process& program) {
    const DWORD thread_id = GetWindowThreadProcessId(program.main_window(), nullptr);
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
    if (thread == nullptr)
        return 0;
    FILETIME created{}, ended{}, kernel{}, user{};
    const BOOL got = GetThreadTimes(thread, &created, &ended, &kernel, &user);
    CloseHandle(thread);
    if (!got)
        return 0;
    const auto seconds = [](const FILETIME& time) {
        return static_cast<double>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The scan page's Scan Now with Custom or Standard Scan chosen, timed from
// the click until the Message dialog shows its text; the dialog answered
// and the Scan dialog closed again. The message's text comes back, and the
// prefix's CPU time at the end of the scan.
double WindowScan(Gorsewatch5Process& program, bool custom, std::wstring* message,
                  const std::string& screenshot, PrefixCpu* cpu_at_end = nullptr) {
    const HWND page = program.ShownPage();
    gui::SendWindowMessage(program.PageControl(custom ? IDC_SCAN_CUSTOM : IDC_SCAN_STANDARD),
                           BM_CLICK, 0, 0);
    gui::SendWindowMessage(page, WM_NULL, 0, 0);
    const double window_thread_start = WindowThreadCpuSeconds(program);
    HWND box = nullptr;
    const auto start = std::chrono::steady_clock::now();
    if (!PressDialogButton(page, IDC_SCAN_NOW))
        return -1;
    // Looked for often enough to miss the end by at most 1% or 2 ms, and no
    // more often, and each look as light as it can be: every look asks the
    // Wine server, and a server kept busy by looks slows the scan's own file
    // calls. Looking through the windows of the desktop for the end message
    // (a dozen questions a look) cost as much as 0.3 s of CPU in this
    // process per scan and as much again in the server; so the Scan dialog
    // is found once, and then only whether it is still enabled is asked
    // (one question): the end message disables it while it shows.
    double seconds = 0;
    HWND scan_dialog = nullptr;
    for (;;) {
        if (scan_dialog == nullptr)
            scan_dialog = ShownScanDialog(program.id());
        if (scan_dialog == nullptr || !IsWindowEnabled(scan_dialog))
            box = MessageBoxOf(program.id());
        seconds = SecondsSince(start);
        if (box != nullptr || seconds > 1200)
            break;
        Sleep(static_cast<DWORD>(std::clamp(seconds * 10.0, 2.0, 50.0)));
    }
    if (box == nullptr)
        return -1;
    if (cpu_at_end != nullptr) {
        *cpu_at_end = PrefixCpuSeconds();
        cpu_at_end->window_thread = WindowThreadCpuSeconds(program) - window_thread_start;
    }
    const HWND text = gui::FindChild(box, kMessageTextId);
    gui::WaitUntil([&] { return !gui::GetText(text).empty(); }, 5000);
    *message = gui::GetText(text);
    const HWND dialog = FindShownWindow(kScanTitle, program.id(), 10000);
    PressDialogButton(box, IDOK);
    gui::WaitForWindowGone(box, 10000);
    if (dialog == nullptr)
        return -1;
    if (!screenshot.empty())
        ScreenshotWhenDrawn(dialog, screenshot);
    gui::WaitUntil([&] { return PressDialogButton(dialog, IDCANCEL); }, 10000);
    gui::WaitForWindowGone(dialog, 10000);
    gui::SendWindowMessage(program.main_window(), WM_NULL, 0, 0);
    return seconds;
}

// Opens the scan page's drive tree along the folder's path and checks it.
bool CheckCustomFolder(Gorsewatch5Process& program, const fs::path& folder) {
    gui::SendWindowMessage(program.main_window(), 1028, 2, 0);
    const HWND tree = program.PageControl(IDC_SCAN_DRIVE_TREE);
    if (tree == nullptr)
        return false;
    gui::SendWindowMessage(program.PageControl(IDC_SCAN_CUSTOM), BM_CLICK, 0, 0);
    if (!gui::WaitUntil([&] { return IsWindowVisible(tree) != FALSE; }, 5000))
        return false;
    std::vector<std::wstring> path;
    HTREEITEM item = nullptr;
    for (const auto& part : folder) {
        std::wstring text = part.wstring();
        if (text == L"\\")
            continue;
        if (path.empty())
            text += L"\\";
        item = nullptr;
        for (const gui::TreeItem& candidate : gui::ReadTree(tree)) {
            if (candidate.depth == static_cast<int>(path.size()) &&
                _wcsicmp(candidate.text.c_str(), text.c_str()) == 0) {
                std::vector<std::wstring> exact = path;
                exact.push_back(candidate.text);
                item = gui::FindTreeItem(tree, exact);
                if (item != nullptr) {
                    path = exact;
                    break;
                }
            }
        }
        if (item == nullptr)
            return false;
        gui::SendWindowMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    }
    return gui::ToggleTreeItemByClick(tree, item) && gui::TreeItemCheck(tree, item) == 1;
}

struct Figures {
    std::vector<double> ours;
    std::vector<double> engine;
    // The prefix's CPU time over the scan.
    std::vector<PrefixCpu> ours_cpu;
    std::vector<PrefixCpu> engine_cpu;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

TEST(ScanDialogBench, CustomAndStandardScansAgainstTheEngine) {
    const char* work_text = std::getenv("OLVEX_BENCH_WORK");
    ASSERT_NE(work_text, nullptr) << "OLVEX_BENCH_WORK names run.sh's folder";
    const fs::path work = WindowsPath(work_text);
    const fs::path tree = work / "tree";
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 5);
    const char* other_text = std::getenv("OLVEX_BENCH_OTHER_PROGRAM");
    std::vector<std::string> builds = {"now"};
    if (other_text != nullptr && *other_text != '\0')
        builds.push_back("other");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The programs started from here write their scan traces to the output.
    if (std::getenv("OLVEX_BENCH_TRACE") != nullptr)
        SetEnvironmentVariableW(L"WINEDEBUG", L"warn+debugstr");
    std::map<std::string, Figures> figures;
    for (const char* set : {"found", "none"}) {
        TestInstall install({.definitions = Definitions::kNone});
        const fs::path core = install.folder() / "core";
        for (const char* name : {"qzinfo.dat", "qzfile.dat", "qzloc.dat"})
            fs::copy_file(work / (std::string("defs-") + set) / name, core / name,
                          fs::copy_options::overwrite_existing);
        const fs::path now_program = install.folder() / "Gorsewatch5-now.exe";
        fs::copy_file(install.program(), now_program);
        // No sounds: the error sound would play once per pest.
        WriteText(SettingsFile(),
                  "errorsound=0\r\ndonesound=0\r\nprevresearch=0\r\ntruncate=0\r\n");
        EngineScanner engine(install.folder(), core);
        ASSERT_TRUE(engine.ready());
        std::wstring message;
        long pests = 0;
        long tree_pests = 0;
        engine.Scan(tree.wstring(), &tree_pests);  // the page cache and the scanner warm
        // With two builds, each round starts each build afresh in turn, so
        // that both meet the machine's load of that moment.
        for (int round = 1; round <= rounds; ++round) {
            for (const std::string& build : builds) {
                if (builds.size() == 1 && round > 1)
                    break;
                const fs::path from = build == "other" ? fs::path(other_text) : now_program;
                ASSERT_TRUE(CopyFileW(from.c_str(), install.program().c_str(), FALSE)) << from;
                Gorsewatch5Process program;
                ASSERT_TRUE(program.Start(install));
                ASSERT_NE(program.WaitForMainWindow(), nullptr);
                ASSERT_TRUE(program.WaitUntilIdle());
                ASSERT_TRUE(CheckCustomFolder(program, tree));
                // One pass first: the program's scanner warm.
                ASSERT_GE(WindowScan(program, true, &message,
                                     round == 1 ? std::string("scan-dialog-") + set + "-" + build
                                                : std::string()),
                          0);
                if (round == 1)
                    std::printf(
                        "%s, %s: the window's custom scan says \"%ls\"; the engine "
                        "found %ld pests\n",
                        set, build.c_str(), message.c_str(), tree_pests);
                // One build: its rounds in this one program.
                const int own_rounds = builds.size() == 1 ? rounds : 1;
                for (int own = 1; own <= own_rounds; ++own) {
                    for (const bool custom : {true, false}) {
                        const std::string scan = (builds.size() > 1 ? build + " " : std::string()) +
                                                 set + " " + (custom ? "custom" : "standard");
                        const PrefixCpu cpu_start = PrefixCpuSeconds();
                        const double reference =
                            engine.Scan(custom ? tree.wstring() : std::wstring(), &pests);
                        const PrefixCpu cpu_between = PrefixCpuSeconds();
                        PrefixCpu cpu_end;
                        const double ours = WindowScan(program, custom, &message, {}, &cpu_end);
                        ASSERT_GE(ours, 0) << scan;
                        EXPECT_EQ(message.rfind(L"Scan Completed. ", 0), 0u) << message;
                        figures[scan].engine.push_back(reference);
                        figures[scan].ours.push_back(ours);
                        figures[scan].engine_cpu.push_back(cpu_between - cpu_start);
                        figures[scan].ours_cpu.push_back(cpu_end - cpu_between);
                        const PrefixCpu w = cpu_end - cpu_between;
                        const PrefixCpu e = cpu_between - cpu_start;
                        std::printf(
                            "round %d %s: window %.3f s, engine %.3f s (%ld pests); prefix "
                            "CPU %.2f s (server %.2f, program %.2f, its window thread %.2f), "
                            "%.2f s (server %.2f)\n",
                            std::max(round, own), scan.c_str(), ours, reference, pests, w.total,
                            w.server, w.program, w.window_thread, e.total, e.server);
                        std::fflush(stdout);
                    }
                }
                EXPECT_TRUE(program.Close(30000));
            }
        }
    }
    // Medians of one part of the prefix's CPU times.
    const auto cpu_median = [](const std::vector<PrefixCpu>& values, double PrefixCpu::*part) {
        std::vector<double> parts;
        for (const PrefixCpu& value : values)
            parts.push_back(value.*part);
        return Median(parts);
    };
    std::printf("\n%-22s %22s %22s %7s %9s %7s %17s %17s %8s %8s\n", "scan", "window min (median)",
                "engine min (median)", "ratio", "added", "rounds", "prefix CPU w / e",
                "server CPU w / e", "program", "its UI");
    for (const auto& [scan, f] : figures) {
        const double ours = Median(f.ours);
        const double reference = Median(f.engine);
        std::vector<double> each;
        for (std::size_t i = 0; i < f.ours.size(); ++i)
            each.push_back(f.ours[i] / f.engine[i]);
        std::printf(
            "%-22s %10.3f (%7.3f) s %10.3f (%7.3f) s %7.2f %+8.3f s %7.2f %7.2f / %5.2f s "
            "%7.2f / %5.2f s %6.2f s %6.2f s\n",
            scan.c_str(), Min(f.ours), ours, Min(f.engine), reference, ours / reference,
            ours - reference, Median(each), cpu_median(f.ours_cpu, &PrefixCpu::total),
            cpu_median(f.engine_cpu, &PrefixCpu::total), cpu_median(f.ours_cpu, &PrefixCpu::server),
            cpu_median(f.engine_cpu, &PrefixCpu::server),
            cpu_median(f.ours_cpu, &PrefixCpu::program),
            cpu_median(f.ours_cpu, &PrefixCpu::window_thread));
    }
    CoUninitialize();
}

// Scan Now with Standard Scan chosen, timed from the click until the Scan
// dialog shows; the scan's end answered and the dialog closed again.
double OpenScanDialog(Gorsewatch5Process& program) {
    const HWND page = program.ShownPage();
    gui::SendWindowMessage(program.PageControl(IDC_SCAN_STANDARD), BM_CLICK, 0, 0);
    gui::SendWindowMessage(page, WM_NULL, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    if (!PressDialogButton(page, IDC_SCAN_NOW))
        return -1;
    HWND dialog = nullptr;
    double seconds = 0;
    while ((dialog = ShownScanDialog(program.id())) == nullptr && seconds < 60) {
        Sleep(1);
        seconds = SecondsSince(start);
    }
    seconds = SecondsSince(start);
    if (dialog == nullptr)
        return -1;
    const auto message = program.AnswerMessage({}, 120000);
    if (!message || message->rfind(L"Scan Completed. ", 0) != 0)
        return -1;
    gui::WaitUntil([&] { return PressDialogButton(dialog, IDCANCEL); }, 10000);
    gui::WaitForWindowGone(dialog, 10000);
    gui::SendWindowMessage(program.main_window(), WM_NULL, 0, 0);
    return seconds;
}

TEST(ScanDialogBench, TheScanDialogWithALargeLog) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 5);
    const char* other_text = std::getenv("OLVEX_BENCH_OTHER_PROGRAM");
    const std::string other = other_text != nullptr ? other_text : "";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::map<std::string, std::vector<double>> figures;
    for (const std::string& build : {std::string("now"), std::string("other")}) {
        if (build == "other" && other.empty())
            continue;
        for (const int megabytes : {0, 5}) {
            TestInstall install;
            if (build == "other")
                fs::copy_file(fs::path(other), install.program(),
                              fs::copy_options::overwrite_existing);
            WriteText(SettingsFile(),
                      "errorsound=0\r\ndonesound=0\r\nprevresearch=0\r\ntruncate=0\r\n");
            const fs::path log = ProductDataFolder() / "QZv5Log.txt";
            bench::WriteActivityLog(log, static_cast<std::size_t>(megabytes) * 1000 * 1000);
            Gorsewatch5Process program;
            ASSERT_TRUE(program.Start(install));
            ASSERT_NE(program.WaitForMainWindow(), nullptr);
            ASSERT_TRUE(program.WaitUntilIdle());
            // The start-up's own read of the log, on a thread of its own.
            Sleep(3000);
            gui::SendWindowMessage(program.main_window(), 1028, 2, 0);  // the scan page
            ASSERT_GE(OpenScanDialog(program), 0);                      // warm
            for (int round = 1; round <= rounds; ++round) {
                for (const bool written_by_other : {false, true}) {
                    if (written_by_other) {
                        ASSERT_EQ(AppendActivityLogLines(
                                      log.string(),
                                      "12/10/2026-10:00,31295629,1,Detected,Other,Adware,1,"
                                      "C:\\other.exe,1,\r\n"),
                                  FileError::kNone);
                    }
                    const double seconds = OpenScanDialog(program);
                    ASSERT_GE(seconds, 0);
                    const std::string name = build + " " + std::to_string(megabytes) + " MB" +
                                             (written_by_other ? ", another's line" : "");
                    figures[name].push_back(seconds);
                    std::printf("round %d %s: the Scan dialog after %.3f s (log %ju bytes)\n",
                                round, name.c_str(), seconds,
                                static_cast<std::uintmax_t>(fs::file_size(log)));
                    std::fflush(stdout);
                }
            }
            EXPECT_TRUE(program.Close(30000));
        }
    }
    std::printf("\n%-28s %10s %10s\n", "log", "min", "median");
    for (const auto& [name, values] : figures)
        std::printf("%-28s %8.3f s %8.3f s\n", name.c_str(), Min(values), Median(values));
    CoUninitialize();
}

}  // namespace
}  // namespace olvex::testing
