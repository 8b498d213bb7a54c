/*
 * Runs a function on a thread of its own while the calling thread keeps handling its messages with
 * the given window disabled. The thread is made suspended, lowered in priority and only then
 * resumed; COM is opened on it for the work's length. A thread-local handle records the running
 * work, so AnsweringWorkRuns and WaitForAnsweringWork can see it from a session-end handler.
 * RunWhileAnswering saves the previous handle and restores it afterwards, so nested calls unwind
 * in order.
 */
#include "client/common/ui/answering_work.h"

#include <exception>
#include <optional>

#include "win/com_scope.h"
#include "win/unique.h"

namespace olvex::ui {
namespace {

// Lives on RunWhileAnswering's stack. The thread may use it because the caller returns only after
// that thread has ended.
struct Job {
    const std::function<void()>* work = nullptr;
    std::exception_ptr failure;
};

DWORD WINAPI JobThread(void* param) {
    auto& job = *static_cast<Job*>(param);
    const win::ComScope com;
    try {
        (*job.work)();
    } catch (...) {
        // An exception cannot leave a thread procedure, so it is kept here and thrown again on the
        // calling thread.
        job.failure = std::current_exception();
    }
    return 0;
}

// The thread of the work running for this thread's windows, if any.
thread_local HANDLE running_work = nullptr;

}  // namespace

bool AnsweringWorkRuns() {
    return running_work != nullptr;
}

void WaitForAnsweringWork() {
    const HANDLE work = running_work;
    if (work == nullptr)
        return;
    // Wakes only for sent messages; the peek delivers them to their window procedures, so work
    // that sends to the window does not block. Posted input stays queued.
    while (MsgWaitForMultipleObjects(1, &work, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void RunWhileAnswering(HWND window, const std::function<void()>& work) {
    Job job;
    job.work = &work;
    DWORD thread_id = 0;
    const win::UniqueHandle thread(
        CreateThread(nullptr, 0, &JobThread, &job, CREATE_SUSPENDED, &thread_id));
    if (!thread) {
        work();
        return;
    }
    // Below the window's thread, as the scan's worker: on a busy machine the
    // window still gets its turn first.
    SetThreadPriority(thread.get(), THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread.get());
    const HWND focus = GetFocus();
    const HWND active = GetActiveWindow();
    const bool was_enabled = window != nullptr && IsWindowEnabled(window);
    if (was_enabled)
        EnableWindow(window, FALSE);
    std::optional<WPARAM> quit;
    HANDLE handle = thread.get();
    const HANDLE outer = running_work;
    // Set before the loop so that handlers run inside it already see the work as running.
    running_work = handle;
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit is held back, not acted on, so the loop keeps running until the work
                // ends. When several arrive, only the last code is posted again.
                quit = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    running_work = outer;
    if (was_enabled)
        EnableWindow(window, TRUE);
    // Some systems (Wine) let a disabled window lose its activation.
    if (active != nullptr && IsWindow(active) && GetActiveWindow() != active)
        SetActiveWindow(active);
    if (focus != nullptr && IsWindow(focus) && IsWindowEnabled(focus) && IsWindowVisible(focus))
        SetFocus(focus);
    if (quit)
        PostQuitMessage(static_cast<int>(*quit));
    if (job.failure)
        std::rethrow_exception(job.failure);
}

}  // namespace olvex::ui
