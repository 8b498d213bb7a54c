// The two activity log viewers on the same large log, each in a whole
// process started for the round:
//
//   main      Gorsewatch5.exe: started, its configuration page's Log link
//             clicked as soon as its window answers, until the Log dialog's
//             list is usable; "open" is the part from the click on;
//   protect   the background protection's log viewer, shown by
//             WakenorDialogHost.exe from the program's own sources (View Log
//             is hidden in the product): started with the log's path, until
//             the viewer's list is usable.
//
// A list is usable when its dialog is shown, the dialog's thread is idle
// again (the first rows drawn) and the list reports every entry. Each viewer
// is then sorted by Pest Name, timed from the column click until the thread
// is idle again. For each log size the log (whole lines of varied pests) is
// written once, not timed, and the rounds alternate between the two
// programs so that both meet the same machine. Medians and the ratios of the
// medians come last. run.sh runs it on a display and in a Wine prefix of its
// own; it is no test and asserts no time.
//
//   OLVEX_BENCH_LOG_MB     sizes of the log in MB, separated by commas
//                          (default "0,2,20"; 0 is an empty log: what the
//                          processes and dialogs cost without entries)
//   OLVEX_BENCH_ROUNDS     rounds per size and program (default 3)
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/activity_log_bench_support.h"
#include "client/main/shared/main_test_support.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kLogTitle[] = L"Kelvan Gorsewatch -- Log";
constexpr wchar_t kProtectionLogTitle[] = L"Kelvan Gorsewatch Active Protection -- Log";
constexpr int kLogLink = 1045;
constexpr int kMainList = 1089;
constexpr int kProtectionList = 1005;
constexpr int kPestNameColumn = 2;
constexpr DWORD kLongWaitMs = 1800000;

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

std::vector<int> SizesFromEnvironment() {
    const char* text = std::getenv("OLVEX_BENCH_LOG_MB");
    std::stringstream list(text != nullptr && *text != '\0' ? text : "0,2,20");
    std::vector<int> sizes;
    for (std::string item; std::getline(list, item, ',');)
        if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos)
            sizes.push_back(std::atoi(item.c_str()));
    return sizes;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Round {
    double whole = 0;  // process start to a usable list
    double open = 0;   // main only: the Log click to a usable list
    double sort = 0;
};

// The viewer's list once it is usable: the row count it reports, after its
// thread went idle.
std::size_t UsableRows(HWND dialog, int list_id) {
    if (!gui::SendWindowMessage(dialog, WM_NULL, 0, 0, kLongWaitMs).completed)
        return 0;
    return static_cast<std::size_t>(
        SendMessageW(GetDlgItem(dialog, list_id), LVM_GETITEMCOUNT, 0, 0));
}

double TimeSort(HWND dialog, int list_id) {
    const auto start = Clock::now();
    EXPECT_TRUE(gui::ClickListViewColumn(GetDlgItem(dialog, list_id), kPestNameColumn));
    EXPECT_TRUE(gui::SendWindowMessage(dialog, WM_NULL, 0, 0, kLongWaitMs).completed);
    return SecondsSince(start);
}

Round MainRound(const TestInstall& install, std::size_t lines, const std::string& shot) {
    Round round;
    Gorsewatch5Process program;
    const auto start = Clock::now();
    EXPECT_TRUE(program.Start(install));
    const HWND frame = program.WaitForMainWindow(kLongWaitMs);
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr)
        return round;
    // Clicked as soon as the window answers, as a user would.
    EXPECT_TRUE(gui::SendWindowMessage(frame, WM_NULL, 0, 0, kLongWaitMs).completed);
    gui::SendWindowMessage(frame, 1028, 3, 0);
    const HWND link = program.PageControl(kLogLink);
    const auto click = Clock::now();
    EXPECT_TRUE(gui::ClickControl(link));
    const HWND dialog = FindShownWindow(kLogTitle, program.id(), kLongWaitMs);
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr)
        return round;
    EXPECT_EQ(UsableRows(dialog, kMainList), lines);
    round.whole = SecondsSince(start);
    round.open = SecondsSince(click);
    if (!shot.empty())
        ScreenshotWhenDrawn(dialog, shot);
    round.sort = TimeSort(dialog, kMainList);
    if (!shot.empty())
        ScreenshotWhenDrawn(dialog, shot + "-by-name");
    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 60000));
    EXPECT_TRUE(program.Close());
    return round;
}

Round ProtectionRound(const TestInstall& install, const fs::path& log, std::size_t lines,
                      const std::string& shot) {
    Round round;
    gui::RunningProgram host;
    const auto start = Clock::now();
    EXPECT_TRUE(host.Start(gui::Quote(WindowsPath(OLVEX_DIALOG_HOST)) + L" --install " +
                           gui::Quote(install.folder().wstring()) + L" log " +
                           gui::Quote(log.wstring())));
    const HWND dialog = FindShownWindow(kProtectionLogTitle, host.id(), kLongWaitMs);
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr)
        return round;
    EXPECT_EQ(UsableRows(dialog, kProtectionList), lines);
    round.whole = SecondsSince(start);
    if (!shot.empty())
        ScreenshotWhenDrawn(dialog, shot);
    round.sort = TimeSort(dialog, kProtectionList);
    if (!shot.empty())
        ScreenshotWhenDrawn(dialog, shot + "-by-name");
    EXPECT_TRUE(gui::PressButton(dialog, IDOK));
    EXPECT_TRUE(host.Wait(60000).has_value());
    return round;
}

TEST(LogViewersBench, BothViewersOpenTheSameLargeLog) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 3);
    TestInstall install;
    const fs::path log = ProductDataFolder() / "QZv5Log.txt";
    struct Summary {
        int megabytes;
        std::size_t lines;
        std::vector<Round> main, protect;
    };
    std::vector<Summary> summaries;
    for (const int megabytes : SizesFromEnvironment()) {
        Summary summary{megabytes,
                        bench::WriteActivityLog(log, static_cast<std::size_t>(megabytes) << 20),
                        {},
                        {}};
        WriteText(SettingsFile(), "truncate=0\r\n");
        for (int round = 0; round < rounds; ++round) {
            const std::string shot =
                round == 0 ? "log-" + std::to_string(megabytes) + "mb" : std::string();
            const Round main =
                MainRound(install, summary.lines, shot.empty() ? "" : shot + "-main");
            std::printf(
                "%d MB, %zu entries, round %d: main      whole %.2f s (open %.2f s), "
                "sort by Pest Name %.2f s\n",
                megabytes, summary.lines, round + 1, main.whole, main.open, main.sort);
            std::fflush(stdout);
            const Round protect =
                ProtectionRound(install, log, summary.lines, shot.empty() ? "" : shot + "-protect");
            std::printf(
                "%d MB, %zu entries, round %d: protect   whole %.2f s, "
                "sort by Pest Name %.2f s\n",
                megabytes, summary.lines, round + 1, protect.whole, protect.sort);
            std::fflush(stdout);
            summary.main.push_back(main);
            summary.protect.push_back(protect);
        }
        summaries.push_back(std::move(summary));
    }
    const auto median = [](const std::vector<Round>& rounds, double Round::*field) {
        std::vector<double> values;
        for (const Round& round : rounds)
            values.push_back(round.*field);
        return Median(values);
    };
    for (const Summary& s : summaries) {
        const double main_whole = median(s.main, &Round::whole);
        const double main_open = median(s.main, &Round::open);
        const double protect_whole = median(s.protect, &Round::whole);
        std::printf(
            "median of %d, %d MB (%zu entries): main whole %.2f s (open %.2f s), "
            "protect whole %.2f s; protect/main whole %.2f, protect whole/main open "
            "%.2f; sort by Pest Name: main %.2f s, protect %.2f s\n",
            rounds, s.megabytes, s.lines, main_whole, main_open, protect_whole,
            main_whole > 0 ? protect_whole / main_whole : 0,
            main_open > 0 ? protect_whole / main_open : 0, median(s.main, &Round::sort),
            median(s.protect, &Round::sort));
    }
}

}  // namespace
}  // namespace olvex::testing
