/*
 * Checks summarize, which takes a RunStatsWindow of rounds and incidents, run summaries, the
 * current and previous intervals, a bucket unit, a Calendar, account labels and busy intervals,
 * and builds a Summary. The Summary holds figures, buckets, outcome counts, the last merged runs,
 * account spend, label shares and calendar time. A Fixture fixes a UTC calendar, today up to 14:30
 * and the same span yesterday, with hourly buckets. The tests cover half-open counting, when the
 * previous period is compared, which runs count as outcomes, and how spend and labels are grouped.
 */
#include "PennoakCore/Runs/TollgraveStats.h"
#include "Tests/PennoakCore/ModelSamples.h"
#include "Tests/PennoakCore/Runs/MadeRuns.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using namespace Pennoak::TollgraveStats;
using namespace std::chrono_literals;

namespace {

using ModelSamples::at;

// A single round numbered 1 that starts and ends at when, with a builder side costing cost over 1
// turn and 1000 ms, no reviewer and no handoff; the account is what the spend grouping keys on.
StatsRound roundAt(std::string runId, Date when, std::optional<std::string> account = std::nullopt, double cost = 1) {
    return {std::move(runId), 1, when, when, StatsRound::Opened::escalated, std::move(account),
            StatsSide{cost, 1, 1000}, std::nullopt, false};
}

RunSummary run(std::string id, RunStatus status, std::optional<Date> finishedAt, Date updatedAt,
               std::optional<std::vector<std::string>> labels = std::nullopt) {
    // Starts from a made run of that id and status, then sets only its finish time, last update
    // and labels.
    auto made = MadeRuns::run(std::move(id), status);
    made.finishedAt = finishedAt;
    made.updatedAt = updatedAt;
    made.labels = std::move(labels);
    return made;
}

struct Fixture {
    Calendar calendar{*ModelSamples::calendarIn("UTC")};
    DateInterval today = DateInterval::between(at("2026-03-05T00:00:00Z"), at("2026-03-05T14:30:00Z"));
    DateInterval yesterday = DateInterval::between(at("2026-03-04T00:00:00Z"), at("2026-03-04T14:30:00Z"));

    // Every call uses the fixture's intervals, calendar and hourly buckets; a test supplies only
    // the window, runs, account labels and busy spans.
    Summary of(const RunStatsWindow& window, const std::vector<RunSummary>& runs = {},
               const std::map<std::string, std::string>& labels = {}, const std::vector<DateInterval>& busy = {}) {
        return summarize(window, runs, today, yesterday, BucketUnit::hour, calendar, labels, busy);
    }
};

}

TEST(TollgraveSummary, CountsRoundsInHalfOpenSpansAndComparesOnlyACoveredPrevious) {
    Fixture f;
    RunStatsWindow window{f.yesterday.start, f.today.end(),
                          {roundAt("a", f.today.start, std::nullopt, 3.2), roundAt("b", f.today.end()),
                           roundAt("c", at("2026-03-05T13:59:59Z"))},
                          {{StatsIncident::Kind::failed, f.today.start, "a", "web", "WEB-1", "boom"},
                           {StatsIncident::Kind::failed, f.today.end(), "b", "web", "WEB-2", "late"}}};
    auto summary = f.of(window);
    // The rounds at today's start and at 13:59:59 count, but not the one at 14:30, the interval's
    // end. The same half-open rule drops the second incident.
    EXPECT_EQ(summary.figures.rounds, 2);
    EXPECT_EQ(summary.incidents.size(), 1u);
    // Hourly buckets from 00:00 up to the 14:00 one, which holds the last half hour, make 15.
    ASSERT_EQ(summary.buckets.size(), 15u);
    EXPECT_EQ(summary.buckets.front().start, f.today.start);
    EXPECT_EQ(summary.buckets.back().start, at("2026-03-05T14:00:00Z"));
    EXPECT_EQ(summary.buckets[0].figures.rounds, 1);
    EXPECT_EQ(summary.buckets[13].figures.rounds, 1);
    EXPECT_EQ(summary.buckets[14].figures.rounds, 0);  // the round at the end is no period round
    // The window reaches back to yesterday's start, so the previous period is covered and has
    // figures, just empty ones.
    EXPECT_EQ(summary.previous, Figures{});
    // 3.2 of spend against 0 reads as up, while cost per run needs runs on both sides and stays
    // empty.
    EXPECT_EQ(summary.spendTrend(), Trend::up);
    EXPECT_EQ(summary.trend(&Figures::costPerRun), std::nullopt);

    // Starting one second later, the window no longer covers the previous period, so there is
    // nothing to compare.
    window.since = f.yesterday.start + 1s;
    summary = f.of(window);
    EXPECT_EQ(summary.previous, std::nullopt);
    EXPECT_EQ(summary.spendTrend(), std::nullopt);
    EXPECT_EQ(summary.trend(&Figures::sendBackRate), std::nullopt);

    auto now = at("2026-03-15T14:30:00Z");
    // Seven days ending at 14:30 with day buckets: the first bucket starts at midnight of the
    // first day, so two partial days and six whole ones make 8.
    auto week = summarize({}, {}, DateInterval::between(now - 604'800s, now), std::nullopt, BucketUnit::day, f.calendar,
                          {}, {});
    ASSERT_EQ(week.buckets.size(), 8u);
    EXPECT_EQ(week.buckets.front().start, at("2026-03-08T00:00:00Z"));
}

TEST(TollgraveSummary, OutcomesAndLastMergedFollowWhenRunsEnded) {
    Fixture f;
    auto t = [&](int hour) { return f.today.start + std::chrono::hours(hour); };
    std::vector<RunSummary> runs{
        run("approved", RunStatus::approved, t(2), t(2)),
        run("m1", RunStatus::merged, t(3), t(3)),
        run("m2", RunStatus::merged, std::nullopt, t(5)),
        run("m3", RunStatus::merged, t(3), t(3)),
        run("f", RunStatus::failed, t(1), t(1)),
        run("x", RunStatus::cancelled, t(1), t(1)),
        run("old", RunStatus::merged, f.yesterday.start, t(4)),
        run("odd", RunStatus::unknown, t(1), t(1)),
    };
    auto summary = f.of({}, runs);
    // old finished at yesterday's start, outside today, so it is not counted even though its last
    // update is today. The approved and unknown runs count as no outcome.
    EXPECT_EQ(summary.merged, 3);
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.cancelled, 1);
    std::vector<std::string> ids;
    for (const auto& merged : summary.lastMerged) ids.push_back(merged.id);
    // m2 has no finish time and is placed by its 05:00 update, ahead of m1 and m3. Those two tie
    // at 03:00 and keep their listed order.
    EXPECT_EQ(ids, (std::vector<std::string>{"m2", "m1", "m3"}));
    EXPECT_EQ(summary.labelledRuns, 6);  // the finished runs; the approved one has no round today
}

TEST(TollgraveSummary, AccountsLabelsAndCalendarTime) {
    Fixture f;
    auto t = f.today.start + 1h;
    RunStatsWindow window{f.yesterday.start, f.today.end(),
                          {roundAt("r1", t, "b", 2), roundAt("r2", t, "a", 2), roundAt("r3", t, "big", 5),
                           roundAt("r4", t, std::nullopt, 1), roundAt("r4", t, std::nullopt, 0.5)},
                          {}};
    auto summary = f.of(window, {run("r1", RunStatus::building, std::nullopt, t),
                                 run("r2", RunStatus::building, std::nullopt, t, std::vector<std::string>{}),
                                 run("r3", RunStatus::building, std::nullopt, t),
                                 run("r4", RunStatus::building, std::nullopt, t, std::vector<std::string>{"ui"}),
                                 run("idle", RunStatus::building, std::nullopt, t, std::vector<std::string>{"ui"})},
                        {{"a", "Alpha"}, {"b", "Zed"}});
    // Highest spend comes first; a and b tie at 2, with Alpha before Zed; big has no label, so its
    // id shows; the two rounds without an account gather under the dash key as No account with
    // 1.5.
    std::vector<AccountSpend> accounts{{"big", "big", 5, 1}, {"a", "Alpha", 2, 1}, {"b", "Zed", 2, 1},
                                       {"\u2014", "No account", 1.5, 2}};
    EXPECT_EQ(summary.accounts, accounts);
    // Only runs with rounds in the window count, so idle's ui label is left out. r1 and r3 have no
    // labels and r2 has an empty list, and all three count as unlabelled.
    EXPECT_EQ(summary.labels, (std::vector<LabelShare>{{"ui", 1}, {std::nullopt, 3}}));
    EXPECT_EQ(summary.labelledRuns, 4);
    // An entry in the labels map for the no-account key replaces its default name.
    EXPECT_EQ(f.of(window, {}, {{"\u2014", "Shared"}}).accounts.back().label, "Shared");

    auto span = [&](const char* start, const char* end) { return DateInterval::between(at(start), at(end)); };
    struct Case {
        std::vector<DateInterval> busy;
        double seconds;
    };
    // Overlapping busy spans are counted once, and every span is clipped to today: 10-11 with
    // 10:30-12, or with 11-12, gives two hours. A span starting at 14:30 gives nothing, and one
    // from 23:00 yesterday counts only its hour after midnight.
    const Case cases[] = {
        {{span("2026-03-05T10:00:00Z", "2026-03-05T11:00:00Z"), span("2026-03-05T10:30:00Z", "2026-03-05T12:00:00Z")}, 7200},
        {{span("2026-03-05T10:00:00Z", "2026-03-05T11:00:00Z"), span("2026-03-05T11:00:00Z", "2026-03-05T12:00:00Z")}, 7200},
        {{span("2026-03-05T14:30:00Z", "2026-03-05T16:00:00Z")}, 0},
        {{span("2026-03-04T23:00:00Z", "2026-03-05T01:00:00Z")}, 3600},
    };
    for (const auto& c : cases) EXPECT_EQ(f.of({}, {}, {}, c.busy).calendarTime, c.seconds);
}
