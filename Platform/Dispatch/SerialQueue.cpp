/*
 * Wraps a shared QueueCore: the constructor starts its thread, the destructor shuts it down, and
 * async, asyncAfter and isCurrent forward to it. sync posts a block, then waits on a condition
 * variable until that block has been destroyed, carrying any exception back to the caller.
 */
#include "Platform/Dispatch/SerialQueue.h"

#include "Platform/Dispatch/QueueCore.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace Dispatch {

SerialQueue::SerialQueue(std::string label) : core_(std::make_shared<QueueCore>(std::move(label))) {
    core_->start(core_);
}

SerialQueue::~SerialQueue() { core_->shutdown(); }

const std::string& SerialQueue::label() const { return core_->label; }

void SerialQueue::async(std::function<void()> block) { core_->post(std::move(block)); }

void SerialQueue::asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block) {
    // The deadline is taken on the steady clock, so later changes to the wall clock don't move it.
    core_->postAfter(std::chrono::steady_clock::now() + delay, std::move(block));
}

bool SerialQueue::isCurrent() const { return core_->isCurrent(); }

namespace {

struct SyncWait {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;
};

// Marks the wait done when the block is destroyed, whether it ran or the ended queue dropped it.
struct SyncDone {
    std::shared_ptr<SyncWait> wait;
    ~SyncDone() {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->changed.notify_all();
    }
};

}

void SerialQueue::sync(const std::function<void()>& block) {
    if (isCurrent()) {
        std::fprintf(stderr, "Dispatch: sync called on its own queue %s\n", label().c_str());
        std::abort();
    }
    auto wait = std::make_shared<SyncWait>();
    auto done = std::make_shared<SyncDone>();
    done->wait = wait;
    // block is captured by reference; the caller stays blocked until the posted block is
    // destroyed, so the reference is never used after sync returns.
    core_->post([&block, wait, done = std::move(done)]() mutable {
        try {
            block();
        } catch (...) { wait->failure = std::current_exception(); }
        // Resetting done here wakes the waiter. When the ended queue drops the block unrun, its
        // destruction does the same, so sync returns then too.
        done.reset();
    });
    std::unique_lock lock(wait->mutex);
    wait->changed.wait(lock, [&] { return wait->done; });
    if (wait->failure) std::rethrow_exception(wait->failure);
}

}
