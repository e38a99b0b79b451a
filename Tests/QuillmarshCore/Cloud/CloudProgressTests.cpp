/*
 * Tests three parts of cloud session tracking. CloudProgress folds whether the link is known, the
 * logs' statuses and notes, and the pull request into one standing with a sentence and a label;
 * CloudProgressSchedule decides when to look again and when to ask GitHub; and CloudList orders
 * sessions by stage, counts those in flight and words a row's facts. Times are fixed: sessions
 * start at started and are judged two hours later.
 */
#include "QuillmarshCore/Cloud/CloudList.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using StandingKind = CloudProgress::Standing::Kind;
using Result = PullRequest::Check::Result;

const Date started = *Iso8601::parse("2025-03-01T10:00:00Z");
const Date now = started + 2h;

// Pull request #7 with one check named c per result given; it opens an hour after the start and
// closes at ninety minutes, so at now its ages read 1 hr and 30 min.
ListedPullRequest pull(PullRequest::State state, std::vector<Result> results = {}) {
    ListedPullRequest made;
    made.pr.number = 7;
    made.pr.state = state;
    for (auto result : results) made.pr.checks.push_back({"c", std::nullopt, result, std::nullopt});
    made.createdAt = started + 1h;
    made.closedAt = started + 90min;
    return made;
}

Pennoak::Note note(std::string body, Date at) { return {"n", "Ada", std::move(body), at}; }

TEST(CloudProgress, FoldsLinkLogsAndPullRequestIntoOneStanding) {
    using Status = Pennoak::Status;
    const CloudProgress::Log done{"KEP-1", Status::done, {}};
    // Notes out of order and one blank; latestNote picks Tests pass. at 30 min, skipping the blank
    // one although it is later.
    const CloudProgress::Log noted{"KEP-2", Status::inProgress,
                                   {note("old", started - 1s), note("  \n", started + 50min), note("Plan ready.", started),
                                    note("Tests pass.", started + 30min)}};
    struct Case {
        std::string name;
        bool linkKnown;
        std::vector<CloudProgress::Log> logs;
        std::optional<ListedPullRequest> pull;
        StandingKind kind;
        std::string sentence, label;
    };
    // No link gives starting even with a merged pull request; any pull request outranks the logs;
    // otherwise all logs done gives logDone, a note gives working and nothing gives noWord. In the
    // note case the last note is 90 min old and reads 1 hr ago.
    const Case cases[] = {
        {"no link wins over a merged pull request", false, {done}, pull(PullRequest::State::merged), StandingKind::starting,
         "Starting. No link yet.", "starting"},
        {"every log done", true, {done}, std::nullopt, StandingKind::logDone,
         "The log was marked done. No pull request was found.", "log done"},
        {"two done", true, {done, done}, std::nullopt, StandingKind::logDone,
         "All 2 logs were marked done. No pull request was found.", "log done"},
        {"no logs, no word", true, {}, std::nullopt, StandingKind::noWord, "No word from it yet. Started 2 hr ago.", "started"},
        {"a note", true, {done, noted}, std::nullopt, StandingKind::working, "Working · last note 1 hr ago", "working"},
        {"merged", true, {}, pull(PullRequest::State::merged), StandingKind::merged, "Pull request #7 merged 30 min ago",
         "merged"},
        {"closed", true, {}, pull(PullRequest::State::closed), StandingKind::closed,
         "Pull request #7 closed without merging 30 min ago", "PR closed"},
        {"a failing draft", true, {}, pull(PullRequest::State::draft, {Result::fail, Result::pass}),
         StandingKind::pullRequestOpen, "Draft pull request #7 opened 1 hr ago · 1 of 2 checks failing", "PR failing"},
        {"a passing draft", true, {}, pull(PullRequest::State::draft, {Result::pass}), StandingKind::pullRequestOpen,
         "Draft pull request #7 opened 1 hr ago · checks passing", "PR draft"},
        {"pending 2 of 5", true, {},
         pull(PullRequest::State::open, {Result::pass, Result::pass,
                                         Result::pending, Result::pending, Result::pending}),
         StandingKind::pullRequestOpen, "Pull request #7 opened 1 hr ago · checks running, 2 of 5 done", "PR open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto progress = CloudProgress::make(c.linkKnown, started, c.logs, c.pull, now);
        EXPECT_EQ(progress.standing.kind, c.kind);
        EXPECT_EQ(progress.sentence, c.sentence);
        EXPECT_EQ(progress.label, c.label);
    }
    auto latest = CloudProgress::latestNote({noted}, started);
    EXPECT_EQ(latest, (CloudProgress::Note{"Tests pass.", started + 30min, "Ada"}));
    // status puts Cloud · before the label.
    EXPECT_EQ(CloudProgress::make(true, started, {}, pull(PullRequest::State::open), now).status(), "Cloud · PR open");
}

TEST(CloudProgress, AgesAndTranscript) {
    struct Case {
        std::chrono::seconds passed;
        std::string text;
    };
    // Ages round down to whole units: anything under a minute, a future time included, is just
    // now, 119 s is 1 min, and days are plural from two.
    const Case cases[] = {{-5s, "just now"}, {59s, "just now"},     {60s, "1 min ago"}, {119s, "1 min ago"},
                          {3600s, "1 hr ago"}, {86400s, "1 day ago"}, {172800s, "2 days ago"}};
    for (const auto& c : cases) EXPECT_EQ(CloudProgress::ago(now - c.passed, now), c.text) << c.passed.count();

    auto quiet = CloudProgress::make(true, started, {}, std::nullopt, now);
    EXPECT_FALSE(quiet.hasNews());
    // A session with no news that waits on the person becomes working with the waiting sentence
    // and label.
    auto waiting = quiet.withTranscript(true);
    EXPECT_EQ(waiting.standing.kind, StandingKind::working);
    EXPECT_EQ(waiting.sentence, "Waiting on you · no pull request yet");
    EXPECT_EQ(waiting.label, "waiting on you");
    EXPECT_TRUE(waiting.waitingOnPerson);
    auto merged = CloudProgress::make(true, started, {{"KEP-1", std::nullopt, {note("x", started)}}},
                                      pull(PullRequest::State::merged), now);
    ASSERT_TRUE(merged.note);
    // With a merged pull request the transcript flag drops the note but keeps the merged sentence
    // and does not mark waiting.
    auto cleared = merged.withTranscript(true);
    EXPECT_EQ(cleared.note, std::nullopt);
    EXPECT_EQ(cleared.sentence, merged.sentence);
    EXPECT_FALSE(cleared.waitingOnPerson);
}

TEST(CloudProgressSchedule, LooksAgainEveryMinuteAndAsksGitHubByItsLastAnswer) {
    CloudProgressSchedule schedule;
    const Date t = started;
    // Before any check the schedule is due, and it asks GitHub when there is no last answer or it
    // is at least 600 s old.
    EXPECT_TRUE(schedule.isDue(t));
    EXPECT_TRUE(schedule.asksGitHub(t, std::nullopt));
    EXPECT_FALSE(schedule.asksGitHub(t, t - 599s));
    EXPECT_TRUE(schedule.asksGitHub(t, t - 600s));

    // After a not-signed-in answer the next look is 60 s later, but GitHub is asked again only
    // after 600 s.
    schedule.checked(GitHubCLI::CloudFound::unavailable({PullRequestStatus::NotSignedIn{}}), false, t);
    EXPECT_FALSE(schedule.isDue(t + 59s));
    EXPECT_TRUE(schedule.isDue(t + 60s));
    EXPECT_FALSE(schedule.asksGitHub(t + 60s, std::nullopt));
    EXPECT_TRUE(schedule.asksGitHub(t + 600s, std::nullopt));

    // After a plain failure GitHub is asked again at the next minute.
    schedule.checked(GitHubCLI::CloudFound::unavailable({PullRequestStatus::Failed{"x"}}), false, t + 600s);
    EXPECT_TRUE(schedule.asksGitHub(t + 660s, std::nullopt));
    // A nullopt answer records a look without changing githubChecked.
    schedule.checked(std::nullopt, false, t + 660s);
    EXPECT_EQ(schedule.githubChecked, t + 600s);  // GitHub was not asked this time

    // A none answer with the second argument true clears lastProblem, and the schedule is not due
    // even a day later.
    schedule.checked(GitHubCLI::CloudFound::none(), true, t + 720s);
    EXPECT_EQ(schedule.lastProblem, std::nullopt);
    EXPECT_FALSE(schedule.isDue(t + 24h));
}

TEST(CloudList, StagesOrderCountAndFacts) {
    using S = CloudStage::Kind;
    // No progress with the first flag true is the failed stage, titled Didn't start.
    EXPECT_EQ(CloudStage::of(std::nullopt, true, true), CloudStage::of(S::failed));
    EXPECT_EQ(CloudStage::of(std::nullopt, true, true).title(), "Didn't start");
    auto starting = CloudProgress::make(false, started, {}, std::nullopt, now);
    EXPECT_EQ(CloudStage::of(starting, false, true).title(), "No link yet");
    auto waiting = CloudProgress::make(true, started, {}, std::nullopt, now).withTranscript(true);
    EXPECT_EQ(CloudStage::of(waiting, false, false), CloudStage::of(S::waitingOnYou));
    auto failingDraft = CloudProgress::make(true, started, {}, pull(PullRequest::State::draft, {Result::fail}), now);
    auto stage = CloudStage::of(failingDraft, false, false);
    // A failing draft maps to pullRequest(true, true), which needs you; without its pull request
    // the stage is no draft.
    EXPECT_EQ(stage, CloudStage::pullRequest(true, true));
    EXPECT_TRUE(stage.needsYou());
    auto bare = failingDraft;
    bare.pull.reset();
    EXPECT_FALSE(CloudStage::of(bare, false, false).draft);

    auto row = [](std::string id, CloudStage stage, Date at) {
        return CloudList::Row{std::move(id), "KEP-1", "Login", "Core", std::nullopt, at, stage, std::nullopt};
    };
    std::vector<CloudList::Row> rows{
        row("a", CloudStage::of(S::working), now - 1min),  row("b", CloudStage::of(S::failed), now - 168h),
        row("c", CloudStage::of(S::merged), now - 2h),     row("d", CloudStage::of(S::logDone), now - 1h),
        row("f", CloudStage::of(S::stalled), now - 1h),    row("e", CloudStage::of(S::stalled), now - 1h),
        row("g", CloudStage::pullRequest(false, true), now - 3h),
    };
    std::vector<std::string> order;
    for (const auto& r : CloudList::ordered(rows)) order.push_back(r.id);
    // Stalled rows come first, e before f though listed after it, then the failing pull request,
    // failed, working, logDone and merged.
    EXPECT_EQ(order, (std::vector<std::string>{"e", "f", "g", "b", "a", "d", "c"}));
    EXPECT_EQ(CloudList::inFlight(rows), 4);  // working, two stalled, a failing pull request

    auto withBoth = row("a", CloudStage::of(S::working), now - 5min);
    // With the flag false the facts hold only the age; with true they add the account and the
    // project.
    EXPECT_EQ(CloudList::facts(withBoth, false, now), "started 5 min ago");
    withBoth.account = "Work";
    EXPECT_EQ(CloudList::facts(withBoth, true, now), "started 5 min ago · Work · Core");
}

}
