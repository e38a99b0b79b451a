/*
 * Checks TollgraveStats' period arithmetic and counting. interval, previous and fetchWindow turn a
 * Period, the current instant and a Calendar into DateIntervals, and bucket picks the chart unit.
 * Figures totals a list of StatsRound into counts and optional rates, and trend compares two
 * optional values against a tolerance. Small builders make intervals from pairs of ISO strings,
 * sides with a cost, turns, duration and verdict, and rounds that all start and end at one fixed
 * instant.
 */
#include "PennoakCore/Runs/TollgraveStats.h"
#include "Tests/PennoakCore/ModelSamples.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using namespace Pennoak::TollgraveStats;
using namespace std::chrono_literals;

namespace {

using ModelSamples::at;

struct Span {
    const char* start;
    const char* end;
};
// The interval runs from the start string to the end string, each parsed by at().
DateInterval span(Span s) { return DateInterval::between(at(s.start), at(s.end)); }

// Cost, turns and duration in ms, with an optional verdict; the fourth field stays empty.
StatsSide side(double cost, std::int64_t turns, double ms, std::optional<std::string> verdict = std::nullopt) {
    return {cost, turns, ms, std::nullopt, std::move(verdict)};
}

// The account field is always empty and both dates are the same instant, so only the number,
// sides, opener and handoff flag vary.
StatsRound round(std::string runId, std::int64_t number = 1, std::optional<StatsSide> builder = std::nullopt,
                 std::optional<StatsSide> reviewer = std::nullopt,
                 StatsRound::Opened opened = StatsRound::Opened::escalated, bool handoff = false) {
    auto when = at("2026-03-05T10:00:00Z");
    return {std::move(runId), number, when, when, opened, std::nullopt, std::move(builder), std::move(reviewer), handoff};
}

}

TEST(TollgraveStatsPeriod, IntervalsPreviousAndFetchWindowsFollowTheCalendar) {
    Calendar utc(*ModelSamples::calendarIn("UTC"));
    struct Case {
        Period period;
        const char* now;
        Span interval;
        Span previous;
    };
    // today runs from local midnight to now, but twenty seconds past midnight gives an end of
    // 00:01 rather than now. overnight runs from 18:00 the day before to 09:00, cut at now, so at
    // 23:00 it still shows the night just gone. yesterday is the whole previous day, and week is
    // the seven days ending now. Each previous is the same span one period earlier.
    const Case cases[] = {
        {Period::today, "2026-03-05T14:30:00Z", {"2026-03-05T00:00:00Z", "2026-03-05T14:30:00Z"},
         {"2026-03-04T00:00:00Z", "2026-03-04T14:30:00Z"}},
        {Period::today, "2026-03-05T00:00:20Z", {"2026-03-05T00:00:00Z", "2026-03-05T00:01:00Z"},
         {"2026-03-04T00:00:00Z", "2026-03-04T00:01:00Z"}},
        {Period::overnight, "2026-03-05T03:00:00Z", {"2026-03-04T18:00:00Z", "2026-03-05T03:00:00Z"},
         {"2026-03-03T18:00:00Z", "2026-03-04T03:00:00Z"}},
        {Period::overnight, "2026-03-05T23:00:00Z", {"2026-03-04T18:00:00Z", "2026-03-05T09:00:00Z"},
         {"2026-03-03T18:00:00Z", "2026-03-04T09:00:00Z"}},
        {Period::overnight, "2026-03-05T00:00:00Z", {"2026-03-04T18:00:00Z", "2026-03-05T00:00:00Z"},
         {"2026-03-03T18:00:00Z", "2026-03-04T00:00:00Z"}},
        {Period::yesterday, "2026-03-05T14:30:00Z", {"2026-03-04T00:00:00Z", "2026-03-05T00:00:00Z"},
         {"2026-03-03T00:00:00Z", "2026-03-04T00:00:00Z"}},
        {Period::week, "2026-03-15T14:30:00Z", {"2026-03-08T14:30:00Z", "2026-03-15T14:30:00Z"},
         {"2026-03-01T14:30:00Z", "2026-03-08T14:30:00Z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interval(c.period, at(c.now), utc), span(c.interval)) << title(c.period) << " " << c.now;
        EXPECT_EQ(previous(c.period, at(c.now), utc), span(c.previous)) << title(c.period) << " " << c.now;
    }
    auto now = at("2026-03-15T14:30:00Z");
    // 1,209,600 s is fourteen days: this week and the one before it.
    EXPECT_EQ(fetchWindow(Period::week, now, utc), DateInterval::between(now - 1'209'600s, now));
    // 5,184,000 s is sixty days.
    EXPECT_EQ(fetchWindow(Period::month, now, utc), DateInterval::between(now - 5'184'000s, now));
    // For today the fetch window runs from the previous interval's start to the current interval's
    // end, so one fetch holds both.
    EXPECT_EQ(fetchWindow(Period::today, at("2026-03-05T00:00:20Z"), utc),
              span({"2026-03-04T00:00:00Z", "2026-03-05T00:01:00Z"}));
    EXPECT_EQ(bucket(Period::yesterday), BucketUnit::hour);
    EXPECT_EQ(bucket(Period::month), BucketUnit::day);
    // Raw values match exactly; a capitalised or spelled-out name is rejected.
    EXPECT_EQ(fromRawValue<Period>("Week"), std::nullopt);
    EXPECT_EQ(fromRawValue<Period>("7 days"), std::nullopt);
    EXPECT_EQ(fromRawValue<Period>("overnight"), Period::overnight);
}

// Expected instants from Python's zoneinfo for Europe/London (clocks change on 29 March and 25 October 2026).
TEST(TollgraveStatsPeriod, DaysAcrossClockChangesLastTheirRealLength) {
    // In London the spring-change day lasts 23 hours and the autumn one 25. The overnight span
    // into the spring change is 14 hours, not 15. previous for today keeps the same local clock
    // time, so it ends 23 hours before now rather than 24.
    Calendar london(*ModelSamples::calendarIn("Europe/London"));
    EXPECT_EQ(interval(Period::yesterday, at("2026-03-30T12:00:00Z"), london),
              span({"2026-03-29T00:00:00Z", "2026-03-29T23:00:00Z"}));
    EXPECT_EQ(interval(Period::yesterday, at("2026-10-26T12:00:00Z"), london),
              span({"2026-10-24T23:00:00Z", "2026-10-26T00:00:00Z"}));
    // Overnight into the spring change: 18:00 GMT on the 28th to 09:00 BST on the 29th.
    EXPECT_EQ(interval(Period::overnight, at("2026-03-29T12:00:00Z"), london),
              span({"2026-03-28T18:00:00Z", "2026-03-29T08:00:00Z"}));
    // Today at 14:30 BST compared with 14:30 GMT the day before the change.
    EXPECT_EQ(previous(Period::today, at("2026-03-29T13:30:00Z"), london),
              span({"2026-03-28T00:00:00Z", "2026-03-28T14:30:00Z"}));
}

TEST(TollgraveStatsFigures, TotalsAndRatesOfRounds) {
    Figures empty{std::vector<StatsRound>{}};
    // An empty list equals a default Figures, and every rate comes out empty instead of dividing
    // by zero.
    EXPECT_EQ(empty, Figures{});
    for (auto rate : {empty.costPerRun(), empty.turnsPerRun(), empty.timePerRun(), empty.costPerAgentHour(),
                      empty.sendBackRate(), empty.firstPassRate(), empty.averageBuild(), empty.averageReview()})
        EXPECT_EQ(rate, std::nullopt);

    Figures figures({
        round("a", 1, side(1.5, 3, 30'000), side(0.5, 1, 10'000, "pass")),
        round("b", 1, std::nullopt, side(0.25, 2, 90'000, "Pass"), StatsRound::Opened::reviewer),
        round("a", 2, side(1, 1, 20'000), side(0.25, 1, 5'000, "pass"), StatsRound::Opened::person, true),
        round("c", 1, std::nullopt, std::nullopt, StatsRound::Opened::unknown, true),
    });
    // Run ids a, b and c give 3 runs from 4 rounds.
    EXPECT_EQ(figures.rounds, 4);
    EXPECT_EQ(figures.runs, 3);
    // Spend is 1.5 + 0.5 + 0.25 + 1 + 0.25 and turns are 3 + 1 + 2 + 1 + 1, both sides counted.
    EXPECT_DOUBLE_EQ(figures.spend, 3.5);
    EXPECT_EQ(figures.turns, 8);
    // Agent time is in seconds: 30 + 10 + 90 + 20 + 5 thousand ms gives 155.
    EXPECT_DOUBLE_EQ(figures.agentTime, 155);
    EXPECT_DOUBLE_EQ(figures.builderTime, 50);
    // Only a1 and a2 have a builder: 30 + 20 s over 2 rounds.
    EXPECT_EQ(figures.builderRounds, 2);
    EXPECT_DOUBLE_EQ(figures.reviewTime, 105);
    // Review time is 10 + 90 + 5 s over the 3 reviewed rounds.
    EXPECT_EQ(figures.reviewedRounds, 3);
    // The first rounds of a and b are reviewed, but only a's passes, because the verdict "Pass"
    // does not match "pass".
    EXPECT_EQ(figures.firstReviews, 2);
    EXPECT_EQ(figures.firstPasses, 1);
    // a2 and c carry the handoff flag.
    EXPECT_EQ(figures.handoffs, 2);
    EXPECT_EQ(figures.sentBack(), 2);
    // 0.5 is 2 sent back out of 4 rounds.
    EXPECT_EQ(figures.sendBackRate(), 0.5);
    // 1 pass out of 2 first reviews.
    EXPECT_EQ(figures.firstPassRate(), 0.5);
    // 50 s over 2 builds and 105 s over 3 reviews.
    EXPECT_EQ(figures.averageBuild(), 25);
    EXPECT_EQ(figures.averageReview(), 35);

    Figures oneMinute;
    oneMinute.spend = 2;
    oneMinute.agentTime = 59;
    // Under 60 s of agent time there is no hourly cost; at exactly 60 s, 2 of spend per sixtieth
    // of an hour gives 120.
    EXPECT_EQ(oneMinute.costPerAgentHour(), std::nullopt);
    oneMinute.agentTime = 60;
    EXPECT_EQ(oneMinute.costPerAgentHour(), 120);
}

TEST(TollgraveStatsTrend, ComparesTheRelativeChangeWithTheTolerance) {
    struct Case {
        std::optional<double> current, previous;
        double tolerance;
        std::optional<Trend> expected;
    };
    // 1.04 against 1.0 is a 4% rise, inside 5%, so flat. 5 against 4 is exactly 25% and already
    // counts as up. Any rise from 0 is up. A rise from -1 to 2 is also up. A missing value on
    // either side gives no trend.
    const Case cases[] = {
        {0, 0, 0.05, Trend::flat},   {0.01, 0, 0.05, Trend::up},  {1.04, 1.0, 0.05, Trend::flat},
        {0.9, 1.0, 0.05, Trend::down}, {5, 4, 0.25, Trend::up},   {4.5, 4, 0.25, Trend::flat},
        {2, -1, 0.05, Trend::up},    {std::nullopt, 1, 0.05, std::nullopt}, {1, std::nullopt, 0.05, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trend(c.current, c.previous, c.tolerance), c.expected)
            << c.current.value_or(-99) << " vs " << c.previous.value_or(-99);
}
