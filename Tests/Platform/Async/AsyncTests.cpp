/*
 * Tests the coroutine Task, offMain, spawn and Observers against a ManualExecutor that runs queued
 * jobs only when the test drains it. A Task starts running when it is called and suspends at its
 * co_await on blocking work. offMain runs that work on another thread and posts the resumption
 * back to the executor. Each test therefore drives completion from the test thread, through
 * Fixture::finish or by draining.
 */
#include "Platform/Async/Executor.h"
#include "Platform/Async/Observers.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Async/Task.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Async::ManualExecutor;
using Async::Task;

// Holds the executor that every task in these tests resumes on.
struct Fixture {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();

    template <class T>
    T finish(const Task<T>& task) {
        EXPECT_TRUE(main->runUntil([&] { return task.done(); }));
        return task.get();
    }
};

TEST(AsyncTask, RunsAtOnceUntilBlockingWorkAndResumesOnTheDrivingThreadWithItsResult) {
    Fixture f;
    std::vector<std::string> steps;
    auto driver = std::this_thread::get_id();
    std::promise<void> gate;
    auto gateOpen = gate.get_future().share();
    auto operation = [&]() -> Task<int> {
        steps.push_back("start");
        // The worker blocks until the gate opens, so the test can see the task suspended in
        // between.
        auto request = Async::offMain(f.main, [gateOpen] {
            gateOpen.wait();
            return std::this_thread::get_id();
        });
        auto worker = co_await request;
        EXPECT_NE(worker, driver);
        EXPECT_EQ(std::this_thread::get_id(), driver);
        steps.push_back("resumed");
        co_return 42;
    };
    auto task = operation();
    EXPECT_EQ(steps, std::vector<std::string>{"start"});  // started on the call, suspended at the work
    EXPECT_FALSE(task.done());
    EXPECT_EQ(f.main->drain(), 0u);  // nothing resumes while the work blocks
    gate.set_value();
    EXPECT_EQ(f.finish(task), 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "resumed"}));
}

TEST(AsyncTask, WaitersResumeInOrderWithTheValueOrWhatTheTaskThrew) {
    Fixture f;
    auto failing = [&](bool fail) -> Task<std::string> {
        auto request = Async::offMain(f.main, [fail] {
            if (fail) throw std::runtime_error("no answer");
            return std::string("answer");
        });
        auto text = co_await request;
        co_return text;
    };
    std::vector<std::string> heard;
    auto listen = [&](Task<std::string> task, std::string name) -> Task<void> {
        try {
            heard.push_back(name + ": " + co_await task);
        } catch (const std::runtime_error& error) { heard.push_back(name + " caught " + error.what()); }
    };
    auto good = failing(false);
    auto first = listen(good, "first");
    auto second = listen(good, "second");
    // Only second is driven here. First waited on the same task earlier, so it resumes first and
    // is already done.
    f.finish(second);
    EXPECT_TRUE(first.done());
    auto bad = failing(true);
    // The error thrown off the main thread reaches the waiter through co_await, and is also kept
    // for bad.get.
    f.finish(listen(bad, "third"));
    EXPECT_THROW(bad.get(), std::runtime_error);
    EXPECT_EQ(heard, (std::vector<std::string>{"first: answer", "second: answer", "third caught no answer"}));
    // A finished task answers a late waiter at once, without suspending.
    auto late = listen(good, "late");
    EXPECT_TRUE(late.done());
}

TEST(AsyncTask, SpawnStartsTheOperationAsAJobAfterTheCurrentOne) {
    Fixture f;
    std::vector<std::string> steps;
    auto job = [&]() -> Task<int> {
        steps.push_back("spawned runs");
        co_return 7;
    };
    // Spawned from inside a running job, the operation is queued behind that job instead of
    // starting within the call.
    f.main->post([&] {
        auto task = Async::spawn(f.main, job);
        steps.push_back("caller goes on");
        EXPECT_FALSE(task.done());
    });
    f.main->drain();
    EXPECT_EQ(steps, (std::vector<std::string>{"caller goes on", "spawned runs"}));
}

TEST(AsyncObservers, TellEveryLiveObserverAndStopAtTheEndOfTheirObservation) {
    enum class Property { a, b };
    Async::Observers<Property> observers;
    std::vector<std::string> heard;
    Async::Observation second;
    // Resetting an Observation ends that observer. Here the first observer ends the second before
    // its turn, so "second" is never heard, and after first.reset nothing is heard at all.
    auto first = observers.add([&](Property p) {
        heard.push_back(p == Property::a ? "first a" : "first b");
        second.reset();  // ended while the notification runs: not called after that
    });
    second = observers.add([&](Property) { heard.push_back("second"); });
    observers.notify(Property::a);
    observers.notify(Property::b);
    first.reset();
    observers.notify(Property::a);
    EXPECT_EQ(heard, (std::vector<std::string>{"first a", "first b"}));
}

}
