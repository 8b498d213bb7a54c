/*
 * Keeps the log's entries in file order and shows them through order_, a list of entry indices
 * with one per row. Row, Cell and FindRow all read an entry through order_, and SortBy reorders
 * only order_, so the entries never move. SortBy can also carry a caller's row numbers across the
 * sort, which lets a selection stay on the same entries.
 */
#include "client/common/log_rows.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace olvex {

LogRows::LogRows(std::vector<ActivityLogEntry> entries)
    : entries_(std::move(entries)), order_(entries_.size()) {
    // order_ starts as 0, 1, ..., n-1, so the rows show file order until the first sort.
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
}

const std::string& LogRows::Cell(std::size_t row, int column) const {
    // An unknown column returns this static empty string, so the returned reference stays valid
    // after the call.
    static const std::string none;
    const ActivityLogEntry& entry = Row(row);
    switch (column) {
        case kDateColumn:
            return entry.date_time;
        case kActionColumn:
            return entry.action;
        case kPestNameColumn:
            return entry.pest_name;
        case kCategoryColumn:
            return entry.category;
        case kLocationColumn:
            return entry.location;
        default:
            return none;
    }
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<std::size_t> LogRows::FindRow(std::string_view typed, std::size_t start,
                                            bool exact) const {
    const std::size_t count = size();
    for (std::size_t step = 0; step < count; ++step) {
        // The search wraps round to the top: with count 4 and start 3 it checks rows 3, 0, 1, 2.
        // With count 0 the loop never runs, so nothing is divided by zero.
        const std::size_t row = (start + step) % count;
        const std::string_view date = Row(row).date_time;
        // Checking the length first means a date shorter than the typed text never matches as a
        // prefix.
        if (exact ? SameLetters(date, typed)
                  : date.size() >= typed.size() && SameLetters(date.substr(0, typed.size()), typed))
            return row;
    }
    return std::nullopt;
}

void LogRows::SortBy(int column, const TextCollation& collate, std::span<std::size_t> follow) {
    const std::size_t count = size();
    // Before the sort, each followed row is turned into its entry index, which the sort cannot
    // change.
    for (std::size_t& row : follow)
        if (row < count)
            row = order_[row];  // its entry, for now
    // stable_sort keeps rows that compare equal in the order they already had.
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareLogEntries(entries_[a], entries_[b], column, collate) < 0;
    });
    if (follow.empty())
        return;
    std::vector<std::uint32_t> row_of(count);
    // row_of inverts order_, so each entry index maps back to its new row. For example, Alpha is
    // entry 1 and is followed from row 1; after a sort by name it lands on row 0.
    for (std::size_t row = 0; row < count; ++row)
        row_of[order_[row]] = static_cast<std::uint32_t>(row);
    for (std::size_t& entry : follow)
        if (entry < count)
            entry = row_of[entry];
}

}  // namespace olvex
