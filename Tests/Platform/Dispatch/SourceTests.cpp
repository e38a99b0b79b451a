/*
 * Tests the dispatch sources that deliver events on a SerialQueue: ReadSource for a readable
 * descriptor, ProcessSource for a child's exit, TimerSource for one-shot and repeating deadlines,
 * and SignalSource for a process signal on globalQueue. Each is used in the same order: construct
 * it with a queue and perhaps a handler, set handlers, activate, then cancel. After cancelling,
 * the cancel handler runs once and no event handler runs again. The read tests close the
 * descriptor only in the cancel handler, and cancel from a handler, from another thread, by
 * destruction and by the queue ending.
 */
#include "Platform/Descriptors.h"
#include "Platform/Dispatch/Main.h"
#include "Platform/Dispatch/ProcessSource.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Dispatch/SignalSource.h"
#include "Platform/Dispatch/TimerSource.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::await;
using namespace Dispatch;

namespace {

struct Pipe {
    // Both ends are non-blocking and close-on-exec; the struct never closes them, so each test
    // closes them itself.
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        read = fds[0];
        write = fds[1];
    }
};

// F_GETFD fails on a descriptor that is not open, so this tells whether a cancel handler closed
// it.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

}

TEST(ReadSource, DeliversUntilEndThenCancelHandlerClosesOnTheQueue) {
    SerialQueue queue("read");
    Pipe pipe;
    std::string received;
    std::atomic<int> eventsAfterCancel{0};
    bool cancelled = false;
    std::promise<bool> cancelOnQueue;
    auto done = cancelOnQueue.get_future();
    auto source = std::make_shared<ReadSource>(queue, pipe.read);
    source->setEventHandler([&, fd = pipe.read] {
        if (cancelled) ++eventsAfterCancel;
        char buffer[3];  // small reads: several events for one write
        ssize_t count = Descriptors::readSome(fd, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            source->cancel();  // from its own handler
    });
    source->setCancelHandler([&, fd = pipe.read] {
        cancelled = true;
        ::close(fd);
        // Reports whether the cancel handler ran on the source's own queue.
        cancelOnQueue.set_value(queue.isCurrent());
    });
    source->activate();
    ASSERT_TRUE(Descriptors::writeAll(pipe.write, "hello, queue"));
    ::close(pipe.write);
    EXPECT_TRUE(await(done));
    // Drains the queue, so any event handler running after the cancel handler would have counted
    // before the checks.
    queue.sync([] {});
    EXPECT_EQ(received, "hello, queue");
    EXPECT_EQ(eventsAfterCancel, 0);
    EXPECT_FALSE(isOpen(pipe.read));
}

TEST(ReadSource, DestroyedInsideItsOwnHandler) {
    SerialQueue queue("read-destroy");
    Pipe pipe;
    std::promise<void> cancelled;
    auto done = cancelled.get_future();
    std::unique_ptr<ReadSource> source;
    queue.sync([&] {
        // The handler passed to the constructor destroys the source from inside itself; the cancel
        // handler must still run and close the descriptor.
        source = std::make_unique<ReadSource>(queue, pipe.read, [&] { source.reset(); });
        source->setCancelHandler([&] {
            ::close(pipe.read);
            cancelled.set_value();
        });
        source->activate();
    });
    ASSERT_TRUE(Descriptors::writeAll(pipe.write, "x"));
    await(done);
    ::close(pipe.write);
}

TEST(ReadSource, CancelFromAnotherThreadWhileEventsPourIn) {
    // Twenty rounds give the race between cancel and arriving events several chances to show.
    for (int round = 0; round < 20; ++round) {
        SerialQueue queue("read-race");
        Pipe pipe;
        std::atomic<bool> stop{false};
        std::atomic<int> cancelRuns{0};
        std::atomic<bool> eventAfterCancel{false};
        ReadSource source(queue, pipe.read);
        source.setEventHandler([&, fd = pipe.read] {
            if (cancelRuns) eventAfterCancel = true;
            char buffer[64];
            Descriptors::readSome(fd, buffer, sizeof buffer);
        });
        source.setCancelHandler([&] { ++cancelRuns; });
        source.activate();
        std::thread writer([&, fd = pipe.write] {
            while (!stop) Descriptors::writeSome(fd, "abcdefgh", 8);
        });
        std::this_thread::sleep_for(1ms);
        // Cancelling twice must still run the cancel handler only once.
        source.cancel();
        source.cancel();
        // Once the queue is drained, the cancel handler has run and any event after it would
        // already have set the flag.
        queue.sync([] {});
        stop = true;
        writer.join();
        EXPECT_EQ(cancelRuns, 1);
        EXPECT_FALSE(eventAfterCancel);
        ::close(pipe.read);
        ::close(pipe.write);
    }
}

TEST(ReadSource, QueueDestroyedWithAnActiveSourceRunsItsCancelHandler) {
    Pipe pipe;
    bool cancelled = false;
    std::unique_ptr<ReadSource> source;
    {
        SerialQueue queue("read-orphan");
        // The source outlives its queue; leaving the block ends the queue, whose end must run the
        // cancel handler before the check below, which does not wait.
        source = std::make_unique<ReadSource>(queue, pipe.read, [] {});
        source->setCancelHandler([&] { cancelled = true; });
        source->activate();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(source->isCancelled());
    source.reset();  // cancelling again after the queue ended is harmless
    ::close(pipe.read);
    ::close(pipe.write);
}

TEST(ReadSource, CancelHandlerRunsEvenWhenNeverActivated) {
    SerialQueue queue("inactive");
    Pipe pipe;
    std::promise<void> cancelled;
    auto done = cancelled.get_future();
    {
        // Destroying a source that was never activated still runs its cancel handler.
        ReadSource source(queue, pipe.read, [] {});
        source.setCancelHandler([&] { cancelled.set_value(); });
    }
    await(done);
    ::close(pipe.read);
    ::close(pipe.write);
}

TEST(ProcessSource, ReportsTheExitOfRunningAndAlreadyEndedChildren) {
    SerialQueue queue("process");
    for (bool alreadyEnded : {false, true}) {
        // The child blocks reading the gate until the parent closes the write end, so the parent
        // chooses whether the child has exited before the source exists.
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char byte;
            ::close(gate[1]);
            [[maybe_unused]] auto ignored = ::read(gate[0], &byte, 1);  // wait for the parent's word
            ::_exit(7);
        }
        ::close(gate[0]);
        if (alreadyEnded) {
            ::close(gate[1]);
            siginfo_t info{};
            // WNOWAIT waits for the exit but leaves the child unreaped, so the source must still
            // report it and the handler's waitpid can still collect it.
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // a zombie now
        }
        std::promise<int> status;
        auto exited = status.get_future();
        std::atomic<int> events{0};
        // The handler reaps the child itself; events shows it ran exactly once.
        ProcessSource source(queue, pid, [&, pid] {
            int raw = 0;
            ::waitpid(pid, &raw, 0);
            ++events;
            status.set_value(WEXITSTATUS(raw));
        });
        source.activate();
        if (!alreadyEnded) ::close(gate[1]);
        EXPECT_EQ(await(exited), 7) << alreadyEnded;
        queue.sync([] {});
        EXPECT_EQ(events, 1);
    }
}

TEST(TimerSource, OneShotFiresOnceAndRepeatingUntilCancelled) {
    SerialQueue queue("timer");
    std::atomic<int> oneShots{0};
    TimerSource oneShot(queue, [&] { ++oneShots; });
    // One argument makes a one-shot timer; the repeating timer below is given a second.
    oneShot.schedule(5ms);
    oneShot.activate();

    std::atomic<int> ticks{0};
    std::promise<void> thirdTick;
    auto third = thirdTick.get_future();
    TimerSource repeating(queue);
    repeating.setEventHandler([&] {
        // Cancelling from the third tick must leave ticks at exactly 3.
        if (++ticks == 3) {
            repeating.cancel();
            thirdTick.set_value();
        }
    });
    repeating.schedule(1ms, 2ms);
    repeating.activate();
    await(third);

    // Well after the one-shot's time, a delayed block looks at the count on the same queue.
    std::promise<int> later;
    auto count = later.get_future();
    // Runs on the same serial queue 60 ms later, so any second one-shot firing due by then would
    // already be counted.
    queue.asyncAfter(60ms, [&] { later.set_value(oneShots); });
    EXPECT_EQ(await(count), 1);
    EXPECT_EQ(ticks, 3);
}

TEST(TimerSource, ReschedulingReplacesTheEarlierTime) {
    SerialQueue queue("timer-reset");
    std::promise<void> fired;
    auto done = fired.get_future();
    TimerSource timer(queue, [&] { fired.set_value(); });
    // Rescheduling after activation replaces the hour-long deadline; the promise is set only if
    // the 1 ms time takes over.
    timer.schedule(1h);
    timer.activate();
    timer.schedule(1ms);
    await(done);
}

TEST(SignalSource, ReceivesAProcessSignalEvenWhenIgnored) {
    // The source is made before SIGUSR1 is set to SIG_IGN and must still receive the signal the
    // process ignores.
    SignalSource source(globalQueue(), SIGUSR1);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &ignore, &previous);
    std::promise<bool> received;
    auto done = received.get_future();
    std::atomic<bool> once{false};
    source.setEventHandler([&] {
        // exchange keeps a second delivery from setting the promise twice, which would throw.
        if (!once.exchange(true)) received.set_value(globalQueue().isCurrent());
    });
    source.activate();
    // SIGUSR1's default action ends the process, which is why it is ignored before the signal is
    // sent.
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0);
    EXPECT_TRUE(await(done));
    source.cancel();
    ::sigaction(SIGUSR1, &previous, nullptr);
}
