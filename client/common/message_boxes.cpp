/*
 * Routes message boxes through a presenter. The system presenter calls MessageBoxW, and the
 * self-closing one calls ShowSelfClosingMessageBox. A presenter installed by ScopedMessageBoxes in
 * g_presenter overrides both Current functions. ShowSelfClosingMessageBox records the thread's
 * windows and publishes its UnansweredBox through a thread_local pointer. It then starts a thread
 * timer whose callback ends the one new dialog with the answer of the default button.
 */
#include "client/common/message_boxes.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace olvex {
namespace {

class SystemPresenter final : public MessageBoxPresenter {
  public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
             UINT style) const override {
        return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
    }
};

class SelfClosingPresenter final : public MessageBoxPresenter {
  public:
    int Show(HWND owner, const std::wstring& text, const std::wstring& caption,
             UINT style) const override {
        return ShowSelfClosingMessageBox(owner, text, caption, style, kUnansweredBoxLimitMs);
    }
};

// Null means no override. ScopedMessageBoxes sets it and restores the previous value, so the
// scopes have to end in reverse order.
const MessageBoxPresenter* g_presenter = nullptr;

// The box a thread is showing: its windows from before the box are known, so
// the box is the dialog among its windows that is new (a program's own
// dialogs, such as a status window, stay untouched).
struct UnansweredBox {
    UINT_PTR timer = 0;
    int answer = IDOK;
    std::vector<HWND> windows_before;
};
// The timer has no window, so this pointer is the callback's only way to reach the box on this
// thread's stack.
thread_local UnansweredBox* t_unanswered = nullptr;

BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    // Returning TRUE lets EnumThreadWindows go on to the thread's next window.
    return TRUE;
}

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool IsDialog(HWND window) {
    std::array<wchar_t, 16> name{};
    // "#32770" is the system dialog class, which MessageBoxW's boxes use.
    return GetClassNameW(window, name.data(), static_cast<int>(name.size())) > 0 &&
           std::wstring(name.data()) == L"#32770";
}

// Called from the box's own message loop once the time is up.
void CALLBACK CloseUnansweredBox(HWND, UINT, UINT_PTR timer, DWORD) {
    UnansweredBox* box = t_unanswered;
    // A timer that does not belong to the current box is ignored.
    if (box == nullptr || box->timer != timer)
        return;
    // The timer is killed at once so it fires only one time. Setting timer to 0 tells
    // ShowSelfClosingMessageBox that it is already gone.
    KillTimer(nullptr, timer);
    box->timer = 0;
    for (const HWND window : ThreadWindows()) {
        if (IsDialog(window) && std::find(box->windows_before.begin(), box->windows_before.end(),
                                          window) == box->windows_before.end()) {
            OutputDebugStringW(L"A message box nobody answered closed by itself\n");
            // EndDialog makes the pending MessageBoxW return box->answer, as if the default button
            // had been pressed.
            EndDialog(window, box->answer);
            return;
        }
    }
}

}  // namespace

int ShowSelfClosingMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                              UINT style, DWORD limit_ms) {
    UnansweredBox box;
    box.answer = DefaultButtonAnswer(style);
    // This snapshot must come before MessageBoxW creates the box, so that the box is the only
    // dialog missing from it.
    box.windows_before = ThreadWindows();
    // The outer pointer is restored afterwards, so a box shown from within another box's message
    // loop leaves the outer box closable.
    UnansweredBox* const outer = t_unanswered;
    t_unanswered = &box;
    // A thread timer: the box's own message loop hands it to the callback.
    box.timer = SetTimer(nullptr, 0, limit_ms, CloseUnansweredBox);
    const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), style);
    // If the timer is still set, the user answered first, and the timer is killed so it cannot
    // fire later.
    if (box.timer != 0)
        KillTimer(nullptr, box.timer);
    t_unanswered = outer;
    return answer;
}

const MessageBoxPresenter& SystemMessageBoxes() {
    static const SystemPresenter presenter;
    return presenter;
}

const MessageBoxPresenter& SelfClosingMessageBoxes() {
    static const SelfClosingPresenter presenter;
    return presenter;
}

const MessageBoxPresenter& CurrentMessageBoxes() {
    return g_presenter != nullptr ? *g_presenter : SystemMessageBoxes();
}

const MessageBoxPresenter& CurrentUnattendedMessageBoxes() {
    return g_presenter != nullptr ? *g_presenter : SelfClosingMessageBoxes();
}

int DefaultButtonAnswer(UINT style) {
    struct Buttons {
        UINT type;
        std::array<int, 3> answers;  // by default button; one the box lacks means its first
    };
    static constexpr Buttons kButtons[] = {
        {MB_OK, {IDOK, IDOK, IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL, IDOK}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO, IDYES}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, IDRETRY}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    };
    const UINT type = style & MB_TYPEMASK;
    const UINT default_button = style & MB_DEFMASK;
    // For example, MB_YESNO with MB_DEFBUTTON2 gives index 1 and so IDNO. MB_OKCANCEL with
    // MB_DEFBUTTON3 gives index 2 and so IDOK, because that box has no third button.
    const std::size_t index = default_button == MB_DEFBUTTON2   ? 1
                              : default_button == MB_DEFBUTTON3 ? 2
                                                                : 0;
    for (const auto& buttons : kButtons) {
        if (buttons.type == type)
            return buttons.answers[index];
    }
    // A button set not in the table answers IDOK.
    return IDOK;
}

ScopedMessageBoxes::ScopedMessageBoxes(const MessageBoxPresenter& presenter)
    : previous_(g_presenter) {
    g_presenter = &presenter;
}

ScopedMessageBoxes::~ScopedMessageBoxes() {
    g_presenter = previous_;
}

}  // namespace olvex
