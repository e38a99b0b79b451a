/*
 * Checks how log-run badges are worked out, from a single run's stage up to a whole set of runs.
 * LogRun::stage turns a run's status, round, outcome, merge request, member status and a waiting
 * flag into a Stage, or none. couldStall, stalled and stallsAt apply a 30-minute stall rule to
 * that stage. LogRun::Status turns a stage into label, detail, caution and way-out texts. LogRuns
 * looks badges up by project and number, rolls them up per epic, keeps one run per log from a list
 * of runs, and reports the next moment any of them stalls.
 */
#include "QuillmarshCore/Boards/LogRuns.h"

#include "PennoakCore/Runs/MadeRuns.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using LogRun::Stage;

// Builds a log item whose id and ref come from its number: number 7 gives id "id-7", ref "WEB-7"
// and project slug "web". liveRefs is checked against these refs.
Pennoak::Item logItem(std::int64_t number, std::string kind = "log", std::optional<std::int64_t> epic = std::nullopt) {
    Pennoak::Item made;
    made.id = "id-" + std::to_string(number);
    made.ref = "WEB-" + std::to_string(number);
    made.number = number;
    made.kind = std::move(kind);
    made.project.slug = "web";
    made.epic = epic;
    return made;
}

using MadeRuns::at;

// Every run made here has id "r1" and number 1, so the cases below differ only in status and
// round.
Pennoak::RunSummary run(Pennoak::RunStatus status, std::int64_t round = 1) {
    return MadeRuns::run("r1", status, 1, round);
}

TEST(LogRun, StageOfALogInItsRun) {
    using S = Pennoak::RunStatus;
    using M = Pennoak::MemberStatus;
    // One row of inputs with the stage expected for it. A missing stage means the run gets no
    // badge at all.
    struct Case {
        S status;
        std::int64_t round;
        std::optional<std::string> outcome;
        std::optional<bool> merging;  // a merge request with this flag
        std::optional<M> member;
        bool waiting;
        std::optional<Stage> stage;
    };
    // Round matters only while queued or building. Round 2 turns queued into changesRequested and
    // building into fixing, while rounds 0 and 1 stay plain. The waiting flag makes building and
    // reviewing into waitingOnYou but leaves queued alone. The outcome is read only in
    // awaitingReview. The merge flag is read only in approved.
    const Case cases[] = {
        {S::queued, 1, {}, {}, {}, false, Stage::queued},
        {S::queued, 2, {}, {}, {}, false, Stage::changesRequested},
        {S::queued, 1, {}, {}, {}, true, Stage::queued},
        {S::building, 1, {}, {}, {}, false, Stage::building},
        {S::building, 0, {}, {}, {}, false, Stage::building},
        {S::building, 2, {}, {}, {}, false, Stage::fixing},
        {S::building, 3, {}, {}, {}, true, Stage::waitingOnYou},
        {S::reviewing, 1, {}, {}, {}, false, Stage::reviewing},
        {S::reviewing, 1, {}, {}, {}, true, Stage::waitingOnYou},
        {S::awaitingReview, 1, "needs_person", {}, {}, false, Stage::waitingOnYou},
        {S::awaitingReview, 1, "merge_failed", {}, {}, false, Stage::mergeFailed},
        {S::awaitingReview, 1, "other", {}, {}, false, Stage::readyForReview},
        {S::awaitingReview, 1, {}, {}, {}, false, Stage::readyForReview},
        {S::approved, 1, {}, {}, {}, false, Stage::approved},
        {S::approved, 1, {}, false, {}, false, Stage::approved},
        {S::approved, 1, {}, true, {}, false, Stage::merging},
        {S::merged, 1, {}, {}, {}, false, Stage::merged},
        {S::failed, 1, {}, {}, {}, false, Stage::failed},
        {S::cancelled, 1, {}, {}, {}, false, Stage::stopped},
        {S::unknown, 1, {}, {}, {}, false, std::nullopt},
        // A member's own state counts only once the building is over.
        {S::reviewing, 1, {}, {}, M::needsPerson, false, Stage::waitingOnYou},
        {S::awaitingReview, 1, {}, {}, M::needsPerson, false, Stage::waitingOnYou},
        {S::approved, 1, {}, true, M::needsPerson, false, Stage::waitingOnYou},
        {S::queued, 1, {}, {}, M::needsPerson, false, Stage::queued},
        {S::building, 1, {}, {}, M::needsPerson, false, Stage::building},
        {S::reviewing, 1, {}, {}, M::skipped, false, Stage::leftOut},
        {S::awaitingReview, 1, "merge_failed", {}, M::skipped, false, Stage::leftOut},
        {S::approved, 1, {}, {}, M::skipped, false, Stage::leftOut},
        {S::building, 2, {}, {}, M::skipped, false, Stage::fixing},
        {S::awaitingReview, 1, {}, {}, M::built, false, Stage::readyForReview},
        {S::reviewing, 1, {}, {}, M::pending, true, Stage::waitingOnYou},
        {S::cancelled, 1, {}, {}, M::needsPerson, false, Stage::stopped},
        {S::merged, 1, {}, {}, M::skipped, false, Stage::merged},
        {S::unknown, 1, {}, {}, M::skipped, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto made = run(c.status, c.round);
        // The outcome is assigned even when it is empty, so rows with no outcome really have none.
        made.outcome = c.outcome;
        // An empty merging field means no merge request at all; false means a request exists but
        // its flag is off. Both rows expect approved.
        if (c.merging) made.merge = Pennoak::RunSummary::MergeRequest{at(0), *c.merging};
        // The message names status, round, member (-1 for none) and waiting, so a failing row can
        // be found in the table.
        EXPECT_EQ(LogRun::stage(made, c.member, c.waiting), c.stage)
            << ::rawValue(c.status) << " round " << c.round << " member " << (c.member ? int(*c.member) : -1)
            << " waiting " << c.waiting;
    }
}

// A run can stall when it is queued with an empty or missing wait list, or in changesRequested. It
// can also stall while building in the exact phase "setup", or while fixing with a progress line
// whose phase is "setup" or missing. Reviewing and waitingOnYou never stall, whatever the progress
// says.
TEST(LogRun, StallRule) {
    using S = Pennoak::RunStatus;
    // Builds a progress line with the given phase, an empty second field and the given update
    // time.
    auto progress = [](std::optional<std::string> phase, Date updated) {
        return Pennoak::RunSummary::ProgressLine{std::move(phase), std::nullopt, updated};
    };
    struct Case {
        std::string_view name;
        Pennoak::RunSummary run;
        Stage stage;
        bool could;
    };
    auto waitingOn = [](std::vector<std::string> list) {
        auto made = run(S::queued);
        made.waitingOn = std::move(list);
        return made;
    };
    // The progress line is dated at(0). The timings in the loop expect the stall at at(1800), so
    // the run's latest activity counts as at(0) here.
    auto withProgress = [&](S status, std::int64_t round, std::optional<std::string> phase) {
        auto made = run(status, round);
        made.progress = progress(std::move(phase), at(0));
        return made;
    };
    const Case cases[] = {
        {"queued, nothing to wait on", run(S::queued), Stage::queued, true},
        {"queued, empty wait list", waitingOn({}), Stage::queued, true},
        {"queued, waits on a runner", waitingOn({"a runner"}), Stage::queued, false},
        {"changes requested, nothing to wait on", run(S::queued, 2), Stage::changesRequested, true},
        {"building without progress", run(S::building), Stage::building, false},
        {"building in setup", withProgress(S::building, 1, "setup"), Stage::building, true},
        {"building without a phase", withProgress(S::building, 1, std::nullopt), Stage::building, false},
        {"building past setup", withProgress(S::building, 1, "building"), Stage::building, false},
        {"fixing without progress", run(S::building, 2), Stage::fixing, false},
        {"fixing without a phase", withProgress(S::building, 2, std::nullopt), Stage::fixing, true},
        {"fixing in setup", withProgress(S::building, 2, "setup"), Stage::fixing, true},
        {"fixing past setup", withProgress(S::building, 2, "reading"), Stage::fixing, false},
        {"setup phase case counts", withProgress(S::building, 1, "Setup"), Stage::building, false},
        {"reviewing", withProgress(S::reviewing, 1, "setup"), Stage::reviewing, false},
        {"waiting on you", run(S::queued), Stage::waitingOnYou, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogRun::couldStall(c.run, c.stage), c.could) << c.name;
        // 29 min 59 s is not yet stalled; 30 min is, and 30 min 59 s counts as 30 min.
        EXPECT_EQ(LogRun::stalled(c.run, c.stage, at(1799)), std::nullopt) << c.name;
        EXPECT_EQ(LogRun::stalled(c.run, c.stage, at(1800)), c.could ? std::optional(1800.0) : std::nullopt) << c.name;
        EXPECT_EQ(LogRun::stalled(c.run, c.stage, at(1859)), c.could ? std::optional(1800.0) : std::nullopt) << c.name;
        // stallsAt names the stall moment only while it still lies ahead. At at(1799) it gives
        // at(1800); from at(1800) on it gives nothing, because stalled takes over.
        EXPECT_EQ(LogRun::stallsAt(c.run, c.stage, at(1799)), c.could ? std::optional(at(1800)) : std::nullopt)
            << c.name;
        EXPECT_EQ(LogRun::stallsAt(c.run, c.stage, at(1800)), std::nullopt) << c.name;
    }
    // The latest activity is the later of the run's and its progress line's updates.
    auto later = withProgress(S::building, 1, "setup");
    // A later progress update moves the threshold: 600 + 1800 = 2400.
    later.progress->updatedAt = at(600);
    EXPECT_EQ(LogRun::stalled(later, Stage::building, at(2399)), std::nullopt);
    EXPECT_EQ(LogRun::stalled(later, Stage::building, at(2400)), 1800.0);
    EXPECT_EQ(LogRun::stallsAt(later, Stage::building, at(0)), at(2400));
    // Now the run's own update is the later one: 1200 + 1800 = 3000.
    later.updatedAt = at(1200);
    EXPECT_EQ(LogRun::stallsAt(later, Stage::building, at(0)), at(3000));
    // A clock behind the run's last update is no stall.
    EXPECT_EQ(LogRun::stalled(run(S::queued), Stage::queued, at(-4000)), std::nullopt);
}

// Raw stage names round-trip for every stage and are case-sensitive. span floors to whole units
// with a floor of 1 min. So 0, 119 and -5 seconds all read "1 min", 3599 reads "59 min", and hours
// run until 172800 s gives "2 days".
TEST(LogRun, StageWordsAndTexts) {
    EXPECT_EQ(fromRawValue<Stage>("waitingOnYou"), Stage::waitingOnYou);
    EXPECT_EQ(fromRawValue<Stage>("WaitingOnYou"), std::nullopt);
    for (auto stage : LogRun::allStages) EXPECT_EQ(fromRawValue<Stage>(rawValue(stage)), stage);
    struct Span {
        double seconds;
        std::string_view text;
    };
    for (auto [seconds, text] : {Span{0, "1 min"}, Span{119, "1 min"}, Span{3599, "59 min"}, Span{3600, "1 h"},
                                 Span{172799, "47 h"}, Span{172800, "2 days"}, Span{-5, "1 min"}})
        EXPECT_EQ(LogRun::span(seconds), text) << seconds;
    // Positional fields here are run id, stage, round, place, log count and pull request number.
    // The detail joins its parts with a middle dot and names round 2, the three logs in one run
    // and pull request 41. The label shows the place only in its short form.
    LogRun::Status fixing{"r", Stage::fixing, 2, LogRun::Place::cloud, 3, 41};
    EXPECT_EQ(fixing.detail(), "An agent is fixing what was sent back \u00B7 in the cloud \u00B7 round 2 \u00B7 one "
                               "run for 3 logs \u00B7 pull request #41");
    EXPECT_EQ(fixing.label(), "Fixing \u00B7 cloud");
    // With round 1, the default count and no pull request, the detail keeps only the stage text
    // and the place.
    LogRun::Status merging{"r", Stage::merging, 1, LogRun::Place::thisMac};
    EXPECT_EQ(merging.label(), "Merging");
    EXPECT_EQ(merging.detail(), "Approved, and merging now \u00B7 on this Mac");
    LogRun::Status waiting{"r", Stage::waitingOnYou};
    EXPECT_EQ(waiting.caution(), "In Tollgrave: waiting on you. Working on it here won't stop that run");
    // The seventh field is the stalled time: 1800 s reads "Queued 30 min". The eighth field must
    // be true for wayOut to offer anything, as the two building cases below show.
    LogRun::Status stalled{"r", Stage::queued, 1, std::nullopt, 3, std::nullopt, 1800.0, true};
    EXPECT_EQ(stalled.caution(), "Queued 30 min and nothing has picked it up. It could still start");
    EXPECT_FALSE(stalled.holdsLog());
    // The way out depends on the stage: a queued run is taken out of the queue and a building run
    // is stopped. Both name the log count.
    EXPECT_EQ(stalled.wayOut(), "Take it out of the queue (all 3 logs)");
    EXPECT_EQ((LogRun::Status{"r", Stage::building, 1, std::nullopt, 3, std::nullopt, std::nullopt, true}.wayOut()),
              "Stop the run (all 3 logs)");
    EXPECT_EQ((LogRun::Status{"r", Stage::building, 1, std::nullopt, 3, std::nullopt, std::nullopt, false}.wayOut()),
              std::nullopt);
    LogRun::Status leftOut{"r", Stage::leftOut};
    // For leftOut, the caution quotes the note after a colon.
    leftOut.note = "not in scope";
    EXPECT_EQ(leftOut.caution(), "Its Tollgrave run left it out: not in scope");
}

TEST(LogRuns, BadgesByKeyAndRollups) {
    // Badges are keyed "slug#number" for logs and "epic:slug#number" for epics. status(item) picks
    // the key by the item's kind, so log 7 and epic 7 get different stages.
    LogRuns runs(true,
                 {{"web#1", {"a", Stage::waitingOnYou}},
                  {"web#2", {"a", Stage::building}},
                  {"web#3", {"a", Stage::building}},
                  {"web#4", {"a", Stage::building}},
                  {"web#7", {"b", Stage::merged}}},
                 {{"epic:web#7", {"b", Stage::readyForReview}}});
    EXPECT_EQ(runs.status(logItem(7))->stage, Stage::merged);
    EXPECT_EQ(runs.status(logItem(7, "epic"))->stage, Stage::readyForReview);
    EXPECT_FALSE(runs.status(logItem(8)));
    Pennoak::Board board;
    board.columns.push_back({Pennoak::Status::backlog,
                             {logItem(1, "log", 9), logItem(2, "log", 9), logItem(3, "log", 9), logItem(4, "log", 9),
                              logItem(7), logItem(7, "epic")}});
    // Only logs 1 to 4 count as live. Neither the merged log 7 nor the epic 7 with the same ref is
    // included.
    EXPECT_EQ(runs.liveRefs(board), (std::set<std::string>{"WEB-1", "WEB-2", "WEB-3", "WEB-4"}));
    // The rollup covers the board's items whose epic is 9. Its stage is waitingOnYou even though
    // three of the four are building. The label names that one stage, and the detail lists every
    // group with its count.
    auto rollup = runs.rollup(9, board);
    ASSERT_TRUE(rollup);
    EXPECT_EQ(rollup->stage, Stage::waitingOnYou);
    EXPECT_EQ(rollup->label(), "1 waiting on you");
    EXPECT_EQ(rollup->detail(), "1 waiting on you \u00B7 3 building");
    // Epic 5 has no items on the board, so it has no rollup.
    EXPECT_FALSE(runs.rollup(5, board));
    LogRuns ready(true,
                  {{"web#1", {"a", Stage::readyForReview}},
                   {"web#2", {"a", Stage::readyForReview}},
                   {"web#3", {"a", Stage::mergeFailed}}},
                  {});
    // Two readyForReview logs and one mergeFailed log are counted together under a single "need
    // you" label. Log 4 has no badge and is not counted.
    EXPECT_EQ(ready.rollup(9, board)->label(), "3 need you");
    EXPECT_TRUE(LogRuns(false).isEmpty());
}

}

namespace {

using Pennoak::MemberStatus;
using Pennoak::RunStatus;

// Maps each key that has a badge to "run stage", leaving out numbers with no status. So an absent
// key in an expected map means no badge.
std::map<std::string, std::string> stagesByKey(const LogRuns& runs, const std::vector<std::int64_t>& numbers) {
    std::map<std::string, std::string> out;
    for (auto number : numbers)
        if (auto found = runs.status("web", number))
            out[LogRuns::logKey("web", number)] = found->run + " " + std::string(rawValue(found->stage));
    return out;
}

// Log 5 shows a queued run over a merged one that was updated later. Log 6 shows the later update
// winning between two queued runs. Log 8 has two ended runs, and the later cancelled one wins as
// stopped. Log 7 ties on status and time, and the first listed run wins. Logs 4 and 9 get nothing:
// 4's only run failed at -90000 against now 1000, unlike 8's failed run at 100, and 9's status is
// unknown.
TEST(LogRunsFromRuns, ALiveRunBeatsAnEndedOneAndTheLaterUpdateWins) {
    auto made = [](std::string id, RunStatus status, std::int64_t number, std::int64_t updated) {
        auto r = MadeRuns::run(std::move(id), status, number);
        r.updatedAt = at(updated);
        return r;
    };
    const Date now = at(1000);
    auto archived = made("archived", RunStatus::failed, 4, -90'000);
    const std::vector<Pennoak::RunSummary> runs{
        made("merged-later", RunStatus::merged, 5, 500),
        made("queued", RunStatus::queued, 5, 100),
        made("queued-a", RunStatus::queued, 6, 100),
        made("queued-b", RunStatus::queued, 6, 200),
        made("first", RunStatus::building, 7, 100),
        made("second", RunStatus::building, 7, 100),
        made("failed", RunStatus::failed, 8, 100),
        made("cancelled-later", RunStatus::cancelled, 8, 200),
        archived,
        made("unknown", RunStatus::unknown, 9, 100),
    };
    const std::map<std::string, std::string> expected{
        {"web#5", "queued queued"},
        {"web#6", "queued-b queued"},
        {"web#7", "first building"},
        {"web#8", "cancelled-later stopped"},
    };
    EXPECT_EQ(stagesByKey(LogRuns(runs, true, {}, {}, now), {4, 5, 6, 7, 8, 9}), expected);
    // The outcome does not hang on the order of the list.
    auto reversed = runs;
    std::reverse(reversed.begin(), reversed.end());
    auto reversedExpected = expected;
    // Only the full tie on log 7 follows list order, so reversing the list changes that one entry.
    reversedExpected["web#7"] = "second building";
    EXPECT_EQ(stagesByKey(LogRuns(reversed, true, {}, {}, now), {4, 5, 6, 7, 8, 9}), reversedExpected);
    // With the flag false, the old failed run alone still yields an empty set.
    EXPECT_TRUE(LogRuns({archived}, false, {}, {}, now).isEmpty());
}

TEST(LogRunsFromRuns, AGroupRunBadgesEveryLogAndItsEpic) {
    // The fourth argument is the round (2). Log 10 is the run's own number, and together with the
    // three members it gives a count of 4.
    auto group = MadeRuns::run("g", RunStatus::awaitingReview, 10, 2);
    group.group = Pennoak::RunGroup{};
    group.group->epic = Pennoak::RunGroup::Epic{"WEB-7", 7, "Epic", *Url::parse("https://p.example/e")};
    group.group->items = {MadeRuns::member(11, MemberStatus::built, "Fine"),
                          MadeRuns::member(12, MemberStatus::skipped, "Out of scope"),
                          MadeRuns::member(13, MemberStatus::needsPerson)};
    Pennoak::RunPR merged, open;
    merged.number = 40;
    merged.mergedAt = at(0);
    open.number = 41;
    group.prs = std::vector<Pennoak::RunPR>{merged, open};
    // The constructor takes runs, a flag, the ids of runs waiting on the person, each run's place
    // keyed by run id, and now.
    const LogRuns runs({group}, true, {}, {{"g", LogRun::Place::cloud}}, at(60));

    using S = LogRun::Status;
    auto expected = [](Stage stage, std::optional<std::string> note) {
        // Every badge shares the run's round, place, count and first unmerged pull request: 41,
        // since 40 is merged. Only the stage and note vary.
        return S{"g", stage, 2, LogRun::Place::cloud, 4, 41, std::nullopt, true, std::move(note)};
    };
    // A built member, like the run's own log, shows the run's stage. A skipped member is leftOut
    // with its own note. A needsPerson member is waitingOnYou.
    EXPECT_EQ(runs.status("web", 10), expected(Stage::readyForReview, std::nullopt));
    EXPECT_EQ(runs.status("web", 11), expected(Stage::readyForReview, std::nullopt));
    EXPECT_EQ(runs.status("web", 12), expected(Stage::leftOut, "Out of scope"));
    EXPECT_EQ(runs.status("web", 13), expected(Stage::waitingOnYou, std::nullopt));
    EXPECT_EQ(runs.status(logItem(7, "epic")), expected(Stage::readyForReview, std::nullopt));
    // The epic's badge is found only through an item of kind epic; the same number as a log has
    // none. Another project's slug finds nothing either.
    EXPECT_EQ(runs.status("web", 7), std::nullopt);
    EXPECT_EQ(runs.status("api", 11), std::nullopt);

    // Every pull request merged: none to name. A run waiting on the person, approved, can't be stopped.
    group.prs.reset();
    group.pr = std::nullopt;
    group.status = RunStatus::approved;
    group.group.reset();
    const LogRuns approved({group}, true, {"g"}, {}, at(60));
    // With no group and no pull requests, the count falls to 1 and no pull request number is
    // shown.
    EXPECT_EQ(approved.status("web", 10), (S{"g", Stage::approved, 2, std::nullopt, 1, std::nullopt}));
    group.status = RunStatus::building;
    // Listing "g" as waiting turns building into waitingOnYou, as the stage table shows for the
    // waiting flag.
    EXPECT_EQ(LogRuns({group}, true, {"g"}, {}, at(60)).status("web", 10)->stage, Stage::waitingOnYou);
}

// nextStall is the earliest stallsAt over all runs. "sooner" stalls at 300 + 1800 = 2100 and
// "later" at 600 + 1800 = 2400. The run waiting on a runner and the building run without progress
// never stall.
TEST(LogRunsFromRuns, NextStallIsTheEarliestMomentARunStalls) {
    auto queued = [](std::string id, std::int64_t number, std::int64_t updated) {
        auto r = MadeRuns::run(std::move(id), RunStatus::queued, number);
        r.updatedAt = at(updated);
        return r;
    };
    auto waitsOnRunner = queued("waits", 3, -5000);
    waitsOnRunner.waitingOn = std::vector<std::string>{"a runner"};
    const std::vector<Pennoak::RunSummary> runs{queued("later", 1, 600), queued("sooner", 2, 300), waitsOnRunner,
                                                MadeRuns::run("busy", RunStatus::building, 4)};
    EXPECT_EQ(LogRuns(runs, true, {}, {}, at(1000)).nextStall(), at(2100));
    // Once "sooner" has stalled, its badge says for how long and the next stall is "later"'s.
    const LogRuns after(runs, true, {}, {}, at(2130));
    EXPECT_EQ(after.nextStall(), at(2400));
    // At 2130, "sooner" has been stalled for 1830 s, which is floored to the whole minute 1800.
    EXPECT_EQ(after.status("web", 2)->stalledFor, 1800.0);
    EXPECT_EQ(after.status("web", 1)->stalledFor, std::nullopt);
    EXPECT_EQ(after.status("web", 3)->stalledFor, std::nullopt);
    // When no run can stall, there is no next stall.
    EXPECT_EQ(LogRuns({waitsOnRunner}, true, {}, {}, at(0)).nextStall(), std::nullopt);
}

}
