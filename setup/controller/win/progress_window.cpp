/*
 * Runs the progress dialog on its own thread, and runs a watcher thread that presses Yes on known
 * question boxes; both derive from WorkerThread. WorkerThread starts Run through _beginthreadex
 * and keeps the handle until Join sees the thread end. Start creates an unnamed auto-reset event,
 * launches the thread and waits until Run signals that the dialog and its message queue exist.
 * Step and Stop then reach the dialog through the atomic dialog_ handle, and Stop posts a private
 * message that ends Run's loop. The watcher polls for dialogs by title until Wait clears its flag.
 */
#include "setup/controller/win/progress_window.h"

#include <commctrl.h>
#include <process.h>

#include <array>
#include <ctime>
#include <vector>

#include "setup/controller/setup_operation.h"
#include "setup/controller/win/framework.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"

namespace olvex::setup {
namespace {

// A private message, posted to the dialog by Stop, that breaks Run's message loop.
constexpr UINT kEndProgress = 0x1405;
// The firewall installer's question titles, in the order they are looked for.
constexpr std::array<uint32_t, 7> kWatchedTitles = {
    msg::kFirewallQuestion1Title, msg::kFirewallQuestion2Title, msg::kFirewallQuestion3Title,
    msg::kFirewallQuestion4Title, msg::kFirewallQuestion6Title, msg::kFirewallQuestion5Title,
    msg::kFirewallQuestion7Title};
constexpr int kYesButton = 6;

// The shared gate: Start and Step do nothing at level 0 or below, so a silent run never creates
// the window.
int DisplayLevel() {
    return SetupLogger::Instance().display_level();
}

}  // namespace

// A thread still running as its owner goes keeps its object alive only while
// the process does; the handle is not leaked.
WorkerThread::~WorkerThread() = default;

// While a handle is held, this returns true without starting anything, even when that thread has
// finished but has not been joined. _beginthreadex returns 0 on failure, which leaves thread_
// empty and gives false.
bool WorkerThread::Launch() {
    if (thread_) {
        return true;
    }
    const uintptr_t handle = _beginthreadex(nullptr, 0, &WorkerThread::Entry, this, 0, nullptr);
    thread_.reset(reinterpret_cast<HANDLE>(handle));
    return static_cast<bool>(thread_);
}

// Having no thread counts as ended. On a timeout the handle is kept, so a later Join can still
// wait for it, and Launch keeps refusing to start a second thread.
bool WorkerThread::Join(DWORD timeout_ms) {
    if (!thread_) {
        return true;
    }
    if (WaitForSingleObject(thread_.get(), timeout_ms) != WAIT_OBJECT_0) {
        return false;
    }
    thread_.reset();
    return true;
}

// A static trampoline for _beginthreadex: self is the object passed by Launch, and it must outlive
// the thread. The exit code is always 1.
unsigned __stdcall WorkerThread::Entry(void* self) {
    static_cast<WorkerThread*>(self)->Run();
    return 1;
}

ProgressWindow& ProgressWindow::Instance() {
    static ProgressWindow window;
    return window;
}

// Without the 5-second wait, a thread still held from an earlier Start would make Launch return
// true, and no new window would appear.
void ProgressWindow::Start(HWND owner, int steps) {
    if (DisplayLevel() <= 0) {
        return;
    }
    // A thread of an earlier run has ended by now.
    Join(5000);
    owner_ = owner;
    steps_ = steps;
    // Unnamed: another setup process must not signal it.
    ready_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Without the event, the thread is still launched and Start waits a fixed second, so the
    // dialog may or may not exist when it returns.
    if (!ready_) {
        Launch();
        Sleep(1000);
        return;
    }
    // The wait is bounded at 5 s, so a thread stuck before SetEvent cannot hold setup up. The
    // event is closed once Start returns.
    if (Launch()) {
        WaitForSingleObject(ready_.get(), 5000);
    }
    ready_.reset();
}

// The dialog is created on this thread, so it belongs to this thread's message loop and stays
// responsive while the caller blocks.
void ProgressWindow::Run() {
    // Registers the progress control class once per process; the result is kept only to run the
    // lambda once.
    static bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)registered;
    const SetupOperation* operation = GetCurrentOperation();
    const HWND main_window = operation ? static_cast<HWND>(operation->window()) : nullptr;
    const HWND dialog = Framework::Instance().CreateModeless(nullptr, kProgressTemplate, owner_,
                                                             &ProgressWindow::Procedure, 0);
    dialog_.store(dialog);
    MSG message;
    // PeekMessage makes sure this thread has a message queue before Start is released.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    if (ready_) {
        SetEvent(ready_.get());
    }
    if (dialog) {
        // The loop ends on WM_QUIT, on an error (-1) or on the end message from Stop. A
        // WM_QUERYENDSESSION not aimed at the operation's main window is dropped, not dispatched.
        while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != kEndProgress) {
            if (message.message == WM_QUERYENDSESSION && message.hwnd != main_window) {
                continue;
            }
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        DestroyWindow(dialog);
    }
    // Cleared after the dialog is gone, so Step and Stop then see null and the next Start begins
    // from the default of five steps.
    dialog_.store(nullptr);
    owner_ = nullptr;
    steps_ = 5;
}

INT_PTR CALLBACK ProgressWindow::Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const int steps = Instance().steps_;
            // For example, steps 5 gives a range of 1..5 moved one position per PBM_STEPIT, and
            // Stop's PBM_SETPOS 5 fills it.
            SendDlgItemMessageW(dialog, kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(1, steps));
            SendDlgItemMessageW(dialog, kProgressBar, PBM_SETSTEP, 1, 0);
            const SetupOperation* operation = GetCurrentOperation();
            // Any mode other than install gets the uninstall title; with no current operation the
            // template's title stays.
            if (operation && operation->mode() != kModeInstall) {
                const std::u16string title =
                    util::LoadResourceString(nullptr, msg::kUninstallProgressTitle, 128);
                SetWindowTextW(dialog, W(title));
            }
            return TRUE;
        }
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_COMMAND:
            // Closing the window (Wine sends IDCANCEL for it) does not end
            // setup's progress.
            return LOWORD(wparam) == IDCANCEL ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

// Waits up to 10 × 250 ms = 2.5 s for a dialog that Start did not see created in time, then gives
// up silently. The send is served by the progress thread's loop, so it waits for that thread.
void ProgressWindow::Step(const std::u16string* text) {
    if (DisplayLevel() <= 0) {
        return;
    }
    HWND dialog = nullptr;
    for (int check = 0; check < 10 && !(dialog = dialog_.load()); ++check) {
        Sleep(250);
    }
    if (!dialog) {
        return;
    }
    SendDlgItemMessageW(dialog, kProgressBar, PBM_STEPIT, 0, 0);
    if (text) {
        SetDlgItemTextW(dialog, kProgressStatus, W(*text));
    }
}

// Does nothing without a dialog, for example at display level 0 or before Start. Once the end
// message is posted, IsWindow is polled every 100 ms for up to 5 s. Only a window that has gone
// leads to a Join; a lingering one is just logged, and the thread stays held.
void ProgressWindow::Stop() {
    const HWND dialog = dialog_.load();
    if (!dialog) {
        return;
    }
    SendDlgItemMessageW(dialog, kProgressBar, PBM_SETPOS, static_cast<WPARAM>(steps_), 0);
    if (observer_) {
        observer_(dialog);
    }
    PostMessageW(dialog, kEndProgress, 0, 0);
    for (int check = 0; check < 50; ++check) {
        if (!IsWindow(dialog)) {
            Join(5000);
            return;
        }
        Sleep(100);
    }
    SetupLogger::Instance().Info(msg::kProgressWindowStayed);
}

// Destroying a watcher stops it and joins it, so Run never outlives its object.
DialogWatcherThread::~DialogWatcherThread() {
    Wait();
}

// exchange makes a second Start while the flag is set a no-op; Launch is tried only when the flag
// goes from false to true.
void DialogWatcherThread::Start() {
    if (!running_.exchange(true)) {
        Launch();
    }
}

// The flag is cleared first, so Run stops after its current sleep of at most 100 ms, or after a
// pending send of at most 5 s.
void DialogWatcherThread::Wait() {
    running_.store(false);
    Join(INFINITE);
}

// The titles are loaded once per thread. Each title is polled by the standard dialog class for
// about 150 clock ticks. A match gets the Yes command and the search starts again from the first
// title. With no match, the round repeats at once.
void DialogWatcherThread::Run() {
    std::vector<std::u16string> titles;
    for (const uint32_t id : kWatchedTitles) {
        titles.push_back(util::LoadResourceString(nullptr, id, 256));
    }
    while (running_.load()) {
        HWND found = nullptr;
        for (const std::u16string& title : titles) {
            const clock_t start = clock();
            // An empty title, where a string is missing, is never searched for.
            while (!title.empty() && clock() - start < 150 && running_.load()) {
                found = FindWindowW(L"#32770", W(title));
                if (found) {
                    break;
                }
                Sleep(100);
            }
            if (found || !running_.load()) {
                break;
            }
        }
        if (found) {
            // The question belongs to another program: a hung one must not
            // hold setup up.
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(found, WM_COMMAND, kYesButton, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        }
    }
}

}  // namespace olvex::setup
