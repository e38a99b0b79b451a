/*
 * Checks the smaller RunView value types one by one. These are Reason sentences, ids and
 * needsALook; CI labels and their mapping from a package record; Local diff totals and filling;
 * Pull open, mergeable and id; and the status and origin words with their raw-value round trips.
 */
#include "QuillmarshCore/Runs/RunView.h"

#include <gtest/gtest.h>

namespace {

using Reason = RunView::Reason;
using Kind = Reason::Kind;
using CI = RunView::CI;
using Local = RunView::Local;
using Pull = RunView::Pull;
using Phase = RunView::Run::Phase;
using State = PullRequest::State;

// `id` joins a per-kind number, the criterion's key for the criterion kinds (empty when it is
// missing), and the sentence, with colons.
TEST(RunViewReason, SentencesAndIds) {
    struct Case {
        Reason reason;
        std::string_view sentence;
        std::string_view id;
    };
    const Case cases[] = {
        {Reason::criterionNotMet("KEP-1", "Logs in"), "Not met: Logs in", "5:KEP-1:Not met: Logs in"},
        {Reason::criterionDisputed(std::nullopt, "Fast"), "Disputed: Fast", "6::Disputed: Fast"},
        {Reason::criterionUnreadable("K", "X"), "Could not be read: X", "7:K:Could not be read: X"},
        {Reason{.kind = Kind::conflicting}, "Pull request has conflicts", "8:Pull request has conflicts"},
        {Reason::ciFailing({}), "CI failing", "9:CI failing"},
        {Reason::ciFailing({"unit", "lint"}), "CI failing: unit, lint", "9:CI failing: unit, lint"},
        {Reason::ciRunning(3, 5), "CI running: 3 of 5 checks finished", "15:CI running: 3 of 5 checks finished"},
        {Reason::ciRunning(3, 0), "CI running", "15:CI running"},
        {Reason::ciRunning(std::nullopt, 5), "CI running", "15:CI running"},
        {Reason::couldNotMerge(std::nullopt), "Couldn't merge", "11:Couldn't merge"},
        {Reason::couldNotMerge("Conflict in a.c"), "Couldn't merge: Conflict in a.c",
         "11:Couldn't merge: Conflict in a.c"},
        {Reason::runEnded(Phase::merged), "This run already closed as merged", "0:This run already closed as merged"},
        {Reason::runEnded(Phase::dropped), "This run was dropped", "0:This run was dropped"},
        {Reason::runEnded(Phase::working), "This run is closed", "0:This run is closed"},
        {Reason::risk("Touches billing"), "Risk: Touches billing", "14:Risk: Touches billing"},
        {Reason{.kind = Kind::unrecognisedState}, "Quillmarsh does not recognise this run's state; update Quillmarsh",
         "1:Quillmarsh does not recognise this run's state; update Quillmarsh"},
        {Reason{.kind = Kind::githubStale}, "GitHub could not be reached; this may be out of date",
         "20:GitHub could not be reached; this may be out of date"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reason.sentence(), c.sentence);
        EXPECT_EQ(c.reason.id(), c.id);
    }
}

// The loop covers every raw value from 0 to 20, which kindFromRaw accepts. The two rejected values
// just outside that range bound it on both sides.
TEST(RunViewReason, NeedsALookExactlyForKindsFiveToFourteen) {
    for (int raw = 0; raw <= 20; ++raw) {
        auto kind = RunViewWords::kindFromRaw(raw);
        ASSERT_TRUE(kind);
        EXPECT_EQ(Reason{.kind = *kind}.needsALook(), raw >= 5 && raw <= 14) << raw;
    }
    EXPECT_FALSE(RunViewWords::kindFromRaw(21));
    EXPECT_FALSE(RunViewWords::kindFromRaw(-1));
}

// Running keeps "checks" plural even for "1 of 1". Passing switches to the singular "1 check".
TEST(RunViewCI, Labels) {
    struct Case {
        CI ci;
        std::string_view label;
    };
    const Case cases[] = {
        {CI::running(3, 5), "CI running \u00B7 3 of 5 checks"},
        {CI::running(1, 1), "CI running \u00B7 1 of 1 checks"},
        {CI::running(3, 0), "CI running"},
        {CI::running(std::nullopt, std::nullopt), "CI running"},
        {CI::failing({}), "CI failing"},
        {CI::failing({"unit", "e2e"}), "CI failing \u00B7 unit, e2e"},
        {CI::passing(), "CI passing"},
        {CI::passing(1), "CI passing \u00B7 1 check"},
        {CI::passing(2), "CI passing \u00B7 2 checks"},
        {CI{}, "CI unknown"},
        {CI{.value = CI::Case::notStarted}, "CI not started"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ci.label(), c.label);
    EXPECT_TRUE(CI::passing(2).isPassing());
    EXPECT_FALSE(CI::running(2, 2).isPassing());
}

// A failing record lists only the failing checks' names, in their record order, so "lint" is
// skipped. Pending maps to running with no counts. A passing record maps to passing without a
// check count.
TEST(RunViewCI, FromAPackageRecord) {
    using Pennoak::CheckState;
    using Pennoak::CIState;
    Pennoak::Package::CI failing{.state = CIState::failing,
                                 .checks =
                                     std::vector<Pennoak::Package::Check>{{.name = "unit", .state = CheckState::fail},
                                                                          {.name = "lint", .state = CheckState::pass},
                                                                          {.name = "e2e", .state = CheckState::fail}}};
    EXPECT_EQ(CI::fromPackage(failing), CI::failing({"unit", "e2e"}));
    EXPECT_EQ(CI::fromPackage({.state = CIState::failing}), CI::failing({}));
    EXPECT_EQ(CI::fromPackage({.state = CIState::pending}), CI::running(std::nullopt, std::nullopt));
    EXPECT_EQ(CI::fromPackage({.state = CIState::passing}), CI::passing());
    EXPECT_EQ(CI::fromPackage({.state = CIState::none}).value, CI::Case::notStarted);
    EXPECT_EQ(CI::fromPackage({.state = CIState::unknown}).value, CI::Case::unknown);
}

// `make` sums the known added counts (3 + 2 = 5) and removed counts (1) and skips missing ones.
// The last field, 3, matches the three files, binary and untracked included.
TEST(RunViewLocal, FromADiffAndFilled) {
    // path, added, removed, untracked
    DiffSummary diff{
        .base = "main",
        .files = {{"a", 3, 1, false}, {"b.png", std::nullopt, std::nullopt, false}, {"c", 2, std::nullopt, true}}};
    EXPECT_EQ(Local::make(4, diff), (Local{4, 5, 1, 3}));
    EXPECT_EQ(Local::make(4, std::nullopt), (Local{.commits = 4}));
    // An empty diff still gives zero totals, so this value is not empty, unlike a Local with no
    // diff at all.
    EXPECT_EQ(Local::make(std::nullopt, DiffSummary{.base = "main", .files = {}}), (Local{std::nullopt, 0, 0, 0}));
    EXPECT_TRUE(Local{}.isEmpty());
    EXPECT_FALSE(Local::make(std::nullopt, DiffSummary{.base = "main", .files = {}}).isEmpty());

    // Only commits and added are set here. `filled` copies a field from the other value only where
    // this one lacks it.
    Local mine{.commits = 2, .added = 0};
    EXPECT_EQ(mine.filled(std::nullopt), mine);
    // commits 2 and added 0 stay. removed takes 4, and the last field stays missing because the
    // other lacks it too.
    EXPECT_EQ(mine.filled(Local{7, 9, 4, std::nullopt}), (Local{2, 0, 4, std::nullopt}));
}

// Open and draft are both open, but merging needs an open, non-draft pull request known from
// GitHub. The id is "repo#number", "#number" without a repo, the link without a number, and "#?"
// with neither.
TEST(RunViewPull, OpenMergeableAndId) {
    struct Case {
        Pull pull;
        bool open;
        bool canMerge;
        std::string_view id;
    };
    const Case cases[] = {
        {{.number = 4, .repo = "o/web", .state = State::open, .fromGitHub = true}, true, true, "o/web#4"},
        {{.number = 4, .repo = "o/web", .state = State::draft, .fromGitHub = true}, true, false, "o/web#4"},
        {{.number = 4, .state = State::open}, true, false, "#4"},
        {{.url = Url::parse("https://github.com/o/web/pull/4"), .state = State::merged, .fromGitHub = true},
         false,
         false,
         "https://github.com/o/web/pull/4"},
        {{}, false, false, "#?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.pull.isOpen(), c.open) << c.id;
        EXPECT_EQ(c.pull.canMerge(), c.canMerge) << c.id;
        EXPECT_EQ(c.pull.id(), c.id);
    }
}

// Raw values round-trip for every status. Parsing is case-sensitive, so "Working" and "Local" are
// rejected while "tollgrave" is accepted.
TEST(RunViewWords, StatusAndOriginWords) {
    EXPECT_EQ(RunViewWords::word(RunView::Status::waitingOnYou), "Waiting on you");
    EXPECT_EQ(RunViewWords::word(RunView::Status::noRun), "No run yet");
    for (auto status : RunViewWords::allStatuses) EXPECT_EQ(fromRawValue<RunView::Status>(rawValue(status)), status);
    EXPECT_FALSE(fromRawValue<RunView::Status>("Working"));
    EXPECT_TRUE(RunViewWords::isFinal(RunView::Status::dropped));
    EXPECT_FALSE(RunViewWords::isFinal(RunView::Status::noRun));
    EXPECT_TRUE(RunViewWords::isFinal(Phase::closed));
    EXPECT_FALSE(RunViewWords::isFinal(Phase::unrecognised));
    EXPECT_EQ(fromRawValue<RunView::Run::Origin>("tollgrave"), RunView::Run::Origin::tollgrave);
    EXPECT_FALSE(fromRawValue<RunView::Run::Origin>("Local"));
}

}
