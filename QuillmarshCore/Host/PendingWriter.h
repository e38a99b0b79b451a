#pragma once
// Writes to a non-blocking descriptor (a client socket, a terminal) without ever blocking its queue:
// what the descriptor does not take now waits in `pending`, oldest first, and is tried again 5 ms
// later while the descriptor stays full. Once the descriptor fails, the writer is failed for good
// and drops what it held. It never closes the descriptor; its owner decides about the peer.
// Whether the descriptor is a socket (sent to with send, never raising SIGPIPE) or not (written to
// with write) is decided once, when the writer is made.
// Used on its queue only. Held by shared pointer: a scheduled retry holds it weakly.
#include "Platform/Dispatch/SerialQueue.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class PendingWriter : public std::enable_shared_from_this<PendingWriter> {
public:
    static std::shared_ptr<PendingWriter> make(int descriptor, Dispatch::SerialQueue& queue);

    // Bytes still to be written, oldest first.
    std::string pending;

    // Writes `parts` after whatever is pending: when nothing is, at once and in one call, straight
    // from the caller's memory; what the descriptor does not take joins `pending`.
    void write(std::initializer_list<std::string_view> parts);
    void flush();

    int descriptor() const { return descriptor_; }
    bool failed() const { return failed_; }
    bool retrying() const { return retrying_; }

private:
    PendingWriter(int descriptor, bool socket, Dispatch::SerialQueue& queue)
        : descriptor_(descriptor), socket_(socket), queue_(queue) {}
    void retryLater();
    void fail();

    int descriptor_;
    bool socket_;
    Dispatch::SerialQueue& queue_;
    bool retrying_ = false;
    bool failed_ = false;
};
