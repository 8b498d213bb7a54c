// The protection idle benchmark's other programs, by their first argument:
//
//   --every-10s [--file-heads]
//       the system-work yardstick: a hidden window titled "System Work"
//       whose timer, every ten seconds, does the system work a protection
//       pass cannot do without: lists the running processes, opens each and
//       reads the first 4 KB of its image in memory, and lists the cookie
//       folder; with --file-heads it also reads the first 4 KB of every
//       process's file. It runs until the window is closed (WM_CLOSE).
//   --idle
//       a process that does nothing until it is ended: the extra processes
//       that bring the prefix to the process count measured.
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 10000;
constexpr DWORD kPageBytes = 4096;

bool read_file_heads = false;

// The first page of the process's main image, and with read_file_heads the
// first page of its file.
void ReadProcessImage(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (process == nullptr)
        return;
    HMODULE main_image = nullptr;
    DWORD needed = 0;
    static unsigned char page[kPageBytes];
    if (EnumProcessModules(process, &main_image, sizeof(main_image), &needed) && main_image) {
        SIZE_T read = 0;
        ReadProcessMemory(process, main_image, page, sizeof(page), &read);
        if (read_file_heads) {
            wchar_t path[MAX_PATH + 1] = {};
            if (GetModuleFileNameExW(process, main_image, path, MAX_PATH)) {
                const HANDLE file =
                    CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    DWORD got = 0;
                    ReadFile(file, page, sizeof(page), &got, nullptr);
                    CloseHandle(file);
                }
            }
        }
    }
    CloseHandle(process);
}

void ListCookieFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COOKIES, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return;
    const std::wstring pattern = std::wstring(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    while (FindNextFileW(search, &found)) {
    }
    FindClose(search);
}

void DoSystemWork() {
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
        return;
    ids.resize(bytes / sizeof(DWORD));
    for (const DWORD id : ids)
        ReadProcessImage(id);
    ListCookieFolder();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            DoSystemWork();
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    const std::string arguments = command_line != nullptr ? command_line : "";
    if (arguments.find("--idle") != std::string::npos) {
        Sleep(INFINITE);
        return 0;
    }
    if (arguments.find("--every-10s") == std::string::npos)
        return 3;
    read_file_heads = arguments.find("--file-heads") != std::string::npos;
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"OlvexSystemWork";
    if (!RegisterClassW(&window_class))
        return 1;
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"System Work",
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
