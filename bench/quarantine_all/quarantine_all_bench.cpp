// How fast the Scan dialog answers while Quarantine All removes a pest of
// many files. For each round the program is started with "/scan" over a
// fresh folder pest of OLVEX_BENCH_FILES files (default 5,000), every pest
// ticked and Quarantine All pressed; from the last question's Yes until the
// pest has left the results, the dialog is sent WM_NULL again and again
// (SendMessageTimeout), each answer timed. Each round prints how many
// answers came while the files were still there, their median and their
// longest wait, and the whole removal's seconds; the longest wait of all
// rounds comes last, against the goal of 200 ms.
//
// run.sh runs it on a display and in a Wine prefix of its own; it is no
// test and asserts no time.
//
//   OLVEX_BENCH_ROUNDS   rounds (default 3)
//   OLVEX_BENCH_FILES    files of the pest (default 5000)
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/main/scan/scan_dialog_ids.h"
#include "client/main/shared/cleaning_test_support.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kScanTitle[] = L"Kelvan Gorsewatch -- Scan";

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

double Milliseconds(std::chrono::steady_clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

TEST(QuarantineAllBench, TheScanDialogAnswersWhileAPestOfManyFilesIsRemoved) {
    const int rounds = FromEnvironment("OLVEX_BENCH_ROUNDS", 3);
    const int files = FromEnvironment("OLVEX_BENCH_FILES", 5000);
    double longest_of_all = 0;
    for (int round = 1; round <= rounds; ++round) {
        InstallOptions options;
        options.definitions = Definitions::kNone;
        TestInstall install(options);
        ScratchDir dir;
        const fs::path folder = dir.path() / "Many";
        for (int i = 0; i < files; ++i)
            dir.Write("Many/file " + std::to_string(i) + ".txt", "pest file " + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(PublishDefinitions(install.folder() / "core",
                                                   "block 2004-03-15 09:40:00\n"
                                                   "pest 4301 \"Bench.Many\" \"Adware\"\n"
                                                   "folder 4301 \"" +
                                                       folder.string() + "\"\n"));
        Gorsewatch5Process program;
        ASSERT_TRUE(program.Start(install, L"/scan"));
        ASSERT_NE(program.WaitForMainWindow(), nullptr);
        const HWND dialog = FindShownWindow(kScanTitle, program.id(), 60000);
        ASSERT_NE(dialog, nullptr);
        const auto completed = program.AnswerMessage({}, 600000);
        ASSERT_TRUE(completed && completed->rfind(L"Scan Completed. ", 0) == 0);
        const HWND tree = GetDlgItem(dialog, IDC_SCAN_RESULTS);
        ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, IDC_SCAN_SELECT_ALL)));
        ASSERT_TRUE(gui::WaitUntil(
            [&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_SCAN_EXCLUDE_CHECKED)); }, 5000));
        ASSERT_TRUE(PressDialogButton(dialog, IDC_SCAN_QUARANTINE_ALL));
        ASSERT_TRUE(gui::AnswerDialog({.title = L"Kelvan Gorsewatch", .process_id = program.id()},
                                      IDYES, 30000));

        const auto start = std::chrono::steady_clock::now();
        std::vector<double> waits;
        while (true) {
            const bool working = fs::exists(folder);
            const auto asked = std::chrono::steady_clock::now();
            DWORD_PTR result = 0;
            const bool answered =
                SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 60000, &result) != 0;
            const double wait = Milliseconds(std::chrono::steady_clock::now() - asked);
            ASSERT_TRUE(answered);
            if (working)
                waits.push_back(wait);
            if (!working && gui::FindTreeItem(tree, {L"Bench.Many"}) == nullptr)
                break;
            ASSERT_LT(Milliseconds(std::chrono::steady_clock::now() - start), 600000.0);
            Sleep(10);
        }
        const double seconds = Milliseconds(std::chrono::steady_clock::now() - start) / 1000;
        std::sort(waits.begin(), waits.end());
        const double median = waits.empty() ? 0 : waits[waits.size() / 2];
        const double longest = waits.empty() ? 0 : waits.back();
        longest_of_all = std::max(longest_of_all, longest);
        std::printf(
            "round %d: %d files removed in %.1f s; %zu answers meanwhile, median %.1f ms, "
            "longest %.1f ms\n",
            round, files, seconds, waits.size(), median, longest);
        std::fflush(stdout);
        PressDialogButton(dialog, IDCANCEL);
        program.Close();
    }
    std::printf("longest wait of all rounds: %.1f ms (goal: 200 ms)\n", longest_of_all);
}

}  // namespace
}  // namespace olvex::testing
