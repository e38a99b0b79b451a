/*
 * Tests Wrapup's smaller parts. tracked sums the seconds of entries within an interval. logTimes
 * merges pieces by linked log. hourGrid spreads pieces over a weekday-by-hour table in the
 * calendar's zone. clock and time24 turn durations and instants into text. The piece helper pairs
 * an entry with a span that may be shorter than the entry itself, and the grid cases check how
 * clock changes in London are handled.
 */
#include "PennoakCore/Reports/Wrapup.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::inZone;
using ReportSamples::span;

LogLink link(std::string slug, std::int64_t number, std::string title) {
    // The reference text is "REF-" followed by the number, so each number gives a different
    // reference.
    return {slug, number, "REF-" + std::to_string(number), std::move(title)};
}

Wrapup::Piece piece(TimeEntry entry, std::string_view from, std::string_view to) {
    return {std::move(entry), span(from, to)};
}

}

TEST(Wrapup, TrackedCountsTheIntervalsPartAndRunningEntriesUpToNow) {
    Calendar calendar = inZone("Europe/London");
    Date now = at("2026-03-02T12:00:00Z");
    std::vector<TimeEntry> entries{entry("A", "2026-03-02T08:00:00Z", "2026-03-02T10:00:00Z"),
                                   entry("A", "2026-03-02T11:00:00Z", std::nullopt),
                                   entry("B", "2026-02-01T08:00:00Z", "2026-02-01T09:00:00Z")};
    // Inside 09:00 to midnight, the first entry adds 09:00 to 10:00. The running entry adds 11:00
    // up to the current time of 12:00. The February entry adds nothing, which makes 7,200 s.
    EXPECT_DOUBLE_EQ(Wrapup::tracked(entries, span("2026-03-02T09:00:00Z", "2026-03-03T00:00:00Z"), calendar, now), 7'200);
    EXPECT_DOUBLE_EQ(Wrapup::tracked({entries[2]}, span("2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z"), calendar, now), 0);
}

TEST(Wrapup, LogTimesMergeByLogAndKeepTheFirstLinksWords) {
    TimeEntry first = entry("P1", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", link("web", 42, "First title"));
    TimeEntry again = entry("P2", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z", link("web", 42, "Renamed"));
    TimeEntry other = entry("P1", "2026-03-02T13:00:00Z", "2026-03-02T15:00:00Z", link("web", 9, "Other"));
    TimeEntry tie = entry("P1", "2026-03-02T15:00:00Z", "2026-03-02T17:00:00Z", link("web", 10, "Tie"));
    TimeEntry unlinked = entry("P1", "2026-03-02T18:00:00Z", "2026-03-02T23:00:00Z");
    // The second piece covers only half an hour of its two-hour entry, and only the piece's span
    // is counted.
    auto times = Wrapup::logTimes({piece(first, "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"),
                                   piece(again, "2026-03-02T11:00:00Z", "2026-03-02T11:30:00Z"),
                                   piece(other, "2026-03-02T13:00:00Z", "2026-03-02T15:00:00Z"),
                                   piece(tie, "2026-03-02T15:00:00Z", "2026-03-02T17:00:00Z"),
                                   piece(unlinked, "2026-03-02T18:00:00Z", "2026-03-02T23:00:00Z")});
    // The unlinked five-hour entry gives no row, which leaves three logs.
    ASSERT_EQ(times.size(), 3u);
    // Equal seconds go by id text: "web#10" before "web#9".
    EXPECT_EQ(times[0].id, "web#10");
    EXPECT_EQ(times[1].id, "web#9");
    // Log 42 gets 3,600 + 1,800 = 5,400 s. The title and project come from its first piece, and
    // the id joins the slug and number with "#". Its 5,400 s sort after the two 7,200 s logs, so
    // larger totals come first.
    EXPECT_EQ(times[2], (Wrapup::LogTime{"REF-42", "First title", "P1", 5'400, "web#42"}));
}

TEST(Wrapup, HourGridSpreadsPiecesOverWeekdayRowsAndHourColumns) {
    Calendar calendar = inZone("Europe/London");  // weeks from Monday; 2 March 2026 is a Monday
    TimeEntry any = entry("P", "2026-03-02T09:30:00Z", "2026-03-02T11:15:00Z");
    auto grid = Wrapup::hourGrid({piece(any, "2026-03-02T09:30:00Z", "2026-03-02T11:15:00Z"),
                                  piece(any, "2026-03-03T23:30:00Z", "2026-03-04T00:45:00Z"),
                                  piece(any, "2026-03-08T23:00:00Z", "2026-03-09T00:30:00Z")},
                                 calendar);
    // Rows are weekdays from Monday and columns are local hours. 09:30 to 11:15 gives 30 minutes
    // in hour 9, a full hour 10 and 15 minutes in hour 11.
    EXPECT_EQ(grid[0][9], 1'800);
    EXPECT_EQ(grid[0][10], 3'600);
    EXPECT_EQ(grid[0][11], 900);
    EXPECT_EQ(grid[1][23], 1'800);  // Tuesday night runs on into Wednesday's first hour
    EXPECT_EQ(grid[2][0], 2'700);
    EXPECT_EQ(grid[6][23], 3'600);  // Sunday wraps round to Monday, row 0
    EXPECT_EQ(grid[0][0], 1'800);

    // London's clocks go forward at 01:00 UTC on 29 March: 00:30 to 03:30 local is two real hours.
    auto spring = Wrapup::hourGrid({piece(any, "2026-03-29T00:30:00Z", "2026-03-29T02:30:00Z")}, calendar);
    // 29 March 2026 is a Sunday, which is row 6. 01:00 to 02:00 UTC becomes 02:00 to 03:00 local
    // time, and 02:00 to 02:30 UTC becomes 03:00 to 03:30.
    EXPECT_EQ(spring[6][0], 1'800);
    EXPECT_EQ(spring[6][1], 0);  // the hour the clocks skip
    EXPECT_EQ(spring[6][2], 3'600);
    EXPECT_EQ(spring[6][3], 1'800);
}

TEST(Wrapup, HourGridEndsInTheRepeatedAutumnHour) {
    // 25 October 2026: London's 01:00 to 02:00 happens twice (00:00 to 02:00 UTC).
    Calendar calendar = inZone("Europe/London");
    TimeEntry any = entry("P", "2026-10-25T00:00:00Z", "2026-10-25T02:00:00Z");
    auto grid = Wrapup::hourGrid({{any, span("2026-10-25T00:00:00Z", "2026-10-25T02:00:00Z")}}, calendar);
    double total = 0;
    for (const auto& row : grid)
        for (double cell : row) total += cell;
    // The sum over all cells checks that the repeated hour is neither dropped nor counted only
    // once.
    EXPECT_EQ(total, 7'200);
    // Both real hours read as local 01:00 on a Sunday, so all 7,200 s land in the one cell.
    EXPECT_EQ(grid[6][1], 7'200);
}

TEST(Wrapup, ClockAndTimeOfDayTexts) {
    EXPECT_EQ(Wrapup::clock(5'400), "1:30");
    // Minutes are truncated, not rounded: 3,599.9 s stays 0:59.
    EXPECT_EQ(Wrapup::clock(3'599.9), "0:59");
    // Hours do not wrap at 24.
    EXPECT_EQ(Wrapup::clock(25 * 3'600), "25:00");
    EXPECT_EQ(Wrapup::clock(0), "0:00");
    // July is summer time in London, so 06:05 UTC reads as 07:05. The January case shows that
    // seconds are dropped, not rounded.
    EXPECT_EQ(Wrapup::time24(at("2026-07-01T06:05:00Z"), inZone("Europe/London")), "07:05");
    EXPECT_EQ(Wrapup::time24(at("2026-01-01T23:59:59Z"), inZone("Europe/London")), "23:59");
}
