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

}  // namespace olvex::ui
