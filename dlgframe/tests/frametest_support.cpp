/*
 * Loads the dialog framework library, binds its exports by ordinal into one shared table, and
 * gives the tests helpers built around it. Api() loads the default library on first use, and
 * ReloadFramework and UnloadFramework swap or drop it, so every call through the table goes to
 * whichever module is bound at that moment. Session brackets a test between initialize_ex and
 * shutdown. Drive runs a modal framework call on the calling thread while a script drives the
 * window from a second thread, and the window helpers measure, read and capture what is shown.
 * Help requests that the framework reports through the exported function collect in one
 * process-wide list.
 */
#include "dlgframe/tests/frametest_support.h"

#include <gtest/gtest.h>

#include <array>

#include "testing/gui/window_driver.h"

namespace olvex::frametest {
namespace {

// The one table every helper calls through; a null module means nothing is loaded.
FrameworkApi g_api;

// Looks the export up by ordinal rather than by name and stores it as the member's pointer type;
// returns true when it is found.
template <class Function>
bool BindOrdinal(HMODULE module, int ordinal, Function& function) {
    function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
    return function != nullptr;
}

bool Bind(HMODULE module) {
    FrameworkApi api;
    api.module = module;
    // Binds ordinals 1 to 18 in order and stops at the first missing one. Only a complete set is
    // kept; otherwise every pointer is left null.
    const bool bound =
        module != nullptr && BindOrdinal(module, 1, api.initialize) &&
        BindOrdinal(module, 2, api.shutdown) && BindOrdinal(module, 3, api.message_box) &&
        BindOrdinal(module, 4, api.message_box_by_id) &&
        BindOrdinal(module, 5, api.create_dialog) && BindOrdinal(module, 6, api.dialog_box) &&
        BindOrdinal(module, 7, api.create_tabbed_window) &&
        BindOrdinal(module, 8, api.create_tabbed_window_ex) &&
        BindOrdinal(module, 9, api.load_string) && BindOrdinal(module, 10, api.load_tga_file) &&
        BindOrdinal(module, 11, api.load_tga_resource) &&
        BindOrdinal(module, 12, api.load_bitmap) && BindOrdinal(module, 13, api.load_icon) &&
        BindOrdinal(module, 14, api.load_menu) && BindOrdinal(module, 15, api.browse_for_folder) &&
        BindOrdinal(module, 16, api.format_string) && BindOrdinal(module, 17, api.create_font) &&
        BindOrdinal(module, 18, api.initialize_ex);
    g_api = bound ? api : FrameworkApi{};
    // The module is recorded even when binding fails, so Api() does not load again while it stays
    // set.
    g_api.module = module;
    return bound;
}

void EndLeftoverDialogs() {
    const DWORD self = GetCurrentProcessId();
    for (const auto& window : gui::ListTopLevelWindows()) {
        // Only visible top-level windows of this process are ended.
        if (window.process_id != self || !window.visible)
            continue;
        // "#32770" is the system dialog class. Dialogs are ended with -99 so a modal result shows
        // a forced end, and other windows get WM_CLOSE.
        if (window.class_name == L"#32770")
            EndDialog(window.handle, -99);
        else
            PostMessageW(window.handle, WM_CLOSE, 0, 0);
    }
}

}  // namespace

FrameworkApi& Api() {
    // Loads only while no module is recorded, so a load that found no library is tried again on
    // the next call.
    if (g_api.module == nullptr) {
        // Suppresses the system's error box if the library cannot be found, then restores the
        // previous mode.
        const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        Bind(LoadLibraryW(L"ulmfrm.dll"));
        SetErrorMode(previous);
    }
    return g_api;
}

bool ReloadFramework(const std::wstring& name_or_path) {
    // The old module is freed first; a failed load then leaves an empty table.
    UnloadFramework();
    return Bind(LoadLibraryW(name_or_path.c_str()));
}

void UnloadFramework() {
    if (g_api.module != nullptr)
        FreeLibrary(g_api.module);
    // Resetting the table makes the next Api() call load the default library again.
    g_api = FrameworkApi{};
}

Session::Session(const wchar_t* product, const wchar_t* resource) {
    // count_ keeps whatever initialize_ex returns; the destructor calls shutdown regardless of it.
    count_ = Api().initialize_ex(product, resource);
}

Session::~Session() {
    Api().shutdown();
}

std::wstring FrameworkString(UINT id, HMODULE module) {
    std::array<wchar_t, 512> buffer{};
    const int length =
        Api().load_string(module, id, buffer.data(), static_cast<int>(buffer.size()));
    // A zero or negative length from load_string gives an empty string.
    return std::wstring(buffer.data(), length > 0 ? length : 0);
}

std::wstring ExeFolder() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    std::wstring folder = path.data();
    // Keeps the trailing backslash: "C:\t\a.exe" gives "C:\t\". With no backslash, rfind gives
    // npos, npos + 1 wraps to 0, and the result is empty.
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

namespace {
constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Vorandel\\Vuvu-Roved\\Install";
}

InstallFolderValue::InstallFolderValue(const std::wstring& folder) {
    // The key is removed first so a value from an earlier test never carries over; an empty folder
    // leaves the key absent.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstallKey);
    if (folder.empty())
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        // The size is in bytes and includes the terminator, so a 4-character folder stores 10
        // bytes.
        RegSetValueExW(key, L"ProgramPath", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

InstallFolderValue::~InstallFolderValue() {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstallKey);
    // The parents go too when nothing else is in them.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorandel\\Vuvu-Roved");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vorandel");
}

// The modal call runs on the calling thread, which therefore owns the window, while the script
// runs on the driver thread. finished is set only after the modal call returns, and joining before
// returning keeps the captured references valid while the thread uses them.
INT_PTR Drive(const std::function<INT_PTR()>& modal, const std::function<void()>& script) {
    std::atomic<bool> finished{false};
    std::thread driver([&] {
        script();
        // Whatever the script left open is ended (every half second, for up
        // to half a minute), so the modal call returns and the test fails
        // instead of hanging.
        for (int round = 1; round <= 600 && !finished; ++round) {
            Sleep(50);
            if (round % 10 == 0)
                EndLeftoverDialogs();
        }
    });
    const INT_PTR result = modal();
    finished = true;
    driver.join();
    return result;
}

HWND WaitForWindow(const std::wstring& title, DWORD timeout_ms) {
    gui::WindowQuery query;
    query.title = title;
    query.process_id = GetCurrentProcessId();
    // Only visible windows of this process match, so windows from other processes are never
    // returned.
    query.visible_only = true;
    return gui::FindTopLevelWindow(query, timeout_ms);
}

bool WaitGone(HWND window, DWORD timeout_ms) {
    return gui::WaitForWindowGone(window, timeout_ms);
}

void PaintNow(HWND window) {
    // Invalidates, erases and repaints the window and all its children immediately.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
    // The owner has handled the paint messages once it answers this.
    SendMessageW(window, WM_NULL, 0, 0);
}

std::wstring Text(HWND window) {
    // Text beyond the 4096-character buffer is cut; a zero or negative result gives an empty
    // string.
    std::array<wchar_t, 4096> buffer{};
    const LRESULT length =
        SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    return std::wstring(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

RECT RectInParent(HWND child) {
    return RectIn(child, GetParent(child));
}

RECT RectIn(HWND window, HWND reference) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The RECT is passed as two POINTs, and a null source window means screen coordinates.
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE WindowSize(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE ClientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    // A client rectangle always starts at 0, 0, so right and bottom give its size.
    return {rect.right, rect.bottom};
}

std::wstring ClassOf(HWND window) {
    std::array<wchar_t, 64> name{};
    // Class names longer than 63 characters are cut.
    GetClassNameW(window, name.data(), static_cast<int>(name.size()));
    return name.data();
}

Capture::Capture(HWND window) {
    // Repaints first so the pixels show the current state; a window with an empty client area
    // stores no pixels, and At then returns the out-of-range value everywhere.
    PaintNow(window);
    RECT client{};
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    if (width_ <= 0 || height_ <= 0)
        return;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    // A negative height makes the DIB top-down, so row 0 of pixels_ is the top row, as At assumes.
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    // Pending drawing must finish before the section's bits are read.
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    pixels_.assign(pixels, pixels + static_cast<std::size_t>(width_) * height_);
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(window, source);
}

COLORREF Capture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0xFFFFFFFF;
    const DWORD pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
    // A 32-bit BI_RGB pixel stores blue in its low byte, so 0x00336699 becomes RGB(0x33, 0x66,
    // 0x99).
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void Screenshot(HWND window, const std::string& name) {
    PaintNow(window);
    // The test fails when the screenshot could not be saved.
    EXPECT_FALSE(gui::SaveScreenshot(window, name).empty()) << name;
}

std::vector<std::wstring>& HelpRequests() {
    // Shared by all tests in the process and never cleared here.
    static std::vector<std::wstring> requests;
    return requests;
}

}  // namespace olvex::frametest

// The framework looks this up in its host program by name.
extern "C" __declspec(dllexport) void __cdecl UlmfrmRecordHelpRequest(const wchar_t* topic,
                                                                      int control_id, int x,
                                                                      int y) {
    // Stores each request as "topic\tid\tx,y"; for example, topic "intro" for control 12 at (30,
    // 40) gives "intro\t12\t30,40".
    olvex::frametest::HelpRequests().push_back(std::wstring(topic) + L"\t" +
                                               std::to_wstring(control_id) + L"\t" +
                                               std::to_wstring(x) + L"," + std::to_wstring(y));
}
