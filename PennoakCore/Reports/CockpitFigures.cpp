/*
 * Computes the day overview's single figures (busiest day, longest entry, earliest start, latest
 * finish, average workday, plan kept, streaks) plus the closed-log lists and contribution grids
 * that feed it. Every function is pure: it reads only its arguments, the calendar and the given
 * `now`, and shares no state, so calls may come in any order. The anonymous-namespace helpers
 * carry the shared rules. `bestByOffset` ranks instants by their place in a working day, and
 * `latestPerLog` reduces closings to one per log and sorts them. The two `streak` overloads funnel
 * contribution cells into the set-of-days version.
 */
#include "PennoakCore/Reports/CockpitFigures.h"

#include "PennoakCore/Models/DueDate.h"
#include "PennoakCore/Time/Billing.h"
#include "PennoakCore/Time/LogSuggestions.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Pennoak::ContribCell;

// Fractional seconds, so sub-second spans are kept and a negative span yields a negative count.
double secondsBetween(Date from, Date to) { return std::chrono::duration<double>(to - from).count(); }

// The instant of `instants` with the best working-day offset by `better`; the first of equals.
template <typename Better>
std::optional<Date> bestByOffset(const std::vector<Date>& instants, int boundaryHour, const Calendar& calendar, Better better) {
    // Stays empty for an empty list. Because `better` must be strict to replace the current best,
    // the first instant among equal offsets wins.
    std::optional<Date> best;
    double bestOffset = 0;
    for (Date instant : instants) {
        double offset = Cockpit::workdayOffset(instant, boundaryHour, calendar);
        if (!best || better(offset, bestOffset)) {
            best = instant;
            bestOffset = offset;
        }
    }
    return best;
}

bool isClosing(const std::string& verb) { return Schedule::action(verb) == Schedule::Action::closed; }

// One per log, a later closing replacing an earlier one; newest first, equal instants by id text.
std::vector<Cockpit::ClosedLog> latestPerLog(std::vector<Cockpit::ClosedLog> logs) {
    // `try_emplace` keeps the first closing seen per id. A later one replaces it only when
    // strictly newer, so equal instants keep the first.
    std::map<std::string, Cockpit::ClosedLog> byId;
    for (auto& log : logs) {
        auto [at, fresh] = byId.try_emplace(log.id(), log);
        if (!fresh && log.at > at->second.at) at->second = std::move(log);
    }
    std::vector<Cockpit::ClosedLog> out;
    for (auto& [id, log] : byId) out.push_back(std::move(log));
    // The map leaves them in id order, which stays between equal instants.
    std::stable_sort(out.begin(), out.end(), [](const Cockpit::ClosedLog& a, const Cockpit::ClosedLog& b) { return a.at > b.at; });
    return out;
}

}

namespace Cockpit {

// `!(total > 0)` skips zero, negative and NaN totals alike. Among equal totals the strictly
// earlier day replaces the current best.
std::optional<DayTotal> busiestDay(const std::vector<DayTotal>& days) {
    const DayTotal* best = nullptr;
    for (const auto& day : days) {
        double total = day.total();
        if (!(total > 0)) continue;
        if (!best || total > best->total() || (total == best->total() && day.day < best->day)) best = &day;
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<LongestEntry> longestEntry(const std::vector<TimeEntry>& entries, DateInterval in, Date now) {
    std::optional<LongestEntry> best;
    for (const auto& entry : entries) {
        // Clamping to `entry.start` turns an end before the start into zero length, which the
        // `from < to` test then drops.
        Date end = std::max(entry.end.value_or(now), entry.start);
        Date from = std::max(entry.start, in.start), to = std::min(end, in.end());
        // A span meeting `in` in a single instant adds nothing and is left out.
        if (!(from < to)) continue;
        double seconds = secondsBetween(from, to);
        // The strict `>` on seconds and on start keeps the earlier listed entry when both seconds
        // and start are equal.
        if (!best || seconds > best->seconds || (seconds == best->seconds && entry.start < best->entry.start))
            best = LongestEntry{entry, seconds};
    }
    return best;
}

double workdayOffset(Date date, int boundaryHour, const Calendar& calendar) {
    // Moving back by the boundary first makes the calendar's midnight act as the working day's
    // start. With 4, 04:00 becomes 00:00 and yields 0. When `startOfDay` fails, the moved instant
    // stands in for the day start and the offset is 0.
    Date moved = date - std::chrono::hours(boundaryHour);
    Date dayStart = calendar.startOfDay(moved).value_or(moved);
    return secondsBetween(dayStart, moved);
}

std::optional<Date> earliestStart(const std::vector<TimeEntry>& entries, DateInterval in, int boundaryHour,
                                  const Calendar& calendar) {
    // Open entries count here too, since only the start is tested.
    std::vector<Date> starts;
    for (const auto& entry : entries)
        if (in.contains(entry.start)) starts.push_back(entry.start);
    // Smallest offset wins, so a 23:00 start ranks after a 05:00 one when the boundary is 4.
    return bestByOffset(starts, boundaryHour, calendar, std::less<double>());
}

std::optional<Date> latestFinish(const std::vector<TimeEntry>& entries, DateInterval in, int boundaryHour,
                                 const Calendar& calendar) {
    std::vector<Date> ends;
    // Start open, end closed: a finish at the very start of the period is the previous period's.
    for (const auto& entry : entries)
        if (entry.end && *entry.end > in.start && *entry.end <= in.end()) ends.push_back(*entry.end);
    // Largest offset wins, so with a boundary of 4 a 02:00 finish (offset 79,200) beats a 23:00
    // one (68,400).
    return bestByOffset(ends, boundaryHour, calendar, std::greater<double>());
}

std::optional<double> averageWorkday(const std::vector<TimeEntry>& entries, Date before, int weeks,
                                     const Calendar& calendar, Date now) {
    // Negative `weeks` is clamped to 0, which makes `start` equal `before` and returns absent. A
    // failed calendar step also returns absent.
    auto start = calendar.adding(Calendar::Unit::day, -7 * std::int64_t(std::max(weeks, 0)), before);
    if (!start || *start >= before) return std::nullopt;
    double sum = 0;
    int count = 0;
    for (const auto& [day, seconds] : Billing::secondsByDay(entries, DateInterval::between(*start, before), calendar, now)) {
        // Only days with positive seconds enter the mean. With 3 h, 0 h and 5 h the result is 4 h,
        // not 8/3 h.
        if (!(seconds > 0)) continue;
        sum += seconds;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::optional<double> planKept(const std::vector<Attribution::PlannedBlock>& planned, const std::vector<TimeEntry>& entries,
                               DateInterval range, Date now) {
    // Before the range starts nothing can have been kept, and the window would be empty.
    if (!(now > range.start)) return std::nullopt;
    // Planned time still to come does not count.
    DateInterval window = DateInterval::between(range.start, std::min(now, range.end()));
    std::map<std::string, std::vector<DateInterval>> plannedByProject;
    // Only billable blocks count. Each is clipped to the elapsed window and grouped by its
    // project.
    for (const auto& block : planned)
        if (block.bills())
            if (auto inside = LogSuggestions::clipped(block.interval, window)) plannedByProject[*block.projectId].push_back(*inside);
    double plannedSum = 0, kept = 0;
    for (auto& [projectId, intervals] : plannedByProject) {
        // Overlapping blocks of one project merge, so their shared time counts once.
        auto plan = LogSuggestions::unionOf(intervals);
        double seconds = LogSuggestions::seconds(plan);
        if (!(seconds > 0)) continue;
        std::vector<DateInterval> worked;
        for (const auto& entry : entries) {
            if (entry.projectId != projectId) continue;
            // A running entry, or one ending after `now`, is cut at `now`. An end before the start
            // collapses to the start.
            Date end = std::max(entry.start, std::min(now, entry.end.value_or(now)));
            if (auto inside = LogSuggestions::clipped(DateInterval::between(entry.start, end), window)) worked.push_back(*inside);
        }
        // The union drops what meets the window in one instant only.
        worked = LogSuggestions::unionOf(worked);
        plannedSum += seconds;
        // Worked time minus the part outside the plan is the worked time inside the plan. Example:
        // 2 h planned and 3 h worked with 1.5 h overlapping keeps 1.5 h.
        kept += LogSuggestions::seconds(worked) - LogSuggestions::seconds(LogSuggestions::subtract(worked, plan));
    }
    if (!(plannedSum > 0)) return std::nullopt;
    // The cap holds the share at 1 even if float error pushes `kept` above `plannedSum`.
    return std::min(1.0, kept / plannedSum);
}

Streak streak(const std::set<Date>& activeDays, Date today, const Calendar& calendar) {
    // Normalising to start of day collapses several instants on one day into one. Days the
    // calendar cannot place are dropped.
    std::set<Date> active;
    for (Date day : activeDays)
        if (auto start = calendar.startOfDay(day)) active.insert(*start);
    auto shifted = [&](Date day, int by) -> std::optional<Date> {
        auto moved = calendar.adding(Calendar::Unit::day, by, day);
        return moved ? calendar.startOfDay(*moved) : std::nullopt;
    };
    Streak out;
    auto todayStart = calendar.startOfDay(today);
    if (todayStart) {
        // When today is not active, the count starts from yesterday, so a streak stays current
        // until today ends.
        std::optional<Date> cursor = active.contains(*todayStart) ? todayStart : shifted(*todayStart, -1);
        while (cursor && active.contains(*cursor)) {
            ++out.current;
            cursor = shifted(*cursor, -1);
        }
    }
    out.longest = out.current;
    for (Date day : active) {
        auto previous = shifted(day, -1);
        // Runs are measured only from their first day, so each run is walked once.
        if (previous && active.contains(*previous)) continue;
        int run = 0;
        // Counts forward while the next calendar day is active. Example: active 1st, 2nd and 3rd
        // gives 3 from the 1st.
        for (std::optional<Date> cursor = day; cursor && active.contains(*cursor); cursor = shifted(*cursor, 1)) ++run;
        out.longest = std::max(out.longest, run);
    }
    return out;
}

std::vector<ClosedLog> closedLogs(const std::vector<Schedule::Session>& sessions) {
    std::vector<ClosedLog> logs;
    for (const auto& session : sessions)
        for (const auto& item : session.items)
            if (std::any_of(item.actions.begin(), item.actions.end(), isClosing))
                logs.push_back({session.board, item.number, item.ref, item.title, session.end, session.agent});
    return latestPerLog(std::move(logs));
}

std::vector<ClosedLog> closedLogs(const std::vector<Pennoak::DoneWork::Finished>& finished) {
    std::vector<ClosedLog> logs;
    for (const auto& entry : finished)
        logs.push_back({{entry.item.project.slug, entry.item.project.name}, entry.item.number, entry.item.ref,
                        entry.item.title, entry.doneAt, entry.agent});
    return latestPerLog(std::move(logs));
}

std::vector<int> closedPerDay(const std::vector<ClosedLog>& logs, const std::vector<Date>& days, const Calendar& calendar) {
    std::map<Date, int> perDay;
    for (const auto& log : logs)
        if (auto day = calendar.startOfDay(log.at)) ++perDay[*day];
    std::vector<int> out;
    for (Date day : days) {
        auto start = calendar.startOfDay(day);
        auto found = start ? perDay.find(*start) : perDay.end();
        // Any day the calendar cannot place, or with no closings, reports 0, so the output always
        // matches `days` in length.
        out.push_back(found == perDay.end() ? 0 : found->second);
    }
    return out;
}

std::optional<double> agentShare(const std::vector<Schedule::Session>& sessions) {
    std::size_t all = 0, agents = 0;
    for (const auto& session : sessions) {
        all += session.items.size();
        // Items are counted per session, so an item touched in two sessions counts twice.
        if (session.agent) agents += session.items.size();
    }
    if (all == 0) return std::nullopt;
    return double(agents) / double(all);
}

std::vector<Pennoak::ContribCell> unify(const std::vector<std::vector<Pennoak::ContribCell>>& grids) {
    std::map<std::string, ContribCell> byDate;
    for (const auto& grid : grids)
        for (const auto& cell : grid) {
            // Starts each date from a zero cell, so the first grid's cell is summed rather than
            // copied.
            auto [at, fresh] = byDate.try_emplace(cell.date, ContribCell::make(cell.date, 0, 0, 0));
            at->second.added += cell.added;
            at->second.closed += cell.closed;
            at->second.total += cell.total;
        }
    std::vector<Pennoak::ContribCell> out;
    // The map's order makes the result sorted by date text.
    for (auto& [date, cell] : byDate) out.push_back(std::move(cell));
    return out;
}

std::vector<Pennoak::ContribCell> window(const std::vector<Pennoak::ContribCell>& cells, int days, Date today, const Calendar& calendar) {
    std::map<std::string, const ContribCell*> byDate;
    // For a repeated date the first cell wins. The pointers stay valid only while `cells` lives,
    // which covers this call.
    for (const auto& cell : cells) byDate.try_emplace(cell.date, &cell);
    std::vector<Pennoak::ContribCell> out;
    auto todayStart = calendar.startOfDay(today);
    if (!todayStart) return out;
    // Oldest first, from `days - 1` days back up to today. Zero or negative `days` gives an empty
    // result, and a failed step skips that day, shortening the output.
    for (int n = days - 1; n >= 0; --n) {
        auto moved = calendar.adding(Calendar::Unit::day, -n, *todayStart);
        if (!moved) continue;
        // Missing days are keyed with the same date text the cells use, so lookups and zero cells
        // agree.
        std::string key = DueDate::string(*moved, calendar.icu());
        auto found = byDate.find(key);
        out.push_back(found == byDate.end() ? ContribCell::make(key, 0, 0, 0) : *found->second);
    }
    return out;
}

Streak streak(const std::vector<Pennoak::ContribCell>& cells, Date today, const Calendar& calendar) {
    std::set<Date> active;
    for (const auto& cell : cells)
        if (cell.total > 0)
            if (auto day = DueDate::date(cell.date, calendar.icu())) active.insert(*day);
    return streak(active, today, calendar);
}

}
