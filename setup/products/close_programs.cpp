/*
 * Closes other programs before setup replaces their files, chiefly the antivirus programs of this
 * and earlier editions. Free functions find a top-level window by class and title, send it a
 * message and poll until it goes, wait for a named mutex to be let go, read HKLM Run values and
 * stop a service. ProductAV::CloseRunningPrograms builds an AntivirusCloser from the product id
 * and files folder, calls its steps in the fixed order of kClosingSteps, and then asks it which
 * programs still run. The steps share only the window names the closer fixes when it is built.
 */
#include "setup/products/close_programs.h"

#include <string>
#include <vector>

#include "client/common/named_mutex.h"
#include "setup/core/setup_results.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "setup/products/antivirus_rules.h"
#include "setup/products/product_av.h"
#include "setup/products/product_support.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// A request that gets no answer in 5000 ms is given up; with 5 tries and the 3-second wait after
// each, CloseWindowByTitle can spend about 5 × (5 + 3) = 40 seconds on a window that never answers
// and never goes.
constexpr UINT kRequestTimeoutMs = 5000;
constexpr uint32_t kWaitAfterRequestSeconds = 3;
// Waits of this many seconds or more poll every 250 ms instead of 100 ms.
constexpr uint32_t kLongWaitSeconds = 16;

constexpr DWORD kMutexLookAccess = SYNCHRONIZE | READ_CONTROL;  // 0x120000
// Upper limit handed to ReadRegistryString for a Run value's text.
constexpr DWORD kRunValueBytes = 520;
// StopServiceBriefly looks 10 ms after the stop request, then up to 5 more times 100 ms apart:
// about 10 + 5 × 100 = 510 ms before it stops waiting.
constexpr uint32_t kServiceFirstLookMs = 10;
constexpr int kServicePolls = 5;
constexpr uint32_t kServicePollMs = 100;

}  // namespace

// The views are copied into strings so that terminated text can be passed; an empty class or title
// becomes null, which FindWindowW treats as matching any.
HWND FindWindowByClassAndTitle(std::u16string_view window_class, std::u16string_view title) {
    const std::u16string class_text(window_class);
    const std::u16string title_text(title);
    return FindWindowW(class_text.empty() ? nullptr : W(class_text),
                       title_text.empty() ? nullptr : W(title_text));
}

void WaitForMutexRelease(std::u16string_view name, uint32_t timeout_ms) {
    const std::u16string text(name);
    // Opened with only the rights needed to wait on it.
    const win::UniqueHandle mutex(OpenMutexW(kMutexLookAccess, FALSE, W(text)));
    // A mutex that cannot be opened, including one that does not exist, ends the wait at once.
    if (!mutex) {
        return;
    }
    // Ownership comes only when the holder has let go or ended (WAIT_ABANDONED); on a timeout the
    // mutex was never taken and is not released.
    const DWORD waited = WaitForSingleObject(mutex.get(), timeout_ms);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        // Taken only to see it free: given back at once.
        ReleaseMutex(mutex.get());
    }
}

bool RunValueCounts(std::u16string_view name) {
    const auto value = util::ReadRegistryString(HKEY_LOCAL_MACHINE, kRunKey, name, kRunValueBytes);
    // A value that exists but is empty counts like a missing or unreadable one.
    return value && !value->empty();
}

void StopServiceBriefly(std::u16string_view name) {
    const win::UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    // Without a connection to the service manager nothing is stopped.
    if (!manager) {
        return;
    }
    const std::u16string text(name);
    const win::UniqueService service(
        OpenServiceW(manager.get(), W(text), SERVICE_STOP | SERVICE_QUERY_STATUS));
    // A service that cannot be opened with stop and query rights is left alone.
    if (service) {
        SERVICE_STATUS status{};
        // The status starts zeroed, so if nothing is written into it the state is not
        // SERVICE_STOPPED and the polls below still run.
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        if (status.dwCurrentState != SERVICE_STOPPED) {
            util::SleepMilliseconds(kServiceFirstLookMs);
            QueryServiceStatus(service.get(), &status);
            // Ends at the first poll that reports SERVICE_STOPPED; a service still stopping after
            // the last poll is not waited for further.
            for (int poll = 0; poll < kServicePolls && status.dwCurrentState != SERVICE_STOPPED;
                 ++poll) {
                util::SleepMilliseconds(kServicePollMs);
                QueryServiceStatus(service.get(), &status);
            }
        }
    }
}

HWND CloseWindowByTitle(std::u16string_view window_class, std::u16string_view title, UINT message,
                        int tries) {
    // Found once before the loop; each pass sends the message and then takes what
    // WaitWhileWindowExists reports, so the loop ends as soon as the window is gone.
    HWND window = FindWindowByClassAndTitle(window_class, title);
    for (int i = 0; i < tries && window; ++i) {
        DWORD_PTR answer = 0;
        // SMTO_ABORTIFHUNG returns at once for a window the system treats as hung, and the timeout
        // bounds a slow one; the answer itself is not used.
        SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, kRequestTimeoutMs, &answer);
        window = WaitWhileWindowExists(kWaitAfterRequestSeconds, window_class, title);
    }
    return window;
}

HWND WaitWhileWindowExists(uint32_t seconds, std::u16string_view window_class,
                           std::u16string_view title) {
    // Example: 3 seconds polls every 100 ms, about 30 looks; 16 seconds polls every 250 ms, about
    // 64 looks.
    const uint32_t interval = seconds >= kLongWaitSeconds ? 250 : 100;
    const uint64_t start = util::ClockMilliseconds();
    for (;;) {
        const HWND window = FindWindowByClassAndTitle(window_class, title);
        if (!window) {
            return nullptr;
        }
        // With 0 seconds this test never holds, so only the window's going ends the loop.
        if (seconds != 0 && util::ClockMilliseconds() - start >= uint64_t{seconds} * 1000) {
            return window;
        }
        util::SleepMilliseconds(interval);
    }
}

void RunAndWait(std::u16string_view command) {
    util::StartProcess(command, {});
}

namespace {

namespace av = antivirus;

constexpr UINT kCloseRequest = 1124;  // the antivirus programs' own request
constexpr uint32_t kPassMs = 1000;
constexpr uint32_t kAfterCloseMs = 1500;
// Pause after a mutex has been let go, before the next step looks again.
constexpr uint32_t kAfterMutexMs = 500;
constexpr uint32_t kMutexWaitMs = 10000;
// 600000 ms: the update program's mutex is waited for up to 10 minutes.
constexpr uint32_t kUpdateMutexWaitMs = 600000;
// Budgets for WaitForStartUp: the tray's budget is cut by the passes start-up used, and the
// remover's by the passes the tray used.
constexpr int kStartUpPasses = 6;
constexpr int kTrayPasses = 8;
constexpr int kRemoverPasses = 10;
constexpr int kGonePolls = 10;

// Checks up to `passes` times, kPassMs apart (no pause after the last),
// until the condition holds; the passes used.
template <class Condition>
int PollUntil(int passes, Condition condition) {
    // Example: 3 passes with a condition never true make 3 checks and 2 pauses and return 3; a
    // condition true at once returns 1 with no pause; 0 or fewer passes return 0 without checking.
    int used = 0;
    while (used < passes) {
        ++used;
        if (condition()) {
            break;
        }
        if (used < passes) {
            util::SleepMilliseconds(kPassMs);
        }
    }
    return used;
}

// The installed package's main window: its product DLL's strings.
av::WindowName PackageWindow(std::u16string_view files) {
    std::u16string window_class;
    std::u16string title;
    if (!files.empty()) {
        // The class and title are read from a fixed DLL in the files folder, at most
        // kPackageStringChars each; with no files folder both stay empty and are handed on as
        // such.
        const std::u16string path = std::u16string(files) + u"\\xjvprod.dll";
        window_class =
            LoadDataDllString(path, product_string::kWindowClass, av::kPackageStringChars);
        title = LoadDataDllString(path, product_string::kWindowTitle, av::kPackageStringChars);
    }
    return av::PackageMainWindow(window_class, title);
}

// Asks the window twice over: its own request, then WM_DESTROY.
void CloseTwice(std::u16string_view window_class, std::u16string_view title, UINT first,
                int tries) {
    // If the first call closes the window, the second finds none and sends nothing.
    CloseWindowByTitle(window_class, title, first, tries);
    CloseWindowByTitle(window_class, title, WM_DESTROY, tries);
}

bool DialogExists(std::u16string_view title) {
    // Looks only among windows of the antivirus dialog class.
    return FindWindowByClassAndTitle(av::kDialogClass, title) != nullptr;
}

// The antivirus programs of the installed and the earlier editions, closed
// step by step: what one step finds running decides what the next waits
// for.
class AntivirusCloser {
  public:
    // Members are built in declaration order, so files_ is set before PackageWindow reads it;
    // main_windows_ is declared last and filled in the body.
    AntivirusCloser(uint32_t id, std::u16string files)
        : id_(id),
          files_(std::move(files)),
          dialogs_(av::DialogsForEdition(id)),
          edition_(av::EditionMainWindow(id)),
          first_generation_(av::FirstGenerationWindows(util::GetWindowsShortName())),
          package_(PackageWindow(files_)) {
        // Order: first-generation windows, then the edition's window when the id has one, then the
        // package's; StartUpPass looks at them in this order.
        main_windows_ = first_generation_;
        if (edition_) {
            main_windows_.push_back(*edition_);
        }
        main_windows_.push_back(package_);
    }

    // 1. Programs that start with Windows may not have opened their windows
    // yet: close the main windows while they start, then wait for the tray
    // and the remover to come up so that they can be told to end.
    void WaitForStartUp() {
        // Example: if start-up uses all 6 passes the tray gets 8 − 6 = 2, and if the tray then
        // uses both, the remover gets 10 − 2 = 8.
        int start_up_passes = 0;
        // Each wait runs only when its program is set to start with Windows.
        if (RunValueCounts(av::kStartUpRunValue)) {
            start_up_passes = PollUntil(kStartUpPasses, [&] { return StartUpPass(); });
        }
        int tray_passes = 0;
        if (RunValueCounts(av::kTrayRunValues[0]) || RunValueCounts(av::kTrayRunValues[1])) {
            tray_passes = PollUntil(kTrayPasses - start_up_passes, [&] { return StatusExists(); });
        }
        if (RunValueCounts(av::kRemoverRunValue)) {
            PollUntil(kRemoverPasses - tray_passes,
                      [] { return NamedMutexExists(av::kRemoverMutex); });
        }
    }
    // 2. The message program, and the resident protection's service.
    void EndMessageProgram() {
        // Run even when nothing is seen running; Run does nothing without a files folder.
        Run(u"NimMsg.exe", u"-k");
        // The resident service is stopped only on NT and only while its mutex exists.
        if (util::IsWinNT() && NamedMutexExists(av::kResidentMutex)) {
            StopServiceBriefly(av::kResidentService);
        }
    }
    // 3. The e-mail and the script scanners.
    void EndScanners() {
        Run(u"Hoplin.exe", u"-k");
        Run(u"BrelScanner.exe", u"-k");
    }
    // 4. The tray ends by its own command before its window is asked.
    void EndTray() {
        // Without the tray's mutex or status dialog the tray counts as not running and none of its
        // commands are run.
        if (!StatusExists()) {
            return;
        }
        Run(u"NimTray.exe", u"/exit");
        Run(u"xjvtray.exe", u"/exit");
        if (dialogs_) {
            CloseTwice(av::kDialogClass, dialogs_->status, kCloseRequest, 5);
        }
        // The lambda lets WaitForEnd poll the status itself when the mutex is already gone.
        WaitForEnd(av::kTrayMutex, [&] { return StatusExists(); });
    }
    // 5. The remover.
    void EndRemover() {
        if (NamedMutexExists(av::kRemoverMutex)) {
            Run(u"XJVRid.exe", u"-k");
            WaitForEnd(av::kRemoverMutex, [] { return NamedMutexExists(av::kRemoverMutex); });
        }
    }
    // 6. The update program: its error box first, or it would wait for it.
    void EndUpdateProgram() {
        // Closed before the mutex is looked at, with an empty class so that only the title is
        // compared.
        CloseWindowByTitle(u"", av::kUpdateErrorTitle, WM_CLOSE, 5);
        if (NamedMutexExists(av::kUpdateMutex)) {
            Run(u"AutoDown.exe", u"/exit");
            CloseWindowByTitle(u"", av::kUpdateConnectionErrorTitle, WM_CLOSE, 5);
            // Up to 10 minutes, then the settling pause.
            WaitForMutexRelease(av::kUpdateMutex, kUpdateMutexWaitMs);
            util::SleepMilliseconds(kAfterMutexMs);
        }
    }
    // 7. The scanner's progress meter, 8. the main windows.
    void CloseMainWindows() {
        if (dialogs_) {
            CloseTwice(av::kDialogClass, dialogs_->progress_meter, kCloseRequest, 10);
        }
        // The package window gets WM_DESTROY only, with no close request first.
        CloseWindowByTitle(package_.window_class, package_.title, WM_DESTROY, 10);
        if (edition_) {
            CloseTwice(edition_->window_class, edition_->title, kCloseRequest, 10);
        }
        // The same test guards these windows' report in ReportStillRunning.
        if (av::ClosesFirstGeneration(id_)) {
            for (const av::WindowName& window : first_generation_) {
                CloseTwice(window.window_class, window.title, kCloseRequest, 10);
            }
        }
    }
    // 9. Whatever still runs is named, and setup cannot go on.
    uint32_t ReportStillRunning() {
        // 0 when nothing runs; each program still found is reported on its own, and any one of
        // them makes the result kResultStillRunning.
        uint32_t result = 0;
        const auto still = [&](bool running, std::u16string_view program) {
            if (running) {
                ReportProductMessage(msg::kStillRunning, program, 3, 3, kResultStillRunning);
                result = kResultStillRunning;
            }
        };
        still(StatusExists(), u"xjvtray.exe");
        still(NamedMutexExists(av::kRemoverMutex), u"xjvrid.exe");
        // The progress meter and the package window report under one program name, so that name
        // can be reported twice.
        still(dialogs_ && DialogExists(dialogs_->progress_meter), u"xjv.exe");
        still(Exists(package_), u"xjv.exe");
        still(edition_ && Exists(*edition_), u"nim32.exe");
        if (av::ClosesFirstGeneration(id_)) {
            for (const av::WindowName& window : first_generation_) {
                still(Exists(window), u"nim32.exe (Generation 1");
            }
        }
        still(NamedMutexExists(av::kUpdateMutex), u"autodown.exe");
        return result;
    }

  private:
    static bool Exists(const av::WindowName& window) {
        return FindWindowByClassAndTitle(window.window_class, window.title) != nullptr;
    }
    // The tray counts as running while its mutex exists or, for an edition with dialogs, while its
    // status dialog is shown.
    bool StatusExists() const {
        return NamedMutexExists(av::kTrayMutex) || (dialogs_ && DialogExists(dialogs_->status));
    }
    // One pass while the programs start: true once they are up.
    bool StartUpPass() {
        for (const av::WindowName& window : main_windows_) {
            // Looked for under the dialog class by title alone, not under the window's own class.
            if (DialogExists(window.title)) {
                CloseTwice(av::kDialogClass, window.title, kCloseRequest, 3);
                util::SleepMilliseconds(kAfterCloseMs);
            }
        }
        if (dialogs_ && DialogExists(dialogs_->out_of_date)) {
            CloseWindowByTitle(av::kDialogClass, dialogs_->out_of_date, WM_CLOSE, 5);
            util::SleepMilliseconds(kAfterCloseMs);
        }
        if (dialogs_ && DialogExists(dialogs_->progress_meter)) {
            return true;
        }
        for (const av::WindowName& window : main_windows_) {
            if (Exists(window)) {
                return true;
            }
        }
        return false;
    }
    void Run(std::u16string_view program, std::u16string_view arguments) {
        // With no files folder no program is started.
        if (files_.empty()) {
            return;
        }
        // When BuildCommandLine yields no command within twice kMaxPath, nothing is run.
        if (const auto command =
                util::BuildCommandLine(files_, program, arguments, util::kMaxPath * 2)) {
            RunAndWait(*command);
        }
    }
    // Waits for a program to let go of its mutex, or for its sign to go.
    template <class StillThere>
    void WaitForEnd(std::u16string_view mutex, StillThere still_there) {
        // Example: mutex present, up to 10 s for it and then 0.5 s; mutex absent, up to 10 checks
        // 1 s apart, about 9 s, until still_there is false.
        if (NamedMutexExists(mutex)) {
            WaitForMutexRelease(mutex, kMutexWaitMs);
            util::SleepMilliseconds(kAfterMutexMs);
        } else {
            PollUntil(kGonePolls, [&] { return !still_there(); });
        }
    }

    // The product id: picks the dialogs, the edition's window and whether first-generation windows
    // are closed.
    const uint32_t id_;
    const std::u16string files_;
    const std::optional<av::EditionDialogs> dialogs_;
    const std::optional<av::WindowName> edition_;
    const std::vector<av::WindowName> first_generation_;
    const av::WindowName package_;
    // The only mutable member, filled once in the constructor and read by each StartUpPass.
    std::vector<av::WindowName> main_windows_;
};

// The closing sequence, in order.
constexpr void (AntivirusCloser::*kClosingSteps[])() = {
    &AntivirusCloser::WaitForStartUp,   &AntivirusCloser::EndMessageProgram,
    &AntivirusCloser::EndScanners,      &AntivirusCloser::EndTray,
    &AntivirusCloser::EndRemover,       &AntivirusCloser::EndUpdateProgram,
    &AntivirusCloser::CloseMainWindows,
};

}  // namespace

uint32_t ProductAV::CloseRunningPrograms() {
    AntivirusCloser closer(GetAntivirusProductId(), FilesFolder());
    // Every step runs in kClosingSteps order whatever earlier steps found; the report is taken
    // only after the last.
    for (const auto step : kClosingSteps) {
        (closer.*step)();
    }
    return closer.ReportStillRunning();
}

}  // namespace olvex::setup
