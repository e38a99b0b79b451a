/*
 * Turns a billing cycle and a date into the half-open period that holds it, and moves between
 * periods. Weeks and months come straight from the calendar. Fortnights are counted in whole days
 * from the start of the anchor's day and cut into blocks of 14, and a custom cycle's period is one
 * day. `step` and `lastComplete` both end in `period`, so their answers lie on the same grid.
 */
#include "PennoakCore/Time/BillingCycle.h"

#include <cmath>

namespace BillingCycles {

namespace {

constexpr Date fallbackAnchor{std::chrono::seconds{1'767'571'200}};  // 2026-01-05T00:00:00Z
constexpr std::int64_t fortnightDays = 14;

// A calendar that cannot find the day's start leaves the date itself as the start.
Date dayStart(Date date, const Calendar& calendar) { return calendar.startOfDay(date).value_or(date); }

Date addingDays(Date date, std::int64_t days, const Calendar& calendar, Date fallback) {
    return calendar.adding(Calendar::Unit::day, days, date).value_or(fallback);
}

DateInterval fortnight(Date containing, std::optional<Date> anchor, const Calendar& calendar) {
    Date anchorDay = dayStart(anchor.value_or(defaultAnchor(calendar)), calendar);
    Date day = dayStart(containing, calendar);
    std::int64_t days = calendar.wholeDays(anchorDay, day).value_or(0);
    // Floor division, so dates before the anchor fall in the fortnights before it.
    std::int64_t n = days / fortnightDays - (days % fortnightDays < 0 ? 1 : 0);
    // Example: 20 days after the anchor gives n = 1 and a start 14 days later; 3 days before it
    // gives n = -1 and a start 14 days before the anchor.
    Date start = addingDays(anchorDay, fortnightDays * n, calendar, anchorDay);
    Date end = addingDays(start, fortnightDays, calendar, start + std::chrono::seconds(1'209'600));
    return DateInterval::between(start, end);
}

}

std::string_view label(BillingCycle cycle) {
    switch (cycle) {
    case BillingCycle::week: return "Week";
    case BillingCycle::fortnight: return "2 weeks";
    case BillingCycle::month: return "Month";
    case BillingCycle::custom: return "Custom";
    }
    return "";
}

Date defaultAnchor(const Calendar& calendar) { return calendar.date(2026, 1, 5).value_or(fallbackAnchor); }

DateInterval period(BillingCycle cycle, Date containing, std::optional<Date> anchor, const Calendar& calendar) {
    switch (cycle) {
    case BillingCycle::week: return calendar.week(containing);
    case BillingCycle::fortnight: return fortnight(containing, anchor, calendar);
    case BillingCycle::month: return calendar.month(containing);
    case BillingCycle::custom: break;
    }
    Date start = dayStart(containing, calendar);
    return DateInterval::between(start, addingDays(start, 1, calendar, start + std::chrono::seconds(86'400)));
}

DateInterval step(BillingCycle cycle, const DateInterval& from, std::int64_t count, std::optional<Date> anchor,
                  const Calendar& calendar) {
    if (cycle == BillingCycle::custom) {
        // The length is in whole days, so a 3-day period moves by 3 days per step; a calendar that
        // can't count gives 1.
        std::int64_t length = calendar.wholeDays(from.start, from.end()).value_or(1);
        // A count far beyond any calendar gives no date, and the period stays where it is.
        std::int64_t shift = 0;
        if (__builtin_mul_overflow(count, length, &shift)) shift = 0;
        return DateInterval::between(addingDays(from.start, shift, calendar, from.start),
                                     addingDays(from.end(), shift, calendar, from.end()));
    }
    std::optional<Date> moved;
    // Week and fortnight steps are whole days. An overflowing product leaves `moved` empty, and
    // the period holding `from.start` comes back unmoved.
    if (cycle == BillingCycle::month)
        moved = calendar.adding(Calendar::Unit::month, count, from.start);
    else if (std::int64_t days = 0; !__builtin_mul_overflow(count, cycle == BillingCycle::week ? 7 : fortnightDays, &days))
        moved = calendar.adding(Calendar::Unit::day, days, from.start);
    // Recomputing the period from the moved start puts the answer on the cycle's grid even when
    // `from` was not one of its periods.
    return period(cycle, moved.value_or(from.start), anchor, calendar);
}

DateInterval lastComplete(BillingCycle cycle, Date now, std::optional<Date> anchor, const Calendar& calendar) {
    DateInterval current = period(cycle, now, anchor, calendar);
    // One second before the current period's start always lies in the period just before it.
    return period(cycle, current.start - std::chrono::seconds(1), anchor, calendar);
}

}
