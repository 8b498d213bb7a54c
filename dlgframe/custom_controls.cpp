// Labels, pictures, group frames, push buttons, links, radio buttons and
// check boxes drawn in the framework's colours. Each class is a superclass of
// STATIC or BUTTON: what it does not handle goes to the system procedure.
// Every control paints double-buffered over the pixels that lay under it, so
// it looks transparent on the framework's backgrounds.
#include "dlgframe/custom_controls.h"

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dlgframe/frame_palette.h"
#include "dlgframe/framework_exports.h"
#include "dlgframe/framework_state.h"
#include "dlgframe/images.h"
#include "dlgframe/label_text.h"
#include "dlgframe/resource_ids.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

// One kind per registered class in kClasses. The kind picks the base procedure and decides whether
// a control keeps text and follows the mouse.
enum class Kind { kLabel, kImage, kGroup, kButton, kLink, kRadio, kCheck };

// kReleased is set after a mouse release. Only kPressed changes how a face is drawn.
enum Visual { kNormal = 0, kReleased = 1, kPressed = 2 };

constexpr UINT_PTR kHoverTimer = 1;
// Hover is polled with this timer every 100 ms until the cursor leaves the window.
constexpr UINT kHoverCheckMs = 100;
constexpr COLORREF kOutlineBlack = RGB(0, 0, 0);
constexpr COLORREF kOutlineGrey = RGB(127, 127, 127);
constexpr COLORREF kOutlineHighlight = RGB(200, 210, 240);
constexpr COLORREF kGroupFrame = RGB(50, 50, 200);
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// SetRadio finds sibling radio buttons by this class name, so it has to equal the radio entry's
// name in kClasses.
constexpr wchar_t kRadioClass[] = L"CUST:RADIOBUTTON";

// Each control window owns one state, made at WM_CREATE, reached through GWLP_USERDATA and deleted
// at WM_DESTROY. Copying is deleted because the state owns GDI handles.
struct ControlState {
    explicit ControlState(Kind k)
        : kind(k), text(k == Kind::kLabel ? kLabelTextChars : kControlTextChars, L'\0') {}
    ~ControlState() { DropCache(); }
    ControlState(const ControlState&) = delete;
    ControlState& operator=(const ControlState&) = delete;

    // Resets in reverse of how TakeBackground builds the cache: first the selection, then the DC,
    // then the bitmap.
    void DropCache() {
        cache_selection.reset();
        cache_dc.reset();
        cache_bitmap.reset();
    }

    Kind kind;
    int visual = kNormal;
    bool hover = false;
    bool underline = false;  // links: while the mouse is over them
    bool ticked = false;     // radio buttons and check boxes
    bool focus = false;      // push buttons: tracked, not drawn
    bool pressed_by_mouse = false;
    UINT flags = 0;
    // Sized once at construction, kLabelTextChars for labels and kControlTextChars for every other
    // kind.
    std::vector<wchar_t> text;
    std::optional<std::size_t> right_part;  // labels: offset of the text after "|"
    std::array<wchar_t, kLinkTargetChars> target{};
    win::UniqueDc cache_dc;
    win::UniqueBitmap cache_bitmap;
    win::UniqueSelection cache_selection;  // the bitmap, in the cache's device context
};

struct ClassEntry {
    const wchar_t* name;
    const wchar_t* base;
    Kind kind;
    WNDPROC procedure;
};

// Taken from the system STATIC and BUTTON classes by RegisterOne and shared by every instance.
// While null, ControlProcedure sends messages to DefWindowProcW.
WNDPROC g_static_procedure = nullptr;
WNDPROC g_button_procedure = nullptr;

WNDPROC BaseProcedure(Kind kind) {
    switch (kind) {
        case Kind::kLabel:
        case Kind::kImage:
        case Kind::kGroup:
            return g_static_procedure;
        default:
            return g_button_procedure;
    }
}

// Null before WM_CREATE stores the state and after WM_DESTROY clears it.
ControlState* StateOf(HWND window) {
    return reinterpret_cast<ControlState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool HasText(Kind kind) {
    return kind != Kind::kImage;
}

bool TracksMouse(Kind kind) {
    return kind == Kind::kButton || kind == Kind::kLink || kind == Kind::kRadio ||
           kind == Kind::kCheck;
}

void SetText(ControlState& state, const wchar_t* text) {
    // An ordinal in place of text, either an integer resource or text starting with 0xFFFF as in
    // dialog templates, is stored as empty text.
    const std::wstring_view view =
        text != nullptr && !IS_INTRESOURCE(text) && text[0] != 0xFFFF ? text : L"";
    CopyText(view, state.text);
    state.right_part.reset();
    if (state.kind != Kind::kLabel)
        return;
    // The label keeps its two parts in one buffer: the bar becomes the end of
    // the first, so the window's text reads as the first part alone.
    const LabelParts parts = SplitLabel(state.text.data());
    // For "Size|12 MB", left is "Size". The bar at offset 4 becomes the terminator, and right_part
    // becomes 5, pointing at "12 MB".
    if (parts.right) {
        const std::size_t bar = parts.left.size();
        state.text[bar] = L'\0';
        state.right_part = bar + 1;
    }
}

const wchar_t* RightPart(const ControlState& state) {
    return state.right_part ? state.text.data() + *state.right_part : nullptr;
}

// No erase: the control repaints over its cached background, which keeps its old pixels.
void Repaint(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
}

// Has the parent paint the area under the control again, the control with
// it, so the control takes a fresh background.
void RepaintUnder(HWND window, const RECT* part = nullptr) {
    HWND parent = GetParent(window);
    RECT area{};
    if (part != nullptr)
        area = *part;
    else
        GetClientRect(window, &area);
    // Converts both corners of the rectangle from the control's client coordinates to the
    // parent's.
    MapWindowPoints(window, parent, reinterpret_cast<POINT*>(&area), 2);
    if (parent != nullptr) {
        RedrawWindow(parent, &area, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    // Erasing the control again makes WM_ERASEBKGND copy the freshly drawn parent pixels into the
    // cache.
    InvalidateRect(window, part, TRUE);
}

COLORREF TextColour(HWND window, bool active) {
    // Disabled text takes precedence. Otherwise `active` (pressed, or hovered for tick boxes)
    // picks the active colour.
    if (!IsWindowEnabled(window))
        return Colour(PaletteEntry::kDisabledText);
    return active ? Colour(PaletteEntry::kActiveText) : Colour(PaletteEntry::kText);
}

void FillGradient(HDC dc, int width, int height, PaletteEntry first, PaletteEntry last,
                  bool vertical) {
    const COLORREF a = Colour(first);
    const COLORREF b = Colour(last);
    const Rgb from{GetRValue(a), GetGValue(a), GetBValue(a)};
    const Rgb to{GetRValue(b), GetGValue(b), GetBValue(b)};
    // One line per pixel row or column, each with its own brush. For a 30-pixel-high vertical
    // fill, row i takes GradientColour(from, to, i, 30).
    const int steps = vertical ? height : width;
    for (int i = 0; i < steps; ++i) {
        const Rgb c = GradientColour(from, to, i, steps);
        win::UniqueBrush brush(CreateSolidBrush(RGB(c.red, c.green, c.blue)));
        const RECT line = vertical ? RECT{0, i, width, i + 1} : RECT{i, 0, i + 1, height};
        FillRect(dc, &line, brush.get());
    }
}

void Line(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
    win::UniquePen pen(CreatePen(PS_SOLID, 1, colour));
    const win::UniqueSelection selected = win::SelectInto(dc, pen.get());
    const std::vector<POINT> list(points);
    Polyline(dc, list.data(), static_cast<int>(list.size()));
}

// The area is passed by value because DrawTextW may change the rectangle it is given.
int DrawTextIn(HDC dc, const wchar_t* text, RECT area, UINT format) {
    return DrawTextW(dc, text, -1, &area, format);
}

// ---- painting ----------------------------------------------------------

void PaintButtonFace(HWND window, ControlState& state, HDC dc, int w, int h) {
    // With bit 0x10 set, the face has no gradient or outline, only a black frame while hovered.
    const bool flat = (state.flags & 0x10) != 0;
    if (!flat) {
        PaletteEntry top = PaletteEntry::kFaceNormal1;
        PaletteEntry bottom = PaletteEntry::kFaceNormal2;
        if (state.visual == kPressed) {
            top = PaletteEntry::kFacePressed1;
            bottom = PaletteEntry::kFacePressed2;
        } else if (state.hover) {
            top = PaletteEntry::kFaceHover1;
            bottom = PaletteEntry::kFaceHover2;
        }
        FillGradient(dc, w, h, top, bottom, true);
        // Corners are cut 4 pixels diagonally. On a 100×30 face, r is 99 and b is 29. Grey runs up
        // the left side and across the top, black down the right and along the bottom, and the
        // highlight sits one pixel inside the top-left edge.
        constexpr int c = 4;
        const int r = w - 1;
        const int b = h - 1;
        Line(dc, kOutlineGrey, {{0, b - c}, {0, c}, {c, 0}, {r - c, 0}, {r, c}});
        Line(dc, kOutlineBlack, {{r, c}, {r, b - c}, {r - c, b}, {c, b}, {0, b - c}});
        Line(dc, kOutlineHighlight, {{1, b - c}, {1, c}, {c, 1}, {r - c + 1, 1}});
    } else if (state.hover) {
        win::UniqueBrush black(CreateSolidBrush(kOutlineBlack));
        const RECT frame{0, 0, w, h};
        FrameRect(dc, &frame, black.get());
    }

    SetTextColor(dc, TextColour(window, state.visual == kPressed));
    HBITMAP image = reinterpret_cast<HBITMAP>(SendMessageW(window, BM_GETIMAGE, IMAGE_BITMAP, 0));
    const SIZE image_size = BitmapSize(image);
    // With an image, the image sits 10 pixels from the left, centred vertically, and any text
    // starts 10 pixels past its right edge, left-aligned. Without one, the text is centred across
    // the face.
    if (image != nullptr && image_size.cx > 0) {
        const int y = (h - image_size.cy) / 2;
        if ((state.flags & 0x40) != 0)
            DrawImage(dc, 10, y, image_size.cx, image_size.cy, image, 255);
        else if ((state.flags & 0x20) != 0)
            DrawTransparent(dc, image, 10, y);
        else
            DrawImage(dc, 10, y, image_size.cx, image_size.cy, image, 255);
        if (state.text[0] != L'\0') {
            DrawTextIn(dc, state.text.data(), {image_size.cx + 20, 0, w, h},
                       DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        }
        return;
    }
    DrawTextIn(dc, state.text.data(), {0, 0, w, h}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void PaintTickBox(HWND window, ControlState& state, HDC dc, int w, int h) {
    const bool enabled = IsWindowEnabled(window) != FALSE;
    UINT bitmap_id = 0;
    // Radio buttons have one bitmap per state with no disabled variant. Check boxes choose among
    // four by tick and enabled state.
    if (state.kind == Kind::kRadio)
        bitmap_id = state.ticked ? IDB_FRAME_RADIO_ON : IDB_FRAME_RADIO_OFF;
    else if (state.ticked)
        bitmap_id = enabled ? IDB_FRAME_CHECK_ON : IDB_FRAME_CHECK_ON_DISABLED;
    else
        bitmap_id = enabled ? IDB_FRAME_CHECK_OFF : IDB_FRAME_CHECK_OFF_DISABLED;
    win::UniqueBitmap bitmap(FrameworkLoadBitmap(nullptr, FALSE, MAKEINTRESOURCEW(bitmap_id)));
    const SIZE size = BitmapSize(bitmap.get());
    if (bitmap)
        DrawTransparent(dc, bitmap.get(), 4, (h - size.cy) / 2);
    SetTextColor(dc, TextColour(window, state.hover));
    // The text starts 9 pixels past the tick bitmap's width. Hover gives it the active colour.
    DrawTextIn(dc, state.text.data(), {size.cx + 9, 0, w, h}, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void PaintLink(ControlState& state, HDC dc, int w, int h) {
    UINT align = DT_CENTER;
    // Bit 0x2 centres and overrides 0x4 (right) and 0x1 (left). With none of them set, the link is
    // centred.
    if ((state.flags & 0x2) == 0) {
        if ((state.flags & 0x4) != 0)
            align = DT_RIGHT;
        else if ((state.flags & 0x1) != 0)
            align = DT_LEFT;
    }
    SetTextColor(dc, kLinkBlue);
    DrawTextIn(dc, state.text.data(), {0, 0, w, h}, DT_SINGLELINE | DT_VCENTER | align);
}

void PaintLabel(HWND window, ControlState& state, HDC dc, int w, int h) {
    int inset = 1;
    // Bit 0x20 gives the label its own horizontal gradient and widens the side inset from 1 to 10
    // pixels.
    if ((state.flags & 0x20) != 0) {
        FillGradient(dc, w, h, PaletteEntry::kSurface1, PaletteEntry::kSurface2, false);
        inset = 10;
    }
    SetTextColor(dc, TextColour(window, false));
    const RECT area{inset, 0, w - inset, h};
    constexpr UINT kCommon = DT_NOCLIP | DT_EDITCONTROL;
    // A split label draws both parts on one line in the same area, the right part right-aligned
    // and the first part left-aligned.
    if (const wchar_t* right = RightPart(state)) {
        DrawTextIn(dc, right, area, kCommon | DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
        DrawTextIn(dc, state.text.data(), area, kCommon | DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        return;
    }
    UINT format = kCommon;
    // Alignment precedence is 0x2 centre, then 0x4 right, then left.
    if ((state.flags & 0x2) != 0)
        format |= DT_CENTER;
    else if ((state.flags & 0x4) != 0)
        format |= DT_RIGHT;
    else
        format |= DT_LEFT;
    // Bit 0x10 wraps words over several lines. Otherwise the text is one vertically centred line.
    if ((state.flags & 0x10) != 0)
        format |= DT_WORDBREAK;
    else
        format |= DT_SINGLELINE | DT_VCENTER;
    // Bit 0x80 shortens a path in its middle and takes precedence over 0x100, which cuts the end.
    if ((state.flags & 0x80) != 0)
        format |= DT_PATH_ELLIPSIS;
    else if ((state.flags & 0x100) != 0)
        format |= DT_END_ELLIPSIS;
    DrawTextIn(dc, state.text.data(), area, format);
}

void PaintImage(HWND window, ControlState& state, HDC dc) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    // An icon-style static draws its icon at the top-left corner and ignores the flags.
    if ((style & SS_TYPEMASK) == SS_ICON) {
        HICON icon = reinterpret_cast<HICON>(SendMessageW(window, STM_GETIMAGE, IMAGE_ICON, 0));
        if (icon != nullptr)
            DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    HBITMAP image = reinterpret_cast<HBITMAP>(SendMessageW(window, STM_GETIMAGE, IMAGE_BITMAP, 0));
    const SIZE size = BitmapSize(image);
    if (image == nullptr || size.cx <= 0)
        return;
    // Bit 0x2 draws the bitmap whole and takes precedence over 0x1, which draws it with
    // transparency. With neither, it is copied as is.
    if ((state.flags & 0x2) != 0)
        DrawImage(dc, 0, 0, size.cx, size.cy, image, 255);
    else if ((state.flags & 0x1) != 0)
        DrawTransparent(dc, image, 0, 0);
    else {
        const win::UniqueDc source = win::CreateMemoryDc(dc);
        const win::UniqueSelection selected = win::SelectInto(source.get(), image);
        BitBlt(dc, 0, 0, size.cx, size.cy, source.get(), 0, 0, SRCCOPY);
    }
}

// DT_CALCRECT only measures. The width comes from the rectangle DrawTextW widens.
int CaptionWidth(HDC dc, const wchar_t* text) {
    RECT measure{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &measure, DT_SINGLELINE | DT_CALCRECT);
    return measure.right - measure.left;
}

void PaintGroup(HWND window, ControlState& state, HDC dc, int w, int h) {
    const int caption = CaptionWidth(dc, state.text.data());
    win::UniquePen frame(CreatePen(PS_SOLID, 1, kGroupFrame));
    // Bit 0x1 draws a white rounded box with a separate rounded caption tab, then fills the seam
    // between them white.
    if ((state.flags & 0x1) != 0) {
        win::UniqueBrush white(CreateSolidBrush(kWhite));
        const win::UniqueSelection pen = win::SelectInto(dc, frame.get());
        const win::UniqueSelection brush = win::SelectInto(dc, white.get());
        RoundRect(dc, 0, 10, w, h, 10, 10);
        RoundRect(dc, 10, 0, caption + 20, 20, 10, 10);
        // The caption box opens into the frame below it.
        const RECT join{11, 10, caption + 19, 21};
        FillRect(dc, &join, white.get());
    } else {
        const win::UniqueSelection pen = win::SelectInto(dc, frame.get());
        const int r = w - 1;
        const int b = h - 1;
        constexpr int k = 10;  // corner radius
        // The top edge leaves a gap from x = 10 to caption + 20 for the title. A 60-pixel caption
        // leaves pixels 10 to 80 open.
        Line(dc, kGroupFrame, {{1, 10}, {10, 10}});
        Line(dc, kGroupFrame, {{caption + 20, 10}, {r - k, 10}});
        Arc(dc, r - 2 * k, 10, r + 1, 10 + 2 * k + 1, r + 1, 10 + k, r - k, 10);  // top right
        Line(dc, kGroupFrame, {{r, 10 + k}, {r, b - k}});
        Arc(dc, r - 2 * k, b - 2 * k, r + 1, b + 1, r - k, b + 1, r + 1, b - k);  // bottom right
        Line(dc, kGroupFrame, {{r - k, b}, {k, b}});
        Arc(dc, 0, b - 2 * k, 2 * k + 1, b + 1, 0, b - k, k, b + 1);  // bottom left
        Line(dc, kGroupFrame, {{0, b - k}, {0, 10}, {2, 10}});
    }
    SetTextColor(dc, TextColour(window, false));
    DrawTextIn(dc, state.text.data(), {15, 0, w, 20}, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void Paint(HWND window, ControlState& state, HDC target) {
    const ClientBuffer buffer(window, target);
    if (!buffer)
        return;
    const int w = buffer.width();
    const int h = buffer.height();
    // Each kind but the group starts from its cached background. The group and any control not yet
    // cached start from what the target already shows.
    const bool from_cache = state.cache_dc && state.kind != Kind::kGroup;
    BitBlt(buffer.dc(), 0, 0, w, h, from_cache ? state.cache_dc.get() : target, 0, 0, SRCCOPY);

    win::UniqueFont font;
    if (HasText(state.kind)) {
        const bool bold = state.kind == Kind::kGroup || (state.flags & 0x8) != 0;
        font.reset(FrameworkCreateFont(window, bold ? TRUE : FALSE, state.underline));
    }
    // The font is selected into the buffer before the kind's painter runs, so every text is
    // measured and drawn in it. Image controls select no font.
    const win::UniqueSelection font_selected = win::SelectInto(buffer.dc(), font.get());
    SetBkMode(buffer.dc(), TRANSPARENT);

    switch (state.kind) {
        case Kind::kButton:
            PaintButtonFace(window, state, buffer.dc(), w, h);
            break;
        case Kind::kRadio:
        case Kind::kCheck:
            PaintTickBox(window, state, buffer.dc(), w, h);
            break;
        case Kind::kLink:
            PaintLink(state, buffer.dc(), w, h);
            break;
        case Kind::kLabel:
            PaintLabel(window, state, buffer.dc(), w, h);
            break;
        case Kind::kImage:
            PaintImage(window, state, buffer.dc());
            break;
        case Kind::kGroup:
            PaintGroup(window, state, buffer.dc(), w, h);
            break;
    }

    if (state.kind == Kind::kButton && (state.flags & 0x10) == 0) {
        // The face's cut corners keep what lay under them.
        win::UniqueRegion rounded(CreateRoundRectRgn(0, 0, w + 1, h + 1, 8, 10));
        SelectClipRgn(target, rounded.get());
        BitBlt(target, 0, 0, w, h, buffer.dc(), 0, 0, SRCCOPY);
        SelectClipRgn(target, nullptr);
        return;
    }
    BitBlt(target, 0, 0, w, h, buffer.dc(), 0, 0, SRCCOPY);
}

void TakeBackground(HWND window, ControlState& state, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    // A control with no client area gets no cache.
    if (client.right <= 0 || client.bottom <= 0)
        return;
    // The cache is built once and kept until WM_SIZE drops it. Later erases only refresh its
    // pixels.
    if (!state.cache_dc) {
        state.cache_dc = win::CreateMemoryDc(dc);
        state.cache_bitmap.reset(CreateCompatibleBitmap(dc, client.right, client.bottom));
        if (!state.cache_dc || !state.cache_bitmap) {
            state.DropCache();
            return;
        }
        state.cache_selection = win::SelectInto(state.cache_dc.get(), state.cache_bitmap.get());
    }
    // The group frame paints over its own target and needs no copy.
    if (state.kind != Kind::kGroup)
        BitBlt(state.cache_dc.get(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

// ---- behaviour ---------------------------------------------------------

void SetRadio(HWND window, ControlState& state, bool on) {
    if (on) {
        // Only the other radio buttons of this group are cleared, each by its
        // own BM_SETCHECK: other controls in the group keep their state.
        HWND first = window;
        // Walks back to the sibling that starts the group (WS_GROUP), or to the first sibling if
        // none has the style.
        while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
            HWND previous = GetWindow(first, GW_HWNDPREV);
            if (previous == nullptr)
                break;
            first = previous;
        }
        // For radios A (WS_GROUP), B, C and then D (WS_GROUP), ticking C unchecks A and B and
        // stops at D.
        for (HWND member = first; member != nullptr; member = GetWindow(member, GW_HWNDNEXT)) {
            if (member != first && (GetWindowLongW(member, GWL_STYLE) & WS_GROUP))
                break;
            if (member == window)
                continue;
            wchar_t class_name[32]{};
            GetClassNameW(member, class_name, 32);
            if (lstrcmpiW(class_name, kRadioClass) == 0)
                SendMessageW(member, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    state.ticked = on;
    Repaint(window);
}

void NotifyParent(HWND window) {
    // Sends BN_CLICKED with the control's id, as a system button does, so a dialog handles these
    // controls like standard ones.
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
}

// One click, however it came (mouse, BM_CLICK, space).
void Click(HWND window, ControlState& state) {
    switch (state.kind) {
        case Kind::kLink:
            // A target of one character or none opens nothing, but the parent is still told of the
            // click.
            if (lstrlenW(state.target.data()) > 1) {
                ShellExecuteW(GetParent(window), L"open", state.target.data(), nullptr, nullptr,
                              SW_SHOWNORMAL);
            }
            break;
        case Kind::kRadio:
            SetRadio(window, state, true);
            break;
        case Kind::kCheck:
            state.ticked = !state.ticked;
            Repaint(window);
            break;
        default:
            break;
    }
    // Every kind, push buttons included, ends a click by telling the parent.
    NotifyParent(window);
}

void StartHover(HWND window, ControlState& state) {
    if (!state.hover) {
        state.hover = true;
        if (state.kind == Kind::kLink)
            state.underline = true;
        Repaint(window);
    }
    // Each mouse move re-arms the timer, so polling lasts as long as the mouse keeps coming back.
    SetTimer(window, kHoverTimer, kHoverCheckMs, nullptr);
}

void CheckHover(HWND window, ControlState& state) {
    POINT cursor{};
    RECT bounds{};
    GetCursorPos(&cursor);
    GetWindowRect(window, &bounds);
    // Cursor and window rectangle are both in screen coordinates, so leaving the control by any
    // edge ends the hover.
    if (state.hover && !PtInRect(&bounds, cursor)) {
        state.hover = false;
        state.underline = false;
        Repaint(window);
    }
    if (!state.hover)
        KillTimer(window, kHoverTimer);
}

// Capture keeps the button-up coming to this control even when it happens outside. Links do not
// take focus. Only buttons and links show a pressed face.
void PressDown(HWND window, ControlState& state) {
    SetCapture(window);
    state.pressed_by_mouse = true;
    if (state.kind != Kind::kLink)
        SetFocus(window);
    if (state.kind == Kind::kButton || state.kind == Kind::kLink) {
        state.visual = kPressed;
        Repaint(window);
    }
}

void Release(HWND window, ControlState& state, LPARAM point) {
    RECT client{};
    GetClientRect(window, &client);
    // Coordinates are signed because, under capture, a release left of or above the control gives
    // negative values.
    const int x = static_cast<short>(LOWORD(point));
    const int y = static_cast<short>(HIWORD(point));
    // A release with no press by this control, such as after lost capture, is no click.
    const bool was_pressed = state.pressed_by_mouse;
    state.pressed_by_mouse = false;
    state.visual = kReleased;
    // Strictly inside: a release on the left or top edge pixel is no click.
    if (was_pressed && x > 0 && x < client.right && y > 0 && y < client.bottom)
        Click(window, state);
    Repaint(window);
    if (GetCapture() == window)
        ReleaseCapture();
}

// STM_SETIMAGE: the system static shows only images of its own type.
LRESULT SetImage(HWND window, WPARAM type, LPARAM image, WNDPROC base) {
    // The type bits change before the system static sees the new image. The area underneath is
    // then repainted so no trace of the old image stays.
    LONG style = GetWindowLongW(window, GWL_STYLE) & ~SS_TYPEMASK;
    style |= type == IMAGE_ICON || type == IMAGE_CURSOR ? SS_ICON : SS_BITMAP;
    SetWindowLongW(window, GWL_STYLE, style);
    const LRESULT previous = CallWindowProcW(base, window, STM_SETIMAGE, type, image);
    RepaintUnder(window);
    return previous;
}

// At destroy, the control deletes the image it still holds, reading its style to know whether to
// destroy an icon or delete a bitmap.
void DeleteOwnedImage(HWND window, Kind kind) {
    if (kind == Kind::kImage) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const bool icon = (style & SS_TYPEMASK) == SS_ICON;
        HANDLE image = reinterpret_cast<HANDLE>(
            SendMessageW(window, STM_GETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, 0));
        if (image != nullptr) {
            if (icon)
                DestroyIcon(static_cast<HICON>(image));
            else
                DeleteObject(image);
        }
    } else if (kind == Kind::kButton || kind == Kind::kCheck) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const bool icon = (style & BS_ICON) != 0;
        HANDLE image = reinterpret_cast<HANDLE>(
            SendMessageW(window, BM_GETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, 0));
        if (image != nullptr) {
            if (icon)
                DestroyIcon(static_cast<HICON>(image));
            else
                DeleteObject(image);
        }
    }
}

// A message on its way to a control of ours, and the system class's
// procedure under it.
struct ControlMessage {
    Kind kind;
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    WNDPROC base;
    // Sends the message on to the system class's own procedure.
    LRESULT PassOn() const { return CallWindowProcW(base, window, message, wparam, lparam); }
};
// What a handler answered, or nullopt for a message it leaves to the next.
using Handled = std::optional<LRESULT>;

// Every kind alike: the framework's flags, the background, painting, the end.
Handled OnFrameMessage(const ControlMessage& m, ControlState& state) {
    switch (m.message) {
        case FRAMEWORK_MSG_SET_FLAGS:
            state.flags = static_cast<UINT>(m.lparam);
            if (m.kind == Kind::kLabel && (state.flags & 0x40) != 0) {
                // Bit 0x40 makes the label a notifying static, so the system procedure reports
                // clicks on it.
                SetWindowLongW(m.window, GWL_STYLE,
                               GetWindowLongW(m.window, GWL_STYLE) | SS_NOTIFY);
            }
            // A label without its own gradient shows the parent's pixels, so the parent must be
            // redrawn under it.
            if (m.kind == Kind::kLabel && (state.flags & 0x20) == 0)
                RepaintUnder(m.window);
            else
                Repaint(m.window);
            return 0;
        case WM_ERASEBKGND:
            TakeBackground(m.window, state, reinterpret_cast<HDC>(m.wparam));
            // Returning 1 tells the system the background is erased, so it draws nothing over the
            // cached copy.
            return 1;
        case WM_SIZE:
            // The cached background has the old size: take a new one.
            state.DropCache();
            // Returns nullopt so the base procedure still handles the size change.
            return std::nullopt;
        case WM_PAINT: {
            const win::UniquePaintDc paint = win::BeginWindowPaint(m.window);
            Paint(m.window, state, paint.get());
            return 0;
        }
        case WM_PRINTCLIENT:
            Paint(m.window, state, reinterpret_cast<HDC>(m.wparam));
            return 0;
        case WM_DESTROY: {
            // The timer stops and the image is deleted while the base class can still answer
            // STM_GETIMAGE. The user data is cleared before passing on, so messages sent during
            // the base's destroy find no state. The state itself is deleted once PassOn has
            // returned.
            KillTimer(m.window, kHoverTimer);
            DeleteOwnedImage(m.window, m.kind);
            const std::unique_ptr<ControlState> owned(&state);
            SetWindowLongPtrW(m.window, GWLP_USERDATA, 0);
            return m.PassOn();
        }
        default:
            return std::nullopt;
    }
}

// The kinds that keep a text of their own: the text and the enabled look.
Handled OnTextMessage(const ControlMessage& m, ControlState& state) {
    if (!HasText(m.kind))
        return std::nullopt;
    switch (m.message) {
        case WM_SETTEXT:
            SetText(state, reinterpret_cast<const wchar_t*>(m.lparam));
            if (m.kind == Kind::kLabel && (state.flags & 0x20) == 0)
                RepaintUnder(m.window);
            else
                Repaint(m.window);
            return TRUE;
        case WM_GETTEXT:
            if (m.wparam == 0)
                return 0;
            return static_cast<LRESULT>(
                CopyText(state.text.data(),
                         std::span<wchar_t>(reinterpret_cast<wchar_t*>(m.lparam),
                                            std::min<std::size_t>(m.wparam, state.text.size()))));
        case WM_GETTEXTLENGTH:
            return lstrlenW(state.text.data());
        case WM_ENABLE:
            if (m.kind == Kind::kGroup) {
                // Only the group's caption is repainted, measured in the bold font it is drawn
                // with. The extra 21 pixels cover the caption tab, which reaches caption + 20
                // across and 20 down.
                const win::UniqueWindowDc dc = win::GetWindowDc(m.window);
                win::UniqueFont bold(FrameworkCreateFont(m.window, TRUE, FALSE));
                const win::UniqueSelection selected = win::SelectInto(dc.get(), bold.get());
                const RECT caption{0, 0, CaptionWidth(dc.get(), state.text.data()) + 21, 21};
                RepaintUnder(m.window, &caption);
            } else if (m.kind == Kind::kLabel && (state.flags & 0x20) == 0) {
                RepaintUnder(m.window);
            } else {
                Repaint(m.window);
            }
            return 0;
        default:
            return std::nullopt;
    }
}

// The kinds a user presses: hover, press, release, click, focus.
Handled OnMouseMessage(const ControlMessage& m, ControlState& state) {
    if (!TracksMouse(m.kind))
        return std::nullopt;
    switch (m.message) {
        case WM_MOUSEMOVE:
            StartHover(m.window, state);
            return 0;
        case WM_TIMER:
            // Timers other than the hover timer pass on to the base.
            if (m.wparam != kHoverTimer)
                return std::nullopt;
            CheckHover(m.window, state);
            return 0;
        case WM_LBUTTONDOWN:
        // A double click counts as a press, so a quick second click still clicks.
        case WM_LBUTTONDBLCLK:
            PressDown(m.window, state);
            return 0;
        case WM_LBUTTONUP:
            Release(m.window, state, m.lparam);
            return 0;
        case WM_CAPTURECHANGED:
            if (state.pressed_by_mouse && reinterpret_cast<HWND>(m.lparam) != m.window) {
                state.pressed_by_mouse = false;
                state.visual = kNormal;
                Repaint(m.window);
            }
            return 0;
        case BM_CLICK:
            Click(m.window, state);
            return 0;
        case WM_KEYDOWN:
            // A space keydown is swallowed, and the click comes on key-up instead. Links let the
            // space pass.
            if (m.wparam == VK_SPACE && m.kind != Kind::kLink)
                return 0;
            return std::nullopt;
        case WM_KEYUP:
            if (m.wparam != VK_SPACE || m.kind == Kind::kLink)
                return std::nullopt;
            Click(m.window, state);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The system button would draw its own focus look over ours.
            state.focus = m.message == WM_SETFOCUS;
            return 0;
        default:
            return std::nullopt;
    }
}

// What one kind alone answers: an image's image, a button's flags, a
// link's target, a radio button's and a check box's state.
Handled OnKindMessage(const ControlMessage& m, ControlState& state) {
    switch (m.kind) {
        case Kind::kImage:
            if (m.message == STM_SETIMAGE)
                return SetImage(m.window, m.wparam, m.lparam, m.base);
            break;
        case Kind::kButton:
            if (m.message == FRAMEWORK_MSG_GET_BUTTON_FLAGS)
                return static_cast<LRESULT>(state.flags);
            // Swallowed, so the system button neither draws its pressed look nor reacts to
            // focus-cue changes.
            if (m.message == BM_SETSTATE || m.message == WM_UPDATEUISTATE)
                return 0;
            break;
        case Kind::kLink:
            if (m.message == FRAMEWORK_MSG_SET_LINK_TARGET) {
                CopyText(m.lparam != 0 ? reinterpret_cast<const wchar_t*>(m.lparam) : L"",
                         state.target);
                return 0;
            }
            break;
        case Kind::kRadio:
            if (m.message == BM_GETCHECK)
                return state.ticked ? BST_CHECKED : BST_UNCHECKED;
            if (m.message == BM_SETCHECK) {
                SetRadio(m.window, state, (m.wparam & 1) != 0);
                return 0;
            }
            if (m.message == BM_SETSTATE)
                return 0;
            break;
        case Kind::kCheck:
            if (m.message == BM_GETCHECK)
                return state.ticked ? BST_CHECKED : BST_UNCHECKED;
            if (m.message == BM_SETCHECK) {
                state.ticked = (m.wparam & 1) != 0;
                Repaint(m.window);
                return 0;
            }
            if (m.message == BM_SETSTATE) {
                // BM_SETSTATE toggles the tick and notifies the parent as a click would.
                state.ticked = !state.ticked;
                NotifyParent(m.window);
                Repaint(m.window);
                return 0;
            }
            // Non-client painting is swallowed for check boxes.
            if (m.message == WM_NCPAINT)
                return 0;
            break;
        default:
            break;
    }
    return std::nullopt;
}

LRESULT ControlProcedure(Kind kind, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const ControlMessage m{kind, window, message, wparam, lparam, BaseProcedure(kind)};
    // The state is made before the base sees WM_CREATE, so every later message finds it. Its
    // pointer moves to GWLP_USERDATA, which owns it from then on.
    if (message == WM_CREATE) {
        auto state = std::make_unique<ControlState>(kind);
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        if (HasText(kind))
            SetText(*state, create->lpszName);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
        return m.PassOn();
    }
    ControlState* state = StateOf(window);
    // Messages that arrive before WM_CREATE, or after WM_DESTROY, go to the base procedure, or to
    // DefWindowProcW if no base is known yet.
    if (state == nullptr || m.base == nullptr)
        return m.base != nullptr ? m.PassOn() : DefWindowProcW(window, message, wparam, lparam);
    // Handlers run in a fixed order: frame, text, mouse, then kind. The first that returns a value
    // answers, and the rest never see the message.
    for (const auto handler : {OnFrameMessage, OnTextMessage, OnMouseMessage, OnKindMessage}) {
        if (const Handled handled = handler(m, *state))
            return *handled;
    }
    // The system button draws the image: it learns of which kind.
    if ((kind == Kind::kButton || kind == Kind::kCheck) && message == BM_SETIMAGE) {
        LONG style = GetWindowLongW(window, GWL_STYLE) & ~(BS_BITMAP | BS_ICON);
        style |= wparam == IMAGE_ICON ? BS_ICON : BS_BITMAP;
        SetWindowLongW(window, GWL_STYLE, style);
    }
    return m.PassOn();
}

// One distinct procedure per kind. RegisterOne and UnregisterControlClasses compare against it to
// recognise their own classes.
template <Kind kind>
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcedure(kind, window, message, wparam, lparam);
}

// Label and image come first because their failure aborts registration. The group comes last and
// decides the result.
constexpr std::array<ClassEntry, 7> kClasses = {{
    {L"CUST:LABEL", L"STATIC", Kind::kLabel, Procedure<Kind::kLabel>},
    {L"CUST:IMAGE", L"STATIC", Kind::kImage, Procedure<Kind::kImage>},
    {L"CUST:BUTTON", L"BUTTON", Kind::kButton, Procedure<Kind::kButton>},
    {L"CUST:WEBLINK", L"BUTTON", Kind::kLink, Procedure<Kind::kLink>},
    {L"CUST:RADIOBUTTON", L"BUTTON", Kind::kRadio, Procedure<Kind::kRadio>},
    {L"CUST:CHECKBUTTON", L"BUTTON", Kind::kCheck, Procedure<Kind::kCheck>},
    {L"CUST:GROUP", L"STATIC", Kind::kGroup, Procedure<Kind::kGroup>},
}};

bool RegisterOne(const ClassEntry& entry) {
    WNDCLASSEXW base{};
    base.cbSize = sizeof(base);
    if (!GetClassInfoExW(nullptr, entry.base, &base))
        return false;
    // Base names start with 'S' only for "STATIC", so anything else is taken as "BUTTON".
    if (entry.base[0] == L'S')
        g_static_procedure = base.lpfnWndProc;
    else
        g_button_procedure = base.lpfnWndProc;

    const HMODULE host = HostModule();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(host, entry.name, &existing)) {
        // A class already registered with this procedure is reused. One with any other procedure
        // is replaced.
        if (existing.lpfnWndProc == entry.procedure)
            return true;
        // Left by a copy of the framework that is gone or lives elsewhere.
        UnregisterClassW(entry.name, host);
    }
    // The copy keeps the system class's style, cursor and other settings, changing only the name,
    // procedure and module.
    WNDCLASSEXW mine = base;
    mine.cbSize = sizeof(mine);
    mine.lpszClassName = entry.name;
    mine.lpfnWndProc = entry.procedure;
    mine.hInstance = host;
    // Registered as global, so dialogs created by any module in the process can use the class
    // names.
    mine.style |= CS_GLOBALCLASS;
    return RegisterClassExW(&mine) != 0;
}

}  // namespace

bool RegisterControlClasses() {
    bool group = false;
    for (const ClassEntry& entry : kClasses) {
        const bool made = RegisterOne(entry);
        // Failing to register a label or image class fails the whole call. Failures for buttons,
        // links, radios and check boxes do not change the result.
        if (!made && (entry.kind == Kind::kLabel || entry.kind == Kind::kImage))
            return false;
        if (entry.kind == Kind::kGroup)
            group = made;
    }
    // The result is whether the group class, registered last, was made.
    return group;
}

void UnregisterControlClasses() {
    const HMODULE host = HostModule();
    for (const ClassEntry& entry : kClasses) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof(existing);
        // Only classes whose procedure is this module's are removed. A class left by another copy
        // of the framework stays registered.
        if (GetClassInfoExW(host, entry.name, &existing) && existing.lpfnWndProc == entry.procedure)
            UnregisterClassW(entry.name, host);
    }
}

}  // namespace olvex::dlgframe
