/*
 * Checks the pure rules behind reviewing an agent run: when progress is polled, which tab a status
 * opens on, how milliseconds read as a short duration, what each status allows, and how phase
 * durations, progress lines, gate order, the event feed and the latest review are derived. Each
 * test feeds fixed inputs, mostly from case tables, into free functions of `AgentRunReview` and
 * `ProgressPolling`, with the case's name or raw status streamed into any failure. Two tests first
 * decode JSON from `RunSamples` and then edit the decoded value step by step, so later
 * expectations depend on the edits above them.
 */
#include "PennoakCore/AgentRunReview.h"
#include "PennoakCore/ProgressPolling.h"

#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;
using std::chrono::milliseconds;

// A progress page with only its phase set, so a case can vary the phase and nothing else.
RunProgress pageAt(std::optional<PhaseKey> phase) {
    RunProgress page;
    page.phase = phase;
    return page;
}

// With the view visible and the agent at work, polling stops only for the settled phases ready and
// needsPerson; no page, no phase, the unknown phase and ci keep it going, while a hidden view,
// awaitingReview or an unknown status stop it whatever the page says.
TEST(ProgressPolling, OnlyWhileShownWithTheAgentAndUnsettled) {
    using ProgressPolling::shouldPoll;
    struct Case {
        const char* name;
        RunStatus status;
        std::optional<RunProgress> page;
        bool visible;
        bool poll;
    };
    const Case cases[] = {
        {"no page", RunStatus::building, std::nullopt, true, true},
        {"no phase", RunStatus::building, pageAt(std::nullopt), true, true},
        {"unknown phase", RunStatus::building, pageAt(PhaseKey::unknown), true, true},
        {"ci", RunStatus::reviewing, pageAt(PhaseKey::ci), true, true},
        {"ready", RunStatus::building, pageAt(PhaseKey::ready), true, false},
        {"needs a person", RunStatus::queued, pageAt(PhaseKey::needsPerson), true, false},
        {"hidden", RunStatus::building, std::nullopt, false, false},
        {"awaiting review", RunStatus::awaitingReview, pageAt(PhaseKey::ci), true, false},
        {"unknown status", RunStatus::unknown, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shouldPoll(c.status, c.page, c.visible), c.poll) << c.name;
        // The overload without a page must agree with `visible && isInFlight(status)` for every
        // case's status, so it never looks at a phase.
        EXPECT_EQ(shouldPoll(c.status, c.visible), c.visible && isInFlight(c.status)) << c.name;
    }
    EXPECT_EQ(ProgressPolling::interval, std::chrono::seconds(10));
}

TEST(AgentRunReview, TabsAndDurations) {
    for (auto status : allRunStatuses)
        EXPECT_EQ(defaultTab(status), isInFlight(status) ? Tab::run : Tab::overview) << rawValue(status);
    EXPECT_EQ(word(allTabs.front()), "overview");
    EXPECT_EQ(word(allTabs.back()), "run");

    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Under a minute the seconds are cut down (59 999 ms reads "59s", a negative value "0s"); from
    // a minute on, minutes are rounded to the nearest: 89 999 ms is 1.49 min, so "1m", and 90 000
    // is "2m". 3 570 000 ms is 59.5 min, which rounds to 60 and so reads "1h 0m"; 7 530 000 ms is
    // 125.5 min, so 126, which reads "2h 6m".
    const Case cases[] = {{-5, "0s"},           {999, "0s"},         {59'999, "59s"},    {60'000, "1m"},
                          {89'999, "1m"},       {90'000, "2m"},      {3'569'999, "59m"}, {3'570'000, "1h 0m"},
                          {3'600'000, "1h 0m"}, {7'530'000, "2h 6m"}};
    for (const auto& c : cases) EXPECT_EQ(duration(c.ms), c.text) << c.ms;
}

TEST(AgentRunReview, PermissionsByStatus) {
    struct Case {
        RunStatus status;
        bool act, cancel, comment;
    };
    // Cancelling is allowed from queued through awaitingReview, acting only in awaitingReview, and
    // commenting in those and in approved; merged, failed, cancelled and unknown allow nothing.
    const Case cases[] = {
        {RunStatus::queued, false, true, true},    {RunStatus::building, false, true, true},
        {RunStatus::reviewing, false, true, true}, {RunStatus::awaitingReview, true, true, true},
        {RunStatus::approved, false, false, true}, {RunStatus::merged, false, false, false},
        {RunStatus::failed, false, false, false},  {RunStatus::cancelled, false, false, false},
        {RunStatus::unknown, false, false, false},
    };
    // One row per status: a status added to `allRunStatuses` without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(std::size(cases), allRunStatuses.size());
    for (const auto& c : cases) {
        EXPECT_EQ(canAct(c.status), c.act) << rawValue(c.status);
        EXPECT_EQ(canCancel(c.status), c.cancel) << rawValue(c.status);
        EXPECT_EQ(canComment(c.status), c.comment) << rawValue(c.status);
    }
}

TEST(AgentRunReview, PhaseDurations) {
    Date start{milliseconds(100'000)};
    struct Case {
        const char* name;
        std::optional<Date> startedAt;
        std::optional<Date> endedAt;
        PhaseState state;
        Date now;
        std::optional<std::string> text;
    };
    // A duration needs a start, and an end unless the phase is active; an end before the start
    // gives none, and so does an active phase under a whole second. An ended phase is measured to
    // its end, not to `now`: 125 000 ms reads "2m" although `now` equals the start.
    const Case cases[] = {
        {"ended, no start", std::nullopt, start, PhaseState::done, start, std::nullopt},
        {"active, 999 ms", start, std::nullopt, PhaseState::active, start + milliseconds(999), std::nullopt},
        {"active, 1000 ms", start, std::nullopt, PhaseState::active, start + milliseconds(1000), "1s"},
        {"done without end", start, std::nullopt, PhaseState::done, start + milliseconds(5000), std::nullopt},
        {"pending without end", start, std::nullopt, PhaseState::pending, start + milliseconds(5000), std::nullopt},
        {"ended before it started", start, start - milliseconds(5000), PhaseState::done, start, std::nullopt},
        {"ended", start, start + milliseconds(125'000), PhaseState::done, start, "2m"},
    };
    for (const auto& c : cases) {
        auto phase = RunProgress::Phase::make(PhaseKey::building, std::nullopt, c.state, c.startedAt, c.endedAt);
        EXPECT_EQ(phaseDuration(phase, c.now), c.text) << c.name;
    }
}

TEST(AgentRunReview, ProgressLinesGatesAndFeed) {
    auto summary = Json::decode<RunSummary>(RunSamples::bareSummary());
    summary.status = RunStatus::reviewing;
    // The raw phase becomes its title ("needs_person" reads "Needs a person") and an empty `now`
    // text becomes an absent second part.
    summary.progress = RunSummary::ProgressLine{"needs_person", "", Date{}};
    EXPECT_EQ(progressLine(summary), (ProgressLine{"Needs a person", std::nullopt}));
    summary.progress->phase = "code_review";
    summary.progress->now = "Reading a.c";
    EXPECT_EQ(progressLine(summary), (ProgressLine{"Code Review", "Reading a.c"}));
    summary.progress->phase.reset();
    EXPECT_EQ(progressLine(summary), std::nullopt);
    summary.progress->phase = "ci";
    // With a phase set, the approved status still gives no line.
    summary.status = RunStatus::approved;
    EXPECT_EQ(progressLine(summary), std::nullopt);

    auto gate = [](const char* name, GateResult result) {
        return RunProgress::Gate{name, std::nullopt, result, std::nullopt, Date{}};
    };
    // Running gates come first in their given order (B, D), then the others in theirs (A, C, E),
    // so the order reads "BDACE".
    auto ordered = liveGates({gate("A", GateResult::pass), gate("B", GateResult::running), gate("C", GateResult::fail),
                              gate("D", GateResult::running), gate("E", GateResult::unknown)});
    std::string names;
    for (const auto& g : ordered) names += g.name;
    EXPECT_EQ(names, "BDACE");

    std::vector<RunProgress::Event> events;
    for (int seq = 1; seq <= 5; ++seq) events.push_back({seq, 1, Date{}, "log", "e"});
    auto seqs = [](const std::vector<RunProgress::Event>& list) {
        std::vector<std::int64_t> out;
        for (const auto& e : list) out.push_back(e.seq);
        return out;
    };
    // The feed is the newest events first, at most the count asked for: 3 of 5 gives seqs 5, 4, 3,
    // a count of 0 gives none, and 10 gives all five.
    EXPECT_EQ(seqs(feed(events, 3)), (std::vector<std::int64_t>{5, 4, 3}));
    EXPECT_TRUE(feed(events, 0).empty());
    EXPECT_EQ(seqs(feed(events, 10)), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

TEST(AgentRunReview, LatestReviewIsTheLastRoundWithOne) {
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    EXPECT_EQ(latestReview(detail)->round, 1);
    // The copy keeps everything of round 1 except its number and its reviewer.
    auto later = detail.rounds[0];
    later.round = 2;
    later.reviewer.reset();
    detail.rounds.push_back(later);
    // The round without a reviewer is passed over, so round 1 still counts; once no round has a
    // reviewer there is no latest review.
    EXPECT_EQ(latestReview(detail)->round, 1);
    detail.rounds[0].reviewer.reset();
    EXPECT_EQ(latestReview(detail), std::nullopt);
}

}
