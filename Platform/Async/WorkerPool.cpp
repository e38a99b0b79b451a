#include "Platform/Async/WorkerPool.h"

#include "Platform/Dispatch/Main.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace Async {

struct WorkerPool::State {
    explicit State(std::size_t limit) : limit(limit) {}

    const std::size_t limit;
    std::mutex mutex;
    std::condition_variable work;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    std::size_t idle = 0;  // threads waiting for a job
    bool stopping = false;

    // Takes jobs until the pool stops and none is left.
    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [this] { return stopping || !jobs.empty(); });
            --idle;
            if (jobs.empty()) return;
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;  // what it captured goes before the next wait
            lock.lock();
        }
    }

    // Called with `mutex` held.
    void startThread() {
        // The thread inherits the mask in force while it is made.
        sigset_t blocked = Dispatch::threadSignalMask(), previous;
        pthread_sigmask(SIG_SETMASK, &blocked, &previous);
        try {
            threads.emplace_back([this] {
                pthread_setname_np(pthread_self(), "qm.worker");
                serve();
            });
        } catch (...) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            throw;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
};

WorkerPool::WorkerPool(std::size_t limit) : state_(std::make_unique<State>(limit > 0 ? limit : 1)) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->work.notify_all();
    // A job still running may submit more, and start a thread while this waits.
    for (;;) {
        std::thread thread;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->threads.empty()) break;
            thread = std::move(state_->threads.back());
            state_->threads.pop_back();
        }
        thread.join();
    }
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool(sharedLimit);
    return *pool;
}

std::size_t WorkerPool::limit() const { return state_->limit; }

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (state_->jobs.size() > state_->idle && state_->threads.size() < state_->limit) {
            try {
                state_->startThread();
            } catch (const std::system_error&) {
                // With a thread running, the job waits for it; with none, nothing would ever run it.
                if (state_->threads.empty()) {
                    state_->jobs.pop_back();
                    throw;
                }
            }
        }
    }
    state_->work.notify_one();
}

void WorkerPool::runAll(std::vector<std::function<void()>> jobs) {
    // Helpers on the pool and the caller each take the next job nobody has taken, until none is
    // left; the caller then waits only for jobs that are running.
    struct Batch {
        std::vector<std::function<void()>> jobs;
        std::vector<std::exception_ptr> errors;
        std::mutex mutex;
        std::condition_variable ended;
        std::size_t next = 0;
        std::size_t left = 0;

        void work() {
            for (;;) {
                std::size_t index;
                {
                    std::lock_guard lock(mutex);
                    if (next == jobs.size()) return;
                    index = next++;
                }
                try {
                    jobs[index]();
                } catch (...) { errors[index] = std::current_exception(); }
                jobs[index] = nullptr;
                std::lock_guard lock(mutex);
                if (--left == 0) ended.notify_all();
            }
        }
    };
    if (jobs.empty()) return;
    auto batch = std::make_shared<Batch>();
    batch->errors.resize(jobs.size());
    batch->left = jobs.size();
    batch->jobs = std::move(jobs);
    auto helpers = std::min(batch->jobs.size() - 1, limit());
    try {
        for (std::size_t i = 0; i < helpers; ++i) submit([batch] { batch->work(); });
    } catch (const std::system_error&) {}  // fewer helpers: the caller does more itself
    batch->work();
    {
        std::unique_lock lock(batch->mutex);
        batch->ended.wait(lock, [&] { return batch->left == 0; });
    }
    for (const auto& error : batch->errors)
        if (error) std::rethrow_exception(error);
}

}
