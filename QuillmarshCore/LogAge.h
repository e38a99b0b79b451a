#pragma once
// Ages of the things that happen to a log (created, updated, assigned) and to a repository
// (pushed), as short texts. Pure: the current time is always an argument.
#include "Platform/Iso8601.h"

#include <string>

namespace LogAge {

// The compact age from `date` to `now`: "now" under a minute (a date after `now` counts as no
// time), else a whole number and its unit: "m" under an hour, "h" under a day, "d" under a week,
// "w" under 30 days, "mo" (30 days) under 360 days, "y" (365 days, at least 1) from there on.
std::string shortText(Date date, Date now);

}
