/*
 * Tests Recap's earnings figures: counting workdays by the calendar's weekend, summing paid time
 * per currency over a period, the span before it, the month and the year, and deriving paces,
 * projections and twelve weekly totals from those sums. earningsOf asks Recap::spans for the week
 * scope's comparison span and anchor and passes them to earningsFor. The February and August cases
 * call earningsFor directly with spans of their own. London is the calendar unless another is
 * given.
 */
#include "PennoakCore/Reports/Recap.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::london;
using ReportSamples::span;
using namespace std::chrono_literals;

Project paid(std::string id, std::string_view rate, std::string currency) {
    Project out = TimeSamples::project(std::move(id), rate);
    out.currency = std::move(currency);
    return out;
}

// The parse result is dereferenced unchecked, so the text must be a valid decimal.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// A working day of 09:00 to 17:00 on `day` ("2026-03-09").
TimeEntry workday(std::string projectId, std::string day, std::string_view until = "17:00:00") {
    return entry(std::move(projectId), day + "T09:00:00Z", day + "T" + std::string(until) + "Z");
}

std::vector<Recap::Earnings> earningsOf(DateInterval period, const std::vector<TimeEntry>& entries,
                                        const std::vector<Project>& projects, Date now,
                                        const Calendar& calendar = london()) {
    // spans supplies the comparison span and the anchor, so only the period, the inputs and now
    // vary between calls.
    auto spans = Recap::spans(Recap::Scope::week, period, calendar, now);
    return Recap::earningsFor(period, spans.comparison, spans.anchor, entries, projects, calendar, now);
}

}

TEST(RecapEarnings, WorkdaysFollowTheCalendarsWeekend) {
    auto britain = london();
    auto israel = TestSupport::calendarIn("Asia/Jerusalem", UCAL_SUNDAY, "he_IL");
    // Friday 6 March 2026 at noon to Monday's start: Friday alone.
    EXPECT_EQ(Recap::workdays(span("2026-03-06T12:00:00Z", "2026-03-09T00:00:00Z"), britain), 1);
    // Thursday noon to Sunday's start, both in local time.
    EXPECT_EQ(Recap::workdays(span("2026-03-05T12:00:00Z", "2026-03-08T00:00:00Z"), britain), 2);
    // In Jerusalem, from Thursday noon to Sunday's start only Thursday counts, so Friday and
    // Saturday are that calendar's weekend.
    EXPECT_EQ(Recap::workdays(span("2026-03-05T10:00:00Z", "2026-03-07T22:00:00Z"), israel), 1);
    // A zero-length span holds no workday, while a single millisecond of Monday counts the whole
    // day.
    EXPECT_EQ(Recap::workdays(span("2026-03-09T00:00:00Z", "2026-03-09T00:00:00Z"), britain), 0);
    EXPECT_EQ(Recap::workdays(span("2026-03-09T00:00:00Z", "2026-03-09T00:00:00.001Z"), britain), 1);
}

TEST(RecapEarnings, PacesProjectionsAndTheTwelveWeeks) {
    Project euro = paid("E", "500", "EUR");
    std::vector<TimeEntry> entries{workday("E", "2026-01-13"),  // pace week 8
                                   workday("E", "2026-02-10", "13:00:00"),  // pace week 4
                                   workday("E", "2026-03-03"),  // pace week 1, and the comparison span
                                   workday("E", "2026-03-09"), workday("E", "2026-03-10"),
                                   workday("F", "2026-03-11")};  // unpaid
    std::vector<Project> projects{euro, paid("F", "0", "EUR")};
    Date now = at("2026-03-12T12:00:00Z");  // Thursday
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");

    auto earnings = earningsOf(week, entries, projects, now);
    ASSERT_EQ(earnings.size(), 1u);
    const auto& e = earnings[0];
    EXPECT_EQ(e.currency, "EUR");
    // The week holds 9 and 10 March at 500 each. 11 March is on F, whose rate is 0.
    EXPECT_EQ(e.period, 1000);
    // The week before holds 3 March. The month adds that day to this week's 1,000 for 1,500, and
    // the year adds January's 500 and February's 250 for 2,250.
    EXPECT_EQ(e.previous, 500);
    EXPECT_EQ(e.month, 1500);
    EXPECT_EQ(e.year, 2250);
    // Figures as Python's decimal gives them at 38 digits.
    EXPECT_EQ(e.paceDays, 4);
    // Monday to Thursday noon is four workdays. So 1,000 / 4 × 5 gives the week pace of 1,250, ×
    // 52 gives the year pace of 65,000, and the year pace over 12 gives the month pace.
    EXPECT_EQ(e.weekPace, 1250);
    EXPECT_EQ(e.monthPace, dec("5416.6666666666666666666666666666666667"));
    EXPECT_EQ(e.yearPace, 65000);
    // 1,000 over the week's 16 paid hours.
    EXPECT_EQ(e.perHour, dec("62.5"));
    // The twelve weekly totals add up to 2,250, and 2,250 / 12 is 187.5.
    EXPECT_EQ(e.weeklyPace, dec("187.5"));
    EXPECT_EQ(e.velocity, 0.5);
    // Each workday left adds a fifth of the weekly pace, 37.5. So the month is 1,500 + 13 × 37.5
    // and the year is 2,250 + 210 × 37.5.
    EXPECT_EQ(e.monthProjected, dec("1987.5"));  // 13 workdays after today
    EXPECT_EQ(e.yearProjected, dec("10125"));    // 210
    // Index 11 is the current week and each lower index is one week earlier. So 3 March is index
    // 10, 10 February index 7 and 13 January index 3.
    std::vector<Decimal> weekly(12);
    weekly[3] = 500;
    weekly[7] = 250;
    weekly[10] = 500;
    weekly[11] = 1000;
    EXPECT_EQ(e.weekly, weekly);

    // February, long past: no month projection, and the pace still follows now.
    auto february = Recap::earningsFor(span("2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z"),
                                    span("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"), at("2026-02-28T23:59:59Z"),
                                    entries, projects, london(), now);
    ASSERT_EQ(february.size(), 1u);
    // February holds only the four-hour day, and January, the comparison span, holds 500.
    EXPECT_EQ(february[0].period, 250);
    EXPECT_EQ(february[0].previous, 500);
    EXPECT_FALSE(february[0].monthProjected);
    EXPECT_EQ(february[0].yearProjected, dec("10125"));
    EXPECT_EQ(february[0].velocity, 0.5);
    EXPECT_EQ(february[0].weekly.back(), 0);

    // A week still to come: nothing earned in it, one workday to divide by.
    auto ahead = earningsOf(span("2026-03-16T00:00:00Z", "2026-03-23T00:00:00Z"), entries, projects, now);
    ASSERT_EQ(ahead.size(), 1u);
    EXPECT_EQ(ahead[0].period, 0);
    // No workday of that week has passed, yet the pace still divides by one.
    EXPECT_EQ(ahead[0].paceDays, 1);
    // There are no paid hours, so there is no hourly rate.
    EXPECT_FALSE(ahead[0].perHour);
    EXPECT_EQ(ahead[0].weekly.back(), 0);
}

TEST(RecapEarnings, CurrenciesAndWhatLeavesFiguresOut) {
    Date now = at("2026-03-12T12:00:00Z");
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    std::vector<Project> projects{paid("U", "100", "USD"), paid("E", "100", "EUR"), paid("G", "100", "GBP")};
    std::vector<TimeEntry> entries{workday("U", "2026-03-09"), workday("E", "2026-03-09"),
                                   workday("G", "2024-03-05")};  // billed only long ago: no record
    // USD and EUR earn the same, and with equal figures EUR comes first. G was paid only in 2024,
    // so it makes no record.
    auto tied = earningsOf(week, entries, projects, now);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].currency, "EUR");
    EXPECT_EQ(tied[1].currency, "USD");

    entries.push_back(workday("U", "2026-01-06"));
    // An extra January day lifts USD's year to 200 and puts it first.
    auto usdAhead = earningsOf(week, entries, projects, now);
    EXPECT_EQ(usdAhead[0].currency, "USD");
    EXPECT_EQ(usdAhead[0].year, 200);
    EXPECT_FALSE(usdAhead[0].velocity);  // the older pace weeks earned nothing

    // A rate of zero yields no earnings records at all.
    EXPECT_TRUE(earningsOf(week, entries, {paid("U", "0", "USD")}, now).empty());

    // Forty paid minutes earn, but make no hourly rate.
    auto forty = earningsOf(week, {workday("E", "2026-03-10", "09:40:00")}, {paid("E", "800", "EUR")}, now);
    ASSERT_EQ(forty.size(), 1u);
    // Forty minutes is a twelfth of an eight-hour day, and 800 / 12 is 66.67 to two places.
    EXPECT_EQ(forty[0].period, dec("66.67"));
    EXPECT_FALSE(forty[0].perHour);

    // A month whose elapsed part is a weekend: no workday, yet one to divide by.
    DateInterval august = span("2026-07-31T23:00:00Z", "2026-08-31T23:00:00Z");  // begins on a Saturday
    Date sunday = at("2026-08-02T12:00:00Z");
    // The period also serves as the comparison span, and the anchor is one second before now.
    auto weekend = Recap::earningsFor(august, august, sunday - 1s, {workday("E", "2026-08-01")}, {paid("E", "800", "EUR")},
                                   london(), sunday);
    ASSERT_EQ(weekend.size(), 1u);
    // Only Saturday and Sunday have passed, but the pace still divides by one day, so 800 × 5
    // gives 4,000.
    EXPECT_EQ(weekend[0].paceDays, 1);
    EXPECT_EQ(weekend[0].weekPace, 4000);
}
