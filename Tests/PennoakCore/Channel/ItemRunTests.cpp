/*
 * Checks that known words map to their enum values while unfamiliar words keep their exact text,
 * and that step counts come from the service's tally.
 */
#include "PennoakCore/Channel/ItemRun.h"

#include <gtest/gtest.h>

namespace {

using Pennoak::ItemRun;
using Kind = Pennoak::ItemRunStepKind;

TEST(ItemRunWords, KeepUnfamiliarWordsApart) {
    EXPECT_EQ(ItemRun::StepKind::of("task_done"), ItemRun::StepKind(Kind::taskDone));
    EXPECT_EQ(ItemRun::StepKind::of("task_done").raw(), "task_done");
    EXPECT_EQ(ItemRun::Status::of("waiting_on_person"), ItemRun::Status::of("waiting_on_person"));
    EXPECT_NE(ItemRun::Status::of("paused"), ItemRun::Status::of("parked"));
    // Matching is case-sensitive, so "Merged" stays an unfamiliar word.
    EXPECT_NE(ItemRun::Status::of("Merged"), ItemRun::Status(Pennoak::ItemRunStatus::merged));
    // The catch-all's own word is just another unfamiliar word, kept as sent.
    EXPECT_EQ(ItemRun::State::of("unknown").raw(), "unknown");
    // The empty word counts as unknown.
    EXPECT_TRUE(ItemRun::State::of("").isUnknown());
    EXPECT_EQ(ItemRun::PullRequest::State::of("draft").value, Pennoak::ItemRunPRState::draft);
}

TEST(ItemRunSteps, CountReadsTheServiceTallyByWord) {
    ItemRun::Steps steps{.byKind = {{"tests", 3}, {"task_done", 2}, {"lint", 4}}};
    // count ignores items: review has a step here but no tally entry, so it counts 0.
    steps.items = {{.seq = 1, .kind = Kind::review}};  // items are not counted
    EXPECT_EQ(steps.count(Kind::tests), 3);
    EXPECT_EQ(steps.count(Kind::taskDone), 2);
    EXPECT_EQ(steps.count(ItemRun::StepKind::of("lint")), 4);
    EXPECT_EQ(steps.count(Kind::review), 0);
    EXPECT_EQ(steps.count(ItemRun::StepKind::of("")), 0);
}

}
