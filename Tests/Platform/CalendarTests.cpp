/*
 * Tests Calendar against GNU date run in a shell with TZ set, so that day, week, month and year
 * boundaries are compared with an outside view of local time, including across clock changes. Each
 * case builds a Calendar for a zone and first weekday through TestSupport::calendarIn and reads
 * instants with Iso8601::parse. The checks cover startOfDay, interval, adding, week, month,
 * isWeekend, wholeDays and date, including the nullopt answers for impossible or overflowing
 * input. DateInterval's closed and half-open membership are tested at the end.
 */
#include "Platform/Calendar.h"

#include "Support/Calendars.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the parse result unchecked, so only well-formed literal instants may be passed.
Date at(std::string_view text) { return *Iso8601::parse(text); }

Calendar inZone(const char* zone, int firstWeekday = UCAL_MONDAY) { return TestSupport::calendarIn(zone, firstWeekday); }

// GNU date's idea of a local time in a zone, as an instant.
Date gnuDate(const char* zone, const std::string& local) {
    // Runs date -d on the quoted local time with +%s, so the output is epoch seconds that stoll
    // reads.
    auto result = TestSupport::shell(std::string("TZ=") + zone + " date -d '" + local + "' +%s");
    return Date{std::chrono::seconds{std::stoll(result.output)}};
}

}

TEST(Calendar, DaysStartAtLocalMidnightAsGnuDateSaysAcrossClockChanges) {
    struct Case {
        const char* zone;
        const char* instant;
        const char* localDay;
        const char* nextDay;
    } cases[] = {
        {"Europe/London", "2026-03-29T12:00:00Z", "2026-03-29", "2026-03-30"},  // 23 hours long
        {"Europe/London", "2026-10-25T23:30:00Z", "2026-10-25", "2026-10-26"},  // 25 hours long
        {"America/New_York", "2026-03-08T04:59:59Z", "2026-03-07", "2026-03-08"},
        {"America/New_York", "2026-11-01T06:00:00Z", "2026-11-01", "2026-11-02"},
        {"Asia/Kolkata", "2026-01-01T00:00:00Z", "2026-01-01", "2026-01-02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
        auto calendar = inZone(c.zone);
        // The New York case at 04:59:59Z is 23:59:59 local on 7 March, five hours behind, so its
        // day is the 7th.
        Date start = gnuDate(c.zone, std::string(c.localDay) + " 00:00");
        EXPECT_EQ(calendar.startOfDay(at(c.instant)), start);
        auto day = calendar.interval(Calendar::Unit::day, at(c.instant));
        ASSERT_TRUE(day);
        EXPECT_EQ(day->start, start);
        // The day must end exactly at the next local midnight, so on a 23- or 25-hour day a fixed
        // length of 24 hours would fail.
        EXPECT_EQ(day->end(), gnuDate(c.zone, std::string(c.nextDay) + " 00:00"));
    }
    EXPECT_EQ(inZone("Europe/London").interval(Calendar::Unit::day, at("2026-03-29T12:00:00Z"))->duration,
              std::chrono::hours(23));
}

TEST(Calendar, AddsMonthsWithoutWrappingAndDaysAtTheSameClockTime) {
    auto london = inZone("Europe/London");
    // January 31 plus one month is clamped to the last day of February: the 28th in 2026 and the
    // 29th in the leap year 2028.
    EXPECT_EQ(london.adding(Calendar::Unit::month, 1, at("2026-01-31T00:00:00Z")), at("2026-02-28T00:00:00Z"));
    EXPECT_EQ(london.adding(Calendar::Unit::month, 1, at("2028-01-31T00:00:00Z")), at("2028-02-29T00:00:00Z"));
    // Going back from 31 March clamps to 28 February, and the UTC hour moves from 09 to 10 because
    // February is outside summer time.
    EXPECT_EQ(london.adding(Calendar::Unit::month, -1, at("2026-03-31T09:00:00Z")), at("2026-02-28T10:00:00Z"));  // 10:00 local both
    // 10:00 local on either side of the spring change.
    EXPECT_EQ(london.adding(Calendar::Unit::day, 1, at("2026-03-28T10:00:00Z")), at("2026-03-29T09:00:00Z"));
    EXPECT_EQ(london.adding(Calendar::Unit::week, 2, at("2026-03-20T10:00:00Z")),
              gnuDate("Europe/London", "2026-04-03 10:00"));
    // A count of 2^40 days gives nullopt instead of a date.
    EXPECT_EQ(london.adding(Calendar::Unit::day, std::int64_t(1) << 40, at("2026-01-01T00:00:00Z")), std::nullopt);
}

TEST(Calendar, WeeksFollowTheFirstWeekdayAndMonthsTheCalendar) {
    auto monday = inZone("Europe/London", UCAL_MONDAY);
    auto sunday = inZone("Europe/London", UCAL_SUNDAY);
    // 7 January 2026 is a Wednesday, so its week starts on Monday the 5th with Monday first and on
    // Sunday the 4th with Sunday first.
    EXPECT_EQ(monday.week(at("2026-01-07T12:00:00Z")), DateInterval::between(at("2026-01-05T00:00:00Z"), at("2026-01-12T00:00:00Z")));
    EXPECT_EQ(sunday.week(at("2026-01-07T12:00:00Z")), DateInterval::between(at("2026-01-04T00:00:00Z"), at("2026-01-11T00:00:00Z")));
    // A week across the new year keeps its days.
    EXPECT_EQ(monday.week(at("2026-01-01T12:00:00Z")), DateInterval::between(at("2025-12-29T00:00:00Z"), at("2026-01-05T00:00:00Z")));
    auto newYork = inZone("America/New_York");
    // 04:59Z on 1 March is 23:59 on 28 February in New York, so the month found is February,
    // bounded by local midnights.
    EXPECT_EQ(newYork.month(at("2026-03-01T04:59:00Z")),
              DateInterval::between(gnuDate("America/New_York", "2026-02-01 00:00"), gnuDate("America/New_York", "2026-03-01 00:00")));
    EXPECT_EQ(newYork.month(at("2026-12-15T12:00:00Z")).end(), gnuDate("America/New_York", "2027-01-01 00:00"));
}

TEST(Calendar, YearsRunFromTheFirstOfJanuaryInTheCalendarsZone) {
    auto newYork = inZone("America/New_York");
    // 04:59Z on 1 January 2027 is still 31 December 2026 in New York, so the year found is 2026.
    EXPECT_EQ(newYork.interval(Calendar::Unit::year, at("2027-01-01T04:59:00Z")),
              DateInterval::between(gnuDate("America/New_York", "2026-01-01 00:00"), gnuDate("America/New_York", "2027-01-01 00:00")));
    auto london = inZone("Europe/London");
    // A leap day plus one year clamps to 28 February.
    EXPECT_EQ(london.adding(Calendar::Unit::year, 1, at("2028-02-29T12:00:00Z")), at("2029-02-28T12:00:00Z"));
    EXPECT_EQ(london.adding(Calendar::Unit::year, -2, at("2026-07-01T12:00:00Z")), at("2024-07-01T12:00:00Z"));
}

TEST(Calendar, WeekendsFollowTheLocalesWeekData) {
    // CLDR's week data: Saturday and Sunday in Britain, Friday and Saturday in Israel.
    auto britain = TestSupport::calendarIn("Europe/London", UCAL_MONDAY, "en_GB");
    auto israel = TestSupport::calendarIn("Asia/Jerusalem", UCAL_SUNDAY, "he_IL");
    struct Case {
        const char* day;  // noon UTC, the same day in both zones
        bool britain, israel;
    };
    for (auto [day, inBritain, inIsrael] : std::vector<Case>{{"2026-03-05T12:00:00Z", false, false},   // Thursday
                                                             {"2026-03-06T12:00:00Z", false, true},    // Friday
                                                             {"2026-03-07T12:00:00Z", true, true},     // Saturday
                                                             {"2026-03-08T12:00:00Z", true, false},    // Sunday
                                                             {"2026-03-09T12:00:00Z", false, false}})  // Monday
    {
        EXPECT_EQ(britain.isWeekend(at(day)), inBritain) << day;
        EXPECT_EQ(israel.isWeekend(at(day)), inIsrael) << day;
    }
    // The day is the calendar's own: late on Friday in New York is already Saturday in UTC.
    EXPECT_EQ(TestSupport::calendarIn("America/New_York", UCAL_SUNDAY, "en_US").isWeekend(at("2026-03-07T03:00:00Z")), false);
}

TEST(Calendar, CountsWholeDaysAndNamesRealDaysOnly) {
    auto london = inZone("Europe/London");
    EXPECT_EQ(london.wholeDays(at("2026-03-01T00:00:00Z"), at("2026-04-01T00:00:00Z")), 31);  // one day of 23 hours
    EXPECT_EQ(london.wholeDays(at("2026-01-05T00:00:00Z"), at("2025-12-22T00:00:00Z")), -14);
    // The two instants are 23 hours apart across a midnight and count as 0, so wholeDays counts
    // full elapsed days, not changes of date.
    EXPECT_EQ(london.wholeDays(at("2026-01-05T10:00:00Z"), at("2026-01-06T09:00:00Z")), 0);
    EXPECT_EQ(london.date(2026, 1, 5), at("2026-01-05T00:00:00Z"));
    // Local midnight on 1 July is 23:00Z on 30 June because London is on summer time.
    EXPECT_EQ(london.date(2026, 7, 1), at("2026-06-30T23:00:00Z"));
    // An impossible day, month or year gives nullopt rather than rolling over into the next month
    // or year.
    EXPECT_EQ(london.date(2026, 2, 30), std::nullopt);
    EXPECT_EQ(london.date(2026, 13, 1), std::nullopt);
    EXPECT_EQ(london.date(std::int64_t(1) << 40, 1, 1), std::nullopt);
}

TEST(Calendar, TheCurrentCalendarTakesTheZoneFromTheEnvironment) {
    // With TZ naming New York, billing() puts 03:00Z on 7 January in the local day that began at
    // 05:00Z on the 6th.
    TestSupport::ScopedEnvironment zone("TZ", "America/New_York");
    auto calendar = Calendar::billing();
    EXPECT_EQ(calendar.firstWeekday(), UCAL_MONDAY);
    EXPECT_EQ(calendar.startOfDay(at("2026-01-07T03:00:00Z")), at("2026-01-06T05:00:00Z"));
}

TEST(DateInterval, ClosedMembershipHoldsBothEnds) {
    auto interval = DateInterval::between(at("2026-01-05T00:00:00Z"), at("2026-01-06T00:00:00Z"));
    // contains counts both ends, so the next day's midnight belongs to this interval too;
    // containsHalfOpen leaves it to the next day.
    EXPECT_TRUE(interval.contains(at("2026-01-05T00:00:00Z")));
    EXPECT_TRUE(interval.contains(at("2026-01-06T00:00:00Z")));
    EXPECT_FALSE(interval.contains(at("2026-01-06T00:00:01Z")));
}

TEST(DateInterval, HalfOpenMembershipLeavesTheEndToTheNext) {
    auto interval = DateInterval::between(at("2026-01-05T00:00:00Z"), at("2026-01-06T00:00:00Z"));
    EXPECT_TRUE(interval.containsHalfOpen(at("2026-01-05T00:00:00Z")));
    EXPECT_FALSE(interval.containsHalfOpen(at("2026-01-06T00:00:00Z")));
    EXPECT_FALSE(interval.containsHalfOpen(at("2026-01-04T23:59:59Z")));
}
