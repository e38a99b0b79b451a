#pragma once
// The Unix-domain socket operations both the session host and its clients use, and the owner-only
// directory the socket lives in. No peer is checked here: the host checks each peer's user itself.
// Every failure is a HostSocketError with its sentence; no descriptor outlives a failure.
#include "Platform/FileDescriptor.h"
#include "QuillmarshCore/Host/HostSocketError.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace HostSocket {

// The longest socket path in bytes: the 104-byte path field some systems have, less its zero.
inline constexpr std::size_t maxPathBytes = 103;

struct Address {
    sockaddr_un storage{};
    socklen_t length = sizeof(sockaddr_un);
};

// Creates the directory (and missing parents) with mode 0700, then insists on a real directory of
// ours (a symbolic link is refused) and takes group and other permissions away. A failure to
// create is thrown as std::filesystem::filesystem_error; the rest as HostSocketError.
void prepareDirectory(const std::filesystem::path& directory);

// Throws when the path is longer than `maxPathBytes` UTF-8 bytes.
Address address(const std::filesystem::path& path);

// A connected, blocking, close-on-exec socket, or nothing when nobody listens at `path`. Writes to
// it must not raise SIGPIPE: use Descriptors::writeSome/writeAll (MSG_NOSIGNAL).
std::optional<FileDescriptor> connect(const std::filesystem::path& path);

// Replaces whatever is at `path` (a stale socket: the caller holds the host lock) with a listening
// socket of mode 0600 and a backlog of 16. Blocking and close-on-exec.
FileDescriptor listen(const std::filesystem::path& path);

// Receive and send time limits in seconds; absent (or negative, or not a number) means none.
void setTimeouts(int fd, std::optional<double> receive, std::optional<double> send);

}
