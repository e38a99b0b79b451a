/*
 * Checks the planner's day axis and the drag arithmetic built on it. Screen positions on an axis
 * of 60 units an hour map to instants. Drags create, move and resize blocks on a quarter-hour grid
 * that stays inside the visible hours. A sideways drag picks a day column, and lengths and clock
 * times are formatted as text. Every expected time here derives from the two shared axes below, so
 * changing their constants shifts every case.
 */
#include "QuillmarshCore/Planner/BlockDrag.h"

#include "PlannerSamples.h"
#include "Support/Calendars.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using BlockDrag::Rounding;

namespace {

using PlannerSamples::at;
using PlannerSamples::span;

// 08:00 to 18:00 on 4 March, 60 units an hour.
const DayAxis day(at("2025-03-04T00:00:00Z"), 8, 10, 60);
// The same hours one day later, so a move between the two axes shows whether the time of day is
// kept.
const DayAxis nextDay(at("2025-03-05T00:00:00Z"), 8, 10, 60);

}

TEST(DayAxis, MapsPositionsToElapsedHoursFromTheFirstHour) {
    EXPECT_EQ(day.visible(), span("2025-03-04T08:00:00Z", "2025-03-04T18:00:00Z"));
    // Height is hours times units, 10 × 60 = 600; positions are not clamped, so -30 lies half an
    // hour before 08:00, and 09:15 is 1.25 hours in, hence 75.
    EXPECT_EQ(day.height(), 600);
    EXPECT_EQ(day.time(-30), at("2025-03-04T07:30:00Z"));
    EXPECT_EQ(day.y(at("2025-03-04T09:15:00Z")), 75);
    // An hour count of zero or below still gives one visible hour.
    EXPECT_EQ(DayAxis(day.dayStart, 8, 0, 60).visible().duration, 3600s);
    EXPECT_EQ(DayAxis(day.dayStart, 8, -4, 60).hourCount, 1);
}

TEST(BlockDrag, CreateAndClickSnapDownAndStayInTheVisibleHours) {
    struct Case {
        double from, to;
        DateInterval expected;
    };
    // The start snaps down to the quarter and the block reaches the quarter after the later
    // position: 70 units is 09:10, so the block ends at 09:15, and a drag of no length still makes
    // 15 minutes; drags beyond either edge are pulled into 08:00–18:00.
    const Case cases[] = {
        {10, 70, span("2025-03-04T08:00:00Z", "2025-03-04T09:15:00Z")},
        {70, 10, span("2025-03-04T08:00:00Z", "2025-03-04T09:15:00Z")},
        {0, 0, span("2025-03-04T08:00:00Z", "2025-03-04T08:15:00Z")},
        {-50, -10, span("2025-03-04T08:00:00Z", "2025-03-04T08:15:00Z")},
        {600, 600, span("2025-03-04T17:45:00Z", "2025-03-04T18:00:00Z")},
        {900, 700, span("2025-03-04T17:45:00Z", "2025-03-04T18:00:00Z")},
    };
    for (const auto& c : cases) EXPECT_EQ(BlockDrag::create(c.from, c.to, day), c.expected) << c.from << " " << c.to;
    EXPECT_EQ(BlockDrag::create(100, 40, day), BlockDrag::create(40, 100, day));

    // The click block starts at the quarter below the position and keeps its full hour; at the
    // bottom edge it is pushed up to end at 18:00.
    EXPECT_EQ(BlockDrag::click(600, day, BlockDrag::clickLength), span("2025-03-04T17:00:00Z", "2025-03-04T18:00:00Z"));
    EXPECT_EQ(BlockDrag::click(70, day, BlockDrag::clickLength), span("2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z"));
    // A span wholly before 08:00 collapses to an empty span at 08:00, and 17:55 snaps down to
    // 17:45 before the end is cut at 18:00.
    EXPECT_EQ(BlockDrag::fit(at("2025-03-04T05:00:00Z"), at("2025-03-04T06:00:00Z"), day.visible(), 900),
              span("2025-03-04T08:00:00Z", "2025-03-04T08:00:00Z"));
    EXPECT_EQ(BlockDrag::fit(at("2025-03-04T17:55:00Z"), at("2025-03-04T19:00:00Z"), day.visible(), 900),
              span("2025-03-04T17:45:00Z", "2025-03-04T18:00:00Z"));
    // Snapping down goes toward negative infinity rather than zero, and the negative tie of -450 s
    // also lands on -900.
    EXPECT_EQ(BlockDrag::snap(-1, Rounding::down), -900);
    EXPECT_EQ(BlockDrag::snap(-450, Rounding::nearest), -900);
}

TEST(BlockDrag, MovesOnTheGridAndAcrossDays) {
    const DateInterval offGrid = span("2025-03-04T09:07:00Z", "2025-03-04T10:07:00Z");
    const DateInterval early = span("2025-03-04T06:07:00Z", "2025-03-04T07:00:00Z");
    // 60 units an hour: 7.5 units are 450 s.
    EXPECT_EQ(BlockDrag::move(offGrid, 7.4, day, day), offGrid);
    EXPECT_EQ(BlockDrag::move(offGrid, -7.4, day, day), offGrid);
    EXPECT_EQ(BlockDrag::move(early, 1, day, day), early) << "unchanged, not even clamped";
    EXPECT_EQ(BlockDrag::move(offGrid, 7.5, day, day), span("2025-03-04T09:15:00Z", "2025-03-04T10:15:00Z"));
    EXPECT_EQ(BlockDrag::move(span("2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z"), -7.5, day, day),
              span("2025-03-04T08:45:00Z", "2025-03-04T09:45:00Z"));
    EXPECT_EQ(BlockDrag::move(offGrid, 0, day, nextDay), span("2025-03-05T09:07:00Z", "2025-03-05T10:07:00Z"));
    // A block that starts before the other day's visible hours is clamped to start at 08:00 and
    // keeps its 53 minutes.
    EXPECT_EQ(BlockDrag::move(early, 0, day, nextDay), span("2025-03-05T08:00:00Z", "2025-03-05T08:53:00Z"));
    // Ten hours down would pass 18:00, so the block is stopped there and keeps its hour.
    EXPECT_EQ(BlockDrag::move(offGrid, 600, day, day), span("2025-03-04T17:00:00Z", "2025-03-04T18:00:00Z"));
    const DateInterval long12h = span("2025-03-04T06:00:00Z", "2025-03-04T18:00:00Z");
    EXPECT_EQ(BlockDrag::move(long12h, 60, day, day).start, at("2025-03-04T08:00:00Z")) << "the top wins";
}

TEST(BlockDrag, ResizingKeepsTheShortestLength) {
    const DateInterval short5 = span("2025-03-04T09:00:00Z", "2025-03-04T09:05:00Z");
    EXPECT_EQ(BlockDrag::resize(short5, 3, day), short5) << "snaps to no move";
    // A resize never leaves less than a quarter hour: pulling the end up leaves 09:00–09:15, and
    // pushing the start past the end puts it 15 minutes before 09:05.
    EXPECT_EQ(BlockDrag::resize(short5, -60, day), span("2025-03-04T09:00:00Z", "2025-03-04T09:15:00Z"));
    EXPECT_EQ(BlockDrag::resizeStart(short5, 60, day), span("2025-03-04T08:50:00Z", "2025-03-04T09:05:00Z"));
    EXPECT_EQ(BlockDrag::resize(span("2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z"), 30, day),
              span("2025-03-04T09:00:00Z", "2025-03-04T10:30:00Z"));
    const DateInterval late = span("2025-03-04T17:00:00Z", "2025-03-04T19:00:00Z");
    // An end already past 18:00 is left as it is, and a start dragged above the axis stops at
    // 08:00.
    EXPECT_EQ(BlockDrag::resize(late, 60, day), late);
    EXPECT_EQ(BlockDrag::resizeStart(span("2025-03-04T09:00:00Z", "2025-03-04T10:00:00Z"), -600, day),
              span("2025-03-04T08:00:00Z", "2025-03-04T10:00:00Z"));
}

TEST(BlockDrag, DayOffsetStaysWithinTheColumns) {
    struct Case {
        double dx, width;
        std::int64_t from, count, expected;
    };
    // Offsets round to whole columns (150 over 100 is 2, -50 is -1) and are cut so that from plus
    // offset stays within 0…count-1; a width of zero, below zero or NaN, or no columns at all,
    // gives 0.
    const Case cases[] = {
        {150, 100, 2, 7, 2}, {-50, 100, 2, 7, -1}, {100, 0, 2, 7, 0}, {100, -1, 2, 7, 0},
        {-1e6, 100, 0, 7, 0}, {1e6, 100, 6, 7, 0}, {100, 100, 0, 0, 0}, {1e6, 100, 1, 7, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockDrag::dayOffset(c.dx, c.width, c.from, c.count), c.expected) << c.dx << " " << c.from;
    EXPECT_EQ(BlockDrag::dayOffset(1, std::nan(""), 0, 7), 0);
}

TEST(BlockDrag, TextsAreLocaleFree) {
    // Lengths round to the nearest minute, 89 s down and 90 s up, and a negative length shows as
    // 0:00.
    const std::pair<double, const char*> lengths[] = {{89, "0:01"}, {90, "0:02"}, {5400, "1:30"}, {36000, "10:00"},
                                                      {-60, "0:00"}};
    for (auto [s, text] : lengths) EXPECT_EQ(BlockDrag::length(s), text) << s;
    auto berlin = TestSupport::calendarIn("Europe/Berlin");
    // The clock follows the calendar's time zone, so 08:05 UTC reads 09:05 in Berlin in March.
    EXPECT_EQ(BlockDrag::clock(at("2025-03-04T08:05:00Z"), berlin), "09:05");
    EXPECT_EQ(BlockDrag::label(span("2025-03-04T08:00:00Z", "2025-03-04T09:30:00Z"), berlin),
              "09:00\u201310:30 \u00B7 1:30");
}
