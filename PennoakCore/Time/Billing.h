#pragma once
// Tracked time turned into quantities: seconds per calendar day, billable days and money.
//
// Pure functions of what they are given: the entries, the projects, the calendar whose days count
// and the current time, up to which running entries count. They look at an entry's start, end and
// project and at a project's id, day length, rounding, cap and rate; which entries and projects
// count (Tollgrave ones, archived projects) is the caller's choice. Nothing fails.
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"

#include <map>
#include <optional>
#include <vector>

namespace Billing {

struct ProjectSummary {
    Project project;
    std::map<Date, double> secondsByDay;  // by the start of each day
    double seconds = 0;
    double days = 0;  // billable days, rounded and capped day by day
    Decimal amount;   // days times the rate, to 2 places

    const std::string& id() const { return project.id; }
};

// Seconds per calendar day, keyed by the day's start. Each entry runs from its start to its end
// (or `now` while running), clipped to `within`; it is cut at the calendar's day boundaries, so a
// day across a clock change is 23 or 25 hours long. Overlapping entries each count in full.
std::map<Date, double> secondsByDay(const std::vector<TimeEntry>& entries, std::optional<DateInterval> within,
                                    const Calendar& calendar, Date now);
// The same over entries held elsewhere, so that a selection from a long history is not copied.
std::map<Date, double> secondsByDay(const std::vector<const TimeEntry*>& entries, std::optional<DateInterval> within,
                                    const Calendar& calendar, Date now);
// Whether `entry` has time inside `range`, up to `now` while running: whether `secondsByDay` would
// count any of it.
bool hasTimeIn(const TimeEntry& entry, const DateInterval& range, Date now);

// One day's seconds as billable days: hours over the day length, rounded by the project's rule and
// capped at one day when the project says so. 0 for no time or a day length of 0 or less.
double billableDays(double seconds, const Project& project);

// `days` times the day rate, rounded to 2 places with halves away from zero; 0 for a day count that
// is not finite.
Decimal amount(double days, const Project& project);

// One summary per project with time in `range`, in the order of `projects`.
std::vector<ProjectSummary> summarize(const std::vector<Project>& projects, const std::vector<TimeEntry>& entries,
                                      const DateInterval& range, const Calendar& calendar, Date now);

}
