// What the tests that install this product through setup do in its main
// program: open the Active Protection settings from its configuration page.
#pragma once

#include <windows.h>

#include "testing/gui/window_driver.h"

namespace olvex::testing {

inline constexpr wchar_t kMainTitle[] = L"Kelvan Gorsewatch by Brackwith";
inline constexpr wchar_t kSettingsTitle[] = L"Kelvan Gorsewatch -- Active Protection Settings";
inline constexpr wchar_t kProtectionTitle[] = L"Kelvan Gorsewatch -- Active Protection";
inline constexpr int kShownPageId = 0xE900;
inline constexpr int kActiveProtectionLink = 1038;
// wParam: 1 the home page, 2 the scan page, 3 the configuration page.
inline constexpr UINT kShowPage = 1028;

// The main window (waited for up to wait_ms) shows its configuration page
// and its Active Protection link is clicked: the settings dialog, null when
// a step failed.
inline HWND OpenProtectionSettings(DWORD wait_ms) {
    const HWND main = gui::FindTopLevelWindow({.title = kMainTitle}, wait_ms);
    if (main == nullptr) {
        return nullptr;
    }
    gui::SendWindowMessage(main, kShowPage, 3, 0);
    HWND link = nullptr;
    if (!gui::WaitUntil(
            [&] {
                link = GetDlgItem(gui::FindChild(main, kShownPageId), kActiveProtectionLink);
                return link != nullptr;
            },
            10000) ||
        !gui::ClickControl(link)) {
        return nullptr;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    return gui::FindDialog({.title = kSettingsTitle, .process_id = process}, 20000);
}

}  // namespace olvex::testing
