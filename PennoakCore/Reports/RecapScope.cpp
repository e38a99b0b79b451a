/*
 * Sets up the calendar spans a recap works over and the time figures measured on them. A period is
 * the week or month holding a date. `step` moves by whole periods by looking up a point three days
 * inside the period. `spans` derives the elapsed part, the previous period and a like-for-like
 * comparison span, which `figures` and `totalsFor` then measure tracked time over.
 */
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Time/Billing.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Stepping starts three days in, safely inside the period whatever its first day's length.
constexpr auto insidePeriod = 72h;

Date later(Date a, Date b) { return std::max(a, b); }
Date earlier(Date a, Date b) { return std::min(a, b); }

}

// Any scope other than `week` is titled "Month".
std::string_view Recap::title(Scope scope) { return scope == Scope::week ? "Week" : "Month"; }

DateInterval Recap::periodFor(Scope scope, Date containing, const Calendar& calendar) {
    return scope == Scope::week ? calendar.week(containing) : calendar.month(containing);
}

// For example, stepping a month by -1 moves a point three days in back one month, then takes the
// month holding it. If the calendar cannot move, the period holding `inside` is returned, which is
// the same period.
DateInterval Recap::step(Scope scope, DateInterval period, std::int64_t by, const Calendar& calendar) {
    Date inside = period.start + insidePeriod;
    auto unit = scope == Scope::week ? Calendar::Unit::week : Calendar::Unit::month;
    return Recap::periodFor(scope, calendar.adding(unit, by, inside).value_or(inside), calendar);
}

Recap::Spans Recap::spans(Scope scope, DateInterval period, const Calendar& calendar, Date now) {
    Spans out;
    out.period = period;
    out.isCurrent = period.contains(now);
    // A past period's elapsed part is all of it, a future period's is empty at its start, and a
    // current period's runs from its start to `now`.
    out.elapsed = DateInterval::between(period.start, later(period.start, earlier(now, period.end())));
    out.previousPeriod = step(scope, period, -1, calendar);
    const DateInterval& previous = out.previousPeriod;
    // For a current period, the comparison is the same length taken from the previous period's
    // start, capped at its end: at Wednesday noon it runs from last Monday to last Wednesday noon.
    // A past period is compared with the whole previous one.
    out.comparison = out.isCurrent ? DateInterval::between(previous.start, earlier(previous.start + out.elapsed.duration,
                                                                                   previous.end()))
                                   : previous;
    // The anchor sits one second before the elapsed end so that it falls inside the period and not
    // at the start of the next. With nothing elapsed, the period's start is used.
    out.anchor = out.elapsed.duration > 0ms ? out.elapsed.end() - 1s : period.start;
    return out;
}

double Recap::Figures::seconds() const {
    double sum = 0;
    for (const auto& day : days) sum += day.total();
    return sum;
}

Recap::Figures Recap::figures(const std::vector<TimeEntry>& entries, DateInterval period, const Calendar& calendar, Date now) {
    std::vector<TimeEntry> inPeriod;
    for (const auto& entry : entries)
        if (entry.start < period.end() && entry.end.value_or(now) > period.start) inPeriod.push_back(entry);

    Figures out;
    out.shares = Cockpit::shares(inPeriod, period, calendar, now);
    std::vector<std::string> order;
    for (const auto& share : out.shares) order.push_back(share.projectId);
    // When the calendar cannot count the days, 7 is used; a negative count becomes 0.
    auto dayCount = calendar.wholeDays(period.start, period.end()).value_or(7);
    // The day rows use the shares' project order, so both views list projects the same way.
    out.days = Cockpit::byDay(inPeriod, period, order, int(std::max<std::int64_t>(dayCount, 0)), calendar, now);
    out.activeDays = int(std::count_if(out.days.begin(), out.days.end(), [](const auto& day) { return day.total() > 0; }));
    out.pieces = clip(inPeriod, period, now);
    out.sessions = int(out.pieces.size());
    out.longest = Cockpit::longestEntry(inPeriod, period, now);
    out.topLogs = Wrapup::logTimes(out.pieces);
    out.hours = Wrapup::hourGrid(out.pieces, calendar);
    return out;
}

Recap::Totals Recap::totalsFor(Scope scope, const Spans& spans, double periodSeconds, const std::vector<TimeEntry>& entries,
                            const Calendar& calendar, Date now) {
    auto tracked = [&](DateInterval interval) { return Wrapup::tracked(entries, interval, calendar, now); };
    Totals out;
    out.period = periodSeconds;
    out.previous = tracked(spans.comparison);

    // The usual total averages only earlier periods that had time: 10 h, 0 h and 20 h give 15 h.
    // With none, `usual` stays unset.
    int earlierPeriods = scope == Scope::week ? 8 : 6;
    double sum = 0;
    int withTime = 0;
    for (int i = 1; i <= earlierPeriods; ++i) {
        double seconds = tracked(step(scope, spans.period, -i, calendar));
        if (seconds > 0) {
            sum += seconds;
            ++withTime;
        }
    }
    if (withTime > 0) out.usual = sum / withTime;

    out.week = tracked(calendar.week(spans.anchor));
    out.month = tracked(calendar.month(spans.anchor));
    // Without a calendar year, the period itself stands in for it.
    out.year = tracked(calendar.interval(Calendar::Unit::year, spans.anchor).value_or(spans.period));

    // All-time figures run from the earliest entry's start to `now` and are summed day by day.
    // `since` is the start of that earliest entry's day.
    if (!entries.empty()) {
        Date earliest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                            return a.start < b.start;
                        })->start;
        auto byDay = Billing::secondsByDay(entries, DateInterval::between(earliest, later(now, earliest)), calendar, now);
        for (const auto& [day, seconds] : byDay) {
            out.allTime += seconds;
            if (seconds > 0) ++out.activeDaysAllTime;
        }
        out.since = calendar.startOfDay(earliest);
    }
    return out;
}
