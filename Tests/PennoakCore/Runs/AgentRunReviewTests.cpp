/*
 * Checks the review screen's pure rules for an agent run: when to poll for progress, which tabs to
 * show and which to open first, and what each status permits. It also covers how durations,
 * progress lines, gates and the event feed read, and how approval, merging, sending back,
 * reviewers and decision answers are worded and shaped. Inputs come either from sample JSON
 * decoded from RunSamples or from RunDetail and RunSummary fields set directly. Each test compares
 * a helper's result with a table of expected values, and every case is named so a failure points
 * at it.
 */
#include "PennoakCore/Runs/AgentRunReview.h"
#include "PennoakCore/Runs/ProgressPolling.h"

#include "RunSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;
using std::chrono::milliseconds;

// A progress page carrying only a phase, the one page field these polling cases vary.
RunProgress pageAt(std::optional<PhaseKey> phase) {
    RunProgress page;
    page.phase = phase;
    return page;
}

TEST(ProgressPolling, OnlyWhileShownWithTheAgentAndUnsettled) {
    using ProgressPolling::shouldPoll;
    struct Case {
        const char* name;
        RunStatus status;
        std::optional<RunProgress> page;
        bool visible;
        bool poll;
    };
    // Polling needs the screen visible and an in-flight status, and a page then stops it only when
    // its phase is ready or needs a person. A missing page, a missing phase or an unknown phase
    // all keep polling. Awaiting review stops it even with a ci phase, because that status is not
    // in flight.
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
        // The overload without a page reduces to visibility and in-flight status alone.
        EXPECT_EQ(shouldPoll(c.status, c.visible), c.visible && isInFlight(c.status)) << c.name;
    }
    EXPECT_EQ(ProgressPolling::interval, std::chrono::seconds(10));
}

TEST(AgentRunReview, TabsAndDurations) {
    // In-flight runs open on the run tab, every other status on the overview.
    for (auto status : allRunStatuses)
        EXPECT_EQ(defaultTab(status), isInFlight(status) ? Tab::run : Tab::overview) << rawValue(status);
    EXPECT_EQ(rawValue(allTabs.front()), "overview");
    EXPECT_EQ(rawValue(allTabs.back()), "run");

    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Under a minute, seconds are truncated and negatives clamp to 0s; from a minute on, minutes
    // are rounded half up (89,999 ms is 1m, 90,000 is 2m). Rounding can reach an hour: 3,570,000
    // ms is 59.5 minutes, rounds to 60 and reads 1h 0m; 7,530,000 ms is 125.5 minutes, so 126, or
    // 2h 6m.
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
    // Only awaiting review allows acting; cancelling covers queued through awaiting review;
    // comments stay open through approved. Merged, failed, cancelled and unknown allow nothing.
    const Case cases[] = {
        {RunStatus::queued, false, true, true},    {RunStatus::building, false, true, true},
        {RunStatus::reviewing, false, true, true}, {RunStatus::awaitingReview, true, true, true},
        {RunStatus::approved, false, false, true}, {RunStatus::merged, false, false, false},
        {RunStatus::failed, false, false, false},  {RunStatus::cancelled, false, false, false},
        {RunStatus::unknown, false, false, false},
    };
    // Guards that the table covers every status, so adding a status fails here until its
    // permissions are listed.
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
    // A duration needs a start. An active phase is timed to now, a done phase only to its end, and
    // a pending phase not at all. An end before the start, or anything under a second, yields no
    // text.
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
    // The raw phase word is turned into a label: needs_person has its own wording, code_review
    // becomes Code Review, and an empty now text becomes no detail.
    summary.progress = RunSummary::ProgressLine{"needs_person", "", Date{}};
    EXPECT_EQ(progressLine(summary), (ProgressLine{"Needs a person", std::nullopt}));
    summary.progress->phase = "code_review";
    summary.progress->now = "Reading a.c";
    EXPECT_EQ(progressLine(summary), (ProgressLine{"Code Review", "Reading a.c"}));
    // No phase gives no line, and neither does a status out of flight such as approved, even with
    // a phase set.
    summary.progress->phase.reset();
    EXPECT_EQ(progressLine(summary), std::nullopt);
    summary.progress->phase = "ci";
    summary.status = RunStatus::approved;
    EXPECT_EQ(progressLine(summary), std::nullopt);

    auto gate = [](const char* name, GateResult result) {
        return RunProgress::Gate{name, std::nullopt, result, std::nullopt, Date{}};
    };
    // Running gates move to the front in their given order and the rest keep theirs, so A B C D E
    // becomes B D A C E.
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
    // feed returns the newest events first, at most the count given; zero gives none and a count
    // past the end gives all five.
    EXPECT_EQ(seqs(feed(events, 3)), (std::vector<std::int64_t>{5, 4, 3}));
    EXPECT_TRUE(feed(events, 0).empty());
    EXPECT_EQ(seqs(feed(events, 10)), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

TEST(AgentRunReview, LatestReviewIsTheLastRoundWithOne) {
    // The sample detail has a reviewed round 1. A later round with no reviewer doesn't replace it,
    // and with no reviewer anywhere there is no latest review.
    auto detail = Json::decode<RunDetail>(RunSamples::detail());
    EXPECT_EQ(latestReview(detail)->round, 1);
    auto later = detail.rounds[0];
    later.round = 2;
    later.reviewer.reset();
    detail.rounds.push_back(later);
    EXPECT_EQ(latestReview(detail)->round, 1);
    detail.rounds[0].reviewer.reset();
    EXPECT_EQ(latestReview(detail), std::nullopt);
}

}

namespace {

// Factory for a decision with a fixed question; an answered one gets a choice, an empty note, an
// answerer and a timestamp.
Decision decision(const char* id, bool answered) {
    Decision d{id, "Which cache?", ""};
    if (answered) d.answer = DecisionAnswer{"Redis", "", "Ada", Date{}};
    return d;
}

// The screenshots list is set only when shots are given, so an empty vector leaves the criterion
// with no list at all.
Package::Criterion criterion(const char* id, CriterionState state, std::vector<Package::Shot> shots = {}) {
    Package::Criterion c{id, "Logs in", state};
    if (!shots.empty()) c.screenshots = shots;
    return c;
}

RunPR pull(const char* repo, int number) {
    return RunPR{repo, *Url::parse("https://gh.example/" + std::string(repo) + "/pull/" + std::to_string(number)),
                 number};
}

TEST(AgentRunReview, TabsShowWhatTheRunHas) {
    auto names = [](const std::vector<Tab>& tabs) {
        std::string out;
        for (auto tab : tabs) out += std::string(rawValue(tab)) + " ";
        return out;
    };
    RunDetail detail;
    detail.summary.status = RunStatus::building;
    // A run with nothing else shows overview, tests, changes and run; awaiting review adds
    // feedback, which is still there for the merged run below.
    EXPECT_EQ(names(tabs(detail)), "overview tests changes run ");
    detail.summary.status = RunStatus::awaitingReview;
    EXPECT_EQ(names(tabs(detail)), "overview feedback tests changes run ");

    // A shot whose artifact the run lacks shows no screenshots tab; an empty video list no videos tab.
    detail.package = Package{};
    detail.package->criteria = {criterion("C1", CriterionState::met, {{"gone"}})};
    detail.decisions = {decision("d1", true)};
    EXPECT_EQ(names(tabs(detail)), "overview feedback decisions tests changes run ");
    // Once the artifact "gone" exists, the shot resolves and the screenshots tab appears, and a
    // non-empty video list adds videos, each in its fixed slot between feedback and decisions.
    detail.artifacts = {{"gone", "s.png", "image/png", 1, "/a"}};
    detail.package->videos = {{"v1", "Demo"}};
    detail.summary.status = RunStatus::merged;
    EXPECT_EQ(names(tabs(detail)), "overview feedback screenshots videos decisions tests changes run ");

    for (auto tab : allTabs) EXPECT_EQ(fromRawValue<Tab>(rawValue(tab)), tab);
    // Raw tab values are matched exactly, so a capitalised name is rejected.
    EXPECT_EQ(fromRawValue<Tab>("Tests"), std::nullopt);
    EXPECT_EQ(title(Tab::tests), "Tests & CI");
}

TEST(AgentRunReview, CriteriaPackageRoundAndDecisions) {
    auto counts = criteriaCounts({criterion("a", CriterionState::met), criterion("b", CriterionState::notMet),
                                  criterion("c", CriterionState::disputed), criterion("d", CriterionState::unknown),
                                  criterion("e", CriterionState::notMet)});
    // The expected counts hold one met, two not met, one disputed and five in all, so the unknown
    // criterion counts only toward the total.
    EXPECT_EQ(counts, (CriteriaCounts{1, 2, 1, 5}));

    RunDetail detail;
    detail.summary.round = 3;
    detail.packageRound = 2;
    EXPECT_FALSE(packageIsFromEarlierRound(detail));  // no package on show
    detail.package = Package{};
    // With a package shown, it is earlier only while its round is below the run's round; a missing
    // package round is never treated as earlier.
    EXPECT_TRUE(packageIsFromEarlierRound(detail));
    detail.packageRound = 3;
    EXPECT_FALSE(packageIsFromEarlierRound(detail));
    detail.packageRound.reset();
    EXPECT_FALSE(packageIsFromEarlierRound(detail));

    struct Case {
        std::vector<Decision> decisions;
        std::optional<std::string> line;
    };
    // Wording: nothing for no decisions, a singular phrase when the only decision is answered, a
    // "k of n open" count as soon as any is open, and an "all answered" phrase when none is.
    const Case cases[] = {
        {{}, std::nullopt},
        {{decision("a", true)}, "1 decision, answered"},
        {{decision("a", false), decision("b", false), decision("c", false)}, "3 of 3 open"},
        {{decision("a", true), decision("b", false), decision("c", true)}, "1 of 3 open"},
        {{decision("a", true), decision("b", true)}, "2 decisions, all answered"},
    };
    for (const auto& c : cases) {
        detail.decisions = c.decisions;
        EXPECT_EQ(decisionsLine(detail), c.line) << c.decisions.size();
    }
    detail.decisions = {decision("a", true), decision("b", false), decision("c", true)};
    // Both filters keep the decisions' original order.
    ASSERT_EQ(openDecisions(detail).size(), 1u);
    EXPECT_EQ(openDecisions(detail)[0].id, "b");
    ASSERT_EQ(answeredDecisions(detail).size(), 2u);
    EXPECT_EQ(answeredDecisions(detail)[1].id, "c");
}

RunSummary runAt(RunStatus status, std::optional<std::string> outcome = std::nullopt) {
    RunSummary run;
    run.status = status;
    run.outcome = outcome;
    return run;
}

TEST(AgentRunReview, ApproveButton) {
    struct Case {
        RunStatus status;
        std::optional<std::string> outcome;
        bool approve;
        const char* label;
    };
    // Approval needs awaiting review and an outcome other than needs_person; gave_up still allows
    // it. The label follows a merge_failed outcome alone, even on a failed run that cannot be
    // approved.
    const Case cases[] = {
        {RunStatus::awaitingReview, std::nullopt, true, "Approve and merge"},
        {RunStatus::awaitingReview, "merge_failed", true, "Try the merge again"},
        {RunStatus::awaitingReview, "needs_person", false, "Approve and merge"},
        {RunStatus::awaitingReview, "gave_up", true, "Approve and merge"},
        {RunStatus::building, std::nullopt, false, "Approve and merge"},
        {RunStatus::failed, "merge_failed", false, "Try the merge again"},
    };
    for (const auto& c : cases) {
        auto run = runAt(c.status, c.outcome);
        EXPECT_EQ(canApprove(run), c.approve) << rawValue(c.status) << " " << c.outcome.value_or("-");
        EXPECT_EQ(approveLabel(run), c.label) << rawValue(c.status) << " " << c.outcome.value_or("-");
    }
}

TEST(AgentRunReview, MergeStandingAndItsLines) {
    const std::string free = "Tollgrave will merge it when a runner is free.";
    const std::string now = "Tollgrave is merging it now.";
    struct Case {
        const char* name;
        RunSummary run;
        std::optional<MergeStanding> standing;
        std::optional<std::string> approval, merge;
    };
    auto with = [](RunSummary run, auto change) {
        change(run);
        return run;
    };
    auto merge = [](bool merging) {
        return [merging](RunSummary& run) { run.merge = RunSummary::MergeRequest{Date{}, merging}; };
    };
    auto pulls = [](int count) {
        return [count](RunSummary& run) {
            run.prs = std::vector<RunPR>{};
            for (int n = 1; n <= count; ++n) run.prs->push_back(pull("o/a", n));
        };
    };
    // Standing comes from status, outcome and merge request. merge_failed is failed. Approved
    // without a merge request means merged by hand, and with one it is waiting or merging by its
    // flag. Merged status is merged, and awaiting review and cancelled have none. The approval
    // line appends the waiting or merging sentence, which is also the merge line. The by-hand line
    // turns plural only for two or more pull requests.
    const Case cases[] = {
        {"awaiting", runAt(RunStatus::awaitingReview), std::nullopt, std::nullopt, std::nullopt},
        {"merge failed", runAt(RunStatus::awaitingReview, "merge_failed"), MergeStanding::failed,
         "Approved, but Tollgrave couldn't merge it. Try the merge again once it is fixed, or send it back to the "
         "builder.",
         std::nullopt},
        {"by hand, no pull", runAt(RunStatus::approved), MergeStanding::byHand,
         "Approved. Its pull request is merged on GitHub.", std::nullopt},
        {"by hand, one pull", with(runAt(RunStatus::approved), pulls(1)), MergeStanding::byHand,
         "Approved. Its pull request is merged on GitHub.", std::nullopt},
        {"by hand, two pulls", with(runAt(RunStatus::approved), pulls(2)), MergeStanding::byHand,
         "Approved. Its pull requests are merged on GitHub.", std::nullopt},
        {"waiting", with(runAt(RunStatus::approved), merge(false)), MergeStanding::waiting, "Approved. " + free, free},
        {"merging", with(runAt(RunStatus::approved), merge(true)), MergeStanding::merging, "Approved. " + now, now},
        {"merged", with(runAt(RunStatus::merged), merge(true)), MergeStanding::merged, std::nullopt, std::nullopt},
        {"cancelled", with(runAt(RunStatus::cancelled), merge(true)), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mergeStanding(c.run), c.standing) << c.name;
        EXPECT_EQ(approvalLine(c.run), c.approval) << c.name;
        EXPECT_EQ(mergeLine(c.run), c.merge) << c.name;
    }

    // A single `pr` without `prs` still counts as one pull request.
    auto single = runAt(RunStatus::approved);
    single.pr = RunSummary::PullRequest{*Url::parse("https://gh.example/o/a/pull/1"), "o/a", 1};
    EXPECT_EQ(approvalLine(single), "Approved. Its pull request is merged on GitHub.");
}

TEST(AgentRunReview, SendBack) {
    struct Case {
        const char* name;
        bool allowed, noteRequired;
        std::optional<std::string> reason;
        const char* note;
        std::size_t answers, comments;
        bool can;
        std::optional<std::string> blocker;
        const char* contents;
    };
    // The note is trimmed before it counts, so whitespace alone is blank. When the run can't be
    // sent back, the blocker is the server's reason if one is given, else a fixed sentence. When a
    // note is required, a blank note blocks even with two answer entries present. The contents
    // line lists your note, then answers, then comments, singular for one, or "Nothing yet" when
    // all are empty.
    const Case cases[] = {
        {"free, blank", true, false, std::nullopt, " \n", 0, 0, true, std::nullopt, "Nothing yet"},
        {"note needed, blank", true, true, std::nullopt, "\t\n ", 2, 1, false,
         "Write what to change, or answer a decision.", "2 answers, 1 comment"},
        {"note needed, written", true, true, std::nullopt, " Use Redis\n", 1, 2, true, std::nullopt,
         "your note, 1 answer, 2 comments"},
        {"not allowed", false, false, std::nullopt, "Fix it", 0, 0, false, "Only a run awaiting you can be sent back.",
         "your note"},
        {"not allowed, reason", false, true, "The run is merging.", "", 0, 3, false, "The run is merging.",
         "3 comments"},
    };
    for (const auto& c : cases) {
        RunDetail detail;
        detail.sendBack.allowed = c.allowed;
        detail.sendBack.noteRequired = c.noteRequired;
        detail.sendBack.reason = c.reason;
        detail.sendBack.decisions.resize(c.answers);
        detail.sendBack.comments.resize(c.comments);
        EXPECT_EQ(canSendBack(detail, c.note), c.can) << c.name;
        EXPECT_EQ(sendBackBlocker(detail, c.note), c.blocker) << c.name;
        EXPECT_EQ(sendBackContents(detail, c.note), c.contents) << c.name;
    }
}

TEST(AgentRunReview, ReviewersAndAnswers) {
    std::vector<Person> people{{"u1", "Ada"}, {"u2", "Bo"}, {"u3", "Cy"}};
    // One or two reviewers are named; from three on, the first is named and the rest counted.
    EXPECT_EQ(reviewersLine({}), std::nullopt);
    EXPECT_EQ(reviewersLine({people[0]}), "Ada");
    EXPECT_EQ(reviewersLine({people[0], people[1]}), "Ada and Bo");
    EXPECT_EQ(reviewersLine(people), "Ada and 2 others");

    using Ids = std::vector<std::string>;
    // toggling removes every occurrence of an id already present and otherwise appends it,
    // returning the ids in order.
    EXPECT_EQ(toggling("u2", people), (Ids{"u1", "u3"}));
    EXPECT_EQ(toggling("u4", people), (Ids{"u1", "u2", "u3", "u4"}));
    EXPECT_EQ(toggling("u1", {}), Ids{"u1"});
    EXPECT_EQ(toggling("u1", {people[0], people[1], people[0]}), Ids{"u2"});  // every occurrence goes

    // The note is trimmed and kept only beside a chosen option; with no choice, the trimmed note
    // becomes the answer itself, and a blank note with no choice gives no payload.
    EXPECT_EQ(answerPayload("Redis", " \n"), (AnswerPayload{"Redis", ""}));
    EXPECT_EQ(answerPayload("Redis", " because\n"), (AnswerPayload{"Redis", "because"}));
    EXPECT_EQ(answerPayload("", " mine \n"), (AnswerPayload{"mine", ""}));
    EXPECT_EQ(answerPayload(std::nullopt, "mine"), (AnswerPayload{"mine", ""}));
    EXPECT_EQ(answerPayload("", "   "), std::nullopt);
}

}
