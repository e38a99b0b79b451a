/*
 * Tests Async::after and Async::pause, which wait on a clock and then post a job, or a coroutine's
 * resumption, to an executor. A ManualClock moves only when the test advances it, and a
 * ManualExecutor runs posted jobs only when drained. That lets each test check firing, ordering
 * and cancellation step by step; the last test uses the real SteadyClock. The Delay handle
 * returned by after is how a caller cancels, and the tests expect that destroying or replacing a
 * handle cancels too.
 */
#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct ClockFixture {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    Async::ManualClock clock;
    std::vector<std::string> fired;

    // Schedules a job that records the given name, so tests can compare firing order through
    // fired.
    Async::Delay after(std::chrono::nanoseconds delay, std::string name) {
        return Async::after(clock, main, delay, [this, name] { fired.push_back(name); });
    }
};

TEST(AsyncAfter, FiresOnTheExecutorOnlyOnceTheManualClockPassesTheDelay) {
    ClockFixture f;
    auto delay = f.after(5s, "five");
    // waiting counts the delays registered with the clock that are not yet due.
    EXPECT_EQ(f.clock.waiting(), 1u);
    // One nanosecond short of the moment, nothing is posted.
    f.clock.advance(5s - 1ns);
    f.main->drain();
    EXPECT_TRUE(f.fired.empty());
    f.clock.advance(1ns);
    EXPECT_TRUE(f.fired.empty());  // posted, not yet run: the job runs on the executor
    f.main->drain();
    EXPECT_EQ(f.fired, std::vector<std::string>{"five"});
    EXPECT_FALSE(delay.cancel());  // it had run
    f.clock.advance(1h);
    f.main->drain();
    EXPECT_EQ(f.fired.size(), 1u);  // once
}

TEST(AsyncAfter, DelaysPassedTogetherFireInTheOrderOfTheirMoments) {
    ClockFixture f;
    // Registered out of order. Early, due at 1s, must fire before late at 3s, and tie, due at the
    // same moment as late, fires after it in registration order.
    auto late = f.after(3s, "late");
    auto early = f.after(1s, "early");
    auto tie = f.after(3s, "tie");
    auto now = f.after(0s, "now");  // due already: posted at once
    f.main->drain();
    EXPECT_EQ(f.fired, std::vector<std::string>{"now"});
    f.clock.advance(10s);
    f.main->drain();
    EXPECT_EQ(f.fired, (std::vector<std::string>{"now", "early", "late", "tie"}));
}

TEST(AsyncAfter, ACancelledDelayNeverRunsItsJob) {
    ClockFixture f;
    auto beforeItsMoment = f.after(1s, "cancelled early");
    auto postedNotRun = f.after(1s, "cancelled once posted");
    auto dropped = std::make_unique<Async::Delay>(f.after(1s, "handle gone"));
    auto replaced = f.after(1s, "replaced");
    EXPECT_TRUE(beforeItsMoment.cancel());
    EXPECT_FALSE(beforeItsMoment.cancel());  // once
    // Destroying the handle cancels its delay, so "handle gone" never runs.
    dropped.reset();
    // Assigning a new Delay cancels the one it replaces, so "replaced" never runs.
    replaced = f.after(2s, "replacement");
    f.clock.advance(1s);
    EXPECT_TRUE(postedNotRun.cancel());  // its job is queued on the executor, and still stopped
    f.main->drain();
    EXPECT_TRUE(f.fired.empty());
    f.clock.advance(1s);
    f.main->drain();
    EXPECT_EQ(f.fired, std::vector<std::string>{"replacement"});
}

TEST(AsyncAfter, ACancelRacingTheFiringOnAnotherThreadEitherStopsTheJobOrFindsItStarted) {
    // Repeated because the outcome depends on thread timing; in every round, ran and stopped must
    // agree.
    for (int round = 0; round < 200; ++round) {
        ClockFixture f;
        std::atomic<int> ran = 0;
        auto delay = Async::after(f.clock, f.main, 1s, [&ran] { ++ran; });
        f.clock.advance(1s);
        bool stopped = false;
        std::thread canceller([&] { stopped = delay.cancel(); });
        f.main->drain();
        canceller.join();
        // A successful cancel means the job never ran; a failed cancel means the job had started,
        // and it ran exactly once.
        EXPECT_EQ(ran, stopped ? 0 : 1) << "round " << round;
    }
}

TEST(AsyncAfter, AHandleMayOutliveItsExecutorAndItsClock) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto clock = std::make_unique<Async::ManualClock>();
    bool ran = false;
    auto beforePosting = Async::after(*clock, main, 1s, [&ran] { ran = true; });
    main.reset();
    clock->advance(1s);  // no executor to post to
    clock.reset();
    EXPECT_FALSE(ran);
    // With the executor gone, the advance posts nothing, so the job counts as not run and cancel
    // reports stopping it.
    EXPECT_TRUE(beforePosting.cancel());
}

TEST(AsyncPause, ResumesTheCoroutineOnItsExecutorOnceTheClockPassesTheDelay) {
    ClockFixture f;
    auto operation = [&]() -> Async::Task<void> {
        f.fired.push_back("before");
        // The pause is created before co_await, so its two seconds count from the clock's current
        // time.
        auto wait = Async::pause(f.clock, f.main, 2s);
        co_await wait;
        f.fired.push_back("after");
    };
    auto task = operation();
    f.clock.advance(1s);
    f.main->drain();
    EXPECT_FALSE(task.done());
    f.clock.advance(1s);
    f.main->drain();
    EXPECT_TRUE(task.done());
    EXPECT_EQ(f.fired, (std::vector<std::string>{"before", "after"}));
}

TEST(AsyncAfter, FiresOnTheSteadyClockNoEarlierThanItsDelay) {
    auto main = std::make_shared<Async::ManualExecutor>();
    Async::SteadyClock clock;
    auto start = clock.now();
    std::optional<Async::MonotonicClock::TimePoint> firedAt;
    auto delay = Async::after(clock, main, 20ms, [&] { firedAt = clock.now(); });
    ASSERT_TRUE(main->runUntil([&] { return firedAt.has_value(); }));
    // Only a lower bound is checked: a real clock and thread may fire late, but never early.
    EXPECT_GE(*firedAt - start, 20ms);
}

}
