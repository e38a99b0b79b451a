/*
 * Thin wrappers over fcntl, flock, read, pread, send, writev, sendmsg and getsockopt that turn
 * each raw call into a boolean, a count or an optional. The reads, writes and the lock retry when
 * a signal interrupts them with EINTR. Callers pass plain descriptor numbers, and none of these
 * functions closes them.
 */
#include "Platform/Descriptors.h"

#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>

namespace Descriptors {

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    // The current status flags are read first and O_NONBLOCK is ORed in, so flags such as O_APPEND
    // survive; a failing F_GETFL short-circuits and leaves its own errno.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool setCloseOnExec(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool lockExclusive(int fd, bool wait) {
    int result;
    // Without LOCK_NB the call sleeps until the lock is free; with it, a held lock fails at once
    // and is not retried.
    do result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

ssize_t readSome(int fd, void* buffer, std::size_t size) {
    for (;;) {
        ssize_t count = ::read(fd, buffer, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

std::optional<std::string> readFrom(int fd, std::uint64_t offset) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // The position is offset plus what has been read so far, so the descriptor's own offset is
        // untouched; e.g. offset 100 after one full 65536-byte read asks from 65636. Reading until
        // a zero count also picks up bytes appended while the loop runs.
        ssize_t count = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset + bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

ssize_t writeSome(int fd, const void* bytes, std::size_t size) {
    for (;;) {
        // send() is what keeps a vanished peer from raising SIGPIPE; pseudo-terminals and pipes
        // are not sockets and take a plain write.
        ssize_t count = ::send(fd, bytes, size, MSG_NOSIGNAL);
        // ENOTSOCK means a pipe, terminal or file, so the same bytes go out with write, and an
        // EINTR from it is retried by the loop.
        if (count < 0 && errno == ENOTSOCK) count = ::write(fd, bytes, size);
        if (count >= 0 || errno != EINTR) return count;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = writeSome(fd, bytes.data(), bytes.size());
        if (count < 0) return false;
        // A zero count for a non-empty write would loop for ever, so it is reported as a broken
        // pipe.
        if (count == 0) {
            errno = EPIPE;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool isSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

ssize_t writeParts(int fd, std::initializer_list<std::string_view> parts, bool socket) {
    constexpr std::size_t most = 8;
    iovec vectors[most];
    int count = 0;
    for (auto part : parts) {
        // Empty parts are skipped, so only non-empty ones take one of the eight slots.
        if (part.empty()) continue;
        assert(count < int(most));
        vectors[count++] = iovec{const_cast<char*>(part.data()), part.size()};
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = std::size_t(count);
    for (;;) {
        ssize_t written = socket ? ::sendmsg(fd, &message, MSG_NOSIGNAL) : ::writev(fd, vectors, count);
        if (written >= 0 || errno != EINTR) return written;
    }
}

std::optional<uid_t> peerUserId(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A short length means no full ucred record came back, which counts as unknown.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

}
