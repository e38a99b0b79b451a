/*
 * Implements the two clocks and the delayed job. `SteadyClock` hands its waits to the global
 * dispatch queue. `ManualClock` keeps the waiting callbacks in a multimap keyed by moment and
 * releases them when it advances. `after` ties a clock callback to an executor job through a
 * shared `State` that its `Delay` owns and the callbacks hold only weakly. Whichever of the run
 * and `cancel` takes the job out first decides its fate.
 */
#include "Platform/Async/Clock.h"

#include "Platform/Dispatch/Main.h"

#include <utility>
#include <vector>

namespace Async {

MonotonicClock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

void SteadyClock::callAt(TimePoint at, std::function<void()> due) {
    auto wait = at - now();
    // A moment that has already come runs `due` at once, on this thread.
    if (wait <= TimePoint::duration::zero()) return due();
    Dispatch::globalQueue().asyncAfter(wait, std::move(due));
}

ManualClock::ManualClock(TimePoint start) : now_(start) {}

MonotonicClock::TimePoint ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::callAt(TimePoint at, std::function<void()> due) {
    {
        std::lock_guard lock(mutex_);
        // Only a strictly later moment waits; a moment equal to now runs at once.
        if (at > now_) {
            // A multimap inserts at the end of its equal range, so callbacks of one moment keep
            // the order in which they were asked for.
            waiting_.emplace(at, std::move(due));
            return;
        }
    }
    // `due` runs outside the lock, so it may call back into the clock.
    due();
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    std::vector<std::function<void()>> reached;
    {
        std::lock_guard lock(mutex_);
        now_ += std::chrono::duration_cast<TimePoint::duration>(by);
        // `upper_bound` includes the moments equal to the new `now_`.
        auto end = waiting_.upper_bound(now_);
        for (auto entry = waiting_.begin(); entry != end; ++entry) reached.push_back(std::move(entry->second));
        waiting_.erase(waiting_.begin(), end);
    }
    // The callbacks run after the lock is released, so they can read `now` or call `callAt`
    // without deadlocking.
    for (auto& due : reached) due();
}

std::size_t ManualClock::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

// The job, until it starts or is cancelled; whoever takes it out under the lock decides.
struct Delay::State {
    std::mutex mutex;
    std::function<void()> job;

    std::function<void()> take() {
        std::lock_guard lock(mutex);
        // `take` leaves null behind, so exactly one of `cancel` and the posted run obtains the
        // job.
        return std::exchange(job, nullptr);
    }
};

Delay& Delay::operator=(Delay&& other) noexcept {
    if (this != &other) {
        // The job this `Delay` held is cancelled before it takes over the other one's state.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

Delay::~Delay() { cancel(); }

bool Delay::cancel() {
    // A default-constructed or moved-from `Delay` has no state, so there is nothing to cancel.
    if (!state_) return false;
    // Released here, outside the lock: what the job captured may take locks of its own as it goes.
    auto job = state_->take();
    return job != nullptr;
}

Delay after(MonotonicClock& clock, const std::shared_ptr<Executor>& executor, std::chrono::nanoseconds delay,
            std::function<void()> job) {
    auto state = std::make_shared<Delay::State>();
    state->job = std::move(job);
    // Weak pointers keep the waiting callback from holding either the state or the executor alive.
    std::weak_ptr<Delay::State> weakState = state;
    std::weak_ptr<Executor> weakExecutor = executor;
    auto at = clock.now() + std::chrono::duration_cast<MonotonicClock::TimePoint::duration>(delay);
    clock.callAt(at, [weakState, weakExecutor] {
        auto executor = weakExecutor.lock();
        if (!executor) return;
        // Whether it runs is decided on the executor, as the job would start: a cancel before that wins.
        executor->post([weakState] {
            auto state = weakState.lock();
            // A `Delay` that is gone has freed its state, so the job is skipped.
            if (!state) return;
            if (auto job = state->take()) job();
        });
    });
    return Delay(std::move(state));
}

}
