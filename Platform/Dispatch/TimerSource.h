#pragma once
// Calls its handler on the queue when its time comes: once, or then again every interval. Firings
// missed while the queue was busy are delivered as one call. Unscheduled until schedule().
#include "Platform/Dispatch/Source.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Dispatch {

class TimerSource : public Source {
public:
    // Throws std::system_error when no timer can be made.
    TimerSource(SerialQueue& queue, std::function<void()> handler = {});

    // Fires `delay` from now, then every `interval` when given. Replaces any earlier schedule;
    // callable from any thread, before or after activate().
    void schedule(std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval = std::nullopt);
    // Stops the timer until the next schedule(); a firing not yet delivered is not delivered.
    // Callable from any thread.
    void disarm();

    // How many times the timer has woken its queue so far (firings missed meanwhile count once);
    // from any thread, so that a test or a benchmark can tell an idle owner from a busy one.
    std::uint64_t firings() const;

private:
    TimerSource(SerialQueue& queue, std::function<void()> handler, std::shared_ptr<std::atomic<std::uint64_t>> firings);

    std::shared_ptr<std::atomic<std::uint64_t>> firings_;
};

}
