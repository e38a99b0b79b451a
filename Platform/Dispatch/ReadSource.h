#pragma once
// Calls its handler on the queue each time `fd` has bytes to read (or has reached its end or
// failed), until cancelled. The caller keeps owning `fd`; the usual cancel handler closes it.
#include "Platform/Dispatch/Source.h"

namespace Dispatch {

class ReadSource : public Source {
public:
    // Throws std::system_error when the descriptor cannot be watched.
    ReadSource(SerialQueue& queue, int fd, std::function<void()> handler = {});
    int fd() const { return fd_; }

private:
    int fd_;
};

}
