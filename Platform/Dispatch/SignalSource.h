#pragma once
// Calls its handler on the queue each time the process receives `signal` (signals that arrive
// together are delivered as one call). Making it blocks the signal in the calling thread; queue
// threads block it already, so make signal sources on the main thread before starting threads of
// your own. Ignoring the signal (SIG_IGN) does not stop the source: a blocked signal stays pending.
#include "Platform/Dispatch/Source.h"

namespace Dispatch {

class SignalSource : public Source {
public:
    // Throws std::system_error when the signal cannot be watched.
    SignalSource(SerialQueue& queue, int signal, std::function<void()> handler = {});
    int signal() const { return signal_; }

private:
    int signal_;
};

}
