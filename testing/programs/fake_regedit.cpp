// Behaves as Wine's registry editor does with a file it cannot read: imports
// nothing and exits with 0. Tests name it regedit.exe to check that an import
// is verified rather than trusted. With OLVEX_FAKE_REGEDIT_STARTED set it
// first makes that file; with OLVEX_FAKE_REGEDIT_HANG set it then hangs (two
// minutes at most, so nothing outlives a broken test long).
#include <windows.h>

int main() {
    char started[MAX_PATH] = {};
    if (GetEnvironmentVariableA("OLVEX_FAKE_REGEDIT_STARTED", started, MAX_PATH) > 0) {
        const HANDLE marker = CreateFileA(started, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    if (GetEnvironmentVariableA("OLVEX_FAKE_REGEDIT_HANG", nullptr, 0) > 0)
        Sleep(120000);
    return 0;
}
