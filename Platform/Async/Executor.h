#pragma once
// The main executor: the one serial executor that owns every observable model. A model is touched
// only by jobs of its executor, one at a time, so its state needs no lock; work that blocks (HTTP,
// files of others, sleeping) runs off it (OffMain.h) and its result is posted back as a job.
//
// `Executor` is the seam: anything that can run posted jobs one at a time, in order, on one
// thread at a time. `ManualExecutor` is the implementation the system ships: its jobs run on the
// thread that calls `drain` or `runUntil`. The desktop application pumps it from its main loop
// (the wake-up callback says when to); tests pump it from the test's own thread, which makes every
// interleaving of model code explicit: nothing of a model runs unless the test drives it.
//
// Executors are shared: whatever posts from another thread holds a `std::shared_ptr` to it, so a
// late answer never reaches a freed executor. Jobs still queued when the last owner lets go are
// dropped unrun.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Async {

class Executor {
public:
    virtual ~Executor() = default;
    // Runs `job` later, after every job posted before it. Safe to call from any thread.
    virtual void post(std::function<void()> job) = 0;
};

class ManualExecutor final : public Executor {
public:
    // `wake`, when given, is called (on the posting thread) after each post, so that an owner
    // sleeping in its own loop knows to drain.
    explicit ManualExecutor(std::function<void()> wake = {});

    void post(std::function<void()> job) override;

    // Runs jobs until none is queued, those posted by the jobs themselves included; never waits.
    // Answers how many ran.
    size_t drain();

    // Runs jobs, waiting for more when none is queued, until `condition` holds; false when
    // `timeout` passes first. The condition is checked before every job and every few
    // milliseconds while none comes, on the calling thread.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool runOne();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
};

}
