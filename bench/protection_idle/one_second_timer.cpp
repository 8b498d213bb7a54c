// The yardstick of the protection's idle benchmark: the least a program
// that lives hidden on a one-second timer costs under Wine. It makes one
// hidden window titled "One Second Timer", sets a timer of 1000 ms on it
// whose ticks do nothing, and runs its message loop until the window is
// closed (WM_CLOSE).
#include <windows.h>

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 1000;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            return 0;
        case WM_DESTROY:
            KillTimer(window, kTimer);
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"OlvexOneSecondTimer";
    if (!RegisterClassW(&window_class))
        return 1;
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"One Second Timer",
                                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                                        nullptr, nullptr, instance, nullptr);
    if (window == nullptr || SetTimer(window, kTimer, kTimerMs, nullptr) == 0)
        return 2;
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
