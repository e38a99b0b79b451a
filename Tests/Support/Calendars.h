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

// A calendar that answers nothing, so every fallback shows.
struct SilentCalendar : Calendar {
    SilentCalendar() : Calendar(calendarIn("UTC")) {}
    std::optional<Date> startOfDay(Date) const override { return std::nullopt; }
    std::optional<Date> adding(Unit, std::int64_t, Date) const override { return std::nullopt; }
    std::optional<DateInterval> interval(Unit, Date) const override { return std::nullopt; }
    std::optional<std::int64_t> wholeDays(Date, Date) const override { return std::nullopt; }
    std::optional<Date> date(std::int64_t, std::int64_t, std::int64_t) const override { return std::nullopt; }
};

}
