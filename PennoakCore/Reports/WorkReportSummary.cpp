/*
 * Derives a work report's comparison period, its change and its busiest day or week, and writes
 * its summary sentences. summary tries busiestWeek first and falls back to busiestDay only when no
 * week qualifies and at least two days were active. A report with no seconds and no completed
 * items gets no sentences.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "Platform/TextPhrases.h"

#include <cmath>

DateInterval WorkReport::previousPeriod(DateInterval of, const Calendar& calendar) {
    // A period that is exactly one calendar month compares with the whole month before, whatever
    // its length. Any other period, or a month the calendar can't step back from, compares with
    // the same number of whole days ending at its start. That count falls back to 7 days, or to
    // the raw duration, when the calendar gives no answer.
    if (calendar.month(of.start) == of)
        if (auto monthBefore = calendar.adding(Calendar::Unit::month, -1, of.start)) return calendar.month(*monthBefore);
    std::int64_t days = calendar.wholeDays(of.start, of.end()).value_or(7);
    Date earlier = calendar.adding(Calendar::Unit::day, -days, of.start).value_or(of.start - of.duration);
    return DateInterval::between(earlier, of.start);
}

std::optional<double> WorkReport::change() const {
    // The negated test also rejects a NaN previous total. For example, 12 hours now against 10
    // hours before gives 0.2.
    if (!previous || !(previous->seconds > 0)) return std::nullopt;
    return seconds / previous->seconds - 1;
}

std::optional<WorkReport::Day> WorkReport::busiestDay() const {
    std::optional<Day> best;
    for (const auto& day : days)
        if (day.seconds > 0 && (!best || day.seconds >= best->seconds)) best = day;
    return best;
}

std::optional<WorkReport::Week> WorkReport::busiestWeek() const {
    // Fewer than two weeks leave nothing to compare, so there is no busiest week.
    if (weeks.size() < 2) return std::nullopt;
    std::optional<Week> best;
    for (const auto& week : weeks)
        if (week.seconds > 0 && (!best || week.seconds >= best->seconds)) best = week;
    return best;
}

std::vector<std::string> WorkReport::summary(const Calendar& calendar) const {
    if (!(seconds > 0) && completed.empty()) return {};
    std::vector<std::string> out;

    std::string first = hours(seconds, 1) + " hours over " + Text::counted(activeDays, "day", "days");
    if (auto logs = logLines(); !logs.empty()) first += ", across " + Text::counted(logs.size(), "log", "logs");
    first += ".";
    if (completedKnown && !completed.empty())
        first += " " + std::to_string(completed.size()) + (completed.size() == 1 ? " was" : " were") + " completed.";
    out.push_back(std::move(first));

    // A leading line is named only when there are at least two lines and the first holds a fifth
    // or more of the total. The first line is the one reported as the largest.
    if (lines.size() >= 2 && lines.front().share >= 0.2) {
        const Line& top = lines.front();
        std::string name = top.ref ? *top.ref + " " + top.title : top.title;
        out.push_back("The largest share went to " + name + ": " + hours(top.seconds, 1) + " hours, " +
                      std::to_string(std::llround(top.share * 100)) + "% of the total.");
    }

    if (auto week = busiestWeek())
        out.push_back("The busiest week began " + dayMonth(calendar).format(week->interval.start) + ", with " +
                      hours(week->seconds, 1) + " hours.");
    else if (auto day = busiestDay(); day && activeDays >= 2)
        out.push_back("The busiest day was " + weekday(calendar).format(day->day) + ", with " + hours(day->seconds, 1) +
                      " hours.");
    return out;
}
