/*
 * Buffers output for one non-blocking descriptor. write tries a direct write and keeps the rest in
 * `pending`. flush drains that until the descriptor would block, and then retryLater schedules
 * another flush 5 ms later.
 */
#include "QuillmarshCore/Host/PendingWriter.h"

#include "Platform/Descriptors.h"

#include <cerrno>
#include <chrono>

// Built with new because the constructor is private.
std::shared_ptr<PendingWriter> PendingWriter::make(int descriptor, Dispatch::SerialQueue& queue) {
    return std::shared_ptr<PendingWriter>(new PendingWriter(descriptor, Descriptors::isSocket(descriptor), queue));
}

void PendingWriter::write(std::initializer_list<std::string_view> parts) {
    if (failed_) return;
    std::size_t taken = 0;
    // A direct write happens only with nothing pending, so new bytes never overtake older ones.
    if (pending.empty()) {
        std::size_t total = 0;
        for (auto part : parts) total += part.size();
        if (total == 0) return;
        ssize_t count = Descriptors::writeParts(descriptor_, parts, socket_);
        if (count > 0)
            taken = std::size_t(count);
        else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return fail();
        if (taken == total) return;
    }
    // Keeps what was not taken: with parts "abc" and "de" and 4 bytes written, only "e" is kept.
    for (auto part : parts) {
        std::size_t skip = std::min(taken, part.size());
        taken -= skip;
        pending.append(part.substr(skip));
    }
    flush();
}

void PendingWriter::flush() {
    while (!pending.empty() && !failed_) {
        ssize_t count = Descriptors::writeParts(descriptor_, {pending}, socket_);
        if (count > 0) {
            pending.erase(0, static_cast<std::size_t>(count));
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            retryLater();
            return;
        } else {
            fail();  // nothing written, or the peer has gone (EPIPE, EIO, ...)
        }
    }
}

void PendingWriter::fail() {
    failed_ = true;
    std::string().swap(pending);
}

void PendingWriter::retryLater() {
    if (retrying_) return;
    retrying_ = true;
    // The retry holds the writer weakly, so a released writer is never flushed again.
    queue_.asyncAfter(std::chrono::milliseconds(5), [weak = weak_from_this()] {
        auto writer = weak.lock();
        if (!writer) return;
        writer->retrying_ = false;
        if (!writer->failed_) writer->flush();
    });
}
