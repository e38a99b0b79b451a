#pragma once
// The day overview's single figures over entries, day totals and active days, its closed logs and
// its contribution grids. Pure functions like the rest of `Cockpit`.
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Schedule.h"
#include "PennoakCore/Models/Work.h"
#include "PennoakCore/Reports/Cockpit.h"

#include <set>

namespace Cockpit {

// Runs of consecutive active calendar days.
struct Streak {
    int current = 0;  // the run reaching today, or yesterday while today is not active
    int longest = 0;  // never below `current`
    bool operator==(const Streak&) const = default;
};

struct LongestEntry {
    TimeEntry entry;
    double seconds = 0;
};

// The day with the most time, the earlier day between equals; absent when no day has time.
std::optional<DayTotal> busiestDay(const std::vector<DayTotal>& days);
// The entry with the most time inside `in` (a running one up to `now`); an entry meeting `in` in one
// instant only is left out. Equal seconds go to the earlier start, then to the earlier in the list.
std::optional<LongestEntry> longestEntry(const std::vector<TimeEntry>& entries, DateInterval in, Date now);
// Seconds into the working day that begins at `boundaryHour` o'clock: with 4, 01:30 is 77,400,
// late in the working day before.
double workdayOffset(Date date, int boundaryHour, const Calendar& calendar);
// The start inside `in` (both ends) earliest in its own working day.
std::optional<Date> earliestStart(const std::vector<TimeEntry>& entries, DateInterval in, int boundaryHour,
                                  const Calendar& calendar);
// The end latest in its own working day among the finished entries; an end exactly at `in`'s start
// belongs to the period before, one at its end to this one.
std::optional<Date> latestFinish(const std::vector<TimeEntry>& entries, DateInterval in, int boundaryHour,
                                 const Calendar& calendar);
// The mean of the days with time over the `weeks` weeks before `before`; days without time do not
// lower it. `weeks` must not be negative.
std::optional<double> averageWorkday(const std::vector<TimeEntry>& entries, Date before, int weeks,
                                     const Calendar& calendar, Date now);
// The part of the billable time planned for projects in `range`, up to `now`, that was worked on the
// planned project while it was planned, at most 1. Work on a project outside its blocks or during
// another project's block does not count; absent before `range` starts and when nothing was planned.
std::optional<double> planKept(const std::vector<Attribution::PlannedBlock>& planned, const std::vector<TimeEntry>& entries,
                               DateInterval range, Date now);
Streak streak(const std::set<Date>& activeDays, Date today, const Calendar& calendar);

// One closed log, identified across sources by its board's slug and number.
struct ClosedLog {
    Schedule::BoardLite board;
    std::int64_t number = 0;
    std::string ref;
    std::string title;
    Date at;
    bool agent = false;

    std::string id() const { return board.slug + "#" + std::to_string(number); }
    bool operator==(const ClosedLog&) const = default;
};

// One per log, the latest closing kept (the first of equals), newest first, equal instants by id text.
// From board activity, a log counts when one of its verbs, whatever the letter case, is "closed",
// "close", "done", "completed" or "resolved"; it is closed at the session's end.
std::vector<ClosedLog> closedLogs(const std::vector<Schedule::Session>& sessions);
// From finished work every entry counts, closed at its `doneAt`.
std::vector<ClosedLog> closedLogs(const std::vector<Pennoak::DoneWork::Finished>& finished);
// For each of `days`, the logs closed on its calendar day.
std::vector<int> closedPerDay(const std::vector<ClosedLog>& logs, const std::vector<Date>& days, const Calendar& calendar);
// The agents' part of the logs the sessions touched, whatever was done to them; absent when the
// sessions touched none.
std::optional<double> agentShare(const std::vector<Schedule::Session>& sessions);

// Grids of several boards summed cell by cell on their date text, ordered by it.
std::vector<Pennoak::ContribCell> unify(const std::vector<std::vector<Pennoak::ContribCell>>& grids);
// The `days` days ending today, oldest first, a zero cell for a day without one.
std::vector<Pennoak::ContribCell> window(const std::vector<Pennoak::ContribCell>& cells, int days, Date today, const Calendar& calendar);
// The streak of the days whose cells show activity; cells with unreadable dates are ignored.
Streak streak(const std::vector<Pennoak::ContribCell>& cells, Date today, const Calendar& calendar);

}
