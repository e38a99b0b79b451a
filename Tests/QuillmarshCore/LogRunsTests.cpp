/*
 * Checks LogRun stage words, spans and status texts. It also checks how LogRuns finds a status by
 * slug and number, which refs on a board count as live, and how the runs of an epic's logs are
 * rolled up.
 */
#include "QuillmarshCore/LogRuns.h"

#include <gtest/gtest.h>

namespace {

using LogRun::Stage;

// item(7) is looked up under web#7, and an item of kind epic is looked up in the separate epic
// map.
Pennoak::Item item(std::int64_t number, std::string kind = "log", std::optional<std::int64_t> epic = std::nullopt) {
    Pennoak::Item made;
    made.id = "id-" + std::to_string(number);
    made.ref = "WEB-" + std::to_string(number);
    made.number = number;
    made.kind = std::move(kind);
    made.project.slug = "web";
    made.epic = epic;
    return made;
}

TEST(LogRun, StageWordsAndTexts) {
    EXPECT_EQ(LogRun::stageFromRaw("waitingOnYou"), Stage::waitingOnYou);
    // Stage words match case-sensitively, and every stage round-trips through its raw value.
    EXPECT_EQ(LogRun::stageFromRaw("WaitingOnYou"), std::nullopt);
    for (auto stage : LogRun::allStages) EXPECT_EQ(LogRun::stageFromRaw(LogRun::rawValue(stage)), stage);
    struct Span {
        double seconds;
        std::string_view text;
    };
    // Spans never drop below 1 min, even at 0 or negative seconds. Minutes run to 59, hours to 47,
    // and days start at 48 h.
    for (auto [seconds, text] : {Span{0, "1 min"}, Span{119, "1 min"}, Span{3599, "59 min"}, Span{3600, "1 h"},
                                 Span{172799, "47 h"}, Span{172800, "2 days"}, Span{-5, "1 min"}})
        EXPECT_EQ(LogRun::span(seconds), text) << seconds;
    // Round, place, log count and pull request all appear in the detail, while the label shows
    // only stage and place. A place on this Mac is left out of the label but still shown in the
    // detail.
    LogRun::Status fixing{"r", Stage::fixing, 2, LogRun::Place::cloud, 3, 41};
    EXPECT_EQ(fixing.detail(), "An agent is fixing what was sent back \u00B7 in the cloud \u00B7 round 2 \u00B7 one "
                               "run for 3 logs \u00B7 pull request #41");
    EXPECT_EQ(fixing.label(), "Fixing \u00B7 cloud");
    LogRun::Status merging{"r", Stage::merging, 1, LogRun::Place::thisMac};
    EXPECT_EQ(merging.label(), "Merging");
    EXPECT_EQ(merging.detail(), "Approved, and merging now \u00B7 on this Mac");
    LogRun::Status waiting{"r", Stage::waitingOnYou};
    EXPECT_EQ(waiting.caution(), "In Tollgrave: waiting on you. Working on it here won't stop that run");
    // A queued status with 1800 seconds and the final flag set gets the nothing-picked-it-up
    // caution, with its age given as 30 min. It holds no log, and its way out names all 3 logs of
    // the run.
    LogRun::Status stalled{"r", Stage::queued, 1, std::nullopt, 3, std::nullopt, 1800.0, true};
    EXPECT_EQ(stalled.caution(), "Queued 30 min and nothing has picked it up. It could still start");
    EXPECT_FALSE(stalled.holdsLog());
    EXPECT_EQ(stalled.wayOut(), "Take it out of the queue (all 3 logs)");
    LogRun::Status leftOut{"r", Stage::leftOut};
    leftOut.note = "not in scope";
    EXPECT_EQ(leftOut.caution(), "Its Tollgrave run left it out: not in scope");
}

TEST(LogRuns, BadgesByKeyAndRollups) {
    LogRuns runs(true,
                 {{"web#1", {"a", Stage::waitingOnYou}},
                  {"web#2", {"a", Stage::building}},
                  {"web#3", {"a", Stage::building}},
                  {"web#4", {"a", Stage::building}},
                  {"web#7", {"b", Stage::merged}}},
                 {{"epic:web#7", {"b", Stage::readyForReview}}});
    // The same number resolves to different statuses depending on whether the item is a log or an
    // epic.
    EXPECT_EQ(runs.status(item(7))->stage, Stage::merged);
    EXPECT_EQ(runs.status(item(7, "epic"))->stage, Stage::readyForReview);
    EXPECT_FALSE(runs.status(item(8)));
    Pennoak::Board board;
    board.columns.push_back(
        {Pennoak::Status::backlog,
         {item(1, "log", 9), item(2, "log", 9), item(3, "log", 9), item(4, "log", 9), item(7), item(7, "epic")}});
    // WEB-7 is absent, since its log run is merged and its epic run does not count. That leaves
    // the four waiting and building logs.
    EXPECT_EQ(runs.liveRefs(board), (std::set<std::string>{"WEB-1", "WEB-2", "WEB-3", "WEB-4"}));
    // The rollup over epic 9's logs takes waiting on you over building. The label counts that one
    // stage, and the detail counts each stage present. An epic with no logs on the board gives no
    // rollup.
    auto rollup = runs.rollup(9, board);
    ASSERT_TRUE(rollup);
    EXPECT_EQ(rollup->stage, Stage::waitingOnYou);
    EXPECT_EQ(rollup->label(), "1 waiting on you");
    EXPECT_EQ(rollup->detail(), "1 waiting on you \u00B7 3 building");
    EXPECT_FALSE(runs.rollup(5, board));
    LogRuns ready(true,
                  {{"web#1", {"a", Stage::readyForReview}},
                   {"web#2", {"a", Stage::readyForReview}},
                   {"web#3", {"a", Stage::mergeFailed}}},
                  {});
    // Two ready-for-review runs and one failed merge are counted together as needing you.
    EXPECT_EQ(ready.rollup(9, board)->label(), "3 need you");
    EXPECT_TRUE(LogRuns(false).isEmpty());
}

}
