// Building a wrap-up: each figure once, in an order where every step finds what it needs already
// made, the facts last over the record as built.
#include "PennoakCore/Reports/Wrapup.h"

#include "PennoakCore/Time/Billing.h"

#include <algorithm>
#include <set>

namespace {

Date endOf(const TimeEntry& entry, Date now) { return std::max(entry.end.value_or(now), entry.start); }

// The pieces of the entries inside `week`, in entry order; an entry meeting it in one instant or
// ending before it starts gives none.
std::vector<Wrapup::Piece> clip(const std::vector<TimeEntry>& entries, DateInterval week, Date now) {
    std::vector<Wrapup::Piece> out;
    for (const auto& entry : entries) {
        Date from = std::max(entry.start, week.start), to = std::min(endOf(entry, now), week.end());
        if (from < to) out.push_back({entry, DateInterval::between(from, to)});
    }
    return out;
}

// The mean of the four calendar weeks before `week` that have time.
std::optional<double> usualWeekBefore(const std::vector<TimeEntry>& entries, DateInterval week, const Calendar& calendar, Date now) {
    double sum = 0;
    int count = 0;
    for (int k = 1; k <= 4; ++k) {
        double total = Wrapup::tracked(entries, calendar.week(calendar.addingOrFixed(Calendar::Unit::week, -k, week.start)), calendar, now);
        if (total > 0) {
            sum += total;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

// Apps share a piece's time as the piece shares its entry's: an entry half inside the week gives
// each app half its seconds.
std::vector<Wrapup::AppTime> appTimes(const std::vector<Wrapup::Piece>& pieces, Date now) {
    std::map<std::string, double> byName;
    for (const auto& piece : pieces) {
        if (!piece.entry.activity) continue;
        const auto& apps = piece.entry.activity->apps;
        double recorded = 0;
        for (const auto& app : apps) recorded += app.seconds;
        if (!(recorded > 0)) continue;
        double length = std::max(1.0, std::chrono::duration<double>(endOf(piece.entry, now) - piece.entry.start).count());
        double fraction = std::min(1.0, piece.interval.seconds() / length);
        for (const auto& app : apps) byName[app.name] += fraction * app.seconds;
    }
    double total = 0;
    for (const auto& [name, seconds] : byName) total += seconds;
    std::vector<Wrapup::AppTime> out;
    for (const auto& [name, seconds] : byName) out.push_back({name, seconds, total > 0 ? seconds / total : 0});
    // The map leaves equal seconds in name order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
    return out;
}

// Days with time from 400 days before the week up to its end or now, whichever comes first, seen
// from the last second before that end.
Cockpit::Streak streakUpTo(const std::vector<TimeEntry>& entries, DateInterval week, const Calendar& calendar, Date now) {
    Date end = std::min(now, week.end());
    Date from = calendar.addingOrFixed(Calendar::Unit::day, -400, week.start);
    std::set<Date> active;
    if (from < end)
        for (const auto& [day, seconds] : Billing::secondsByDay(entries, DateInterval::between(from, end), calendar, now))
            if (seconds > 0) active.insert(day);
    return Cockpit::streak(active, end - std::chrono::seconds(1), calendar);
}

}

Wrapup::Wrapup(DateInterval week, const std::vector<TimeEntry>& entries, const std::vector<Cockpit::ClosedLog>& closed,
               const std::map<Date, int>& closedByDay, std::optional<double> planKept, const Calendar& calendar, Date now)
    : week(week), planKept(planKept) {
    std::vector<TimeEntry> inWeek;
    for (const auto& entry : entries)
        if (entry.start < week.end() && entry.end.value_or(now) > week.start) inWeek.push_back(entry);

    shares = Cockpit::shares(inWeek, week, calendar, now);
    std::vector<std::string> order;
    for (const auto& share : shares) order.push_back(share.projectId);
    days = Cockpit::byDay(inWeek, week, order, 7, calendar, now);
    for (const auto& day : days) {
        double total = day.total();
        seconds += total;
        if (total > 0) ++activeDays;
    }

    Date weekBefore = calendar.addingOrFixed(Calendar::Unit::week, -1, week.start);
    previousSeconds = tracked(entries, DateInterval::between(weekBefore, week.start), calendar, now);
    usualWeek = usualWeekBefore(entries, week, calendar, now);

    std::vector<Piece> pieces = clip(inWeek, week, now);
    sessions = int(pieces.size());
    longest = Cockpit::longestEntry(inWeek, week, now);
    earliest = Cockpit::earliestStart(inWeek, week, 4, calendar);
    latest = Cockpit::latestFinish(inWeek, week, 4, calendar);

    // From the week's start up to, not including, its end: a log closed at the very end is next week's.
    for (const auto& log : closed)
        if (week.containsHalfOpen(log.at)) this->closed.push_back(log);
    std::stable_sort(this->closed.begin(), this->closed.end(), [](const auto& a, const auto& b) { return a.at > b.at; });

    topLogs = logTimes(pieces);
    apps = appTimes(pieces, now);
    hours = hourGrid(pieces, calendar);
    streak = streakUpTo(entries, week, calendar, now);
    records = recordsFor(week, seconds, longest, this->closed.size(), entries, closedByDay, calendar, now);
    badges = badgesFor(days, pieces, this->closed, shares.size(), planKept, streak, calendar);
    facts = factsFor(*this, calendar);
}

std::optional<double> Wrapup::change() const {
    if (!(previousSeconds > 0)) return std::nullopt;
    return seconds / previousSeconds - 1;
}
