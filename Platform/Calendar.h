#pragma once
// Calendar days the person's way: the questions time tracking asks of a calendar, each answered in
// the calendar's own time zone and with its first weekday, never by adding 86,400 seconds.
//
// Every question may go unanswered (an instant far outside what the calendar can count, a day that
// does not exist), and each caller says what it does then. The answers come from a lenient copy of
// the calendar given: a strict one refuses a midnight that a clock change skips, where the day still
// starts (when the clock resumes).
//
// The questions are virtual so that a caller's fallbacks can be tried with a calendar that
// declines them.
#include "Platform/DateInterval.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <memory>
#include <optional>

class Calendar {
public:
    enum class Unit { day, week, month };

    explicit Calendar(const icu::Calendar& calendar);
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    virtual ~Calendar();

    // The person's calendar: the time zone the environment names (TZ, else the system's), the
    // default locale's calendar.
    static Calendar current();
    // The person's calendar with weeks that begin on Monday, whatever the system prefers.
    static Calendar billing();

    // 1 for Sunday to 7 for Saturday.
    int firstWeekday() const;
    void setFirstWeekday(int weekday);
    const icu::Calendar& icu() const { return *calendar_; }

    // The first moment of the day that holds `date`.
    virtual std::optional<Date> startOfDay(Date date) const;
    // `date` moved by `count` days, weeks or months at the same time of day, without wrapping: a
    // month that lacks the day takes its last day (31 January plus a month is 28 February).
    virtual std::optional<Date> adding(Unit unit, std::int64_t count, Date date) const;
    // The same, or where the calendar cannot count them, fixed lengths: a day of 86,400 seconds, a
    // week of 604,800 and a month of 2,592,000.
    Date addingOrFixed(Unit unit, std::int64_t count, Date date) const;
    // The week (from the first weekday's start) or month (from the first's start) holding `date`;
    // `day` gives the day.
    virtual std::optional<DateInterval> interval(Unit unit, Date date) const;
    // Whole calendar days from `from` to `to`; negative when `to` comes first.
    virtual std::optional<std::int64_t> wholeDays(Date from, Date to) const;
    // The start of day `day` of month `month` (1 to 12) of `year`; nothing for a day that does not
    // exist (30 February).
    virtual std::optional<Date> date(std::int64_t year, std::int64_t month, std::int64_t day) const;

    struct Day {
        std::int64_t year = 0, month = 0, day = 0;  // month 1 to 12
        bool operator==(const Day&) const = default;
    };
    // The year, month and day `date` falls on in the calendar's zone.
    std::optional<Day> day(Date date) const;

    struct Clock {
        int weekday = 1;  // 1 for Sunday to 7 for Saturday
        int hour = 0, minute = 0;
        bool operator==(const Clock&) const = default;
    };
    // The weekday and time of day `date` falls on in the calendar's zone.
    std::optional<Clock> clock(Date date) const;
    // The first moment of the hour that holds `date` (an hour a clock change shortens starts early).
    virtual std::optional<Date> startOfHour(Date date) const;
    // The locale the calendar was made for, else the process's default one.
    icu::Locale locale() const;

    // The week holding `date`, else the 7 days from the start of its day.
    DateInterval week(Date containing) const;
    // The month holding `date`, else the 30 days from the start of its day.
    DateInterval month(Date containing) const;

private:
    std::unique_ptr<icu::Calendar> working() const;
    std::unique_ptr<icu::Calendar> calendar_;
};
