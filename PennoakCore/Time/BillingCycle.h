#pragma once
// A client's billing rhythm and the periods it cuts time into.
//
// Periods are half-open: the start belongs to one, the end to the next. Every period comes from the
// calendar passed in (its zone, its first weekday); where the calendar gives no answer a period
// falls back to a fixed length in seconds, so no operation fails.
#include "Platform/Calendar.h"
#include "Platform/EnumWords.h"

#include <array>
#include <optional>
#include <string_view>

enum class BillingCycle { week, fortnight, month, custom };

template <>
struct EnumWords<BillingCycle> {
    static constexpr std::pair<BillingCycle, std::string_view> cases[] = {{BillingCycle::week, "week"},
                                                                         {BillingCycle::fortnight, "fortnight"},
                                                                         {BillingCycle::month, "month"},
                                                                         {BillingCycle::custom, "custom"}};
};

namespace BillingCycles {

inline constexpr std::array allCases{BillingCycle::week, BillingCycle::fortnight, BillingCycle::month,
                                     BillingCycle::custom};
std::string_view label(BillingCycle cycle);  // "Week", "2 weeks", "Month", "Custom"

// Monday 5 January 2026 at 00:00 in the calendar's zone; 00:00 UTC when the calendar can't say.
Date defaultAnchor(const Calendar& calendar);

// Weeks follow the calendar's weeks, months its months, fortnights a grid of 14 days laid out
// from the start of the anchor's day (the default anchor when none), and a custom cycle's period
// is the day holding the date.
DateInterval period(BillingCycle cycle, Date containing, std::optional<Date> anchor, const Calendar& calendar);
// The period `count` steps away: a custom period keeps its length in whole days and moves by it;
// the others move their start and take the period holding it, so the answer lies on the grid.
DateInterval step(BillingCycle cycle, const DateInterval& period, std::int64_t count, std::optional<Date> anchor,
                  const Calendar& calendar);
// The period before the one holding `now`.
DateInterval lastComplete(BillingCycle cycle, Date now, std::optional<Date> anchor, const Calendar& calendar);

}
