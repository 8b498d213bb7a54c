/*
 * Checks the scan reminder against a fixed US-style locale and against expected local times built
 * with mktime. It covers how a history line splits into date and time, how the fields become a
 * local time with 12-hour afternoons right, when reminders fall due over a scan's life, and when
 * the history is worth reading, including after a missing history. Each timing test drives one
 * ScanReminder through an ordered series of calls, so each expectation depends on the state the
 * calls before it left.
 */
#include "client/protect/scan_reminder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace olvex::protect {
namespace {

// Fixed pictures and markers keep the parsing cases apart from the machine's own settings; month
// and day names come back empty, as the pictures shown use only digits.
class UsLocale final : public LocaleInfo {
  public:
    std::string ShortDatePicture() const override { return "M/d/yyyy"; }
    std::string TimePicture() const override { return "h:mm:ss tt"; }
    std::string MonthName(int, bool) const override { return {}; }
    std::string DayName(int, bool) const override { return {}; }
    std::string AmMarker() const override { return "AM"; }
    std::string PmMarker() const override { return "PM"; }
};

// tm_isdst of -1 lets mktime decide whether daylight saving applies on that date, so a summer case
// is not an hour off in zones that keep it.
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The second case has dashes inside its date, so only the last one splits, and its trailing CR LF
// is dropped from the time; a line ending in "-" gives an empty time.
TEST(ScanReminderTest, HistoryLineSplitsAtItsLastDash) {
    const struct {
        const char* line;
        const char* date;
        const char* time;
    } cases[] = {
        {"4/20/2006-5:17:34 PM", "4/20/2006", "5:17:34 PM"},
        {"2006-04-20-17:17:34\r\n", "2006-04-20", "17:17:34"},
        {"5:17:34 PM", "", "5:17:34 PM"},
        {"", "", ""},
        {"4/20/2006-", "4/20/2006", ""},
    };
    for (const auto& c : cases) {
        const HistoryDateTime parts = SplitAtLastDash(c.line);
        EXPECT_EQ(parts.date, c.date) << c.line;
        EXPECT_EQ(parts.time, c.time) << c.line;
    }
}

// 12:05:00 AM must come out as hour 0, not 12, and 5:17:34 PM as hour 17; even an empty line
// parses, to the defaults.
TEST(ScanReminderTest, HistoryTimesReadInTheLocaleWithAfternoonsRight) {
    const UsLocale locale;
    const struct {
        const char* line;
        std::time_t expected;
    } cases[] = {
        {"4/20/2006-5:17:34 PM", Local(2006, 4, 20, 17, 17, 34)},
        {"4/20/2006-5:17:34 AM\r\n", Local(2006, 4, 20, 5, 17, 34)},
        {"4/20/2006-12:05:00 AM", Local(2006, 4, 20, 0, 5, 0)},
        // No "-": all time, the date stays 1 January 2000.
        {"5:17:34 PM", Local(2000, 1, 1, 17, 17, 34)},
        {"", Local(2000, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        const auto time = ScanTimeOfHistory(c.line, locale);
        ASSERT_TRUE(time) << c.line;
        EXPECT_EQ(*time, c.expected) << c.line;
    }
}

// Traced: at scan + 604800 the age equals the interval, which is not strictly more, so nothing is
// due; at + 604801 it is. Shown then moves the next one a step on, so + 604801 + 86400 is again
// exactly equal and not due, and one second more is.
TEST(ScanReminderTest, SevenDaysThenDailyUntilANewerScan) {
    const std::time_t scan = Local(2024, 3, 1, 12, 0, 0);
    struct Step {
        const char* what;
        std::time_t now;
        std::time_t scan;
        bool due;
    };
    // The newer scan is 60 seconds before its now and is due only at 604801 seconds past itself,
    // so both the interval and the step restart from it.
    const std::vector<Step> steps = {
        {"a day after", scan + 86400, scan, false},
        {"exactly seven days", scan + 604800, scan, false},
        {"a second more", scan + 604801, scan, true},
        {"an hour after the reminder", scan + 604801 + 3600, scan, false},
        {"exactly a day after it", scan + 604801 + 86400, scan, false},
        {"a second more", scan + 604801 + 86401, scan, true},
        // A newer scan starts the seven days again.
        {"a newer scan", scan + 604801 + 86402, scan + 604801 + 86402 - 60, false},
        {"seven days after it", scan + 604801 + 86402 - 60 + 604801, scan + 604801 + 86402 - 60,
         true},
    };
    ScanReminder reminder;
    for (const Step& step : steps) {
        // Shown is called only when a reminder is due, with the age Due returned, which the line
        // above checks against difftime.
        const auto due = reminder.Due(step.now, step.scan);
        EXPECT_EQ(due.has_value(), step.due) << step.what;
        if (due) {
            EXPECT_EQ(*due, std::difftime(step.now, step.scan)) << step.what;
            reminder.Shown(*due);
        }
    }
}

TEST(ScanReminderTest, HistoryIsReadOnlyOnceTheLastScanSeenIsOldEnough) {
    const std::time_t scan = Local(2024, 3, 1, 12, 0, 0);
    ScanReminder reminder;
    // Nothing seen yet (the program's start): read on every tick.
    EXPECT_TRUE(reminder.ShouldReadHistory(scan));
    // Due on a scan 10 seconds old records it as the last scan seen, so the history is not read
    // again until that scan is strictly more than seven days old.
    EXPECT_FALSE(reminder.Due(scan + 10, scan));
    EXPECT_FALSE(reminder.ShouldReadHistory(scan + 604800));
    EXPECT_TRUE(reminder.ShouldReadHistory(scan + 604801));
}

TEST(ScanReminderTest, AMissingHistoryIsLookedForADayLater) {
    const std::time_t start = Local(2024, 3, 1, 12, 0, 0);
    ScanReminder reminder;
    ASSERT_TRUE(reminder.ShouldReadHistory(start));
    reminder.NoHistory(start);
    EXPECT_FALSE(reminder.ShouldReadHistory(start + 1));
    EXPECT_FALSE(reminder.ShouldReadHistory(start + 86399));
    EXPECT_TRUE(reminder.ShouldReadHistory(start + 86400));
    // Looking earlier than the missing history was met counts as a clock put back.
    EXPECT_TRUE(reminder.ShouldReadHistory(start - 1)) << "a clock put back looks at once";
    // A day later the history is there: read, and its scan starts the seven
    // days as before.
    const std::time_t scan = start + 80000;
    // Read at the day's look, the scan 80000 seconds after start is not due yet but becomes the
    // one the seven days count from.
    EXPECT_FALSE(reminder.Due(start + 86400, scan));
    EXPECT_FALSE(reminder.ShouldReadHistory(scan + 604800));
    EXPECT_TRUE(reminder.ShouldReadHistory(scan + 604801));
    // An old scan in a history that came meanwhile is reminded of at the
    // day's look.
    ScanReminder later;
    // A fresh reminder whose only state is a missing history still reads at the day's look, and a
    // scan eight days older than that look is due at once.
    later.NoHistory(start);
    EXPECT_TRUE(later.ShouldReadHistory(start + 86400));
    EXPECT_TRUE(later.Due(start + 86400, start - 8 * 86400));
}

}  // namespace
}  // namespace olvex::protect
