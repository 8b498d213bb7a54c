// The test build's hooks (test_hooks.h).
#include "client/main/app/test_hooks.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/ui/system_seams.h"
#include "client/main/app/gorsewatch5_app.h"
#include "client/main/dialogs/sound_options_dialog.h"
#include "client/main/exclusions/folder_chooser.h"
#include "client/main/schedule/fake_scan_scheduler.h"
#include "client/main/schedule/schedule_dialog.h"
#include "client/main/schedule/task_scan_scheduler.h"

namespace olvex {
namespace {

// Registered in the constructor for the hidden popup through which the tests send their messages
// to the hooks.
constexpr wchar_t kHookWindowClass[] = L"Gorsewatch5TestHooks";

// Lines appended to a file; from any thread.
class LineRecorder {
  public:
    // Only the path is kept; nothing is opened until the first Append, so a recorder that never
    // gets a line never makes its file.
    explicit LineRecorder(std::wstring path) : path_(std::move(path)) {}
    // The file is opened anew for each line in append mode, so each line lands at the current end,
    // and binary mode writes "\r\n" as exactly those two bytes; returns false when the open or the
    // write failed.
    bool Append(const std::wstring& line) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::ofstream out(ToAnsi(path_), std::ios::app | std::ios::binary);
        out << ToAnsi(line) << "\r\n";
        return static_cast<bool>(out);
    }

  private:
    std::wstring path_;
    // Mutable so the const Append can lock it; it serialises only the appends made through this
    // one recorder.
    mutable std::mutex mutex_;
};

// Sounds written to a file instead of played.
class SoundRecorder final : public ui::SoundPlayer {
  public:
    explicit SoundRecorder(std::wstring path) : lines_(std::move(path)) {}
    // The play's result is the append's, so a log that cannot be written reads to the caller as a
    // sound that did not play.
    bool PlayFile(const std::wstring& file) const override { return lines_.Append(file); }

  private:
    LineRecorder lines_;
};

// Shell opens written to a file instead of done.
class ShellRecorder final : public ui::ShellOpener {
  public:
    explicit ShellRecorder(std::wstring path) : lines_(std::move(path)) {}
    // The owner window is ignored; only the target is logged, one per line.
    bool Open(HWND, const std::wstring& target) const override { return lines_.Append(target); }

  private:
    LineRecorder lines_;
};

// The answer a test left in a file: nullopt while the file does not exist,
// else its first line (empty for an empty file).
std::optional<std::string> ChoiceFromFile(const std::wstring& path) {
    // A file that cannot be opened counts as absent, the same as one that does not exist.
    std::ifstream in(ToAnsi(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    // A file written with CRLF endings gives the same answer as one with LF: "abc\r" becomes
    // "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Add File/Folder's browser answered from a file.
class FolderChoiceFromFile final : public FolderChooser {
  public:
    explicit FolderChoiceFromFile(std::wstring path) : path_(std::move(path)) {}
    FolderChoice Choose(HWND owner, const std::wstring& title) const override {
        // The file is read at each call, so a test can change the answer between two browses.
        const auto line = ChoiceFromFile(path_);
        if (!line)
            return SystemFolderChooser().Choose(owner, title);
        // An empty first line gives a default FolderChoice, "?" a chosen folder with an empty
        // path, and any other line that line as the path.
        if (line->empty())
            return {};
        return {.chosen = true, .path = *line == "?" ? std::string() : *line};
    }

  private:
    std::wstring path_;
};

// The Save As dialog answered from a file.
class SaveChoiceFromFile final : public ui::SaveFileChooser {
  public:
    explicit SaveChoiceFromFile(std::wstring path) : path_(std::move(path)) {}
    std::optional<std::wstring> Choose(HWND owner,
                                       const ui::SaveFileRequest& request) const override {
        // As for the folder browser: no file shows the system Save As dialog, an empty line
        // answers nullopt, and any other line is the chosen name, widened from ANSI.
        const auto line = ChoiceFromFile(path_);
        if (!line)
            return ui::SystemSaveFileChooser().Choose(owner, request);
        if (line->empty())
            return std::nullopt;
        return FromAnsi(*line);
    }

  private:
    std::wstring path_;
};

// Returns an empty string when the variable is unset or empty; for a value "ab" the first call
// gives 3, counting the terminating null, the second copies 2 characters, and the resize drops the
// null.
std::wstring Environment(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0)
        return {};
    std::wstring value(length, L'\0');
    const DWORD copied = GetEnvironmentVariableW(name, value.data(), length);
    value.resize(copied);
    return value;
}

BOOL CALLBACK CloseThreadDialog(HWND window, LPARAM) {
    // Posted rather than sent, so the enumerating thread does not block on the worker; returning
    // TRUE goes on to every top-level window of that thread.
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

}  // namespace

class TestHooks {
  public:
    // Each hook is installed only when its environment variable is set and not empty; otherwise
    // the program keeps its own behaviour.
    explicit TestHooks(CGorsewatch5App& app) : app_(app) {
        const std::wstring sound_log = Environment(kTestSoundLogVariable);
        if (!sound_log.empty()) {
            recorder_ = std::make_unique<SoundRecorder>(sound_log);
            sounds_ = std::make_unique<ui::ScopedSoundPlayer>(*recorder_);
        }
        const std::wstring shell_log = Environment(kTestShellLogVariable);
        if (!shell_log.empty()) {
            shell_recorder_ = std::make_unique<ShellRecorder>(shell_log);
            shell_ = std::make_unique<ui::ScopedShellOpener>(*shell_recorder_);
        }
        const std::wstring folder_choice = Environment(kTestFolderChoiceVariable);
        if (!folder_choice.empty()) {
            folder_chooser_ = std::make_unique<FolderChoiceFromFile>(folder_choice);
            folder_choice_ = std::make_unique<ScopedFolderChooser>(*folder_chooser_);
        }
        const std::wstring save_choice = Environment(kTestSaveChoiceVariable);
        if (!save_choice.empty()) {
            save_chooser_ = std::make_unique<SaveChoiceFromFile>(save_choice);
            save_choice_ = std::make_unique<ui::ScopedSaveFileChooser>(*save_chooser_);
        }
        InstallScheduleSeams();
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = Procedure;
        window_class.hInstance = app.instance();
        window_class.lpszClassName = kHookWindowClass;
        RegisterClassExW(&window_class);
        // Passing this as the creation parameter lets Procedure find the hooks; the popup has no
        // size and no WS_VISIBLE, serving only as the target of the test messages.
        window_ = CreateWindowExW(0, kHookWindowClass, kTestHooksTitle, WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, app.instance(), this);
    }

    ~TestHooks() {
        // With the window gone, no further test message can start a worker during the wait below.
        if (window_ != nullptr)
            DestroyWindow(window_);
        // A dialog still open on a worker is closed, so the worker ends.
        while (running_workers_.load() > 0) {
            std::vector<DWORD> ids;
            {
                const std::lock_guard<std::mutex> lock(worker_ids_mutex_);
                // Copied under the lock so the enumeration runs without holding it while workers
                // may still push their ids.
                ids = worker_ids_;
            }
            for (const DWORD id : ids)
                EnumThreadWindows(id, CloseThreadDialog, 0);
            Sleep(100);
        }
        // Joined only after every worker has lowered the count, so each join waits just for the
        // thread's own exit.
        for (std::thread& worker : workers_)
            worker.join();
    }

  private:
    // The Schedule dialog's seams: a Task Scheduler call that fails, the
    // picker's clock and the platform the dialog sees.
    void InstallScheduleSeams() {
        // When the variable parses to a fault, the scheduler factory becomes the system one
        // wrapped by the injector that faults_ owns.
        const auto fault = ParseSchedulerFault(ToAnsi(Environment(kTestSchedulerFaultVariable)));
        if (fault) {
            faults_ = std::make_unique<FaultInjector>(*fault);
            SetScanSchedulerFactory(faults_->Wrap(CreateSystemScanScheduler));
        }
        const std::wstring clock = Environment(kTestClockVariable);
        // Passes true for exactly "24" and false for any other non-empty value.
        if (!clock.empty())
            CScheduleDlg::OverrideClock(clock == L"24");
        const std::wstring platform = Environment(kTestSchedulePlatformVariable);
        if (!platform.empty())
            CScheduleDlg::OverridePlatform(std::wcstoul(platform.c_str(), nullptr, 10));
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // WM_NCCREATE carries the this pointer given to CreateWindowExW; messages arriving before
        // it find no pointer and go to DefWindowProcW.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* hooks = reinterpret_cast<TestHooks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (hooks != nullptr) {
            // The wparam is the sound kind, and a non-zero lparam asks for a worker thread.
            if (message == kTestShowMessage) {
                hooks->ShowTestMessage(static_cast<int>(wparam), lparam != 0);
                return 0;
            }
            if (message == kTestOpenSoundOptions) {
                // The dialog runs modally inside this procedure, which returns only once it
                // closes.
                CSoundOptionsDlg(hooks->app_.settings(), hooks->app_.facts().limited_rights)
                    .RunModal();
                return 0;
            }
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void ShowTestMessage(int sound_kind, bool on_worker) {
        // For kind 2 on a worker the text is "Test message of sound kind 2 from a worker thread".
        const std::wstring text = L"Test message of sound kind " + std::to_wstring(sound_kind) +
                                  (on_worker ? L" from a worker thread" : L"");
        if (!on_worker) {
            app_.ShowMessageText(text, sound_kind);
            return;
        }
        CGorsewatch5App* app = &app_;
        // Counted before the thread starts, so the destructor cannot see zero while a worker is
        // yet to run.
        ++running_workers_;
        workers_.emplace_back([this, app, text, sound_kind] {
            {
                const std::lock_guard<std::mutex> lock(worker_ids_mutex_);
                worker_ids_.push_back(GetCurrentThreadId());
            }
            app->ShowMessageText(text, sound_kind);
            --running_workers_;
        });
    }

    CGorsewatch5App& app_;
    std::unique_ptr<FaultInjector> faults_;
    std::unique_ptr<SoundRecorder> recorder_;
    // Each scoped member is declared after the object it is given, so, members being destroyed in
    // reverse order, it goes first.
    std::unique_ptr<ui::ScopedSoundPlayer> sounds_;
    std::unique_ptr<ShellRecorder> shell_recorder_;
    std::unique_ptr<ui::ScopedShellOpener> shell_;
    std::unique_ptr<FolderChoiceFromFile> folder_chooser_;
    std::unique_ptr<ScopedFolderChooser> folder_choice_;
    std::unique_ptr<SaveChoiceFromFile> save_chooser_;
    std::unique_ptr<ui::ScopedSaveFileChooser> save_choice_;
    HWND window_ = nullptr;
    // Added to in ShowTestMessage on the window's thread and joined by the destructor once the
    // window is gone.
    std::vector<std::thread> workers_;
    std::atomic<int> running_workers_{0};
    std::mutex worker_ids_mutex_;
    // Filled by the workers themselves; the destructor reads it to find their dialogs.
    std::vector<DWORD> worker_ids_;
};

// Defined here, where TestHooks is complete, so the header's unique_ptr can name the type without
// its definition.
void TestHooksDeleter::operator()(TestHooks* hooks) const {
    delete hooks;
}

TestHooksHandle InstallTestHooks(CGorsewatch5App& app) {
    return TestHooksHandle(new TestHooks(app));
}

}  // namespace olvex
