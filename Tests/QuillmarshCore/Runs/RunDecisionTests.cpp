/*
 * Tests RunDecision's texts for a run: the approve question and meaning, the send-back title and
 * meaning, the queued line, and the ordered cautions. `pull` builds a pull request with a base, CI
 * state and merged flag. `run` builds a one-round passing summary for KEP-12, and `group` builds a
 * run covering KEP-13 and KEP-14, with or without the epic KEP-10.
 */
#include "QuillmarshCore/Runs/RunDecision.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using Texts = std::vector<std::string>;

// Texts name a pull request as repo#number, for example o/web#4.
RunPR pull(const char* repo, std::int64_t number, std::optional<std::string> base = "main",
           std::optional<CIState> ci = std::nullopt, bool merged = false) {
    RunPR pr{repo, *Url::parse("https://gh.example/" + std::string(repo) + "/pull/" + std::to_string(number)), number};
    pr.baseBranch = base;
    if (ci) pr.ci = Package::CI{*ci};
    // A merged pull request gets a mergedAt; the cases below treat such a pull request as no
    // longer open.
    if (merged) pr.mergedAt = Date{};
    return pr;
}

RunSummary run(std::vector<RunPR> prs = {}) {
    RunSummary s;
    s.item.ref = "KEP-12";
    s.round = 1;
    s.verdict = RunSummary::VerdictLine{Verdict::pass, "Good", 1};
    // With no pull requests given, prs keeps its default instead of becoming an empty list.
    if (!prs.empty()) s.prs = prs;
    return s;
}

RunSummary group(bool epic) {
    auto s = run();
    RunGroup g;
    for (const char* ref : {"KEP-13", "KEP-14"}) {
        RunGroup::Member member;
        member.ref = ref;
        g.items.push_back(member);
    }
    // With an epic the texts name the epic's ref; without one they name the first member's, as the
    // questions below show.
    if (epic) {
        g.epic = RunGroup::Epic{};
        g.epic->ref = "KEP-10";
    }
    s.group = g;
    return s;
}

TEST(RunDecision, ApproveWordsNameTheRunAndItsOpenPullRequests) {
    auto failed = run({pull("o/web", 4)});
    failed.outcome = "merge_failed";
    EXPECT_EQ(RunDecision::approveQuestion(run()), "Approve KEP-12 and merge it?");
    // A merge_failed outcome turns the question into a retry.
    EXPECT_EQ(RunDecision::approveQuestion(failed), "Try merging KEP-12 again?");
    EXPECT_EQ(RunDecision::approveQuestion(group(true)), "Approve KEP-10 and merge it?");
    EXPECT_EQ(RunDecision::sendBackTitle(group(false)), "Send KEP-13 back to the builder");

    EXPECT_EQ(RunDecision::approveMeaning(failed),
              "Approving again asks the Tollgrave runner to merge o/web#4 into main once more. Fix what stopped it "
              "first. When it has merged, the run is done and KEP-12 closes.");
    // For a group, the closing logs are the members in parentheses, and the run's own KEP-12 is
    // not named.
    EXPECT_EQ(RunDecision::approveMeaning(group(false)),
              "Approving is approving the merge: pennoak records your approval, and the Tollgrave runner merges its "
              "pull request for you. Nobody is asked again. When it has merged, the run is done and its logs (KEP-13, "
              "KEP-14) close.");

    // The naming and its target, by the open pull requests only.
    struct Case {
        const char* name;
        std::vector<RunPR> prs;
        const char* named;
    };
    // Only open pull requests count, so the merged o/old on dev doesn't split the bases. A known
    // base is named only when every known base agrees, and an unknown base doesn't count against
    // main. A single open pull request is named as repo#number, and with none open the text falls
    // back to "its pull request".
    const Case cases[] = {
        {"two into main",
         {pull("o/web", 4), pull("o/api", 5), pull("o/old", 1, "dev", {}, true)},
         "its 2 pull requests into main"},
        {"two bases", {pull("o/web", 4), pull("o/api", 5, "dev")}, "its 2 pull requests"},
        {"a base unknown", {pull("o/web", 4, std::nullopt), pull("o/api", 5)}, "its 2 pull requests into main"},
        {"no base", {pull("o/web", 4, std::nullopt)}, "o/web#4"},
        {"all merged", {pull("o/web", 4, "main", {}, true)}, "its pull request"},
    };
    for (const auto& c : cases) {
        auto meaning = RunDecision::approveMeaning(run(c.prs));
        // Only the merge sentence is checked, by finding it inside the whole meaning.
        auto expected = std::string("the Tollgrave runner merges ") + c.named + " for you.";
        EXPECT_NE(meaning.find(expected), std::string::npos) << c.name << ": " << meaning;
    }
}

TEST(RunDecision, SendBackAndQueuedLines) {
    auto asked = run();
    asked.round = 2;
    // The builder's next round is the summary's round plus one: round 2 gives "round 3".
    EXPECT_EQ(RunDecision::sendBackMeaning(asked),
              "The builder starts round 3 with what you write here, this round's comments and your answers. The pull "
              "request stays open and is not merged.");
    // When the builder stopped to ask, the text leads with that and drops this round's comments.
    asked.outcome = "needs_person";
    EXPECT_EQ(RunDecision::sendBackMeaning(asked),
              "The builder stopped to ask. It starts round 3 with your answers and whatever you write here.");

    // Rounds 0 and 1 give the plain queued line; round 3 below names itself as a send-back.
    for (std::int64_t round : {0, 1}) {
        auto queued = run();
        queued.round = round;
        EXPECT_EQ(RunDecision::queuedLine(queued), "Queued. Waiting for a runner to pick it up.");
    }
    auto again = run();
    again.round = 3;
    EXPECT_EQ(RunDecision::queuedLine(again),
              "Sent back to the builder for round 3. Waiting for a runner to pick it up.");
}

TEST(RunDecision, CautionsInTheirOrder) {
    RunDetail all;
    all.summary = run({pull("o/web", 4, "main", CIState::failing), pull("o/api", 5, "main", CIState::pending)});
    all.summary.round = 3;
    all.summary.verdict->verdict = Verdict::changesRequested;
    all.summary.openDecisions = 2;
    all.packageRound = 2;
    all.package = Package{};
    for (auto state : {CriterionState::notMet, CriterionState::disputed, CriterionState::disputed})
        all.package->criteria.push_back({"c", "t", state});
    all.package->gates = {{"lint", GateState::fail}, {"unit", GateState::pass}, {"types", GateState::fail}};
    // The order is fixed: stale package, verdict, unmet criteria, disputed criteria, CI, failed
    // gates, unanswered questions. The package comes from round 2 while the summary is at round 3.
    // Failing CI on o/web#4 is named, and the pending o/api#5 gets no line of its own.
    EXPECT_EQ(RunDecision::cautions(all), (Texts{
                                              "The package on show is round 2's. Round 3 put none.",
                                              "The reviewer agent asked for changes.",
                                              "1 criterion is not met.",
                                              "2 criteria are disputed.",
                                              "CI is failing on o/web#4.",
                                              "2 gates the agent ran failed: lint, types.",
                                              "2 questions from the builder are unanswered.",
                                          }));

    RunDetail quiet;
    quiet.summary = run({pull("o/web", 4, "main", CIState::passing)});
    // A passing verdict, passing CI and no package give no cautions.
    EXPECT_EQ(RunDecision::cautions(quiet), Texts{});

    struct Case {
        const char* name;
        RunDetail detail;
        Texts cautions;
    };
    // Each case copies `quiet` and changes only what its name says.
    auto with = [&](auto change) {
        RunDetail detail = quiet;
        change(detail);
        return detail;
    };
    const Case cases[] = {
        {"no verdict, no pull request",
         with([](RunDetail& d) {
             d.summary.verdict.reset();
             d.summary.prs.reset();
         }),
         {"The reviewer agent gave no verdict on this round.", "The run reports no pull request."}},
        {"a merged pull request still counts as one",
         with([](RunDetail& d) {
             // Even a merged pull request avoids the "no pull request" line, and its failing CI
             // raises no caution.
             d.summary.prs = std::vector<RunPR>{pull("o/web", 4, "main", CIState::failing, true)};
         }),
         {}},
        {"unknown verdict, one gate",
         with([](RunDetail& d) {
             d.summary.verdict->verdict = Verdict::unknown;
             d.package = Package{};
             d.package->gates = {{"lint", GateState::fail}};
         }),
         {"The reviewer agent's verdict isn't one this app knows.", "A gate the agent ran failed: lint."}},
        {"counts from the summary without a package",
         with([](RunDetail& d) {
             // Without a package these summary counts give 3 unmet and 1 disputed, so those are
             // the second and third fields.
             d.summary.criteria = CriteriaCounts{0, 3, 1, 4};
             d.summary.openDecisions = 1;
         }),
         {"3 criteria are not met.", "1 criterion is disputed.", "1 question from the builder is unanswered."}},
        {"the package's counts win",
         with([](RunDetail& d) {
             d.summary.criteria = CriteriaCounts{0, 3, 1, 4};
             // A package with no criteria replaces the summary's counts with its own zeros.
             d.package = Package{};
         }),
         {}},
        {"run-level failing beats a pending pull request",
         with([](RunDetail& d) {
             d.summary.prs = std::vector<RunPR>{pull("o/web", 4, "main", CIState::pending)};
             // A run-level failure names no pull request and replaces the pending line.
             d.summary.ci = CIState::failing;
         }),
         {"CI is failing."}},
        {"the package's CI failing",
         with([](RunDetail& d) {
             d.package = Package{};
             d.package->ci.state = CIState::failing;
         }),
         {"CI is failing."}},
        {"pending pull requests",
         with([](RunDetail& d) {
             // o/api#5 has no CI state, so only the two pending pull requests are listed, in the
             // order given.
             d.summary.prs = std::vector<RunPR>{pull("o/web", 4, "main", CIState::pending), pull("o/api", 5),
                                                pull("o/db", 6, "main", CIState::pending)};
         }),
         {"CI is still running on o/web#4, o/db#6."}},
        {"run-level pending", with([](RunDetail& d) { d.summary.ci = CIState::pending; }), {"CI is still running."}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunDecision::cautions(c.detail), c.cautions) << c.name;
}

}
