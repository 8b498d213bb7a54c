#include "client/common/ui/log_list.h"

#include <commctrl.h>

#include <algorithm>
#include <set>

#include "client/common/ansi_text.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/drawing.h"

namespace olvex::ui {
namespace {

// In pixels at 96 dots an inch; larger fonts widen them in proportion.
constexpr int kColumnWidths[] = {150, 125, 200, 100, 200};
static_assert(std::size(kColumnWidths) == std::tuple_size_v<LogList::ColumnTitles>);

// The screen's dots an inch (the system's font size setting).
int ScreenDpi(HWND window) {
    const win::UniqueWindowDc dc = win::GetWindowDc(window);
    const int dpi = dc ? GetDeviceCaps(dc.get(), LOGPIXELSX) : 0;
    return dpi > 0 ? dpi : 96;
}

// Copies text into a buffer the list gave, cut to fit and always ended.
template <typename Char>
void CopyCellText(const std::basic_string<Char>& text, Char* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0)
        return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = Char{};
}

void SetRowState(HWND list, int row, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// The widest text of a column of few shapes (dates, actions, categories),
// measured in the list's own font: one row of each shape, a shape being the
// text with its digits made alike, so a large log costs a pass over its
// texts and a few measurements.
int WidestText(HWND list, const LogRows& rows, int column) {
    constexpr std::size_t kMostShapes = 64;
    std::set<std::string> shapes;
    int widest = 0;
    for (std::size_t row = 0; row < rows.size() && shapes.size() < kMostShapes; ++row) {
        const std::string& text = rows.Cell(row, column);
        std::string shape = text;
        std::replace_if(
            shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
        if (!shapes.insert(std::move(shape)).second)
            continue;
        const std::wstring wide = FromAnsi(text);
        widest = std::max(widest,
                          static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(wide.c_str()))));
    }
    return widest;
}

int NextRow(HWND list, int after, UINT flags) {
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), flags));
}

}  // namespace

LogList::LogList(std::vector<ActivityLogEntry> entries, TextCollation collate)
    : rows_(std::move(entries)), collate_(std::move(collate)) {}

std::vector<std::pair<UINT, Window::NotifyHandler>> LogList::Routes() {
    // Which of the A and W forms the list sends depends on how its dialog
    // was made.
    return {
        {LVN_COLUMNCLICK,
         [this](NMHDR& header) -> LRESULT {
             SortBy(header.hwndFrom, reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
             return 0;
         }},
        {LVN_GETDISPINFOW, [this](NMHDR& header) { return OnGetDisplayInfo(header, true); }},
        {LVN_GETDISPINFOA, [this](NMHDR& header) { return OnGetDisplayInfo(header, false); }},
        {LVN_ODFINDITEMW, [this](NMHDR& header) { return OnFindItem(header, true); }},
        {LVN_ODFINDITEMA, [this](NMHDR& header) { return OnFindItem(header, false); }},
    };
}

void LogList::Show(HWND list, const ColumnTitles& titles) const {
    const ListView view(list);
    view.SetFullRowSelect();
    const int dpi = ScreenDpi(list);
    // The margins the list draws around a cell's text.
    const int margins = MulDiv(16, dpi, 96);
    for (std::size_t column = 0; column < titles.size(); ++column) {
        int width = MulDiv(kColumnWidths[column], dpi, 96);
        // A date, an action or a category is never cut, whatever the font
        // makes of it (AM and PM included); names and places may be long.
        const auto index = static_cast<int>(column);
        if (index == kDateColumn || index == kActionColumn || index == kCategoryColumn)
            width = std::max(width, WidestText(list, rows_, index) + margins);
        view.AddColumn(static_cast<int>(column), titles[column], width);
    }
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_.size()), 0);
}

void LogList::SortBy(HWND list, int column) {
    // The rows the user picked, to be picked again where their entries go:
    // the selected ones (unless that is none or all), the focused one and
    // the selection mark, in that order.
    std::vector<std::size_t> picked;
    const auto selected_count =
        static_cast<std::size_t>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    const bool follow_selection = selected_count > 0 && selected_count < rows_.size();
    if (follow_selection)
        for (int row = NextRow(list, -1, LVNI_SELECTED); row >= 0;
             row = NextRow(list, row, LVNI_SELECTED))
            picked.push_back(static_cast<std::size_t>(row));
    const std::size_t selected_end = picked.size();
    const int focused = NextRow(list, -1, LVNI_FOCUSED);
    if (focused >= 0)
        picked.push_back(static_cast<std::size_t>(focused));
    const auto mark = static_cast<int>(SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    if (mark >= 0)
        picked.push_back(static_cast<std::size_t>(mark));
    {
        const WaitCursor wait;
        rows_.SortBy(column, collate_, picked);
    }
    if (follow_selection) {
        SetRowState(list, -1, 0, LVIS_SELECTED);
        for (std::size_t i = 0; i < selected_end; ++i)
            SetRowState(list, static_cast<int>(picked[i]), LVIS_SELECTED, LVIS_SELECTED);
    }
    std::size_t next = selected_end;
    if (focused >= 0)
        SetRowState(list, static_cast<int>(picked[next++]), LVIS_FOCUSED, LVIS_FOCUSED);
    if (mark >= 0)
        SendMessageW(list, LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(picked[next]));
    InvalidateRect(list, nullptr, TRUE);
}

LRESULT LogList::OnGetDisplayInfo(NMHDR& header, bool wide) const {
    // The two structures differ only in the type of the text pointer.
    static_assert(sizeof(NMLVDISPINFOW) == sizeof(NMLVDISPINFOA));
    auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
    if (!(info.item.mask & LVIF_TEXT) || info.item.iItem < 0 ||
        static_cast<std::size_t>(info.item.iItem) >= rows_.size())
        return 0;
    const std::string& text =
        rows_.Cell(static_cast<std::size_t>(info.item.iItem), info.item.iSubItem);
    // Copied into the list's own buffer: nothing of ours has to outlive the
    // call.
    if (wide)
        CopyCellText(FromAnsi(text), info.item.pszText, info.item.cchTextMax);
    else
        CopyCellText(text, reinterpret_cast<NMLVDISPINFOA&>(header).item.pszText,
                     info.item.cchTextMax);
    return 0;
}

LRESULT LogList::OnFindItem(NMHDR& header, bool wide) const {
    // The list's own type-ahead over the rows' dates; only text searches.
    static_assert(sizeof(NMLVFINDITEMW) == sizeof(NMLVFINDITEMA));
    const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
    if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || find.lvfi.psz == nullptr)
        return -1;
    const std::string typed =
        wide ? ToAnsi(find.lvfi.psz)
             : std::string(reinterpret_cast<const NMLVFINDITEMA&>(header).lvfi.psz);
    const auto start = find.iStart >= 0 && static_cast<std::size_t>(find.iStart) < rows_.size()
                           ? static_cast<std::size_t>(find.iStart)
                           : 0;
    const auto row = rows_.FindRow(typed, start, !(find.lvfi.flags & LVFI_PARTIAL));
    return row ? static_cast<LRESULT>(*row) : -1;
}

}  // namespace olvex::ui
