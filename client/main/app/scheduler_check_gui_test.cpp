// Gorsewatch5.exe under Wine where the Task Scheduler cannot be started: the
// "Schedule" service disabled. The check runs once the window shows, so its
// message comes over the shown window, and the scan page then offers no
// scheduling. A test program of its own: Wine's "Schedule" service, once
// started by any start of the program, cannot be stopped again.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "client/common/program_names.h"
#include "client/main/scan/scan_page_ids.h"
#include "client/main/shared/main_test_support.h"
#include "client/main/shared/start_up_rules.h"
#include "win/unique.h"

namespace olvex::testing {
namespace {

// The "Schedule" service disabled while this lives, as on a machine where the
// Task Scheduler cannot be started; its start type is put back when this
// goes.
class ScheduleServiceDisabled {
  public:
    ScheduleServiceDisabled() {
        const win::UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (manager)
            service_.reset(OpenServiceW(manager.get(), L"Schedule",
                                        SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG));
        DWORD size = 0;
        QueryServiceConfigW(service_.get(), nullptr, 0, &size);
        std::vector<BYTE> config(size == 0 ? 1 : size);
        auto* const read = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(config.data());
        if (!service_ || !QueryServiceConfigW(service_.get(), read, size, &size))
            return;
        start_type_ = read->dwStartType;
        applied_ = ChangeServiceConfigW(service_.get(), SERVICE_NO_CHANGE, SERVICE_DISABLED,
                                        SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr) != FALSE;
    }
    ~ScheduleServiceDisabled() {
        if (applied_)
            ChangeServiceConfigW(service_.get(), SERVICE_NO_CHANGE, start_type_, SERVICE_NO_CHANGE,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ScheduleServiceDisabled(const ScheduleServiceDisabled&) = delete;
    ScheduleServiceDisabled& operator=(const ScheduleServiceDisabled&) = delete;

    bool applied() const { return applied_; }

  private:
    win::UniqueService service_;
    DWORD start_type_ = SERVICE_DEMAND_START;
    bool applied_ = false;
};

TEST(SchedulerCheckTest, ASchedulerThatCannotStartIsToldOverTheShownWindow) {
    ASSERT_EQ(ServiceState(L"Schedule"), static_cast<DWORD>(SERVICE_STOPPED))
        << "as a new prefix has it";
    const ScheduleServiceDisabled disabled;
    ASSERT_TRUE(disabled.applied());
    TestInstall install;
    Gorsewatch5Process program;
    ASSERT_TRUE(program.Start(install));

    const HWND message = program.WaitForMessageDialog();
    ASSERT_NE(message, nullptr);
    // The window with its title shows under the message: the check came after it.
    const HWND frame = FindShownWindow(kMainTitle, program.id(), 0);
    ASSERT_NE(frame, nullptr) << "the message came before the window";
    ScreenshotWhenDrawn(message, "scheduler-message");
    gui::SaveScreenshot(nullptr, "scheduler-message-over-window");
    EXPECT_EQ(program.AnswerMessage(),
              L"You will not be able to schedule scans as the Windows Task Scheduler was not "
              L"running and could not be started. Please ensure that it is correctly installed.");
    ASSERT_EQ(program.WaitForMainWindow(), frame);
    ASSERT_TRUE(program.WaitUntilIdle()) << "a second message";

    gui::SendWindowMessage(frame, names::kShowPageMessage, kScanPage, 0);
    ASSERT_TRUE(
        gui::WaitUntil([&] { return program.PageControl(IDC_SCAN_SCHEDULE) != nullptr; }, 5000));
    EXPECT_FALSE(IsWindowEnabled(program.PageControl(IDC_SCAN_SCHEDULE)));
    ScreenshotWhenDrawn(frame, "scan-page-without-scheduling");
    EXPECT_EQ(ServiceState(L"Schedule"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(program.Close());
}

}  // namespace
}  // namespace olvex::testing
