/*
 * Drives a PendingWriter over a Unix socket pair whose writing end is non-blocking. Tests append
 * to its pending buffer and call flush on its serial queue, then read from the other end, or poll
 * retrying, pending and failed through that same queue. Bytes the full peer refuses stay pending
 * and are retried later.
 */
#include "QuillmarshCore/Host/PendingWriter.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using Dispatch::SerialQueue;

namespace {

// Only the writing end is non-blocking, so flush returns at once on a full peer while the reader's
// reads wait for data.
struct SocketPair {
    FileDescriptor writer, reader;
    SocketPair() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
        writer.reset(pair[0]);
        reader.reset(pair[1]);
        Descriptors::setNonBlocking(writer.get());
    }
};

std::string pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // Each byte depends on its index, so a reordered or dropped span changes the received string:
    // index 1 with seed 'a' gives 'a' + 7.
    for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<char>(seed + index * 7 % 251);
    return bytes;
}

// Runs `action` on the queue and returns what it gives.
template <typename Action>
auto onQueue(SerialQueue& queue, Action action) {
    // The result must be default-constructible; sync returns only after the action ran, so the
    // reference capture is still valid.
    decltype(action()) result{};
    queue.sync([&] { result = action(); });
    return result;
}

}

TEST(PendingWriter, KeepsEveryByteInOrderWhileThePeerIsFull) {
    SerialQueue queue("writer");
    SocketPair pair;
    auto writer = PendingWriter::make(pair.writer.get(), queue);
    // 4 MiB is more than the socket pair takes at once, so the first flush leaves bytes pending.
    auto first = pattern(4 << 20, 'a');
    auto second = pattern(1 << 20, 'q');

    bool heldBack = onQueue(queue, [&] {
        writer->pending += first;
        writer->flush();
        return !writer->pending.empty() && writer->retrying();  // the peer took part and then was full
    });
    EXPECT_TRUE(heldBack);
    queue.sync([&] {
        writer->pending += second;  // later bytes queue behind the earlier ones
        writer->flush();
    });

    std::string received;
    char buffer[65536];
    while (received.size() < first.size() + second.size()) {
        ssize_t count = Descriptors::readSome(pair.reader.get(), buffer, sizeof buffer);
        ASSERT_GT(count, 0);
        received.append(buffer, static_cast<std::size_t>(count));
    }
    EXPECT_TRUE(received == first + second);
    // Everything went out through the 5 ms retries; the writer is idle again.
    auto idle = std::chrono::steady_clock::now() + 30s;
    // Polls on the queue until nothing is pending and no retry is scheduled, giving up after 30
    // seconds.
    while (onQueue(queue, [&] { return writer->retrying() || !writer->pending.empty(); }))
        ASSERT_LT(std::chrono::steady_clock::now(), idle);
    EXPECT_FALSE(onQueue(queue, [&] { return writer->failed(); }));
}

TEST(PendingWriter, AClosedPeerMarksItFailed) {
    SerialQueue queue("writer-closed");
    // The peer closes either before the first write or while bytes wait for a retry.
    for (bool fullFirst : {false, true}) {
        SocketPair pair;
        auto writer = PendingWriter::make(pair.writer.get(), queue);
        if (fullFirst) {
            // The peer goes while bytes wait for a retry: the retry finds it gone.
            queue.sync([&] {
                writer->pending = pattern(4 << 20, 'z');
                writer->flush();
            });
            pair.reader.reset();
            auto deadline = std::chrono::steady_clock::now() + 30s;
            while (!onQueue(queue, [&] { return writer->failed(); }))
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        } else {
            pair.reader.reset();
            queue.sync([&] {
                writer->pending = "hello";
                writer->flush();
            });
        }
        queue.sync([&] {
            EXPECT_TRUE(writer->failed());
            // A failed writer drops whatever it had not sent.
            EXPECT_TRUE(writer->pending.empty());
        });
    }
}

TEST(PendingWriter, AReleasedWriterIsNotKeptAliveByItsRetry) {
    SerialQueue queue("writer-released");
    SocketPair pair;
    auto writer = PendingWriter::make(pair.writer.get(), queue);
    std::weak_ptr<PendingWriter> watch = writer;
    queue.sync([&] {
        writer->pending = pattern(4 << 20, 'r');
        writer->flush();
        // The last strong reference is dropped on the queue while a retry is still scheduled.
        writer.reset();
    });
    EXPECT_TRUE(watch.expired());
    std::promise<void> later;
    auto done = later.get_future();
    // Waiting for this later block keeps the test running until the scheduled retry has had its
    // turn.
    queue.asyncAfter(20ms, [&] { later.set_value(); });  // past the retry's time: it found nothing
    TestSupport::await(done);
}
