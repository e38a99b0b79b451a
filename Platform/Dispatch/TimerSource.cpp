#include "Platform/Dispatch/TimerSource.h"

#include "Platform/Dispatch/QueueCore.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <cstdint>
#include <system_error>

namespace Dispatch {

namespace {

FileDescriptor makeTimer() {
    FileDescriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer) throw std::system_error(errno, std::generic_category(), "TimerSource");
    return timer;
}

// Reading the expiry count re-arms readiness; a count of nothing means a schedule replaced it.
bool takeExpirations(int fd) {
    std::uint64_t count = 0;
    return ::read(fd, &count, sizeof count) == sizeof count && count > 0;
}

timespec timespecOf(std::chrono::nanoseconds duration) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
}

}

TimerSource::TimerSource(SerialQueue& queue, std::function<void()> handler)
    : TimerSource(queue, std::move(handler), std::make_shared<std::atomic<std::uint64_t>>(0)) {}

TimerSource::TimerSource(SerialQueue& queue, std::function<void()> handler,
                         std::shared_ptr<std::atomic<std::uint64_t>> firings)
    : Source(queue, makeTimer(), EPOLLIN, std::move(handler),
             [firings](int fd) {
                 if (!takeExpirations(fd)) return false;
                 firings->fetch_add(1, std::memory_order_relaxed);
                 return true;
             }),
      firings_(std::move(firings)) {}

std::uint64_t TimerSource::firings() const { return firings_->load(std::memory_order_relaxed); }

void TimerSource::schedule(std::chrono::nanoseconds delay, std::optional<std::chrono::nanoseconds> interval) {
    itimerspec setting{};
    // A zero value would disarm the timer; "now" is the smallest delay instead.
    setting.it_value = timespecOf(std::max(delay, std::chrono::nanoseconds(1)));
    if (interval) setting.it_interval = timespecOf(std::max(*interval, std::chrono::nanoseconds(1)));
    std::lock_guard lock(state_->watchedMutex);
    if (state_->watched) ::timerfd_settime(state_->watched.get(), 0, &setting, nullptr);
}

void TimerSource::disarm() {
    // A zero value disarms, and any setting clears the expirations not yet read, so an event
    // already reported finds nothing to take.
    itimerspec setting{};
    std::lock_guard lock(state_->watchedMutex);
    if (state_->watched) ::timerfd_settime(state_->watched.get(), 0, &setting, nullptr);
}

}
