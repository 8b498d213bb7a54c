// The main program's start against the least a window program does, in the
// same prefix and timed the same way: from CreateProcess until a visible
// top-level window of the process has the program's title. Two yardsticks:
//
//   minimal       bench_minimal_window.exe (a class, a window, a loop)
//   same imports  bench_same_imports_window.exe, the same importing every
//                 library Gorsewatch5.exe imports (checked here), so that
//                 the system's share of loading them is taken out
//
// Three steps, each a test run by sessions.sh in a process of its own:
//
//   Rounds                  installs the product as setup installs it and
//                           starts it once (the engine is then registered and
//                           the shared copy made, as on every later start);
//                           then rounds alternate the two yardsticks and
//                           Gorsewatch5.exe, waited for until its start-up
//                           has ended and closed again; with
//                           OLVEX_BENCH_OTHER_PROGRAM also another build of
//                           Gorsewatch5.exe (the one before a change, say),
//                           installed beside it as Gorsewatch5-other.exe.
//                           Then the engine check's parts in this process:
//                           one version read (GetFileVersionInfoSize,
//                           GetFileVersionInfo, VerQueryValue), one attribute
//                           read, and EnsureCurrentEngine the first time in
//                           the process (the program's starts left their
//                           record) and later.
//                           The install stays for the sessions.
//   FirstStartOfASession    in a fresh wineserver session (the "Schedule"
//                           service not started yet): the minimal program
//                           once (Wine brings up the session's desktop for
//                           the first window, whichever program shows it),
//                           then the program's first start and a second one.
//                           With another build, odd sessions
//                           (OLVEX_BENCH_SESSION) time that build instead.
//   Report                  the figures of both: mins, medians and ratios.
//
// Every timing is also a line "<what> <seconds>" in the results file of the
// prefix's temporary folder, which the report reads. It is no test and
// asserts no time.
//
//   OLVEX_BENCH_ROUNDS          rounds (default 9)
//   OLVEX_BENCH_OTHER_PROGRAM   another Gorsewatch5.exe to time as well
//   OLVEX_BENCH_SESSION         the number of the session (sessions.sh)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "client/common/engine_registrar.h"
#include "client/main/shared/main_test_support.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kMinimalTitle[] = L"Minimal Window";
constexpr wchar_t kSameImportsTitle[] = L"Same Imports Window";

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The median of the ratios of values taken side by side (one round each).
double MedianRatio(const std::vector<double>& values, const std::vector<double>& references) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < values.size() && i < references.size(); ++i)
        ratios.push_back(values[i] / references[i]);
    return Median(ratios);
}

// The results of every step, kept across the steps' processes.
fs::path ResultsFile() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return fs::path(folder) / "start_up_bench.txt";
}

void Record(const std::string& what, double value) {
    std::ofstream out(ResultsFile(), std::ios::app);
    out << what << ' ' << value << '\n';
    std::printf("%s %.4f\n", what.c_str(), value);
    std::fflush(stdout);
}

std::map<std::string, std::vector<double>> Recorded() {
    std::map<std::string, std::vector<double>> values;
    std::ifstream in(ResultsFile());
    std::string what;
    double value = 0;
    while (in >> what >> value)
        values[what].push_back(value);
    return values;
}

// The libraries a program's import table names, in lower case.
std::set<std::string> ImportedLibraries(const fs::path& program) {
    const std::vector<unsigned char> file = ReadFileBytes(program);
    const auto read = [&](std::size_t offset, auto& value) {
        if (offset > file.size() || file.size() - offset < sizeof(value))
            return false;
        std::memcpy(&value, file.data() + offset, sizeof(value));
        return true;
    };
    std::set<std::string> names;
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    if (!read(0, dos) || !read(static_cast<std::size_t>(dos.e_lfanew), nt))
        return names;
    const std::size_t sections = static_cast<std::size_t>(dos.e_lfanew) + sizeof(DWORD) +
                                 sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
    const auto file_offset = [&](DWORD rva) -> std::size_t {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section{};
            if (!read(sections + i * sizeof(section), section))
                break;
            const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < size)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return file.size();
    };
    const DWORD imports =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    for (std::size_t at = file_offset(imports);; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR entry{};
        if (!read(at, entry) || entry.Name == 0)
            break;
        std::string name;
        for (std::size_t c = file_offset(entry.Name); c < file.size() && file[c] != 0; ++c)
            name.push_back(static_cast<char>(std::tolower(file[c])));
        names.insert(name);
    }
    return names;
}

std::string Joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// A shown top-level window of the process with that title. Every program is
// looked for the same way, every 5 ms: often enough for start-ups of a
// tenth of a second and more.
HWND ShownWindowOf(DWORD process_id, const wchar_t* title) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, nullptr, title)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process_id && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

struct Started {
    PROCESS_INFORMATION process{};
    double seconds = -1;  // until the window showed; -1 when it did not
    HWND window = nullptr;
};

Started StartAndTime(const fs::path& program, const fs::path& folder, const wchar_t* title) {
    Started started;
    std::wstring command = gui::Quote(program.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    const auto start = std::chrono::steady_clock::now();
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &started.process))
        return started;
    for (;;) {
        started.window = ShownWindowOf(started.process.dwProcessId, title);
        const double seconds = SecondsSince(start);
        if (started.window != nullptr) {
            started.seconds = seconds;
            break;
        }
        if (seconds > 120 || WaitForSingleObject(started.process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(5);
    }
    return started;
}

// Asks the window to close and waits for the process; ends it otherwise.
void CloseAndWait(Started& started) {
    if (started.window != nullptr)
        gui::PostWindowMessage(started.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(started.process.hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(started.process.hProcess, 1);
        WaitForSingleObject(started.process.hProcess, 10000);
    }
    CloseHandle(started.process.hThread);
    CloseHandle(started.process.hProcess);
}

// A yardstick timed to its shown window and closed again.
double TimeYardstick(const fs::path& program, const fs::path& folder, const wchar_t* title) {
    Started started = StartAndTime(program, folder, title);
    CloseAndWait(started);
    return started.seconds;
}

// A build of the main program timed to its shown window, and closed again
// once its start-up has ended; -1 without a window or with a message.
double TimeProgram(const fs::path& program, const fs::path& folder) {
    Started started = StartAndTime(program, folder, kMainTitle);
    if (started.seconds < 0)
        return started.seconds;
    gui::SendWindowMessage(started.window, WM_NULL, 0, 0, 60000);
    const bool message = FindShownWindow(kMessageTitle, started.process.dwProcessId, 0) != nullptr;
    CloseAndWait(started);
    return message ? -1.0 : started.seconds;
}

template <typename Step>
double TimeEach(int times, Step step) {
    std::vector<double> seconds;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        seconds.push_back(SecondsSince(start));
    }
    return Median(seconds);
}

fs::path InstallFolder() {
    return InstallOptions{}.folder;
}
fs::path OtherProgram() {
    return InstallFolder() / "Gorsewatch5-other.exe";
}
bool HasOtherBuild() {
    return std::getenv("OLVEX_BENCH_OTHER_PROGRAM") != nullptr;
}

TEST(StartUpBench, Rounds) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 9);
    fs::remove(ResultsFile());
    // Kept for the sessions that follow in processes of their own; the
    // prefix is the benchmark's and goes with it.
    const TestInstall& install = *new TestInstall;
    const fs::path minimal = BuildPath(OLVEX_MINIMAL_WINDOW_PATH);
    const fs::path same_imports = BuildPath(OLVEX_SAME_IMPORTS_WINDOW_PATH);
    const std::set<std::string> program_imports = ImportedLibraries(install.program());
    ASSERT_FALSE(program_imports.empty());
    ASSERT_EQ(ImportedLibraries(same_imports), program_imports)
        << "the same-imports program must import what the program imports: "
        << Joined(program_imports);

    // The first start registers the engine and makes the shared copy and
    // the settings; every later start finds them.
    {
        Gorsewatch5Process first;
        ASSERT_TRUE(first.Start(install));
        ASSERT_NE(first.WaitForMainWindow(), nullptr);
        ASSERT_TRUE(first.WaitUntilIdle());
        ScreenshotWhenDrawn(first.main_window(), "main-window");
        first.Close(20000);
        for (const auto& [program, title, name] :
             {std::tuple{minimal, kMinimalTitle, "minimal-window"},
              std::tuple{same_imports, kSameImportsTitle, "same-imports-window"}}) {
            Started warm = StartAndTime(program, install.folder(), title);
            ASSERT_GE(warm.seconds, 0) << name;
            ScreenshotWhenDrawn(warm.window, name);
            CloseAndWait(warm);
        }
    }

    if (HasOtherBuild())
        fs::copy_file(std::getenv("OLVEX_BENCH_OTHER_PROGRAM"), OtherProgram(),
                      fs::copy_options::overwrite_existing);
    for (int round = 0; round < rounds; ++round) {
        const double reference = TimeYardstick(minimal, install.folder(), kMinimalTitle);
        ASSERT_GE(reference, 0) << round;
        Record("minimal", reference);
        const double imports = TimeYardstick(same_imports, install.folder(), kSameImportsTitle);
        ASSERT_GE(imports, 0) << round;
        Record("same-imports", imports);
        const double seconds = TimeProgram(install.program(), install.folder());
        ASSERT_GE(seconds, 0) << "round " << round << ": no window, or a message";
        Record("gorsewatch5", seconds);
        if (HasOtherBuild()) {
            const double other = TimeProgram(OtherProgram(), install.folder());
            ASSERT_GE(other, 0) << "round " << round << ": the other build";
            Record("other", other);
        }
    }

    // The engine check's parts, on the files the program checks.
    const std::string program_copy = (install.folder() / "olvex.dll").string();
    const std::string shared_copy = SharedEngineCopy().string();
    Record("check-version-read",
           TimeEach(9, [&] { CEngineRegistrar::GetFileVersion64(program_copy); }));
    Record("check-attribute-read", TimeEach(9, [&] {
               WIN32_FILE_ATTRIBUTE_DATA data{};
               GetFileAttributesExA(program_copy.c_str(), GetFileExInfoStandard, &data);
           }));
    const CEngineRegistrar registrar;
    const unsigned long reads_before = CEngineRegistrar::VersionBlocksRead();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(registrar.EnsureCurrentEngine(kProductVersionKeyName, program_copy, shared_copy));
    Record("check-first", SecondsSince(start));
    const unsigned long first_reads = CEngineRegistrar::VersionBlocksRead() - reads_before;
    Record("check-first-reads", first_reads);
    Record("check-later", TimeEach(9, [&] {
               registrar.EnsureCurrentEngine(kProductVersionKeyName, program_copy, shared_copy);
           }));
    Record("check-later-reads", CEngineRegistrar::VersionBlocksRead() - reads_before - first_reads);
}

TEST(StartUpBench, FirstStartOfASession) {
    const fs::path folder = InstallFolder();
    const bool other = HasOtherBuild() && FromEnvironment("OLVEX_BENCH_SESSION", 0) % 2 == 1;
    const fs::path program = other ? OtherProgram() : folder / "Gorsewatch5.exe";
    if (!fs::exists(program) || ServiceState(L"Schedule") == SERVICE_RUNNING)
        GTEST_SKIP() << "run by sessions.sh in a fresh wineserver session after the rounds";

    const double warm = TimeYardstick(BuildPath(OLVEX_MINIMAL_WINDOW_PATH), folder, kMinimalTitle);
    ASSERT_GE(warm, 0);
    Record("session-minimal", warm);
    const std::string name = other ? "other-session-" : "session-";
    const double first = TimeProgram(program, folder);
    ASSERT_GE(first, 0) << "no window, or a message";
    Record(name + "first", first);
    EXPECT_EQ(ServiceState(L"Schedule"), static_cast<DWORD>(SERVICE_RUNNING))
        << "the first start starts the Task Scheduler";
    const double later = TimeProgram(program, folder);
    ASSERT_GE(later, 0) << "no window, or a message";
    Record(name + "later", later);
}

TEST(StartUpBench, Report) {
    auto values = Recorded();
    if (values["gorsewatch5"].empty())
        GTEST_SKIP() << "no rounds recorded";
    const auto line = [&](const char* what, const std::string& key) {
        std::printf("%-44s %10.3f %10.3f %6zu\n", what, Min(values[key]), Median(values[key]),
                    values[key].size());
    };
    std::printf("\n%-44s %10s %10s %6s\n", "start to shown window", "min", "median", "starts");
    line("minimal window program", "minimal");
    line("same-imports window program", "same-imports");
    line("Gorsewatch5.exe", "gorsewatch5");
    if (!values["other"].empty())
        line("the other build", "other");
    const double minimal = Median(values["minimal"]);
    const double imports = Median(values["same-imports"]);
    for (const auto& [what, key] :
         {std::pair{"Gorsewatch5.exe", "gorsewatch5"}, std::pair{"the other build", "other"}}) {
        if (values[key].empty())
            continue;
        const double program = Median(values[key]);
        std::printf(
            "%s: ratio of medians %.2f to the minimal program (goal <= 2.0), %.2f to "
            "the same-imports program (goal <= 1.4)\n",
            what, program / minimal, program / imports);
        // Each round's starts follow one another: their ratios share the
        // machine's load of the moment, which the medians of a busy machine
        // do not.
        std::printf(
            "%s: median of the rounds' own ratios %.2f to the minimal program, %.2f to "
            "the same-imports program\n",
            what, MedianRatio(values[key], values["minimal"]),
            MedianRatio(values[key], values["same-imports"]));
    }

    if (!values["session-first"].empty() || !values["other-session-first"].empty()) {
        std::printf("\n%-44s %10s %10s %6s\n", "fresh wineserver sessions", "min", "median",
                    "starts");
        line("minimal window program, first window", "session-minimal");
        for (const auto& [what, prefix] : {std::pair{"Gorsewatch5.exe", "session-"},
                                           std::pair{"the other build", "other-session-"}}) {
            const std::string first = std::string(prefix) + "first";
            const std::string later = std::string(prefix) + "later";
            if (values[first].empty())
                continue;
            line((std::string(what) + ", first start").c_str(), first);
            line((std::string(what) + ", second start").c_str(), later);
            std::printf("%s: first start %.0f ms after the second (medians; goal <= 50 ms)\n", what,
                        1000 * (Median(values[first]) - Median(values[later])));
        }
    }

    std::printf("\nengine check, in one process (medians of 9):\n");
    std::printf("  one version read of olvex.dll     %.4f s\n",
                Median(values["check-version-read"]));
    std::printf("  one attribute read of olvex.dll   %.5f s\n",
                Median(values["check-attribute-read"]));
    std::printf("  first EnsureCurrentEngine         %.4f s, %.0f version reads\n",
                Median(values["check-first"]), Median(values["check-first-reads"]));
    std::printf("  later EnsureCurrentEngine         %.4f s, %.0f version reads in 9 calls\n",
                Median(values["check-later"]), Median(values["check-later-reads"]));
    std::fflush(stdout);
}

}  // namespace
}  // namespace olvex::testing
