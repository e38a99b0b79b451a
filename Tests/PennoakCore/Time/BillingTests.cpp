/*
 * Checks Billing's arithmetic: splitting entries into seconds per local day at the calendar's
 * midnights, clipping them to a range and counting running entries up to now. It also checks
 * rounding each day's hours into billable days, turning days into exact decimal amounts, and
 * summarising projects day by day. Expected midnights come from the system date command, so these
 * tests need GNU date and its zone data.
 */
#include "PennoakCore/Time/Billing.h"

#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <cmath>

using TimeSamples::at;
using TimeSamples::inZone;

namespace {

using TimeSamples::projectA;
using TimeSamples::projectB;
// GNU date's local midnight of a day in a zone.
Date midnight(const char* zone, const std::string& day) {
    // std::stoll reads the leading digits and stops at date's trailing newline, and it throws if
    // the command printed no number.
    auto result = TestSupport::shell(std::string("TZ=") + zone + " date -d '" + day + " 00:00' +%s");
    return Date{std::chrono::seconds{std::stoll(result.output)}};
}
}

TEST(Billing, SplitsEntriesAtTheCalendarsMidnights) {
    auto newYork = inZone("America/New_York");
    // 23:00 to 01:00 local.
    auto late = Billing::secondsByDay({TimeSamples::entry(projectA, "2026-01-15T04:00:00Z", "2026-01-15T06:00:00Z")},
                                      std::nullopt, newYork, at("2026-02-01T00:00:00Z"));
    // 04:00–06:00 UTC is 23:00–01:00 in New York in January, so one hour falls on each local day,
    // keyed by its midnight.
    EXPECT_EQ(late, (std::map<Date, double>{{midnight("America/New_York", "2026-01-14"), 3600},
                                            {midnight("America/New_York", "2026-01-15"), 3600}}));
    {
        // The person's own calendar takes its zone from the environment.
        TestSupport::ScopedEnvironment zone("TZ", "America/New_York");
        EXPECT_EQ(Billing::secondsByDay({TimeSamples::entry(projectA, "2026-01-15T04:00:00Z", "2026-01-15T06:00:00Z")},
                                        std::nullopt, Calendar::billing(), at("2026-02-01T00:00:00Z")),
                  late);
    }
    // The whole of the day the clocks go forward is 23 hours long.
    auto london = inZone("Europe/London");
    Date start = midnight("Europe/London", "2026-03-29"), end = midnight("Europe/London", "2026-03-30");
    auto spring = Billing::secondsByDay({TimeSamples::entry(projectA, Iso8601::format(start), Iso8601::format(end))},
                                        std::nullopt, london, end);
    // 82,800 seconds is 23 hours, all keyed to the start of the day.
    EXPECT_EQ(spring, (std::map<Date, double>{{start, 82'800}}));
}

TEST(Billing, CountsRunningEntriesToNowAndClipsToTheInterval) {
    auto utc = inZone("UTC");
    auto running = TimeSamples::entry(projectA, "2026-03-01T22:00:00Z", std::nullopt);
    // A running entry counts up to now, here from 22:00 to 02:00, split at UTC midnight.
    EXPECT_EQ(Billing::secondsByDay({running}, std::nullopt, utc, at("2026-03-02T02:00:00Z")),
              (std::map<Date, double>{{at("2026-03-01T00:00:00Z"), 7200}, {at("2026-03-02T00:00:00Z"), 7200}}));
    // When now precedes the start there is no time and no key at all.
    EXPECT_TRUE(Billing::secondsByDay({running}, std::nullopt, utc, at("2026-03-01T21:00:00Z")).empty());
    auto morning = DateInterval::between(at("2026-03-02T09:00:00Z"), at("2026-03-02T12:00:00Z"));
    auto entries =
        std::vector{TimeSamples::entry(projectA, "2026-03-02T08:00:00Z", "2026-03-02T10:00:00Z"),
                    TimeSamples::entry(projectA, "2026-03-02T13:00:00Z", "2026-03-02T14:00:00Z"),
                    TimeSamples::entry(projectA, "2026-03-02T09:30:00Z", "2026-03-02T10:30:00Z"),
                    TimeSamples::entry(projectA, "2026-03-02T11:00:00Z", "2026-03-02T10:00:00Z")};  // reversed
    // Clipped to 09:00–12:00, the first entry gives 09–10 and the third gives 09:30–10:30. Their
    // overlap is summed, not merged, giving 7200. The 13:00 entry lies outside the range and the
    // reversed one adds nothing.
    EXPECT_EQ(Billing::secondsByDay(entries, morning, utc, at("2026-03-03T00:00:00Z")),
              (std::map<Date, double>{{at("2026-03-02T00:00:00Z"), 7200}}));
}

TEST(Billing, RoundsEachDaysHoursIntoBillableDays) {
    struct Case {
        const char* name;
        DayRounding rounding;
        double hours;
        bool cap;
        double days;
    } cases[] = {
        {"nearest half, 2 h", DayRounding::nearestHalf, 2, false, 0.5},
        {"nearest half, 1.5 h", DayRounding::nearestHalf, 1.5, false, 0},
        {"nearest half, 6 h", DayRounding::nearestHalf, 6, false, 1},
        {"half up, 10 min", DayRounding::halfUp, 10.0 / 60, false, 0.5},
        {"full up, 8 h 1 min", DayRounding::fullUp, 8 + 1.0 / 60, false, 2},
        {"full up capped", DayRounding::fullUp, 8 + 1.0 / 60, true, 1},
        {"exact, 4 h", DayRounding::exact, 4, false, 0.5},
        {"exact, 12 h capped", DayRounding::exact, 12, true, 1},
        {"no time", DayRounding::fullUp, 0, false, 0},
        {"negative time", DayRounding::fullUp, -3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = TimeSamples::project(projectA, "0", c.rounding);
        project.capAtOneDay = c.cap;
        // These cases imply eight hours a day, as exact 4 h giving 0.5 shows. Nearest half rounds
        // 0.25 day up to 0.5 and 0.1875 down to 0, full up takes 8 h 1 min to 2 days, and the cap
        // cuts 2 or 1.5 down to 1.
        EXPECT_EQ(Billing::billableDays(c.hours * 3600, project), c.days);
    }
    auto noDays = TimeSamples::project(projectA);
    noDays.hoursPerDay = 0;
    // A zero hoursPerDay yields 0 days.
    EXPECT_EQ(Billing::billableDays(3600, noDays), 0);
}

TEST(Billing, AmountsAreExactAndAFaultyDayCountIsNothing) {
    EXPECT_EQ(Billing::amount(1.5, TimeSamples::project(projectA, "450")).text(), "675");
    // Results are decimal: a third of 500 rounds to 166.67, and -0.125 rounds away from zero to
    // -0.13.
    EXPECT_EQ(Billing::amount(1.0 / 3, TimeSamples::project(projectA, "500")).text(), "166.67");
    EXPECT_EQ(Billing::amount(0.125, TimeSamples::project(projectA, "-1")).text(), "-0.13");
    // Non-finite day counts give a default Decimal.
    for (double days : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_EQ(Billing::amount(days, TimeSamples::project(projectA, "450")), Decimal());
}

TEST(Billing, SummarisesDayByDayInTheProjectsOrder) {
    auto utc = inZone("UTC");
    auto a = TimeSamples::project(projectA, "100", DayRounding::fullUp);
    auto b = TimeSamples::project(projectB, "100");
    auto idle = TimeSamples::project("CCCCCCCC-0000-4000-8000-000000000000", "100");
    std::vector<TimeEntry> entries;
    for (const char* day : {"2026-03-02", "2026-03-03", "2026-03-04"})
        entries.push_back(
            TimeSamples::entry(projectA, std::string(day) + "T09:00:00Z", std::string(day) + "T10:00:00Z"));
    entries.push_back(TimeSamples::entry(projectB, "2026-03-02T09:00:00Z", "2026-03-02T13:00:00Z"));
    entries.push_back(
        TimeSamples::entry("DDDDDDDD-0000-4000-8000-000000000000", "2026-03-02T09:00:00Z", "2026-03-02T13:00:00Z"));
    auto range = DateInterval::between(at("2026-03-01T00:00:00Z"), at("2026-04-01T00:00:00Z"));
    // Summaries follow the order of the project list, skip idle because it has no entries, and
    // ignore the entry of an unlisted project. B's 4 hours make half a day at 100, and A's one
    // hour on each of three days rounds up to a full day each.
    auto summaries = Billing::summarize({b, idle, a}, entries, range, utc, at("2026-04-01T00:00:00Z"));
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].id(), projectB);
    EXPECT_EQ(summaries[0].days, 0.5);
    EXPECT_EQ(summaries[0].amount.text(), "50");
    EXPECT_EQ(summaries[1].id(), projectA);
    EXPECT_EQ(summaries[1].seconds, 3 * 3600);
    EXPECT_EQ(summaries[1].days, 3);  // rounded up day by day, not on the total
    EXPECT_EQ(summaries[1].amount.text(), "300");
}

// Summaries pick the entries with time in their range before counting; the pick must leave out only
// what would count nothing.
TEST(Billing, OnlyEntriesWithTimeInTheRangeCount) {
    auto utc = inZone("UTC");
    auto range = DateInterval::between(at("2026-03-02T00:00:00Z"), at("2026-03-03T00:00:00Z"));
    Date now = at("2026-03-02T12:00:00Z");
    struct Case {
        const char* name;
        TimeEntry entry;
        double seconds;
    };
    const Case cases[] = {
        {"ends as the range starts", TimeSamples::entry(projectA, "2026-03-01T23:00:00Z", "2026-03-02T00:00:00Z"), 0},
        {"starts as the range ends", TimeSamples::entry(projectA, "2026-03-03T00:00:00Z", "2026-03-03T01:00:00Z"), 0},
        {"across the range's start", TimeSamples::entry(projectA, "2026-03-01T23:00:00Z", "2026-03-02T01:00:00Z"),
         3600},
        {"running, up to now", TimeSamples::entry(projectA, "2026-03-02T11:00:00Z", std::nullopt), 3600},
        {"running, started after now", TimeSamples::entry(projectA, "2026-03-02T13:00:00Z", std::nullopt), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // hasTimeIn must agree with a positive count. Ranges are half-open, so entries that only
        // touch them count nothing, and a running entry counts only from its start up to now.
        EXPECT_EQ(Billing::hasTimeIn(c.entry, range, now), c.seconds > 0);
        auto summaries = Billing::summarize({TimeSamples::project(projectA, "100")}, {c.entry}, range, utc, now);
        EXPECT_EQ(summaries.empty() ? 0 : summaries[0].seconds, c.seconds);
    }
}
