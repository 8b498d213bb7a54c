// The yardsticks of the start-up benchmark: the least a Windows program with
// a window does. It registers a class, shows one window titled "Minimal
// Window" and runs its message loop until the window is closed.
//
// Built a second time with OLVEX_SAME_IMPORTS as "Same Imports Window": the
// same program importing the libraries the main program imports, so that the
// system loads and starts the same ones before the program runs. Nothing of
// them is called; the benchmark checks that the two import tables name the
// same libraries.
#ifdef OLVEX_SAME_IMPORTS
#include <winsock2.h>
#endif
#include <windows.h>

#ifdef OLVEX_SAME_IMPORTS
#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <wininet.h>
#include <winver.h>
#endif

namespace {

#ifdef OLVEX_SAME_IMPORTS
constexpr wchar_t kTitle[] = L"Same Imports Window";
// One function of each library the main program imports beyond the minimal
// program's own: a reference is what keeps a library in the import table.
void* const volatile kImported[] = {
    reinterpret_cast<void*>(&RegCloseKey),
    reinterpret_cast<void*>(&InitCommonControlsEx),
    reinterpret_cast<void*>(&GetOpenFileNameW),
    reinterpret_cast<void*>(&GetStockObject),
    reinterpret_cast<void*>(&CoInitializeEx),
    reinterpret_cast<void*>(&SysFreeString),
    reinterpret_cast<void*>(&ShellExecuteW),
    reinterpret_cast<void*>(&GetFileVersionInfoSizeW),
    reinterpret_cast<void*>(&InternetCloseHandle),
    reinterpret_cast<void*>(&PlaySoundW),
    reinterpret_cast<void*>(&WSAGetLastError),
};
#else
constexpr wchar_t kTitle[] = L"Minimal Window";
#endif

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
#ifdef OLVEX_SAME_IMPORTS
    if (kImported[0] == nullptr)
        return 3;
#endif
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = L"OlvexMinimalWindow";
    if (!RegisterClassW(&window_class))
        return 1;
    const HWND window =
        CreateWindowExW(0, window_class.lpszClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 2;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
