// `CMainFrame`, the main window: a fixed-size frame without menu, toolbar or
// status bar whose client area shows one of the three pages. Its title is how
// the product's other programs and a second start of this one find it; they
// send it the messages of program_names.h:
//
//   show page (wParam 1 to 3)  show that page (any other number changes nothing)
//   come to the front          restored when minimised
//   show configuration (both)  show the configuration page and come to the front
//   start scan                 run a standard scan (main_frame_scan.cpp)
#pragma once

#include <windows.h>

#include "client/common/ui/frame_window.h"
#include "client/main/shared/program_services.h"

namespace olvex {

// The window class of the main window.
inline constexpr wchar_t kMainFrameClass[] = L"Gorsewatch5MainFrame";

class CMainFrame : public ui::FrameWindow {
  public:
    // The services are borrowed for the window's life.
    explicit CMainFrame(const ProgramServices& services);

    // Shows the window normally, makes it the foreground window and gives it
    // the focus.
    void ComeToFront() const;

  private:
    // Message 1027 and closing the window during a scan.
    void ListenForScans();

    const ProgramServices& services_;
};

}  // namespace olvex
