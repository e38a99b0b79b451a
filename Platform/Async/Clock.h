#pragma once
// Waiting for time to pass, without a thread that sleeps. A `MonotonicClock` tells the time and
// calls back once a moment has come; `after(clock, executor, delay, job)` runs `job` as a job of
// `executor` once `delay` has passed on `clock`, unless its `Delay` is cancelled first.
//
// `SteadyClock` is the real one: std::chrono::steady_clock, calling back from the process's global
// dispatch queue. `ManualClock` is for tests: it stands still until the test moves it with
// `advance`, and every delay it passes is posted to its executor then, so a test sees a delay fire
// exactly when the clock passes it and never in between.
//
// A model takes its clock as a `std::shared_ptr<MonotonicClock>`, as it takes its executor. The
// clock only decides when; the job always runs on the executor, so it may touch the model. The
// clock holds the job only weakly: a `Delay` that goes cancels it, and once `cancel` has returned
// the job does not start, also when the clock's moment came on another thread at the same time.
// A `Delay` may outlive its executor and its clock: a job whose executor has gone is dropped.
#include "Platform/Async/Executor.h"

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Async {

class MonotonicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual TimePoint now() const = 0;
    // Calls `due` once, no earlier than `at` (at once, on the calling thread, when `at` has come),
    // on whichever thread the clock keeps time on; `due` must be quick, as `after`'s only posts.
    virtual void callAt(TimePoint at, std::function<void()> due) = 0;
};

class SteadyClock final : public MonotonicClock {
public:
    TimePoint now() const override;
    void callAt(TimePoint at, std::function<void()> due) override;
};

class ManualClock final : public MonotonicClock {
public:
    explicit ManualClock(TimePoint start = TimePoint{});

    TimePoint now() const override;
    void callAt(TimePoint at, std::function<void()> due) override;

    // Moves the clock `by` forward, then calls every `due` whose moment it has reached, on this
    // thread, in the order of their moments (those of one moment in the order they were asked for).
    void advance(std::chrono::nanoseconds by);
    // How many calls wait for their moment (cancelled delays among them until it comes); lets a
    // test see that a delay was asked for.
    std::size_t waiting() const;

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    std::multimap<TimePoint, std::function<void()>> waiting_;
};

// A job waiting for its moment. Cancels the job when it goes; move it to keep it.
class Delay {
public:
    Delay() = default;
    Delay(Delay&&) noexcept = default;
    Delay& operator=(Delay&& other) noexcept;
    ~Delay();

    // Makes sure the job never starts, and lets go of it; true when it had not started. Callable
    // from any thread, the job itself included.
    bool cancel();

private:
    struct State;
    friend Delay after(MonotonicClock&, const std::shared_ptr<Executor>&, std::chrono::nanoseconds,
                       std::function<void()>);
    explicit Delay(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Posts `job` to `executor` once `delay` has passed on `clock`. A delay of zero or less posts it
// at once.
[[nodiscard]] Delay after(MonotonicClock& clock, const std::shared_ptr<Executor>& executor,
                          std::chrono::nanoseconds delay, std::function<void()> job);

// `co_await` on a `Pause` suspends a coroutine of `executor` and resumes it as a job of `executor`
// once `delay` has passed on `clock`. Like an `offMain` request it is awaited as a named local
// (`auto wait = Async::pause(*clock_, main_, 1s); co_await wait;`), and its executor must outlive
// it: a coroutine whose executor goes while it pauses is dropped with it.
class Pause {
public:
    Pause(MonotonicClock& clock, std::shared_ptr<Executor> executor, std::chrono::nanoseconds delay)
        : clock_(clock), executor_(std::move(executor)), delay_(delay) {}
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

    auto operator co_await() & {
        struct Awaiter {
            Pause* pause;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> self) {
                if (auto executor = pause->executor_.lock())
                    pause->waiting_ = after(pause->clock_, executor, pause->delay_, [self] { self.resume(); });
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    MonotonicClock& clock_;
    std::weak_ptr<Executor> executor_;  // as an `offMain` request: the frame does not keep it
    std::chrono::nanoseconds delay_;
    Delay waiting_;
};

inline Pause pause(MonotonicClock& clock, std::shared_ptr<Executor> executor, std::chrono::nanoseconds delay) {
    return Pause(clock, std::move(executor), delay);
}

}
