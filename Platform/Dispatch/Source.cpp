/*
 * Keeps everything in a shared SourceState and forwards activate, cancel, suspend and resume to
 * the queue's core with it. The core's table and pending blocks can therefore keep the state alive
 * after the Source is gone.
 */
#include "Platform/Dispatch/Source.h"

#include "Platform/Dispatch/QueueCore.h"
#include "Platform/Dispatch/SerialQueue.h"

namespace Dispatch {

Source::Source(SerialQueue& queue, FileDescriptor watched, std::uint32_t events, std::function<void()> handler,
               std::function<bool(int)> consume)
    : state_(std::make_shared<SourceState>()) {
    state_->queue = queue.core();
    state_->watched = std::move(watched);
    state_->events = events;
    state_->onEvent = std::move(handler);
    state_->consume = std::move(consume);
}

// Cancelling on destruction removes the descriptor from epoll; the cancel handler still runs later
// on the queue.
Source::~Source() { cancel(); }

// The handler is written without a lock, so it is ordered with the queue's reads only when set
// before activate or from the queue.
void Source::setEventHandler(std::function<void()> handler) { state_->onEvent = std::move(handler); }

void Source::setCancelHandler(std::function<void()> handler) { state_->onCancel = std::move(handler); }

void Source::activate() { state_->queue->activate(state_); }

void Source::cancel() { state_->queue->cancel(state_); }

bool Source::isCancelled() const { return state_->cancelled; }

void Source::suspend() { state_->queue->watch(state_, false); }

void Source::resume() { state_->queue->watch(state_, true); }

}
