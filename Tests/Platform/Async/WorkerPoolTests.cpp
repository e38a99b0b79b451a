/*
 * Tests WorkerPool: the shared pool behind offMain, and pools created with their own size. Gauge
 * makes jobs block until released while recording how many run at once and on which threads. A
 * test can thus fill the pool, observe its limit, and then let everything finish. The other tests
 * check that a pool runs every submitted job before its destruction completes, and that runAll
 * neither deadlocks when called from pool threads nor skips jobs when some of them throw.
 */
#include "Platform/Async/Executor.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Async/Task.h"
#include "Platform/Async/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Work that counts how many run at once and on how many threads, and holds until released.
struct Gauge {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t highWater = 0;
    std::set<std::thread::id> threads;
    bool released = false;

    // Counts itself as running and raises the high-water mark under the lock, wakes
    // waitForRunning, then blocks until release.
    void hold() {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        highWater = std::max(highWater, ++running);
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        --running;
    }
    void waitForRunning(std::size_t count) {
        std::unique_lock lock(mutex);
        // Waits for an exact count, so it returns once the pool has that many jobs held at the
        // same moment.
        changed.wait(lock, [&] { return running == count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

TEST(WorkerPool, OffMainRunsAtMostItsBoundAtOnceAndTheRestInTurn) {
    auto main = std::make_shared<Async::ManualExecutor>();
    Gauge gauge;
    constexpr int operations = 64;
    auto operation = [&](int number) -> Async::Task<int> {
        auto request = Async::offMain(main, [&gauge, number] {
            gauge.hold();
            return number;
        });
        auto answer = co_await request;
        co_return answer;
    };
    std::vector<Async::Task<int>> tasks;
    for (int number = 0; number < operations; ++number) tasks.push_back(operation(number));
    // Every thread of the pool is taken; the other operations wait for one, not for a thread of
    // their own.
    gauge.waitForRunning(Async::WorkerPool::sharedLimit);
    gauge.release();
    ASSERT_TRUE(main->runUntil([&] {
        for (const auto& task : tasks)
            if (!task.done()) return false;
        return true;
    }));
    // Each task's answer is its own number, whatever order the work finished in.
    for (int number = 0; number < operations; ++number) EXPECT_EQ(tasks[number].get(), number);
    // With 64 jobs queued, the pool reached its bound and never went past it.
    EXPECT_EQ(gauge.highWater, Async::WorkerPool::sharedLimit);
    EXPECT_LE(gauge.threads.size(), Async::WorkerPool::sharedLimit);
}

TEST(WorkerPool, AnOwnPoolFinishesEveryJobSubmittedBeforeItGoes) {
    std::atomic<int> ran = 0;
    {
        Async::WorkerPool pool(2);
        for (int i = 0; i < 20; ++i) pool.submit([&ran] { ++ran; });
    }
    // Leaving the scope destroys the pool, which finishes every submitted job first, so all 20 are
    // counted.
    EXPECT_EQ(ran, 20);
}

TEST(WorkerPool, RunAllFromJobsThatFillThePoolDoesNotWaitForEver) {
    // Both threads of the pool fan out and wait; the waiting callers run their own jobs.
    Async::WorkerPool pool(2);
    std::atomic<int> ran = 0;
    std::vector<std::future<void>> outer;
    for (int i = 0; i < 2; ++i) {
        auto done = std::make_shared<std::promise<void>>();
        outer.push_back(done->get_future());
        pool.submit([&pool, &ran, done] {
            // Each outer job fans out five jobs. With both pool threads busy inside runAll, no
            // thread is free, so runAll must run jobs on the calling thread.
            std::vector<std::function<void()>> jobs(5, [&ran] { ++ran; });
            pool.runAll(std::move(jobs));
            done->set_value();
        });
    }
    // The wait is bounded, so a deadlock fails the test instead of hanging it.
    for (auto& done : outer) ASSERT_EQ(done.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(ran, 10);
}

TEST(WorkerPool, RunAllEndsEveryJobThenRethrowsTheFirstFailureInListOrder) {
    Async::WorkerPool pool(3);
    std::atomic<int> ran = 0;
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 8; ++i)
        jobs.push_back([&ran, i] {
            ++ran;
            if (i == 2 || i == 6) throw std::runtime_error("job " + std::to_string(i));
        });
    try {
        // Jobs 2 and 6 both throw. Whichever fails first in time, the error rethrown is job 2's,
        // and only after all 8 jobs have run.
        pool.runAll(std::move(jobs));
        ADD_FAILURE() << "nothing was rethrown";
    } catch (const std::runtime_error& error) { EXPECT_STREQ(error.what(), "job 2"); }
    EXPECT_EQ(ran, 8);
    pool.runAll({});  // nothing to run returns at once
}

}
