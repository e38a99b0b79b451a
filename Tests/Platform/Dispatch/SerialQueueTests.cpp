/*
 * Tests Dispatch::SerialQueue, which runs blocks one at a time on a thread of its own. Blocks
 * given to async run in submission order, asyncAfter blocks run by deadline and never early, and
 * sync runs a block on the queue, waits, and rethrows what it threw, with the queue going on
 * afterwards. Destroying the queue runs the blocks already queued and drops the delayed ones along
 * with their captures, and it is allowed from inside one of its own blocks.
 */
#include "Platform/Dispatch/SerialQueue.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Dispatch::SerialQueue;
using TestSupport::await;

TEST(SerialQueue, RunsBlocksInOrderOnItsOwnNamedThread) {
    SerialQueue queue("quillmarsh.test-queue");
    std::vector<int> order;
    std::promise<std::string> name;
    auto named = name.get_future();
    for (int index = 0; index < 100; ++index) queue.async([&order, index] { order.push_back(index); });
    queue.async([&] {
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        EXPECT_TRUE(queue.isCurrent());
        name.set_value(buffer);
    });
    // The name is read into 16 bytes, the terminator included, so it comes back cut to its first
    // 15 characters.
    EXPECT_EQ(await(named), "quillmarsh.test");
    EXPECT_FALSE(queue.isCurrent());
    // An empty sync returns only after the blocks queued before it have run, so order is complete
    // when it is read.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int index = 0; index < 100; ++index) EXPECT_EQ(order[index], index);
}

TEST(SerialQueue, DelayedBlocksRunInDeadlineOrderAndNotBeforeTheirTime) {
    SerialQueue queue("delayed");
    std::mutex mutex;
    std::vector<std::string> order;
    std::promise<void> finished;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration shortElapsed{};
    queue.asyncAfter(80ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back("late");
        finished.set_value();
    });
    // Queued after the 80 ms block but due sooner, so it must run before it.
    queue.asyncAfter(20ms, [&] {
        std::lock_guard lock(mutex);
        shortElapsed = std::chrono::steady_clock::now() - start;
        order.push_back("early");
    });
    queue.async([&] {
        std::lock_guard lock(mutex);
        order.push_back("now");
    });
    auto done = finished.get_future();
    await(done);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
    // Measured from before either asyncAfter call, so 20 ms is a lower bound.
    EXPECT_GE(shortElapsed, 20ms);
}

TEST(SerialQueue, SyncRunsOnTheQueueAndRethrows) {
    SerialQueue queue("sync");
    bool onQueue = false;
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_THROW(queue.sync([] { throw std::invalid_argument("no"); }), std::invalid_argument);
    // The queue goes on after a block threw.
    int value = 0;
    queue.sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST(SerialQueue, DestroyedWithPendingBlocksRunsThemAndDropsDelayedOnes) {
    auto queue = std::make_unique<SerialQueue>("pending");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> ran{0};
    auto delayedCapture = std::make_shared<int>(1);
    std::weak_ptr<int> delayedWatch = delayedCapture;
    // Holds the queue's thread until the releaser sets the promise 10 ms later, so destruction
    // begins with blocks still pending.
    queue->async([released] { released.wait(); });
    for (int index = 0; index < 10; ++index) queue->async([&ran] { ++ran; });
    queue->asyncAfter(1h, [capture = std::move(delayedCapture), &ran] { ran += 100; });
    std::thread releaser([&] {
        std::this_thread::sleep_for(10ms);
        release.set_value();
    });
    queue.reset();  // waits for the blocked block, then the ten behind it
    releaser.join();
    EXPECT_EQ(ran, 10);
    // The delayed block never ran, and its capture was released with it, so the shared int has no
    // owner left.
    EXPECT_TRUE(delayedWatch.expired());
}

TEST(SerialQueue, MayBeDestroyedFromItsOwnBlock) {
    auto queue = std::make_unique<SerialQueue>("self");
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    queue->async([&] {
        // Resetting the unique_ptr destroys the queue from its own thread; the block must still be
        // able to finish afterwards.
        queue.reset();
        destroyed.set_value();
    });
    await(done);
    EXPECT_EQ(queue, nullptr);
}

TEST(SerialQueue, BlocksFromManyThreadsAllRun) {
    SerialQueue queue("many");
    int count = 0;  // touched only on the queue
    std::vector<std::thread> senders;
    for (int sender = 0; sender < 4; ++sender)
        senders.emplace_back([&] {
            for (int index = 0; index < 1000; ++index) queue.async([&count] { ++count; });
        });
    for (auto& sender : senders) sender.join();
    int seen = 0;
    queue.sync([&] { seen = count; });
    // Four threads each sending 1,000 blocks: none may be lost under concurrent async calls.
    EXPECT_EQ(seen, 4000);
}
