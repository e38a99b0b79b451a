#include "Platform/Descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace Descriptors {

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setCloseOnExec(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

ssize_t readSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

ssize_t writeSome(int fd, const void* bytes, std::size_t size) {
    for (;;) {
        // send() is what keeps a vanished peer from raising SIGPIPE; pseudo-terminals and pipes
        // are not sockets and take a plain write.
        ssize_t count = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (count < 0 && errno == ENOTSOCK) count = ::write(fd, bytes, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = writeSome(fd, bytes.data(), bytes.size());
        if (count < 0) return false;
        if (count == 0) {
            errno = EPIPE;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::optional<uid_t> peerUserId(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

}
