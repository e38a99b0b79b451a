#pragma once
// The day overview's figures over the person's own tracked time. Every function is pure: it takes
// the entries, the calendar and the current instant and keeps nothing.
#include "PennoakCore/Time/Attribution.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"

#include <optional>
#include <string>
#include <vector>

namespace Cockpit {

enum class DayPart { lateNight, morning, afternoon, evening };

struct Segment {
    std::string projectId;
    double seconds = 0;
    bool operator==(const Segment&) const = default;
};

// One calendar day's tracked time split by project.
struct DayTotal {
    Date day;  // the start of the day
    std::vector<Segment> segments;

    double total() const;
    Date id() const { return day; }
    bool operator==(const DayTotal&) const = default;
};

struct Share {
    std::string projectId;
    double seconds = 0;
    double fraction = 0;  // of all the shares' seconds
    const std::string& id() const { return projectId; }
    bool operator==(const Share&) const = default;
};

DayPart dayPart(int hour);
// "Good morning", or "Good morning, Sam" with a name given; the name is used as it comes.
std::string greeting(int hour, const std::optional<std::string>& name);
// The first name in a display name or an e-mail address, its first character upper-cased.
std::optional<std::string> firstName(const std::optional<std::string>& name);

// `days` days from the start of `week`'s first day, each with one segment per project that has
// time that day: projects in the order of their first place in `order`, unlisted ones after them by
// identifier. `days` must not be negative.
std::vector<DayTotal> byDay(const std::vector<TimeEntry>& entries, DateInterval week, const std::vector<std::string>& order,
                            int days, const Calendar& calendar, Date now);
// The billable time planned for projects on each of the seven days from the start of `week`'s first
// day (only its start counts), overlaps within one project once; 0 for a day the calendar cannot
// place.
std::vector<double> plannedByDay(const std::vector<Attribution::PlannedBlock>& planned, DateInterval week,
                                 const Calendar& calendar);
// Each project's time inside `range`, most first, equal ones by identifier.
std::vector<Share> shares(const std::vector<TimeEntry>& entries, DateInterval range, const Calendar& calendar, Date now);

}
