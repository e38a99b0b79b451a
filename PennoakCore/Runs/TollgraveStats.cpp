/*
 * Computes the dashboard's period spans, round totals and trends. `interval` anchors each period
 * at the calendar's start of day; `previous` and `fetchWindow` are derived from it, and
 * `clockTime` sets wall-clock hours through an ICU calendar copy. `Figures` adds up rounds in one
 * pass, and its rate methods divide through `ratio`, which turns each divisor's guard into an
 * absent result. `trend` compares two such rates.
 */
#include "PennoakCore/Runs/TollgraveStats.h"

#include "Platform/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace Pennoak::TollgraveStats {

namespace {

using namespace std::chrono_literals;

// Fixed spans in seconds rather than calendar arithmetic, so a daylight-saving change inside them
// does not alter their length.
constexpr std::chrono::seconds weekSpan{604'800}, monthSpan{2'592'000};

// Callers pass their divisor's guard as `absent`, so a zero divisor caught by the guard yields
// nullopt instead of a division.
std::optional<double> ratio(double part, double whole, bool absent) {
    if (absent) return std::nullopt;
    return part / whole;
}

Date dayEarlier(const Calendar& calendar, Date date) {
    // Falls back to exactly 24 hours when the calendar cannot step back one day.
    return calendar.adding(Calendar::Unit::day, -1, date).value_or(date - 24h);
}

// `hour`:00 on the day of `day` (a start of day), searching forward: a skipped time becomes the next
// one that exists, a repeated one its first occurrence.
Date clockTime(const Calendar& calendar, Date day, int hour) {
    // Works on a clone so the shared calendar's fields and options stay untouched.
    std::unique_ptr<icu::Calendar> working(calendar.icu().clone());
    UErrorCode status = U_ZERO_ERROR;
    working->setLenient(true);
    working->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    working->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // ICU's UDate counts milliseconds since the epoch.
    working->setTime(UDate(std::chrono::duration_cast<std::chrono::milliseconds>(day.time_since_epoch()).count()), status);
    working->set(UCAL_HOUR_OF_DAY, hour);
    working->set(UCAL_MINUTE, 0);
    working->set(UCAL_SECOND, 0);
    working->set(UCAL_MILLISECOND, 0);
    UDate at = working->getTime(status);
    // On an ICU failure, the result falls back to adding plain hours to the start of day, which
    // ignores zone shifts.
    if (U_FAILURE(status)) return day + std::chrono::hours(hour);
    return Date(std::chrono::milliseconds(std::int64_t(at)));
}

}

std::string title(Period period) {
    switch (period) {
    case Period::overnight: return "Overnight";
    case Period::today: return "Today";
    case Period::yesterday: return "Yesterday";
    case Period::week: return "7 days";
    case Period::month: break;
    }
    return "30 days";
}

BucketUnit bucket(Period period) {
    return period == Period::week || period == Period::month ? BucketUnit::day : BucketUnit::hour;
}

DateInterval interval(Period period, Date now, const Calendar& calendar) {
    auto day = calendar.startOfDay(now).value_or(now);
    switch (period) {
    case Period::overnight:
        // The overnight period runs from 18:00 the day before to 09:00 today, cut at now. At 07:30
        // it ends at 07:30; at 20:00 it still ends at 09:00 this morning.
        return DateInterval::between(clockTime(calendar, dayEarlier(calendar, day), nightStartsHour),
                                     std::min(now, clockTime(calendar, day, nightEndsHour)));
    // Just after midnight, the minimum span keeps the period from being empty.
    case Period::today: return DateInterval::between(day, std::max(day + 60s, now));
    case Period::yesterday: return DateInterval::between(dayEarlier(calendar, day), day);
    case Period::week: return DateInterval::between(now - weekSpan, now);
    case Period::month: break;
    }
    return DateInterval::between(now - monthSpan, now);
}

DateInterval previous(Period period, Date now, const Calendar& calendar) {
    auto current = interval(period, now, calendar);
    // For the rolling periods, the comparison span is the same length directly before. For the
    // others, each end moves one calendar day back, so today at 15:00 compares with yesterday from
    // 00:00 to 15:00.
    if (period == Period::week || period == Period::month)
        return DateInterval::between(current.start - current.duration, current.start);
    return DateInterval::between(dayEarlier(calendar, current.start), dayEarlier(calendar, current.end()));
}

DateInterval fetchWindow(Period period, Date now, const Calendar& calendar) {
    auto current = interval(period, now, calendar);
    auto before = previous(period, now, calendar);
    // Reaches from the earlier start to the later of the current end and now, because overnight
    // and yesterday can end before now.
    return DateInterval::between(std::min(current.start, before.start), std::max(current.end(), now));
}

Figures::Figures(const std::vector<StatsRound>& given) {
    std::unordered_set<std::string> ids;
    for (const auto& round : given) {
        rounds += 1;
        // `runs` counts distinct run ids from this set, so several rounds of one run count once.
        ids.insert(round.runId);
        spend += round.costUsd();
        // Turns saturate at the 64-bit limit; money and times are plain double sums.
        turns = Numbers::saturatingSum(turns, round.turns());
        agentTime += round.duration();
        if (round.builder) {
            builderRounds += 1;
            builderTime += round.builder->duration();
        }
        if (round.reviewer) {
            reviewedRounds += 1;
            reviewTime += round.reviewer->duration();
            if (round.round == 1) {
                firstReviews += 1;
                // Only the exact lowercase word counts as a pass.
                if (round.reviewer->verdict == "pass") firstPasses += 1;
            }
        }
        if (round.opened == StatsRound::Opened::reviewer) sentBackByReviewer += 1;
        if (round.opened == StatsRound::Opened::person) sentBackByPerson += 1;
        if (round.handoff) handoffs += 1;
    }
    runs = std::int64_t(ids.size());
}

std::optional<double> Figures::costPerRun() const { return ratio(spend, double(runs), runs <= 0); }
std::optional<double> Figures::turnsPerRun() const { return ratio(double(turns), double(runs), runs <= 0); }
std::optional<double> Figures::timePerRun() const { return ratio(agentTime, double(runs), runs <= 0); }
// Agent time is in seconds, so dividing by 3600 gives hours. For example, 3 dollars over 5400 s is
// 1.5 hours, or 2 dollars per hour.
std::optional<double> Figures::costPerAgentHour() const { return ratio(spend, agentTime / 3600, agentTime < 60); }
std::optional<double> Figures::sendBackRate() const { return ratio(double(sentBack()), double(rounds), rounds <= 0); }
std::optional<double> Figures::firstPassRate() const {
    return ratio(double(firstPasses), double(firstReviews), firstReviews <= 0);
}
std::optional<double> Figures::averageBuild() const {
    return ratio(builderTime, double(builderRounds), builderRounds <= 0);
}
std::optional<double> Figures::averageReview() const {
    return ratio(reviewTime, double(reviewedRounds), reviewedRounds <= 0);
}

std::optional<Trend> trend(std::optional<double> current, std::optional<double> previous, double tolerance) {
    if (!current || !previous) return std::nullopt;
    // From zero, any nonzero current value counts as up, including a negative one.
    if (*previous == 0) return *current == 0 ? Trend::flat : Trend::up;
    // Dividing by the absolute previous value makes the direction follow the sign of the
    // difference. For example, with a tolerance of 0.05, a move from 10 to 10.4 is 0.04 and flat,
    // while a move from 10 to 11 is 0.1 and up.
    auto change = (*current - *previous) / std::abs(*previous);
    if (std::abs(change) < tolerance) return Trend::flat;
    return change > 0 ? Trend::up : Trend::down;
}

}
