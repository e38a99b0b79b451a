#pragma once
// A bounded pool of threads for blocking work (service requests, git, files of others). At most
// `limit` jobs run at once, each on a thread of the pool; further jobs wait, in the order they were
// submitted, for a thread to come free. Threads are started as jobs need them, up to the limit,
// and then stay, parked, for the next job. Like queue threads, they take no asynchronous signal.
//
// The bound has a price: a job that waits for another job of the same pool can wait for ever once
// every thread is busy waiting, since the awaited job never gets a thread. So a job never waits for
// work it handed to the pool, except through `runAll`, whose caller runs every job no thread has
// taken yet itself and therefore only waits for jobs that are running.
//
// `shared()` is the process's pool, which `offMain` and the blocking helpers use. It is made on
// first use and never destroyed: its threads neither keep the process from ending nor meet
// destroyed statics at exit. A pool of one's own finishes every job submitted to it before its
// destructor returns; it must not be destroyed by one of its own jobs.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace Async {

class WorkerPool {
public:
    // The shared pool's bound. Its work waits rather than computes, so the machine's cores are no
    // measure; sixteen lets a burst of requests go out together while a runaway caller still
    // cannot start threads without end.
    static constexpr std::size_t sharedLimit = 16;

    explicit WorkerPool(std::size_t limit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static WorkerPool& shared();

    std::size_t limit() const;

    // Runs `job` on a thread of the pool, once the jobs submitted before it have started. `job` must
    // not throw. Throws std::system_error when the pool has no thread and none can be started.
    void submit(std::function<void()> job);

    // Runs every job, on threads of the pool and on the calling thread, and returns when all have
    // ended; then rethrows what the first of them (in the list's order) threw, if any. Safe to call
    // from a job of the pool.
    void runAll(std::vector<std::function<void()>> jobs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}
