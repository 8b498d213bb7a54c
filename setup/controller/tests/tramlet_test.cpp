// The setup program under Wine, as a user meets it: the real Tramlet.exe
// (or its build with fake products) runs from a setup source of its own with
// the framework and the resource DLLs; the test reads its exit code, its log
// C:\trombolog.txt by message ids, the fake products' record, and drives its
// dialogs through the window driver.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "setup/products/member_packaging.h"
#include "testing/gui/gui_test_support.h"
#include "testing/gui/window_driver.h"

namespace olvex::gui {
namespace {

namespace fs = std::filesystem;

// The program's log; tests read it by message id and seed it to see whether a run empties it.
constexpr wchar_t kLog[] = L"C:\\trombolog.txt";
// The main window's title during an install, used to find that window by title and process.
constexpr wchar_t kMainTitle[] = L"Install: Kelvan Suite Personal";
// The default wait for a run to end, and Drive's whole deadline.
constexpr DWORD kRunMs = 60000;
// An install that succeeded but waits for the restart.
constexpr DWORD kRestartNeeded = 3010;

// A file of the built setup root; WindowsPath converts the build's path into the form Windows
// expects.
std::wstring RootFile(const std::wstring& file) {
    return testing::WindowsPath(SETUP_ROOT) + L"\\" + file;
}

// A file of one of the variant builds, some of them in subfolders such as no-name or antispyware.
std::wstring VariantFile(const std::wstring& file) {
    return testing::WindowsPath(SETUP_VARIANTS) + L"\\" + file;
}

// A setup source in a folder of its own: the root's files, the program
// under the name given (the fake-products build when `fakes` holds lines).
struct Source {
    // The folder is wiped and recreated so nothing of an earlier run stays. The framework,
    // resource and product DLLs and the license are always copied. Then comes the real program, or
    // with fakes the fakes build under the given name plus a fakeproducts.txt holding one line per
    // fake.
    Source(const std::wstring& folder, const std::wstring& program = L"Tramlet.exe",
           const std::vector<std::string>& fakes = {})
        : folder(L"C:\\sources\\" + folder), program(program) {
        // this-> is needed because the parameter folder hides the member the initialiser just
        // filled.
        fs::remove_all(fs::path(this->folder));
        fs::create_directories(fs::path(this->folder));
        for (const wchar_t* file : {L"ulmfrm.dll", L"ulmres.dll", L"xjvprod.dll", L"license.txt"}) {
            Copy(RootFile(file), file);
        }
        if (fakes.empty()) {
            Copy(RootFile(L"Tramlet.exe"), program);
        } else {
            Copy(VariantFile(L"faketramlet.exe"), program);
            // Binary mode writes each "\r\n" as it is, without a second carriage return added by
            // text mode.
            std::ofstream out(fs::path(Path(L"fakeproducts.txt")), std::ios::binary);
            for (const auto& line : fakes) {
                out << line << "\r\n";
            }
        }
    }
    std::wstring Path(const std::wstring& file) const { return folder + L"\\" + file; }
    void Copy(const std::wstring& from, const std::wstring& file) const {
        // A failed copy marks the test failed but the setup goes on.
        EXPECT_TRUE(CopyFileW(from.c_str(), Path(file).c_str(), FALSE)) << fs::path(from);
    }
    bool Start(RunningProgram& run, const std::wstring& arguments) const {
        // The program's path is quoted so a folder with spaces still starts the right file.
        return run.Start(Quote(Path(program)) + L" " + arguments);
    }
    // Runs to the end; the exit code, read whole.
    DWORD Run(const std::wstring& arguments, DWORD timeout_ms = kRunMs) const {
        RunningProgram run;
        EXPECT_TRUE(Start(run, arguments));
        const auto code = run.Wait(timeout_ms);
        EXPECT_TRUE(code.has_value()) << "the program did not end";
        // When the wait times out, 0xFFFFFFFF comes back, which no expected code in these tests
        // equals.
        return code.value_or(0xFFFFFFFF);
    }
    // What the fake products recorded.
    std::vector<std::string> Record() const { return ReadLines(Path(L"fakelog.txt")); }
    // Only an exact whole-line match counts, so "One:Install" does not match "One:Install
    // progress".
    bool Recorded(const std::string& line) const {
        for (const auto& recorded : Record()) {
            if (recorded == line) {
                return true;
            }
        }
        return false;
    }

    std::wstring folder;
    std::wstring program;
};

struct LogLine {
    std::string id;  // the five digits of "(NNNNN)"
    std::string text;
};

// Only the first " (" of a line is looked at. It must be followed by five characters and a ')' at
// open+7. For example, "x (25501) text" gives id "25501" and text "text", which starts at open+9
// after the space. A line of any other shape is kept with an empty id.
std::vector<LogLine> ReadLog() {
    std::vector<LogLine> lines;
    for (const auto& line : ReadLines(kLog)) {
        const size_t open = line.find(" (");
        if (open != std::string::npos && line.size() >= open + 9 && line[open + 7] == ')') {
            lines.push_back({line.substr(open + 2, 5), line.substr(open + 9)});
        } else {
            lines.push_back({"", line});
        }
    }
    return lines;
}

// The ids in log order; lines without one are skipped.
std::vector<std::string> LogIds() {
    std::vector<std::string> ids;
    for (const auto& line : ReadLog()) {
        if (!line.id.empty()) {
            ids.push_back(line.id);
        }
    }
    return ids;
}

// True when any line of the log carries the id, wherever it appears.
bool LogHas(const std::string& id) {
    const auto ids = LogIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// With visible_only false, hidden windows such as a silent run's main window are returned too.
std::vector<TopLevelWindow> WindowsOf(DWORD process, bool visible_only = true) {
    std::vector<TopLevelWindow> found;
    for (const auto& window : ListTopLevelWindows()) {
        if (window.process_id == process && (!visible_only || window.visible)) {
            found.push_back(window);
        }
    }
    return found;
}

// A visible dialog of the process holding the control; null when none came
// within the time.
HWND DialogWith(DWORD process, int control, DWORD timeout_ms = 20000) {
    // Polls every 50 ms; the first visible standard dialog window (#32770) holding the control is
    // taken, so a dialog's own controls pick it out.
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (const auto& window : WindowsOf(process)) {
                if (window.class_name == L"#32770" && FindChild(window.handle, control)) {
                    found = window.handle;
                    return true;
                }
            }
            return false;
        },
        timeout_ms, 50);
    return found;
}

// Presses a button of a dialog as its click does: the framework's buttons
// are no system buttons, so the command goes to the dialog (posted: a button
// that opens a modal dialog does not block the test). False when the button
// is missing or disabled.
bool Press(HWND dialog, int id) {
    // A disabled button fails at once, which the selection test relies on to see that OK is off.
    const HWND button = FindChild(dialog, id);
    if (!button || !IsWindowEnabled(button)) {
        return false;
    }
    // Posted, so true means only that the message was queued, not that the dialog acted on it.
    return PostWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
}

// A framework message box of the process (a dialog with the framework's
// message text control).
constexpr int kBoxText = 1073;

// Title and text of a message box, read before it closes.
struct SeenBox {
    std::wstring title;
    std::wstring text;
};

// Reads the box before pressing, because it is gone afterwards. The press must succeed and the box
// must close within 10 s, or the test fails.
SeenBox AnswerBox(HWND box, int button = IDOK) {
    SeenBox seen{GetText(box), GetText(FindChild(box, kBoxText))};
    EXPECT_TRUE(Press(box, button)) << fs::path(seen.title);
    EXPECT_TRUE(WaitForWindowGone(box, 10000));
    return seen;
}

// Drives a run at display level 2 to its end: accepts the agreement, takes
// the selection as offered, answers every box with OK; the boxes seen.
struct Driven {
    // 0xFFFFFFFF when the program had not ended after the last wait.
    DWORD exit_code = 0;
    std::vector<SeenBox> boxes;
    // True when any box seen had exactly this title.
    bool BoxTitled(const std::wstring& title) const {
        return std::any_of(boxes.begin(), boxes.end(),
                           [&](const SeenBox& box) { return box.title == title; });
    }
};

// Each pass goes over the process's visible dialogs and skips the progress window. A new dialog
// gets one screenshot, numbered in order of first sight. Then the agreement's 1451 is pressed, a
// dialog with the selection's 1652 or the destination's 1292 is OKed, and a message box is
// answered and recorded. Any other dialog is left alone.
Driven Drive(const Source& source, const std::wstring& arguments, const std::string& shot) {
    Driven driven;
    RunningProgram run;
    EXPECT_TRUE(source.Start(run, arguments));
    std::set<HWND> shot_windows;
    int step = 0;
    const DWORD deadline = GetTickCount() + kRunMs;
    // Ends when the program exits or kRunMs has passed since the start.
    while (run.running() && GetTickCount() < deadline) {
        bool acted = false;
        for (const auto& window : WindowsOf(run.id())) {
            if (window.class_name != L"#32770") {
                continue;
            }
            const HWND dialog = window.handle;
            if (FindChild(dialog, 1316)) {
                continue;  // the progress window
            }
            // A dialog that stays listed while it closes is shot only once.
            if (!shot_windows.count(dialog)) {
                WaitUntilServed(dialog);
                SaveScreenshot(dialog, shot + "-" + std::to_string(++step));
                shot_windows.insert(dialog);
            }
            if (FindChild(dialog, 1451)) {
                Press(dialog, 1451);
            } else if (FindChild(dialog, 1652) || FindChild(dialog, 1292)) {
                Press(dialog, IDOK);
            } else if (FindChild(dialog, kBoxText)) {
                // Yes where the box asks (the restart), else OK.
                driven.boxes.push_back(AnswerBox(dialog, FindChild(dialog, IDYES) ? IDYES : IDOK));
            } else {
                continue;
            }
            // Waits for the dialog to go, so the next pass does not act on it twice; the result is
            // not checked.
            WaitForWindowGone(dialog, 10000);
            acted = true;
        }
        // Sleeps only on a pass that did nothing, so dialogs that follow each other are handled
        // without delay.
        if (!acted) {
            Sleep(100);
        }
    }
    // If the deadline passed with the program still running, this waits up to another kRunMs.
    driven.exit_code = run.Wait(kRunMs).value_or(0xFFFFFFFF);
    return driven;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// --- The program's jobs, its log and its mutexes ---

TEST(Tramlet, TheNameItRunsUnderPicksItsJob) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* program;
        const wchar_t* arguments;
        const char* job_id;
        DWORD exit_code;
    };
    const Case cases[] = {
        {L"names-uninstall", L"xjuninst.exe", L"/Silent", "25547", 9037},
        {L"names-cleanup", L"XJCU_007.EXE", L"/Silent", "25548", 0},
        {L"names-install", L"xjcu.exe", L"/Silent", "25546", 9005},
        {L"names-switch", L"trustadd.exe", L"/u /Silent", "25547", 9037},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.program).string());
        // Only an install empties the log first.
        std::ofstream(fs::path(kLog), std::ios::binary) << "earlier run\r\n";
        // A folder per case, so one case's program and files never meet another's.
        const Source source(c.folder, c.program);
        EXPECT_EQ(source.Run(c.arguments), c.exit_code);
        const auto lines = ReadLines(kLog);
        // The seeded first line survives every job except the install, whose id is 25546.
        const bool kept = !lines.empty() && lines[0] == "earlier run";
        EXPECT_EQ(kept, std::string(c.job_id) != "25546");
        EXPECT_TRUE(LogHas(c.job_id));
    }
}

TEST(Tramlet, TheLogOpensWithTheCommandLineAndClosesWithTheResult) {
    const Source source(L"log-shape");
    EXPECT_EQ(source.Run(L"/Silent /NoScan"), 9005u);
    const auto lines = ReadLog();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].id, "25501");
    const auto raw = ReadLines(kLog);
    // The date and the time, then the id.
    EXPECT_NE(raw[0].find(", "), std::string::npos);
    EXPECT_LT(raw[0].find(", "), raw[0].find(" (25501)"));
    EXPECT_EQ(lines[1].id, "00000");
    EXPECT_NE(lines[1].text.find("Tramlet.exe\" /Silent /NoScan"), std::string::npos)
        << lines[1].text;
    // Index 0 is the 25501 line, so closing still being 0 can only mean no 25502 line, and the
    // assert below catches it.
    size_t closing = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].id == "25502") {
            closing = i;
        }
    }
    ASSERT_NE(closing, 0u);
    EXPECT_NE(lines[closing].text.find("9005"), std::string::npos);
    // Trailing empty lines are skipped so the marker is compared with the last line that has text.
    auto last = raw.rbegin();
    while (last != raw.rend() && last->empty()) {
        ++last;
    }
    ASSERT_NE(last, raw.rend());
    EXPECT_EQ(*last, "+++ --- +++ --- +++");
}

// mutex_holder holds the uninstall mutex for up to 60 s. The install must notice it and end within
// 10 s, having logged only its opening, command line and closing lines.
TEST(Tramlet, AnInstallWhileAnUninstallRunsEndsAtOnceWith9044) {
    RunningProgram holder;
    ASSERT_TRUE(StartWhenReady(holder, Quote(GuiProgramPath(L"mutex_holder.exe")) +
                                           L" mutex.Tromb.uninstall --seconds 60"));
    const Source source(L"mutex-install");
    const DWORD started = GetTickCount();
    EXPECT_EQ(source.Run(L"/DisplayLevel=2"), 9044u);
    EXPECT_LT(GetTickCount() - started, 10000u);
    EXPECT_EQ(LogIds(), (std::vector<std::string>{"25501", "00000", "25502"}));
    // The holder is ended first, so only the install that just ended could stand in the
    // uninstall's way.
    holder.End();

    // The probe does not make the mutex: an uninstall started now is not
    // turned away by the install that just ended.
    const Source uninstall(L"mutex-uninstall", L"xjuninst.exe");
    EXPECT_EQ(uninstall.Run(L"/Silent"), 9037u);
}

// The holder keeps the cleanup mutex until the named event is set. The second cleanup must still
// be running 1.5 s later, and must end with 0 once the holder lets go.
TEST(Tramlet, ASecondCleanupWaitsForTheFirst) {
    const std::wstring done = L"SetupTestCleanupDone";
    // Manual reset and created unset, so the holder stays until SetEvent below.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, done.c_str());
    RunningProgram first;
    ASSERT_TRUE(StartWhenReady(first, Quote(GuiProgramPath(L"mutex_holder.exe")) +
                                          L" mutex.Tromb.cleanup --seconds 60 --until " + done));
    const Source source(L"cleanup-waits", L"XJCU_003.EXE");
    RunningProgram second;
    ASSERT_TRUE(source.Start(second, L"/Silent"));
    Sleep(1500);  // truly a time: it still waits a while later
    EXPECT_TRUE(second.running()) << "the second cleanup must wait";
    SetEvent(event);
    EXPECT_EQ(second.Wait(kRunMs), std::optional<DWORD>(0));
    EXPECT_TRUE(LogHas("25548"));
    CloseHandle(event);
}

// Silent, only the exit code shows. Shown, the 9005 box is owned by the main window, which stays
// minimised, and its text carries E9005.
TEST(Tramlet, NoProductInTheSourceIs9005ShownOverTheMinimisedMainWindow) {
    const Source silent(L"empty-silent");
    EXPECT_EQ(silent.Run(L"/Silent"), 9005u);

    const Source shown(L"empty-shown");
    RunningProgram run;
    ASSERT_TRUE(shown.Start(run, L"/DisplayLevel=2"));
    const HWND main = FindTopLevelWindow({.title = kMainTitle, .process_id = run.id()}, 20000);
    ASSERT_NE(main, nullptr);
    const HWND box = DialogWith(run.id(), kBoxText);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsIconic(main));
    EXPECT_EQ(GetWindow(box, GW_OWNER), main);
    WaitUntilServed(box);
    SaveScreenshot(box, "error-9005");
    const SeenBox seen = AnswerBox(box);
    EXPECT_TRUE(Contains(seen.text, L"E9005")) << fs::path(seen.text);
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(9005));
}

// Each case breaks the framework or the product DLL after the source is built. A missing
// framework, or one without the folder picker, ends with 9003; a product DLL without the suite's
// name ends with 9004. Every case logs 25006.
TEST(Tramlet, FrameworkFailures) {
    struct Case {
        const wchar_t* folder;
        std::function<void(const Source&)> change;
        DWORD exit_code;
    };
    const Case cases[] = {
        {L"no-framework",
         [](const Source& source) { DeleteFileW(source.Path(L"ulmfrm.dll").c_str()); }, 9003},
        {L"framework-without-picker",
         [](const Source& source) {
             source.Copy(VariantFile(L"no-folder-picker\\ulmfrm.dll"), L"ulmfrm.dll");
         },
         9003},
        {L"no-suite-name",
         [](const Source& source) {
             source.Copy(VariantFile(L"no-name\\xjvprod.dll"), L"xjvprod.dll");
         },
         9004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.folder).string());
        const Source source(c.folder);
        c.change(source);
        EXPECT_EQ(source.Run(L"/Silent"), c.exit_code);
        EXPECT_TRUE(LogHas("25006"));
    }
}

// --- Fake products ---

TEST(Tramlet, ProductResultsAsOneTable) {
    struct Case {
        const wchar_t* folder;
        std::vector<std::string> fakes;
        const wchar_t* arguments;
        DWORD exit_code;
        std::vector<std::string> recorded;
        std::vector<std::string> not_recorded;
        bool restart_offered;
    };
    // The cases keep drive.c_str(), which stays valid because drive outlives the loop.
    const std::wstring drive = L"/DisplayLevel=2 /Path=C:\\Suite";
    // Every installer but the last case's asks for a restart: the result,
    // /NoReboot and the display level decide whether the user is asked.
    const std::vector<Case> cases = {
        {L"fake-one-failing",
         {"qz|name=One|checks=9009|text=Windows 3.1|restart=1"},
         drive.c_str(),
         9009,
         {},
         {"One:Install"},
         false},
        {L"fake-two-one-failing",
         {"qz|name=One|checks=9011|text=HKLM\\Software|restart=1", "av|name=Two|restart=1"},
         drive.c_str(),
         9011,
         {"Two:Install progress", "reboot"},
         {"One:Install"},
         true},
        {L"fake-three-last-failing",
         {"qz|name=One|restart=1", "as|name=Two|restart=1", "av|name=Three|Install=9026"},
         drive.c_str(),
         9026,
         {"One:Install progress", "Two:Install progress", "Three:Install progress"},
         {"reboot"},
         false},
        {L"fake-three-first-failing",
         {"qz|name=One|Install=9027", "as|name=Two|restart=1", "av|name=Three|restart=1"},
         drive.c_str(),
         9027,
         {"Two:Install progress", "Three:Install progress", "reboot"},
         {},
         true},
        // Not asked, yet not plain success: the restart still waits.
        {L"fake-no-reboot",
         {"qz|name=One|restart=1"},
         L"/DisplayLevel=2 /Path=C:\\Suite /NoReboot",
         kRestartNeeded,
         {"One:Install progress"},
         {"reboot"},
         false},
        {L"fake-level-one",
         {"qz|name=One|restart=1"},
         L"/DisplayLevel=1 /Path=C:\\Suite",
         kRestartNeeded,
         {"One:Install progress"},
         {"reboot"},
         false},
        {L"fake-nothing-waits",
         {"qz|name=One"},
         drive.c_str(),
         0,
         {"One:Install progress"},
         {"reboot"},
         false},
    };
    // For example, in fake-two-one-failing two products are offered, so One's 9011 is a warning:
    // Two still installs, its restart is asked for and taken, and the run exits 9011. In
    // fake-one-failing the only product's 9009 is fatal, so nothing installs and no restart is
    // asked. In fake-three-last-failing the fatal 9026 comes after restart requests, and no
    // restart is offered.
    for (const Case& c : cases) {
        const std::string name = fs::path(c.folder).string();
        SCOPED_TRACE(name);
        const Source source(c.folder, L"Tramlet.exe", c.fakes);
        // Screenshots are named after the case folder.
        const Driven driven = Drive(source, c.arguments, name);
        EXPECT_EQ(driven.exit_code, c.exit_code);
        for (const auto& line : c.recorded) {
            EXPECT_TRUE(source.Recorded(line)) << line;
        }
        for (const auto& line : c.not_recorded) {
            EXPECT_FALSE(source.Recorded(line)) << line;
        }
        EXPECT_EQ(driven.BoxTitled(L"Restart Windows"), c.restart_offered);
        if (c.fakes.size() == 1 && c.exit_code != 0 && c.exit_code != kRestartNeeded) {
            // A single product's install: its boxes carry its name.
            ASSERT_FALSE(driven.boxes.empty());
            EXPECT_EQ(driven.boxes.front().title, L"One");
        }
        const auto record = source.Record();
        // Whatever the case, the restart is recorded at most once.
        EXPECT_LE(std::count(record.begin(), record.end(), "reboot"), 1);
    }
}

// With the no-code product DLL, /u removes the whole suite. The selection lists One, while Two,
// recorded with version 0, keeps its row hidden. Two gets only its finishing step, and the suite's
// own uninstall runs after the products.
TEST(Tramlet, AnUninstallWithoutAPackageCodeRemovesTheWholeSuite) {
    const Source source(L"uninstall-suite", L"Tramlet.exe",
                        {"qz|name=One|installed=1", "av|name=Two|installed=1|version=0",
                         "pause|One:Uninstall|2000"});
    source.Copy(VariantFile(L"no-code\\xjvprod.dll"), L"xjvprod.dll");
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/u /DisplayLevel=2 /NoReboot"));
    const HWND selection = DialogWith(run.id(), 1652);
    ASSERT_NE(selection, nullptr);
    WaitUntilServed(selection);
    SaveScreenshot(selection, "uninstall-selection");
    EXPECT_EQ(GetText(FindChild(selection, 1650)), L"Select the programs you want to remove:");
    EXPECT_EQ(GetText(FindChild(selection, IDOK)), L"Uninstall");
    EXPECT_EQ(GetText(FindChild(selection, 1652)), L"One");
    EXPECT_FALSE(IsWindowVisible(FindChild(selection, 1653))) << "Two is installed in name only";
    ASSERT_TRUE(Press(selection, IDOK));
    const HWND progress = DialogWith(run.id(), 1316);
    ASSERT_NE(progress, nullptr);
    // The progress window's title is polled for up to 20 s until it reads as the uninstall one.
    EXPECT_TRUE(WaitUntil([&] { return GetText(progress) == L"Uninstall Progress"; }, 20000))
        << olvex::testing::Narrow(GetText(progress));
    WaitUntilServed(progress);
    SaveScreenshot(progress, "uninstall-progress");
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(0));
    EXPECT_TRUE(source.Recorded("One:Uninstall progress"));
    EXPECT_FALSE(source.Recorded("Two:Uninstall progress"));
    EXPECT_TRUE(source.Recorded("Two:FinishUninstall progress"));
    EXPECT_TRUE(source.Recorded("Kelvan Suite Personal:Uninstall progress"));
}

// The question is a Yes/No box: only Yes removes; No, Escape and its close
// button end the uninstall with 9017 and remove nothing. An uninstall that
// left something for the restart asks about it in a Yes/No box of its own,
// which Escape declines.
TEST(Tramlet, AnUninstallOfOneProductAsksFirst) {
    // Each way's number names its folder and screenshot.
    enum class Way { kNo, kEscape, kClose, kYes };
    for (const Way way : {Way::kNo, Way::kEscape, Way::kClose, Way::kYes}) {
        const std::wstring folder = L"uninstall-" + std::to_wstring(static_cast<int>(way));
        SCOPED_TRACE(fs::path(folder).string());
        const Source source(folder, L"Tramlet.exe", {"qz|name=One|installed=1|restart=1"});
        // With this product DLL the uninstall concerns one product and asks before removing it.
        source.Copy(VariantFile(L"antispyware\\xjvprod.dll"), L"xjvprod.dll");
        RunningProgram run;
        ASSERT_TRUE(source.Start(run, L"/u /DisplayLevel=2"));
        const HWND box = DialogWith(run.id(), kBoxText);
        ASSERT_NE(box, nullptr);
        WaitUntilServed(box);
        SaveScreenshot(box, "uninstall-question-" + std::to_string(static_cast<int>(way)));
        // Read before answering, since the box is gone afterwards.
        SeenBox seen{GetText(box), GetText(FindChild(box, kBoxText))};
        switch (way) {
            case Way::kNo:
                EXPECT_TRUE(Press(box, IDNO));
                break;
            case Way::kYes:
                EXPECT_TRUE(Press(box, IDYES));
                break;
            case Way::kEscape:
                // Escape is sent as a key press to the box, as a user's key would arrive.
                EXPECT_TRUE(PostWindowMessage(box, WM_KEYDOWN, VK_ESCAPE, 0));
                break;
            case Way::kClose:
                // What the title bar's close button sends.
                EXPECT_TRUE(PostWindowMessage(box, WM_SYSCOMMAND, SC_CLOSE, 0));
                break;
        }
        EXPECT_TRUE(WaitForWindowGone(box, 10000)) << "the box closes";
        EXPECT_EQ(seen.title, L"One");
        EXPECT_TRUE(Contains(seen.text, L"Do you want to remove One from this computer?"))
            << fs::path(seen.text);
        // Only Yes reaches the uninstall. The fake asked for a restart, so a second Yes/No box
        // must come, and Escape declines it: nothing is rebooted and the run exits 0.
        const bool yes = way == Way::kYes;
        if (yes) {
            const HWND restart = DialogWith(run.id(), kBoxText);
            ASSERT_NE(restart, nullptr);
            WaitUntilServed(restart);
            SaveScreenshot(restart, "uninstall-restart-question");
            EXPECT_EQ(GetText(restart), L"Restart Windows");
            EXPECT_TRUE(Contains(GetText(FindChild(restart, kBoxText)), L"Restart Windows now?"));
            EXPECT_NE(FindChild(restart, IDYES), nullptr);
            EXPECT_NE(FindChild(restart, IDNO), nullptr);
            EXPECT_TRUE(PostWindowMessage(restart, WM_KEYDOWN, VK_ESCAPE, 0));
            EXPECT_TRUE(WaitForWindowGone(restart, 10000));
        }
        EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(yes ? 0 : 9017));
        EXPECT_FALSE(source.Recorded("reboot")) << "declined";
        EXPECT_EQ(source.Recorded("One:Uninstall progress"), yes);
        EXPECT_EQ(source.Recorded("One:FinishUninstall progress"), yes);
    }
}

// --- Dialogs ---

TEST(Tramlet, TheAgreementShowsTheLicenseAndItsCancelIs9018) {
    // One product with its own name, so the agreement's caption names that product while the text
    // is the suite's license.
    const Source source(L"agreement", L"Tramlet.exe", {"qz|name=Kelvan Anti-Spyware"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2"));
    const HWND agreement = DialogWith(run.id(), 1036);
    ASSERT_NE(agreement, nullptr);
    WaitUntilServed(agreement);
    SaveScreenshot(agreement, "agreement");
    // The text begins with its heading: no stray character before it.
    const std::wstring text = GetText(FindChild(agreement, 1036));
    // 41 is the heading's length. On a mismatch the first character's code is printed in hex,
    // which shows a stray mark before the heading.
    EXPECT_EQ(text.substr(0, 41), L"KELVAN SUITE PERSONAL - LICENSE AGREEMENT")
        << "first character U+" << std::hex << (text.empty() ? 0 : int{text[0]});
    EXPECT_EQ(GetText(FindChild(agreement, 1288)), L"Kelvan Anti-Spyware License Agreement");
    // Cancel on the agreement ends the run with 9018 and logs 25002.
    ASSERT_TRUE(Press(agreement, IDCANCEL));
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(9018));
    EXPECT_TRUE(LogHas("25002"));
}

// The edit starts at Program Files plus the suite's name. Program Files itself is refused with
// exactly one box, and so is the Windows folder reached through "..". Each time the dialog stays
// open. The third folder is accepted and reaches the product in its normalised form.
TEST(Tramlet, TheDestinationDialogRefusesAFolderAndAcceptsAnother) {
    const Source source(L"destination", L"Tramlet.exe", {"qz|name=One"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2 /NoReboot"));
    const HWND agreement = DialogWith(run.id(), 1451);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND dialog = DialogWith(run.id(), 1292);
    ASSERT_NE(dialog, nullptr);
    WaitUntilServed(dialog);
    SaveScreenshot(dialog, "destination");
    const HWND edit = FindChild(dialog, 1292);
    EXPECT_EQ(GetText(edit), L"C:\\Program Files\\Kelvan Suite Personal");
    EXPECT_EQ(GetText(FindChild(dialog, IDOK)), L"Install") << "one product: the OK installs";
    // 1030 is the Browse button, which is enabled while the folder can still be chosen.
    EXPECT_TRUE(IsWindowEnabled(FindChild(dialog, 1030)));

    ASSERT_TRUE(SetText(edit, L"C:\\Program Files"));
    ASSERT_TRUE(Press(dialog, IDOK));
    const HWND error = DialogWith(run.id(), kBoxText);
    ASSERT_NE(error, nullptr);
    WaitUntilServed(error);
    SaveScreenshot(error, "destination-refused");
    // Counts every message box of the process, so a second, stacked refusal would fail the test.
    int boxes = 0;
    for (const auto& window : WindowsOf(run.id())) {
        boxes += window.class_name == L"#32770" && FindChild(window.handle, kBoxText) ? 1 : 0;
    }
    EXPECT_EQ(boxes, 1);
    const SeenBox seen = AnswerBox(error);
    EXPECT_TRUE(Contains(seen.text, L"C:\\Program Files")) << fs::path(seen.text);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays for another folder";

    // The Windows folder in another spelling is the Windows folder.
    ASSERT_TRUE(SetText(edit, L"C:\\Suite\\..\\windows"));
    ASSERT_TRUE(Press(dialog, IDOK));
    const HWND windows_error = DialogWith(run.id(), kBoxText);
    ASSERT_NE(windows_error, nullptr);
    WaitUntilServed(windows_error);
    SaveScreenshot(windows_error, "destination-refused-windows");
    const SeenBox windows_seen = AnswerBox(windows_error);
    EXPECT_TRUE(Contains(windows_seen.text, L"C:\\Suite\\..\\windows"))
        << fs::path(windows_seen.text);
    EXPECT_TRUE(IsWindow(dialog));

    // Taken as Windows names it, without the ".." part.
    ASSERT_TRUE(SetText(edit, L"C:\\Other\\..\\Suite"));
    ASSERT_TRUE(Press(dialog, IDOK));
    EXPECT_TRUE(WaitForWindowGone(dialog, 10000));
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(0));
    EXPECT_TRUE(source.Recorded("One path=C:\\Suite"));
}

// The suite line makes the suite installed at C:\Kept. The folder is then fixed: the edit is
// read-only, Browse is disabled, the texts say so, and Cancel ends with 9017.
TEST(Tramlet, AnInstalledSuiteFixesTheDestination) {
    const Source source(L"destination-fixed", L"Tramlet.exe",
                        {"suite|path=C:\\Kept|flag=2", "qz|name=One"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2"));
    const HWND agreement = DialogWith(run.id(), 1451);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND dialog = DialogWith(run.id(), 1292);
    ASSERT_NE(dialog, nullptr);
    WaitUntilServed(dialog);
    SaveScreenshot(dialog, "destination-fixed");
    const HWND edit = FindChild(dialog, 1292);
    EXPECT_EQ(GetText(edit), L"C:\\Kept");
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(IsWindowEnabled(FindChild(dialog, 1030)));
    EXPECT_TRUE(Contains(GetText(FindChild(dialog, 1293)), L"is already installed"));
    // No text asks for the disabled Browse button.
    EXPECT_EQ(GetText(FindChild(dialog, 1087)),
              L"Setup installs the programs into the folder below, where they are installed "
              L"already.");
    ASSERT_TRUE(Press(dialog, IDCANCEL));
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(9017));
}

// Five fakes, two of which fail their checks. With several offered, the two failures are warnings,
// one box each, before the agreement. Rows 1652 to 1659 take the products in order: the first
// three are enabled and ticked, and the refused two are shown but disabled.
TEST(Tramlet, ProductSelectionShowsOneRowAProduct) {
    const Source source(L"selection", L"Tramlet.exe",
                        {"qz|name=Anti-Spyware", "as|name=Anti-Spam", "av|name=Antivirus",
                         "fw|name=Firewall|checks=9009|text=Windows 95",
                         "fwu|name=Firewall Upgrade|checks=9009|text=Windows 95"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2 /Path=C:\\Suite /NoReboot"));
    // The two refused members are warnings, one box each.
    for (int warning = 0; warning < 2; ++warning) {
        const HWND box = DialogWith(run.id(), kBoxText);
        ASSERT_NE(box, nullptr);
        if (warning == 0) {
            WaitUntilServed(box);
            SaveScreenshot(box, "selection-warning");
        }
        AnswerBox(box);
    }
    const HWND agreement = DialogWith(run.id(), 1451);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND dialog = DialogWith(run.id(), 1652);
    ASSERT_NE(dialog, nullptr);
    WaitUntilServed(dialog);
    SaveScreenshot(dialog, "selection");
    const wchar_t* names[] = {L"Anti-Spyware", L"Anti-Spam", L"Antivirus", L"Firewall",
                              L"Firewall Upgrade"};
    // The dialog has eight rows; only as many as there are products stay visible.
    for (int row = 0; row < 8; ++row) {
        const HWND box = FindChild(dialog, 1652 + row);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(IsWindowVisible(box) != FALSE, row < 5) << row;
        if (row < 5) {
            EXPECT_EQ(GetText(box), names[row]);
            EXPECT_EQ(IsWindowEnabled(box) != FALSE, row < 3) << row;
            // The framework's check box answers BM_GETCHECK as a button does.
            EXPECT_EQ(SendWindowMessage(box, BM_GETCHECK, 0, 0).result,
                      row < 3 ? BST_CHECKED : BST_UNCHECKED)
                << row;
        }
    }
    // Shorter by exactly three rows: the OK button stands as far below the
    // fifth row as it stood below the eighth.
    const RECT first = RectIn(FindChild(dialog, 1652), dialog);
    const RECT second = RectIn(FindChild(dialog, 1653), dialog);
    const RECT fifth = RectIn(FindChild(dialog, 1656), dialog);
    const RECT eighth = RectIn(FindChild(dialog, 1659), dialog);
    const RECT ok = RectIn(FindChild(dialog, IDOK), dialog);
    // The row pitch is taken from the first two rows. For example, with rows 20 px apart, the
    // eighth row must end about 60 px below the fifth and OK must start about 40 px below the
    // fifth, within 2 px.
    const int row = second.top - first.top;
    EXPECT_NEAR(eighth.bottom - fifth.bottom, 3 * row, 2);
    EXPECT_NEAR(ok.top - fifth.bottom, 2 * row, 2) << "28 units below the last row used";
    RECT client{};
    GetClientRect(dialog, &client);
    // Less than one row of space is left below OK, so the unused rows are not merely hidden.
    EXPECT_LT(client.bottom - ok.bottom, row) << "the unused rows are cut off";
    EXPECT_FALSE(IsWindowVisible(FindChild(dialog, 1651)))
        << "the note only when none can be chosen";

    // Nothing ticked: OK is off; one ticked: it installs that one only.
    for (int id = 1652; id <= 1654; ++id) {
        SendWindowMessage(FindChild(dialog, id), BM_SETCHECK, BST_UNCHECKED, 0);
        SendWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(FindChild(dialog, id)));
    }
    EXPECT_FALSE(IsWindowEnabled(FindChild(dialog, IDOK)));
    SaveScreenshot(dialog, "selection-none");
    SendWindowMessage(FindChild(dialog, 1653), BM_SETCHECK, BST_CHECKED, 0);
    SendWindowMessage(dialog, WM_COMMAND, MAKEWPARAM(1653, BN_CLICKED),
                      reinterpret_cast<LPARAM>(FindChild(dialog, 1653)));
    EXPECT_TRUE(IsWindowEnabled(FindChild(dialog, IDOK)));
    // Only Anti-Spam stays ticked, so it alone installs; the exit code is the first warning, 9009.
    ASSERT_TRUE(Press(dialog, IDOK));
    // Two members failed their checks: the run never exits 0.
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(9009));
    EXPECT_TRUE(source.Recorded("Anti-Spam:Install progress"));
    EXPECT_FALSE(source.Recorded("Anti-Spyware:Install progress"));
    EXPECT_FALSE(source.Recorded("Antivirus:Install progress"));
}

// Each case's product fails its checks with a code that opens a notice dialog instead of a box;
// Cancel ends the run with that code.
TEST(Tramlet, NoticesOfMissingComponentsAndTheCompetitorQuestion) {
    struct Case {
        const wchar_t* folder;
        const char* fake;
        int control;  // a control only this dialog has
        DWORD exit_code;
        const wchar_t* text;  // in control 1087
        int button;
    };
    const Case cases[] = {
        {L"notice-component", "qz|name=One|checks=9006", 1446, 9006, L"rich edit component",
         IDCANCEL},
        {L"notice-winsock", "qz|name=Mail Guard|checks=9014", 1446, 9014,
         L"Mail Guard needs Winsock 2", IDCANCEL},
    };
    for (const Case& c : cases) {
        const std::string name = fs::path(c.folder).string();
        SCOPED_TRACE(name);
        const Source source(c.folder, L"Tramlet.exe", {c.fake});
        RunningProgram run;
        ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2"));
        // 1446 marks the notice dialog in both cases.
        const HWND dialog = DialogWith(run.id(), c.control);
        ASSERT_NE(dialog, nullptr);
        WaitUntilServed(dialog);
        SaveScreenshot(dialog, name);
        EXPECT_TRUE(Contains(GetText(FindChild(dialog, 1087)), c.text))
            << fs::path(GetText(FindChild(dialog, 1087)));
        ASSERT_TRUE(Press(dialog, c.button));
        EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(c.exit_code));
    }

    // The competitor question: its name, the product's in the question;
    // "No" keeps it (9021).
    const Source source(L"competitor", L"Tramlet.exe",
                        {"qz|name=One", "compete|One:Install|Rival Antivirus 2005"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2 /Path=C:\\Suite /NoReboot"));
    const HWND agreement = DialogWith(run.id(), 1451);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND question = DialogWith(run.id(), 1455);
    ASSERT_NE(question, nullptr);
    WaitUntilServed(question);
    SaveScreenshot(question, "competitor");
    EXPECT_EQ(GetText(FindChild(question, 1455)), L"Rival Antivirus 2005");
    EXPECT_TRUE(Contains(GetText(FindChild(question, 1091)), L"before it installs One"));
    ASSERT_TRUE(Press(question, IDCANCEL));
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(0));
    EXPECT_TRUE(source.Recorded("compete 9021"));
}

// The pause holds One's install for 3 s, so the progress window can be checked while it shows the
// product and its step.
TEST(Tramlet, TheProgressWindowFillsItsBarAtTheEnd) {
    const Source source(L"progress", L"Tramlet.exe", {"qz|name=One", "pause|One:Install|3000"});
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2 /Path=C:\\Suite /NoReboot"));
    const HWND agreement = DialogWith(run.id(), 1451);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND progress = DialogWith(run.id(), 1316);
    ASSERT_NE(progress, nullptr);
    WaitUntilServed(progress);
    SaveScreenshot(progress, "progress");
    EXPECT_EQ(GetText(progress), L"Install Progress");
    EXPECT_EQ(GetText(FindChild(progress, 1144)), L"One: Install");
    // Closing it does not end it.
    PostWindowMessage(progress, WM_CLOSE, 0, 0);
    WaitUntilServed(progress);
    // The window is still there after WM_CLOSE has been handled.
    EXPECT_TRUE(IsWindow(progress));
    EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(0));
    // One product: six steps; the bar stands at its end however few were made.
    EXPECT_TRUE(source.Recorded("stop 6 6"));
}

// At /Silent nothing is shown. A folder is taken from /Path or the default, Program Files is
// refused with 9019 and log 25025, and the product's steps are recorded without the progress
// suffix.
TEST(Tramlet, SilentRunsShowNothingAndStartNoProgressThread) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* arguments;
        DWORD exit_code;
        const char* recorded;
    };
    const Case cases[] = {
        {L"silent-default", L"/Silent", 0, "One path=C:\\Program Files\\Kelvan Suite Personal"},
        {L"silent-refused", L"/Silent /Path=\"C:\\Program Files\"", 9019, nullptr},
        {L"silent-given", L"/Silent /Path=\"C:\\My Suite\"", 0, "One path=C:\\My Suite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.folder).string());
        const Source source(c.folder, L"Tramlet.exe", {"qz|name=One", "pause|One:Install|1500"});
        RunningProgram run;
        ASSERT_TRUE(source.Start(run, c.arguments));
        // Only runs that install are checked; the 1500 ms pause leaves time to find the hidden
        // main window.
        if (c.exit_code == 0) {
            // The main window is there, hidden, while the product installs.
            const HWND main =
                FindTopLevelWindow({.title = kMainTitle, .process_id = run.id()}, 20000);
            ASSERT_NE(main, nullptr);
            EXPECT_FALSE(IsWindowVisible(main));
        }
        EXPECT_EQ(run.Wait(kRunMs), std::optional<DWORD>(c.exit_code));
        if (c.recorded) {
            EXPECT_TRUE(source.Recorded(c.recorded));
            EXPECT_TRUE(source.Recorded("One:Install")) << "no progress thread at level 0";
        } else {
            // A refused folder ends the run before the product installs.
            EXPECT_FALSE(source.Recorded("One:Install"));
            EXPECT_TRUE(LogHas("25025"));
        }
    }
}

// stand_in.exe shows a window of another class under the first firewall question's title, and this
// process opens a real Yes/No box under the same title. The silent run's watcher must answer the
// box with Yes, and stand_in's log must hold no "message 273" line, 273 being WM_COMMAND.
TEST(Tramlet, TheWatcherPressesYesOnlyOnTheFirewallsQuestions) {
    const Source source(L"watcher", L"Tramlet.exe", {"qz|name=One", "watch|One:Install|5000"});
    const std::u16string_view first_question(setup::kFirewallQuestions[0].title);
    const std::wstring title(first_question.begin(), first_question.end());
    // Another class's window of the same title is left alone.
    const std::wstring stand_in_log = source.Path(L"stand_in.log");
    RunningProgram other;
    ASSERT_TRUE(StartWhenReady(other, Quote(GuiProgramPath(L"stand_in.exe")) + L" --title " +
                                          Quote(title) + L" --class TessalyFrame --log " +
                                          Quote(stand_in_log) + L" --seconds 60"));
    int answer = 0;
    // On its own thread because MessageBoxW blocks until answered.
    std::thread asker(
        [&] { answer = MessageBoxW(nullptr, L"Replace the files?", title.c_str(), MB_YESNO); });
    // The box must be up before the run starts, so the watcher can meet it.
    ASSERT_NE(FindDialog({.title = title}, 10000), nullptr);
    EXPECT_EQ(source.Run(L"/Silent"), 0u);
    asker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(source.Recorded("watcher ended"));
    for (const auto& line : ReadLines(stand_in_log)) {
        EXPECT_NE(line.rfind("message 273 ", 0), 0u) << line;
    }
}

// A cleanup copy runs beside a second copy. After a restart under wineboot, its own file is gone
// and no file starting with xjcu_ remains in the folder.
TEST(Tramlet, ACleanupCopyLeavesNoCopyAfterTheRestart) {
    const Source source(L"cleanup-copies", L"xjcu_002.exe");
    source.Copy(RootFile(L"Tramlet.exe"), L"xjcu_005.exe");
    EXPECT_EQ(source.Run(L"/Silent"), 0u);
    const auto restart = RunForOutput(L"wineboot.exe -r", 120000);
    EXPECT_TRUE(restart.ended);
    // The copy goes only at the restart, so its absence is polled for up to 20 s.
    WaitUntil([&] { return !fs::exists(fs::path(source.Path(L"xjcu_002.exe"))); }, 20000, 200);
    for (const auto& entry : fs::directory_iterator(fs::path(source.folder))) {
        const std::wstring name = entry.path().filename().wstring();
        // Compares case-insensitively, so upper-case copies count too.
        EXPECT_NE(_wcsnicmp(name.c_str(), L"xjcu_", 5), 0) << entry.path();
    }
}

// --- This product from its own package (the setup source setup-qz) ---

// The whole setup source with this product's package, in a folder of its
// own.
std::wstring CopyProductSource(const std::wstring& name) {
    const fs::path folder(L"C:\\sources\\" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Copies the whole source tree, subfolders included, into the fresh folder.
    fs::copy(fs::path(testing::WindowsPath(SETUP_QZ)), folder, fs::copy_options::recursive);
    return folder.wstring();
}

constexpr wchar_t kMainWindowTitle[] = L"Kelvan Gorsewatch by Brackwith";

// Waits for the run to end; a restart question on the way is declined by
// Escape (after a screenshot). Whether one was asked.
bool DeclineRestartQuestion(RunningProgram& run, const std::string& shot, DWORD timeout_ms) {
    bool asked = false;
    const DWORD deadline = GetTickCount() + timeout_ms;
    while (run.running() && GetTickCount() < deadline) {
        for (const auto& window : WindowsOf(run.id())) {
            if (window.class_name == L"#32770" && window.title == L"Restart Windows" &&
                FindChild(window.handle, kBoxText)) {
                asked = true;
                WaitUntilServed(window.handle);
                SaveScreenshot(window.handle, shot);
                EXPECT_NE(FindChild(window.handle, IDNO), nullptr) << "a Yes/No question";
                PostWindowMessage(window.handle, WM_KEYDOWN, VK_ESCAPE, 0);
                WaitForWindowGone(window.handle, 10000);
            }
        }
        Sleep(100);
    }
    return asked;
}
constexpr wchar_t kProductFolder[] = L"C:\\Suite\\Kelvan Gorsewatch";

// Uses the real product package. The install at level 2 asks no restart question and opens the
// product's main window through its first scan. The product's own uninstaller then asks first,
// removes it and offers a restart, which is declined.
TEST(Tramlet, ThisProductInstallsAtLevel2StartsItsFirstScanAndUninstalls) {
    const std::wstring folder = CopyProductSource(L"product");
    // The constructor fills a throwaway folder; pointing folder at the copied source makes Start
    // run that source's Tramlet.exe.
    Source source(L"product-driver");
    source.folder = folder;

    // The agreement, then the destination dialog with a folder of our own.
    RunningProgram run;
    ASSERT_TRUE(source.Start(run, L"/DisplayLevel=2"));
    const HWND agreement = DialogWith(run.id(), 1451, 60000);
    ASSERT_NE(agreement, nullptr);
    ASSERT_TRUE(Press(agreement, 1451));
    const HWND destination = DialogWith(run.id(), 1292, 60000);
    ASSERT_NE(destination, nullptr);
    ASSERT_TRUE(SetText(FindChild(destination, 1292), L"C:\\Suite"));
    WaitUntilServed(destination);
    SaveScreenshot(destination, "product-destination");
    ASSERT_TRUE(Press(destination, IDOK));
    EXPECT_FALSE(DeclineRestartQuestion(run, "product-install-restart", 180000))
        << "nothing of the install waits for a restart";
    EXPECT_EQ(run.Wait(10000), std::optional<DWORD>(0));
    EXPECT_TRUE(fs::exists(fs::path(kProductFolder) / L"Gorsewatch5.exe"));

    // Installed alone at level 2: the first scan opens the main window.
    const HWND main_window = FindTopLevelWindow({.title = kMainWindowTitle}, 60000);
    ASSERT_NE(main_window, nullptr);
    WaitUntilServed(main_window);
    SaveScreenshot(main_window, "product-main-window");
    DWORD main_process = 0;
    GetWindowThreadProcessId(main_window, &main_process);
    // The main window's process is ended so it does not stay running during the uninstall.
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, main_process)) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }

    // Its own uninstaller removes it again, desktop shortcut and all. Its
    // cleanup copy waits for the restart: the user is asked, Yes or No.
    RunningProgram uninstall;
    // The uninstaller copied into the product folder does the removal, not the setup source.
    ASSERT_TRUE(uninstall.Start(Quote(std::wstring(kProductFolder) + L"\\xjuninst.exe") +
                                L" /u /DisplayLevel=2"));
    const HWND question = DialogWith(uninstall.id(), kBoxText, 60000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(GetText(question), L"Kelvan Gorsewatch");
    ASSERT_TRUE(Press(question, IDYES));
    EXPECT_TRUE(DeclineRestartQuestion(uninstall, "product-uninstall-restart", 180000));
    EXPECT_EQ(uninstall.Wait(10000), std::optional<DWORD>(0));
    EXPECT_FALSE(fs::exists(fs::path(kProductFolder) / L"Gorsewatch5.exe"));
}

// Driven at level 2 with /NoScan, the install ends with 0 and no main window comes within 5 s.
// With no /Path the product lands in the default folder, which the silent uninstall below uses.
TEST(Tramlet, ThisProductWithNoScanStartsNoScan) {
    const std::wstring folder = CopyProductSource(L"product-noscan");
    Source source(L"product-noscan-driver");
    source.folder = folder;
    const Driven driven = Drive(source, L"/DisplayLevel=2 /NoReboot /NoScan", "product-noscan");
    EXPECT_EQ(driven.exit_code, 0u);
    EXPECT_EQ(FindTopLevelWindow({.title = kMainWindowTitle}, 5000), nullptr);
    RunningProgram uninstall;
    ASSERT_TRUE(uninstall.Start(
        Quote(L"C:\\Program Files\\Kelvan Suite Personal\\Kelvan Gorsewatch\\xjuninst.exe") +
        L" /u /Silent /NoReboot"));
    EXPECT_EQ(uninstall.Wait(180000), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace olvex::gui
