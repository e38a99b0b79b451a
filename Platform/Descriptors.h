#pragma once
// The calls every user of a raw descriptor repeats: flags, and reads and writes that retry when
// a signal interrupts them. Writes to sockets never raise SIGPIPE; a closed peer is an error.
#include "Platform/FileDescriptor.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Descriptors {

// Each returns false (errno set) when fcntl fails.
bool setNonBlocking(int fd);
bool setCloseOnExec(int fd);

// Takes the exclusive advisory lock (flock) of the open file, waiting for it or not; EINTR is
// retried. False (errno set, EWOULDBLOCK when another open file holds it) when it isn't taken.
bool lockExclusive(int fd, bool wait);

// One read; EINTR is retried. The count read, 0 at end of input, -1 with errno on failure.
ssize_t readSome(int fd, void* buffer, std::size_t size);

// One write of as much as the descriptor takes; EINTR is retried. On a socket the write is a send
// with MSG_NOSIGNAL. The count written, or -1 with errno (EAGAIN when a non-blocking one is full).
ssize_t writeSome(int fd, const void* bytes, std::size_t size);

// Writes every byte to a blocking descriptor. False (errno set) when a write fails first.
bool writeAll(int fd, std::string_view bytes);

// Every byte of the file `fd` from `offset` to its end (which may have moved since it was opened);
// nothing when a read fails. Followers of growing files open them with `Files::openRegular`.
std::optional<std::string> readFrom(int fd, std::uint64_t offset);

// Whether `fd` is a socket, so that a writer can choose between send and write once.
bool isSocket(int fd);

// One write of as much as the descriptor takes of `parts` (at most 8), in order, straight from
// their memory: sendmsg with MSG_NOSIGNAL on a socket, writev elsewhere; EINTR is retried. The
// count written, or -1 with errno (EAGAIN when a non-blocking one is full).
ssize_t writeParts(int fd, std::initializer_list<std::string_view> parts, bool socket);

// The user at the other end of a connected Unix-domain socket (SO_PEERCRED); nothing when unknown.
std::optional<uid_t> peerUserId(int socket);

}
