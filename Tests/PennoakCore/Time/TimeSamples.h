#pragma once
// Calendars in real zones and small records for the time-tracking tests.
#include "PennoakCore/Time/Project.h"
#include "PennoakCore/Time/TimeEntry.h"
#include "Platform/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <ostream>

namespace std::chrono {
// Failures name instants as people read them.
inline void PrintTo(const Date& date, std::ostream* out) { *out << Iso8601::format(date, true); }
}

namespace TimeSamples {

inline Date at(std::string_view text) { return *Iso8601::parse(text); }

inline Calendar inZone(const char* zone, int firstWeekday = UCAL_MONDAY) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(zone), icu::Locale("en_GB"), status);
    Calendar out(calendar);
    out.setFirstWeekday(firstWeekday);
    return out;
}

inline Project project(std::string id, std::string_view rate = "0", DayRounding rounding = DayRounding::exact) {
    Project out;
    out.id = std::move(id);
    out.dayRate = *Decimal::parse(rate);
    out.rounding = rounding;
    return out;
}

inline TimeEntry entry(std::string projectId, std::string_view start, std::optional<std::string_view> end,
                       std::string note = "") {
    TimeEntry out;
    out.id = "00000000-0000-4000-8000-000000000000";
    out.projectId = std::move(projectId);
    out.start = at(start);
    if (end) out.end = at(*end);
    out.note = std::move(note);
    return out;
}

}
