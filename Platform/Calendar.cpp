/*
 * Answers calendar questions (day, week and month bounds, date arithmetic, local clock readings)
 * in a time zone through ICU. Each object owns its own clone of an ICU calendar. Every query
 * clones it again into a lenient working copy, so queries never change the stored calendar, and
 * fields that run over (day 0, month 13) roll into the neighbouring day or month. Instants cross
 * to ICU as milliseconds in a double. An ICU failure or an answer outside ICU's range becomes an
 * empty optional, except in `addingOrFixed`, `week` and `month`, which fall back to fixed lengths.
 */
#include "Platform/Calendar.h"

#include <unicode/timezone.h>

#include <limits>

namespace {

UDate toUDate(Date date) { return UDate(date.time_since_epoch().count()); }

std::optional<Date> fromUDate(UDate date) {
    constexpr double limit = 8.64e15;  // ICU's own range of instants, ±100,000,000 days
    // Written as a negated range test so that a NaN fails too.
    if (!(date >= -limit && date <= limit)) return std::nullopt;
    return Date{std::chrono::milliseconds{std::int64_t(date)}};
}

bool fitsField(std::int64_t value) {
    // Half the int32 range leaves room for the sums made before narrowing (day - back + 7, month +
    // 1); for weeks, 200,000,000 passes but times 7 fails the second check.
    return value >= std::numeric_limits<std::int32_t>::min() / 2 && value <= std::numeric_limits<std::int32_t>::max() / 2;
}

using Day = Calendar::Day;

std::optional<Day> dayOf(icu::Calendar& calendar, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(toUDate(date), status);
    // ICU calls leave an already failed status as it is, so one check after the three reads covers
    // all; ICU counts months from 0, hence the + 1.
    Day day{calendar.get(UCAL_EXTENDED_YEAR, status), calendar.get(UCAL_MONTH, status) + 1,
            calendar.get(UCAL_DATE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return day;
}

// The first moment of a day named by fields that may run over (day 0 is the last of the month
// before, month 13 the first of the next year); leaves `calendar` set to it.
std::optional<Date> startOf(icu::Calendar& calendar, std::int64_t year, std::int64_t month, std::int64_t day) {
    if (!fitsField(year) || !fitsField(month) || !fitsField(day)) return std::nullopt;
    // Clearing drops the hour and minute left by an earlier setTime, so the answer is the day's
    // start, not the same time of day.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, std::int32_t(year));
    calendar.set(UCAL_MONTH, std::int32_t(month - 1));
    calendar.set(UCAL_DATE, std::int32_t(day));
    UErrorCode status = U_ZERO_ERROR;
    UDate at = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(at);
}

}

// Each copy clones, so no two Calendar objects share an ICU calendar or see each other's first
// weekday.
Calendar::Calendar(const icu::Calendar& calendar) : calendar_(calendar.clone()) {}
Calendar::Calendar(const Calendar& other) : calendar_(other.calendar_->clone()) {}
Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) calendar_.reset(other.calendar_->clone());
    return *this;
}
Calendar::~Calendar() = default;

Calendar Calendar::current() {
    UErrorCode status = U_ZERO_ERROR;
    // Asked afresh each time, so a zone changed in the environment counts from the next call.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::detectHostTimeZone(), status));
    if (U_FAILURE(status) || !calendar) {
        status = U_ZERO_ERROR;
        // createInstance takes ownership of the zone it is given, hence a clone of the shared GMT
        // zone.
        calendar.reset(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("en_US_POSIX"), status));
    }
    return Calendar(*calendar);
}

Calendar Calendar::billing() {
    Calendar calendar = current();
    // Billing weeks begin on Monday, whatever the locale says.
    calendar.setFirstWeekday(UCAL_MONDAY);
    return calendar;
}

int Calendar::firstWeekday() const { return calendar_->getFirstDayOfWeek(); }

void Calendar::setFirstWeekday(int weekday) { calendar_->setFirstDayOfWeek(UCalendarDaysOfWeek(weekday)); }

std::unique_ptr<icu::Calendar> Calendar::working() const {
    std::unique_ptr<icu::Calendar> copy(calendar_->clone());
    copy->setLenient(true);
    return copy;
}

std::optional<Date> Calendar::startOfDay(Date date) const {
    auto calendar = working();
    auto day = dayOf(*calendar, date);
    if (!day) return std::nullopt;
    return startOf(*calendar, day->year, day->month, day->day);
}

std::optional<Date> Calendar::adding(Unit unit, std::int64_t count, Date date) const {
    if (unit == Unit::week) {
        if (!fitsField(count)) return std::nullopt;
        count *= 7;
    }
    if (!fitsField(count)) return std::nullopt;
    auto calendar = working();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // Months go to UCAL_MONTH, days and weeks (already in days) to UCAL_DATE.
    calendar->add(unit == Unit::month ? UCAL_MONTH : UCAL_DATE, std::int32_t(count), status);
    UDate at = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(at);
}

Date Calendar::addingOrFixed(Unit unit, std::int64_t count, Date date) const {
    if (auto found = adding(unit, count, date)) return *found;
    // The fixed fallback counts a month as 30 days: two months from a date become 60 days.
    std::int64_t days = unit == Unit::day ? 1 : unit == Unit::week ? 7 : 30;
    return date + std::chrono::days(days) * count;
}

std::optional<DateInterval> Calendar::interval(Unit unit, Date date) const {
    auto calendar = working();
    auto day = dayOf(*calendar, date);
    if (!day) return std::nullopt;
    std::optional<Date> start, end;
    switch (unit) {
    case Unit::day:
        start = startOf(*calendar, day->year, day->month, day->day);
        // A day + 1 past the month's end rolls over in the lenient copy: day 32 of January becomes
        // February 1.
        end = startOf(*calendar, day->year, day->month, day->day + 1);
        break;
    case Unit::week: {
        UErrorCode status = U_ZERO_ERROR;
        int weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status)) return std::nullopt;
        // `calendar` still holds `date` from dayOf. With Monday first (2) and a Thursday (5), back
        // is (5 - 2 + 7) % 7 = 3; a Sunday (1) gives 6.
        std::int64_t back = (weekday - calendar->getFirstDayOfWeek() + 7) % 7;
        start = startOf(*calendar, day->year, day->month, day->day - back);
        end = startOf(*calendar, day->year, day->month, day->day - back + 7);
        break;
    }
    case Unit::month:
        start = startOf(*calendar, day->year, day->month, 1);
        // For December, month 13 rolls into January of the next year.
        end = startOf(*calendar, day->year, day->month + 1, 1);
        break;
    }
    if (!start || !end) return std::nullopt;
    return DateInterval::between(*start, *end);
}

std::optional<std::int64_t> Calendar::wholeDays(Date from, Date to) const {
    auto calendar = working();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(from), status);
    // fieldDifference counts whole days from `from` to `to`, negative when `to` is earlier.
    std::int64_t days = calendar->fieldDifference(toUDate(to), UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return days;
}

std::optional<Date> Calendar::date(std::int64_t year, std::int64_t month, std::int64_t day) const {
    auto calendar = working();
    auto start = startOf(*calendar, year, month, day);
    if (!start) return std::nullopt;
    auto back = dayOf(*calendar, *start);
    // The round trip rejects fields the lenient calendar would roll over: 2023-02-30 comes back as
    // March 2, so the answer is empty.
    if (!back || back->year != year || back->month != month || back->day != day) return std::nullopt;
    return start;
}

std::optional<Calendar::Day> Calendar::day(Date date) const {
    auto calendar = working();
    return dayOf(*calendar, date);
}

DateInterval Calendar::week(Date containing) const {
    if (auto found = interval(Unit::week, containing)) return *found;
    // Without an ICU answer, the week is seven fixed days from the start of the day, or from the
    // instant itself.
    return {startOfDay(containing).value_or(containing), std::chrono::days(7)};
}

DateInterval Calendar::month(Date containing) const {
    if (auto found = interval(Unit::month, containing)) return *found;
    return {startOfDay(containing).value_or(containing), std::chrono::days(30)};
}

std::optional<Calendar::Clock> Calendar::clock(Date date) const {
    auto calendar = working();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // ICU numbers weekdays 1 (Sunday) to 7 (Saturday) and hours 0 to 23.
    Clock clock{calendar->get(UCAL_DAY_OF_WEEK, status), calendar->get(UCAL_HOUR_OF_DAY, status),
                calendar->get(UCAL_MINUTE, status)};
    if (U_FAILURE(status)) return std::nullopt;
    return clock;
}

std::optional<Date> Calendar::startOfHour(Date date) const {
    auto calendar = working();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // Only the hour stays; minute, second and millisecond go to zero.
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UDate at = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    auto start = fromUDate(at);
    // A half-hour zone change can put the set time after `date`; an hour never starts later than it.
    if (!start || *start > date) return std::nullopt;
    return start;
}

icu::Locale Calendar::locale() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = calendar_->getLocale(ULOC_VALID_LOCALE, status);
    if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getName()).empty() ||
        std::string_view(locale.getName()) == "root")
        return icu::Locale::getDefault();
    return locale;
}
