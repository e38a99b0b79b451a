/*
 * Checks how the planner chooses which hours of the day to show. A Setting is either a pinned
 * HourRange, stored as text like "9-17", or automatic. resolve combines it with the busy hours of
 * the shown week and the usual hours of past days, which busyHours and usualHours compute from
 * intervals in a given calendar. widen, clamp, bands and shown are smaller steps on one range.
 */
#include "QuillmarshCore/Planner/HourWindow.h"

#include "PlannerSamples.h"
#include "Support/Calendars.h"

#include <gtest/gtest.h>

using namespace HourWindow;

namespace {

using PlannerSamples::at;
using PlannerSamples::span;
// Seven days from midnight UTC; busyHours ignores anything outside it.
const DateInterval week = span("2025-03-03T00:00:00Z", "2025-03-10T00:00:00Z");

}

TEST(HourWindow, SettingsReadBackOrFallBackToAutomatic) {
    EXPECT_EQ(Setting::fromRawValue("9-17"), (Setting{HourRange{9, 17}}));
    EXPECT_EQ(Setting::fromRawValue("+9-17"), (Setting{HourRange{9, 17}}));
    EXPECT_EQ(Setting::fromRawValue("0-24").rawValue(), "0-24");
    // Text falls back to automatic unless it is two digit numbers with lower < upper inside 0..24,
    // with at most a leading +. Spaces, extra parts and a number too large to read all fall back.
    for (const char* text : {"17-9", "9-9", "9-25", "-1-5", "9-", "9 -17", "9-17-20", "auto", "", "+-9-17",
                             "99999999999999999999-3"})
        EXPECT_EQ(Setting::fromRawValue(text), Setting::automatic()) << text;
    EXPECT_EQ(Setting::automatic().rawValue(), "auto");
}

TEST(HourWindow, ResolvesPinnedAndAutomaticHours) {
    struct Case {
        Setting setting;
        std::optional<HourRange> busy, usual;
        HourRange expected;
    };
    // Automatic starts from the usual hours one hour wider on each side (9-17 gives 8-18) and
    // grows to at least eight hours (12-14 gives 9-17, 0-3 gives 0-8). Without usual hours it is
    // 7-20, and busy hours push it further (21-23 gives an end of 24). A pinned range ignores
    // usual hours, grows only over busy hours (7-10 pulls 9-17 down to 7) and is never widened.
    const Case cases[] = {
        {Setting::automatic(), std::nullopt, std::nullopt, {7, 20}},
        {Setting::automatic(), std::nullopt, HourRange{9, 17}, {8, 18}},
        {Setting::automatic(), std::nullopt, HourRange{12, 14}, {9, 17}},
        {Setting::automatic(), std::nullopt, HourRange{0, 3}, {0, 8}},
        {Setting::automatic(), HourRange{21, 23}, HourRange{9, 17}, {8, 24}},
        {Setting{HourRange{9, 17}}, HourRange{7, 10}, HourRange{0, 3}, {7, 17}},
        {Setting{HourRange{9, 17}}, std::nullopt, std::nullopt, {9, 17}},
        {Setting{HourRange{10, 12}}, std::nullopt, std::nullopt, {10, 12}},
    };
    for (const auto& c : cases) {
        auto r = resolve(c.setting, c.busy, c.usual);
        EXPECT_EQ(r, c.expected) << c.setting.rawValue() << " gave " << r.lower << ".." << r.upper;
    }
    // widen grows a range to the given width; at the day's end all growth goes below (20-24
    // becomes 16-24), and clamp turns an inverted, out-of-range pair into the last hour.
    EXPECT_EQ(widen({9, 10}, 4), (HourRange{8, 12}));
    EXPECT_EQ(widen({20, 24}, 8), (HourRange{16, 24}));
    EXPECT_EQ(clamp({30, -5}), (HourRange{23, 24}));
    // bands are the hidden hours outside the range, none for a full day.
    EXPECT_EQ(bands({0, 24}), Bands{});
    EXPECT_EQ(bands({8, 18}), (Bands{HourRange{0, 8}, HourRange{18, 24}}));
    EXPECT_EQ(shown({8, 18}, true, false), (HourRange{0, 18}));
}

TEST(HourWindow, BusyHoursCoverEveryPieceInTheWindow) {
    auto utc = TestSupport::calendarIn("UTC");
    struct Case {
        std::vector<DateInterval> intervals;
        std::optional<HourRange> expected;
    };
    // Intervals are clipped to the window and counted in whole hours. One crossing midnight covers
    // hours 23 and 0, so the range is the full day. An empty interval still takes its hour, and
    // intervals outside the window give nothing. Several give one covering range, so 0-2 after
    // clipping plus 13:00-14:30 gives 0-15.
    const Case cases[] = {
        {{span("2025-03-04T23:30:00Z", "2025-03-05T00:30:00Z")}, HourRange{0, 24}},
        {{span("2025-03-04T09:10:00Z", "2025-03-04T09:20:00Z")}, HourRange{9, 10}},
        {{span("2025-03-04T10:00:00Z", "2025-03-04T10:00:00Z")}, HourRange{10, 11}},
        {{span("2025-03-14T10:00:00Z", "2025-03-14T10:00:00Z")}, std::nullopt},
        {{span("2025-03-01T10:00:00Z", "2025-03-01T12:00:00Z")}, std::nullopt},
        {{span("2025-03-02T20:00:00Z", "2025-03-03T02:00:00Z"), span("2025-03-05T13:00:00Z", "2025-03-05T14:30:00Z")},
         HourRange{0, 15}},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(busyHours(c.intervals, week, utc), c.expected);

    // On the day Berlin's clocks go forward the hours count elapsed time: 12:00 local is hour 11.
    auto berlin = TestSupport::calendarIn("Europe/Berlin");
    EXPECT_EQ(busyHours({span("2025-03-30T10:00:00Z", "2025-03-30T10:30:00Z")},
                        span("2025-03-29T00:00:00Z", "2025-04-01T00:00:00Z"), berlin),
              (HourRange{11, 12}));
}

TEST(HourWindow, UsualHoursTakeTheQuartilesOfTheDays) {
    auto utc = TestSupport::calendarIn("UTC");
    std::vector<DateInterval> eight;
    const char* starts[] = {"06", "08", "08", "09", "09", "09", "10", "11"};
    // Eight days start between 06:30 and 11:30 and all end at 17:00. The early quartile of starts
    // lands on 08:30, floored to 8, and the ends give 17.
    for (int day = 0; day < 8; ++day) {
        std::string date = "2025-03-1" + std::to_string(day) + "T";
        eight.push_back(span((date + starts[day] + ":30:00Z").c_str(), (date + "17:00:00Z").c_str()));
    }
    EXPECT_EQ(usualHours(eight, utc, 3), (HourRange{8, 17}));
    // Two days are fewer than the minimum of 3, so there are no usual hours.
    EXPECT_EQ(usualHours({eight[0], eight[1]}, utc, 3), std::nullopt);
    EXPECT_EQ(usualHours({eight[0]}, utc, 0), (HourRange{6, 17}));
    EXPECT_EQ(usualHours({}, utc, 0), std::nullopt);
    // An empty interval still counts as the hour it falls in.
    EXPECT_EQ(usualHours({span("2025-03-04T10:00:00Z", "2025-03-04T10:00:00Z")}, utc, 1), (HourRange{10, 11}));
}
