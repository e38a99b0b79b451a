/*
 * Computes the day overview's figures: the greeting text and first name, each day's tracked
 * seconds per project, the planned seconds per day, and each project's share of a range. The time
 * figures all start from byProject, which groups pointers to the caller's entries, and then ask
 * Billing for the seconds per day. Those pointers are used only inside the call that made them.
 */
#include "PennoakCore/Reports/Cockpit.h"

#include "PennoakCore/Time/Billing.h"
#include "Platform/Text.h"

#include <algorithm>
#include <map>

namespace {

// The entries with time inside `range` by project, in identifier text order, where they lie: a
// figure over a week reads a history of years once and copies none of it. A project without time
// in the range has no figure, so leaving it out changes none.
std::map<std::string, std::vector<const TimeEntry*>> byProject(const std::vector<TimeEntry>& entries, DateInterval range,
                                                               Date now) {
    std::map<std::string, std::vector<const TimeEntry*>> out;
    for (const auto& entry : entries)
        if (Billing::hasTimeIn(entry, range, now)) out[entry.projectId].push_back(&entry);
    return out;
}

}

namespace Cockpit {

double DayTotal::total() const {
    double sum = 0;
    // With no segments the total is 0.
    for (const auto& segment : segments) sum += segment.seconds;
    return sum;
}

DayPart dayPart(int hour) {
    // Hours 0 to 4, and any value outside 0 to 23 such as 24 or -1, fall through to lateNight.
    if (hour >= 5 && hour <= 11) return DayPart::morning;
    if (hour >= 12 && hour <= 17) return DayPart::afternoon;
    if (hour >= 18 && hour <= 23) return DayPart::evening;
    return DayPart::lateNight;
}

std::string greeting(int hour, const std::optional<std::string>& name) {
    std::string text;
    switch (dayPart(hour)) {
        case DayPart::morning: text = "Good morning"; break;
        case DayPart::afternoon: text = "Good afternoon"; break;
        case DayPart::evening: text = "Good evening"; break;
        case DayPart::lateNight: text = "Burning the midnight oil"; break;
    }
    // An empty name adds nothing, so there is no dangling comma.
    if (name && !name->empty()) text += ", " + *name;
    return text;
}

std::optional<std::string> firstName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    std::string text = Text::trimmed(*name);
    if (text.empty()) return std::nullopt;
    // Everything from the first '@' is cut, so "sam.lee" followed by "@" and a domain keeps
    // "sam.lee".
    if (auto at = text.find('@'); at != std::string::npos) text.resize(at);
    std::string piece;
    std::string current;
    // The appended space closes the last piece, so "sam" with no separator still yields "sam";
    // "sam.lee" stops at the dot with "sam".
    for (char c : text + " ") {
        if (c == ' ' || c == '.' || c == '_') {
            if (!current.empty()) {
                piece = current;
                break;
            }
        } else {
            current += c;
        }
    }
    // Text made only of separators, such as "..", is kept whole; text left empty by the '@' cut
    // gives nothing below.
    if (piece.empty()) piece = text;
    auto characters = Text::characters(piece);
    if (characters.empty()) return std::nullopt;
    std::string_view first = characters.front();
    // Only the first character is upper-cased and the rest is appended from its byte length,
    // giving "Sam".
    return Text::uppercased(first) + piece.substr(first.size());
}

std::vector<DayTotal> byDay(const std::vector<TimeEntry>& entries, DateInterval week, const std::vector<std::string>& order,
                            int days, const Calendar& calendar, Date now) {
    struct Ranked {
        std::size_t rank;
        std::string projectId;
        std::map<Date, double> seconds;
    };
    std::vector<Ranked> projects;
    for (const auto& [projectId, own] : byProject(entries, week, now)) {
        auto listed = std::find(order.begin(), order.end(), projectId);
        // rank is the first match's index in order, or order's size when the project is unlisted;
        // with order {"b","a"} and projects a, b, c the ranks are 1, 0, 2 and the days list b, a,
        // c.
        projects.push_back({std::size_t(listed - order.begin()), projectId, Billing::secondsByDay(own, week, calendar, now)});
    }
    // Unlisted projects share the rank past the list's end and keep the identifier order they came in.
    std::stable_sort(projects.begin(), projects.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });

    std::vector<DayTotal> out;
    auto first = calendar.startOfDay(week.start);
    // A week whose start the calendar cannot place gives no days at all.
    if (!first) return out;
    for (int n = 0; n < days; ++n) {
        auto moved = calendar.adding(Calendar::Unit::day, n, *first);
        auto day = moved ? calendar.startOfDay(*moved) : std::nullopt;
        // A day the calendar cannot reach is skipped, so the result can hold fewer than `days`
        // entries.
        if (!day) continue;
        DayTotal total{*day, {}};
        for (const auto& project : projects) {
            // Lookup is by the exact start-of-day Date; a project with no time, or zero, that day
            // gets no segment.
            auto found = project.seconds.find(*day);
            if (found != project.seconds.end() && found->second > 0) total.segments.push_back({project.projectId, found->second});
        }
        out.push_back(std::move(total));
    }
    return out;
}

std::vector<double> plannedByDay(const std::vector<Attribution::PlannedBlock>& planned, DateInterval week,
                                 const Calendar& calendar) {
    std::vector<double> out(7, 0.0);
    auto first = calendar.startOfDay(week.start);
    if (!first) return out;
    for (int n = 0; n < 7; ++n) {
        auto start = calendar.adding(Calendar::Unit::day, n, *first);
        // Each day runs from its start to that start plus one calendar day; if either end cannot
        // be placed, that day stays 0.
        auto end = start ? calendar.adding(Calendar::Unit::day, 1, *start) : std::nullopt;
        if (start && end) out[n] = Attribution::plannedSeconds(planned, DateInterval::between(*start, *end));
    }
    return out;
}

std::vector<Share> shares(const std::vector<TimeEntry>& entries, DateInterval range, const Calendar& calendar, Date now) {
    std::vector<Share> out;
    double grand = 0;
    for (const auto& [projectId, own] : byProject(entries, range, now)) {
        double seconds = 0;
        for (const auto& [day, daySeconds] : Billing::secondsByDay(own, range, calendar, now)) seconds += daySeconds;
        // Projects summing to zero are left out, so the fractions cover only projects with time.
        if (seconds > 0) {
            out.push_back({projectId, seconds, 0});
            grand += seconds;
        }
    }
    // With 3600 and 1800 seconds the grand total is 5400, and the fractions are 2/3 and 1/3.
    for (auto& share : out) share.fraction = grand > 0 ? share.seconds / grand : 0;
    // The stable sort keeps the map's identifier order among equal totals.
    std::stable_sort(out.begin(), out.end(), [](const Share& a, const Share& b) { return a.seconds > b.seconds; });
    return out;
}

}
