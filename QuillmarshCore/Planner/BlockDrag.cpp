/*
 * Turns pointer positions and travel on one day column into block intervals, and formats the
 * results. A position is clamped to the column and becomes an instant through DayAxis::time.
 * Travel becomes seconds through snappedDy. Both snap against dayStart rather than the first
 * visible hour, and results are kept inside DayAxis::visible.
 */
#include "QuillmarshCore/Planner/BlockDrag.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Seconds = std::chrono::duration<double>;

std::chrono::milliseconds ms(double seconds) {
    return std::chrono::round<std::chrono::milliseconds>(Seconds(seconds));
}

double seconds(std::chrono::milliseconds d) { return Seconds(d).count(); }

double offset(Date t, const DayAxis& axis) { return seconds(t - axis.dayStart); }

Date snapped(Date t, const DayAxis& axis, BlockDrag::Rounding rounding) {
    return axis.dayStart + ms(BlockDrag::snap(offset(t, axis), rounding));
}

double clampedY(double y, const DayAxis& axis) {
    if (y <= 0) y = 0;
    if (axis.height() < y) y = axis.height();
    return y;
}

// With 60 units per hour, 10 units of travel is 600 s, which is 0.67 cells and so 900 s; 7 units
// is 0.47 cells and so 0.
double snappedDy(double dy, const DayAxis& axis) {
    return BlockDrag::snap(dy / axis.hourHeight * 3600, BlockDrag::Rounding::nearest);
}

}

DayAxis::DayAxis(Date dayStart, std::int64_t firstHour, std::int64_t hourCount, double hourHeight)
    : dayStart(dayStart), firstHour(firstHour), hourCount(std::max<std::int64_t>(hourCount, 1)),
      hourHeight(hourHeight) {}

DateInterval DayAxis::visible() const {
    return {dayStart + std::chrono::seconds(firstHour * 3600), std::chrono::seconds(hourCount * 3600)};
}

Date DayAxis::time(double y) const { return visible().start + ms(y / hourHeight * 3600); }

double DayAxis::y(Date date) const { return seconds(date - visible().start) / 3600 * hourHeight; }

namespace BlockDrag {

// 1,350 s is 1.5 cells, which gives 1,800 s nearest and 900 s down; -1,350 s gives -1,800 s either
// way.
double snap(double seconds, Rounding rounding) {
    double cells = seconds / step;
    return (rounding == Rounding::down ? std::floor(cells) : std::round(cells)) * step;
}

DateInterval create(double from, double to, const DayAxis& axis) {
    Date a = snapped(axis.time(clampedY(from, axis)), axis, Rounding::down);
    Date b = snapped(axis.time(clampedY(to, axis)), axis, Rounding::down);
    // The extra step covers the lower cell: a drag from 9:10 to 9:40 snaps to 9:00 and 9:30 and
    // gives 9:00–9:45. At the bottom edge, fit cuts off any overhang.
    return fit(std::min(a, b), std::max(a, b) + ms(step), axis.visible(), minimum);
}

DateInterval fit(Date start, Date end, const DateInterval& window, double minimum) {
    Date e = std::min(end, window.end());
    Date s = std::max(start, window.start);
    // A 17:50–18:05 candidate in a window ending 18:00 is cut to 17:50–18:00 and grown back to
    // 17:45. A window shorter than minimum still gives a shorter block.
    if (seconds(e - s) < minimum) s = std::max(e - ms(minimum), window.start);
    // Taking the larger of s and e keeps the length at zero rather than negative when the
    // candidate lies wholly outside the window.
    return DateInterval::between(s, std::max(s, e));
}

DateInterval click(double y, const DayAxis& axis, double length) {
    Date s = snapped(axis.time(clampedY(y, axis)), axis, Rounding::down);
    // Near the bottom the block slides up rather than shrinks: a click at 17:20, with the window
    // ending 18:00, gives 17:00–18:00.
    Date e = std::min(s + ms(length), axis.visible().end());
    s = std::max(e - ms(length), axis.visible().start);
    return DateInterval::between(s, e);
}

DateInterval move(const DateInterval& block, double dy, const DayAxis& from, const DayAxis& to) {
    double o = offset(block.start, from);
    double d = snappedDy(dy, from);
    // Without vertical travel an off-grid start keeps its minutes; with travel it snaps, so 9:07
    // moved by 900 s lands on 9:15.
    double n = d == 0 ? o : snap(o + d, Rounding::nearest);
    if (n == o && from.dayStart == to.dayStart) return block;
    // The offset from the old dayStart is laid on the new one, so a move to another day keeps the
    // elapsed time into the day.
    Date start = to.dayStart + ms(n);
    DateInterval window = to.visible();
    // The end is clamped first and the start second, so a block longer than the window keeps its
    // length and starts at the window's start.
    if (start + block.duration > window.end()) start = window.end() - block.duration;
    if (start < window.start) start = window.start;
    return {start, block.duration};
}

DateInterval resize(const DateInterval& block, double dy, const DayAxis& axis) {
    double d = snappedDy(dy, axis);
    if (d == 0) return block;
    Date e = axis.dayStart + ms(snap(offset(block.end(), axis) + d, Rounding::nearest));
    // The end may not pass the visible end unless it already did, and in that case it may not grow
    // further; minimum is applied last and wins over both.
    e = std::min(e, std::max(block.end(), axis.visible().end()));
    e = std::max(e, block.start + ms(minimum));
    return DateInterval::between(block.start, e);
}

DateInterval resizeStart(const DateInterval& block, double dy, const DayAxis& axis) {
    double d = snappedDy(dy, axis);
    if (d == 0) return block;
    Date s = axis.dayStart + ms(snap(offset(block.start, axis) + d, Rounding::nearest));
    s = std::max(s, std::min(block.start, axis.visible().start));
    s = std::min(s, block.end() - ms(minimum));
    return DateInterval::between(s, block.end());
}

std::int64_t dayOffset(double dx, double columnWidth, std::int64_t from, std::int64_t count) {
    if (!(columnWidth > 0) || count < 1) return 0;
    auto r = std::int64_t(std::round(dx / columnWidth));
    // Keeps from plus the result within the columns: from 2 of 7 columns with dx of 5.4 widths
    // rounds to 5 and is cut to 4.
    return std::min(count - 1 - from, std::max(-from, r));
}

std::string clock(Date date, const Calendar& calendar) {
    // Works on a clone, so setting its time leaves the caller's calendar untouched; a missing
    // clone or any ICU failure gives 00:00.
    std::unique_ptr<icu::Calendar> working(calendar.icu().clone());
    UErrorCode status = U_ZERO_ERROR;
    int hour = 0, minute = 0;
    if (working) {
        working->setTime(UDate(date.time_since_epoch().count()), status);
        if (U_SUCCESS(status)) hour = working->get(UCAL_HOUR_OF_DAY, status);
        if (U_SUCCESS(status)) minute = working->get(UCAL_MINUTE, status);
        if (U_FAILURE(status)) hour = minute = 0;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour, minute);
    return buffer;
}

std::string length(double seconds) {
    auto minutes = std::int64_t(std::round(std::max(seconds, 0.0) / 60));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", (long long)(minutes / 60), (long long)(minutes % 60));
    return buffer;
}

std::string label(const DateInterval& interval, const Calendar& calendar) {
    return clock(interval.start, calendar) + "\u2013" + clock(interval.end(), calendar) + " \u00B7 " +
           length(interval.seconds());
}

}
