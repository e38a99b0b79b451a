#pragma once
// The geometry of one day column of the planner and the rules by which the pointer creates, moves
// and resizes blocks on it. Time runs downwards; hours count elapsed time from `dayStart` (on a day
// with a clock change the axis still counts elapsed hours). Block edges land on a 900-second grid
// counted from `dayStart`. Pure values: the caller tracks the pointer and keeps the results.
#include "Platform/Calendar.h"
#include "Platform/DateInterval.h"

#include <cstdint>
#include <string>

struct DayAxis {
    Date dayStart;
    std::int64_t firstHour = 0;  // the hour from `dayStart` at position 0
    std::int64_t hourCount = 1;  // at least 1; assignment does not clamp
    double hourHeight = 1;       // drawing units per hour; never zero

    // Keeps `hourCount` at 1 or more.
    DayAxis(Date dayStart, std::int64_t firstHour, std::int64_t hourCount, double hourHeight);

    DateInterval visible() const;
    double height() const { return hourHeight * double(hourCount); }
    // Neither clamps: positions above 0 or past `height` give instants outside `visible`.
    Date time(double y) const;
    double y(Date date) const;

    bool operator==(const DayAxis&) const = default;
};

namespace BlockDrag {

inline constexpr double step = 900;         // seconds between grid lines
inline constexpr double minimum = 900;      // the shortest block a drag makes
inline constexpr double clickLength = 3600;  // the block a single click makes
inline constexpr double clickSlop = 3;      // pointer travel below which a press is a click

enum class Rounding { down, nearest };  // nearest: ties away from zero

double snap(double seconds, Rounding rounding);
// The block made by dragging over empty space; upwards works as downwards, and the block covers the
// whole grid cell of the lower position.
DateInterval create(double from, double to, const DayAxis& axis);
// The candidate clamped into `window`, grown backwards (never past the window's start) to `minimum`.
DateInterval fit(Date start, Date end, const DateInterval& window, double minimum);
DateInterval click(double y, const DayAxis& axis, double length);
// The block dragged by `dy`, from the column `from` onto the column `to` (which may be the same).
DateInterval move(const DateInterval& block, double dy, const DayAxis& from, const DayAxis& to);
// The end edge, or the start edge, dragged by `dy`; never shorter than `minimum` once it moves.
DateInterval resize(const DateInterval& block, double dy, const DayAxis& axis);
DateInterval resizeStart(const DateInterval& block, double dy, const DayAxis& axis);
// How many columns a sideways drag moves the block, kept within the `count` columns.
std::int64_t dayOffset(double dx, double columnWidth, std::int64_t from, std::int64_t count);

// "09:05" in the calendar's zone; "1:30" for 5,400 s (whole minutes, nothing below zero);
// "09:00–10:30 · 1:30".
std::string clock(Date date, const Calendar& calendar);
std::string length(double seconds);
std::string label(const DateInterval& interval, const Calendar& calendar);

}
