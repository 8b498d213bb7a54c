// Long work of a window's command (the engine removing, restoring or
// deleting what the user chose) done on a thread of its own while the
// window's thread goes on handling messages: the window answers, paints and
// is moved as ever, and takes no input until the work has ended, as under a
// modal box.
#pragma once

#include <windows.h>

#include <functional>

namespace olvex::ui {

// Runs work on a new thread with COM open there (a single-threaded
// apartment) and returns once it has ended, having handled the calling
// thread's messages meanwhile. The window is disabled for that time; the
// control that had the focus gets it back when it is still enabled. A
// WM_QUIT met meanwhile is posted again afterwards; an exception of the work
// is thrown again here. When no thread can be made, the work runs on the
// calling thread.
void RunWhileAnswering(HWND window, const std::function<void()>& work);

// Whether work of RunWhileAnswering runs for this thread's windows. The
// session's end waits for it: a window answers WM_QUERYENDSESSION with
// FALSE meanwhile, and WM_ENDSESSION returns only once the work has ended,
// since the system may end the process at that return and the engine's
// removal, restore or delete would be left half done without a word.
bool AnsweringWorkRuns();
// Returns once no work of RunWhileAnswering runs for this thread, handling
// only messages sent meanwhile (the work may send to the window).
void WaitForAnsweringWork();

}  // namespace olvex::ui
