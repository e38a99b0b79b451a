#pragma once
// Small pure functions the weekly wrap-up and the recaps share over tracked time: seconds inside a
// period, time per log, the weekday-by-hour grid and two clock texts.
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"

#include <array>
#include <string>
#include <vector>

struct Wrapup {
    struct LogTime {
        std::string ref;
        std::string title;
        std::string projectId;
        double seconds = 0;
        std::string id;  // the log link's slug, "#" and number: "web#42"
        bool operator==(const LogTime&) const = default;
    };

    // A time entry and the part of it inside the period looked at; never empty.
    struct Piece {
        TimeEntry entry;
        DateInterval interval;
    };

    using HourGrid = std::array<std::array<double, 24>, 7>;  // row 0 is the calendar's first weekday

    // The entries' seconds inside `interval`, running ones counted up to `now`.
    static double tracked(const std::vector<TimeEntry>& entries, DateInterval interval, const Calendar& calendar, Date now);
    // Seconds per log, most first, equal ones by id; a log keeps the ref, title and project of its
    // first piece. Pieces without a log are left out.
    static std::vector<LogTime> logTimes(const std::vector<Piece>& pieces);
    static HourGrid hourGrid(const std::vector<Piece>& pieces, const Calendar& calendar);
    // "1:30": whole hours, then two-digit minutes; seconds are floored and there is no day unit.
    static std::string clock(double seconds);
    // "07:05" in the calendar's zone.
    static std::string time24(Date date, const Calendar& calendar);
};
