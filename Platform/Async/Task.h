#pragma once
// Asynchronous operations of the observable models: C++ coroutines that live on the main
// executor (Executor.h).
//
// A coroutine returning `Task<T>` starts at once, on the caller's thread (which is the main
// executor's), and runs until its first suspension; the `Task` is a shared handle to its outcome.
// Any number of coroutines may `co_await` one task; each resumes, in the order it began waiting,
// right when the task ends. A task's frame owns itself and ends with it, so a task nobody awaits
// runs to its end all the same. `spawn` starts an operation as a job of its own instead (it runs
// after the caller's current job), for work that is started and not waited for.
//
// The only suspensions are `offMain` (OffMain.h), `hop` and awaiting another task, so between two
// of them a coroutine holds the executor alone: state read before a suspension must be read again
// after it. Task state is touched only on the main executor and has no lock.
#include "Platform/Async/Executor.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Async {

template <class T = void>
class Task;

namespace Detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        auto resuming = std::move(waiters);
        waiters.clear();
        for (auto waiter : resuming) waiter.resume();
    }
};

template <class T>
struct PromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    struct Final {
        std::shared_ptr<TaskState<T>> state;
        bool await_ready() noexcept { return false; }
        void await_suspend(std::coroutine_handle<> self) noexcept {
            auto kept = std::move(state);  // the awaiter lives in the frame that ends here
            self.destroy();
            kept->finish();
        }
        void await_resume() noexcept {}
    };

    std::suspend_never initial_suspend() noexcept { return {}; }
    Final final_suspend() noexcept { return Final{state}; }
    void unhandled_exception() { state->error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase<T> {
    Task<T> get_return_object();
    template <class V>
    void return_value(V&& value) {
        this->state->value.emplace(std::forward<V>(value));
    }
};

template <>
struct Promise<void> : PromiseBase<void> {
    Task<void> get_return_object();
    void return_void() { state->value.emplace(); }
};

}

template <class T>
class Task {
public:
    using promise_type = Detail::Promise<T>;

    bool done() const { return state_->done; }

    // The outcome of a task that has ended: its value, or what it threw, thrown again. Throws
    // std::logic_error while the task runs.
    T get() const {
        if (!state_->done) throw std::logic_error("The task has not ended yet.");
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<Detail::TaskState<T>> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            T await_resume() const {
                if (state->error) std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>) return *state->value;
            }
        };
        return Awaiter{state_};
    }

private:
    friend struct Detail::Promise<T>;
    explicit Task(std::shared_ptr<Detail::TaskState<T>> state) : state_(std::move(state)) {}
    std::shared_ptr<Detail::TaskState<T>> state_;
};

template <class T>
Task<T> Detail::Promise<T>::get_return_object() {
    return Task<T>(this->state);
}
inline Task<void> Detail::Promise<void>::get_return_object() { return Task<void>(state); }

struct Hop {
    std::shared_ptr<Executor> executor;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> self) const {
        executor->post([self] { self.resume(); });
    }
    void await_resume() const noexcept {}
};
// `co_await hop(executor)` suspends and resumes as a new job of `executor`, after the jobs
// already posted.
inline Hop hop(std::shared_ptr<Executor> executor) { return Hop{std::move(executor)}; }

// Starts `operation` (a callable answering a Task) as a job of its own on `executor`, and answers
// its task at once.
template <class F>
std::invoke_result_t<F&> spawn(std::shared_ptr<Executor> executor, F operation) {
    co_await hop(std::move(executor));
    auto task = operation();
    co_return co_await task;
}

}
