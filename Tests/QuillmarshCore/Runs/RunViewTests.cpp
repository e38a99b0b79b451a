/*
 * Checks how RunView::make turns a run into a view. Its inputs are the run's phase, criteria and
 * risks, a GitHub lookup, a last known pull request and local counts. Its outputs are a status,
 * reasons in a fixed order and merge warnings. The helpers build pull requests, reported pull
 * entries and criteria, and `view` fills in the arguments most tests leave empty. A table walks
 * the status decision case by case, and the later tests cover reason payloads, falling back when
 * GitHub was not reached, the view with no run, where CI comes from, and how logs, criteria and
 * steps are ordered.
 */
#include "QuillmarshCore/Runs/RunView.h"

#include <gtest/gtest.h>

namespace {

using ViewRun = RunView::Run;  // not `Run`, which a test fixture has
using Phase = ViewRun::Phase;
using Status = RunView::Status;
using Reason = RunView::Reason;
using Kind = Reason::Kind;
using Check = PullRequest::Check;
using Criterion = Pennoak::ItemRun::Criterion;
using Entry = Pennoak::ItemRun::PullRequest;
using Pennoak::CriterionState;

// Builds pull request number 7 with one check named "unit" for each result given. The default is
// one passing check; an empty list gives a pull with no checks at all, which the table expects to
// read as ciNotStarted.
PullRequest pr(PullRequest::State state, std::vector<Check::Result> checks = {Check::Result::pass}) {
    PullRequest out{.number = 7, .title = "Fix", .url = *Url::parse("https://github.com/o/web/pull/7"), .state = state};
    for (auto result : checks) out.checks.push_back({.name = "unit", .result = result});
    return out;
}

// Wraps a pull request as the Found alternative of a lookup, the form in which `view` and the
// fallback test hand GitHub's answer to make.
PullRequestStatus found(PullRequest pullRequest) { return {PullRequestStatus::Found{std::move(pullRequest)}}; }

// A pull entry as the run itself reported it. No state leaves the entry's state empty; a word goes
// through Entry::State::of. The table expects pullRequestStateUnknown both for an empty state and
// for the word "reopened".
Entry stateEntry(std::string url, std::optional<std::string> state) {
    std::optional<Entry::State> word;
    if (state) word = Entry::State::of(*state);
    return {.url = std::move(url), .state = word};
}

// Every criterion is on the same log. Only the state and the task vary, and the task matters only
// where a test checks the order of criteria.
Criterion criterion(CriterionState state, std::string task = "Logs in") {
    return {.log = "KEP-1", .task = std::move(task), .state = state};
}

// Keeps only each reason's kind, so expectations check the order and count of reasons without
// their payloads.
std::vector<Kind> kinds(const std::vector<Reason>& reasons) {
    std::vector<Kind> out;
    for (const auto& reason : reasons) out.push_back(reason.kind);
    return out;
}

// Calls make with no target, empty local counts and no last known pull. A given pull becomes a
// Found lookup; with none the lookup is absent altogether, not the None alternative.
RunView view(const ViewRun& run, std::optional<PullRequest> github = std::nullopt, bool runIsStale = false) {
    std::optional<PullRequestStatus> lookup;
    if (github) lookup = found(*github);
    return RunView::make(run, std::nullopt, {}, lookup, std::nullopt, runIsStale);
}

// The leading number in each case name groups rows by the rule they exercise. Each row fixes the
// status and the exact reason kinds in order, and the loop also checks canMerge.
TEST(RunViewMake, StatusDecision) {
    using S = PullRequest::State;
    using R = Check::Result;
    // A URL other than pr()'s, for pull entries the run reported besides GitHub's pull. In the
    // case "2 not while another pull is open", a draft entry at this URL keeps a merged GitHub
    // pull from making a working run merged.
    const std::string other = "https://github.com/o/web/pull/1";
    // One row holds the run, GitHub's pull or none if it was not reached, whether the run is
    // stale, and the expected status and reason kinds.
    struct Case {
        std::string name;
        ViewRun run;
        std::optional<PullRequest> github;
        bool runIsStale;
        Status status;
        std::vector<Kind> reasons;
    };
    const Case cases[] = {
        {"1 run merged", {.phase = Phase::merged}, pr(S::open), false, Status::merged, {}},
        {"2 first pull merged while working", {.phase = Phase::working}, pr(S::merged), false, Status::merged, {}},
        {"2 first pull merged, run dropped", {.phase = Phase::dropped}, pr(S::merged), false, Status::dropped, {}},
        {"2 not while another pull is open",
         {.phase = Phase::working, .pullRequests = {stateEntry(other, "draft")}},
         pr(S::merged),
         false,
         Status::working,
         {}},
        {"3 working", {.phase = Phase::working}, pr(S::open), false, Status::working, {}},
        {"4 waiting", {.phase = Phase::waitingOnPerson}, pr(S::open), false, Status::waitingOnYou, {}},
        {"5 closed", {.phase = Phase::closed}, pr(S::open), false, Status::closed, {}},
        {"6 dropped", {.phase = Phase::dropped}, std::nullopt, false, Status::dropped, {}},
        {"7 agent review",
         {.phase = Phase::agentReview, .criteria = {criterion(CriterionState::notMet)}},
         pr(S::open),
         false,
         Status::inReview,
         {Kind::criterionNotMet}},
        {"8 unrecognised, a risk",
         {.phase = Phase::unrecognised, .risks = {"r"}},
         pr(S::open),
         false,
         Status::needsALook,
         {Kind::unrecognisedState, Kind::risk}},
        {"8 unrecognised, nothing else",
         {.phase = Phase::unrecognised},
         pr(S::open),
         false,
         Status::inReview,
         {Kind::unrecognisedState}},
        {"9 unreported, no pull", {.phase = Phase::unreported}, std::nullopt, false, Status::working, {}},
        {"9 unreported, closed pull", {.phase = Phase::unreported}, pr(S::closed), false, Status::working, {}},
        {"10 ready, pull of unknown state",
         {.phase = Phase::readyForReview, .pullRequests = {stateEntry(other, std::nullopt)}},
         std::nullopt,
         false,
         Status::inReview,
         {Kind::pullRequestStateUnknown}},
        {"10 unreported, pull of unknown state and a risk",
         {.phase = Phase::unreported, .pullRequests = {stateEntry(other, "reopened")}, .risks = {"r"}},
         std::nullopt,
         false,
         Status::needsALook,
         {Kind::risk, Kind::pullRequestStateUnknown}},
        {"11 ready, only a closed pull",
         {.phase = Phase::readyForReview,
          .criteria = {criterion(CriterionState::notMet)},
          .risks = {"r"},
          .couldNotMerge = true},
         [] {
             // A closed pull that also conflicts. Case 11 then expects conflicting and
             // pullRequestClosed together with the run's own reasons, in the order
             // criterionNotMet, conflicting, couldNotMerge, pullRequestClosed, risk.
             auto closed = pr(S::closed);
             closed.conflicting = true;
             return closed;
         }(),
         false,
         Status::needsALook,
         {Kind::criterionNotMet, Kind::conflicting, Kind::couldNotMerge, Kind::pullRequestClosed, Kind::risk}},
        {"11 ready, no pull",
         {.phase = Phase::readyForReview},
         std::nullopt,
         false,
         Status::needsALook,
         {Kind::noPullRequest}},
        {"12 ready, a criterion not met",
         {.phase = Phase::readyForReview, .criteria = {criterion(CriterionState::notMet)}},
         pr(S::open),
         false,
         Status::needsALook,
         {Kind::criterionNotMet}},
        {"12 ready, could not merge",
         {.phase = Phase::readyForReview, .couldNotMerge = true, .note = "Conflict"},
         pr(S::open),
         false,
         Status::needsALook,
         {Kind::couldNotMerge}},
        {"13 ready, CI running",
         {.phase = Phase::readyForReview},
         pr(S::open, {R::pass, R::pending}),
         false,
         Status::inReview,
         {Kind::ciRunning}},
        {"13 ready, no CI",
         {.phase = Phase::readyForReview},
         pr(S::open, {}),
         false,
         Status::inReview,
         {Kind::ciNotStarted}},
        {"14 ready, draft", {.phase = Phase::readyForReview}, pr(S::draft), false, Status::inReview, {Kind::draft}},
        {"15 ready, run stale",
         {.phase = Phase::readyForReview},
         pr(S::open),
         true,
         Status::inReview,
         {Kind::runStale}},
        {"16 ready to merge", {.phase = Phase::readyForReview}, pr(S::open), false, Status::readyToMerge, {}},
        {"16 unreported with an open pull",
         {.phase = Phase::unreported, .criteria = {criterion(CriterionState::met)}},
         pr(S::open),
         false,
         Status::readyToMerge,
         {}},
    };
    // Each row is named in its failure messages, so a mismatch points at the rule that broke.
    for (const auto& c : cases) {
        auto v = view(c.run, c.github, c.runIsStale);
        EXPECT_EQ(v.status, c.status) << c.name;
        EXPECT_EQ(kinds(v.reasons), c.reasons) << c.name;
        // GitHub's open pull request, first whenever it is open, can be merged whatever the status.
        EXPECT_EQ(v.canMerge, c.github && c.github->state == PullRequest::State::open) << c.name;
    }
}

// Reasons carry their data. couldNotMerge carries the run's note as given.
TEST(RunViewMake, ReasonsCarryTheirPayloads) {
    ViewRun run{.phase = Phase::readyForReview, .couldNotMerge = true, .note = "Conflict in a.c"};
    EXPECT_EQ(view(run, pr(PullRequest::State::open)).reasons, std::vector{Reason::couldNotMerge("Conflict in a.c")});

    // One failing and one passing check, both named "unit", plus changes requested. The expected
    // ciFailing lists a single name, for the one failing check, and comes before changesRequested.
    auto failing = pr(PullRequest::State::open, {Check::Result::fail, Check::Result::pass});
    failing.review = PullRequest::Review::changesRequested;
    EXPECT_EQ(view({.phase = Phase::readyForReview}, failing).reasons,
              (std::vector{Reason::ciFailing({"unit"}), Reason{.kind = Kind::changesRequested}}));
}

// A working run with an open pull has no reasons, yet it can be merged. What would hold it back
// shows as merge warnings instead, ordered stillWorking, criterionDisputed, risk, runStale.
TEST(RunViewMake, MergeWarningsSpeakForTheFirstOpenPull) {
    ViewRun working{.phase = Phase::working, .criteria = {criterion(CriterionState::disputed)}, .risks = {"r"}};
    auto v = view(working, pr(PullRequest::State::open), true);
    EXPECT_TRUE(v.reasons.empty());
    EXPECT_EQ(kinds(v.mergeWarnings),
              (std::vector{Kind::stillWorking, Kind::criterionDisputed, Kind::risk, Kind::runStale}));

    // On a run already merged, a draft pull warns runEnded and then draft, and the first warning
    // has its own sentence.
    EXPECT_EQ(kinds(view({.phase = Phase::merged}, pr(PullRequest::State::draft)).mergeWarnings),
              (std::vector{Kind::runEnded, Kind::draft}));
    EXPECT_EQ(view({.phase = Phase::merged}, pr(PullRequest::State::draft)).mergeWarnings[0].sentence(),
              "This run already closed as merged");
    // A closed pull, or no pull at all, gives no merge warnings, matching canMerge being false for
    // both in the status table.
    EXPECT_TRUE(view(working, pr(PullRequest::State::closed)).mergeWarnings.empty());
    EXPECT_TRUE(view(working).mergeWarnings.empty());
}

// Only a Failed or RateLimited lookup falls back to the last known pull. None, NotSignedIn and
// NoRemote count as answers, so the view has no pull and the ready run needs a look.
TEST(RunViewMake, FallsBackToTheLastKnownPullRequestOnlyWhenGitHubWasNotReached) {
    ViewRun ready{.phase = Phase::readyForReview};
    auto last = pr(PullRequest::State::open);
    struct Case {
        PullRequestStatus github;
        bool usesLast;
    };
    const Case cases[] = {
        {{PullRequestStatus::Failed{"boom"}}, true}, {{PullRequestStatus::RateLimited{}}, true},
        {{PullRequestStatus::None{}}, false},        {{PullRequestStatus::NotSignedIn{}}, false},
        {{PullRequestStatus::NoRemote{}}, false},
    };
    for (const auto& c : cases) {
        // The last known pull is open. When the view uses it, the ready run is readyToMerge and
        // its only merge warning is githubStale.
        auto v = RunView::make(ready, std::nullopt, {}, c.github, last, false);
        // The lookup is kept as given, whichever alternative it is, even when the view shows the
        // last known pull instead.
        EXPECT_EQ(v.github, c.github);
        EXPECT_EQ(v.githubIsStale, c.usesLast);
        EXPECT_EQ(v.pullRequest.has_value(), c.usesLast);
        EXPECT_EQ(v.pull.has_value(), c.usesLast);
        if (c.usesLast) {
            EXPECT_EQ(v.status, Status::readyToMerge);
            EXPECT_EQ(kinds(v.mergeWarnings), std::vector{Kind::githubStale});
        } else {
            EXPECT_EQ(v.status, Status::needsALook);
        }
    }
    // A Found lookup wins over the last known pull, even though the last one is open and the fresh
    // one is only a draft.
    auto fresh = pr(PullRequest::State::draft);
    auto v = RunView::make(ready, std::nullopt, {}, found(fresh), last, false);
    EXPECT_EQ(v.pullRequest, fresh);
    EXPECT_FALSE(v.githubIsStale);
}

// With no run the status is noRun, and there is no ref, title, CI, pulls, pull or stale flag,
// though runIsStale is passed as true. The local counts and GitHub's pull still pass through.
TEST(RunViewMake, NoRun) {
    RunView::Local local{.commits = 2};
    auto v = RunView::make(std::nullopt, std::nullopt, local, found(pr(PullRequest::State::open)), std::nullopt, true);
    EXPECT_EQ(v.status, Status::noRun);
    EXPECT_FALSE(v.ref);
    EXPECT_FALSE(v.title);
    EXPECT_EQ(v.ci, RunView::CI{});
    EXPECT_FALSE(v.runIsStale);
    EXPECT_EQ(v.local, local);
    EXPECT_TRUE(v.pullRequest);
    EXPECT_TRUE(v.pulls.empty());
    EXPECT_FALSE(v.pull);

    // With no run, a target alone gives the view its ref and title.
    auto target = Workspace::Target::make(Workspace::Target::Kind::log, "KEP-9", "alpha", 9, "Nine");
    auto withTarget = RunView::make(std::nullopt, target, {}, std::nullopt, std::nullopt, false);
    EXPECT_EQ(withTarget.ref, "KEP-9");
    EXPECT_EQ(withTarget.title, "Nine");
}

// CI comes from GitHub's pull while it is open or a draft: one pending check and one passed check
// read as running(1, 2). A merged pull, or no pull, shows the CI the run reported. A closed pull
// with no reported CI leaves CI empty.
TEST(RunViewMake, CIComesFromAnOpenPullElseFromTheRun) {
    ViewRun run{.phase = Phase::working, .reportedCI = RunView::CI::passing(3)};
    EXPECT_EQ(view(run, pr(PullRequest::State::draft, {Check::Result::pending, Check::Result::pass})).ci,
              RunView::CI::running(1, 2));
    EXPECT_EQ(view(run, pr(PullRequest::State::merged, {Check::Result::fail})).ci, RunView::CI::passing(3));
    EXPECT_EQ(view(run).ci, RunView::CI::passing(3));
    EXPECT_EQ(view({.phase = Phase::working}, pr(PullRequest::State::closed)).ci, RunView::CI{});
}

// One waiting run exercises ordering. The log marked main comes first and gives the ref and title.
// Criteria sort notMet, disputed, unknown, met, keeping input order within a state, so a, b, c, d,
// e become c, e, d, b, a. Steps come back by descending seq.
TEST(RunViewMake, ArrangesTheRunsFacts) {
    using Log = Pennoak::ItemRun::Log;
    using Step = Pennoak::ItemRun::Step;
    ViewRun run{.phase = Phase::waitingOnPerson,
                .logs = {Log{.id = "a", .ref = "A", .title = "Ay"},
                         Log{.id = "b", .ref = "B", .title = "Bee", .main = true},
                         Log{.id = "c", .ref = "C", .title = "Cee"}},
                .steps = {.total = 3,
                          .notStored = 2,
                          .items = {Step{.seq = 3, .kind = Pennoak::ItemRunStepKind::note, .text = "Which cache?"},
                                    Step{.seq = 1, .kind = Pennoak::ItemRunStepKind::claimed, .text = "Mine"},
                                    Step{.seq = 2, .kind = Pennoak::ItemRunStepKind::branch, .text = "kep-1"}}},
                .criteria = {criterion(CriterionState::met, "a"), criterion(CriterionState::unknown, "b"),
                             criterion(CriterionState::notMet, "c"), criterion(CriterionState::disputed, "d"),
                             criterion(CriterionState::notMet, "e")},
                .reportedLocal = RunView::Local{1, 10, 5, 2}};
    // Local counts passed in replace the run's reported commits and files but keep the other two
    // fields, so {1, 10, 5, 2} with commits 4 and files 0 becomes {4, 10, 5, 0}.
    auto v = RunView::make(run, std::nullopt, {.commits = 4, .files = 0}, std::nullopt, std::nullopt, false);

    std::vector<std::string> refs, tasks;
    for (const auto& log : v.logs) refs.push_back(log.ref);
    for (const auto& c : v.criteria) tasks.push_back(c.task);
    EXPECT_EQ(refs, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(v.ref, "B");
    EXPECT_EQ(v.title, "Bee");
    EXPECT_EQ(tasks, (std::vector<std::string>{"c", "e", "d", "b", "a"}));
    EXPECT_EQ(v.criteriaMet(), 1);
    ASSERT_EQ(v.steps.size(), 3u);
    EXPECT_EQ(v.steps[0], (RunView::Step{.seq = 3, .kind = Pennoak::ItemRunStepKind::note, .text = "Which cache?"}));
    // The steps, given in seq order 3, 1, 2, come back as 3, 2, 1, and the branch step gains the
    // label "Branch created".
    EXPECT_EQ(v.steps[1].seq, 2);
    EXPECT_EQ(v.steps[1].label, "Branch created");
    EXPECT_EQ(v.steps[2].seq, 1);
    EXPECT_EQ(v.status, Status::waitingOnYou);
    // While the run waits on a person, waitingFor is the text of the seq 3 note step.
    EXPECT_EQ(v.waitingFor, "Which cache?");
    // The roll-up counts the 3 steps held and the 2 the run reported as not stored.
    EXPECT_EQ(v.rollUp, "3 steps \u00B7 and 2 more not kept");
    EXPECT_EQ(v.stepsNotKept, 2);
    EXPECT_EQ(v.local, (RunView::Local{4, 10, 5, 0}));

    // The same run outside waitingOnPerson has no waitingFor.
    run.phase = Phase::working;
    EXPECT_FALSE(view(run).waitingFor);
}

// With no log flagged main, the run's mainLog names the ref. The title comes from the log with
// that ref, else from the target.
TEST(RunViewMake, RefAndTitleWithoutAMainFlag) {
    using Log = Pennoak::ItemRun::Log;
    auto target = Workspace::Target::make(Workspace::Target::Kind::epic, "KEP-E", "alpha", 1, "Epic");
    ViewRun run{.phase = Phase::working,
                .mainLog = "C",
                .logs = {Log{.ref = "A", .title = "Ay"}, Log{.ref = "C", .title = "Cee"}}};
    auto byRef = RunView::make(run, target, {}, std::nullopt, std::nullopt, false);
    EXPECT_EQ(byRef.ref, "C");
    EXPECT_EQ(byRef.title, "Cee");

    // No log has ref "Z", so the ref is still "Z" but the title falls back to the target's "Epic".
    run.mainLog = "Z";
    auto unknownLog = RunView::make(run, target, {}, std::nullopt, std::nullopt, false);
    EXPECT_EQ(unknownLog.ref, "Z");
    EXPECT_EQ(unknownLog.title, "Epic");
}

// Two unmet criteria give one criterionNotMet reason, and the risks "r", "r", "s" give two risk
// reasons. reasonLine still counts every criterion and every risk of the run, giving "2 criteria
// not met" and "3 risks".
TEST(RunViewMake, ReasonLineCountsCriteriaFolded) {
    ViewRun run{.phase = Phase::readyForReview,
                .criteria = {criterion(CriterionState::notMet), criterion(CriterionState::notMet)},
                .risks = {"r", "r", "s"}};
    auto v = view(run, pr(PullRequest::State::open));
    EXPECT_EQ(kinds(v.reasons), (std::vector{Kind::criterionNotMet, Kind::risk, Kind::risk}));
    EXPECT_EQ(v.reasonLine(), (std::vector<std::string>{"2 criteria not met", "3 risks"}));
}

}
