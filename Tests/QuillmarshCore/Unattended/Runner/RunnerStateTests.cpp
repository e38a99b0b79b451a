#include "QuillmarshCore/Unattended/Runner/RunnerState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lines = std::vector<std::string>;

TEST(RunnerBackoff, CountsAndDelays) {
    auto standard = RunnerBackoff::standard();
    struct Count {
        int after;
        double ranFor;
        int failures;
    };
    for (auto c : {Count{0, 3, 1}, Count{4, 59.9, 5}, Count{4, 60, 1}, Count{-3, 1, 1}, Count{2, NAN, 3}})
        EXPECT_EQ(standard.failures(c.after, c.ranFor), c.failures) << c.after << " " << c.ranFor;
    struct Delay {
        int failures;
        double seconds;
    };
    for (auto c : {Delay{0, 2}, Delay{1, 2}, Delay{2, 4}, Delay{8, 256}, Delay{9, 300}, Delay{1000, 300}})
        EXPECT_EQ(standard.delay(c.failures), c.seconds) << c.failures;
}

TEST(RunnerExit, Sentences) {
    const Lines refusal{"starting", "This Mac can't launch cloud sessions yet:", "  - no claude login",
                        "  - no environment"};
    EXPECT_EQ(RunnerExit::sentence(1, false, refusal),
              "The runner says this Mac can't launch cloud sessions yet: no claude login; no environment.");
    EXPECT_EQ(RunnerExit::sentence(15, true, refusal), "Ended by signal 15: - no environment");
    EXPECT_EQ(RunnerExit::sentence(1, false, Lines{"x", "can't launch cloud sessions yet"}),
              "Exited with code 1: can't launch cloud sessions yet");
    EXPECT_EQ(RunnerExit::sentence(1, false, Lines{"can't launch cloud sessions yet", "- not a reason", " \t"}),
              "Exited with code 1: - not a reason");
    EXPECT_EQ(RunnerExit::sentence(0, false, Lines{}), "Exited with code 0.");
    EXPECT_EQ(RunnerExit::sentence(-2, false, std::optional<std::string>("  \n")), "Exited with code -2.");
    EXPECT_EQ(RunnerExit::sentence(3, false, Lines{std::string(500, 'e')}),
              "Exited with code 3: " + std::string(240, 'e'));
}

TEST(RunnerState, Flags) {
    auto now = Date{};
    EXPECT_TRUE(RunnerState::running(4, now).isRunning());
    EXPECT_TRUE(RunnerState::restarting(now, "r", 1).isLive());
    EXPECT_FALSE(RunnerState::restarting(now, "r", 1).isRunning());
    for (const auto& state : {RunnerState::stopped("s"), RunnerState::off(), RunnerState::checking()})
        EXPECT_FALSE(state.isLive());
    EXPECT_NE(RunnerState::stopped("a"), RunnerState::stopped("b"));
}

}
