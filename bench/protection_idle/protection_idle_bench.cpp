// Background protection left alone with memory and cookie protection on:
// what it costs the machine while nothing is found, on a fresh install (no
// scan history yet). Wakenor.exe is installed with the engine and the
// sample definitions as the protection's GUI tests install it, on a Wine
// virtual desktop of its own. Rounds alternate windows of the same length:
//
//   without   the prefix with Wakenor.exe not running
//   timer     one_second_timer.exe running: a hidden window whose
//             one-second timer does nothing, the least a program living on
//             such a timer costs
//   system work
//             the yardstick system_work.exe --every-10s: every ten seconds
//             the system work a pass cannot do without (list the processes,
//             read the first 4 KB of each image in memory, list the cookie
//             folder)
//   work + file heads
//             the same, reading the first 4 KB of every process's file too
//   with      Wakenor.exe running, from its third pass on (its start-up
//             and first passes are not counted)
//
// In each window the CPU time of every process of the prefix (Wine's server
// and every Windows process, this one included) is summed from the host's
// /proc (through drive Z:, in clock ticks of 10 ms), in all, for the Wine
// server and for the measured program; a program's cost is the difference
// between its window and the window without it, in percent of one core.
// Its worker's steps (the debug output test_programs/with_trace.sh catches)
// give each pass cycle: the engine check, the exterminator made ready, the
// pass (memory and cookie scans, the scripted remover's log) and the rest.
//
// Each round runs first with the prefix's own processes, then again with
// idle processes (system_work.exe --idle) bringing the count to 50.
// Every line is "<round> <window> ..."; medians come after each process
// count, for each build, and the protection's cost against the yardstick's
// last.
// run.sh runs it; it is no test and asserts no time.
//
//   OLVEX_BENCH_ROUNDS          rounds (default 3)
//   OLVEX_BENCH_SECONDS         the length of a window (default 60)
//   OLVEX_BENCH_OTHER_WAKENOR   another build of Wakenor.exe (the one before a
//                               change, say), given a window of its own in
//                               each round after the shipped one's
//   OLVEX_BENCH_SETTINGS        the text of "qzad.ini" (default: memory and
//                               cookies on)
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/protect/wakenor_test_fixture.h"

namespace olvex::protect::testing {
namespace {

constexpr wchar_t kTraceDebug[] = L"-all,warn+debugstr";
constexpr double kTicksPerSecond = 100.0;  // the host kernel's USER_HZ

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The CPU ticks (user and system) of every host process of this prefix,
// by process id, with its name: those whose environment names the prefix.
using Ticks = std::map<unsigned long, std::pair<std::string, unsigned long long>>;

Ticks PrefixTicks(const std::string& prefix_entry) {
    Ticks ticks;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return ticks;
    do {
        const std::string name = found.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string folder = "Z:\\proc\\" + name + "\\";
        const std::string environment = ReadWhole(folder + "environ");
        if (environment.find(prefix_entry) == std::string::npos)
            continue;
        // "pid (comm) state ppid ..."; utime and stime are fields 14 and 15,
        // the 12th and 13th after the command's closing parenthesis.
        const std::string stat = ReadWhole(folder + "stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string field;
        unsigned long long user = 0;
        unsigned long long system = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12)
                user = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 13)
                system = std::strtoull(field.c_str(), nullptr, 10);
        }
        ticks[std::strtoul(name.c_str(), nullptr, 10)] = {stat.substr(open + 1, close - open - 1),
                                                          user + system};
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ticks;
}

// What the prefix's processes spent between two samples, in seconds, in all
// and by process name: processes in both count their difference, new ones
// all of theirs.
struct Spent {
    double total = 0;
    std::map<std::string, double> by_name;
    double Of(const std::string& name) const {
        const auto found = by_name.find(name);
        return found == by_name.end() ? 0 : found->second;
    }
};

Spent SpentBetween(const Ticks& before, const Ticks& after) {
    Spent spent;
    for (const auto& [pid, named] : after) {
        const auto earlier = before.find(pid);
        const unsigned long long ticks =
            earlier == before.end() ? named.second
                                    : named.second - std::min(named.second, earlier->second.second);
        spent.total += ticks / kTicksPerSecond;
        spent.by_name[named.first] += ticks / kTicksPerSecond;
    }
    return spent;
}

// The Wine server's name among the host's processes.
double ServerSeconds(const Spent& spent) {
    return spent.Of("wineserver64") + spent.Of("wineserver");
}

struct TraceStep {
    std::string step;
    DWORD tick = 0;
};

std::vector<TraceStep> ReadTrace() {
    std::vector<TraceStep> steps;
    const char* path = std::getenv("OLVEX_TRACE_LOG");
    if (path == nullptr)
        return steps;
    std::istringstream lines(ReadWhole(path));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find("Wakenor: ");
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(at + 9);
        rest = rest.substr(0, std::min(rest.find('\\'), rest.find('"')));
        const std::size_t blank = rest.rfind(' ');
        if (blank == std::string::npos)
            continue;
        steps.push_back({rest.substr(0, blank),
                         static_cast<DWORD>(std::strtoul(rest.c_str() + blank + 1, nullptr, 10))});
    }
    return steps;
}

std::size_t Count(const std::string& step) {
    const auto steps = ReadTrace();
    return static_cast<std::size_t>(std::count_if(
        steps.begin(), steps.end(), [&](const TraceStep& s) { return s.step == step; }));
}

class ProtectionIdleBench : public WakenorTest {
  protected:
    void SetUp() override {
        WakenorTest::SetUp();
        // No pest here needs the scripted remover: its index is empty.
        std::ofstream(install_ / "core" / "qzsrindex.dat", std::ios::binary);
        fs::copy_file(Narrow(WindowsPath(OLVEX_QZCLEAN_PATH)), install_ / "core" / "qzclean.exe");
        // Both protections on, unless the run asks for other settings.
        const char* settings = std::getenv("OLVEX_BENCH_SETTINGS");
        WriteText(ProductFolder() / "qzad.ini",
                  settings != nullptr ? std::string(settings)
                                      : "mem=on\r\ncookies=on\r\nheur=off\r\nonboot=off\r\n");
        // A fresh install: no scan made yet.
        fs::remove(ProductFolder() / "qzscanhistory.txt");
    }
};

// A window's figures, in cores: the whole prefix, the Wine server's part and
// the measured program's own.
struct Window {
    double total = 0;
    double server = 0;
    double program = 0;
};

// The prefix over a window of window_ms; program names the measured
// program's process (empty: none).
Window MeasureWindow(const std::string& prefix_entry, DWORD window_ms, const std::string& program) {
    const auto before = PrefixTicks(prefix_entry);
    const DWORD start = GetTickCount();
    Sleep(window_ms);
    const Spent spent = SpentBetween(before, PrefixTicks(prefix_entry));
    const double wall = (GetTickCount() - start) / 1000.0;
    return {spent.total / wall, ServerSeconds(spent) / wall,
            program.empty() ? 0 : spent.Of(program) / wall};
}

// A yardstick's window: the program started with its arguments, given two
// seconds to settle, measured, then closed by its window (class
// window_class); program_name: its name among the host's processes.
std::optional<Window> YardstickWindow(const std::string& prefix_entry, DWORD window_ms,
                                      const char* exe, const std::wstring& arguments,
                                      const std::string& program_name,
                                      const wchar_t* window_class) {
    std::wstring command = L"\"" + WindowsPath(exe) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::olvex::testing::StartProcess(nullptr, command, FALSE, 0, nullptr, startup, info))
        return std::nullopt;
    CloseHandle(info.hThread);
    Sleep(2000);
    const Window window = MeasureWindow(prefix_entry, window_ms, program_name);
    if (const HWND timer = FindWindowW(window_class, nullptr))
        PostMessageW(timer, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return window;
}

// How many processes run in the prefix now.
std::size_t RunningProcesses() {
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
        return 0;
    return bytes / sizeof(DWORD);
}

// Idle processes that bring the prefix's count up; ended when it goes.
class ExtraProcesses {
  public:
    ExtraProcesses() = default;
    ExtraProcesses(const ExtraProcesses&) = delete;
    ExtraProcesses& operator=(const ExtraProcesses&) = delete;
    ~ExtraProcesses() { EndAll(); }

    bool Start(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            std::wstring command = L"\"" + WindowsPath(OLVEX_SYSTEM_WORK) + L"\" --idle";
            STARTUPINFOW startup{};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION info{};
            if (!::olvex::testing::StartProcess(nullptr, command, FALSE, 0, nullptr, startup, info))
                return false;
            CloseHandle(info.hThread);
            processes_.push_back(info.hProcess);
        }
        return true;
    }
    void EndAll() {
        for (const HANDLE process : processes_) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        processes_.clear();
    }

  private:
    std::vector<HANDLE> processes_;
};

// Windows of one kind, and their medians.
struct Windows {
    std::string name;
    std::vector<Window> windows;
    Window Medians() const {
        std::vector<double> total, server, program;
        for (const Window& w : windows) {
            total.push_back(w.total);
            server.push_back(w.server);
            program.push_back(w.program);
        }
        return {Median(total), Median(server), Median(program)};
    }
};

void PrintWindow(int round, const std::string& name, const Window& w) {
    std::printf("%d %-16s prefix %.2f %% of a core (server %.2f %%, the program %.2f %%)\n", round,
                name.c_str(), 100 * w.total, 100 * w.server, 100 * w.program);
    std::fflush(stdout);
}

// The pass cycles in a stretch of the trace, each from one engine check to
// the next.
struct Cycles {
    std::vector<double> cycle, check, pass, rest;
};

Cycles CyclesIn(const std::vector<TraceStep>& steps, std::size_t from, std::size_t to) {
    Cycles cycles;
    std::optional<DWORD> check, pass_start, pass_end;
    for (std::size_t i = from; i < to && i < steps.size(); ++i) {
        const TraceStep& step = steps[i];
        if (step.step == "worker start") {
            check.reset();
            pass_start.reset();
            pass_end.reset();
        } else if (step.step == "engine check") {
            if (check && pass_start && pass_end) {
                cycles.cycle.push_back((step.tick - *check) / 1000.0);
                cycles.check.push_back((*pass_start - *check) / 1000.0);
                cycles.pass.push_back((*pass_end - *pass_start) / 1000.0);
                cycles.rest.push_back((step.tick - *pass_end) / 1000.0);
            }
            check = step.tick;
            pass_start.reset();
            pass_end.reset();
        } else if (step.step == "pass start") {
            pass_start = step.tick;
        } else if (step.step == "pass end") {
            pass_end = step.tick;
        }
    }
    return cycles;
}

void Append(Cycles& to, const Cycles& more) {
    for (auto [into, from] : {std::pair{&to.cycle, &more.cycle}, std::pair{&to.check, &more.check},
                              std::pair{&to.pass, &more.pass}, std::pair{&to.rest, &more.rest}})
        into->insert(into->end(), from->begin(), from->end());
}

// What one build of the program costs, window after window.
struct BuildFigures {
    Windows windows;
    Cycles cycles;
};

TEST_F(ProtectionIdleBench, IdleCostWithMemoryAndCookieProtection) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 3);
    const DWORD window_ms = static_cast<DWORD>(FromEnvironment("OLVEX_BENCH_SECONDS", 60)) * 1000;
    char prefix[1024] = {};
    ASSERT_GT(GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof(prefix)), 0u);
    const std::string prefix_entry = std::string("WINEPREFIX=") + prefix + '\0';
    ASSERT_FALSE(PrefixTicks(prefix_entry).empty()) << "the host's /proc cannot be read";
    const fs::path shipped = Narrow(WindowsPath(OLVEX_WAKENOR));
    std::vector<fs::path> files = {shipped};
    std::vector<std::string> build_names = {"Wakenor.exe"};
    if (const char* other = std::getenv("OLVEX_BENCH_OTHER_WAKENOR")) {
        build_names.push_back("the other build");
        files.push_back(other);
    }

    // The prefix as it is (the protection making one more), then brought to
    // 50 processes with idle ones.
    EndProgram();
    Sleep(2000);
    const std::size_t own = RunningProcesses() + 1;
    std::vector<std::size_t> counts = {own};
    if (own < 50)
        counts.push_back(50);
    std::vector<std::string> summary;
    for (const std::size_t count : counts) {
        ExtraProcesses extra;
        ASSERT_TRUE(extra.Start(count - own)) << "the extra processes did not start";
        Windows without{"without", {}};
        Windows timer{"timer", {}};
        Windows work{"system work", {}};
        Windows work_heads{"work + file heads", {}};
        std::vector<BuildFigures> builds;
        for (const auto& name : build_names)
            builds.push_back({{name, {}}, {}});
        for (int round = 0; round < rounds; ++round) {
            std::printf("%zu processes, round %d\n", count, round);
            EndProgram();
            Sleep(2000);
            without.windows.push_back(MeasureWindow(prefix_entry, window_ms, ""));
            PrintWindow(round, without.name, without.windows.back());
            const auto one_second = YardstickWindow(prefix_entry, window_ms, OLVEX_ONE_SECOND_TIMER,
                                                    L"", "bench_one_secon", L"OlvexOneSecondTimer");
            ASSERT_TRUE(one_second) << "the one-second timer did not start";
            timer.windows.push_back(*one_second);
            PrintWindow(round, timer.name, *one_second);
            for (auto [windows, arguments] :
                 {std::pair{&work, L"--every-10s"},
                  std::pair{&work_heads, L"--every-10s --file-heads"}}) {
                const auto yardstick =
                    YardstickWindow(prefix_entry, window_ms, OLVEX_SYSTEM_WORK, arguments,
                                    "bench_system_wo", L"OlvexSystemWork");
                ASSERT_TRUE(yardstick) << "the system-work yardstick did not start";
                windows->windows.push_back(*yardstick);
                PrintWindow(round, windows->name, *yardstick);
            }

            for (std::size_t b = 0; b < builds.size(); ++b) {
                EndProgram();
                fs::copy_file(files[b], Exe(), fs::copy_options::overwrite_existing);
                const std::size_t passes = Count("pass end");
                ASSERT_TRUE(Start({false, {}, {{L"WINEDEBUG", kTraceDebug}}}));
                ASSERT_NE(WaitForWindow(), nullptr);
                ASSERT_TRUE(WaitUntil([&] { return Count("pass end") >= passes + 2; }, 180000, 200))
                    << "no passes";
                ASSERT_EQ(WaitForMessageBox(0), nullptr) << "the protection showed a message";
                const std::size_t first_step = ReadTrace().size();
                builds[b].windows.windows.push_back(
                    MeasureWindow(prefix_entry, window_ms, "Wakenor.exe"));
                const auto steps = ReadTrace();
                Append(builds[b].cycles, CyclesIn(steps, first_step, steps.size()));
                PrintWindow(round, builds[b].windows.name, builds[b].windows.windows.back());
            }
        }
        EndProgram();
        fs::copy_file(shipped, Exe(), fs::copy_options::overwrite_existing);

        // Costs are the medians' differences from the prefix without the program.
        const Window base = without.Medians();
        std::printf("\n%zu processes, medians of %d rounds, in %% of a core:\n", count, rounds);
        std::printf("without: prefix %.2f (server %.2f)\n", 100 * base.total, 100 * base.server);
        const auto cost = [&](const Windows& windows) {
            return windows.Medians().total - base.total;
        };
        const auto print_cost = [&](const std::string& name, const Window& w) {
            std::printf(
                "%s: prefix %.2f (server %.2f), so it costs %.3f (the server %.3f, the program "
                "itself %.3f)\n",
                name.c_str(), 100 * w.total, 100 * w.server, 100 * (w.total - base.total),
                100 * (w.server - base.server), 100 * w.program);
        };
        print_cost("the one-second timer", timer.Medians());
        print_cost("the system-work yardstick", work.Medians());
        print_cost("the yardstick reading file heads too", work_heads.Medians());
        for (const BuildFigures& build : builds) {
            print_cost(build.windows.name, build.windows.Medians());
            std::printf(
                "  pass cycles (%zu, medians): %.3f s = engine check and exterminator %.3f s "
                "+ pass %.3f s + rest %.3f s\n",
                build.cycles.cycle.size(), Median(build.cycles.cycle), Median(build.cycles.check),
                Median(build.cycles.pass), Median(build.cycles.rest));
            char line[256];
            std::snprintf(line, sizeof(line),
                          "%zu processes: %s costs %.3f, the system-work yardstick %.3f "
                          "(ratio %.2f; goal within 1.5), the one-second timer %.3f",
                          count, build.windows.name.c_str(), 100 * cost(build.windows),
                          100 * cost(work), cost(work) > 0 ? cost(build.windows) / cost(work) : 0.0,
                          100 * cost(timer));
            summary.push_back(line);
        }
        std::fflush(stdout);
    }
    std::printf("\nin %% of a core over the prefix's own idle:\n");
    for (const std::string& line : summary)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace
}  // namespace olvex::protect::testing
