/*
 * Maps between time points and x positions on the timeline axis. A scale is a starting instant
 * plus a density in points per day, with each day a fixed 86,400 seconds. The extent constructor
 * and `fit` both start the axis at midnight of the day before the extent begins, which leaves a
 * day of room on the left. `x` and `date` invert each other, and `width` and `span` are built on
 * `x`.
 */
#include "QuillmarshCore/Boards/TimelineScale.h"

#include "PennoakCore/Models/DueDate.h"

#include <cmath>

namespace {

constexpr double secondsPerDay = 86'400;

// Also catches a density that is no number at all.
double atLeastLeast(double pointsPerDay) {
    return pointsPerDay > TimelineScale::leastPointsPerDay ? pointsPerDay : TimelineScale::leastPointsPerDay;
}

Date dayBefore(Date date, const icu::Calendar& calendar) {
    Date midnight = DueDate::startOfDay(date, calendar);
    // If the day cannot be stepped back, the axis starts at that same midnight.
    return DueDate::addingDays(midnight, -1, calendar).value_or(midnight);
}

}

std::string label(TimelineZoom zoom) {
    std::string word(rawValue(zoom));
    // Shifts a lowercase first letter to uppercase, so "quarter" becomes "Quarter".
    word[0] = char(word[0] - 'a' + 'A');
    return word;
}

double pointsPerDay(TimelineZoom zoom) {
    switch (zoom) {
    case TimelineZoom::week: return 44;
    case TimelineZoom::month: return 16;
    case TimelineZoom::quarter: return 5;
    }
    // Reached only for a value outside the three named zooms.
    return 16;
}

TimelineScale::TimelineScale(Date start, double pointsPerDay) : start(start), pointsPerDay(atLeastLeast(pointsPerDay)) {}

TimelineScale::TimelineScale(const TimelinePlan::Interval& extent, double pointsPerDay, const icu::Calendar& calendar)
    : TimelineScale(dayBefore(extent.start, calendar), pointsPerDay) {}

TimelineScale TimelineScale::fit(const TimelinePlan::Interval& extent, double width, const icu::Calendar& calendar) {
    // Two extra days leave room for the day before and after. An extent of 5 days across 700
    // points gives 700 / 7 = 100 points per day.
    double days = extent.duration() / secondsPerDay + 2;
    return TimelineScale(extent, (width <= 1 ? 1 : width) / days, calendar);
}

double TimelineScale::x(Date date) const {
    double seconds = std::chrono::duration<double>(date - start).count();
    return seconds / secondsPerDay * pointsPerDay;
}

Date TimelineScale::date(double atX) const {
    // Rounds to the nearest millisecond, so `date(x(d))` can differ from `d` by less than a
    // millisecond.
    double milliseconds = atX / pointsPerDay * secondsPerDay * 1000;
    return start + std::chrono::milliseconds(std::llround(milliseconds));
}

// Adds one day's width so that the day starting at `through` is fully covered.
double TimelineScale::width(Date through) const { return x(through) + pointsPerDay; }

std::pair<double, double> TimelineScale::span(const TimelinePlan::Interval& interval) const {
    return {x(interval.start), x(interval.end)};
}
