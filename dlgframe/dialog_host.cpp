// The dialog host, the framework's dialogs by template id, and the dialog
// background.
#include "dlgframe/dialog_host.h"

#include <memory>

#include "dlgframe/frame_palette.h"
#include "dlgframe/frame_style.h"
#include "dlgframe/framework_exports.h"
#include "dlgframe/framework_state.h"
#include "dlgframe/images.h"
#include "dlgframe/resource_ids.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

// Per-dialog state. InitDialog allocates it on the heap and stores its pointer in the window's
// GWLP_USERDATA, and WM_DESTROY deletes it. procedure is the caller's dialog procedure, which gets
// the messages the host does not keep. flags choose the background and the banner.
struct HostState {
    DLGPROC procedure = nullptr;
    HWND window = nullptr;
    UINT flags = 0;
    win::UniqueIcon icon;
};

// Returns null before InitDialog has stored the state, after WM_DESTROY has cleared it, and for a
// dialog started without a HostBlock.
HostState* HostOf(HWND dialog) {
    return reinterpret_cast<HostState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// The small banner wins when both bits are set.
int BannerHeight(UINT flags) {
    if ((flags & kHostSmallBanner) != 0)
        return State().small_banner_height;
    if ((flags & kHostLargeBanner) != 0)
        return State().large_banner_height;
    return 0;
}

// The dialog grows by the banner (only in height) and its own controls move
// down by as much; controls of controls stay where their parents put them.
void MakeRoomForBanner(HWND dialog, int banner) {
    if (banner <= 0)
        return;
    RECT bounds{};
    GetWindowRect(dialog, &bounds);
    // Only the height changes and the position is kept: with a 300x200 window and a 40-pixel
    // banner, the window becomes 300x240.
    SetWindowPos(dialog, nullptr, 0, 0, bounds.right - bounds.left,
                 bounds.bottom - bounds.top + banner, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        // GetWindowRect gives screen coordinates. Mapping the rectangle's two corners into the
        // dialog gives the client position that SetWindowPos expects for a child.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        SetWindowPos(child, nullptr, place.left, place.top + banner, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// With no block, no state is created. Returning TRUE lets the system give focus to the first
// control.
INT_PTR InitDialog(HWND dialog, WPARAM wparam, const HostBlock* block) {
    if (block == nullptr)
        return TRUE;
    auto state = std::make_unique<HostState>();
    state->procedure = block->procedure;
    state->window = dialog;
    state->flags = AddStyleBit(block->flags, State().style);
    state->icon.reset(FrameworkLoadIcon(nullptr, IDI_FRAME_SMALL));
    // From here the window's user data owns the state until WM_DESTROY.
    HostState* host = state.release();
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
    // The icon is owned by host->icon, so it lives as long as the dialog that shows it.
    if (host->icon)
        SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(host->icon.get()));
    // The controls are moved before the caller's WM_INITDIALOG runs, so the caller sees them in
    // their final places.
    MakeRoomForBanner(dialog, BannerHeight(host->flags));
    if (host->procedure == nullptr)
        return TRUE;
    // The caller's procedure receives its own user_data as lparam, as if it had created the dialog
    // itself.
    return host->procedure(dialog, WM_INITDIALOG, wparam, block->user_data);
}

// The palette, if any, is selected and realized on the target before the copy and put back
// afterwards. If no memory DC can be made, nothing is drawn.
void CopyBitmap(HDC target, HBITMAP bitmap, HPALETTE palette, int x, int y) {
    const SIZE size = BitmapSize(bitmap);
    const win::UniqueDc source = win::CreateMemoryDc(target);
    if (!source)
        return;
    const win::UniqueSelection selected = win::SelectInto(source.get(), bitmap);
    HPALETTE previous = nullptr;
    if (palette != nullptr) {
        previous = SelectPalette(target, palette, FALSE);
        RealizePalette(target);
    }
    BitBlt(target, x, y, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
    if (previous != nullptr)
        SelectPalette(target, previous, FALSE);
}

}  // namespace

// With both bitmaps, the left one goes at x 0 and the right one sits flush with the right edge.
// For example, a width of 500 and a right bitmap 120 wide give x 380. If any load fails, no banner
// is drawn.
void DrawBanner(HDC dc, int client_width, UINT flags) {
    const BannerChoice choice = ChooseBanner(flags);
    if (choice.size == BannerSize::kNone)
        return;
    win::UniqueBitmap left, right;
    win::UniquePalette left_palette, right_palette;
    if (choice.both) {
        if (!LoadBitmapWithPalette(false, MAKEINTRESOURCEW(choice.left_bitmap), left,
                                   left_palette) ||
            !LoadBitmapWithPalette(false, MAKEINTRESOURCEW(choice.right_bitmap), right,
                                   right_palette))
            return;
        CopyBitmap(dc, left.get(), left_palette.get(), 0, 0);
        CopyBitmap(dc, right.get(), right_palette.get(), client_width - BitmapSize(right.get()).cx,
                   0);
        return;
    }
    // A single bitmap is always loaded into the left variables, whichever side it belongs on.
    const unsigned id = choice.right ? choice.right_bitmap : choice.left_bitmap;
    if (!LoadBitmapWithPalette(false, MAKEINTRESOURCEW(id), left, left_palette))
        return;
    const int x = choice.right ? client_width - BitmapSize(left.get()).cx : 0;
    CopyBitmap(dc, left.get(), left_palette.get(), x, 0);
}

// Everything is drawn into a client-sized buffer, and the target gets the finished picture in one
// copy at the end.
void PaintBackground(HWND window, HDC target, UINT flags) {
    const ClientBuffer buffer(window, target);
    if (!buffer)
        return;
    const int w = buffer.width();
    const int h = buffer.height();
    if ((flags & kHostWhite) != 0) {
        FillRect(buffer.dc(), &buffer.client(), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    } else {
        const COLORREF a = Colour(PaletteEntry::kSurface1);
        const COLORREF b = Colour(PaletteEntry::kSurface2);
        const Rgb top{GetRValue(a), GetGValue(a), GetBValue(a)};
        const Rgb bottom{GetRValue(b), GetGValue(b), GetBValue(b)};
        for (int row = 0; row < h; ++row) {
            // A brush is made and freed for each row, with the colour taken from the row's place
            // within the height h.
            const Rgb c = GradientColour(top, bottom, row, h);
            win::UniqueBrush brush(CreateSolidBrush(RGB(c.red, c.green, c.blue)));
            const RECT line{0, row, w, row + 1};
            FillRect(buffer.dc(), &line, brush.get());
        }
    }
    // The banner is drawn after the background, so it covers the top rows.
    DrawBanner(buffer.dc(), w, flags);
    BitBlt(target, 0, 0, w, h, buffer.dc(), 0, 0, SRCCOPY);
}

// WM_INITDIALOG is handled first because the state it creates does not exist yet.
INT_PTR CALLBACK HostProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG)
        return InitDialog(dialog, wparam, reinterpret_cast<const HostBlock*>(lparam));
    HostState* host = HostOf(dialog);
    switch (message) {
        case WM_ERASEBKGND:
            // Without state the flags are 0, which gives the gradient background and no white
            // fill.
            PaintBackground(dialog, reinterpret_cast<HDC>(wparam), host ? host->flags : 0);
            // A result of 1 marks the background as erased. The caller's procedure never sees this
            // message.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        // These two messages are not forwarded. The dialog and its static controls get the white
        // stock brush.
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
        case WM_HELP: {
            const auto* help = reinterpret_cast<const HELPINFO*>(lparam);
            // Statics without an id of their own carry 0, -1 or 0xFFFF.
            if (help != nullptr && help->iCtrlId > 0 && help->iCtrlId != 0xFFFF)
                ShowContextHelp(dialog, help->MousePos.x, help->MousePos.y, help->iCtrlId);
            // The message counts as handled even when no help is shown, so the caller never
            // receives WM_HELP.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
            return TRUE;
        }
        case WM_DESTROY: {
            if (host == nullptr)
                return 0;
            // The caller's procedure still gets the messages its own clean-up
            // causes (a tree deleting its items notifies the dialog).
            const INT_PTR result =
                host->procedure != nullptr ? host->procedure(dialog, message, wparam, lparam) : 0;
            // The state is deleted on return, which also releases its icon.
            const std::unique_ptr<HostState> owned(host);
            // Clearing the pointer makes later messages to this window find no state and return 0.
            SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
            return result;
        }
        default:
            // Returning 0 leaves the message to default dialog processing.
            if (host == nullptr || host->procedure == nullptr)
                return 0;
            return host->procedure(dialog, message, wparam, lparam);
    }
}

}  // namespace olvex::dlgframe

using namespace olvex::dlgframe;

extern "C" {

// The block lives on the stack. CreateDialogParamW sends WM_INITDIALOG before it returns, so
// InitDialog reads the block while it is still valid. Only the low 16 bits of templateId are used.
// If creation fails in one module, the next module that holds the template is tried.
HWND __cdecl FrameworkCreateDialog(HMODULE module, UINT templateId, HWND parent, DLGPROC dialogProc,
                                   LPARAM userData, UINT hostFlags) {
    HostBlock block{dialogProc, userData, hostFlags};
    for (HMODULE candidate : TemplateChain(module)) {
        if (candidate == nullptr ||
            FindResourceW(candidate, MAKEINTRESOURCEW(templateId & 0xFFFF), RT_DIALOG) == nullptr)
            continue;
        if (HWND dialog =
                CreateDialogParamW(candidate, MAKEINTRESOURCEW(templateId & 0xFFFF), parent,
                                   HostProcedure, reinterpret_cast<LPARAM>(&block)))
            return dialog;
    }
    // Null when no module holds the template or every creation failed.
    return nullptr;
}

INT_PTR __cdecl FrameworkDialogBox(HMODULE module, UINT templateId, HWND parent, DLGPROC dialogProc,
                                   LPARAM userData, UINT hostFlags) {
    HostBlock block{dialogProc, userData, hostFlags};
    // The first module that holds the template shows it: a dialog that ends
    // with -1 is not shown again from the next one.
    for (HMODULE candidate : TemplateChain(module)) {
        if (candidate == nullptr ||
            FindResourceW(candidate, MAKEINTRESOURCEW(templateId & 0xFFFF), RT_DIALOG) == nullptr)
            continue;
        // DialogBoxParamW returns only when the modal dialog ends, so the block outlives the
        // dialog's use of it.
        return DialogBoxParamW(candidate, MAKEINTRESOURCEW(templateId & 0xFFFF), parent,
                               HostProcedure, reinterpret_cast<LPARAM>(&block));
    }
    // -1 when no module holds the template.
    return -1;
}

}  // extern "C"
