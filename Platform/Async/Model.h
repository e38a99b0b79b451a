#pragma once
// The skeleton every observable model is built on (ARCHITECTURE.md, "Model kit"). A model derives
// from `Async::Model<Property, Failure>`, where `Property` names its observed properties and
// `Failure` is what a failed blocking call means to it, and gets:
//
// - `observe`, and `publish` / `publishEntry` / `eraseEntry` / `edit`, which change an observed
//   property and then tell the observers: no model notifies by hand.
// - `ask(work)`: runs `work` off the main executor (OffMain.h) and answers, back on it,
//   `std::expected<what work answers, Failure>`. What `work` throws is read there, once, by the
//   failure reader the model was made with, so no exception reaches the model's own code. The
//   reader runs off the main executor: it must be a pure function of the exception.
// - The generation guard: `mark()` before an operation suspends, `current(mark)` after it, says
//   whether `newGeneration()` (a reset, a sign-in change) came between, so that an answer begun
//   for an earlier person is dropped.
// - `now()`, the injected wall clock (WallClock.h).
//
// Everything here is used on the main executor only, like the model itself.
#include "Platform/Async/Executor.h"
#include "Platform/Async/Observers.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Async/Task.h"
#include "Platform/Async/WallClock.h"

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace Async {

template <class Property, class Failure>
class Model {
public:
    using ReadFailure = std::function<Failure(const std::exception_ptr&)>;
    // A generation as an operation saw it when it began.
    struct Mark {
        std::uint64_t generation = 0;
    };

    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    [[nodiscard]] Observation observe(std::function<void(Property)> observer) {
        return observers_.add(std::move(observer));
    }

protected:
    Model(std::shared_ptr<Executor> main, ReadFailure readFailure, WallClock now = {})
        : main_(std::move(main)), readFailure_(std::move(readFailure)), now_(now ? std::move(now) : systemWallClock()) {
    }
    ~Model() = default;

    // ---- publishing ----
    template <class T, class V = T>
    void publish(T& member, V&& value, Property property) {
        member = std::forward<V>(value);
        observers_.notify(property);
    }
    // Changes `member` in place with `change(member)`, then tells the observers.
    template <class T, class Change>
    void edit(T& member, Change&& change, Property property) {
        std::forward<Change>(change)(member);
        observers_.notify(property);
    }
    template <class Map, class Key, class V>
    void publishEntry(Map& map, Key&& key, V&& value, Property property) {
        map.insert_or_assign(std::forward<Key>(key), std::forward<V>(value));
        observers_.notify(property);
    }
    // Tells the observers only when there was an entry to erase.
    template <class Map, class Key>
    void eraseEntry(Map& map, const Key& key, Property property) {
        if (map.erase(key) > 0) observers_.notify(property);
    }

    // ---- off the main executor ----
    template <class F>
    using Answer = std::expected<std::invoke_result_t<F&>, Failure>;

    template <class F>
    Task<Answer<F>> ask(F work) {
        using Result = std::invoke_result_t<F&>;
        auto request = Async::offMain(main_, [work = std::move(work), read = readFailure_]() mutable -> Answer<F> {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    return {};
                } else {
                    return work();
                }
            } catch (...) { return std::unexpected(read(std::current_exception())); }
        });
        co_return co_await request;
    }

    // ---- the generation guard ----
    Mark mark() const { return {generation_}; }
    bool current(Mark mark) const { return mark.generation == generation_; }
    std::uint64_t generation() const { return generation_; }
    // Starts a new generation: answers of operations begun before it are no longer current.
    void newGeneration() { ++generation_; }
    // The same, for a model that publishes its generation as `property`.
    void newGeneration(Property property) {
        ++generation_;
        observers_.notify(property);
    }

    // ---- the clock ----
    Date now() const { return now_(); }

    const std::shared_ptr<Executor>& main() const { return main_; }

private:
    std::shared_ptr<Executor> main_;
    ReadFailure readFailure_;
    WallClock now_;
    Observers<Property> observers_;
    std::uint64_t generation_ = 0;
};

}
