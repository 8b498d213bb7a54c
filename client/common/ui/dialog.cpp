/*
 * Drives dialogs made from resource templates. RunModal and CreateModeless both pass the object's
 * address as the creation parameter. DialogProcedure binds the window to the object on
 * WM_INITDIALOG and finds it again for every later message. Handle then turns each message into a
 * routed answer or a virtual hook call, returned in the form the dialog manager expects: either
 * directly, or as TRUE with the value in DWLP_MSGRESULT. The modal_ flag, set around the modal
 * run, decides whether End ends the modal loop or destroys the window. The program-wide colours
 * live in one static that SetDialogColours replaces and OnControlColor reads.
 */
#include "client/common/ui/dialog.h"

#include "client/common/client_application.h"
#include "client/common/dialog_keys.h"
#include "client/common/ui/answering_work.h"
#include "client/common/ui/controls.h"

namespace olvex::ui {
namespace {

// Messages whose dialog-procedure answer is the result itself rather than a
// TRUE with the result in DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    // Handle checks this list before it stores a routed result. So a routed brush for
    // WM_CTLCOLORSTATIC, for example, comes back as the return value itself instead of being
    // hidden behind TRUE.
    switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

// One set of colours shared by every Dialog; a null brush means none were set, and OnControlColor
// then leaves the system colours.
struct DialogColours {
    COLORREF background = 0;
    COLORREF text = 0;
    HBRUSH brush = nullptr;  // kept for the program's life
};

DialogColours& ProgramDialogColours() {
    // Created on first use; every call returns the same object, so the brush outlives any single
    // dialog.
    static DialogColours colours;
    return colours;
}

}  // namespace

void SetDialogColours(COLORREF background, COLORREF text) {
    DialogColours& colours = ProgramDialogColours();
    // The new brush is made first, so a failed creation leaves the old colours and brush in force
    // instead of leaving dialogs with no brush.
    const HBRUSH brush = CreateSolidBrush(background);
    if (brush == nullptr)
        return;
    // The old brush is deleted only once its replacement exists, so a second call frees the first
    // call's brush.
    if (colours.brush != nullptr)
        DeleteObject(colours.brush);
    colours = {background, text, brush};
}

HBRUSH Dialog::OnControlColor(HDC dc, HWND, UINT message) {
    const DialogColours& colours = ProgramDialogColours();
    // A null return makes Handle answer a null brush, which leaves the default painting.
    if (colours.brush == nullptr)
        return nullptr;
    // Only the dialog background, statics and message-box text take the colours; edits, buttons,
    // list boxes and scroll bars get null and keep the system's look.
    switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORMSGBOX:
            SetBkColor(dc, colours.background);
            SetTextColor(dc, colours.text);
            return colours.brush;
        default:
            return nullptr;
    }
}

// A null instance falls back to the executable's module, so templates are looked up in the program
// itself.
Dialog::Dialog(int template_id, HINSTANCE instance)
    : template_id_(template_id),
      instance_(instance != nullptr ? instance : GetModuleHandleW(nullptr)) {}

Dialog::~Dialog() {
    // A live handle here means a modeless window still exists; it leaves the dialog-key registry
    // before the window is destroyed.
    if (handle() != nullptr)
        UnregisterDialogKeyWindow(handle());
    Destroy();
}

INT_PTR Dialog::RunModal(HWND owner) {
    // One object backs one window at a time. A run while a window exists returns -1, the same
    // value as a failure to show.
    if (exists())
        return -1;
    EnsureCommonControls();
    // Example: with no owner, on the UI thread, while the main window is visible, the main window
    // becomes the owner. If the main window is hidden or the call comes from another thread, the
    // dialog stays unowned.
    if (owner == nullptr) {
        const ClientApplication* app = ClientApplication::Current();
        if (app != nullptr && app->ui_thread_id() == GetCurrentThreadId() &&
            app->main_window() != nullptr && IsWindowVisible(app->main_window()))
            owner = app->main_window();
    }
    // This also drops an owner the caller passed in when that owner belongs to another thread.
    if (owner != nullptr && GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())
        owner = nullptr;
    // modal_ is true only for the span of DialogBoxParamW, so an End called from a hook during the
    // run uses EndDialog.
    modal_ = true;
    const INT_PTR result = DialogBoxParamW(instance_, MAKEINTRESOURCEW(template_id_), owner,
                                           DialogProcedure, reinterpret_cast<LPARAM>(this));
    modal_ = false;
    return result;
}

bool Dialog::CreateModeless(HWND owner) {
    if (exists())
        return false;
    EnsureCommonControls();
    modal_ = false;
    const HWND window = CreateDialogParamW(instance_, MAKEINTRESOURCEW(template_id_), owner,
                                           DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (window == nullptr)
        return false;
    // Registration happens only after creation succeeds, so the message loop can hand dialog keys
    // to this window; DialogProcedure unregisters it on WM_NCDESTROY.
    RegisterDialogKeyWindow(window);
    return true;
}

bool Dialog::CreateChild(HWND parent) {
    if (!CreateModeless(parent))
        return false;
    return true;
}

void Dialog::End(INT_PTR result) {
    // Once the window is gone this does nothing, so repeated calls have no effect.
    if (!exists())
        return;
    if (modal_) {
        EndDialog(handle(), result);
    } else {
        // Through the system, so that OnDestroy runs; the last message unties
        // the object.
        DestroyWindow(handle());
    }
}

void Dialog::FocusItem(int id) const {
    // An unknown id gives a null item and nothing happens. TRUE as lparam marks wparam as a
    // control handle rather than a next/previous flag.
    if (const HWND item = Item(id))
        SendMessageW(handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
}

INT_PTR CALLBACK Dialog::DialogProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Dialog* dialog = nullptr;
    // The object pointer arrives only in WM_INITDIALOG's lparam. Messages the system sends before
    // it find no attached object and get FALSE, the default handling.
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Dialog*>(lparam);
        dialog->Attach(window);
    } else {
        dialog = static_cast<Dialog*>(WindowFromHandle(window));
    }
    if (dialog == nullptr)
        return FALSE;
    // WM_NCDESTROY is the last message: the object is untied here, so a later End or the
    // destructor sees no handle. Handle and its hooks never receive it.
    if (message == WM_NCDESTROY) {
        UnregisterDialogKeyWindow(window);
        dialog->Detach();
        return FALSE;
    }
    return dialog->Handle(message, wparam, lparam);
}

INT_PTR Dialog::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = handle();
    // Routes from Window's table win over every hook below. A route for WM_INITDIALOG is answered
    // directly, and OnInitDialog then does not run.
    if (const auto routed = Route(message, wparam, lparam)) {
        if (AnswersDirectly(message))
            return static_cast<INT_PTR>(*routed);
        SetWindowLongPtrW(window, DWLP_MSGRESULT, *routed);
        return TRUE;
    }
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog() ? TRUE : FALSE;
        case WM_COMMAND:
            // lparam 0 means a menu or accelerator rather than a control. From a control, only
            // BN_CLICKED counts, so other notifications from controls with these ids fall through
            // to FALSE.
            if (lparam == 0 || HIWORD(wparam) == BN_CLICKED) {
                if (LOWORD(wparam) == IDOK) {
                    OnOk();
                    return TRUE;
                }
                if (LOWORD(wparam) == IDCANCEL) {
                    OnCancel();
                    return TRUE;
                }
            }
            return FALSE;
        // Re-entering Handle with a built Cancel click sends WM_CLOSE through any IDCANCEL route
        // and then OnCancel. Item gives null when the template has no Cancel button, and the
        // lparam-0 test still accepts that.
        case WM_CLOSE:
            // Left to the dialog manager, WM_CLOSE becomes IDCANCEL only while
            // Cancel is enabled on some systems and always on others.
            return Handle(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                          reinterpret_cast<LPARAM>(Item(IDCANCEL)));
        case WM_TIMER:
            OnTimer(wparam);
            return TRUE;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            // The brush is the answer itself (these messages are listed in AnswersDirectly); null
            // leaves the control to default painting.
            return reinterpret_cast<INT_PTR>(OnControlColor(
                reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam), message));
        case WM_SIZE:
            OnSize(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
            return TRUE;
        case WM_SHOWWINDOW:
            OnShow(wparam != 0);
            return FALSE;  // the default handling still shows or hides it
        case WM_ERASEBKGND:
            // The answer goes through DWLP_MSGRESULT: 1 tells the system the background is done,
            // and FALSE lets the dialog manager erase it.
            if (OnEraseBackground(reinterpret_cast<HDC>(wparam))) {
                SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
                return TRUE;
            }
            return FALSE;
        case WM_SETCURSOR:
            if (OnSetCursor(reinterpret_cast<HWND>(wparam), LOWORD(lparam))) {
                SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        case WM_QUERYENDSESSION:
            // While the answering work runs, FALSE is stored in DWLP_MSGRESULT, which refuses the
            // session's end; otherwise the default answer allows it.
            if (!AnsweringWorkRuns())
                return FALSE;
            SetWindowLongPtrW(window, DWLP_MSGRESULT, FALSE);
            return TRUE;
        case WM_ENDSESSION:
            // A nonzero wparam means the session really ends; the dialog blocks here until that
            // work finishes.
            if (wparam != FALSE)
                WaitForAnsweringWork();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace olvex::ui
