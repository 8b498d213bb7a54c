/*
 * Thin wrappers through which the protection program reaches the main program: its window is found
 * by a title loaded from the resources, named mutexes tell whether a scan, clean or scan window is
 * open, and requests are posted to that window or the program is started.
 */
#include "client/protect/main_program.h"

#include "client/common/named_mutex.h"
#include "client/common/program_launcher.h"
#include "client/common/program_names.h"
#include "client/common/ui/drawing.h"
#include "client/protect/wakenor_resources.h"

namespace olvex::protect {

HWND FindMainProgramWindow() {
    // A title that fails to load gives null rather than a search for an empty title.
    const std::wstring title = ui::LoadText(IDS_MAIN_WINDOW_TITLE);
    return title.empty() ? nullptr : FindWindowW(nullptr, title.c_str());
}

bool PestActivityRunning() {
    return NamedMutexExists(names::kPestActivityMutex.c_str());
}

bool ForegroundScanRunning() {
    return PestActivityRunning() || NamedMutexExists(names::kScannerWindowMutex.c_str());
}

bool PostStandardScan(HWND main_window) {
    return PostMessageW(main_window, names::kStartScanMessage, static_cast<WPARAM>(-1),
                        names::kRequestCode) != FALSE;
}

bool PostComeToFront(HWND main_window) {
    return PostMessageW(main_window, names::kComeToFrontMessage, 0, 0) != FALSE;
}

bool StartMainProgram(const std::string& install_folder) {
    // The file name is appended directly, so install_folder must already end in a path separator.
    return StartProgram(install_folder + names::kMainProgramFile.c_str()).has_value();
}

}  // namespace olvex::protect
