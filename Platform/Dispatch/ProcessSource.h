#pragma once
// Calls its handler once on the queue when process `pid` (a child of ours) has exited. It only
// watches: reaping the child with waitpid(pid) is the handler's business, so no other child's
// status is ever taken.
#include "Platform/Dispatch/Source.h"

#include <sys/types.h>

namespace Dispatch {

class ProcessSource : public Source {
public:
    // Throws std::system_error when the process cannot be watched (no such process).
    ProcessSource(SerialQueue& queue, pid_t pid, std::function<void()> handler = {});
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

}
