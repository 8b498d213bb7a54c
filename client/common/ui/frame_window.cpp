/*
 * Runs the program's top-level frame, which hosts numbered FormPage children and shows one at a
 * time. Create registers the class and passes the object as the creation parameter.
 * StaticProcedure binds the object on WM_NCCREATE, handles the session-end checks and the final
 * untying, and hands all other messages to WindowProcedure, where Window's routes come first.
 * Pages are held by pointer and forgotten when the window goes. On deactivation the frame
 * remembers the focused control, and on WM_SETFOCUS it restores that control or the page's first
 * tab stop.
 */
#include "client/common/ui/frame_window.h"

#include <string>

#include "client/common/client_application.h"
#include "client/common/ui/answering_work.h"

namespace olvex::ui {

FrameWindow::~FrameWindow() {
    Destroy();
}

bool FrameWindow::Create(std::wstring_view class_name, std::wstring_view title, HICON icon,
                         HINSTANCE instance) {
    if (exists())
        return false;
    if (instance == nullptr)
        instance = GetModuleHandleW(nullptr);
    const std::wstring class_text(class_name);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = StaticProcedure;
    window_class.hInstance = instance;
    window_class.hIcon = icon;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_text.c_str();
    // A class already registered by an earlier frame is reused, together with its original icon;
    // only other failures stop creation.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // There is no sizing border or maximize box, so the user cannot resize the frame; its size is
    // set in code through SetClientSize.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const HWND window =
        CreateWindowExW(0, class_text.c_str(), std::wstring(title).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance, this);
    if (window == nullptr)
        return false;
    // The first frame created becomes the application's main window, which RunModal uses as the
    // default owner of dialogs.
    if (auto* app = ClientApplication::Current(); app != nullptr && app->main_window() == nullptr)
        app->SetMainWindow(window);
    return true;
}

bool FrameWindow::AddPage(int number, FormPage& page) {
    // A number already in use, or a page that fails to be created, is refused. The map keeps a raw
    // pointer, so the page must stay alive while this window exists.
    if (!exists() || pages_.contains(number) || !page.Create(handle()))
        return false;
    // Every page sits at the frame's client origin and stays hidden until ShowPage.
    SetWindowPos(page.handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(page.handle(), SW_HIDE);
    pages_[number] = &page;
    return true;
}

FormPage* FrameWindow::Page(int number) const {
    const auto found = pages_.find(number);
    return found == pages_.end() ? nullptr : found->second;
}

bool FrameWindow::ShowPage(int number) {
    FormPage* const shown = Page(number);
    if (shown == nullptr || !shown->exists())
        return false;
    // All other pages are hidden before the chosen one is shown, so at most one page is visible.
    for (const auto& [page_number, page] : pages_) {
        if (page != shown && page->exists())
            ShowWindow(page->handle(), SW_HIDE);
    }
    ShowWindow(shown->handle(), SW_SHOW);
    current_ = number;
    // The remembered control belonged to the previous page, so it is dropped.
    last_focus_ = nullptr;
    const HWND focused = GetFocus();
    // Focus moves into the new page only when it was already inside the frame, so switching pages
    // does not take the focus from another window.
    if (focused != nullptr && (focused == handle() || IsChild(handle(), focused)))
        FocusPage(nullptr);
    return true;
}

void FrameWindow::FocusPage(HWND remembered) const {
    const FormPage* const page = Page(current_);
    if (page == nullptr || !page->exists() || !IsWindowVisible(page->handle()))
        return;
    HWND target = remembered;
    // The remembered control is used only while it is still on the current page, visible and
    // enabled; otherwise the page's first tab stop is used. Example: a control disabled while a
    // dialog was open falls back to the first tab stop.
    if (target == nullptr || !IsChild(page->handle(), target) || !IsWindowVisible(target) ||
        !IsWindowEnabled(target))
        target = GetNextDlgTabItem(page->handle(), nullptr, FALSE);
    if (target == nullptr)
        return;
    // WM_NEXTDLGCTL lets the page's dialog manager move the default button just as a Tab would.
    SendMessageW(page->handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

void FrameWindow::SetClientSize(int width, int height) const {
    if (!exists())
        return;
    RECT wanted{0, 0, width, height};
    // The client size is grown by the caption and borders of the current styles; FALSE is passed
    // because the frame has no menu.
    AdjustWindowRectEx(&wanted, static_cast<DWORD>(GetWindowLongPtrW(handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle(), GWL_EXSTYLE)));
    SetWindowPos(handle(), nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT FrameWindow::WindowProcedure(UINT message, WPARAM wparam, LPARAM lparam) {
    // The focused child is remembered before the focus leaves, so WM_SETFOCUS can put it back when
    // the frame is active again.
    if (message == WM_ACTIVATE && LOWORD(wparam) == WA_INACTIVE) {
        const HWND focused = GetFocus();
        if (focused != nullptr && IsChild(handle(), focused))
            last_focus_ = focused;
    }
    if (const auto routed = Route(message, wparam, lparam))
        return *routed;
    if (message == WM_SETFOCUS) {
        // Activated (started, or back from a dialog): the page's control
        // takes the focus, so that Tab and Enter work at once.
        FocusPage(last_focus_);
        return 0;
    }
    return DefWindowProcW(handle(), message, wparam, lparam);
}

LRESULT CALLBACK FrameWindow::StaticProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    // WM_NCCREATE is the first message that carries the object pointer; messages before it go to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<FrameWindow*>(
            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        frame->Attach(window);
    }
    auto* frame = static_cast<FrameWindow*>(WindowFromHandle(window));
    if (frame == nullptr)
        return DefWindowProcW(window, message, wparam, lparam);
    // The session's end waits for the engine's work of a command
    // (answering_work.h).
    if (message == WM_QUERYENDSESSION && AnsweringWorkRuns())
        return FALSE;
    // A nonzero wparam means the session really ends; the frame blocks until the answering work
    // finishes.
    if (message == WM_ENDSESSION && wparam != FALSE)
        WaitForAnsweringWork();
    // Last message: the object is untied, and its page map and current number are reset, so a
    // later Create starts with no pages.
    if (message == WM_NCDESTROY) {
        frame->Detach();
        frame->pages_.clear();
        frame->current_ = 0;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return frame->WindowProcedure(message, wparam, lparam);
}

}  // namespace olvex::ui
