/*
 * A test client for the host's Unix socket: it connects, writes encoded HostMessage frames and
 * reads bytes into a HostFrameDecoder until a whole message comes out or a deadline passes. Every
 * receiving call ends up in the timed receive, which returns messages already decoded before it
 * polls the socket again. closed_ records the end of the stream, so later calls stop waiting for
 * more bytes. greet, startAttached and outputUntil chain these calls into the handshake and shell
 * steps the host tests use, and createScript builds a create message that runs a script under
 * /bin/sh.
 */
#include "HostConnection.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace HostTest {

namespace {

// Returns -1 on any failure, closing the socket first. At most sizeof sun_path − 1 bytes are
// copied into the zeroed address, so the path stays NUL-terminated.
int connectOnce(const std::filesystem::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// Clamps at zero once the deadline has passed, since a negative timeout would make poll wait with
// no limit.
int remainingMilliseconds(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::int64_t>(left.count(), 0));
}

}

HostConnection::HostConnection(const std::filesystem::path& socket, std::chrono::milliseconds timeout) {
    // fd_ is set inside the lambda, so the descriptor from the attempt that succeeded is the one
    // kept.
    eventually([&] { return (fd_ = connectOnce(socket)) >= 0; }, timeout);
    if (fd_ < 0) throw std::runtime_error("couldn't connect to " + socket.string());
}

HostConnection::~HostConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool HostConnection::send(const HostMessage& message) { return sendBytes(message.encoded()); }

// send may take only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL makes a closed
// peer give an error instead of SIGPIPE. An error or zero bytes sent returns false.
bool HostConnection::sendBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

std::optional<HostMessage> HostConnection::receive(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        try {
            // Decoded messages come first, so messages already buffered are still returned after
            // the host has closed.
            if (auto message = decoder_.next()) return message;
        } catch (const HostFrameDecoder::Failure&) { return std::nullopt; }
        if (closed_) return std::nullopt;
        pollfd ready{fd_, POLLIN, 0};
        int polled = ::poll(&ready, 1, remainingMilliseconds(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        char bytes[65536];
        ssize_t count = ::read(fd_, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        // A read of zero or an error marks the stream closed. The loop then tries the decoder once
        // more, and the next pass returns nullopt.
        if (count <= 0) {
            closed_ = true;
            continue;
        }
        decoder_.append(std::string_view(bytes, size_t(count)));
    }
}

std::optional<HostMessage> HostConnection::receive(HostMessage::Kind kind, const std::optional<std::string>& id,
                                                   std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Messages of other kinds or ids are dropped. Each inner call gets only the time left, so the
    // whole wait stays within the timeout.
    while (auto message = receive(std::chrono::milliseconds(remainingMilliseconds(deadline)))) {
        if (message->kind() == kind && (!id || message->header.id == id)) return message;
    }
    return std::nullopt;
}

// True only when nothing arrives within quiet and the host hasn't closed the connection.
bool HostConnection::silentFor(std::chrono::milliseconds quiet) { return !receive(quiet) && !closed_; }

// Reads and drops bytes until end of stream; returns false when the deadline passes first.
bool HostConnection::closedByHost(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char bytes[65536];
    while (!closed_) {
        pollfd ready{fd_, POLLIN, 0};
        int polled = ::poll(&ready, 1, remainingMilliseconds(deadline));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        ssize_t count = ::read(fd_, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) closed_ = true;
    }
    return true;
}

std::optional<HostMessage> HostConnection::greet() {
    if (!send(HostMessage::hello(HostProtocol::supported))) return std::nullopt;
    return receive(HostMessage::Kind::welcome);
}

bool HostConnection::startAttached(const std::string& id, const std::string& script) {
    // attach is sent only after the host has confirmed creation for this id.
    if (!send(createScript(id, script)) || !receive(HostMessage::Kind::created, id)) return false;
    return send(HostMessage::attach(id));
}

std::string HostConnection::outputUntil(const std::string& id, const std::string& wanted,
                                        std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    size_t searched = 0;  // where `wanted` may begin: floods of output are searched once, not again and again
    while (text.find(wanted, searched) == std::string::npos) {
        // With wanted "ready" (5 bytes) and 12 bytes of text, the next search starts at 8, the
        // first place where a match using new bytes could begin.
        searched = text.size() >= wanted.size() ? text.size() - wanted.size() + 1 : 0;
        auto message = receive(std::chrono::milliseconds(remainingMilliseconds(deadline)));
        if (!message) break;
        auto kind = message->kind();
        // Output from other shells is passed over; the attached payload counts toward the text.
        if ((kind == HostMessage::Kind::output || kind == HostMessage::Kind::attached) && message->header.id == id)
            text.append(message->payload.begin(), message->payload.end());
    }
    return text;
}

// The environment is fixed to a PATH and TERM=dumb, and argv0 is "sh".
HostMessage createScript(const std::string& id, const std::string& script, const std::string& directory) {
    return HostMessage(HostMessage::Kind::create, id, {}, [&](HostMessage::Header& header) {
        header.executable = "/bin/sh";
        header.argv0 = "sh";
        header.arguments = std::vector<std::string>{"-c", script};
        header.environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"TERM", "dumb"}};
        header.directory = directory;
    });
}

}
