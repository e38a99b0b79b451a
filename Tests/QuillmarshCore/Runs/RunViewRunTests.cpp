/*
 * Checks how RunView::Run is built from a local item run and from a Tollgrave run detail. The
 * tests trace how status, state or stage become a phase; which fields are copied; how a note and a
 * closing time are picked; and how a package fills the criteria, local totals, CI and screenshots.
 * They also check how group members and pull requests become logs and entries.
 */
#include "QuillmarshCore/Runs/RunView.h"

#include <gtest/gtest.h>

namespace {

using ViewRun = RunView::Run;  // not `Run`, which a test fixture has
using Phase = ViewRun::Phase;
using Pennoak::CriterionState;
using Pennoak::ItemRun;
using Pennoak::RunStatus;

// The text must parse, since the result is dereferenced.
Date at(std::string_view text) { return *Iso8601::parse(text); }

// For an "open" status the state picks the phase, and a missing state gives "unreported". Merged,
// done and dropped statuses override any state. Status words are case-sensitive, so "Open" and ""
// are unrecognised.
TEST(RunViewRunFromItemRun, PhaseFromStatusAndState) {
    struct Case {
        std::string_view status;
        std::optional<std::string_view> state;
        Phase phase;
    };
    const Case cases[] = {
        {"open", "working", Phase::working},
        {"open", "waiting_on_person", Phase::waitingOnPerson},
        {"open", "ready_for_review", Phase::readyForReview},
        {"open", std::nullopt, Phase::unreported},
        {"open", "stretching", Phase::unrecognised},
        {"merged", "working", Phase::merged},
        {"done", std::nullopt, Phase::closed},
        {"dropped", "ready_for_review", Phase::dropped},
        {"Open", "working", Phase::unrecognised},
        {"", std::nullopt, Phase::unrecognised},
    };
    for (const auto& c : cases) {
        ItemRun run{.id = "r1", .status = ItemRun::Status::of(c.status)};
        if (c.state) run.state = ItemRun::State::of(*c.state);
        EXPECT_EQ(ViewRun::from(run).phase, c.phase) << c.status << " " << c.state.value_or("-");
    }
}

// The expected view has origin local, and its phase is "unreported" because no state is set.
// Fields absent from the expected value, such as updatedAt and closedAt, stay empty.
TEST(RunViewRunFromItemRun, CopiesTheRecordAndFindsTheFirstGitHubLink) {
    ItemRun run{.id = "r1",
                .status = ItemRun::Status::of("open"),
                .summary = "Did it",
                .mainLog = "KEP-1",
                .openedBy = "Ada",
                .logs = {{.id = "1", .ref = "KEP-1", .title = "One", .main = true}},
                .openedAt = at("2026-03-01T09:00:00Z"),
                .reportedAt = at("2026-03-01T10:00:00Z"),
                .pullRequests = {{.url = "https://gitlab.com/o/n/pull/3"},
                                 {.url = "github.com/o/n/pull/4"},
                                 {.url = "https://github.com/o/n/pull/5"}},
                .steps = {.total = 2, .byKind = {{"tests", 2}}},
                .criteria = {{.task = "T", .state = CriterionState::met}},
                .risks = {"r"},
                .touches = {"a.c"}};
    auto view = ViewRun::from(run);
    EXPECT_EQ(view, (ViewRun{.origin = ViewRun::Origin::local,
                             .id = "r1",
                             .phase = Phase::unreported,
                             .summary = "Did it",
                             .mainLog = "KEP-1",
                             .logs = run.logs,
                             .pullRequests = run.pullRequests,
                             .steps = run.steps,
                             .criteria = run.criteria,
                             .risks = {"r"},
                             .touches = {"a.c"},
                             .openedBy = "Ada",
                             .openedAt = run.openedAt,
                             .reportedAt = run.reportedAt}));
    // The gitlab link is skipped. A GitHub link without a scheme is accepted and comes back with
    // https.
    EXPECT_EQ(view.pullRequestLink(), Url::parse("https://github.com/o/n/pull/4"));
    view.pullRequests.resize(1);
    // Only the gitlab entry remains, so there is no GitHub link.
    EXPECT_FALSE(view.pullRequestLink());
}

// Item KEP-12 at round 1, escalated by "Ada", created at 09:00 and updated at 10:00. Each test
// changes it from there.
Pennoak::RunDetail runDetail(RunStatus status) {
    Pennoak::RunDetail d;
    d.summary.id = "t1";
    d.summary.status = status;
    d.summary.round = 1;
    d.summary.item = {.ref = "KEP-12", .number = 12, .title = "Fix login", .url = *Url::parse("https://p.example/12")};
    d.summary.escalatedBy = "Ada";
    d.summary.createdAt = at("2026-03-01T09:00:00Z");
    d.summary.updatedAt = at("2026-03-01T10:00:00Z");
    return d;
}

// `from` takes the detail and a flag for whether the run waits on the person. Per the cases, that
// flag changes only the building phase.
TEST(RunViewRunFromTollgrave, PhaseFromTheRunsStage) {
    struct Case {
        std::string name;
        Pennoak::RunDetail detail;
        bool waiting;
        Phase phase;
    };
    // Builds a fresh detail and applies one change to its summary, so each case differs from the
    // base in one field.
    auto with = [](RunStatus status, auto change) {
        auto d = runDetail(status);
        change(d.summary);
        return d;
    };
    // A no-op change, so the approved case can go through `with` too.
    auto same = [](Pennoak::RunSummary&) {};
    const Case cases[] = {
        {"queued", runDetail(RunStatus::queued), false, Phase::working},
        {"sent back", with(RunStatus::queued, [](auto& s) { s.round = 2; }), false, Phase::working},
        {"building", runDetail(RunStatus::building), false, Phase::working},
        {"building, waiting", runDetail(RunStatus::building), true, Phase::waitingOnPerson},
        {"reviewing", runDetail(RunStatus::reviewing), false, Phase::agentReview},
        {"awaiting review", runDetail(RunStatus::awaitingReview), false, Phase::readyForReview},
        {"awaiting a person", with(RunStatus::awaitingReview, [](auto& s) { s.outcome = "needs_person"; }), false,
         Phase::waitingOnPerson},
        {"merge failed", with(RunStatus::awaitingReview, [](auto& s) { s.outcome = "merge_failed"; }), false,
         Phase::readyForReview},
        {"approved", with(RunStatus::approved, same), false, Phase::readyForReview},
        {"approved, merging",
         with(RunStatus::approved,
              [](auto& s) { s.merge = {{.requestedAt = at("2026-03-01T10:00:00Z"), .merging = true}}; }),
         false, Phase::working},
        {"merged", runDetail(RunStatus::merged), false, Phase::merged},
        {"failed", runDetail(RunStatus::failed), false, Phase::closed},
        {"cancelled", runDetail(RunStatus::cancelled), false, Phase::closed},
        {"unfamiliar", runDetail(RunStatus::unknown), false, Phase::unrecognised},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewRun::from(c.detail, c.waiting).phase, c.phase) << c.name;
}

// With no package, origin is tollgrave. The only log is the item, with its ref as id and marked
// main. openedBy comes from escalatedBy. The failure text becomes the note, and closedAt falls
// back to updatedAt.
TEST(RunViewRunFromTollgrave, WithoutAPackage) {
    auto d = runDetail(RunStatus::failed);
    d.failure = "Runner crashed";
    auto run = ViewRun::from(d, false);
    EXPECT_EQ(run, (ViewRun{.origin = ViewRun::Origin::tollgrave,
                            .id = "t1",
                            .phase = Phase::closed,
                            .mainLog = "KEP-12",
                            .logs = {{.id = "KEP-12", .ref = "KEP-12", .title = "Fix login", .main = true}},
                            .openedBy = "Ada",
                            .openedAt = at("2026-03-01T09:00:00Z"),
                            .updatedAt = at("2026-03-01T10:00:00Z"),
                            .closedAt = at("2026-03-01T10:00:00Z"),
                            .note = "Runner crashed"}));
    EXPECT_EQ(run.steps.cap, 500);

    // An outcome reason replaces the failure as the note, and finishedAt replaces updatedAt as
    // closedAt.
    d.summary.outcomeReason = "Gave up";
    d.summary.finishedAt = at("2026-03-01T09:30:00Z");
    run = ViewRun::from(d, false);
    EXPECT_EQ(run.note, "Gave up");
    EXPECT_EQ(run.closedAt, at("2026-03-01T09:30:00Z"));
    // An approved run has not ended, so it has no closing time.
    EXPECT_FALSE(ViewRun::from(runDetail(RunStatus::approved), false).closedAt);
}

// The outcome "merge_failed" sets couldNotMerge. Two artifacts share the id "a1" and one shot
// names "gone", an artifact that does not exist.
TEST(RunViewRunFromTollgrave, FromThePackage) {
    using Pennoak::Package;
    auto d = runDetail(RunStatus::awaitingReview);
    d.summary.outcome = "merge_failed";
    d.artifacts = {{.id = "a1", .filename = "login.png", .contentType = "image/png", .size = 10, .url = "/f/a1"},
                   {.id = "a1", .filename = "later.png", .contentType = "image/png", .size = 99, .url = "/f/a1b"}};
    d.package = Package{};
    d.package->summary = "Fixed the login";
    d.package->criteria = {
        {.id = "c1",
         .text = "Logs in",
         .state = CriterionState::met,
         .evidence = "test",
         .screenshots = std::vector<Package::Shot>{{.artifact = "a1", .caption = "Login"}, {.artifact = "gone"}}},
        {.id = "c2",
         .text = "Logs out",
         .state = CriterionState::notMet,
         .screenshots = std::vector<Package::Shot>{{.artifact = "a1", .caption = "Again"}},
         .log = "KEP-13"}};
    d.package->ci.state = Pennoak::CIState::pending;
    d.package->changes.files = {{.path = "a.c", .additions = 3, .deletions = 1}, {.path = "b.c", .additions = 2}};
    auto run = ViewRun::from(d, false);

    // The package's summary replaces the run's.
    EXPECT_EQ(run.summary, "Fixed the login");
    EXPECT_EQ(
        run.criteria,
        (std::vector<ItemRun::Criterion>{
            {.log = "KEP-12", .task = "Logs in", .state = CriterionState::met, .evidence = "test", .matched = true},
            {.log = "KEP-13", .task = "Logs out", .state = CriterionState::notMet, .matched = true}}));
    EXPECT_EQ(run.touches, (std::vector<std::string>{"a.c", "b.c"}));
    // Worked totals: added 3 + 2 = 5, removed 1, 2 files, and no commit count.
    EXPECT_EQ(run.reportedLocal, (RunView::Local{std::nullopt, 5, 1, 2}));
    EXPECT_EQ(run.reportedCI, RunView::CI::running(std::nullopt, std::nullopt));
    EXPECT_TRUE(run.couldNotMerge);
    // Only two screenshots result. The first "a1" artifact supplies the file details, so the later
    // one with size 99 is unused, and the second criterion's reuse of "a1" adds no entry. The
    // missing artifact takes its id as filename, a generic content type, size 0, and is marked
    // missing.
    EXPECT_EQ(run.screenshots, (std::vector<ItemRun::Screenshot>{{.id = "a1",
                                                                  .filename = "login.png",
                                                                  .contentType = "image/png",
                                                                  .size = 10,
                                                                  .caption = "Login",
                                                                  .criterion = "Logs in"},
                                                                 {.id = "gone",
                                                                  .filename = "gone",
                                                                  .contentType = "application/octet-stream",
                                                                  .size = 0,
                                                                  .criterion = "Logs in",
                                                                  .missing = true}}));

    d.package->changes.files.clear();
    // An empty file list still yields zero totals, not an empty Local.
    EXPECT_EQ(ViewRun::from(d, false).reportedLocal, (RunView::Local{std::nullopt, 0, 0, 0}));
}

TEST(RunViewRunFromTollgrave, GroupLogsAndPullRequests) {
    using Member = Pennoak::RunGroup::Member;
    auto d = runDetail(RunStatus::building);
    d.summary.group = Pennoak::RunGroup{};
    // An empty group leaves the single main log from the item.
    EXPECT_EQ(ViewRun::from(d, false).logs.size(), 1u);

    d.summary.group->items = {Member{.ref = "KEP-11", .title = "Eleven", .url = d.summary.item.url},
                              Member{.ref = "KEP-12", .title = "Twelve", .url = d.summary.item.url}};
    // Group members become logs in member order, and the one whose ref matches the item is marked
    // main.
    EXPECT_EQ(ViewRun::from(d, false).logs,
              (std::vector<ItemRun::Log>{{.id = "KEP-11", .ref = "KEP-11", .title = "Eleven"},
                                         {.id = "KEP-12", .ref = "KEP-12", .title = "Twelve", .main = true}}));

    using Pennoak::RunPR;
    using State = ItemRun::PullRequest::State;
    // The first pull request has no merge time; the second has one.
    d.summary.prs =
        std::vector<RunPR>{{.repo = "o/web", .url = *Url::parse("https://github.com/o/web/pull/4"), .number = 4},
                           {.repo = "o/api",
                            .url = *Url::parse("https://github.com/o/api/pull/8"),
                            .number = 8,
                            .mergedAt = at("2026-03-01T10:00:00Z")}};
    auto entries = ViewRun::from(d, false).pullRequests;
    // Each entry takes its link as a string, with repo and number. The state is merged when a
    // merge time is set and open otherwise.
    EXPECT_EQ(entries, (std::vector<ItemRun::PullRequest>{{.url = "https://github.com/o/web/pull/4",
                                                           .repo = "o/web",
                                                           .number = 4,
                                                           .state = State(Pennoak::ItemRunPRState::open)},
                                                          {.url = "https://github.com/o/api/pull/8",
                                                           .repo = "o/api",
                                                           .number = 8,
                                                           .state = State(Pennoak::ItemRunPRState::merged)}}));

    // Once the run itself is merged, every entry reads merged, including the one without a merge
    // time.
    d.summary.status = RunStatus::merged;
    for (const auto& entry : ViewRun::from(d, false).pullRequests)
        EXPECT_EQ(entry.state, State(Pennoak::ItemRunPRState::merged)) << entry.url;
}

}
