/*
 * Checks HarnessNavigation, a value of stop, open flag, cursor and open entry, as it moves over a
 * board passed into each call. The cases cover stepping round the loop of stops, going down from
 * loop to stage to entry and back, jumping to the next blank entry, and repairing the state after
 * the board changes. Cases compare whole states, so any field left over fails them.
 */
#include "QuillmarshCore/Harness/HarnessNavigation.h"

#include "HarnessSamples.h"

#include <gtest/gtest.h>

using namespace HarnessSamples;
using Level = HarnessNavigation::Level;

// The sample board's stops: plan, design, build, qa, review, @core; build's column is 1, 3, 2.

TEST(HarnessNavigation, StepsWrapRoundTheLoopInBothDirections) {
    auto h = board();
    struct Case {
        std::optional<std::string> from;
        int by;
        std::string to;
    };
    // Six stops make steps wrap modulo 6: design is index 1, so +13 reaches index 2, build, and
    // -13 reaches index 0, plan. An unknown stop such as gone steps back to @core, as no stop
    // does.
    const Case cases[] = {
        {std::nullopt, 1, "plan"}, {std::nullopt, -1, "@core"}, {"@core", 1, "plan"},    {"plan", -1, "@core"},
        {"build", 1, "qa"},        {"gone", -1, "@core"},       {"design", 13, "build"}, {"design", -13, "plan"},
    };
    for (const auto& c : cases) {
        HarnessNavigation n{c.from};
        n.step(c.by, h);
        EXPECT_EQ(n, (HarnessNavigation{c.to})) << c.from.value_or("none") << " " << c.by;
    }
    // An open stop stays open after a step, loses its open entry and puts its cursor on the new
    // column's first entry, 1 for build.
    HarnessNavigation open{"design", true, std::nullopt, 7};
    open.step(1, h);
    EXPECT_EQ(open, (HarnessNavigation{"build", true, 1, std::nullopt}));
    HarnessNavigation empty;
    empty.step(1, BoardHarness{});
    EXPECT_EQ(empty, HarnessNavigation{"@core"});
}

TEST(HarnessNavigation, GoesDownAndBackOneLevelAtATime) {
    auto h = board();
    HarnessNavigation n;
    n.enter(h);
    EXPECT_EQ(n, (HarnessNavigation{"plan", true, 4}));
    n.openStop("build", h);
    EXPECT_EQ(n.level(), Level::stage);
    // Moving stops at the column's ends instead of wrapping: on build's column 1, 3, 2, a move of
    // 5 ends on 2.
    n.move(5, h);
    EXPECT_EQ(n.cursor, 2);
    n.move(-1, h);
    n.enter(h);
    EXPECT_EQ(n, (HarnessNavigation{"build", true, 3, 3}));
    EXPECT_EQ(n.level(), Level::entry);
    n.move(1, h);
    EXPECT_EQ(n, (HarnessNavigation{"build", true, 2, 2})) << "an open entry follows the cursor";
    n.openStop("build", h);
    EXPECT_EQ(n.entry, 2) << "opening the open stop again changes nothing";
    n.openStop("nowhere", h);
    EXPECT_EQ(n.stop, "build");

    // Three backs climb one level each to the blank state; the fourth has nowhere to go and
    // returns false.
    std::vector<bool> backs;
    for (int i = 0; i < 4; ++i) backs.push_back(n.back());
    EXPECT_EQ(backs, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(n, HarnessNavigation{});

    // @retired is outside the step loop, yet openStop opens it, with no cursor.
    n.openStop("@retired", h);
    EXPECT_EQ(n, (HarnessNavigation{"@retired", true}));
    HarnessNavigation noCursor{"build", true};
    noCursor.move(-1, h);
    EXPECT_EQ(noCursor.cursor, 2);
    // pick ignores a number that is not in the stop's column, and otherwise sets both cursor and
    // open entry.
    noCursor.pick(4, h);
    EXPECT_EQ(noCursor.entry, std::nullopt) << "4 is not on build";
    noCursor.pick(1, h);
    EXPECT_EQ(noCursor, (HarnessNavigation{"build", true, 1, 1}));
    EXPECT_EQ((HarnessNavigation{std::nullopt, true}).level(), Level::loop);
}

TEST(HarnessNavigation, NextBlankGoesOnFromHereAndWrapsRound) {
    using namespace Pennoak;
    BoardHarness h({stage("plan"), stage("build")},
                   {entry(1, {"plan"}, "rule", "<!-- blank -->"), entry(2, {"build"}, "rule", "<!-- blank -->"),
                    entry(3, {"build"}, "rule", "<!-- blank -->"), entry(4, {"build"})});
    struct Case {
        HarnessNavigation from;
        std::int64_t to;
    };
    // The search starts after the cursor, or at the top of the column when there is none, and goes
    // on across stops in loop order. From build's 3 or 4 it wraps round to plan's 1.
    const Case cases[] = {
        {{}, 1},
        {{"plan", true, 1, 1}, 2},
        {{"build", true, 2}, 3},
        {{"build", true, 3, 3}, 1},  // the last blank wraps to the first
        {{"build", true, 4}, 1},
        {{"build"}, 2},
        {{"@core"}, 1},
    };
    for (const auto& c : cases) {
        auto n = c.from;
        n.nextBlank(h);
        EXPECT_EQ(n.entry, c.to) << c.from.stop.value_or("none");
        EXPECT_TRUE(n.open);
        EXPECT_EQ(n.cursor, c.to);
    }
}

TEST(HarnessNavigation, KeepRepairsTheStateAfterTheHarnessChanged) {
    auto h = board();
    HarnessNavigation onQa{"qa", true};
    onQa.keep(BoardHarness({stage("build")}, {}));
    EXPECT_EQ(onQa, HarnessNavigation{}) << "the selected custom stage is gone";

    Pennoak::HarnessEntry retired = entry(1, {"build"});
    retired.status = "retired";
    // The cursor on the retired entry 1 moves to the next one in build's column, 3, and the open
    // entry is cleared; a closed stop loses its cursor instead.
    HarnessNavigation onFirst{"build", true, 1, 1};
    onFirst.keep(h.replacing(retired));
    EXPECT_EQ(onFirst, (HarnessNavigation{"build", true, 3}));
    HarnessNavigation closed{"build", false, 1};
    closed.keep(h.replacing(retired));
    EXPECT_EQ(closed, (HarnessNavigation{"build"}));
    HarnessNavigation retiredStop{"@retired", true, 9, 9};
    retiredStop.keep(h);
    EXPECT_EQ(retiredStop, (HarnessNavigation{"@retired", true}));
}
