/*
 * Tests BatchBranch, which picks one branch for several logs worked on together. candidates builds
 * the possible names from the log keys and an optional epic, logs reads the keys back out of a
 * name, and carries tells whether a branch already holds a log. choose combines these with the
 * local and origin branch lists to give either a Plan or a thrown Failure. resolve does the same
 * against a real repository, and sentence and Failure word the refusals.
 */
#include "QuillmarshCore/Git/BatchBranch.h"

#include <gtest/gtest.h>

#include "GitFixtures.h"

namespace {

using BatchBranch::Failure;
using BatchBranch::LeftOut;
using BatchBranch::Plan;
using GitFixtures::Repository;
using LogBranch::Choice;
using LogBranch::Log;

// Shared logs; the third field holds the words that make a log count as a fix, as bug12 below
// shows.
const Log kep12{"KEP-12", "Sign in", {}};
const Log kep13{"KEP-13", "Login page", {}};
const Log kep14{"KEP-14", "Log out", {}};
// When an epic is passed, its number follows the lead log's number in the name.
const Log epic5{"KEP-5", "Accounts", {}};

TEST(BatchBranchCandidates, SixNamesInOrder) {
    // kep12 leads and epic5 follows it, then "and" joins the rest. Each name comes in a compact
    // form (kep12) and a dashed form (kep-12), under feat/, then fix/, then with no prefix, six
    // names in all.
    EXPECT_EQ(BatchBranch::candidates({kep12, kep13, kep14}, epic5),
              (std::vector<std::string>{"feat/kep12-epic5-and-kep13-kep14", "feat/kep-12-epic-5-and-kep-13-kep-14",
                                        "fix/kep12-epic5-and-kep13-kep14", "fix/kep-12-epic-5-and-kep-13-kep-14",
                                        "kep12-epic5-and-kep13-kep14", "kep-12-epic-5-and-kep-13-kep-14"}));
    EXPECT_EQ(BatchBranch::candidates({kep12, kep13, kep14}, std::nullopt).front(), "feat/kep12-and-kep13-kep14");
    // Fix first only when every log is a fix.
    const Log bug12{"KEP-12", "", {"Bug"}}, bug13{"KEP-013", "", {"regression"}};
    EXPECT_EQ(BatchBranch::candidates({bug12, bug13}, std::nullopt).front(), "fix/kep12-and-kep13");
    EXPECT_EQ(BatchBranch::candidates({bug12, kep13}, std::nullopt).front(), "feat/kep12-and-kep13");
    // An epic without a number is left out of the name; a log without one leaves no name at all.
    EXPECT_EQ(BatchBranch::candidates({kep12, kep13}, Log{"EPIC", "", {}}).front(), "feat/kep12-and-kep13");
    EXPECT_TRUE(BatchBranch::candidates({kep12, Log{"KEP", "", {}}}, std::nullopt).empty());
    // No logs give no names.
    EXPECT_TRUE(BatchBranch::candidates({}, epic5).empty());
}

TEST(BatchBranchLogs, ReadsNamesBackAndCarries) {
    using Parts = std::vector<LogBranch::Parts>;
    // Reading back lowers the letters, accepts an underscore as a separator and drops leading
    // zeros, so KEP_012 becomes kep and 12.
    EXPECT_EQ(BatchBranch::logs("feat/KEP_012-and-kep-3"), (Parts{{"kep", "12"}, {"kep", "3"}}));
    // The epic part is not returned; only the logs joined around "and" are.
    EXPECT_EQ(BatchBranch::logs("kep12-epic5-and-kep13-kep14"), (Parts{{"kep", "12"}, {"kep", "13"}, {"kep", "14"}}));
    // A name holding a single log is not a batch, so it gives nothing.
    EXPECT_EQ(BatchBranch::logs("feat/kep-12"), std::nullopt);
    EXPECT_EQ(BatchBranch::logs("/"), std::nullopt);

    struct Case {
        const char* branch;
        std::optional<std::string> pattern;
        bool carries;
    };
    // Without a pattern, only feat/ or no prefix is accepted, and ^team/ admits team/. Matching is
    // by whole number, so kep-120 does not carry kep-12. A batch must name the log to carry it.
    const Case cases[] = {
        {"kep-20-and-kep-12", std::nullopt, true},  // no "/": always its lead's branch
        {"feat/kep-20-and-kep-12", std::nullopt, true}, {"team/kep-20-and-kep-12", std::nullopt, false},
        {"team/kep-20-and-kep-12", "^team/", true},     {"a/feat/kep-20-and-kep-12", std::nullopt, false},
        {"kep-20-and-kep-120", std::nullopt, false},    {"kep-20-and-kep-13", std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchBranch::carries(kep12, c.branch, c.pattern), c.carries) << c.branch;
    // A log without a number is carried by no branch.
    EXPECT_FALSE(BatchBranch::carries(Log{"KEP", "", {}}, "kep-20-and-kep-12", std::nullopt));
}

TEST(BatchBranchChoose, ReusesLeavesOutAndNamesFromBranchLists) {
    using Answer = std::variant<Plan, Failure::Reason>;
    struct Case {
        const char* title;
        std::vector<Log> logs;
        std::optional<Log> epic;
        std::optional<std::string> pattern;
        std::vector<std::string> local, origin;
        Answer answer;
    };
    const Log bug12{"KEP-12", "", {"Bug"}}, bug13{"KEP-13", "", {"bug"}};
    // With no pattern, a new name takes the dashed form without prefix. Reuse needs the exact
    // name, so a case-differing branch instead counts as each log's own branch and leaves nothing.
    // When a single log stays, it gets the single-log name built from its title. Refusals list
    // only the first four candidates.
    const Case cases[] = {
        {"reuses a local batch branch",
         {kep12, kep13},
         {},
         {},
         {"kep-12-and-kep-13"},
         {},
         Plan{Choice::existing("kep-12-and-kep-13"), {kep12, kep13}, {}}},
        {"reuses one only on origin",
         {kep12, kep13},
         {},
         {},
         {},
         {"kep-12-and-kep-13"},
         Plan{Choice::existing("kep-12-and-kep-13", "origin/kep-12-and-kep-13"), {kep12, kep13}, {}}},
        {"reuse is exact, letter case included",
         {kep12, kep13},
         {},
         {},
         {"KEP-12-and-kep-13"},
         {},
         Answer(Failure::NothingLeft{{{kep12, "KEP-12-and-kep-13"}, {kep13, "KEP-12-and-kep-13"}}})},
        {"a log with its own branch is left out",
         {kep12, kep13, kep14},
         {},
         {},
         {"feat/kep-13-login"},
         {},
         Plan{Choice::makeNew("kep-12-and-kep-14"), {kep12, kep14}, {{kep13, "feat/kep-13-login"}}}},
        {"carried by another batch",
         {kep12, kep13, kep14},
         {},
         {},
         {},
         {"kep-20-and-kep-14"},
         Plan{Choice::makeNew("kep-12-and-kep-13"), {kep12, kep13}, {{kep14, "kep-20-and-kep-14"}}}},
        {"one left staying takes its own choice",
         {kep12, kep13, kep14},
         {},
         {},
         {"kep-12-x", "kep-13-y"},
         {},
         Plan{Choice::makeNew("kep-14-log-out"), {kep14}, {{kep12, "kep-12-x"}, {kep13, "kep-13-y"}}}},
        {"pattern picks the fix name",
         {bug12, bug13},
         epic5,
         "^(feat|fix)/",
         {},
         {},
         Plan{Choice::makeNew("fix/kep12-epic5-and-kep13"), {bug12, bug13}, {}}},
        {"no name fits: the first four",
         {kep12, kep13},
         {},
         "^release/",
         {},
         {},
         Answer(Failure::NoNameMatches{
             "^release/",
             {"feat/kep12-and-kep13", "feat/kep-12-and-kep-13", "fix/kep12-and-kep13", "fix/kep-12-and-kep-13"}})},
        {"a pattern that does not compile fits nothing",
         {kep12, kep13},
         {},
         "(",
         {},
         {},
         Answer(Failure::NoNameMatches{
             "(", {"feat/kep12-and-kep13", "feat/kep-12-and-kep-13", "fix/kep12-and-kep13", "fix/kep-12-and-kep-13"}})},
        {"a log without a number leaves no name",
         {kep12, Log{"KEP", "", {}}},
         {},
         {},
         {},
         {},
         Answer(Failure::NothingLeft{{}})},
    };
    for (const auto& c : cases) {
        try {
            // choose either returns a plan or throws Failure; both become an Answer so that one
            // expectation covers each case.
            auto plan = BatchBranch::choose(c.logs, c.epic, c.pattern, c.local, c.origin, {});
            EXPECT_EQ(Answer(plan), c.answer) << c.title;
        } catch (const Failure& failure) {
            EXPECT_EQ(Answer(failure.reason()), c.answer) << c.title << ": " << failure.what();
        }
    }
    // A single log is the single-log choice, its refusal passed on.
    EXPECT_THROW(BatchBranch::choose({kep12}, std::nullopt, std::nullopt, {"kep-12-a", "kep-12-b"}, {}, {}),
                 LogBranch::Failure);
}

TEST(BatchBranchFailure, SentencesAreExact) {
    // An empty left-out list gives an empty sentence.
    EXPECT_EQ(BatchBranch::sentence({}), "");
    // One left-out log takes the singular wording, and the next check shows the plural for two.
    EXPECT_EQ(Failure(Failure::NothingLeft{{{kep13, "feat/kep-13-login"}}}).what(),
              std::string("Nothing was started: KEP-13 (feat/kep-13-login) already has a branch of its own, so it was "
                          "left out. Start it on its own with Work on this."));
    EXPECT_EQ(BatchBranch::sentence({{kep12, "kep-12-x"}, {kep13, "kep-13-y"}}),
              "KEP-12 (kep-12-x), KEP-13 (kep-13-y) already have branches of their own, so they were left out. Start "
              "each on its own with Work on this.");
    // The description names the pattern and every name that was tried.
    EXPECT_EQ(Failure(Failure::NoNameMatches{"^release/", {"a", "b"}}).errorDescription(),
              "This repository's harness only accepts branch names matching ^release/, and none of the names "
              "Quillmarsh can make for these logs together does (it tried a, b). No branch was created. Start them one "
              "at a time, or make a branch by hand that matches.");
}

// Against a real repository with a bare origin and a worktree: a batch branch on origin is reused,
// a log whose own branch is checked out in a worktree is left out, and a refusal names what it tried.
TEST(BatchBranchResolve, AgainstARealRepository) {
    Repository repo;
    repo.addBareOrigin();
    // The branch is pushed and then deleted locally, so it exists only on origin.
    repo.run(
        "git branch kep-12-and-kep-13 && git push -q origin kep-12-and-kep-13 && git branch -D -q kep-12-and-kep-13");
    // The branch for KEP-14 exists only as the checked-out branch of a worktree beside the
    // repository.
    repo.run("git worktree add -q -b feat/kep-14-logout '" + (repo.dir().path() / "kep-14").string() + "'");

    EXPECT_EQ(BatchBranch::resolve({kep12, kep13}, std::nullopt, std::nullopt, repo.path()),
              (Plan{Choice::existing("kep-12-and-kep-13", "origin/kep-12-and-kep-13"), {kep12, kep13}, {}}));

    const Log kep15{"KEP-15", "", {}}, kep16{"KEP-16", "", {}};
    // The worktree's branch still counts as KEP-14's own, so KEP-14 is left out and the other two
    // get a new name.
    EXPECT_EQ(BatchBranch::resolve({kep14, kep15, kep16}, std::nullopt, std::nullopt, repo.path()),
              (Plan{Choice::makeNew("kep-15-and-kep-16"), {kep15, kep16}, {{kep14, "feat/kep-14-logout"}}}));

    try {
        BatchBranch::resolve({kep14, kep15, kep16}, std::nullopt, "^release/", repo.path());
        // This line runs only if resolve returns instead of refusing.
        ADD_FAILURE() << "no name fits the pattern";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.reason(),
                  Failure::Reason(Failure::NoNameMatches{"^release/",
                                                         {"feat/kep15-and-kep16", "feat/kep-15-and-kep-16",
                                                          "fix/kep15-and-kep16", "fix/kep-15-and-kep-16"}}));
    }
    // A folder that does not exist makes resolve throw; the test asks only for some
    // std::exception.
    EXPECT_THROW(BatchBranch::resolve({kep12, kep13}, std::nullopt, std::nullopt, repo.dir().path() / "nowhere"),
                 std::exception);
}

}
