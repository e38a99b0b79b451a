/*
 * Checks MapFlowPlayback, the timer that walks through a flow's steps. Each step is a travel
 * followed by a rest. advance takes elapsed seconds scaled by speed and may cross several steps in
 * one call, while forward, back, toggle and restart move the playback by hand. The expected values
 * show that, at speed one, a travel takes 1.1 seconds and a rest 0.9, and that progress measures
 * the travel only.
 */
#include "QuillmarshCore/Map/MapInspectorPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Starts a playback of a flow with the given number of steps; with travels false, a step is shown
// travelled from its start.
MapFlowPlayback playing(int steps, bool travels = true, double speed = 1.0) {
    MapFlowPlayback playback(0, "checkout", steps, travels);
    playback.speed = speed;
    playback.play();
    return playback;
}

TEST(MapFlowPlayback, AdvancesByTheElapsedTime) {
    struct Case {
        const char* name;
        double speed;
        std::vector<double> calls;
        int step;
        double progress;
        bool playing;
        bool finished;
    };
    // Exactly 2.0 seconds use up step 0's travel and rest yet leave the playback on step 0; the
    // next double above 2.0 is the least time that moves on, into (justOver2 - 1.1 - 0.9) / 1.1 of
    // the next travel.
    const double justOver2 = std::nextafter(2.0, 3.0);
    const Case cases[] = {
        {"a whole travel", 1, {1.1}, 0, 1, true, false},
        {"part of a travel", 1, {1.0}, 0, 1.0 / 1.1, true, false},
        {"two seconds fall just short of the next step", 1, {2.0}, 0, 1, true, false},
        {"slightly more reaches it", 1, {justOver2}, 1, (justOver2 - 1.1 - 0.9) / 1.1, true, false},
        {"one call crosses several steps", 1, {4.5}, 2, (4.5 - 1.1 - 0.9 - 1.1 - 0.9) / 1.1, true, false},
        {"to the end", 1, {100}, 2, 1, false, true},
        {"speed two halves the travel", 2, {0.55}, 0, 1, true, false},
        {"no speed", 0, {5}, 0, 0, true, false},
        {"backwards speed", -1, {5}, 0, 0, true, false},
        {"no time", 1, {0}, 0, 0, true, false},
        {"time running backwards", 1, {-3}, 0, 0, true, false},
    };
    // Zero or negative speed or elapsed time leaves the playback at step 0 with progress 0, and
    // 100 seconds run past the last step, which stops playback with the last travel complete.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto playback = playing(3, true, c.speed);
        for (double seconds : c.calls) playback.advance(seconds);
        EXPECT_EQ(playback.step(), c.step);
        EXPECT_EQ(playback.progress(), c.progress);  // the same arithmetic gives the same bits
        EXPECT_EQ(playback.playing(), c.playing);
        EXPECT_EQ(playback.isFinished(), c.finished);
    }

    auto travelled = playing(3);
    travelled.advance(1.1);
    EXPECT_TRUE(travelled.reached(0));
    EXPECT_FALSE(travelled.reached(1));
    auto afterTravel = playing(3);
    afterTravel.advance(1.1);
    afterTravel.advance(0.5);  // into the rest
    EXPECT_EQ(afterTravel.step(), 0);
    afterTravel.advance(0.4);  // to the rest's end
    // A rest that ends exactly keeps the step; only the next advance moves on to step 1.
    afterTravel.advance(0.1);
    EXPECT_EQ(afterTravel.step(), 1);
}

TEST(MapFlowPlayback, StopsOnlyOnTheCallAfterAnExactlyFinishedRest) {
    auto playback = playing(1, false);
    EXPECT_TRUE(playback.atEnd());
    playback.advance(0.9);
    EXPECT_TRUE(playback.isFinished());
    EXPECT_TRUE(playback.playing());
    playback.advance(0.01);
    EXPECT_FALSE(playback.playing());
    EXPECT_TRUE(playback.isFinished());

    // Play again from the start of a finished playback.
    playback.play();
    EXPECT_TRUE(playback.playing());
    EXPECT_FALSE(playback.isFinished());
    EXPECT_EQ(playback.step(), 0);
    // Playing a finished playback again starts over at step 0; with travels false, that step shows
    // as travelled at once.
    EXPECT_EQ(playback.progress(), 1);
}

TEST(MapFlowPlayback, NeverPlaysWithoutSteps) {
    MapFlowPlayback empty(0, "none", 0, true);
    empty.play();
    EXPECT_FALSE(empty.playing());
    auto before = empty;
    empty.advance(10);
    // Without steps, play is refused and advance changes nothing, which the test checks by
    // comparing the whole value.
    EXPECT_EQ(empty, before);
    empty.toggle();
    EXPECT_FALSE(empty.playing());
}

TEST(MapFlowPlayback, StepsByHand) {
    auto playback = playing(3);
    playback.advance(0.5);
    playback.forward();  // finishes the travel
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(playback.step(), 0);
    EXPECT_EQ(playback.progress(), 1);
    playback.forward();  // the next step, shown travelled
    EXPECT_EQ(playback.step(), 1);
    EXPECT_EQ(playback.progress(), 1);

    // On the last step, forward only starts the rest again.
    auto resting = playing(2, false);
    resting.advance(1.2);
    EXPECT_EQ(resting.step(), 1);
    resting.forward();
    MapFlowPlayback expected(0, "checkout", 2, false);
    expected.forward();
    // Forward on the last step pauses and restarts that step's rest, which equals a fresh,
    // unplayed playback moved forward once.
    EXPECT_EQ(resting, expected);

    auto finished = playing(3);
    finished.advance(100);
    finished.back();
    EXPECT_EQ(finished.step(), 1);
    EXPECT_EQ(finished.progress(), 1);
    EXPECT_FALSE(finished.isFinished());
    finished.back();
    finished.back();  // stays on the first step, shown travelled
    EXPECT_EQ(finished.step(), 0);
    EXPECT_EQ(finished.progress(), 1);

    finished.toggle();
    EXPECT_TRUE(finished.playing());
    finished.toggle();
    EXPECT_FALSE(finished.playing());
    finished.advance(1);
    finished.restart();
    // Restart while paused gives back exactly the newly built state; while playing, it keeps
    // playing from progress 0.
    EXPECT_EQ(finished, MapFlowPlayback(0, "checkout", 3, true));
    finished.play();
    finished.advance(0.5);
    finished.restart();
    EXPECT_TRUE(finished.playing());
    EXPECT_EQ(finished.progress(), 0);
}

}
