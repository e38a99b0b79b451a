/*
 * Tests Async::Model through Counter, a model that loads an int off the main executor and
 * publishes it with a timestamp from an injected clock. load records the generation with mark
 * before asking. After resuming, it drops the answer unless current still holds, so a reset, which
 * starts a new generation, turns loads already in flight into successes that publish nothing.
 * Observers added with observe hear each published property; ModelFixture records them in heard
 * and drives tasks with finish.
 */
#include "Platform/Async/Model.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class CounterProperty { value, loadedAt };

struct CounterFailure {
    std::string sentence;
};

// Turns what the work threw into the model's failure type, keeping the exception's message as the
// sentence.
CounterFailure readFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) { return {error.what()}; }
}

// The smallest model on the kit: loads a number off the main executor and stamps when it did.
class Counter : public Async::Model<CounterProperty, CounterFailure>, public std::enable_shared_from_this<Counter> {
public:
    Counter(std::shared_ptr<Async::Executor> main, Async::WallClock now)
        : Model(std::move(main), readFailure, std::move(now)) {}

    int value() const { return value_; }
    std::optional<Date> loadedAt() const { return loadedAt_; }

    Async::Task<std::expected<void, CounterFailure>> load(std::function<int()> work) {
        // Keeps the counter alive while the coroutine is suspended.
        auto self = shared_from_this();
        const auto began = mark();
        auto asking = ask(std::move(work));
        auto answer = co_await asking;
        if (!answer) co_return std::unexpected(answer.error());
        // A stale answer ends as success without publishing, not as a failure.
        if (!current(began)) co_return std::expected<void, CounterFailure>();
        publish(value_, *answer, CounterProperty::value);
        // now reads the injected clock, so the stamp is whatever the fixture's now holds.
        publish(loadedAt_, now(), CounterProperty::loadedAt);
        co_return std::expected<void, CounterFailure>();
    }

    void reset() {
        // Any load begun before this point is now stale.
        newGeneration();
        publish(value_, 0, CounterProperty::value);
    }

private:
    int value_ = 0;
    std::optional<Date> loadedAt_;
};

struct ModelFixture {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    Date now = *Iso8601::parse("2026-03-02T08:00:00Z");
    // Declared after main, because members are built in declaration order and the counter needs
    // main. The clock lambda reads the fixture's now at each call.
    std::shared_ptr<Counter> counter = std::make_shared<Counter>(main, [this] { return now; });
    std::vector<CounterProperty> heard;
    Async::Observation watch = counter->observe([this](CounterProperty property) { heard.push_back(property); });

    template <class T>
    T finish(const Async::Task<T>& task) {
        EXPECT_TRUE(main->runUntil([&] { return task.done(); }));
        return task.get();
    }
};

}

TEST(AsyncModel, DropsAnAnswerBegunBeforeAReset) {
    ModelFixture f;
    // The answer is ready before the reset, but comes back only as a job of the main executor,
    // which runs when the test drains it: after the reset.
    std::promise<void> answered;
    // The work signals once it has produced 7, so the reset below comes after the answer exists
    // but before its resumption job runs.
    auto loading = f.counter->load([&answered] {
        answered.set_value();
        return 7;
    });
    answered.get_future().wait();
    f.counter->reset();
    EXPECT_TRUE(f.finish(loading));
    EXPECT_EQ(f.counter->value(), 0);
    EXPECT_EQ(f.counter->loadedAt(), std::nullopt);
    // The test expects the reset's value notification even though the value was already 0.
    EXPECT_EQ(f.heard, std::vector<CounterProperty>{CounterProperty::value});  // the reset's only

    // One begun after the reset lands, stamped by the injected clock.
    EXPECT_TRUE(f.finish(f.counter->load([] { return 8; })));
    EXPECT_EQ(f.counter->value(), 8);
    EXPECT_EQ(f.counter->loadedAt(), f.now);
    EXPECT_EQ(f.heard, (std::vector<CounterProperty>{CounterProperty::value, CounterProperty::value,
                                                     CounterProperty::loadedAt}));
}

TEST(AsyncModel, AnswersWhatTheWorkThrewAsTheModelsFailure) {
    ModelFixture f;
    auto answer = f.finish(f.counter->load([]() -> int { throw std::runtime_error("The disk is gone."); }));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().sentence, "The disk is gone.");
    // A failure publishes nothing, so no observer hears a change.
    EXPECT_TRUE(f.heard.empty());
}
