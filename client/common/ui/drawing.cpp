/*
 * Provides drawing helpers for dialogs: string-table texts, plus the fonts and colours parsed from
 * them, a scoped cursor swap, bitmap stretching, transparent labels and keyboard-usable link
 * statics. LoadText underlies the resource helpers, which convert its text with ToAnsi, parse it
 * with ParsePointSize or ParseRgb, and fall back when parsing fails. Link statics get their
 * keyboard behaviour from the KeyboardLinkProcedure subclass, which removes itself as the control
 * goes away. LinkCursor and TransparentLabels keep plain lists that a dialog consults from its
 * cursor and colour hooks.
 */
#include "client/common/ui/drawing.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "client/common/ansi_text.h"
#include "client/common/ui/resource_values.h"

namespace olvex::ui {
namespace {

// Null means the executable's own module, the same default Dialog uses.
HINSTANCE OrProgram(HINSTANCE instance) {
    return instance != nullptr ? instance : GetModuleHandleW(nullptr);
}

// One id both installs and removes the subclass, so MakeKeyboardLink and the WM_NCDESTROY branch
// must use the same value.
constexpr UINT_PTR kKeyboardLinkSubclass = 0x4C4B;

bool IsPressKey(WPARAM key) {
    return key == VK_RETURN || key == VK_SPACE;
}

// Repaints the link with the background under it: the label is transparent.
void RepaintLink(HWND link) {
    const HWND parent = GetParent(link);
    RECT rect{};
    GetWindowRect(link, &rect);
    // The screen rectangle is mapped into the parent's client coordinates as a pair of points, so
    // the parent repaints just the area under the label.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    InvalidateRect(parent, &rect, TRUE);
    InvalidateRect(link, nullptr, TRUE);
}

LRESULT CALLBACK KeyboardLinkProcedure(HWND link, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_GETDLGCODE:
            // Enter and the space bar come to the link, not to the page's
            // default button.
            if (const auto* key = reinterpret_cast<const MSG*>(lparam);
                key != nullptr && key->message == WM_KEYDOWN && IsPressKey(key->wParam))
                return DLGC_WANTMESSAGE | DLGC_STATIC;
            break;
        case WM_KEYDOWN:
            if (IsPressKey(wparam)) {
                // The key is reported as the static's own STN_CLICKED, with its id and handle, so
                // the parent's mouse-click handling serves the keyboard too.
                SendMessageW(GetParent(link), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(link), STN_CLICKED),
                             reinterpret_cast<LPARAM>(link));
                return 0;
            }
            break;
        // Any focus change repaints the background under the label, so an old focus rectangle is
        // erased instead of staying on the transparent label.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            RepaintLink(link);
            break;
        case WM_PAINT: {
            // The static paints its text first. The focus rectangle is then drawn over it through
            // a separate window DC, after the static's paint pass has ended.
            const LRESULT painted = DefSubclassProc(link, message, wparam, lparam);
            if (GetFocus() == link) {
                RECT rect{};
                GetClientRect(link, &rect);
                const win::UniqueWindowDc dc = win::GetWindowDc(link);
                DrawFocusRect(dc.get(), &rect);
            }
            return painted;
        }
        case WM_NCDESTROY:
            // Removed on the last message, before the default handling, so no subclass entry
            // outlives the window.
            RemoveWindowSubclass(link, KeyboardLinkProcedure, kKeyboardLinkSubclass);
            break;
        default:
            break;
    }
    return DefSubclassProc(link, message, wparam, lparam);
}

}  // namespace

// The cursor showing before is kept for the destructor.
WaitCursor::WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)))) {}

WaitCursor::~WaitCursor() {
    // When no cursor was showing before, the system arrow is restored instead of leaving none.
    SetCursor(previous_ != nullptr ? previous_ : LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

std::wstring LoadText(UINT id, HINSTANCE instance) {
    const wchar_t* text = nullptr;
    // A zero buffer size hands out the resource's own text, not terminated.
    const int length = LoadStringW(OrProgram(instance), id, reinterpret_cast<LPWSTR>(&text), 0);
    // A missing entry gives 0. The copy is bounded by length because the resource text has no
    // terminator.
    if (length <= 0 || text == nullptr)
        return {};
    return std::wstring(text, static_cast<std::size_t>(length));
}

win::UniqueFont CreatePointFont(std::wstring_view face, int tenths_of_point, int weight,
                                bool underline, HDC dc) {
    LOGFONTW description{};
    // With no device, 96 pixels per inch is assumed; FontHeightForTenthsOfPoint converts at that
    // density.
    const int pixels_per_inch = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    description.lfHeight = FontHeightForTenthsOfPoint(tenths_of_point, pixels_per_inch);
    description.lfWeight = weight;
    description.lfUnderline = underline ? TRUE : FALSE;
    description.lfCharSet = DEFAULT_CHARSET;
    // The copy stops one short of the array, keeping the terminator that zero-initialisation put
    // in lfFaceName. A 40-character face keeps its first 31 characters.
    const std::size_t length = std::min(face.size(), std::size(description.lfFaceName) - 1);
    face.copy(description.lfFaceName, length);
    return win::UniqueFont(CreateFontIndirectW(&description));
}

win::UniqueFont CreatePointFontFromResources(UINT face_id, UINT points_id, int weight,
                                             bool underline, HDC dc, HINSTANCE instance) {
    const std::wstring face = LoadText(face_id, instance);
    // Example: the entry "12" gives 120 tenths. A face entry that is missing, or a size that does
    // not parse, yields an empty font rather than a default one.
    const auto points = ParsePointSize(ToAnsi(LoadText(points_id, instance)));
    if (face.empty() || !points)
        return win::UniqueFont();
    return CreatePointFont(face, *points * 10, weight, underline, dc);
}

COLORREF ColorFromResource(UINT id, COLORREF fallback, HINSTANCE instance) {
    const auto rgb = ParseRgb(ToAnsi(LoadText(id, instance)));
    return rgb ? RGB(rgb->red, rgb->green, rgb->blue) : fallback;
}

void StretchBitmap(HDC dc, HBITMAP bitmap, const RECT& target) {
    BITMAP info{};
    // A null or invalid bitmap leaves the target untouched; GetObjectW supplies the source size,
    // so the whole bitmap is scaled.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0)
        return;
    const win::UniqueDc memory = win::CreateMemoryDc(dc);
    // Declared after the memory DC, so it is destroyed before it.
    const win::UniqueSelection selected = win::SelectInto(memory.get(), bitmap);
    // COLORONCOLOR drops rows and columns instead of blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
               memory.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
}

void TransparentLabels::Add(int id, std::optional<COLORREF> colour) {
    // Adding an id again replaces its colour.
    labels_[id] = colour;
}

HBRUSH TransparentLabels::Apply(HDC dc, HWND control) const {
    const auto found = labels_.find(GetDlgCtrlID(control));
    if (found == labels_.end())
        return nullptr;
    SetBkMode(dc, TRANSPARENT);
    if (found->second)
        SetTextColor(dc, *found->second);
    // The hollow stock brush paints nothing, so the dialog's own background shows through the
    // label.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void SetLabelText(HWND parent, int id, std::wstring_view text) {
    const HWND label = GetDlgItem(parent, id);
    if (label == nullptr)
        return;
    SetWindowTextW(label, std::wstring(text).c_str());
    RECT rect{};
    GetWindowRect(label, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    InvalidateRect(parent, &rect, TRUE);
    InvalidateRect(label, nullptr, TRUE);
}

void MakeKeyboardLink(HWND link) {
    // A button among the links has the keyboard already.
    wchar_t class_name[16] = {};
    // Any class other than Static (compared without case) is left alone. A longer class name is
    // cut to the buffer, and the cut name still differs from Static.
    if (link == nullptr || GetClassNameW(link, class_name, 16) == 0 ||
        lstrcmpiW(class_name, L"Static") != 0)
        return;
    // WS_TABSTOP lets Tab reach the link; the subclass then answers its keys and paints its focus.
    SetWindowLongPtrW(link, GWL_STYLE, GetWindowLongPtrW(link, GWL_STYLE) | WS_TABSTOP);
    SetWindowSubclass(link, KeyboardLinkProcedure, kKeyboardLinkSubclass, 0);
}

LinkCursor::LinkCursor(int cursor_id, HINSTANCE instance)
    : hand_(LoadCursorW(OrProgram(instance), MAKEINTRESOURCEW(cursor_id))) {
    // A null cursor would hide the pointer over every link.
    if (hand_ == nullptr)
        hand_ = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
}

bool LinkCursor::Update() const {
    POINT position{};
    GetCursorPos(&position);
    // Both the cursor position and the window rectangles are in screen coordinates. The first
    // shown link that contains the point wins, and hidden links are skipped.
    for (const HWND link : links_) {
        RECT rect{};
        if (IsWindowVisible(link) && GetWindowRect(link, &rect) && PtInRect(&rect, position)) {
            SetCursor(hand_);
            return true;
        }
    }
    // The arrow is set here even though false is returned.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    return false;
}

}  // namespace olvex::ui
