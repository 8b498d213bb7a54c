// Context help: HTML Help text pop-ups from the suite's help file, and the
// "no help" message box where there are none (as under Wine, whose HTML
// Help has no text pop-ups).
#include <windows.h>
#include <htmlhelp.h>

#include <string>

#include "dlgframe/dialog_host.h"
#include "dlgframe/framework_exports.h"
#include "dlgframe/framework_state.h"
#include "dlgframe/module_paths.h"
#include "dlgframe/resource_ids.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

HWND g_fallback_owner = nullptr;
HWND g_current_owner = nullptr;
bool g_help_file_known = false;
std::wstring g_help_file;
// Never destroyed, like the framework's state: the last shutdown gives it back.
win::UniqueModule& g_html_help = *new win::UniqueModule;

// The pop-up seam: a host program that exports kHelpRecorderExport (the
// framework's test host does; no shipped program does) hears of every request,
// so tests can see what was asked for where HTML Help cannot show it. The
// seam names no file: nothing outside the host decides where it writes.
using HelpRecorder = void(__cdecl*)(const wchar_t* topic, int control_id, int x, int y);
constexpr char kHelpRecorderExport[] = "UlmfrmRecordHelpRequest";

void RecordHelpRequest(const std::wstring& topic, int control_id, int x, int y) {
    const auto recorder = reinterpret_cast<HelpRecorder>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), kHelpRecorderExport)));
    if (recorder != nullptr)
        recorder(topic.c_str(), control_id, x, y);
}

bool ShowHelpPopup(HWND owner, const std::wstring& topic, int control_id, int x, int y) {
    RecordHelpRequest(topic, control_id, x, y);
    if (!g_html_help)
        g_html_help.reset(LoadLibraryW(L"hhctrl.ocx"));
    if (!g_html_help)
        return false;
    const auto html_help = reinterpret_cast<HtmlHelpFunction>(
        reinterpret_cast<void*>(GetProcAddress(g_html_help.get(), "HtmlHelpW")));
    if (html_help == nullptr)
        return false;
    HH_POPUP popup{};
    popup.cbStruct = sizeof(popup);
    popup.hinst = nullptr;
    popup.idString = static_cast<UINT>(control_id);
    popup.pszText = nullptr;
    popup.pt = {x, y};
    popup.clrForeground = static_cast<COLORREF>(-1);
    popup.clrBackground = static_cast<COLORREF>(-1);
    popup.rcMargins = {-1, -1, -1, -1};
    popup.pszFont = nullptr;
    return html_help(owner, topic.c_str(), HH_DISPLAY_TEXT_POPUP,
                     reinterpret_cast<DWORD_PTR>(&popup)) != nullptr;
}

}  // namespace

void InitContextHelp(HWND window, const wchar_t* folder) {
    if (window != nullptr && IsWindow(window)) {
        if (g_fallback_owner == nullptr)
            g_fallback_owner = window;
        g_current_owner = window;
    }
    if (!g_help_file_known) {
        // A missing or refused install folder leaves the bare file name.
        g_help_file = HelpFilePath(folder != nullptr ? std::wstring(folder)
                                                     : InstallFolder().value_or(std::wstring()));
        g_help_file_known = true;
    }
}

void ShowContextHelp(HWND window, int x, int y, int control_id) {
    InitContextHelp(window, nullptr);
    HWND owner = window != nullptr ? window : g_current_owner;
    if (!IsWindow(owner))
        owner = g_fallback_owner;
    if (!ShowHelpPopup(owner, HelpPopupTopic(g_help_file), control_id, x, y)) {
        FrameworkMessageBoxById(nullptr, owner, IDS_FRAME_NO_HELP_TEXT, IDS_FRAME_NO_HELP_CAPTION,
                                FRAMEWORK_MB_OK, 0);
    }
}

void ReleaseContextHelp() {
    g_html_help.reset();
}

}  // namespace olvex::dlgframe
