#include "Platform/Async/Executor.h"

namespace Async {

ManualExecutor::ManualExecutor(std::function<void()> wake) : wake_(std::move(wake)) {}

void ManualExecutor::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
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
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !jobs_.empty(); })) return condition();
    }
    return true;
}

}
