// Building a recap: every figure once, in an order where each step finds what it needs already
// made; the facts over the finished record, the slides last over the record with its facts.
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Time/Billing.h"

#include <algorithm>
#include <set>

namespace {

// When the calendar cannot say whether a day is a weekend, the day is treated as a weekday.
bool onWeekend(Date day, const Calendar& calendar) { return calendar.isWeekend(day).value_or(false); }

// The mean tracked seconds of the four calendar weeks before the one holding `now`, whatever
// period the recap is of: the pace the person keeps now.
double weeklyPace(const std::vector<TimeEntry>& entries, const Calendar& calendar, Date now) {
    // The weeks are counted back from the start of the week holding `now`, and `back` starts at 1,
    // so the unfinished current week never lowers the pace.
    Date thisWeek = calendar.week(now).start;
    double sum = 0;
    for (int back = 1; back <= 4; ++back)
        sum += Wrapup::tracked(entries, calendar.week(calendar.addingOrFixed(Calendar::Unit::week, -back, thisWeek)),
                               calendar, now);
    // The divisor is always 4, even for weeks with no time: 20 h in one week and nothing in the
    // other three gives 5 h a week.
    return sum / 4;
}

}

// The members are filled strictly in this order. Each later figure reads members set above it, and
// `factsFor` and `slidesFor` read the whole object through `*this`.
Recap::Recap(Scope scope, DateInterval period, const std::vector<TimeEntry>& entries,
             const std::vector<Project>& projects, const std::vector<Closed>& closedLogs,
             const std::map<Date, int>& closedByDay, const std::map<std::string, std::vector<std::string>>& labels,
             const std::vector<Attribution::PlannedBlock>& planned, const std::vector<Schedule::BlockItem>& planItems,
             double workdayHours, const Calendar& calendar, Date now)
    : scope(scope), period(period) {
    // The spans come first because almost every step below uses them. They give the elapsed part
    // of the period for workdays and the plan, the comparison span for every "before" figure, and
    // the anchor for earnings.
    Spans spans = Recap::spans(scope, period, calendar, now);
    isCurrent = spans.isCurrent;

    // `seconds()` sums `figures.days`, so it has to run before `days` is moved out of `figures`.
    Figures figures = Recap::figures(entries, period, calendar, now);
    double seconds = figures.seconds();
    days = std::move(figures.days);
    shares = std::move(figures.shares);
    activeDays = figures.activeDays;
    sessions = figures.sessions;
    longest = std::move(figures.longest);
    topLogs = std::move(figures.topLogs);
    hours = figures.hours;
    // This reference stays valid because `figures` lives until the end of the constructor and
    // `pieces` is never moved out of it.
    const std::vector<Wrapup::Piece>& pieces = figures.pieces;

    totals = totalsFor(scope, spans, seconds, entries, calendar, now);

    // `closed` covers the whole period. `closedBefore` covers only the comparison span, which for
    // a current period is cut to the same elapsed length.
    closed = newestFirst(closedIn(closedLogs, period));
    std::vector<Closed> closedBefore = closedIn(closedLogs, spans.comparison);
    previousClosed = int(closedBefore.size());

    // A closed log knows its labels better than the caller's map.
    std::map<std::string, std::vector<std::string>> labelled = labels;
    // A log's own non-empty labels replace the caller's list for that id entirely; they are not
    // merged with it.
    for (const auto& log : closedLogs)
        if (!log.labels.empty()) labelled[log.id()] = log.labels;
    TagTime time = tagTime(pieces, labelled);
    // These pieces are clipped from all entries, not from the period's entries, because the
    // comparison span lies outside the period.
    std::vector<Wrapup::Piece> piecesBefore = clip(entries, spans.comparison, now);
    TagTime timeBefore = tagTime(piecesBefore, labelled);
    untaggedSeconds = time.untagged;
    // `tagShape` reads `tags`, so `tags` must be set first.
    tags = tagStats(closed, closedBefore, time, timeBefore);
    tagShape = shape(tags, closedBefore, timeBefore.seconds);
    turnaround = turnaroundFor(closed);
    earnings = earningsFor(period, spans.comparison, spans.anchor, entries, projects, calendar, now);

    // Workdays are counted over the elapsed part only. On a current week viewed at Wednesday noon,
    // Monday to Wednesday give 3, since a day counts once its start lies before the end.
    int workdays = Recap::workdays(spans.elapsed, calendar);
    PlanTime planTime = plan(planned, entries, spans.elapsed, now);
    efficiency = efficiencyFor(workdayHours, workdays, seconds, activeDays, planTime, planItems, closedLogs);

    // This uses the same bounds as `workdays` (before the elapsed end, not a weekend), so the
    // consistency axis compares like with like.
    int activeWeekdays = int(std::count_if(days.begin(), days.end(), [&](const Cockpit::DayTotal& day) {
        return day.total() > 0 && day.day < spans.elapsed.end() && !onWeekend(day.day, calendar);
    }));
    // The same best figure serves both the current and the previous scoring, so both output axes
    // share one target.
    std::optional<int> best = bestClosed(closedByDay, scope, period.start, calendar);
    // For example, 3 workdays at 8 h give 86,400 s.
    double capacity = workdays * workdayHours * 3'600;

    profile = profileFor({.tracked = seconds,
                          .capacity = capacity,
                          .workdayHours = workdayHours,
                          .weekdays = workdays,
                          .activeWeekdays = activeWeekdays,
                          .focus = focusShare(pieces),
                          .closed = int(closed.size()),
                          .bestClosed = best,
                          .planKept = efficiency.planKept(),
                          .tagsTouched = int(tags.size()),
                          .projects = int(shares.size()),
                          .scope = scope});

    // The comparison span scored the same way, for the axes' previous values; it has no plan.
    int workdaysBefore = Recap::workdays(spans.comparison, calendar);
    // The previous active weekdays come from daily billing totals over the comparison span,
    // because no day rows are built for that span.
    int activeWeekdaysBefore = 0;
    for (const auto& [day, daySeconds] : Billing::secondsByDay(entries, spans.comparison, calendar, now))
        if (daySeconds > 0 && !onWeekend(day, calendar)) ++activeWeekdaysBefore;
    // For the earlier span, the tags are the union of closed-log labels and labels that carry
    // tracked time. This counts distinct labels, standing in for the current period's
    // `tags.size()`.
    std::set<std::string> labelsBefore;
    for (const auto& log : closedBefore) labelsBefore.insert(log.labels.begin(), log.labels.end());
    for (const auto& [label, labelSeconds] : timeBefore.seconds) labelsBefore.insert(label);
    std::set<std::string> projectsBefore;
    for (const auto& piece : piecesBefore) projectsBefore.insert(piece.entry.projectId);
    auto before = profileFor({.tracked = totals.previous,
                              .capacity = workdaysBefore * workdayHours * 3'600,
                              .workdayHours = workdayHours,
                              .weekdays = workdaysBefore,
                              .activeWeekdays = activeWeekdaysBefore,
                              .focus = focusShare(piecesBefore),
                              .closed = previousClosed,
                              .bestClosed = best,
                              .planKept = std::nullopt,
                              .tagsTouched = int(labelsBefore.size()),
                              .projects = int(projectsBefore.size()),
                              .scope = scope});
    // `try_emplace` keeps the first axis of each kind if a kind appears twice.
    std::map<Axis::Kind, double> previousValues;
    for (const auto& axis : before) previousValues.try_emplace(axis.kind, axis.value);
    // The plan axis gets no previous value, because the earlier scoring was given no plan and its
    // 0 is not a measured figure.
    for (auto& axis : profile) {
        if (axis.kind == Axis::Kind::plan) continue;
        if (auto found = previousValues.find(axis.kind); found != previousValues.end()) axis.previous = found->second;
    }

    // The persona reads the finished profile, including its previous values, and the hour grid.
    persona = personaFor(profile, hours, tags, int(closed.size()), seconds, capacity, workdays, scope);
    // The milestone is projected from the all-time total at the pace of the four full weeks before
    // now, whatever period the recap covers.
    milestone = milestoneFor(totals.allTime, weeklyPace(entries, calendar, now));
    // Facts must be set before slides, because `slidesFor` reads the recap with its facts already
    // in place.
    facts = factsFor(*this, calendar);
    slides = slidesFor(*this, calendar);
}
