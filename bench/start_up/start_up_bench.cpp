// The main program's start against the least a window program does, in the
// same prefix and timed the same way: from CreateProcess until a visible
// top-level window of the process has the program's title. The product is
// installed as setup installs it and started once first (the engine is
// then registered and the shared copy made, as on every later start); then
// rounds alternate:
//
//   minimal      bench_minimal_window.exe (a class, a window, a loop)
//   gorsewatch5  Gorsewatch5.exe, waited for until its start-up has ended
//                and closed again before the next round
//   other        with OLVEX_BENCH_OTHER_PROGRAM, another build of
//                Gorsewatch5.exe (the one before a change, say), installed
//                beside it as Gorsewatch5-other.exe and timed the same way
//
// Then the engine check's parts in this process, on the installed engine:
// one version read (GetFileVersionInfoSize + GetFileVersionInfo +
// VerQueryValue), one attribute read, and EnsureCurrentEngine the first time
// in the process (the versions read) and later (remembered).
//
// Every line is "<what> <seconds>"; medians, mins and the ratio come last.
// run.sh runs it on a display and in a Wine prefix of its own; it is no test
// and asserts no time.
//
//   OLVEX_BENCH_ROUNDS          rounds (default 9)
//   OLVEX_BENCH_OTHER_PROGRAM   another Gorsewatch5.exe to time in each round
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/common/engine_registrar.h"
#include "client/main/app/main_test_support.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kMinimalTitle[] = L"Minimal Window";

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// A shown top-level window of the process with that title. Both programs are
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

TEST(StartUpBench, MainProgramAgainstAMinimalWindowProgram) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 9);
    TestInstall install;
    const fs::path minimal = BuildPath(OLVEX_MINIMAL_WINDOW_PATH);

    // The first start registers the engine and makes the shared copy and
    // the settings; every later start finds them.
    {
        Gorsewatch5Process first;
        ASSERT_TRUE(first.Start(install));
        ASSERT_NE(first.WaitForMainWindow(), nullptr);
        ASSERT_TRUE(first.WaitUntilIdle());
        ScreenshotWhenDrawn(first.main_window(), "main-window");
        first.Close(20000);
        Started warm = StartAndTime(minimal, install.folder(), kMinimalTitle);
        ASSERT_GE(warm.seconds, 0);
        ScreenshotWhenDrawn(warm.window, "minimal-window");
        CloseAndWait(warm);
    }

    const char* other_build = std::getenv("OLVEX_BENCH_OTHER_PROGRAM");
    const fs::path other = install.folder() / "Gorsewatch5-other.exe";
    if (other_build != nullptr)
        fs::copy_file(other_build, other, fs::copy_options::overwrite_existing);

    std::vector<double> minimal_times;
    std::vector<double> program_times;
    std::vector<double> other_times;
    // A build of the main program timed to its shown window, and closed again
    // once its start-up has ended; -1 without a window or with a message.
    const auto time_program = [&](const fs::path& file) {
        Started program = StartAndTime(file, install.folder(), L"Kelvan Gorsewatch by Brackwith");
        if (program.seconds < 0)
            return program.seconds;
        gui::SendWindowMessage(program.window, WM_NULL, 0, 0, 60000);
        const bool message =
            FindShownWindow(kMessageTitle, program.process.dwProcessId, 0) != nullptr;
        CloseAndWait(program);
        return message ? -1.0 : program.seconds;
    };
    for (int round = 0; round < rounds; ++round) {
        Started reference = StartAndTime(minimal, install.folder(), kMinimalTitle);
        ASSERT_GE(reference.seconds, 0) << round;
        CloseAndWait(reference);
        minimal_times.push_back(reference.seconds);
        std::printf("minimal %.3f\n", reference.seconds);

        const double seconds = time_program(install.program());
        ASSERT_GE(seconds, 0) << "round " << round << ": no window, or a message";
        program_times.push_back(seconds);
        std::printf("gorsewatch5 %.3f\n", seconds);
        if (other_build != nullptr) {
            const double other_seconds = time_program(other);
            ASSERT_GE(other_seconds, 0) << "round " << round << ": the other build";
            other_times.push_back(other_seconds);
            std::printf("other %.3f\n", other_seconds);
        }
        std::fflush(stdout);
    }

    // The engine check's parts, on the files the program checks.
    const std::string program_copy = (install.folder() / "olvex.dll").string();
    const std::string shared_copy = SharedEngineCopy().string();
    const double version_read =
        TimeEach(9, [&] { CEngineRegistrar::GetFileVersion64(program_copy); });
    const double attribute_read = TimeEach(9, [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(program_copy.c_str(), GetFileExInfoStandard, &data);
    });
    const CEngineRegistrar registrar;
    const unsigned long reads_before = CEngineRegistrar::VersionBlocksRead();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(registrar.EnsureCurrentEngine(kProductVersionKeyName, program_copy, shared_copy));
    const double first_check = SecondsSince(start);
    const unsigned long first_reads = CEngineRegistrar::VersionBlocksRead() - reads_before;
    const double later_check = TimeEach(9, [&] {
        registrar.EnsureCurrentEngine(kProductVersionKeyName, program_copy, shared_copy);
    });
    const unsigned long later_reads =
        CEngineRegistrar::VersionBlocksRead() - reads_before - first_reads;

    std::printf("\n%-44s %10s %10s\n", "start to shown window", "min", "median");
    std::printf("%-44s %10.3f %10.3f\n", "minimal window program", Min(minimal_times),
                Median(minimal_times));
    std::printf("%-44s %10.3f %10.3f\n", "Gorsewatch5.exe", Min(program_times),
                Median(program_times));
    if (!other_times.empty())
        std::printf("%-44s %10.3f %10.3f\n", "the other build", Min(other_times),
                    Median(other_times));
    std::printf("ratio of medians: %.2f (goal <= 2)\n",
                Median(program_times) / Median(minimal_times));
    if (!other_times.empty())
        std::printf("the other build's ratio: %.2f\n", Median(other_times) / Median(minimal_times));
    std::printf("\nengine check, in this process (medians of 9):\n");
    std::printf("  one version read of olvex.dll     %.4f s\n", version_read);
    std::printf("  one attribute read of olvex.dll   %.5f s\n", attribute_read);
    std::printf("  first EnsureCurrentEngine         %.4f s, %lu version reads\n", first_check,
                first_reads);
    std::printf("  later EnsureCurrentEngine         %.4f s, %lu version reads in 9 calls\n",
                later_check, later_reads);
    std::fflush(stdout);
}

}  // namespace
}  // namespace olvex::testing
