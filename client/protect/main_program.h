// How the protection program reaches the main program: its window, found by
// its title, is asked to come to the front or to start a standard scan (the
// messages of program_names.h); when it does not run it is started
// from the install folder and its window looked for again. Messages are
// posted: the main program runs a whole modal scan inside its handler, and
// the protection program's thread never waits on it.
#pragma once

#include <windows.h>

#include <string>

namespace olvex::protect {

// The main program's top-level window; null when it does not run.
HWND FindMainProgramWindow();

// Whether a scan or clean runs: the pest-activity mutex exists.
bool PestActivityRunning();

// Whether a foreground scan keeps the background scan away: a scan or clean
// runs, or a scan window is open (the scanner-window mutex exists).
bool ForegroundScanRunning();

bool PostStandardScan(HWND main_window);
bool PostComeToFront(HWND main_window);

// Starts the main program from the install folder without arguments; false when it
// could not be started.
bool StartMainProgram(const std::string& install_folder);

}  // namespace olvex::protect
