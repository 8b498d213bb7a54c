// The tabbed window: the large banner, an owner-painted tab control with up
// to 15 pages (framework dialogs under the host) and an optional dialog along
// the bottom. The window fits itself to the page shown. One at a time: its
// state lives in process globals.
#include "dlgframe/tabbed_window.h"

#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string>

#include "dlgframe/dialog_host.h"
#include "dlgframe/frame_palette.h"
#include "dlgframe/frame_style.h"
#include "dlgframe/framework_exports.h"
#include "dlgframe/framework_state.h"
#include "dlgframe/resource_ids.h"
#include "dlgframe/tab_layout.h"
#include "win/unique.h"

namespace olvex::dlgframe {
namespace {

// The class name when the resource DLLs have none.
constexpr wchar_t kFallbackClassName[] = L"UlmFrameTabbedWindow";
constexpr wchar_t kNotFound[] = L"Not Found";
// The tab control sends no message when the cursor leaves it, so this timer polls the cursor every
// 100 ms and clears the hover highlight once the cursor is outside.
constexpr UINT_PTR kTabHoverTimer = 1;
// Without a sizing border or maximize box, the user cannot resize the window; ShowCurrentTab sets
// its size from the page shown.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The blue outline line, shared by the tab outlines in DrawTab and the page frame in EraseTabs.
constexpr COLORREF kTabOutlineBlue = RGB(116, 151, 180);

// State of the one tabbed window: main owns the tab control and the bottom dialog, and the pages
// are children of the tab control. WM_DESTROY resets the whole struct to defaults, which lets
// CreateTabbedWindow accept a new window.
struct TabbedWindow {
    HWND main = nullptr;
    HWND tabs = nullptr;
    // Indexed like the tabs; a slot stays null when its template is missing from the resource DLL,
    // yet its tab is still inserted.
    std::array<HWND, kTabMaxPages> pages{};
    int page_count = 0;
    // Index of the page now visible, or -1 before any; ShowCurrentTab hides this page before
    // showing the new one.
    int shown = -1;
    HWND bottom = nullptr;
    std::wstring title;
    std::wstring class_name;
    // The tab control's own procedure, returned when it was subclassed; TabPainter forwards every
    // message it does not finish itself to it.
    WNDPROC tab_procedure = nullptr;
    // Font set on the tab control with WM_SETFONT; it is held here for the control's lifetime,
    // while the tabs themselves are drawn with TabFont.
    win::UniqueFont arial;
    bool quit_on_destroy = true;  // not when creation itself failed
};

TabbedWindow g_window;
// Name last registered by RegisterMainClass. It is kept outside g_window so it survives the reset
// in WM_DESTROY and UnregisterTabbedWindowClass can still find it.
std::wstring g_registered_class;
HFONT g_tab_font = nullptr;  // made once, kept for the process

// Splits a COLORREF into channels for GradientColour.
Rgb ToRgb(COLORREF c) {
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Returns the string from the framework's lookup chain, or the fallback when the load returns 0 or
// less; the 101-character buffer bounds what is read.
std::wstring LoadText(UINT id, const wchar_t* fallback) {
    std::array<wchar_t, 101> buffer{};
    if (FrameworkLoadString(nullptr, id, buffer.data(), static_cast<int>(buffer.size())) > 0)
        return buffer.data();
    return fallback;
}

// Built on first use from two resource strings, a decimal height and a face name, always bold;
// later calls return the cached handle, so every paint reuses one font.
HFONT TabFont() {
    if (g_tab_font != nullptr)
        return g_tab_font;
    std::array<wchar_t, 101> height{};
    std::array<wchar_t, LF_FACESIZE> face{};
    FrameworkLoadString(nullptr, IDS_FRAME_TAB_FONT_HEIGHT, height.data(),
                        static_cast<int>(height.size()));
    FrameworkLoadString(nullptr, IDS_FRAME_TAB_FONT_FACE, face.data(),
                        static_cast<int>(face.size()));
    LOGFONTW font{};
    font.lfHeight = ParseDecimal(height.data());
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynW stops at LF_FACESIZE - 1 characters and always terminates the face name.
    lstrcpynW(font.lfFaceName, face.data(), LF_FACESIZE);
    g_tab_font = CreateFontIndirectW(&font);
    return g_tab_font;
}

// One tab: a vertical gradient with cut top corners, a three-pen outline
// and its label centred on one line.
void DrawTab(HDC dc, HWND tabs, int index, PaletteEntry top, PaletteEntry bottom, int extra) {
    RECT item{};
    // An index the control does not know gives no rectangle, and nothing is drawn.
    if (!TabCtrl_GetItemRect(tabs, index, &item))
        return;
    // Only the selected tab gets extra = 2, so it reaches two rows lower than its neighbours;
    // SetHoveredTab widens its repaint by the same 2 rows.
    item.bottom += extra;
    const int h = item.bottom - item.top;
    // The gradient is drawn one pixel row at a time, each row in the colour GradientColour gives
    // for that row out of h.
    for (int row = 0; row < h; ++row) {
        const Rgb c = GradientColour(ToRgb(Colour(top)), ToRgb(Colour(bottom)), row, h);
        win::UniqueBrush brush(CreateSolidBrush(RGB(c.red, c.green, c.blue)));
        // Cut top corners: the first rows start further in.
        const int cut = row < 3 ? 3 - row : 0;
        // The inset follows the cut corners: rows 0, 1 and 2 start 3, 2 and 1 pixels in, and row 3
        // on is full width. This matches the outline's diagonal from (left, top+3) to (left+3,
        // top).
        const RECT line{item.left + cut, item.top + row, item.right - cut, item.top + row + 1};
        FillRect(dc, &line, brush.get());
    }
    // Draws up the left side, along the cut corner, across the top, down the other cut and down
    // the right side. Each inset moves the line one pixel inward, so black lies outermost, blue
    // next and white innermost.
    const auto outline = [&](COLORREF colour, int inset) {
        win::UniquePen pen(CreatePen(PS_SOLID, 1, colour));
        const win::UniqueSelection selected = win::SelectInto(dc, pen.get());
        // RECT right is exclusive, so the right side is drawn at right - 1; its corner runs from
        // right - 4 to right - 1, mirroring the left cut of 3.
        const POINT points[] = {{item.left + inset, item.bottom},
                                {item.left + inset, item.top + 3 + inset},
                                {item.left + 3 + inset, item.top + inset},
                                {item.right - 4 - inset, item.top + inset},
                                {item.right - 1 - inset, item.top + 3 + inset},
                                {item.right - 1 - inset, item.bottom}};
        Polyline(dc, points, 6);
    };
    outline(RGB(0, 0, 0), 0);
    outline(kTabOutlineBlue, 1);
    outline(RGB(255, 255, 255), 2);

    // TCM_GETITEMW copies at most cchTextMax characters including the terminator, so a label
    // longer than 50 characters is drawn cut short.
    std::array<wchar_t, 51> label{};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = label.data();
    tab.cchTextMax = static_cast<int>(label.size());
    SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&tab));
    // Transparent mode lets the gradient show behind the text.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Colour(PaletteEntry::kText));
    RECT text = item;
    DrawTextW(dc, label.data(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// The unselected tabs are drawn first and the selected one last, so its two extra rows lie over
// whatever is beneath them.
void PaintTabs(HWND tabs, HDC dc) {
    const win::UniqueSelection font = win::SelectInto(dc, TabFont());
    const int count = TabCtrl_GetItemCount(tabs);
    const int current = TabCtrl_GetCurSel(tabs);
    // The hovered index lives in the control's user data; -1 means none, set before subclassing in
    // CreateTabbedWindow.
    const int hovered = static_cast<int>(GetWindowLongPtrW(tabs, GWLP_USERDATA));
    for (int i = 0; i < count; ++i) {
        if (i == current)
            continue;
        if (i == hovered)
            DrawTab(dc, tabs, i, PaletteEntry::kTabHover1, PaletteEntry::kTabHover2, 0);
        else
            DrawTab(dc, tabs, i, PaletteEntry::kTabNormal1, PaletteEntry::kTabNormal2, 0);
    }
    // TabCtrl_GetCurSel gives -1 when nothing is selected, and then no current tab is drawn.
    if (current >= 0 && current < count)
        DrawTab(dc, tabs, current, PaletteEntry::kTabCurrent1, PaletteEntry::kTabCurrent2, 2);
}

// The whole control is filled white; with tabs present, a frame is drawn below the tab row, blue
// and white on the left and top and black on the right and bottom.
void EraseTabs(HWND tabs, HDC dc) {
    RECT client{};
    GetClientRect(tabs, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (TabCtrl_GetItemCount(tabs) == 0)
        return;
    // The page area under the tab row, framed.
    RECT area = client;
    // The frame starts at the fixed tab row height, the same constant ComputeTabLayout uses to
    // place the page 4 pixels lower.
    area.top = kTabRowHeight;
    const auto line = [&](COLORREF colour, POINT from, POINT to) {
        win::UniquePen pen(CreatePen(PS_SOLID, 1, colour));
        const win::UniqueSelection selected = win::SelectInto(dc, pen.get());
        MoveToEx(dc, from.x, from.y, nullptr);
        LineTo(dc, to.x, to.y);
    };
    // r and b are the last pixel column and row inside the control.
    const int r = area.right - 1;
    const int b = area.bottom - 1;
    line(kTabOutlineBlue, {area.left, b}, {area.left, area.top});
    line(kTabOutlineBlue, {area.left, area.top}, {r, area.top});
    line(RGB(255, 255, 255), {area.left + 1, b}, {area.left + 1, area.top + 1});
    line(RGB(255, 255, 255), {area.left + 1, area.top + 1}, {r, area.top + 1});
    line(RGB(0, 0, 0), {r, area.top}, {r, b});
    // LineTo leaves out its end point, so this line runs to r + 1 to paint the corner pixel (r,
    // b).
    line(RGB(0, 0, 0), {area.left, b}, {r + 1, b});
}

// Stores the new hover index and repaints only the old and new tab rectangles, 2 rows deeper to
// cover a selected tab's extra rows. Nothing happens when the index has not changed; an index of
// -1 clears the hover.
void SetHoveredTab(HWND tabs, int index) {
    const int previous = static_cast<int>(GetWindowLongPtrW(tabs, GWLP_USERDATA));
    if (previous == index)
        return;
    SetWindowLongPtrW(tabs, GWLP_USERDATA, index);
    for (const int tab : {previous, index}) {
        RECT item{};
        // -1, the index for no tab, has no rectangle to repaint.
        if (tab >= 0 && TabCtrl_GetItemRect(tabs, tab, &item)) {
            item.bottom += 2;
            InvalidateRect(tabs, &item, TRUE);
        }
    }
}

// Subclass procedure that takes over painting and background erasing and tracks the hovered tab.
// WM_MOUSEMOVE and all other messages still reach the original procedure, so clicks keep changing
// the selection.
LRESULT CALLBACK TabPainter(HWND tabs, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            const win::UniquePaintDc paint = win::BeginWindowPaint(tabs);
            PaintTabs(tabs, paint.get());
            return 0;
        }
        case WM_ERASEBKGND:
            EraseTabs(tabs, reinterpret_cast<HDC>(wparam));
            // Returning 1 reports the background as erased, so the default erase does not paint
            // over EraseTabs.
            return 1;
        case WM_MOUSEMOVE: {
            TCHITTESTINFO hit{};
            // LOWORD and HIWORD are unsigned; the cast to short keeps coordinates left of or above
            // the control negative.
            hit.pt = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            const int index = static_cast<int>(
                SendMessageW(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            // Over blank parts of the control the hit test gives -1, and the last hovered tab
            // stays lit until the timer sees the cursor leave the control.
            if (index >= 0)
                SetHoveredTab(tabs, index);
            // SetTimer with the same id replaces the running timer, so each move restarts the 100
            // ms poll.
            SetTimer(tabs, kTabHoverTimer, 100, nullptr);
            break;
        }
        case WM_TIMER:
            if (wparam == kTabHoverTimer) {
                POINT cursor{};
                RECT bounds{};
                GetCursorPos(&cursor);
                GetWindowRect(tabs, &bounds);
                // Both the window rectangle and the cursor position are in screen coordinates.
                if (!PtInRect(&bounds, cursor)) {
                    SetHoveredTab(tabs, -1);
                    KillTimer(tabs, kTabHoverTimer);
                }
                return 0;
            }
            break;
        default:
            break;
    }
    return CallWindowProcW(g_window.tab_procedure, tabs, message, wparam, lparam);
}

// The outer size, frame included; a page keeps this size, and the layout is built around it.
SIZE WindowSize(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// Runs after each selection change and once from CreatePages. It hides the previous page, lets the
// new one prepare, computes the layout from the page's and bottom dialog's sizes, resizes the main
// window, places the tab control, page and bottom dialog, and repaints.
void ShowCurrentTab() {
    TabbedWindow& w = g_window;
    if (w.shown >= 0 && w.shown < kTabMaxPages && w.pages[w.shown] != nullptr)
        ShowWindow(w.pages[w.shown], SW_HIDE);
    const int current = TabCtrl_GetCurSel(w.tabs);
    // When the selected slot has no dialog, nothing is shown and the window's size and layout are
    // left as they were.
    if (current < 0 || current >= kTabMaxPages || w.pages[current] == nullptr)
        return;
    HWND page = w.pages[current];
    w.shown = current;
    // The message is sent before the page is measured, so a size change the page makes while
    // handling it is used by the layout.
    SendMessageW(page, FRAMEWORK_MSG_PAGE_SHOWING, 0, 0);

    const SIZE page_size = WindowSize(page);
    TabLayoutInput input;
    input.page_width = page_size.cx;
    input.page_height = page_size.cy;
    input.has_bottom = w.bottom != nullptr;
    if (w.bottom != nullptr) {
        const SIZE bottom = WindowSize(w.bottom);
        input.bottom_width = bottom.cx;
        input.bottom_height = bottom.cy;
    }
    input.banner_height = State().large_banner_height;
    input.tab_count = TabCtrl_GetItemCount(w.tabs);
    // Example: page 400x300, no bottom dialog, banner 56, 3 tabs. The tab control is 404x336 at
    // (10, 56), the client area is 424x402, each tab is (400-5)/3 = 131 wide and the page sits at
    // (2, 34).
    const TabLayout layout = ComputeTabLayout(input);

    // The window is sized from the client area it must hold, so neither the
    // page nor the bottom dialog is ever cut off by the frame.
    RECT outer{0, 0, layout.client_width, layout.client_height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(w.main, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(w.main, GWL_EXSTYLE)));
    SetWindowPos(w.main, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // With no tabs, tab_width is 0 and the item size is left alone.
    if (layout.tab_width > 0) {
        SendMessageW(w.tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(layout.tab_width, layout.tab_height));
    }
    SetWindowPos(w.tabs, nullptr, layout.tab_control.x, layout.tab_control.y,
                 layout.tab_control.width, layout.tab_control.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The page is a child of the tab control, so (2, 34) is inside it. HWND_TOP keeps the page
    // above the control's own painting, and SWP_SHOWWINDOW makes it visible.
    SetWindowPos(page, HWND_TOP, layout.page.x, layout.page.y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (w.bottom != nullptr) {
        SetWindowPos(w.bottom, nullptr, layout.bottom.x, layout.bottom.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    TabCtrl_HighlightItem(w.tabs, current, TRUE);
    SetFocus(w.tabs);
    // The whole client area is repainted, so the banner is redrawn at the new width.
    InvalidateRect(w.main, nullptr, TRUE);
}

// Creates each page from its template in the resource DLL as a hidden child of the tab control,
// then inserts one tab per entry, including entries whose dialog was not created. Finally it
// selects the first tab and shows it.
void CreatePages(const FrameworkPage* pages, int count) {
    TabbedWindow& w = g_window;
    for (int i = 0; i < count; ++i) {
        const FrameworkPage& entry = pages[i];
        const HMODULE resource = State().resource.get();
        // MAKEINTRESOURCEW carries a 16-bit id, so the mask keeps only the low word of the
        // template id.
        if (resource == nullptr ||
            FindResourceW(resource, MAKEINTRESOURCEW(entry.templateId & 0xFFFF), RT_DIALOG) ==
                nullptr)
            continue;
        // The page's own procedure, user data and flags reach HostProcedure as the dialog's
        // creation parameter.
        HostBlock block{entry.dialogProc, entry.userData, entry.hostFlags};
        w.pages[i] = CreateDialogParamW(resource, MAKEINTRESOURCEW(entry.templateId & 0xFFFF),
                                        w.tabs, HostProcedure, reinterpret_cast<LPARAM>(&block));
        if (w.pages[i] != nullptr)
            ShowWindow(w.pages[i], SW_HIDE);
    }
    w.page_count = count;
    TabCtrl_DeleteAllItems(w.tabs);
    for (int i = 0; i < count; ++i) {
        std::array<wchar_t, 257> label{};
        // 256 characters are read into a 257-character buffer. A label that fails to load gets
        // kNotFound instead.
        if (FrameworkLoadString(nullptr, pages[i].labelStringId, label.data(), 256) <= 0)
            lstrcpynW(label.data(), kNotFound, static_cast<int>(label.size()));
        TCITEMW tab{};
        tab.mask = TCIF_TEXT | TCIF_IMAGE;
        tab.pszText = label.data();
        tab.iImage = -1;
        SendMessageW(w.tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&tab));
    }
    if (count > 0) {
        // Setting the selection in code sends no TCN_SELCHANGE, so ShowCurrentTab is called
        // directly.
        TabCtrl_SetCurSel(w.tabs, 0);
        ShowCurrentTab();
    }
}

void PaintMain(HWND window) {
    const win::UniquePaintDc paint = win::BeginWindowPaint(window);
    RECT client{};
    GetClientRect(window, &client);
    // The banner spans the full client width, and the large banner bit is added to the configured
    // style.
    DrawBanner(paint.get(), client.right, AddStyleBit(kHostLargeBanner, State().style));
}

LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header != nullptr && header->hwndFrom == g_window.tabs &&
                header->code == static_cast<UINT>(TCN_SELCHANGE)) {
                // Only the tab control's selection change is handled here; every other
                // notification goes to DefWindowProcW.
                ShowCurrentTab();
                return 0;
            }
            break;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == FRAMEWORK_TABBED_CLOSE) {
                // DestroyWindow leads to WM_DESTROY, where the cleanup takes place.
                DestroyWindow(window);
                return 0;
            }
            break;
        case WM_PAINT:
            PaintMain(window);
            return 0;
        // Destroys the bottom dialog, the pages and the tab control, then resets g_window so
        // CreateTabbedWindow accepts a new window.
        case WM_DESTROY: {
            TabbedWindow& w = g_window;
            if (w.bottom != nullptr)
                DestroyWindow(w.bottom);
            for (HWND& page : w.pages) {
                if (page != nullptr)
                    DestroyWindow(page);
                page = nullptr;
            }
            if (w.tabs != nullptr)
                DestroyWindow(w.tabs);
            // Read before the reset, which sets quit_on_destroy back to true.
            const bool quit = w.quit_on_destroy;
            w = TabbedWindow{};
            if (quit)
                PostQuitMessage(0);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A class of this name already registered with MainProcedure is reused. One registered with
// another procedure is unregistered and replaced.
bool RegisterMainClass(const std::wstring& name) {
    const HMODULE host = HostModule();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(host, name.c_str(), &existing)) {
        if (existing.lpfnWndProc == MainProcedure)
            return true;
        UnregisterClassW(name.c_str(), host);
    }
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = MainProcedure;
    type.hInstance = host;
    const HMODULE product = State().product.get();
    if (product != nullptr) {
        // Icons come from the product DLL; without it the class has none.
        type.hIcon = static_cast<HICON>(LoadImageW(product, MAKEINTRESOURCEW(IDI_FRAME_LARGE),
                                                   IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        type.hIconSm = static_cast<HICON>(LoadImageW(product, MAKEINTRESOURCEW(IDI_FRAME_SMALL),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
    }
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    type.lpszClassName = name.c_str();
    if (RegisterClassExW(&type) == 0)
        return false;
    g_registered_class = name;
    return true;
}

// Refuses more than 15 pages, a nonzero count without a table, and a second window while one
// exists. Steps: register the class, create the main window, the bottom dialog and the tab
// control, subclass the tabs, create the pages (which sizes the window), then centre and show it.
HWND CreateTabbedWindow(FrameworkPage* pages, int count, FrameworkBottomDialog* bottom) {
    // One tabbed window at a time: a second would overwrite the first's state.
    if (!AcceptablePageCount(pages != nullptr, count) || g_window.main != nullptr)
        return nullptr;
    TabbedWindow& w = g_window;
    w = TabbedWindow{};
    w.title = LoadText(IDS_FRAME_TITLE, L"");
    w.class_name = LoadText(IDS_FRAME_CLASS, kFallbackClassName);
    if (w.class_name.empty())
        w.class_name = kFallbackClassName;
    if (!RegisterMainClass(w.class_name))
        return nullptr;
    // The CW_USEDEFAULT size holds only until ShowCurrentTab fits the window to the first page.
    w.main = CreateWindowExW(0, w.class_name.c_str(), w.title.c_str(), kWindowStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             HostModule(), nullptr);
    if (w.main == nullptr)
        return nullptr;

    if (bottom != nullptr) {
        const HMODULE resource = State().resource.get();
        if (resource != nullptr &&
            FindResourceW(resource, MAKEINTRESOURCEW(bottom->templateId & 0xFFFF), RT_DIALOG)) {
            w.bottom = CreateDialogParamW(resource, MAKEINTRESOURCEW(bottom->templateId & 0xFFFF),
                                          w.main, bottom->dialogProc, bottom->createParam);
        }
        // The caller's struct receives the bottom dialog, or null when its template is missing
        // from the resource DLL or there is no resource DLL.
        bottom->window = w.bottom;
    }

    RECT client{};
    GetClientRect(w.main, &client);
    // The initial size is provisional, since ShowCurrentTab moves and sizes the control.
    // TCS_FIXEDWIDTH makes the width set with TCM_SETITEMSIZE apply to every tab.
    w.tabs = CreateWindowExW(0, WC_TABCONTROLW, L"TabCont", WS_CHILD | WS_VISIBLE | TCS_FIXEDWIDTH,
                             0, 0, client.right, client.bottom, w.main, nullptr,
                             State().resource ? State().resource.get() : HostModule(), nullptr);
    if (w.tabs == nullptr) {
        // A window that failed half-way must not post WM_QUIT to the caller's message loop.
        w.quit_on_destroy = false;
        DestroyWindow(w.main);
        return nullptr;
    }
    LOGFONTW arial{};
    // This font sets the control's own text metrics; the tabs are painted with TabFont.
    arial.lfHeight = 8;
    arial.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
    lstrcpynW(arial.lfFaceName, L"Arial", LF_FACESIZE);
    w.arial.reset(CreateFontIndirectW(&arial));
    SendMessageW(w.tabs, WM_SETFONT, reinterpret_cast<WPARAM>(w.arial.get()), FALSE);
    // -1 means no tab is hovered. It is stored before subclassing so the first paint sees it.
    SetWindowLongPtrW(w.tabs, GWLP_USERDATA, -1);
    w.tab_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w.tabs, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabPainter)));

    // Pages are created after subclassing, so the first paint triggered through ShowCurrentTab
    // already uses TabPainter.
    CreatePages(pages, count);

    RECT desktop{};
    RECT bounds{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(w.main, &bounds);
    // Centres on the desktop: for a 1920x1080 desktop and a 424x430 window, the position is (748,
    // 325).
    SetWindowPos(w.main, nullptr,
                 desktop.left + (desktop.right - desktop.left - (bounds.right - bounds.left)) / 2,
                 desktop.top + (desktop.bottom - desktop.top - (bounds.bottom - bounds.top)) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(w.main, SW_SHOW);
    UpdateWindow(w.main);
    return w.main;
}

}  // namespace

void UnregisterTabbedWindowClass() {
    // Only a class with the current MainProcedure is removed, so a class registered under the same
    // name with another procedure is left alone.
    if (g_registered_class.empty())
        return;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(HostModule(), g_registered_class.c_str(), &existing) &&
        existing.lpfnWndProc == MainProcedure)
        UnregisterClassW(g_registered_class.c_str(), HostModule());
}

}  // namespace olvex::dlgframe

using namespace olvex::dlgframe;

extern "C" {

// The same window without a bottom dialog.
HWND __cdecl FrameworkCreateTabbedWindow(FrameworkPage* pages, int count) {
    return CreateTabbedWindow(pages, count, nullptr);
}

HWND __cdecl FrameworkCreateTabbedWindowEx(FrameworkPage* pages, int count,
                                           FrameworkBottomDialog* bottom) {
    return CreateTabbedWindow(pages, count, bottom);
}

}  // extern "C"
