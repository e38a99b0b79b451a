#include "Platform/Dispatch/ProcessSource.h"

#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Dispatch {

namespace {

FileDescriptor openProcess(pid_t pid) {
    // A pidfd is readable once the process has ended, reaped or not; it is close-on-exec.
    FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd) throw std::system_error(errno, std::generic_category(), "ProcessSource");
    return pidfd;
}

}

// One-shot: an ended process stays readable, and its exit is reported once.
ProcessSource::ProcessSource(SerialQueue& queue, pid_t pid, std::function<void()> handler)
    : Source(queue, openProcess(pid), EPOLLIN | EPOLLONESHOT, std::move(handler)), pid_(pid) {}

}
