// The session host's life: start, accepting and dropping clients, the idle watch and the stop.
#include "QuillmarshCore/Host/SessionHost.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Host/HostSocket.h"
#include "QuillmarshCore/Host/HostSocketError.h"
#include "QuillmarshCore/Host/SessionHostCore.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Signals a whole process group. Group 1 and below are never a shell's: kill(-1) would reach every
// process we may signal, and kill(0) our own group.
void signalGroup(pid_t group, int signal) {
    if (group > 1) ::kill(-group, signal);
}

}

SessionHost::StartError::StartError(Kind kind)
    : std::runtime_error("Another terminal helper is already running in this folder."), kind(kind) {}

SessionHost::SessionHost(Options options, std::function<void()> onStop)
    : core_(std::make_shared<Core>(std::move(options), std::move(onStop))) {}

SessionHost::~SessionHost() = default;

void SessionHost::start() {
    auto core = core_;
    core->queue.sync([core] { core->start(); });
}

std::uint64_t SessionHost::idleWakeUps() const {
    // Set once inside start(), which has returned before anyone can ask, and never replaced.
    return core_->idleTimer ? core_->idleTimer->firings() : 0;
}

void SessionHost::stop() {
    std::weak_ptr<Core> weak = core_;
    core_->queue.async([weak] {
        if (auto core = weak.lock()) core->beginStop("asked to stop");
    });
}

SessionHost::Core::Core(Options options, std::function<void()> onStop)
    : options(std::move(options)), onStop(std::move(onStop)) {}

void SessionHost::Core::log(const std::string& text) const {
    // Shell ids and directories are the clients' texts: escaped, they cannot break or forge a line.
    if (options.log) options.log(Text::escapedControls(text));
}

void SessionHost::Core::start() {
    const auto& paths = options.paths;
    HostSocket::prepareDirectory(paths.directory);

    std::string lockPath = paths.lock().string();
    // A link in the lock's place is refused rather than followed to a file of someone's choosing.
    FileDescriptor lockFile(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lockFile) throw HostSocketError::system("Couldn't open " + lockPath, errno);
    if (!Descriptors::lockExclusive(lockFile.get(), false)) throw StartError(StartError::Kind::alreadyRunning);

    FileDescriptor socket = HostSocket::listen(paths.socket());
    if (!Descriptors::setNonBlocking(socket.get()))
        throw HostSocketError::system("Couldn't listen on " + paths.socket().string(), errno);
    listening = std::move(socket);
    try {
        watchListening();
    } catch (...) {
        listening.reset();
        throw;
    }
    lock = std::move(lockFile);

    std::weak_ptr<Core> weak = weak_from_this();
    idleTimer = std::make_unique<Dispatch::TimerSource>(queue, [weak] {
        if (auto core = weak.lock()) core->checkIdle();
    });
    idleTimer->activate();
    updateIdle();  // nobody is here yet: the host starts idle

    log("listening on " + paths.socket().string() + ", protocol " + std::to_string(options.versions.lower) + "..." +
        std::to_string(options.versions.upper) + ", pid " + std::to_string(::getpid()));
}

void SessionHost::Core::watchListening() {
    // The source watches a duplicate of the descriptor; `listening` stays ours to close.
    auto source = std::make_unique<Dispatch::ReadSource>(queue, listening.get());
    std::weak_ptr<Core> weak = weak_from_this();
    source->setEventHandler([weak] {
        if (auto core = weak.lock()) core->acceptClients();
    });
    acceptSource = std::move(source);
    acceptSource->activate();
}

void SessionHost::Core::acceptClients() {
    while (!resting) {
        FileDescriptor descriptor(::accept4(listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!descriptor) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE) restAccepting();
            return;  // would-block once the backlog is empty; any other failure waits for the next event
        }
        outOfDescriptors = false;
        if (Descriptors::peerUserId(descriptor.get()) != ::geteuid()) {
            log("refused a connection from another user");
            continue;
        }

        auto client = std::make_shared<Client>();
        const int number = descriptor.get();
        client->writer = PendingWriter::make(number, queue);
        try {
            client->source = std::make_unique<Dispatch::ReadSource>(queue, number);
        } catch (const std::exception& error) {
            log(std::string("couldn't watch a client: ") + error.what());
            continue;
        }
        client->descriptor = std::move(descriptor);
        std::weak_ptr<Core> weakCore = weak_from_this();
        std::weak_ptr<Client> weakClient = client;
        client->source->setEventHandler([weakCore, weakClient] {
            auto core = weakCore.lock();
            auto client = weakClient.lock();
            if (core && client) core->read(client);
        });
        clients[number] = client;
        client->source->activate();
        updateIdle();
    }
}

// With no descriptor left, the waiting connection keeps the listening socket readable and every
// accept fails at once: rather than spin, stop watching for a second and then try again.
void SessionHost::Core::restAccepting() {
    if (!outOfDescriptors) log("out of descriptors: not accepting connections for a second");
    outOfDescriptors = true;
    resting = true;
    acceptSource->suspend();
    std::weak_ptr<Core> weak = weak_from_this();
    queue.asyncAfter(1s, [weak] {
        auto core = weak.lock();
        if (!core) return;
        core->resting = false;
        if (!core->stopping && core->acceptSource) core->acceptSource->resume();
    });
}

void SessionHost::Core::drop(const std::shared_ptr<Client>& client) {
    if (client->closing) return;
    client->closing = true;
    // Unsent bytes go, and so does the writer: a retry it had scheduled holds it only weakly, so
    // nothing reaches the descriptor, whose number a later connection may get.
    client->writer->pending.clear();
    client->writer.reset();
    client->source->cancel();
    const int number = client->descriptor.get();
    clients.erase(number);
    for (auto& [id, shell] : shells) shell->subscribers.erase(number);
    client->descriptor.reset();
    updateIdle();
}

// The idle timer runs only while the host is idle, so a host that serves a client or a shell is
// woken by them alone; becoming idle starts the count afresh.
void SessionHost::Core::updateIdle() {
    bool busy = !clients.empty() ||
                std::any_of(shells.begin(), shells.end(), [](const auto& entry) { return entry.second->alive; });
    if (busy) {
        if (idleSince && idleTimer) idleTimer->disarm();
        idleSince.reset();
    } else if (!idleSince) {
        idleSince = Clock::now();
        if (idleTimer && !stopping) {
            double period = std::max(std::min(options.idleTimeout * 0.25, 1.0), 0.05);
            auto interval =
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(period));
            idleTimer->schedule(interval, interval);
        }
    }
}

void SessionHost::Core::checkIdle() {
    if (!idleSince) return;
    if (Clock::now() - *idleSince >= std::chrono::duration<double>(options.idleTimeout))
        beginStop("idle for " + Text::decimal(options.idleTimeout) + "s with no shell and no client");
}

void SessionHost::Core::hangUp(const std::shared_ptr<Shell>& shell) {
    std::set<pid_t> groups{shell->pid};
    if (shell->primary)
        if (pid_t foreground = ::tcgetpgrp(shell->primary.get()); foreground >= 1) groups.insert(foreground);
    for (pid_t group : groups) signalGroup(group, SIGHUP);

    std::weak_ptr<Shell> weakShell = shell;
    queue.asyncAfter(1500ms, [weakShell, groups] {
        auto shell = weakShell.lock();
        if (!shell || !shell->alive) return;
        for (pid_t group : groups) signalGroup(group, SIGKILL);
    });
}

void SessionHost::Core::beginStop(const std::string& reason) {
    if (stopping) return;
    stopping = true;
    log("stopping: " + reason);

    acceptSource.reset();
    listening.reset();
    if (idleTimer) idleTimer->cancel();

    // Only the lock holder's socket is ours: a host that never started must not take away the
    // socket of the host that serves this directory.
    if (lock) ::unlink(options.paths.socket().c_str());

    for (auto& [id, shell] : shells)
        if (shell->alive) hangUp(shell);

    std::vector<std::shared_ptr<Client>> connected;
    for (auto& [descriptor, client] : clients) connected.push_back(client);
    for (auto& client : connected) drop(client);

    awaitShells(Clock::now() + 2s);
}

void SessionHost::Core::awaitShells(Clock::time_point deadline) {
    std::vector<std::shared_ptr<Shell>> living;
    for (auto& [id, shell] : shells)
        if (shell->alive) living.push_back(shell);

    if (!living.empty() && Clock::now() < deadline) {
        auto self = shared_from_this();  // held strongly: a stop always completes
        queue.asyncAfter(25ms, [self, deadline] { self->awaitShells(deadline); });
        return;
    }
    for (auto& shell : living) signalGroup(shell->pid, SIGKILL);

    lock.reset();
    if (onStop) onStop();
}
