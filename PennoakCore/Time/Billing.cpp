#include "PennoakCore/Time/Billing.h"

#include <cmath>
#include <unordered_map>

namespace Billing {

namespace {
constexpr double secondsPerHour = 3600;
}

namespace {

// Adds the seconds of `entry` inside `within` to the days of `out`.
void addDays(std::map<Date, double>& out, const TimeEntry& entry, const std::optional<DateInterval>& within,
             const Calendar& calendar, Date now) {
    Date lo = entry.start;
    Date hi = entry.end.value_or(now);
    if (within) {
        lo = std::max(lo, within->start);
        hi = std::min(hi, within->end());
    }
    while (lo < hi) {
        auto dayStart = calendar.startOfDay(lo);
        auto next = dayStart ? calendar.adding(Calendar::Unit::day, 1, *dayStart) : std::nullopt;
        // A calendar that can't name the next day, or names one that does not move on, drops the
        // rest of the entry rather than loop.
        if (!next || *next <= lo) break;
        Date segmentEnd = std::min(*next, hi);
        out[*dayStart] += std::chrono::duration<double>(segmentEnd - lo).count();
        lo = segmentEnd;
    }
}

}

std::map<Date, double> secondsByDay(const std::vector<TimeEntry>& entries, std::optional<DateInterval> within,
                                    const Calendar& calendar, Date now) {
    std::map<Date, double> out;
    for (const auto& entry : entries) addDays(out, entry, within, calendar, now);
    return out;
}

std::map<Date, double> secondsByDay(const std::vector<const TimeEntry*>& entries, std::optional<DateInterval> within,
                                    const Calendar& calendar, Date now) {
    std::map<Date, double> out;
    for (const TimeEntry* entry : entries) addDays(out, *entry, within, calendar, now);
    return out;
}

bool hasTimeIn(const TimeEntry& entry, const DateInterval& range, Date now) {
    return std::max(entry.start, range.start) < std::min(entry.end.value_or(now), range.end());
}

double billableDays(double seconds, const Project& project) {
    if (!(seconds > 0) || !(project.hoursPerDay > 0)) return 0;
    double days = seconds / secondsPerHour / project.hoursPerDay;
    switch (project.rounding) {
    case DayRounding::exact: break;
    case DayRounding::nearestHalf: days = std::round(days * 2) / 2; break;
    case DayRounding::halfUp: days = std::ceil(days * 2) / 2; break;
    case DayRounding::fullUp: days = std::ceil(days); break;
    }
    if (project.capAtOneDay && days > 1) return 1;
    return days;
}

Decimal amount(double days, const Project& project) {
    if (!std::isfinite(days)) return {};
    return (Decimal::fromDouble(days) * project.dayRate).rounded(2);
}

std::vector<ProjectSummary> summarize(const std::vector<Project>& projects, const std::vector<TimeEntry>& entries,
                                      const DateInterval& range, const Calendar& calendar, Date now) {
    // Only entries with time in the range count, so only they are gathered, and where they lie: a
    // summary of one week reads a history of years once and copies none of it.
    std::unordered_map<std::string_view, std::vector<const TimeEntry*>> groups;
    for (const auto& entry : entries)
        if (hasTimeIn(entry, range, now)) groups[entry.projectId].push_back(&entry);
    std::vector<ProjectSummary> out;
    for (const auto& project : projects) {
        auto group = groups.find(project.id);
        if (group == groups.end()) continue;
        ProjectSummary summary{project, secondsByDay(group->second, range, calendar, now), 0, 0, {}};
        for (const auto& [day, seconds] : summary.secondsByDay) {
            summary.seconds += seconds;
            summary.days += billableDays(seconds, project);
        }
        if (!(summary.seconds > 0)) continue;
        summary.amount = amount(summary.days, project);
        out.push_back(std::move(summary));
    }
    return out;
}

}
