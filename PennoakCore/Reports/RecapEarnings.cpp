/*
 * Works out a recap's money from projects with a positive day rate, one record per currency. Each
 * amount comes from `Billing::summarize` and is summed by currency. The totals cover the period,
 * the comparison span, the month and the year so far, and a twelve-week series. A pace from the
 * eight full weeks before now drives the month-end and year-end projections, and the rates per
 * hour and per workday come from the period's elapsed part. The workday counter shared with the
 * rest of the recap also lives here.
 */
#include "PennoakCore/Reports/Recap.h"

#include "PennoakCore/Time/Billing.h"

#include <algorithm>
#include <set>

namespace {

using namespace std::chrono_literals;
using Money = std::map<std::string, Decimal>;

// A week is looked up at a point three days after its moved start, so the lookup lands inside the
// intended week.
constexpr auto insideWeek = 72h;
constexpr int paceWeeks = 8;
constexpr int seriesWeeks = 12;

// The interval up to `now`: empty at its start when it lies wholly ahead.
DateInterval untilNow(DateInterval interval, Date now) {
    // For an interval wholly in the future, `min(now, end)` is before its start, so the `max`
    // collapses it to an empty interval at its start.
    return DateInterval::between(interval.start, std::max(interval.start, std::min(now, interval.end())));
}

Decimal valueIn(const Money& money, const std::string& currency) {
    auto found = money.find(currency);
    // A currency with no entry reads as a default `Decimal`.
    return found == money.end() ? Decimal() : found->second;
}

// The week `back` weeks before the one starting at `start`; none when the calendar cannot go back.
std::optional<DateInterval> weekBefore(Date start, int back, const Calendar& calendar) {
    auto moved = calendar.adding(Calendar::Unit::week, -back, start);
    if (!moved) return std::nullopt;
    return calendar.week(*moved + insideWeek);
}

}

// Counts each day whose start lies before the interval's end, starting from the start of the first
// day, so a partial last day counts in full. A day the calendar cannot place as a weekend counts
// as a workday. Counting stops when the calendar gives no next day.
int Recap::workdays(DateInterval in, const Calendar& calendar) {
    if (in.duration <= 0ms) return 0;
    int count = 0;
    auto day = calendar.startOfDay(in.start);
    while (day && *day < in.end()) {
        if (!calendar.isWeekend(*day).value_or(false)) ++count;
        auto next = calendar.adding(Calendar::Unit::day, 1, *day);
        if (next && *next <= *day) break;  // a calendar that does not move on would never end
        day = next;
    }
    return count;
}

std::vector<Recap::Earnings> Recap::earningsFor(DateInterval period, DateInterval previous, Date anchor,
                                             const std::vector<TimeEntry>& entries, const std::vector<Project>& projects,
                                             const Calendar& calendar, Date now) {
    // With no project billing by the day, no earnings are reported at all.
    std::vector<Project> paid;
    for (const auto& project : projects)
        if (project.dayRate > 0) paid.push_back(project);
    if (paid.empty()) return {};

    // An empty or negative interval earns nothing, without calling `Billing`.
    auto money = [&](DateInterval interval) {
        Money out;
        if (interval.duration <= 0ms) return out;
        for (const auto& summary : Billing::summarize(paid, entries, interval, calendar, now))
            out[summary.project.currency] += summary.amount;
        return out;
    };

    DateInterval month = calendar.month(anchor);
    // When the calendar gives no year, the month stands in for it.
    DateInterval year = calendar.interval(Calendar::Unit::year, anchor).value_or(month);
    DateInterval anchorWeek = calendar.week(anchor);

    // A week the calendar cannot reach earns nothing in the series.
    std::vector<Money> weekly;
    // `back` runs from 11 down to 0, so the series goes oldest first and ends with the anchor's
    // own week, cut at `now`.
    for (int back = seriesWeeks - 1; back >= 0; --back) {
        auto week = weekBefore(anchorWeek.start, back, calendar);
        weekly.push_back(week ? money(untilNow(*week, now)) : Money{});
    }
    DateInterval nowWeek = calendar.week(now);
    std::vector<Money> pace;  // pace[0] is the week before now's
    // The pace weeks are full, uncut weeks: `pace[0..3]` is the recent four, and `pace[4..7]` the
    // four before those.
    for (int back = 1; back <= paceWeeks; ++back) {
        auto week = weekBefore(nowWeek.start, back, calendar);
        pace.push_back(week ? money(*week) : Money{});
    }

    Money inPeriod = money(untilNow(period, now));
    Money inPrevious = money(previous);
    Money inMonth = money(untilNow(month, now));
    Money inYear = money(untilNow(year, now));

    auto tomorrow = calendar.startOfDay(now).and_then(
        [&](Date today) { return calendar.adding(Calendar::Unit::day, 1, today); });
    // Workdays left after today in an interval holding now; without a tomorrow, none.
    auto ahead = [&](DateInterval interval) -> std::optional<int> {
        if (!interval.contains(now)) return std::nullopt;
        if (!tomorrow) return 0;
        // The `min` keeps the interval empty when it ends before tomorrow, giving 0 workdays
        // ahead.
        return workdays(DateInterval::between(std::min(interval.end(), *tomorrow), interval.end()), calendar);
    };
    auto aheadInMonth = ahead(month);
    auto aheadInYear = ahead(year);

    DateInterval elapsed = untilNow(period, now);
    // At least 1, so a period with no elapsed workday does not divide by zero.
    int paceDays = std::max(1, workdays(elapsed, calendar));

    std::set<std::string> currencies;
    for (const auto& project : paid) currencies.insert(project.currency);

    std::vector<Earnings> out;
    for (const auto& currency : currencies) {
        Decimal recent, older;
        for (int i = 0; i < paceWeeks; ++i) (i < 4 ? recent : older) += valueIn(pace[i], currency);
        Decimal yearToDate = valueIn(inYear, currency);
        Decimal earned = valueIn(inPeriod, currency);
        // A currency is left out when its year so far, its recent pace and the period's earnings
        // are all 0 or less.
        if (!(yearToDate > 0) && !(recent > 0) && !(earned > 0)) continue;

        Earnings record;
        record.currency = currency;
        record.period = earned;
        record.previous = valueIn(inPrevious, currency);
        record.month = valueIn(inMonth, currency);
        record.year = yearToDate;
        // A recent total of 4,000 gives a weekly pace of 1,000 and a daily pace of 200. With 8
        // workdays left in the month, the projection is the month so far plus 1,600.
        record.weeklyPace = recent / 4;
        Decimal dailyPace = record.weeklyPace / 5;
        if (aheadInMonth) record.monthProjected = record.month + dailyPace * *aheadInMonth;
        if (aheadInYear) record.yearProjected = yearToDate + dailyPace * *aheadInYear;
        for (const auto& week : weekly) record.weekly.push_back(valueIn(week, currency));
        // A recent 4,000 against an older 3,200 gives a velocity of 0.25.
        if (older > 0) record.velocity = recent.toDouble() / older.toDouble() - 1;

        std::vector<Project> inCurrency;
        for (const auto& project : paid)
            if (project.currency == currency) inCurrency.push_back(project);
        double seconds = 0;
        for (const auto& summary : Billing::summarize(inCurrency, entries, elapsed, calendar, now)) seconds += summary.seconds;
        // The per-hour rate needs at least one hour tracked on this currency's projects in the
        // elapsed part.
        if (seconds >= 3600 && earned > 0) record.perHour = earned / Decimal::fromDouble(seconds / 3600);

        // Rates assume 260 workdays a year. For example, 1,200 earned over 6 pace days is 200 a
        // day, which gives 1,000 a week, about 4,333 a month and 52,000 a year.
        Decimal perWorkday = earned / paceDays;
        record.weekPace = perWorkday * 5;
        record.monthPace = perWorkday * 260 / 12;
        record.yearPace = perWorkday * 260;
        record.paceDays = paceDays;
        out.push_back(std::move(record));
    }
    // Currencies are ordered by year so far, highest first, then by period earnings, then by name.
    std::stable_sort(out.begin(), out.end(), [](const Earnings& a, const Earnings& b) {
        if (a.year != b.year) return a.year > b.year;
        if (a.period != b.period) return a.period > b.period;
        return a.currency < b.currency;
    });
    return out;
}
