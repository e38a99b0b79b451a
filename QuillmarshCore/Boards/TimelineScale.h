#pragma once
// The timeline's horizontal axis: the three zoom levels and the mapping between time points and
// positions in points. Where the axis starts is a calendar day of the person's calendar; along
// the axis a day is a fixed 86,400 seconds wide.
#include "QuillmarshCore/Boards/TimelinePlan.h"

#include "Platform/EnumWords.h"

#include <array>
#include <string>
#include <utility>

enum class TimelineZoom { week, month, quarter };
inline constexpr std::array<TimelineZoom, 3> allTimelineZooms = {TimelineZoom::week, TimelineZoom::month,
                                                                 TimelineZoom::quarter};

// No catch-all: a word in other letters names no zoom.
template <>
struct EnumWords<TimelineZoom> {
    static constexpr std::pair<TimelineZoom, std::string_view> cases[] = {
        {TimelineZoom::week, "week"}, {TimelineZoom::month, "month"}, {TimelineZoom::quarter, "quarter"}};
};

std::string label(TimelineZoom zoom);  // "Week", "Month", "Quarter"
double pointsPerDay(TimelineZoom zoom);

struct TimelineScale {
    static constexpr double leastPointsPerDay = 0.1;

    Date start;                // at x = 0
    double pointsPerDay = 1;   // never below `leastPointsPerDay`

    TimelineScale(Date start, double pointsPerDay);
    // Starts at midnight of the day before the one holding the extent's start (the end plays no part).
    TimelineScale(const TimelinePlan::Interval& extent, double pointsPerDay, const icu::Calendar& calendar);
    // The extent and a day either side across `width` points (a width of 1 or less counts as 1).
    static TimelineScale fit(const TimelinePlan::Interval& extent, double width, const icu::Calendar& calendar);

    double x(Date date) const;  // negative before `start`
    Date date(double atX) const;  // the inverse of `x`, to the millisecond
    double width(Date through) const;  // to the end of the day that starts at `through`
    std::pair<double, double> span(const TimelinePlan::Interval& interval) const;

    bool operator==(const TimelineScale&) const = default;
};
