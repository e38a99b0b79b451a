#pragma once
// A serial queue: one thread of its own, named after the label, runs the queue's blocks one at a
// time in the order they were submitted, and delivers the events of the sources made on it.
//
// Destroying the queue cancels its sources, runs the blocks already submitted (their cancel
// handlers among them) and drops delayed blocks that are not yet due; blocks submitted after that
// are dropped unrun. Destroying it from one of its own blocks is allowed (a process that calls
// exit() there ends without waiting for itself).
//
// The queue's thread blocks every asynchronous signal so that signal sources see them; a process
// started from a queue should reset its signal mask (POSIX_SPAWN_SETSIGMASK with an empty set).
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace Dispatch {

class QueueCore;

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;

    // Runs `block` on the queue after everything submitted before it; returns at once.
    void async(std::function<void()> block);
    // Runs `block` on the queue once `delay` has passed (not earlier, possibly a little later).
    void asyncAfter(std::chrono::nanoseconds delay, std::function<void()> block);
    // Runs `block` on the queue and waits for it; what it throws is rethrown here. Calling it on the
    // queue itself would wait for ever and aborts instead. On an ended queue it returns unrun.
    void sync(const std::function<void()>& block);

    // Whether the caller is running on this queue.
    bool isCurrent() const;

    // For the sources made on this queue.
    const std::shared_ptr<QueueCore>& core() const { return core_; }

private:
    std::shared_ptr<QueueCore> core_;
};

}
