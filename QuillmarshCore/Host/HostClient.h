#pragma once
// The application's end of the session host's socket. `connect` reaches a running host (or starts
// one through a `HostLauncher` and waits for it) and performs the hello/welcome handshake; then a
// reader thread of the client's own hands every frame the host sends to the caller, while any
// thread may send. The client talks only to a host of the same user: "create" frames carry
// environments with tokens.
#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "Platform/FileDescriptor.h"
#include "QuillmarshCore/Host/HostFrame.h"
#include "QuillmarshCore/Host/HostLauncher.h"
#include "QuillmarshCore/Host/HostMessage.h"
#include "QuillmarshCore/Host/HostPaths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

class HostClient : public std::enable_shared_from_this<HostClient> {
public:
    // Why no connection came about, as a sentence for the person.
    struct ConnectError : std::runtime_error {
        enum class Case { incompatible, failed, notRunning };
        Case which;
        std::int64_t hostVersion = 0;  // for `incompatible`
        std::int64_t hostMin = 0;      // for `incompatible`

        static ConnectError incompatible(std::int64_t hostVersion, std::int64_t hostMin);
        static ConnectError failed(const std::string& sentence);
        static ConnectError notRunning();

        std::string message() const { return what(); }
        bool operator==(const ConnectError& other) const {
            return which == other.which && hostVersion == other.hostVersion && hostMin == other.hostMin &&
                   message() == other.message();
        }

    private:
        ConnectError(Case which, const std::string& sentence) : std::runtime_error(sentence), which(which) {}
    };

    using MessageHandler = std::function<void(const HostMessage&)>;
    using CloseHandler = std::function<void()>;

    // A handshaken client of the host in `paths`. With a launcher, starts the host when nobody
    // listens (at most once a second) and keeps trying, every 30 ms, until `timeout` seconds have
    // passed. Throws `ConnectError`, `HostSocketError` or the launcher's errors. Blocks the caller
    // while the attempts run on the worker pool, so it is never called from work on that pool
    // (`offMain`'s): a model uses the form below.
    static std::shared_ptr<HostClient> connect(const HostPaths& paths, const std::optional<HostLauncher>& launcher,
                                               HostProtocol::VersionRange versions, double timeout);
    // The same as an operation of `main` that holds no thread while it waits: attempts and launches
    // run off main, the waits between them are pauses on `clock`.
    static Async::Task<std::shared_ptr<HostClient>> connect(std::shared_ptr<Async::Executor> main,
                                                            std::shared_ptr<Async::MonotonicClock> clock,
                                                            HostPaths paths, std::optional<HostLauncher> launcher,
                                                            HostProtocol::VersionRange versions, double timeout);

    // Starts the reader thread; both handlers run on it. Call once.
    void start(MessageHandler onMessage, CloseHandler onClose);
    // True when every byte of the frame was written; false when closed or the write failed.
    // Callable from any thread.
    bool send(const HostMessage& message);
    // Ends the connection from this side; the reader then ends and calls `onClose`.
    void close();
    bool isClosed() const;

    std::int64_t version() const { return version_; }
    std::optional<std::int32_t> hostPID() const { return hostPID_; }

    // Asks the host in `paths` to stop; true when the request went out and the host's side ended
    // or went quiet. Never throws.
    static bool shutDownHost(const HostPaths& paths);

    HostClient(std::int64_t version, std::optional<std::int32_t> hostPID, FileDescriptor descriptor,
               HostFrameDecoder leftover);
    HostClient(const HostClient&) = delete;
    HostClient& operator=(const HostClient&) = delete;

private:
    void readUntilEnd(MessageHandler onMessage, CloseHandler onClose);

    const std::int64_t version_;
    const std::optional<std::int32_t> hostPID_;
    FileDescriptor descriptor_;     // closed by the reader as it ends, or on release when no reader ran
    std::mutex writeLock_;          // every write and the closing of the socket
    mutable std::mutex stateLock_;  // `closed_`; taken inside `writeLock_` or alone, never around it
    bool closed_ = false;
    bool started_ = false;
    HostFrameDecoder leftover_;  // bytes that followed "welcome"; the reader starts from them
};
