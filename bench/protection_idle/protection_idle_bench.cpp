// Background protection left alone with memory and cookie protection on:
// what it costs the machine while nothing is found. Wakenor.exe is installed
// with the engine and the sample definitions as the protection's GUI tests
// install it, on a Wine virtual desktop of its own. Rounds alternate two
// windows of the same length:
//
//   without   the prefix with Wakenor.exe not running
//   with      Wakenor.exe running, from its third pass on (its start-up
//             and first passes are not counted)
//
// In each window the CPU time of every process of the prefix (Wine's server
// and every Windows process, this one included) is summed from the host's
// /proc (through drive Z:, in clock ticks of 10 ms); the protection's cost
// is the difference between the two windows, in percent of one core.
// Wakenor.exe's own CPU time over its window comes from GetProcessTimes.
// Its worker's steps (the debug output test_programs/with_trace.sh catches)
// give each pass cycle: the engine check, the exterminator made ready, the
// pass (memory and cookie scans, the scripted remover's log) and the rest.
//
// Every line is "<round> <window> ..."; medians come last, for each build. run.sh runs it;
// it is no test and asserts no time.
//
//   OLVEX_BENCH_ROUNDS          rounds (default 3)
//   OLVEX_BENCH_SECONDS         the length of a window (default 60)
//   OLVEX_BENCH_OTHER_WAKENOR   another build of Wakenor.exe (the one before a
//                               change, say), given a window of its own in
//                               each round after the shipped one's
#include <windows.h>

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
// by process id: those whose environment names the prefix.
std::map<unsigned long, unsigned long long> PrefixTicks(const std::string& prefix_entry) {
    std::map<unsigned long, unsigned long long> ticks;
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
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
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
        ticks[std::strtoul(name.c_str(), nullptr, 10)] = user + system;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return ticks;
}

// The ticks the prefix's processes spent between two samples: processes in
// both count their difference, new ones all of theirs.
double SecondsBetween(const std::map<unsigned long, unsigned long long>& before,
                      const std::map<unsigned long, unsigned long long>& after) {
    unsigned long long spent = 0;
    for (const auto& [pid, ticks] : after) {
        const auto earlier = before.find(pid);
        spent += earlier == before.end() ? ticks : ticks - std::min(ticks, earlier->second);
    }
    return static_cast<double>(spent) / kTicksPerSecond;
}

double ProcessSeconds(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME& time) {
        return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               1e7;
    };
    return value(kernel) + value(user);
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
        WriteText(ProductFolder() / "qzad.ini",
                  "mem=on\r\ncookies=on\r\nheur=off\r\nonboot=off\r\n");
    }
};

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
    std::string name;
    std::vector<double> prefix_cores;
    std::vector<double> own_cores;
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
    std::vector<BuildFigures> builds = {{"Wakenor.exe", {}, {}, {}}};
    std::vector<fs::path> files = {shipped};
    if (const char* other = std::getenv("OLVEX_BENCH_OTHER_WAKENOR")) {
        builds.push_back({"the other build", {}, {}, {}});
        files.push_back(other);
    }

    std::vector<double> without_cores;
    for (int round = 0; round < rounds; ++round) {
        EndProgram();
        Sleep(2000);
        auto before = PrefixTicks(prefix_entry);
        DWORD start = GetTickCount();
        Sleep(window_ms);
        double spent = SecondsBetween(before, PrefixTicks(prefix_entry));
        double wall = (GetTickCount() - start) / 1000.0;
        without_cores.push_back(spent / wall);
        std::printf("%d without  prefix %.3f s CPU in %.1f s: %.2f %% of a core\n", round, spent,
                    wall, 100 * spent / wall);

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
            before = PrefixTicks(prefix_entry);
            const double own_before = ProcessSeconds(process_);
            start = GetTickCount();
            Sleep(window_ms);
            spent = SecondsBetween(before, PrefixTicks(prefix_entry));
            const double own = ProcessSeconds(process_) - own_before;
            wall = (GetTickCount() - start) / 1000.0;
            const auto steps = ReadTrace();
            Append(builds[b].cycles, CyclesIn(steps, first_step, steps.size()));
            builds[b].prefix_cores.push_back(spent / wall);
            builds[b].own_cores.push_back(own / wall);
            std::printf(
                "%d with %s: prefix %.3f s CPU in %.1f s: %.2f %% of a core; the "
                "program itself %.3f s: %.2f %%\n",
                round, builds[b].name.c_str(), spent, wall, 100 * spent / wall, own,
                100 * own / wall);
            std::fflush(stdout);
        }
    }
    EndProgram();
    fs::copy_file(shipped, Exe(), fs::copy_options::overwrite_existing);

    const double without = Median(without_cores);
    std::printf("\nprefix without the protection (median of %d): %.2f %% of a core\n", rounds,
                100 * without);
    for (const BuildFigures& build : builds) {
        const double with = Median(build.prefix_cores);
        std::printf(
            "%s idle: prefix %.2f %% of a core, so it costs %.2f %% (goal <= 0.5); the "
            "program itself %.2f %%\n",
            build.name.c_str(), 100 * with, 100 * (with - without), 100 * Median(build.own_cores));
        std::printf(
            "  pass cycles (%zu, medians): %.3f s = engine check and exterminator %.3f s "
            "+ pass %.3f s + rest %.3f s\n",
            build.cycles.cycle.size(), Median(build.cycles.cycle), Median(build.cycles.check),
            Median(build.cycles.pass), Median(build.cycles.rest));
    }
    std::fflush(stdout);
}

}  // namespace
}  // namespace olvex::protect::testing
