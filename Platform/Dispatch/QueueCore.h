#pragma once
// Inside a serial queue: its thread, its blocks and the descriptors its sources watch. Only the
// queue and its sources use this; callers use SerialQueue and the source types.
#include "Platform/FileDescriptor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Dispatch {

class QueueCore;

// One source as the queue sees it. The queue's table and every pending event hold it, so a
// source cancelled or destroyed inside its own handler stays valid until that handler returns.
struct SourceState {
    std::shared_ptr<QueueCore> queue;
    // The descriptor epoll watches. It belongs to the source (a dup of a caller's descriptor, or
    // a timerfd, pidfd or signalfd) and is closed on the queue once the source is cancelled, so
    // its number is never reused while an event for it may still be in flight.
    FileDescriptor watched;
    std::mutex watchedMutex;  // held to close `watched` and by callers that touch it off the queue
    std::uint32_t events = 0;
    // Takes what the kind must take off the descriptor (a timer's count, a signal's record);
    // false when there was nothing after all and no event is delivered. Runs on the queue.
    std::function<bool(int)> consume;
    // Set before activation (or on the queue); afterwards run and released on the queue only.
    std::function<void()> onEvent;
    std::function<void()> onCancel;

    std::atomic<bool> cancelled{false};
    bool activated = false;  // guarded by the queue's mutex
    std::uint64_t id = 0;    // key in the queue's table while watched; guarded by the queue's mutex
};

class QueueCore {
public:
    explicit QueueCore(std::string label);
    QueueCore(const QueueCore&) = delete;
    QueueCore& operator=(const QueueCore&) = delete;

    const std::string label;

    // Starts the thread, which holds `self` until it ends.
    void start(const std::shared_ptr<QueueCore>& self);
    // Cancels every source, runs the blocks already queued (cancel handlers included), drops the
    // delayed ones and ends the thread: joined, or detached when called on the queue itself.
    void shutdown();

    void post(std::function<void()> block);
    void postAfter(std::chrono::steady_clock::time_point deadline, std::function<void()> block);
    bool isCurrent() const;

    void activate(const std::shared_ptr<SourceState>& source);
    void cancel(const std::shared_ptr<SourceState>& source);
    // Whether epoll reports an activated source's events; a cancelled one stays as it is.
    void watch(const std::shared_ptr<SourceState>& source, bool on);

private:
    void run();
    void wake();
    void deliver(std::uint64_t id);
    std::function<void()> cancellation(std::shared_ptr<SourceState> source);

    FileDescriptor epoll_;
    FileDescriptor wakeup_;  // eventfd; a write wakes the thread from epoll_wait
    std::thread thread_;

    std::mutex mutex_;
    std::deque<std::function<void()>> blocks_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> delayed_;
    std::unordered_map<std::uint64_t, std::shared_ptr<SourceState>> sources_;
    std::uint64_t nextSourceId_ = 1;  // 0 marks the wake-up descriptor
    bool stopping_ = false;
    bool finished_ = false;
};

}
