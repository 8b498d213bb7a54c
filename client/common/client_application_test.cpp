/*
 * Tests the client application's string-table lookups and message boxes, the self-closing box and
 * the answer each default button gives, the hidden main window and how WM_CLOSE ends it, the
 * single-instance mutex across real processes, finding the running application by its type, and
 * the launcher's quoted command lines. Message boxes go to a recorder through a scoped
 * replacement, so no real dialog appears there. The cross-process tests start the helper program
 * with a mutex name and a window title, wait for its window, and end it by posting WM_CLOSE.
 */
#include "client/common/client_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client/common/client_test_support.h"
#include "client/common/program_launcher.h"
#include "client/common/test_programs/client_test_strings.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

// The process id and the tick count keep the mutex and window names of parallel or repeated runs
// apart, for example "OlvexClientTestMutex4120_987654".
std::string UniqueName(const char* what) {
    return std::string("OlvexClientTest") + what + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
}

// Waits (without a limit of its own: the test's time-out ends a hang) until a
// window with the title exists or the process has ended.
HWND WaitForWindow(const std::wstring& title, HANDLE process) {
    for (;;) {
        if (HWND window = FindWindowW(nullptr, title.c_str()))
            return window;
        // Polls every 20 ms. A helper that exits before it shows its window returns nullptr, so
        // the caller's ASSERT fails instead of looping forever.
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0)
            return nullptr;
    }
}

// Blocks until the process ends and returns its exit code. The tests compare it with the helper's
// codes: 0 for a clean close, 3 for giving way.
DWORD WaitForExit(const StartedProgram& program) {
    WaitForSingleObject(program.process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(program.process.get(), &code);
    return code;
}

TEST(ClientApplication, MessageBoxesTakeTheirTextFromTheStringTable) {
    RecordingMessageBoxes boxes;
    // Every box is answered IDNO, so the IDNO returns below show that both calls went through the
    // recorder.
    boxes.answer = IDNO;
    const ScopedMessageBoxes use(boxes);
    ClientApplication app;

    EXPECT_EQ(app.LoadResourceString(IDS_TEST_QUESTION), L"Remove the pest \"Test\" now?");
    // An id that is not in the string table gives an empty string.
    EXPECT_EQ(app.LoadResourceString(9999), L"");
    EXPECT_EQ(app.MessageBoxFromResource(IDS_TEST_QUESTION, MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(app.MessageBoxText(L"Windows sockets initialization failed", MB_OK), IDNO);
    // Only the two boxes are recorded; LoadResourceString shows nothing.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, L"Remove the pest \"Test\" now?");
    // Neither call passes a caption, so the application supplies this one itself.
    EXPECT_EQ(boxes.shown[0].caption, L"Kelvan Gorsewatch");
    EXPECT_EQ(boxes.shown[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes.shown[1].text, L"Windows sockets initialization failed");
}

// Finds a box of this process by its exact title (any thread).
HWND FindBox(const wchar_t* title) {
    // "#32770" is the dialog class that message boxes use. FindWindowExW continues after the
    // previous match, so boxes with the same title from other processes are skipped.
    for (HWND window = FindWindowW(L"#32770", title); window != nullptr;
         window = FindWindowExW(nullptr, window, L"#32770", title)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

// A box of a run that nobody may be there to answer shows, and closes by
// itself after its time with the answer of its default button; a dialog the
// program had open beside it stays. Answered in time, it gives the answer.
TEST(ClientApplication, UnattendedBoxesCloseByThemselvesWithTheirDefaultButton) {
    // This dialog-class window belongs to the test. It checks that a box closing on its time-out
    // leaves the program's other dialogs open.
    const HWND own =
        CreateWindowExW(0, L"#32770", L"OlvexClientTest own dialog", WS_POPUP, 0, 0, 100, 100,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    const DWORD start = GetTickCount();
    EXPECT_EQ(ShowSelfClosingMessageBox(nullptr, L"Nobody answers this.", L"OlvexClientTest box",
                                        MB_YESNO | MB_DEFBUTTON2, 500),
              IDNO);
    const DWORD took = GetTickCount() - start;
    // The time-out is 500 ms. The 450 ms floor allows for tick-count granularity, and the 20 s
    // ceiling catches a box that never closes.
    EXPECT_GE(took, 450u);
    EXPECT_LT(took, 20000u);
    EXPECT_TRUE(IsWindow(own));
    EXPECT_EQ(FindBox(L"OlvexClientTest box"), nullptr);

    // Posting WM_COMMAND with IDYES acts as a click on Yes. The thread polls every 10 ms for up to
    // 2000 tries, about 20 s, which is well under the box's 60 s. IDYES therefore proves the
    // answer came from the click, since the default button would give IDNO.
    std::thread answerer([] {
        for (int tries = 0; tries < 2000; ++tries) {
            if (const HWND box = FindBox(L"OlvexClientTest answered")) {
                PostMessageW(box, WM_COMMAND, IDYES, 0);
                return;
            }
            Sleep(10);
        }
    });
    EXPECT_EQ(
        ShowSelfClosingMessageBox(nullptr, L"Someone answers this.", L"OlvexClientTest answered",
                                  MB_YESNO | MB_DEFBUTTON2, 60000),
        IDYES);
    answerer.join();
    EXPECT_TRUE(IsWindow(own));
    DestroyWindow(own);

    // Each style is paired with the answer its default button gives. MB_YESNO | MB_DEFBUTTON3
    // names a third button that the style lacks, and it expects the first button's answer.
    const std::pair<UINT, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
    };
    for (const auto& [style, answer] : cases)
        EXPECT_EQ(DefaultButtonAnswer(style), answer) << std::hex << style;
}

TEST(ClientApplication, HiddenMainWindowCarriesTheTitleAndClosesOnWmClose) {
    const std::string name = UniqueName("Window");
    const std::wstring title(name.begin(), name.end());
    ClientApplication app;
    ASSERT_TRUE(app.CreateMainWindow(title));
    const HWND window = app.main_window();
    EXPECT_EQ(FindWindowW(nullptr, title.c_str()), window);
    EXPECT_FALSE(IsWindowVisible(window));
    // PumpMessages returns true as long as no close has been asked for.
    EXPECT_TRUE(app.PumpMessages());
    EXPECT_FALSE(app.close_requested());

    // How the update utility closes a program.
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    // After WM_CLOSE, pumping returns false, the window is destroyed and main_window() goes back
    // to null.
    EXPECT_FALSE(app.PumpMessages());
    EXPECT_TRUE(app.close_requested());
    EXPECT_EQ(app.main_window(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(FindWindowW(nullptr, title.c_str()), nullptr);
}

// A second instance gives way while the first runs; the first, closed by
// WM_CLOSE, ends cleanly and frees the name.
TEST(ClientApplication, SecondInstanceGivesWayToTheFirst) {
    const std::string mutex = UniqueName("Mutex");
    const std::string title = UniqueName("Title");
    const std::wstring wide_title(title.begin(), title.end());
    // The helper's "instance" mode takes the mutex name and then the window title.
    const auto first = StartProgram(HelperProgram(), "instance " + mutex + " " + title);
    const EndsWithTest end_first(first);
    ASSERT_TRUE(first);
    const HWND window = WaitForWindow(wide_title, first->process.get());
    ASSERT_NE(window, nullptr);

    const auto second = StartProgram(HelperProgram(), "instance " + mutex + " " + title);
    const EndsWithTest end_second(second);
    ASSERT_TRUE(second);
    EXPECT_EQ(WaitForExit(*second), 3u);  // gave way
    {
        ClientApplication app;
        // Claiming from this process as well finds the mutex the first helper holds.
        EXPECT_EQ(app.ClaimSingleInstance(mutex), MutexClaim::kExists);
    }

    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitForExit(*first), 0u);  // closed cleanly
    ClientApplication app;
    // Once the first helper has ended, the name is free. Because app now holds it, a second object
    // in the same process gets kExists.
    EXPECT_EQ(app.ClaimSingleInstance(mutex), MutexClaim::kClaimed);
    ClientApplication another;
    EXPECT_EQ(another.ClaimSingleInstance(mutex), MutexClaim::kExists);
}

// Programs are started by their quoted full path: a blank in a folder name
// cannot split the command line.
class SettingsApplication : public ClientApplication {
  public:
    int truncate = 1;
};
class OtherApplication : public ClientApplication {};

TEST(ClientApplication, TheRunningApplicationIsReachedByItsOwnType) {
    EXPECT_EQ(ClientApplication::Current(), nullptr);
    EXPECT_EQ(CurrentApplication<SettingsApplication>(), nullptr) << "none runs";
    {
        SettingsApplication app;
        EXPECT_EQ(ClientApplication::Current(), &app);
        ASSERT_EQ(CurrentApplication<SettingsApplication>(), &app);
        EXPECT_EQ(CurrentApplication<SettingsApplication>()->truncate, 1);
        // CurrentApplication<T> gives null when the running application is of another type.
        EXPECT_EQ(CurrentApplication<OtherApplication>(), nullptr) << "another type";
        EXPECT_EQ(app.ui_thread_id(), GetCurrentThreadId());
    }
    EXPECT_EQ(ClientApplication::Current(), nullptr);
}

TEST(ProgramLauncher, StartsProgramsByTheirQuotedFullPath) {
    ScratchDir dir;
    // The blanks in these folder names are what the quoting must survive.
    std::filesystem::create_directories(dir.path() / "Program Files" / "Kelvan Gorsewatch");
    const std::string program =
        (dir.path() / "Program Files" / "Kelvan Gorsewatch" / "helper.exe").string();
    std::filesystem::copy_file(HelperProgram(), program);
    const std::string output = dir.File("args.txt");

    // The path is quoted and any arguments follow after one blank. Empty arguments add nothing.
    EXPECT_EQ(ProgramCommandLine(program, "-autoupdate"), "\"" + program + "\" -autoupdate");
    EXPECT_EQ(ProgramCommandLine(program, ""), "\"" + program + "\"");
    // A bare name, a path rooted without a drive, and a path containing a quote all give nullopt.
    // StartProgram refuses the same bare name.
    EXPECT_EQ(ProgramCommandLine("helper.exe", ""), std::nullopt);
    EXPECT_EQ(ProgramCommandLine("\\helper.exe", ""), std::nullopt);
    EXPECT_EQ(ProgramCommandLine("C:\\a\"b.exe", ""), std::nullopt);
    EXPECT_FALSE(StartProgram("helper.exe").has_value());

    // In "args" mode the helper writes each argument after the output file on its own line. The
    // output path is quoted because it contains blanks.
    const auto started = StartProgram(program, "args \"" + output + "\" /quarantine second");
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForExit(*started), 0u);
    std::ifstream in(output);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "/quarantine\nsecond\n");

    // A program file that does not exist gives no started program.
    EXPECT_FALSE(StartProgram(dir.File("missing.exe")).has_value());
}

}  // namespace
}  // namespace olvex::testing
