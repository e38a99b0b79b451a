/*
 * Runs one thread per queue that alternates between running a batch of posted blocks and waiting
 * in epoll on an eventfd and on the descriptors of activated sources. Blocks, delayed blocks and
 * the source table share one mutex; post and postAfter add to them and write the eventfd so the
 * thread leaves epoll_wait. Sources are keyed by a counter stored in epoll's data, and deliver
 * looks the key up again, so a source cancelled after the wait is skipped. Shutdown sets stopping_
 * and cancels every source; the thread sets finished_ once a batch comes back empty, and later
 * posts are dropped.
 */
#include "Platform/Dispatch/QueueCore.h"

#include "Platform/Dispatch/Main.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace Dispatch {

namespace {

// Set by run on the queue's thread, so isCurrent can tell without a lock whether the caller is
// that thread.
thread_local const QueueCore* currentQueue = nullptr;

std::system_error systemError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

}

QueueCore::QueueCore(std::string label) : label(std::move(label)) {
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_) throw systemError("epoll_create1");
    wakeup_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wakeup_) throw systemError("eventfd");
    epoll_event event{};
    event.events = EPOLLIN;
    // Key 0 stands for the wake-up eventfd; source ids start at 1.
    event.data.u64 = 0;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wakeup_.get(), &event) != 0) throw systemError("epoll_ctl");
}

void QueueCore::start(const std::shared_ptr<QueueCore>& self) {
    // The thread inherits the mask in force while it is made.
    sigset_t blocked = threadSignalMask(), previous;
    // Everything but the fault signals is blocked around thread creation, and the caller's mask is
    // restored afterwards, so only the new thread keeps the wide mask.
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    // The lambda holds self, so the core outlives its SerialQueue when the thread is detached.
    thread_ = std::thread([self] {
        // Thread names are limited to 15 bytes; the label's start is what a reader recognises.
        pthread_setname_np(pthread_self(), self->label.substr(0, 15).c_str());
        self->run();
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool QueueCore::isCurrent() const { return currentQueue == this; }

void QueueCore::wake() {
    if (isCurrent()) return;  // the thread looks at its blocks before it waits again
    std::uint64_t one = 1;
    while (::write(wakeup_.get(), &one, sizeof one) < 0 && errno == EINTR) {}
}

void QueueCore::post(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        // This checks finished_ rather than stopping_: blocks posted during shutdown still run
        // until the thread has drained its last batch.
        if (!finished_) {
            blocks_.push_back(std::move(block));
            block = nullptr;
        }
    }
    if (block) return;  // the queue has ended: the block is dropped here, outside the lock
    wake();
}

void QueueCore::postAfter(std::chrono::steady_clock::time_point deadline, std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        // Delayed blocks are refused as soon as shutdown begins, since shutdown discards the
        // pending ones.
        if (!stopping_) {
            delayed_.emplace(deadline, std::move(block));
            block = nullptr;
        }
    }
    if (!block) wake();
}

void QueueCore::activate(const std::shared_ptr<SourceState>& source) {
    {
        std::lock_guard lock(mutex_);
        // A second activate, or one after cancel, does nothing.
        if (source->activated || source->cancelled) return;
        source->activated = true;
        if (!stopping_) {
            epoll_event event{};
            event.events = source->events;
            event.data.u64 = nextSourceId_;
            if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, source->watched.get(), &event) != 0)
                throw systemError("epoll_ctl");
            // The id is assigned only after epoll_ctl succeeds, so a failed add leaves id 0 and no
            // table entry.
            source->id = nextSourceId_++;
            sources_.emplace(source->id, source);
            return;
        }
    }
    cancel(source);  // a source activated on an ended queue is simply cancelled
}

void QueueCore::watch(const std::shared_ptr<SourceState>& source, bool on) {
    std::lock_guard lock(mutex_);
    if (source->cancelled || source->id == 0) return;
    epoll_event event{};
    // With events 0 the descriptor stays registered but reports nothing. An id of 0 means not yet
    // watched or already removed, and then nothing is changed.
    event.events = on ? source->events : 0;
    event.data.u64 = source->id;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, source->watched.get(), &event);
}

std::function<void()> QueueCore::cancellation(std::shared_ptr<SourceState> source) {
    return [source = std::move(source)] {
        // Both handlers move into locals so the state no longer holds them; onEvent is destroyed
        // when this block returns, after onCancel has run.
        auto onCancel = std::move(source->onCancel);
        auto onEvent = std::move(source->onEvent);  // released here, on the queue, after the last event
        source->onCancel = nullptr;
        source->onEvent = nullptr;
        {
            // The descriptor closes under watchedMutex, so a timer call holding that lock never
            // uses a closed number.
            std::lock_guard lock(source->watchedMutex);
            source->watched.reset();
        }
        if (onCancel) onCancel();
    };
}

void QueueCore::cancel(const std::shared_ptr<SourceState>& source) {
    std::shared_ptr<SourceState> unwatched;
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        // exchange lets only the first cancel do the work; later calls return at once.
        if (source->cancelled.exchange(true)) return;
        if (source->id != 0) {
            ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, source->watched.get(), nullptr);
            auto found = sources_.find(source->id);
            // The table's reference moves into a local, so it is released only after the lock is
            // dropped.
            unwatched = std::move(found->second);
            sources_.erase(found);
            source->id = 0;
        }
        // The cancellation is queued as an ordinary block, so it runs after the blocks posted
        // before it.
        if (!finished_) {
            blocks_.push_back(cancellation(source));
            queued = true;
        }
    }
    if (queued) {
        wake();
        return;
    }
    // The queue has ended and nothing will run the cancel handler; the descriptor still closes.
    {
        std::lock_guard lock(source->watchedMutex);
        source->watched.reset();
    }
    // Moving the handlers into locals destroys them here, on the calling thread, since no queue
    // thread will run them.
    auto onCancel = std::move(source->onCancel);
    auto onEvent = std::move(source->onEvent);
}

void QueueCore::shutdown() {
    std::vector<std::shared_ptr<SourceState>> remaining;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> dropped;
    {
        // Stopping first: a source activated from now on is cancelled at once.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Delayed blocks are swapped out under the lock and destroyed after it by dropped.clear(),
        // so their destructors may post or take the lock.
        dropped.swap(delayed_);
        for (auto& [id, source] : sources_) remaining.push_back(source);
    }
    // This runs outside the lock because cancel takes mutex_ itself.
    for (auto& source : remaining) cancel(source);
    dropped.clear();
    // On the queue's own thread a join would wait for itself.
    if (isCurrent()) {
        thread_.detach();  // the block running now returns to a loop that ends after the queue drains
        return;
    }
    std::uint64_t one = 1;
    // The write makes a thread waiting in epoll_wait go round once more, find stopping_ with an
    // empty batch and set finished_.
    while (::write(wakeup_.get(), &one, sizeof one) < 0 && errno == EINTR) {}
    if (thread_.joinable()) thread_.join();
}

void QueueCore::deliver(std::uint64_t id) {
    std::shared_ptr<SourceState> source;
    {
        std::lock_guard lock(mutex_);
        auto found = sources_.find(id);
        if (found == sources_.end()) return;  // cancelled after epoll reported it
        source = found->second;
    }
    // Checked again because a block or handler in the same round may have cancelled the source
    // after the lookup.
    if (source->cancelled) return;
    // consume returning false, such as a timer rescheduled before its expiry was read, suppresses
    // the event.
    if (source->consume && !source->consume(source->watched.get())) return;
    if (source->onEvent && !source->cancelled) source->onEvent();
}

void QueueCore::run() {
    currentQueue = this;
    // Up to 64 ready descriptors per wait; any others are reported by a later wait.
    std::vector<epoll_event> events(64);
    for (;;) {
        std::deque<std::function<void()>> batch;
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            auto now = std::chrono::steady_clock::now();
            // Due delayed blocks join the posted ones in deadline order, behind anything already
            // posted.
            while (!delayed_.empty() && delayed_.begin()->first <= now) {
                blocks_.push_back(std::move(delayed_.begin()->second));
                delayed_.erase(delayed_.begin());
            }
            batch.swap(blocks_);
            // The loop ends only when stopping and nothing is left, so cancel handlers queued by
            // shutdown still run first.
            if (batch.empty() && stopping_) {
                finished_ = true;
                break;
            }
            if (!batch.empty()) {
                // With blocks to run, the poll must not wait.
                timeout = 0;
            } else if (!delayed_.empty()) {
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(delayed_.begin()->first - now);
                // Rounded up so the wait never ends before the deadline, and capped at 60 000 ms;
                // e.g. 1.2 ms away waits 2 ms, while 90 s away waits 60 s and is then recomputed.
                timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
            }
        }
        while (!batch.empty()) {
            // Each block is destroyed before the next runs, so what it captured goes with it.
            auto block = std::move(batch.front());
            batch.pop_front();
            block();
        }
        // A block posted by the batch itself skips the eventfd write, but timeout is 0 whenever
        // the batch was non-empty, so this wait does not block.
        int count = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (count < 0) {
            if (errno == EINTR) continue;
            std::perror("epoll_wait");
            std::abort();
        }
        for (int index = 0; index < count; ++index) {
            if (events[index].data.u64 == 0) {
                std::uint64_t ignored;
                // The eventfd is non-blocking, so this drains its counter and stops at EAGAIN.
                while (::read(wakeup_.get(), &ignored, sizeof ignored) > 0) {}
                continue;
            }
            deliver(events[index].data.u64);
        }
    }
    currentQueue = nullptr;
}

}
