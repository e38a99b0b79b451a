/*
 * Builds a WorkReport in its constructor. It keeps the project's own entries and splits their time
 * into calendar days, then rolls the days into weeks cut to the period. It counts sessions, groups
 * time into lines by log or note, and marks lines whose log closed in the period. Finally it lists
 * the closures and sums the period before. Order matters: the total seconds are needed before line
 * shares, and the line sums before completed logs read their seconds.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "PennoakCore/Time/Billing.h"
#include "Platform/Text.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr std::string_view logPrefix = "log:";
constexpr std::string_view notePrefix = "note:";

// Emits one Day for every calendar day from the start of the first day up to the period's end,
// including days with no time. It stops early if the calendar cannot give a day start or the next
// day.
std::vector<WorkReport::Day> daysOf(const std::map<Date, double>& secondsByDay, DateInterval period, const Project& project,
                                    const Calendar& calendar) {
    std::vector<WorkReport::Day> out;
    auto day = calendar.startOfDay(period.start);
    while (day && *day < period.end()) {
        auto found = secondsByDay.find(*day);
        double seconds = found == secondsByDay.end() ? 0 : found->second;
        out.push_back({*day, seconds, Billing::billableDays(seconds, project)});
        auto next = calendar.adding(Calendar::Unit::day, 1, *day);
        if (next && *next <= *day) break;  // a calendar that does not move on would never end
        day = next;
    }
    return out;
}

// Each calendar week the period touches, cut to it. A day counts in the week whose uncut interval
// holds its start, so a first day that begins before the period (a period starting at 10:00) still
// counts and the weeks add up to the report.
std::vector<WorkReport::Week> weeksOf(const std::vector<WorkReport::Day>& days, DateInterval period, const Calendar& calendar) {
    std::vector<WorkReport::Week> out;
    DateInterval week = calendar.week(period.start);
    while (week.start < period.end()) {
        Date start = std::max(week.start, period.start);
        Date end = std::min(week.end(), period.end());
        WorkReport::Week cut{DateInterval::between(start, end)};
        for (const auto& day : days) {
            // Uses the uncut week, so a day that starts before the period still lands in the first
            // week.
            if (!week.containsHalfOpen(day.day)) continue;
            cut.seconds += day.seconds;
            cut.days += day.days;
            if (day.seconds > 0) ++cut.activeDays;
        }
        out.push_back(cut);
        auto next = calendar.adding(Calendar::Unit::week, 1, week.start);
        if (!next) break;
        DateInterval following = calendar.week(*next);
        if (following.start <= week.start) break;  // a calendar that does not move on would never end
        week = following;
    }
    return out;
}

struct LineSum {
    std::optional<std::string> ref;
    std::string title;
    Date titledAt;
    double seconds = 0;
    std::set<Date> days;
};

// The line an entry counts on: its log, or its note trimmed and lower-cased.
std::string keyOf(const TimeEntry& entry, std::optional<std::string>& ref, std::string& title) {
    if (entry.log) {
        ref = entry.log->ref;
        title = entry.log->title;
        return std::string(logPrefix) + entry.log->slug + "#" + std::to_string(entry.log->number);
    }
    std::string note = Text::trimmed(entry.note);
    title = note.empty() ? "Other work" : note;
    return std::string(notePrefix) + Text::lowercased(note);
}

}

// Only closings inside the half-open period count. A strictly later closing replaces the kept one,
// so the first of equal instants stays.
std::map<std::string, WorkReport::Closure> WorkReport::latestInside(const std::vector<Closure>& closures, DateInterval period) {
    std::map<std::string, Closure> out;
    for (const auto& closure : closures) {
        if (!period.containsHalfOpen(closure.at)) continue;
        auto [kept, fresh] = out.try_emplace(closure.id(), closure);
        if (!fresh && closure.at > kept->second.at) kept->second = closure;
    }
    return out;
}

WorkReport::WorkReport(Project project_, const std::vector<TimeEntry>& entries, DateInterval period_,
                       const std::optional<std::vector<Closure>>& closures, std::optional<DateInterval> previousPeriod,
                       const Calendar& calendar, Date now)
    : project(std::move(project_)), period(period_) {
    std::vector<TimeEntry> own;
    for (const auto& entry : entries)
        if (entry.projectId == project.id) own.push_back(entry);

    // Running entries count up to `now`.
    days = daysOf(Billing::secondsByDay(own, period, calendar, now), period, project, calendar);
    for (const auto& day : days) {
        seconds += day.seconds;
        billableDays += day.days;
        if (day.seconds > 0) ++activeDays;
    }
    weeks = weeksOf(days, period, calendar);

    for (const auto& entry : own) {
        // Clips each entry to the period, treating an end before its start as the start. An entry
        // from 09:00 to 11:00 in a period that begins at 10:00 adds a session of 3,600 s; entries
        // with nothing inside are skipped.
        Date end = std::max(entry.end.value_or(now), entry.start);
        Date from = std::max(entry.start, period.start);
        Date to = std::min(end, period.end());
        if (from >= to) continue;
        ++sessions;
        longestSession = std::max(longestSession, DateInterval::between(from, to).seconds());
    }

    std::map<std::string, LineSum> sums;
    for (const auto& entry : own) {
        // Splits the entry by days the same way as the report's days, so line sums agree with the
        // day sums. Days without time are dropped, and an entry with no time in the period makes
        // no line.
        std::map<Date, double> byDay = Billing::secondsByDay({entry}, period, calendar, now);
        std::erase_if(byDay, [](const auto& day) { return !(day.second > 0); });
        if (byDay.empty()) continue;
        std::optional<std::string> ref;
        std::string title;
        std::string key = keyOf(entry, ref, title);
        auto [sum, fresh] = sums.try_emplace(key, LineSum{ref, title, entry.start, 0, {}});
        // A log's line carries the title of its latest entry; a note's keeps the first as written.
        if (!fresh && entry.log && entry.start >= sum->second.titledAt && !title.empty()) {
            sum->second.title = title;
            sum->second.titledAt = entry.start;
        }
        double entrySeconds = 0;
        for (const auto& [day, daySeconds] : byDay) {
            entrySeconds += daySeconds;
            sum->second.days.insert(day);
        }
        sum->second.seconds += entrySeconds;
    }

    // An empty list still leaves completedKnown true; only an absent one leaves it false.
    std::optional<std::map<std::string, Closure>> index;
    if (closures) index = latestInside(*closures, period);
    completedKnown = index.has_value();

    for (auto& [key, sum] : sums) {
        Line line{key, sum.ref, sum.title, sum.seconds, {sum.days.begin(), sum.days.end()}};
        // Strips "log:" so the key matches a closure id "slug#number".
        if (index && key.starts_with(logPrefix))
            if (auto closure = index->find(key.substr(logPrefix.size())); closure != index->end())
                line.completedAt = closure->second.at;
        line.share = seconds > 0 ? line.seconds / seconds : 0;
        lines.push_back(std::move(line));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.seconds != b.seconds) return a.seconds > b.seconds;
        return a.key < b.key;
    });

    if (index) {
        // Every closure in the period is listed, and one with no tracked line gets 0 seconds.
        for (const auto& [id, closure] : *index) {
            auto line = sums.find(std::string(logPrefix) + id);
            completed.push_back({closure, line == sums.end() ? 0 : line->second.seconds});
        }
        std::stable_sort(completed.begin(), completed.end(), [](const Completed& a, const Completed& b) {
            if (a.closure.at != b.closure.at) return a.closure.at > b.closure.at;
            return a.id() < b.id();
        });
    }

    if (previousPeriod) {
        Comparison comparison{*previousPeriod};
        // The previous period counts billable days day by day, just as this period does.
        for (const auto& [day, daySeconds] : Billing::secondsByDay(own, *previousPeriod, calendar, now)) {
            comparison.seconds += daySeconds;
            comparison.days += Billing::billableDays(daySeconds, project);
        }
        previous = comparison;
    }
}

// Keeps the lines' order: most seconds first.
std::vector<WorkReport::Line> WorkReport::logLines() const {
    std::vector<Line> out;
    for (const auto& line : lines)
        if (line.isLog()) out.push_back(line);
    return out;
}
