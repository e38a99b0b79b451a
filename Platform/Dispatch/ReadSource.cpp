#include "Platform/Dispatch/ReadSource.h"

#include <fcntl.h>
#include <sys/epoll.h>

#include <cerrno>
#include <system_error>

namespace Dispatch {

namespace {

// The queue watches a duplicate of its own: the caller may close `fd` whenever it likes, and a
// new descriptor that reuses the number is never mistaken for this one.
FileDescriptor duplicate(int fd) {
    FileDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) throw std::system_error(errno, std::generic_category(), "ReadSource");
    return copy;
}

}

ReadSource::ReadSource(SerialQueue& queue, int fd, std::function<void()> handler)
    : Source(queue, duplicate(fd), EPOLLIN, std::move(handler)), fd_(fd) {}

}
