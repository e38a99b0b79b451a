#pragma once
// The bridge between the main executor and blocking work. `offMain(main, work)` makes a request
// that, once awaited, runs `work` on a thread of the shared worker pool (WorkerPool.h), suspends
// the coroutine meanwhile (other jobs of the main executor run), and resumes it as a job of `main`
// with what `work` answered or threw:
//
//     auto request = Async::offMain(main_, [service] { return service.me(); });
//     auto me = co_await request;
//
// The request must be a named local: g++ 12 destroys the temporaries of a `co_await` operand
// twice when they hold a lambda with captures, so awaiting a temporary request does not compile.
//
// `work` must own everything it touches (copies of clients, texts, values): it runs while the
// models go on changing, and may even outlive them. It never touches a model. The work holds its
// executor weakly: an answer that comes after the executor's owners let go is dropped, and the
// suspended coroutine with it, so an executor must outlive the operations started on it.
//
// At most `WorkerPool::sharedLimit` pieces of work run at once, whoever started them; the rest wait
// their turn in the order they were awaited. So `work` never waits for other work sent off main
// (that work may be waiting for its thread): it asks, blocks on its own call and answers.
#include "Platform/Async/Executor.h"
#include "Platform/Async/Task.h"
#include "Platform/Async/WorkerPool.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Async {

template <class F>
class OffMain {
public:
    using Result = std::invoke_result_t<F&>;

    OffMain(std::shared_ptr<Executor> main, F work) : main_(std::move(main)), work_(std::move(work)) {}
    OffMain(const OffMain&) = delete;
    OffMain& operator=(const OffMain&) = delete;

    auto operator co_await() & {
        struct Awaiter {
            OffMain* request;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> self) { request->start(self); }
            Result await_resume() { return request->take(); }
        };
        return Awaiter{this};
    }

private:
    void start(std::coroutine_handle<> self) {
        WorkerPool::shared().submit([this, self] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work_();
                    result_.emplace();
                } else {
                    result_.emplace(work_());
                }
            } catch (...) { error_ = std::current_exception(); }
            // Nothing of the request is touched once the resumption is posted: it may run at once.
            if (auto executor = main_.lock()) executor->post([self] { self.resume(); });
        });
    }

    Result take() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>) return std::move(*result_);
    }

    std::weak_ptr<Executor> main_;
    F work_;
    std::optional<Detail::Stored<Result>> result_;
    std::exception_ptr error_;
};

template <class F>
OffMain<F> offMain(std::shared_ptr<Executor> main, F work) {
    return OffMain<F>(std::move(main), std::move(work));
}

}
