/*
 * Checks how BillingCycles places billing periods on a zone's calendar: fortnights on a 14-day
 * grid from an anchor day, weeks and months on calendar boundaries, and custom periods by their
 * own length. step moves a period by whole cycles, and lastComplete gives the period before the
 * current one. A calendar that answers nothing must still yield fixed-length periods.
 */
#include "PennoakCore/Time/BillingCycle.h"

#include "TimeSamples.h"

#include <gtest/gtest.h>

namespace {

using TimeSamples::at;
using TimeSamples::inZone;
Date day(std::string_view date) { return at(std::string(date) + "T00:00:00Z"); }  // London in winter
DateInterval days(std::string_view from, std::string_view to) { return DateInterval::between(day(from), day(to)); }

using TestSupport::SilentCalendar;
using BillingCycles::lastComplete;
using BillingCycles::period;
using BillingCycles::step;

}

TEST(BillingCycle, FortnightsLieOnAGridFromTheAnchorDay) {
    auto london = inZone("Europe/London");
    EXPECT_EQ(BillingCycles::defaultAnchor(london), day("2026-01-05"));
    // Periods are half-open, so 19 January at midnight opens the next fortnight. A moment before
    // the anchor day falls in the grid's fortnight that ends on it.
    EXPECT_EQ(period(BillingCycle::fortnight, at("2026-01-18T12:00:00Z"), std::nullopt, london), days("2026-01-05", "2026-01-19"));
    EXPECT_EQ(period(BillingCycle::fortnight, day("2026-01-19"), std::nullopt, london), days("2026-01-19", "2026-02-02"));
    EXPECT_EQ(period(BillingCycle::fortnight, at("2026-01-04T23:59:59Z"), std::nullopt, london), days("2025-12-22", "2026-01-05"));
    // An anchor at 15:00 lays the grid from the start of its day.
    auto anchored = period(BillingCycle::fortnight, at("2026-02-17T09:00:00Z"), at("2026-02-03T15:00:00Z"), london);
    // 17 February is exactly two weeks after 3 February, so it starts a period.
    EXPECT_EQ(anchored, days("2026-02-17", "2026-03-03"));
    // Across the spring change a fortnight is 14 calendar days, an hour short.
    auto spring = period(BillingCycle::fortnight, day("2026-03-20"), std::nullopt, london);
    EXPECT_EQ(spring.start, day("2026-03-16"));
    // 1,209,600 is 14 × 86,400, and the end at 23:00 UTC on the 29th is local midnight in summer
    // time.
    EXPECT_EQ(spring.seconds(), 1'209'600 - 3'600);
    EXPECT_EQ(spring.end(), at("2026-03-29T23:00:00Z"));
    // On 21 January the current fortnight began on the 19th, so the last complete one is the
    // fortnight before.
    EXPECT_EQ(lastComplete(BillingCycle::fortnight, at("2026-01-21T10:00:00Z"), std::nullopt, london),
              days("2026-01-05", "2026-01-19"));
}

TEST(BillingCycle, WeeksAndMonthsFollowTheCalendar) {
    auto monday = inZone("Europe/London");
    auto sunday = inZone("Europe/London", UCAL_SUNDAY);
    // 7 January lies in the week from Monday the 5th or, with Sunday first, from the 4th.
    EXPECT_EQ(period(BillingCycle::week, day("2026-01-07"), std::nullopt, monday), days("2026-01-05", "2026-01-12"));
    EXPECT_EQ(period(BillingCycle::week, day("2026-01-07"), std::nullopt, sunday), days("2026-01-04", "2026-01-11"));
    EXPECT_EQ(lastComplete(BillingCycle::week, day("2026-01-07"), std::nullopt, monday), days("2025-12-29", "2026-01-05"));
    auto january = days("2026-01-01", "2026-02-01");
    // A month period ignores the anchor and spans the calendar month.
    EXPECT_EQ(period(BillingCycle::month, at("2026-01-31T23:59:59Z"), day("2026-01-20"), monday), january);
    EXPECT_EQ(period(BillingCycle::month, day("2026-02-01"), std::nullopt, monday).start, day("2026-02-01"));
    // step counts whole months, whether forward, back or across a year.
    EXPECT_EQ(step(BillingCycle::month, january, 1, std::nullopt, monday), days("2026-02-01", "2026-03-01"));
    EXPECT_EQ(step(BillingCycle::month, january, -1, std::nullopt, monday), days("2025-12-01", "2026-01-01"));
    EXPECT_EQ(step(BillingCycle::month, january, 12, std::nullopt, monday), days("2027-01-01", "2027-02-01"));
    // A period from 31 January steps to the end of February, so to February.
    EXPECT_EQ(step(BillingCycle::month, days("2026-01-31", "2026-03-03"), 1, std::nullopt, monday),
              days("2026-02-01", "2026-03-01"));
    EXPECT_EQ(lastComplete(BillingCycle::month, day("2026-03-15"), std::nullopt, monday), days("2026-02-01", "2026-03-01"));
    // A step of 0 puts an off-grid period back on the grid.
    EXPECT_EQ(step(BillingCycle::fortnight, days("2026-01-07", "2026-01-21"), 0, std::nullopt, monday),
              days("2026-01-05", "2026-01-19"));
}

TEST(BillingCycle, CustomPeriodsKeepTheirLength) {
    auto london = inZone("Europe/London");
    auto march = days("2026-03-05", "2026-03-08");
    // A custom step moves by the period's own length, 3 days here, so -2 moves back six days
    // across the end of February.
    EXPECT_EQ(step(BillingCycle::custom, march, 1, std::nullopt, london), days("2026-03-08", "2026-03-11"));
    EXPECT_EQ(step(BillingCycle::custom, march, -2, std::nullopt, london), days("2026-02-27", "2026-03-02"));
    EXPECT_EQ(step(BillingCycle::custom, march, 0, std::nullopt, london), march);
    auto short_ = DateInterval::between(day("2026-03-05"), at("2026-03-05T20:00:00Z"));
    // step returns a period shorter than a day unchanged.
    EXPECT_EQ(step(BillingCycle::custom, short_, 3, std::nullopt, london), short_);
    // With no period to go by, custom falls back to the day around the date, and lastComplete to
    // the day before.
    EXPECT_EQ(period(BillingCycle::custom, at("2026-03-05T20:00:00Z"), std::nullopt, london), days("2026-03-05", "2026-03-06"));
    EXPECT_EQ(lastComplete(BillingCycle::custom, at("2026-03-05T20:00:00Z"), std::nullopt, london), days("2026-03-04", "2026-03-05"));
}

TEST(BillingCycle, ACalendarThatAnswersNothingFallsBackToFixedLengths) {
    SilentCalendar silent;
    Date date = at("2026-03-05T20:00:00Z");
    EXPECT_EQ(BillingCycles::defaultAnchor(silent), at("2026-01-05T00:00:00Z"));  // 1,767,571,200
    // Without calendar answers, periods start at the date itself and have fixed lengths: 604,800
    // seconds is 7 days, 2,592,000 is 30 days and 86,400 is one day.
    EXPECT_EQ(period(BillingCycle::week, date, std::nullopt, silent), (DateInterval{date, std::chrono::seconds(604'800)}));
    EXPECT_EQ(period(BillingCycle::month, date, std::nullopt, silent), (DateInterval{date, std::chrono::seconds(2'592'000)}));
    EXPECT_EQ(period(BillingCycle::custom, date, std::nullopt, silent), (DateInterval{date, std::chrono::seconds(86'400)}));
    // No count of days: the anchor's own fortnight.
    EXPECT_EQ(period(BillingCycle::fortnight, date, std::nullopt, silent),
              (DateInterval{at("2026-01-05T00:00:00Z"), std::chrono::seconds(1'209'600)}));
    auto custom = DateInterval{date, std::chrono::hours(72)};
    EXPECT_EQ(step(BillingCycle::custom, custom, 2, std::nullopt, silent), custom);  // no date to move to
    // Stepping a week falls back to the week period of the start date, whatever the step.
    EXPECT_EQ(step(BillingCycle::week, custom, 2, std::nullopt, silent), period(BillingCycle::week, date, std::nullopt, silent));
}
