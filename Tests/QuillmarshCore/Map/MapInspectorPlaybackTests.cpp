#include "QuillmarshCore/Map/MapInspectorPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MapFlowPlayback playing(int steps, bool travels = true, double speed = 1) {
    MapFlowPlayback playback(0, "f", steps, travels);
    playback.speed = speed;
    playback.play();
    return playback;
}

}

TEST(MapFlowPlayback, AdvancesThroughTravelAndRest) {
    struct Case {
        const char* name;
        double speed;
        std::vector<double> calls;
        int step;
        double progress;
        bool playing;
        bool finished;
    };
    const Case cases[] = {
        {"a whole travel", 1, {1.1}, 0, 1, true, false},
        {"part of a travel", 1, {1.0}, 0, 1.0 / 1.1, true, false},
        {"2.0 s falls just short of the next step", 1, {2.0}, 0, 1, true, false},
        {"slightly more reaches it", 1, {2.0 + 1e-9}, 1, 1e-9 / 1.1, true, false},
        {"speed 2 travels in 0.55 s", 2, {0.55}, 0, 1, true, false},
        {"to the end in one call", 1, {100}, 2, 1, false, true},
        {"no time", 1, {0}, 0, 0, true, false},
        {"speed 0", 0, {5}, 0, 0, true, false},
        {"backwards speed", -1, {5}, 0, 0, true, false},
        {"a rest completed exactly keeps playing", 1, {1.1, 0.9, 1.1, 0.9, 1.1, 0.9}, 2, 1, true, true},
        {"until the next positive call", 1, {1.1, 0.9, 1.1, 0.9, 1.1, 0.9, 0, 0.01}, 2, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = playing(3, true, c.speed);
        for (double elapsed : c.calls) p.advance(elapsed);
        EXPECT_EQ(p.step(), c.step);
        if (std::abs(c.progress - 1e-9 / 1.1) < 1e-12) {
            EXPECT_NEAR(p.progress(), c.progress, 1e-15);
        } else {
            EXPECT_EQ(p.progress(), c.progress);  // the same arithmetic gives the same bits
        }
        EXPECT_EQ(p.playing(), c.playing);
        EXPECT_EQ(p.isFinished(), c.finished);
    }

    auto travelled = playing(3);
    travelled.advance(1.1);
    EXPECT_TRUE(travelled.reached(0));
    EXPECT_FALSE(travelled.reached(1));
}

TEST(MapFlowPlayback, ControlsMoveAndPause) {
    MapFlowPlayback empty(0, "f", 0, true);
    empty.play();
    EXPECT_FALSE(empty.playing());
    empty.advance(5);
    EXPECT_EQ(empty, MapFlowPlayback(0, "f", 0, true));

    // One step without travel is at its end at once; playing it rests 0.9 s and stops.
    auto rest = playing(1, false);
    EXPECT_TRUE(rest.playing());
    EXPECT_EQ(rest.progress(), 1);
    rest.advance(0.5);
    EXPECT_FALSE(rest.isFinished());
    rest.advance(0.5);
    EXPECT_TRUE(rest.isFinished());
    EXPECT_FALSE(rest.playing());

    auto p = playing(3);
    p.advance(0.3);
    p.forward();  // completes this travel only
    EXPECT_EQ(p.step(), 0);
    EXPECT_EQ(p.progress(), 1);
    EXPECT_FALSE(p.playing());
    p.forward();
    p.forward();
    EXPECT_EQ(p.step(), 2);
    EXPECT_TRUE(p.atEnd());
    p.forward();  // the last step stays
    EXPECT_EQ(p.step(), 2);

    p.play();  // from the end: starts again
    EXPECT_EQ(p.step(), 0);
    EXPECT_EQ(p.progress(), 0);
    EXPECT_TRUE(p.playing());
    p.toggle();
    EXPECT_FALSE(p.playing());
    p.toggle();
    EXPECT_TRUE(p.playing());

    p.advance(5);
    p.back();
    EXPECT_EQ(p.step(), 1);
    EXPECT_EQ(p.progress(), 1);
    EXPECT_FALSE(p.playing());
    p.back();
    p.back();
    EXPECT_EQ(p.step(), 0);
    EXPECT_TRUE(p.reached(0));

    p.play();
    p.restart();
    EXPECT_EQ(p.step(), 0);
    EXPECT_EQ(p.progress(), 0);
    EXPECT_TRUE(p.playing());
}
