/*
 * The constructor registers the main window's message handlers. The page message switches the
 * shell's view, while the come-to-front message and both configuration messages raise the window.
 * ListenForScans adds the scan handling last.
 */
#include "client/main/app/main_frame.h"

#include "client/common/program_names.h"
#include "client/main/shared/start_up_rules.h"

namespace olvex {

CMainFrame::CMainFrame(const ProgramServices& services) : services_(services) {
    OnMessage(names::kShowPageMessage, [this](WPARAM page, LPARAM) {
        // Numbers outside the pages, such as 0 or 4, leave the view as it is.
        if (IsPageNumber(static_cast<int>(page)))
            services_.shell.SwitchView(static_cast<int>(page));
        return LRESULT{0};
    });
    OnMessage(names::kComeToFrontMessage, [this](WPARAM, LPARAM) {
        ComeToFront();
        return LRESULT{0};
    });
    const auto show_configuration = [this](WPARAM, LPARAM) {
        services_.shell.SwitchView(kConfigurationPage);
        ComeToFront();
        return LRESULT{0};
    };
    OnMessage(names::kShowConfigurationMessage, show_configuration);
    OnMessage(names::kShowConfigurationMessage2, show_configuration);
    ListenForScans();
}

void CMainFrame::ComeToFront() const {
    // Before the window is made, or after it is gone, nothing happens.
    if (!exists())
        return;
    ShowWindow(handle(), SW_SHOWNORMAL);
    SetForegroundWindow(handle());
    SetFocus(handle());
}

}  // namespace olvex
