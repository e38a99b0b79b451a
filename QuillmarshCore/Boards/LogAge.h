#pragma once
// Ages of the things that happen to a log (created, updated, assigned) and to a repository
// (pushed), as short texts. Pure: the current time and the calendar are always arguments.
#include "Platform/Iso8601.h"

#include <unicode/uversion.h>

#include <optional>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace LogAge {

// The compact age from `date` to `now`: "now" under a minute (a date after `now` counts as no
// time), else a whole number and its unit: "m" under an hour, "h" under a day, "d" under a week,
// "w" under 30 days, "mo" (30 days) under 360 days, "y" (365 days, at least 1) from there on.
std::string shortText(Date date, Date now);

// The same age read aloud: "just now", or "3 minutes ago", "1 week ago", "2 years ago"...
std::string spoken(Date date, Date now);

// The day of `date` in the calendar's own reckoning and time zone: "5 Mar 2025".
std::string day(Date date, const icu::Calendar& calendar);

// "Created 5 Mar 2025", then " by " and the creator when there is one, then " · updated " and the
// spoken age of the update when it came at least a minute after the creation.
std::string tooltip(Date created, const std::optional<std::string>& by, Date updated, Date now,
                    const icu::Calendar& calendar);

}
