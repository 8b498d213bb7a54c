#include "client/main/shared/message_dialog.h"

#include <algorithm>
#include <utility>

#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/system_seams.h"
#include "client/main/shared/message_dialog_ids.h"
#include "client/main/shared/message_rules.h"

namespace olvex {
namespace {

// As the text is drawn: words wrapped, a word longer than a line broken,
// "&" shown as it is.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

// Where the text is laid out in its control: short of the right edge by the
// slack, so that glyphs drawn a little wider than the font's measures give
// them (Wine draws Arial so) stay inside.
RECT TextRect(RECT control) {
    control.right -= MessageTextSlack(control.right - control.left);
    return control;
}
// The room left around the dialog on the screen, and how many times the
// template's width the text may grow to (longer lines are hard to read).
constexpr int kScreenMargin = 32;
constexpr int kMostWidths = 3;

RECT RectInParent(HWND control, HWND parent) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A scrolling text in the text control's place: a read-only edit control of
// the same id, font and size.
void ReplaceWithScrollingText(HWND dialog, HWND control, const std::wstring& text) {
    const RECT rect = RectInParent(control, dialog);
    const auto font = static_cast<WPARAM>(SendMessageW(control, WM_GETFONT, 0, 0));
    DestroyWindow(control);
    const HWND edit = CreateWindowExW(
        0, L"EDIT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, rect.left,
        rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_MESSAGE_TEXT)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    SendMessageW(edit, WM_SETFONT, font, FALSE);
    // An edit control breaks lines at CR LF only.
    std::wstring lines;
    for (const wchar_t c : text) {
        if (c == L'\n' && (lines.empty() || lines.back() != L'\r'))
            lines += L'\r';
        lines += c;
    }
    SetWindowTextW(edit, lines.c_str());
}

}  // namespace

CMessageDlg::CMessageDlg(std::wstring text, int sound_kind, const ProgramSettings& settings)
    : ProgramDialog(IDD_MESSAGE),
      text_(std::move(text)),
      sound_kind_(sound_kind),
      settings_(settings) {
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM lparam) -> LRESULT {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item.CtlID != IDC_MESSAGE_TEXT)
            return FALSE;
        DrawMessageText(item);
        return TRUE;
    });
}

CMessageDlg::CMessageDlg(UINT string_id, int sound_kind, const ProgramSettings& settings)
    : CMessageDlg(ui::LoadText(string_id), sound_kind, settings) {}

bool CMessageDlg::OnInitDialog() {
    SetItemText(IDC_MESSAGE_TEXT, text_);
    FitText();
    // Played without waiting, so the dialog shows at once.
    const wchar_t* sound = MessageSoundFile(sound_kind_, settings_.errorsound, settings_.donesound);
    if (sound != nullptr)
        ui::CurrentSoundPlayer().PlayFile(sound);
    // Shown and drawn now, not once the queue is empty: the dialog manager
    // first serves every message waiting, and a window repainted just before
    // (the Scan dialog's whole end state) held the message back for tens of
    // milliseconds.
    ShowWindow(handle(), SW_SHOWNORMAL);
    UpdateWindow(handle());
    return true;
}

void CMessageDlg::FitText() {
    const HWND control = Item(IDC_MESSAGE_TEXT);
    if (control == nullptr)
        return;
    const RECT box = RectInParent(control, handle());
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    RECT window{};
    GetWindowRect(handle(), &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(handle(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // The dialog's frame, buttons and margins around the text stay as they are.
    const int frame_width = window.right - window.left - width;
    const int frame_height = window.bottom - window.top - height;
    const int work_width = work.right - work.left;
    const int work_height = work.bottom - work.top;
    const int max_width = std::min(kMostWidths * width, work_width - kScreenMargin - frame_width);
    const int max_height = work_height - kScreenMargin - frame_height;

    const win::UniqueWindowDc dc = win::GetWindowDc(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const win::UniqueSelection selected = win::SelectInto(dc.get(), font);
    const auto height_at = [&](int at) {
        const RECT laid_out = TextRect({0, 0, at, 0});
        RECT rect = laid_out;
        DrawTextW(dc.get(), text_.c_str(), static_cast<int>(text_.size()), &rect,
                  kTextFormat | DT_CALCRECT);
        // A word that cannot be broken and is wider than the line does not
        // fit at any height.
        if (rect.right > laid_out.right)
            return max_height + 1;
        return static_cast<int>(rect.bottom - rect.top);
    };
    const MessageTextSize size = FitMessageText(width, height, max_width, max_height, height_at);
    const int grow_x = size.width - width;
    const int grow_y = size.height - height;
    if (grow_x == 0 && grow_y == 0 && !size.scrolls)
        return;
    ui::GrowItemBy(handle(), IDC_MESSAGE_TEXT, grow_x, grow_y);
    ui::MoveItemBy(handle(), IDOK, grow_x / 2, grow_y);
    // Larger about the same middle, inside the work area.
    const int new_width = window.right - window.left + grow_x;
    const int new_height = window.bottom - window.top + grow_y;
    const auto inside = [](LONG at, LONG low, LONG high) {
        return static_cast<int>(std::max(low, std::min(at, high)));
    };
    SetWindowPos(handle(), nullptr,
                 inside(window.left - grow_x / 2, work.left, work.right - new_width),
                 inside(window.top - grow_y / 2, work.top, work.bottom - new_height), new_width,
                 new_height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (size.scrolls)
        ReplaceWithScrollingText(handle(), control, text_);
}

void CMessageDlg::DrawMessageText(const DRAWITEMSTRUCT& item) {
    // The program's dialog colours, as its texts have them.
    HBRUSH brush = OnControlColor(item.hDC, item.hwndItem, WM_CTLCOLORSTATIC);
    if (brush == nullptr) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
        SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
    }
    FillRect(item.hDC, &item.rcItem, brush);
    SetBkMode(item.hDC, TRANSPARENT);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    const win::UniqueSelection selected = win::SelectInto(item.hDC, font);
    RECT rect = TextRect(item.rcItem);
    DrawTextW(item.hDC, text_.c_str(), static_cast<int>(text_.size()), &rect, kTextFormat);
}

}  // namespace olvex
