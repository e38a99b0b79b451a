#pragma once
// Calls its handler on the queue when its time comes: once, or then again every interval. Firings
// missed while the queue was busy are delivered as one call. Unscheduled until schedule().
#include "Platform/Dispatch/Source.h"

#include <chrono>
#include <optional>

namespace Dispatch {

class TimerSource : public Source {
public:
    // Throws std::system_error when no timer can be made.
    TimerSource(SerialQueue& queue, std::function<void()> handler = {});

    // Fires `delay` from now, then every `interval` when given. Replaces any earlier schedule;
    // callable from any thread, before or after activate().
    void schedule(std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval = std::nullopt);
};

}
