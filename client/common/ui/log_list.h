// The list of the activity log viewers (the main program's Log dialog and
// the background protection's viewer): a virtual report list over LogRows.
// The list holds only a row count and asks for the texts of the rows it
// draws, so a log of a hundred thousand lines opens as fast as one of ten.
// A column click sorts the rows, never list items; the entries that were
// selected and focused stay so wherever the sort puts them, as they do in a
// list that sorts its own items.
//
// Its list control needs the owner-data style (LVS_OWNERDATA). The dialog
// sends the list's notifications here (Routes) and shows it from
// OnInitDialog (Show).
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "client/common/activity_log.h"
#include "client/common/log_entry_order.h"
#include "client/common/log_rows.h"
#include "client/common/ui/window.h"

namespace olvex::ui {

class LogList {
  public:
    // The five columns' titles, in LogColumn order.
    using ColumnTitles = std::array<std::wstring, 5>;

    // Texts sort by collate.
    LogList(std::vector<ActivityLogEntry> entries, TextCollation collate);
    LogList(const LogList&) = delete;
    LogList& operator=(const LogList&) = delete;

    // The list's notifications this answers, by code, for the dialog to
    // route from its list control (the handlers hold on to this object).
    std::vector<std::pair<UINT, Window::NotifyHandler>> Routes();

    // Full-row select, the columns with their titles and widths, and one
    // row per entry in the log's order.
    void Show(HWND list, const ColumnTitles& titles) const;

    const LogRows& rows() const { return rows_; }

  private:
    void SortBy(HWND list, int column);
    LRESULT OnGetDisplayInfo(NMHDR& header, bool wide) const;
    LRESULT OnFindItem(NMHDR& header, bool wide) const;

    LogRows rows_;
    TextCollation collate_;
};

}  // namespace olvex::ui
