#pragma once
// Calendars in real time zones for the tests of calendar days, and instants printed as people
// read them when a comparison fails.
#include "Platform/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <ostream>

namespace std::chrono {
inline void PrintTo(const Date& date, std::ostream* out) { *out << Iso8601::format(date, true); }
}

namespace TestSupport {

// A Gregorian calendar in `zone` ("Europe/London") with the given first weekday and locale.
inline Calendar calendarIn(const char* zone, int firstWeekday = UCAL_MONDAY, const char* locale = "en_GB") {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(zone), icu::Locale(locale), status);
    Calendar out(calendar);
    out.setFirstWeekday(firstWeekday);
    return out;
}

}
