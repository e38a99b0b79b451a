/*
 * Checks three text builders in RunView. `line` collapses reasons into one phrase per kind,
 * `rollUpOf` sums a run's steps into one dotted line, and `label` names a step kind, or gives
 * nothing for notes and unfamiliar kinds.
 */
#include "QuillmarshCore/Runs/RunView.h"

#include <gtest/gtest.h>

namespace {

using Reason = RunView::Reason;
using Kind = Reason::Kind;
using Steps = Pennoak::ItemRun::Steps;
using StepKind = Pennoak::ItemRun::StepKind;
using Words = std::vector<std::string>;

// `line` takes the reasons and a per-kind count map. Repeated kinds give one phrase, placed where
// that kind first appears, so two ciRunning reasons yield a single "CI running".
TEST(RunViewLine, OnePhrasePerKindInFirstAppearanceOrder) {
    struct Case {
        std::vector<Reason> reasons;
        std::map<Kind, std::int64_t> counts;
        Words phrases;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{Reason::ciRunning(1, 4), Reason::ciRunning(2, 4)}, {}, {"CI running"}},
        {{Reason{.kind = Kind::draft}, Reason{.kind = Kind::conflicting}},
         {},
         {"Draft pull request", "Pull request has conflicts"}},
        // The larger of the tally and the caller's count.
        {{Reason::risk("a")}, {{Kind::risk, 3}}, {"3 risks"}},
        {{Reason::risk("a"), Reason::risk("b")}, {{Kind::risk, 0}}, {"2 risks"}},
        {{Reason::risk("a")}, {}, {"1 risk"}},
        {{Reason::criterionNotMet("K", "T")}, {{Kind::criterionNotMet, 2}}, {"2 criteria not met"}},
        {{Reason::criterionDisputed("K", "T"), Reason::criterionUnreadable("K", "U")},
         {},
         {"1 criterion disputed", "1 criterion could not be read"}},
        // Only the four counted kinds read the count.
        {{Reason{.kind = Kind::githubStale}, Reason{.kind = Kind::runStale}},
         {{Kind::githubStale, 5}},
         {"GitHub not reached", "Run not refreshed"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunView::line(c.reasons, c.counts), c.phrases);
}

// `rollUpOf` gives nothing for empty steps. Otherwise it leads with a step count and adds per-kind
// phrases joined by a middle dot.
TEST(RunViewRollUp, SumsUpStepsByKind) {
    struct Case {
        Steps steps;
        std::optional<std::string_view> line;
    };
    // Makes n note steps numbered 1..n. Note steps add no phrase of their own.
    auto items = [](int n) {
        std::vector<Pennoak::ItemRun::Step> steps;
        for (int i = 1; i <= n; ++i) steps.push_back({.seq = i, .kind = Pennoak::ItemRunStepKind::note});
        return steps;
    };
    const Case cases[] = {
        {Steps{}, std::nullopt},
        {Steps{.total = 1}, "1 step"},
        {Steps{.total = 3, .items = items(5)}, "5 steps"},
        {Steps{.total = 6, .notStored = 4, .byKind = {{"tests", 1}, {"review", 2}}},
         "6 steps \u00B7 tests run once \u00B7 2 reviews \u00B7 and 4 more not kept"},
        {Steps{.total = 9,
               .byKind = {{"review", 1}, {"screenshot", 2}, {"task_done", 1}, {"tests", 3}, {"subagent", 1}}},
         "9 steps \u00B7 1 subagent launched \u00B7 tests run 3 times \u00B7 1 task done \u00B7 2 screenshots \u00B7 1 "
         "review"},
        {Steps{.total = 4, .byKind = {{"subagent", 2}, {"task_done", 2}, {"screenshot", 1}, {"note", 4}}},
         "4 steps \u00B7 2 subagents launched \u00B7 2 tasks done \u00B7 1 screenshot"},
    };
    for (const auto& c : cases) {
        auto line = RunView::rollUpOf(c.steps);
        ASSERT_EQ(line.has_value(), c.line.has_value());
        if (line) { EXPECT_EQ(*line, *c.line); }
    }
}

// Only known kinds with a readable name get a label. "note" and an unfamiliar "deploy" both give
// an empty optional.
TEST(RunViewLabel, NotesAndUnfamiliarKindsHaveNone) {
    EXPECT_EQ(RunView::label(StepKind::of("pr_opened")), "Pull request opened");
    EXPECT_EQ(RunView::label(StepKind::of("branch")), "Branch created");
    EXPECT_EQ(RunView::label(StepKind::of("review")), "Review");
    EXPECT_FALSE(RunView::label(StepKind::of("note")));
    EXPECT_FALSE(RunView::label(StepKind::of("deploy")));
}

}
