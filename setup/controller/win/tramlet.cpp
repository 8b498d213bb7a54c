/*
 * Runs one setup process from start to end: it reads the options, opens the log and takes the
 * named mutexes that keep an install, an uninstall and cleanups from overlapping, then creates the
 * operation for the chosen mode. The operation runs on a worker thread while the main thread owns
 * a hidden popup window and pumps messages until the worker reports it is finished or its thread
 * ends. The worker and the message loop find the same operation through GetCurrentOperation, and
 * the loop compares messages against g_main_window. The operation is destroyed only after the
 * worker thread has exited. Then the window and any cleanup mutex are let go, the log is closed
 * with the result and, when the operation asks for it, the system restarts.
 */
#include "setup/controller/win/tramlet.h"

#include <atomic>

#include "client/common/named_mutex.h"
#include "setup/controller/setup_operation.h"
#include "setup/controller/win/windows_operation_host.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_process.h"
#include "setup/core/setup_strings.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"
#include "win/unique.h"

namespace olvex::setup {
namespace {

// An install holds the first mutex and an uninstall the second, each until its process ends; a
// cleanup holds the third until RunTramlet releases it.
constexpr wchar_t kInstallMutex[] = L"mutex.Tromb.install";
constexpr wchar_t kUninstallMutex[] = L"mutex.Tromb.uninstall";
constexpr wchar_t kCleanupMutex[] = L"mutex.Tromb.cleanup";
constexpr char16_t kDefaultClass[] = u"WinClass.Tromb";
constexpr WORD kProgramIcon = 110;
// Delay between tries while another process holds the cleanup mutex.
constexpr DWORD kCleanupPollMs = 300;

// Set by RunOperation, checked by the message loop and destroyed by RunTramlet at the end of the
// run.
HWND g_main_window = nullptr;
std::u16string g_class_name;
// The class is registered at most once per process, however many windows are created.
bool g_class_registered = false;

// Creates and owns the mutex; empty when it existed or could not be made.
win::UniqueHandle CreateOwnedMutex(const wchar_t* name) {
    win::UniqueHandle mutex(CreateMutexW(nullptr, TRUE, name));
    // With an initial owner of TRUE, ownership is granted only when this call made the mutex; if
    // another process already has it open, the returned handle does not own it and is closed here.
    // A failed call also yields an empty handle.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        return {};
    }
    return mutex;
}

// Waits while a cleanup runs; a cleanup keeps the mutex it got.
win::UniqueHandle WaitForCleanup(bool keep) {
    // Retries every 300 ms with no limit until no process has the cleanup mutex open, including
    // when creation itself fails.
    for (;;) {
        win::UniqueHandle mutex = CreateOwnedMutex(kCleanupMutex);
        if (mutex) {
            if (keep) {
                return mutex;
            }
            // Without keep, ownership is given back and the handle is closed at once, so the call
            // only makes this run wait for a running cleanup to finish.
            ReleaseMutex(mutex.get());
            return {};
        }
        Sleep(kCleanupPollMs);
    }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Returning 0 refuses the request to end the session.
    if (message == WM_QUERYENDSESSION) {
        // The session may not end while setup runs.
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND CreateMainWindow(int32_t mode) {
    // Install and trust-list modes take the install caption and all other modes the uninstall one,
    // giving a title of the form "<button text>: <window title>".
    const bool installs = mode == kModeInstall || mode == kModeTrustList;
    std::u16string name = util::LoadResourceString(nullptr, product_string::kWindowTitle, 128);
    const std::u16string title =
        util::LoadResourceString(nullptr, installs ? msg::kInstallButton : msg::kUninstallButton,
                                 128) +
        u": " + name;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!g_class_registered) {
        g_class_name = util::LoadResourceString(nullptr, product_string::kWindowClass, 128);
        // If the class-name resource is empty or missing, the built-in default class name is used.
        if (g_class_name.empty()) {
            g_class_name = kDefaultClass;
        }
        WNDCLASSW window_class{};
        window_class.style = CS_VREDRAW | CS_HREDRAW | CS_PARENTDC;
        window_class.lpfnWndProc = &MainWindowProc;
        window_class.hInstance = instance;
        window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIcon));
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        window_class.lpszClassName = W(g_class_name);
        if (!RegisterClassW(&window_class)) {
            return nullptr;
        }
        g_class_registered = true;
    }
    const HWND window =
        CreateWindowExW(0, W(g_class_name), W(title), WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // A WS_POPUP window is created hidden; it is shown, minimized, only for install or uninstall
    // when the logger's display level is 2 or more.
    if (window && (mode == kModeInstall || mode == kModeUninstall) &&
        SetupLogger::Instance().display_level() >= 2) {
        ShowWindow(window, SW_SHOWMINIMIZED);
    }
    return window;
}

DWORD WINAPI OperationThreadProc(void*) {
    SetupOperation* operation = GetCurrentOperation();
    if (!operation) {
        return 0;
    }
    // The phases run in this fixed order on the worker thread, each after the previous one
    // returns.
    operation->Prepare();
    operation->SelectProducts();
    operation->Execute();
    operation->ClearProducts();
    operation->SetFinished();
    // The message is posted both to the window and to the main thread, so the loop sees it even
    // when no window could be made.
    if (operation->window()) {
        PostMessageW(static_cast<HWND>(operation->window()), kOperationFinished, 0, 0);
    }
    if (operation->main_thread_id() != 0) {
        PostThreadMessageW(operation->main_thread_id(), kOperationFinished, 0, 0);
    }
    return 0;
}

win::UniqueHandle RunOperation(int32_t mode, const OperationContext& context) {
    // When the mode has no operation, an empty handle is returned and RunMessageLoop just reads
    // the exit code.
    SetupOperation* operation = CreateOperation(mode, context);
    if (!operation) {
        return {};
    }
    g_main_window = CreateMainWindow(mode);
    operation->SetWindow(g_main_window);
    SetupLogger::Instance().SetWindow(g_main_window);
    operation->SetMainThreadId(GetCurrentThreadId());
    // The thread takes no argument; it finds the operation through GetCurrentOperation.
    win::UniqueHandle thread(CreateThread(nullptr, 0, &OperationThreadProc, nullptr, 0, nullptr));
    if (!thread) {
        // If no thread can be started, the operation runs here on the main thread, and the empty
        // handle tells the loop there is nothing to wait for.
        OperationThreadProc(nullptr);
    }
    return thread;
}

// The result is 0 when there is no current operation.
uint32_t CurrentExitCode() {
    const SetupOperation* operation = GetCurrentOperation();
    return operation ? operation->ExitCode() : 0;
}

uint32_t RunMessageLoop(HANDLE thread) {
    if (!thread) {
        return CurrentExitCode();
    }
    const SetupOperation* operation = GetCurrentOperation();
    MSG message;
    // Makes sure this thread has a message queue before the worker runs far enough to post
    // kOperationFinished to it.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    bool done = false;
    while (!done) {
        while (!done && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The loop stops on WM_QUIT for the main window, on the worker's finished message, or
            // once the operation's finished flag is set.
            if ((message.message == WM_QUIT && message.hwnd == g_main_window) ||
                message.message == kOperationFinished || operation->finished()) {
                done = true;
                break;
            }
            // End-session queries for other windows are dropped; the main window's query reaches
            // MainWindowProc, which refuses it.
            if (message.message == WM_QUERYENDSESSION && message.hwnd != g_main_window) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done || operation->finished()) {
            break;
        }
        // Wakes on new input or when the worker thread ends; the thread ending stops the loop even
        // if its finished message was never seen.
        const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            break;
        }
    }
    // The worker may still be leaving its last slot: the operation is
    // freed only once its thread has ended.
    WaitForSingleObject(thread, INFINITE);
    return CurrentExitCode();
}

}  // namespace

// held is cleared first, so it holds a mutex only after a cleanup-mode call. For example, a second
// install finds the install mutex already made, so CreateOwnedMutex returns empty and the call
// returns kResultOtherSetupRuns.
uint32_t AcquireModeMutex(int32_t mode, win::UniqueHandle& held) {
    held.reset();
    switch (mode) {
        case kModeInstall:
        case kModeUninstall: {
            const bool install = mode == kModeInstall;
            // Probed by opening it, never by creating it: a moment's ownership
            // would turn another setup away.
            if (NamedMutexExists(U(install ? kUninstallMutex : kInstallMutex))) {
                return kResultOtherSetupRuns;
            }
            win::UniqueHandle mode_mutex =
                CreateOwnedMutex(install ? kInstallMutex : kUninstallMutex);
            if (!mode_mutex) {
                return kResultOtherSetupRuns;
            }
            // Held until the process ends: the system lets it go then.
            mode_mutex.release();
            // Once its own mutex is held, the run waits for any running cleanup but does not keep
            // the cleanup mutex.
            WaitForCleanup(false);
            return 0;
        }
        case kModeCleanup:
            held = WaitForCleanup(true);
            return 0;
        default:
            // Modes other than install, uninstall and cleanup take no mutex of their own and only
            // wait for a running cleanup.
            WaitForCleanup(false);
            return 0;
    }
}

int RunTramlet(ProductFactory& products) {
    SetupLogger& logger = SetupLogger::Instance();
    SetupOptions& options = SetupOptions::Instance();
    // The options are parsed before the log is opened because the mode decides Open's second
    // argument.
    ParseProcessCommandLine(options, logger);
    logger.Open(u"C:\\trombolog.txt", options.mode == kModeInstall);
    options.ReportRefusedArguments(logger);

    // The factory is registered before any operation can be created.
    SetProductFactory(&products);
    // Setup's boxes carry the name of what is being set up: the suite's
    // when it runs several products, else its one product's.
    ProcessLoggerHost().SetCaptionSource([&products]() -> std::u16string {
        SuiteProduct& suite = products.Suite();
        // If there is no such product, or its name is empty, the caption falls back to the product
        // name in this program's resources.
        Product* source = suite.suite_active() ? &suite : suite.primary_product();
        std::u16string name =
            source ? source->LoadProductString(product_string::kProductName) : u"";
        return name.empty() ? util::LoadResourceString(nullptr, product_string::kProductName, 256)
                            : name;
    });
    // Static so that it outlives the operation, which reaches it through the context.
    static WindowsOperationHost host;
    const OperationContext context{options, logger, host, products};

    win::UniqueHandle held;
    uint32_t result = AcquireModeMutex(options.mode, held);
    bool reboot = false;
    if (result == 0) {
        const win::UniqueHandle thread = RunOperation(options.mode, context);
        result = RunMessageLoop(thread.get());
        const SetupOperation* operation = GetCurrentOperation();
        // The reboot flag is read before DestroyOperation frees the operation.
        reboot = operation && operation->reboot();
        if (g_main_window) {
            // The logger is detached from the window before the window is destroyed.
            logger.SetWindow(nullptr);
            DestroyWindow(g_main_window);
            g_main_window = nullptr;
        }
        DestroyOperation();
    }
    // Only a cleanup-mode run has a held mutex here.
    if (held) {
        ReleaseMutex(held.get());
        held.reset();
    }
    logger.Close(result);
    // The restart comes only after the log has been closed with the result.
    if (reboot) {
        util::RebootSystem();
    }
    return static_cast<int>(result);
}

}  // namespace olvex::setup
