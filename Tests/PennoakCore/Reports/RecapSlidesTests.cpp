/*
 * Tests the facts and slides Recap builds for display, together with milestoneFor. Each case
 * starts from a blank past-week recap from RecapSamples, sets only the fields a card reads, and
 * finds cards by id or compares the whole list in its fixed order. Boundary values show where a
 * card changes its wording or is left out, and helpers find a card by id and pair a closed log
 * with a duration.
 */
#include "RecapSamples.h"

#include <gtest/gtest.h>

namespace {

using RecapSamples::closedLog;
using Scope = Recap::Scope;
using namespace std::chrono_literals;

// The card with `id`, copied out of the list.
template <class Card>
std::optional<Card> cardOf(const std::vector<Card>& cards, std::string_view id) {
    // The scan copies out the first card with a matching id; nullopt lets a test assert that a
    // card was left out.
    for (const auto& card : cards)
        if (card.id == id) return card;
    return std::nullopt;
}

std::optional<Wrapup::Fact> factOf(const std::vector<Wrapup::Fact>& facts, std::string_view id) { return cardOf(facts, id); }
std::optional<Recap::Slide> slideOf(const std::vector<Recap::Slide>& slides, std::string_view id) { return cardOf(slides, id); }

// Both use the London calendar, the same default as the sample recaps.
std::vector<Wrapup::Fact> factsOf(const Recap& recap) { return Recap::factsFor(recap, RecapSamples::london()); }
std::vector<Recap::Slide> slidesOf(const Recap& recap) { return Recap::slidesFor(recap, RecapSamples::london()); }

// The close time is the same for every log, so only the duration matters in turnaround cases.
Recap::Timed timed(std::int64_t number, double seconds) { return {closedLog(number, "2026-03-10T09:00:00Z"), seconds}; }

}

// All-time hours step through marks such as 10, 25 and 10000. Exactly 10 h moves on to 25 with 15
// h left, and nothing is shown at 0 h or from 10000 h up. Weeks appear only with a nonzero second
// argument: 1 h left at 1800 s a week gives 2.
TEST(RecapMilestone, TheNextMarkAboveAllTime) {
    struct Case { double hours; std::optional<int> mark; double remaining; };
    const Case cases[] = {{0, std::nullopt, 0}, {9.5, 10, 1800},   {10, 25, 15 * 3600.0},
                          {9999, 10000, 3600},   {10000, std::nullopt, 0}, {20000, std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        auto milestone = Recap::milestoneFor(c.hours * 3600, 0);
        ASSERT_EQ(milestone.has_value(), c.mark.has_value());
        if (!milestone) continue;
        EXPECT_EQ(milestone->hours, *c.mark);
        EXPECT_DOUBLE_EQ(milestone->remaining, c.remaining);
        EXPECT_EQ(milestone->weeks, std::nullopt);
    }
    EXPECT_DOUBLE_EQ(*Recap::milestoneFor(9 * 3600.0, 1800)->weeks, 2);
}

// All-time hours of 5.6 show as "6" and 4.4 left shows as "4". Under one week reads "this week",
// 2.1 weeks rounds up to "About 3", and exactly 1 keeps "1 weeks".
TEST(RecapSlides, AllTimeSlideCountsTheWeeksToTheNextMark) {
    struct Case { std::optional<double> weeks; std::string_view line; };
    const Case cases[] = {
        {std::nullopt, "4 to go until 10."},
        {0.4, "4 to go until 10. You'll get there this week at your pace."},
        {2.1, "4 to go until 10. About 3 weeks away at your pace."},
        {1, "4 to go until 10. About 1 weeks away at your pace."},
    };
    Recap recap = RecapSamples::pastWeek();
    recap.totals.allTime = 5.6 * 3600;
    for (const auto& c : cases) {
        recap.milestone = Recap::Milestone{10, 4.4 * 3600, c.weeks};
        auto slide = slideOf(slidesOf(recap), "alltime");
        ASSERT_TRUE(slide);
        EXPECT_EQ(slide->figure, "6");
        EXPECT_EQ(slide->unit, "hours");
        EXPECT_EQ(slide->line, c.line);
    }
}

// The pomodoro fact appears from 2 h; 2 h gives 4 and 2.49 h gives 5, which fits whole 25-minute
// blocks rounded down.
TEST(RecapFacts, ThresholdsOfTimeFacts) {
    struct Case { double hours; std::optional<std::string_view> pomodoros; };
    const Case cases[] = {{2, "4"}, {1.99, std::nullopt}, {2.49, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        Recap recap = RecapSamples::pastWeek();
        recap.totals.period = c.hours * 3600;
        auto fact = factOf(factsOf(recap), "pomodoro");
        ASSERT_EQ(fact.has_value(), c.pomodoros.has_value());
        if (fact) {
            EXPECT_EQ(fact->figure, *c.pomodoros);
        }
    }

    // With 100 tracked, 85 on plan leaves 15% unplanned and the "didn't have" text, while 86
    // leaves 14% and "held". On-plan time above tracked time floors at 0%.
    struct Plan { double onPlan; std::string_view figure, text; };
    const Plan plans[] = {
        {85, "15%", "of your time went on things the calendar didn't have"},
        {86, "14%", "of your time, so the calendar held"},
        {120, "0%", "of your time, so the calendar held"},
    };
    for (const auto& plan : plans) {
        Recap recap = RecapSamples::pastWeek();
        recap.efficiency.planned = 50;
        recap.efficiency.tracked = 100;
        recap.efficiency.onPlan = plan.onPlan;
        auto fact = factOf(factsOf(recap), "unplanned");
        ASSERT_TRUE(fact);
        EXPECT_EQ(fact->figure, plan.figure);
        EXPECT_EQ(fact->text, plan.text);
    }
}

// 1 h of 8 h shows as "12.5%", but only when tracking began before the period; when it began at
// the period's start there is no share fact.
TEST(RecapFacts, ShareOfAllTimeOnlyWithEarlierHistory) {
    Recap recap = RecapSamples::pastWeek();
    recap.totals.period = 3600;
    recap.totals.allTime = 8 * 3600;
    recap.totals.since = recap.period.start - 24h;
    auto fact = factOf(factsOf(recap), "share");
    ASSERT_TRUE(fact);
    EXPECT_EQ(fact->figure, "12.5%");
    EXPECT_EQ(fact->text, "of everything you've tracked happened this week");
    recap.totals.since = recap.period.start;  // a first recap
    EXPECT_EQ(factOf(factsOf(recap), "share"), std::nullopt);
}

// Tag tuples read as name, closed, closed the period before, then seconds. api wins on closed
// logs: 2 of the 2 closed. The 5400 s turnaround shows as "2 h". The peak day is Tuesday with 3600
// s against Monday's 600. The pomodoro and share facts are absent because the period has no time.
TEST(RecapFacts, TagsTurnaroundRateDayAndHourInTableOrder) {
    Recap recap = RecapSamples::pastWeek();
    recap.closed = {closedLog(1, "2026-03-10T09:00:00Z"), closedLog(2, "2026-03-10T08:00:00Z")};
    recap.tags = {{"docs", 0, 0, 5400, 0}, {"api", 2, 3, 60, 0}};
    recap.turnaround = Recap::Turnaround{86400, timed(7, 5400), timed(8, 30 * 86400.0), 2};
    recap.earnings = {Recap::Earnings{}};
    recap.earnings.front().currency = "GBP";
    recap.earnings.front().perHour = *Decimal::parse("62.5");
    Date tuesday = recap.period.start + 24h;
    recap.days = {{recap.period.start, {{"p", 600}}}, {tuesday, {{"p", 3000}, {"q", 600}}}};
    recap.hours[0][9] = 1800;
    recap.hours[3][14] = 1800;  // a tie goes to the earlier hour

    auto facts = factsOf(recap);
    std::vector<Wrapup::Fact> expected = {
        {"tag", "Signature tag", "api", "2 of 2 closed logs, 3 the week before"},
        {"fastest", "Fastest turnaround", "2 h", "WEB-7 Log 7, filed to done"},
        {"oldest", "Oldest log closed", "30 days", "WEB-8 Log 8, finally done"},
        {"rate", "Effective rate", "£62", "an hour tracked, after day rounding"},
        {"peak", "Biggest day", "1:00", "Tuesday, 10 March"},
        {"hour", "Power hour", "09:00", "the hour you tracked most"},
    };
    EXPECT_EQ(facts, expected);

    // With one closed log the time-based tag fact stands in; a slowest under 30 days and three
    // logs give the middle one.
    recap.closed.resize(1);
    // The slowest log is one second short of 30 days, which removes the oldest fact.
    recap.turnaround = Recap::Turnaround{86400, timed(7, 5400), timed(8, 30 * 86400.0 - 1), 3};
    facts = factsOf(recap);
    EXPECT_EQ(*factOf(facts, "tag"), (Wrapup::Fact{"tag", "Signature tag", "docs", "1:30 tracked on logs tagged docs"}));
    EXPECT_EQ(factOf(facts, "oldest"), std::nullopt);
    EXPECT_EQ(*factOf(facts, "median"), (Wrapup::Fact{"median", "Typical turnaround", "24 h", "filed to done, the middle of 3 logs"}));
    // A count of 2 is below the three logs the median fact needs.
    recap.turnaround->count = 2;
    EXPECT_EQ(factOf(factsOf(recap), "median"), std::nullopt);
}

// 12 h against 10 h is 20% more, and a current period adds "by this point". About 3% either way
// reads as level, 12 against 20 is 40% less, and with nothing before there is no comparison. "1
// day" is singular while "2 sessions" is plural.
TEST(RecapSlides, TimeSlideComparesWithTheSpanBefore) {
    struct Case { std::string_view name; bool current; double previous; std::string_view line; };
    const Case cases[] = {
        {"20% up, past", false, 10 * 3600.0, "Tracked across 1 day and 2 sessions. 20% more than last week."},
        {"20% up, current", true, 10 * 3600.0, "Tracked across 1 day and 2 sessions. 20% more than last week by this point."},
        {"3% up", false, 12 * 3600 / 1.03, "Tracked across 1 day and 2 sessions. Level with last week."},
        {"40% down", false, 20 * 3600.0, "Tracked across 1 day and 2 sessions. 40% less than last week."},
        {"nothing before", false, 0, "Tracked across 1 day and 2 sessions."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recap recap = RecapSamples::pastWeek();
        recap.isCurrent = c.current;
        recap.totals.period = 12 * 3600;
        recap.totals.previous = c.previous;
        recap.activeDays = 1;
        recap.sessions = 2;
        auto slides = slidesOf(recap);
        ASSERT_GE(slides.size(), 2u);
        EXPECT_EQ(slides[0], (Recap::Slide{"time", "Your week in Pennoak", "12", "hours", std::string(c.line)}));
        EXPECT_EQ(slides[1].id, "persona");
    }
    // A month names itself in the time kicker and says "month" in the persona kicker.
    auto month = RecapSamples::blank(Scope::month, ReportSamples::span("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"),
                                     ReportSamples::at("2026-06-01T12:00:00Z"));
    EXPECT_EQ(slidesOf(month)[0].kicker, "Your January in Pennoak");
    EXPECT_EQ(slidesOf(month)[1].kicker, "Your month had a type");
}

// The tags card names only the next two tags after the first. Hour 14 of row 2 is the power hour,
// and the 5400 s stretch reads "1:30". The 3900.5 month pace shows as "€3,900", and a velocity of
// -0.125 is "13% less". The tracker figure is 40 h against 4 × 8 h = 125%, and 200 on plan against
// 100 planned reads 100%.
TEST(RecapSlides, CardsInTableOrder) {
    Recap recap = RecapSamples::pastWeek();
    recap.persona = {"The Closer", "3 logs closed.", "checkmark.seal"};
    recap.tags = {{"api", 2, 0, 5400, 0}, {"ui", 0, 0, 60, 0}, {"docs", 0, 0, 60, 0}, {"ops", 0, 0, 60, 0}};
    recap.closed = {closedLog(1, "2026-03-10T09:00:00Z")};
    recap.previousClosed = 4;
    recap.turnaround = Recap::Turnaround{5400, timed(1, 5400), timed(1, 5400), 1};
    recap.hours[2][14] = 3600;
    TimeEntry entry = ReportSamples::entry("p", "2026-03-11T13:00:00Z", "2026-03-11T14:30:00Z");
    recap.longest = Cockpit::LongestEntry{entry, 5400};
    recap.earnings = {Recap::Earnings{}};
    auto& earned = recap.earnings.front();
    earned.currency = "EUR";
    earned.period = Decimal(900);
    earned.month = Decimal(2000);
    earned.velocity = -0.125;
    earned.monthPace = *Decimal::parse("3900.5");
    earned.yearPace = Decimal(46800);
    recap.efficiency.workdayHours = 8;
    recap.efficiency.workdays = 4;
    recap.efficiency.tracked = 40 * 3600;
    recap.efficiency.planned = 100;
    recap.efficiency.onPlan = 200;

    auto slides = slidesOf(recap);
    std::vector<Recap::Slide> expected = {
        {"time", "Your week in Pennoak", "0", "hours", "Tracked across 0 days and 0 sessions."},
        {"persona", "Your week had a type", "The Closer", std::nullopt, "3 logs closed."},
        {"tags", "What it was made of", "api", std::nullopt, "2 closed, 1:30 tracked. Then ui and docs."},
        {"closed", "You shipped", "1", "log", "Against 4 last week. The quickest went from filed to done in 2 h."},
        {"hour", "Your power hour", "14:00", std::nullopt, "The hour you tracked most. Your longest stretch ran 1:30 without a break."},
        {"money", "You earned", "€900", std::nullopt,
         "At this pace that's €3,900 a month and €46,800 a year. Your last four weeks earned 13% less than the four before."},
        {"efficiency", "The tracker saw", "125%", std::nullopt,
         "Of a 8-hour working day, on 4 weekdays. And 100% of what you planned happened."},
    };
    EXPECT_EQ(slides, expected);

    // The quieter forms of the same cards.
    recap.tags.resize(1);
    recap.tags.front().closed = 0;
    recap.previousClosed = 0;
    recap.turnaround.reset();
    recap.longest->seconds = 3599;
    recap.earnings.front().yearPace = Decimal(0);
    recap.earnings.front().velocity = 0.049;
    recap.efficiency.planned = 0;
    slides = slidesOf(recap);
    EXPECT_EQ(slideOf(slides, "tags")->line, "1:30 tracked.");
    EXPECT_EQ(slideOf(slides, "closed")->line, "Every one of them done and dusted.");
    EXPECT_EQ(slideOf(slides, "hour")->line, "The hour you tracked most.");
    EXPECT_EQ(slideOf(slides, "money")->line, "€2,000 for the month.");
    EXPECT_EQ(slideOf(slides, "efficiency")->line, "Of a 8-hour working day, on 4 weekdays.");

    // Nothing earned in the period or the month, and no working days: no money or tracker card.
    recap.earnings.front().period = Decimal(0);
    recap.earnings.front().month = Decimal(0);
    recap.efficiency.workdays = 0;
    slides = slidesOf(recap);
    EXPECT_EQ(slideOf(slides, "money"), std::nullopt);
    EXPECT_EQ(slideOf(slides, "efficiency"), std::nullopt);
}
