#pragma once
// Writes to a non-blocking descriptor (a client socket, a terminal) without ever blocking its queue:
// what the descriptor does not take now waits in `pending`, oldest first, and is tried again 5 ms
// later while the descriptor stays full. Once the descriptor fails, the writer is failed for good
// and drops what it held. It never closes the descriptor; its owner decides about the peer.
// Used on its queue only. Held by shared pointer: a scheduled retry holds it weakly.
#include "Platform/Dispatch/SerialQueue.h"

#include <memory>
#include <string>

class PendingWriter : public std::enable_shared_from_this<PendingWriter> {
public:
    static std::shared_ptr<PendingWriter> make(int descriptor, Dispatch::SerialQueue& queue);

    // The owner appends here, then calls flush(), while the writer has not failed.
    std::string pending;

    void flush();

    int descriptor() const { return descriptor_; }
    bool failed() const { return failed_; }
    bool retrying() const { return retrying_; }

private:
    PendingWriter(int descriptor, Dispatch::SerialQueue& queue) : descriptor_(descriptor), queue_(queue) {}
    void retryLater();
    void fail();

    int descriptor_;
    Dispatch::SerialQueue& queue_;
    bool retrying_ = false;
    bool failed_ = false;
};
