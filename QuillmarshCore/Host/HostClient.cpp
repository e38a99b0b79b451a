#include "QuillmarshCore/Host/HostClient.h"

#include "Platform/Async/OffMain.h"
#include "Platform/Descriptors.h"
#include "QuillmarshCore/Host/HostSocket.h"
#include "QuillmarshCore/Host/HostSocketError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const hungUp = "The terminal helper hung up.";
const char* const noAnswer = "The terminal helper didn't answer.";

// "create" frames carry whole environments, tokens included, so the client talks only to a host
// in a folder nobody else can enter and run by the same user. Returns the refusal, if any.
std::optional<std::string> distrust(int descriptor, const HostPaths& paths) {
    const std::string directory = paths.directory.string();
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 0077) != 0)
        return "The terminal helper's folder " + directory +
               " isn't private to you (it must be your own, with mode 0700), so this app won't talk to the helper in "
               "it.";
    if (Descriptors::peerUserId(descriptor) != ::geteuid())
        return "The terminal helper at " + paths.socket().string() +
               " runs as another user, so this app won't talk to it.";
    return std::nullopt;
}

// The hello/welcome exchange on a connected socket, which the made client takes over.
std::shared_ptr<HostClient> handshake(FileDescriptor& socket, HostProtocol::VersionRange versions) {
    const int descriptor = socket.get();
    HostSocket::setTimeouts(descriptor, 3.0, 5.0);
    if (!Descriptors::writeAll(descriptor, HostMessage::hello(versions).encoded()))
        throw HostClient::ConnectError::failed(hungUp);

    HostFrameDecoder decoder;
    char buffer[4096];
    for (;;) {
        ssize_t count = Descriptors::readSome(descriptor, buffer, sizeof buffer);
        if (count <= 0) throw HostClient::ConnectError::failed(noAnswer);
        decoder.append(std::string_view(buffer, std::size_t(count)));
        for (;;) {
            std::optional<HostMessage> message;
            try {
                message = decoder.next();
            } catch (const HostFrameDecoder::Failure&) {
                break;  // the broken bytes stay; the peer's close or the time limit ends the wait
            }
            if (!message) break;
            if (message->kind() != HostMessage::Kind::welcome) continue;

            const auto& header = message->header;
            auto version = HostProtocol::welcomeVersion(header, versions);
            if (!version) {
                std::int64_t hostVersion = header.version.value_or(1);
                throw HostClient::ConnectError::incompatible(hostVersion, header.minVersion.value_or(hostVersion));
            }
            HostSocket::setTimeouts(descriptor, std::nullopt, 5.0);
            return std::make_shared<HostClient>(*version, header.pid, std::move(socket), std::move(decoder));
        }
    }
}

}

HostClient::ConnectError HostClient::ConnectError::incompatible(std::int64_t hostVersion, std::int64_t hostMin) {
    ConnectError error(Case::incompatible, "The running terminal helper is a different version (protocol " +
                                               std::to_string(hostVersion) +
                                               ") and this build can't talk to it. Its terminals are still running.");
    error.hostVersion = hostVersion;
    error.hostMin = hostMin;
    return error;
}

HostClient::ConnectError HostClient::ConnectError::failed(const std::string& sentence) {
    return ConnectError(Case::failed, sentence);
}

HostClient::ConnectError HostClient::ConnectError::notRunning() {
    return ConnectError(Case::notRunning, "The terminal helper isn't running.");
}

namespace {

// One attempt: a client, nobody listening (neither), or a handshake that failed in a way worth
// trying again (the failure).
struct Attempt {
    std::shared_ptr<HostClient> client;
    std::optional<HostClient::ConnectError> failure;
};

Attempt attempt(const HostPaths& paths, HostProtocol::VersionRange versions) {
    auto socket = HostSocket::connect(paths.socket());
    if (!socket) return {};
    if (auto refusal = distrust(socket->get(), paths))
        throw HostClient::ConnectError::failed(*refusal);  // trying again changes nothing
    try {
        return {handshake(*socket, versions), std::nullopt};
    } catch (const HostClient::ConnectError& error) {
        if (error.which != HostClient::ConnectError::Case::failed) throw;
        return {nullptr, error};
    }
}

}

Async::Task<std::shared_ptr<HostClient>> HostClient::connect(std::shared_ptr<Async::Executor> main,
                                                             std::shared_ptr<Async::MonotonicClock> clock,
                                                             HostPaths paths, std::optional<HostLauncher> launcher,
                                                             HostProtocol::VersionRange versions, double timeout) {
    using namespace std::chrono_literals;
    // A limit that is not a positive number allows one attempt; a huge one is as good as none.
    double limit = timeout > 0 ? std::min(timeout, 1e9) : 0;
    const auto deadline = clock->now() + std::chrono::duration_cast<Async::MonotonicClock::TimePoint::duration>(
                                             std::chrono::duration<double>(limit));
    std::optional<Async::MonotonicClock::TimePoint> lastLaunch;
    ConnectError remembered = ConnectError::notRunning();
    for (;;) {
        auto trying = Async::offMain(main, [paths, versions] { return attempt(paths, versions); });
        auto outcome = co_await trying;
        if (outcome.client) co_return outcome.client;
        if (outcome.failure) remembered = *outcome.failure;
        if (!launcher) throw remembered;
        if (clock->now() >= deadline) {
            if (remembered.which == ConnectError::Case::failed) throw remembered;
            throw ConnectError::failed("The terminal helper didn't start. Its log is at " + paths.log().string() + ".");
        }
        if (!lastLaunch || clock->now() - *lastLaunch > 1s) {
            auto launching = Async::offMain(main, [launcher] { launcher->launch(); });
            co_await launching;
            lastLaunch = clock->now();
        }
        auto wait = Async::pause(*clock, main, 30ms);
        co_await wait;
    }
}

std::shared_ptr<HostClient> HostClient::connect(const HostPaths& paths, const std::optional<HostLauncher>& launcher,
                                                HostProtocol::VersionRange versions, double timeout) {
    // The operation's jobs run here, each as soon as it is posted.
    std::mutex mutex;
    std::condition_variable posted;
    bool pending = false;
    auto main = std::make_shared<Async::ManualExecutor>([&] {
        std::lock_guard lock(mutex);
        pending = true;
        posted.notify_one();
    });
    auto task = connect(main, std::make_shared<Async::SteadyClock>(), paths, launcher, versions, timeout);
    for (;;) {
        main->drain();
        if (task.done()) return task.get();
        std::unique_lock lock(mutex);
        posted.wait(lock, [&] { return pending; });
        pending = false;
    }
}

HostClient::HostClient(std::int64_t version, std::optional<std::int32_t> hostPID, FileDescriptor descriptor,
                       HostFrameDecoder leftover)
    : version_(version), hostPID_(hostPID), descriptor_(std::move(descriptor)), leftover_(std::move(leftover)) {}

void HostClient::start(MessageHandler onMessage, CloseHandler onClose) {
    if (started_) return;  // one reader per connection
    started_ = true;
    // The thread holds the client: releasing it elsewhere does not end the reader.
    try {
        std::thread([self = shared_from_this(), onMessage = std::move(onMessage), onClose = std::move(onClose)] {
            // Linux keeps at most 15 bytes of a thread's name.
            pthread_setname_np(pthread_self(), "qm.host-client");
            self->readUntilEnd(onMessage, onClose);
        }).detach();
    } catch (...) {
        started_ = false;  // no reader will close the socket: releasing the client does
        throw;
    }
}

void HostClient::readUntilEnd(MessageHandler onMessage, CloseHandler onClose) {
    HostFrameDecoder decoder = leftover_;
    std::vector<char> buffer(65536);
    bool reading = true;
    while (reading) {
        try {
            while (auto message = decoder.next()) onMessage(*message);
        } catch (const HostFrameDecoder::Failure&) { break; }
        ssize_t count = Descriptors::readSome(descriptor_.get(), buffer.data(), buffer.size());
        if (count <= 0)
            reading = false;
        else
            decoder.append(std::string_view(buffer.data(), std::size_t(count)));
    }
    {
        std::lock_guard state(stateLock_);
        closed_ = true;
    }
    {
        std::lock_guard write(writeLock_);
        descriptor_.reset();
    }
    onClose();
}

bool HostClient::send(const HostMessage& message) {
    auto frame = message.encoded();
    std::lock_guard write(writeLock_);
    {
        std::lock_guard state(stateLock_);
        if (closed_) return false;
    }
    if (Descriptors::writeAll(descriptor_.get(), frame)) return true;
    // Wake the reader, which ends the connection and closes the descriptor.
    ::shutdown(descriptor_.get(), SHUT_RDWR);
    return false;
}

void HostClient::close() {
    std::lock_guard write(writeLock_);
    std::lock_guard state(stateLock_);
    if (!closed_) ::shutdown(descriptor_.get(), SHUT_RDWR);
}

bool HostClient::isClosed() const {
    std::lock_guard state(stateLock_);
    return closed_;
}

bool HostClient::shutDownHost(const HostPaths& paths) {
    std::optional<FileDescriptor> socket;
    try {
        socket = HostSocket::connect(paths.socket());
    } catch (...) { return false; }
    if (!socket) return false;
    int descriptor = socket->get();
    HostSocket::setTimeouts(descriptor, 3.0, 3.0);
    // No wait for "welcome" in between: the host takes both in order.
    if (!Descriptors::writeAll(descriptor, HostMessage::hello(HostProtocol::supported).encoded()) ||
        !Descriptors::writeAll(descriptor, HostMessage::shutdown().encoded()))
        return false;
    // The host closes the connection as it stops; the time limit ends the wait otherwise.
    char buffer[4096];
    while (Descriptors::readSome(descriptor, buffer, sizeof buffer) > 0) {}
    return true;
}
