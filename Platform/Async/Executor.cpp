/*
 * Runs posted jobs in FIFO order on whichever thread pumps the executor. A mutex guards the deque
 * of jobs, a condition variable wakes `runUntil` when a job arrives, and the optional wake
 * callback tells an outside loop that it should drain.
 */
#include "Platform/Async/Executor.h"

#include <algorithm>

namespace Async {

namespace {
// How long `runUntil` sleeps between checks of its condition while no job arrives.
constexpr std::chrono::milliseconds recheck{5};
}

ManualExecutor::ManualExecutor(std::function<void()> wake) : wake_(std::move(wake)) {}

void ManualExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Waiters are notified after the lock is released.
    posted_.notify_all();
    if (wake_) wake_();
}

bool ManualExecutor::runOne() {
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    // The job runs outside the lock, so it can post more jobs; those go to the back of the queue.
    job();
    return true;
}

size_t ManualExecutor::drain() {
    size_t ran = 0;
    while (runOne()) ++ran;
    return ran;
}

bool ManualExecutor::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (runOne()) continue;
        // The condition may also turn true outside the executor (an answer arriving elsewhere), so
        // it is looked at again every few milliseconds while no job comes.
        std::unique_lock lock(mutex_);
        // Once the deadline has passed, the condition is checked one last time before giving up.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        // Sleeps until the deadline or 5 ms from now, whichever is sooner, and wakes earlier when
        // a job is queued.
        posted_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + recheck),
                           [this] { return !jobs_.empty(); });
    }
    return true;
}

}
