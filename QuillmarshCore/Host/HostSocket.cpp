/*
 * Wraps the POSIX calls behind the host's Unix stream socket. prepareDirectory readies the
 * owner-only folder, and address turns a path into a sockaddr_un that connect and listen then use
 * with a fresh close-on-exec socket. listen unlinks whatever lies at the path first, so it relies
 * on its caller holding the host lock.
 */
#include "QuillmarshCore/Host/HostSocket.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace HostSocket {

namespace {

// Creates each prefix in turn: for "/a/b" it tries "/", "/a", then "/a/b". An existing entry of
// any kind passes here, and prepareDirectory checks the last one.
void makeDirectories(const std::filesystem::path& directory) {
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        throw std::filesystem::filesystem_error("Couldn't create the directory", partial,
                                                std::error_code(errno, std::generic_category()));
    }
}

FileDescriptor makeSocket() {
    // Close-on-exec from the start. There is no per-socket SIGPIPE switch here; writers send with
    // MSG_NOSIGNAL instead, and the host ignores SIGPIPE as well.
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw HostSocketError::system("Couldn't make a socket", errno);
    return fd;
}

// Splits seconds into whole seconds and microseconds, so 2.5 gives {2, 500000}. Absent, zero,
// negative or NaN input gives a zero timeval, which the socket options read as no limit.
timeval timevalOf(std::optional<double> seconds) {
    if (!seconds || !(*seconds > 0)) return timeval{};
    double whole = std::floor(*seconds);
    // Values too large for time_t are capped at its maximum.
    if (whole >= double(std::numeric_limits<time_t>::max())) return timeval{std::numeric_limits<time_t>::max(), 0};
    return timeval{static_cast<time_t>(whole), static_cast<suseconds_t>((*seconds - whole) * 1'000'000)};
}

}

void prepareDirectory(const std::filesystem::path& directory) {
    makeDirectories(directory);
    // Without its trailing separators: lstat("link/") would follow the link to its directory.
    std::string path = directory.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat status {};
    // lstat, not stat, so a symbolic link is seen as a link and fails the S_ISDIR test.
    if (::lstat(path.c_str(), &status) != 0) throw HostSocketError::system("Couldn't inspect " + path, errno);
    if (!S_ISDIR(status.st_mode)) throw HostSocketError(path + " is not a directory.");
    if (status.st_uid != ::geteuid()) throw HostSocketError(path + " belongs to another user.");
    // Without following a link: should the directory be swapped for one meanwhile, the change fails
    // instead of landing on whatever the link points to.
    if ((status.st_mode & 0077) != 0 && ::fchmodat(AT_FDCWD, path.c_str(), 0700, AT_SYMLINK_NOFOLLOW) != 0)
        throw HostSocketError::system("Couldn't close " + path + " to other users", errno);
}

Address address(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    // The limit leaves room for the terminating zero written below.
    if (bytes.size() > maxPathBytes)
        throw HostSocketError("The socket path is too long for a Unix socket (" + std::to_string(bytes.size()) +
                              " bytes, limit " + std::to_string(maxPathBytes) + "): " + bytes);
    Address address;
    address.storage.sun_family = AF_UNIX;
    std::memcpy(address.storage.sun_path, bytes.data(), bytes.size());
    address.storage.sun_path[bytes.size()] = '\0';
    return address;
}

std::optional<FileDescriptor> connect(const std::filesystem::path& path) {
    Address target = address(path);
    // The address is built first, so a too-long path throws before any socket exists.
    FileDescriptor fd = makeSocket();
    int result;
    // Only an interrupting signal retries. Any other failure, such as nobody listening, yields
    // nothing instead of throwing.
    do result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target.storage), target.length);
    while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    return fd;
}

FileDescriptor listen(const std::filesystem::path& path) {
    Address local = address(path);
    FileDescriptor fd = makeSocket();
    ::unlink(path.c_str());
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local.storage), local.length) != 0)
        throw HostSocketError::system("Couldn't bind " + path.string(), errno);
    ::chmod(path.c_str(), 0600);
    if (::listen(fd.get(), 16) != 0) throw HostSocketError::system("Couldn't listen on " + path.string(), errno);
    return fd;
}

// Both options are set on every call, so passing nothing clears an earlier limit. setsockopt
// failures are ignored.
void setTimeouts(int fd, std::optional<double> receive, std::optional<double> send) {
    timeval receiveLimit = timevalOf(receive), sendLimit = timevalOf(send);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveLimit, sizeof receiveLimit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
}

}
