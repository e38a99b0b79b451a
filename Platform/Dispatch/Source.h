#pragma once
// What every dispatch source shares: an event handler that runs on the source's queue each time
// its descriptor is ready, and a cancel handler that runs once, on the queue, after the last event
// handler (also when the source was never activated, so it may close what the source watched).
// Nothing is delivered before activate(). Destroying a source cancels it; a source may be
// cancelled or destroyed from inside its own handler.
#include "Platform/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Dispatch {

class SerialQueue;
struct SourceState;

class Source {
public:
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    virtual ~Source();

    // Set before activate(), or later from the queue itself.
    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);

    // Starts delivery. Once; later calls do nothing, as do calls after cancel().
    void activate();
    // Stops delivery and schedules the cancel handler. From any thread, any number of times.
    void cancel();
    bool isCancelled() const;
    // Stops delivering events until resume(), leaving the descriptor as it is; for a source whose
    // owner cannot act on its events for a while (a listening socket with no descriptor left).
    void suspend();
    void resume();

protected:
    // `watched` is the descriptor the queue waits on (the source's own); `consume` takes what the
    // kind must take off it before an event is delivered, and says whether there was anything.
    Source(SerialQueue& queue, FileDescriptor watched, std::uint32_t events, std::function<void()> handler,
           std::function<bool(int)> consume = {});

    std::shared_ptr<SourceState> state_;
};

}
