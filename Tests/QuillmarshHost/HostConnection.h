#pragma once
// A test's own end of the host's socket: a plain blocking Unix socket that speaks the protocol
// through the shared encoder and decoder, with deadlines on every wait.
#include "HostProcess.h"
#include "QuillmarshCore/Host/HostFrame.h"
#include "QuillmarshCore/Host/HostMessage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace HostTest {

class HostConnection {
public:
    // Connects to the socket, retrying until `timeout`; throws std::runtime_error when it never can.
    explicit HostConnection(const std::filesystem::path& socket, std::chrono::milliseconds timeout = patience);
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    int descriptor() const { return fd_; }

    bool send(const HostMessage& message);
    bool sendBytes(std::string_view bytes);

    // The next message, or nothing when the host closed the connection, a frame was bad or `timeout` passed.
    std::optional<HostMessage> receive(std::chrono::milliseconds timeout = patience);
    // Skips messages until one of `kind` (about shell `id`, when given) arrives.
    std::optional<HostMessage> receive(HostMessage::Kind kind, const std::optional<std::string>& id = std::nullopt,
                                       std::chrono::milliseconds timeout = patience);
    // Whether nothing arrives within `quiet` (the connection staying open).
    bool silentFor(std::chrono::milliseconds quiet);
    // Reads and discards until the host closes the connection; false when it is still open at `timeout`.
    bool closedByHost(std::chrono::milliseconds timeout = patience);

    // "hello" with this build's versions, then its "welcome".
    std::optional<HostMessage> greet();
    // Creates shell `id` running `script` (createScript below) and asks to attach to it, leaving the
    // "attached" answer unread; false when the shell was not created.
    bool startAttached(const std::string& id, const std::string& script);
    // Collects the payloads of shell `id`'s "output" frames (and an "attached" replay) until
    // `wanted` is part of them or `timeout` passes; the collected text.
    std::string outputUntil(const std::string& id, const std::string& wanted,
                            std::chrono::milliseconds timeout = patience);

    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    HostFrameDecoder decoder_;
    bool closed_ = false;
};

// The "create" request of a program run by /bin/sh -c `script` in `directory`.
HostMessage createScript(const std::string& id, const std::string& script, const std::string& directory = "/tmp");

}
