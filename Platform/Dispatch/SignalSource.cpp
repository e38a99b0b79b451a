/*
 * Builds a signalfd for one signal after blocking that signal in the calling thread, so it stays
 * pending for the descriptor instead of reaching a handler. The queue watches the descriptor for
 * readability, and takeSignals empties it before each event.
 */
#include "Platform/Dispatch/SignalSource.h"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Dispatch {

namespace {

FileDescriptor watchSignal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    if (int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
        throw std::system_error(error, std::generic_category(), "SignalSource");
    FileDescriptor fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd) throw std::system_error(errno, std::generic_category(), "SignalSource");
    return fd;
}

bool takeSignals(int fd) {
    signalfd_siginfo info;
    bool any = false;
    while (::read(fd, &info, sizeof info) == sizeof info) any = true;
    return any;
}

}

SignalSource::SignalSource(SerialQueue& queue, int signal, std::function<void()> handler)
    : Source(queue, watchSignal(signal), EPOLLIN, std::move(handler), takeSignals), signal_(signal) {}

}
