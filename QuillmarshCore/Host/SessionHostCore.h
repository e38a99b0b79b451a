#pragma once
// Inside the session host: its records of clients and shells and the operations on them. Only
// SessionHost.cpp (start, clients, idleness, stop) and SessionHostRequests.cpp (requests and shells)
// use this. Everything here runs on `queue`; source handlers hold the core and the record they
// concern weakly and do nothing when either is gone.
#include "Platform/Dispatch/ProcessSource.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Dispatch/TimerSource.h"
#include "Platform/FileDescriptor.h"
#include "QuillmarshCore/Host/HostFrame.h"
#include "QuillmarshCore/Host/HostMessage.h"
#include "QuillmarshCore/Host/PendingWriter.h"
#include "QuillmarshCore/Host/ReplayBuffer.h"
#include "QuillmarshCore/Host/TerminalModes.h"
#include "QuillmarshCore/Host/SessionHost.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>

// One accepted connection.
struct HostClientRecord {
    FileDescriptor descriptor;  // non-blocking, close-on-exec; closed when the client is dropped
    std::unique_ptr<Dispatch::ReadSource> source;
    std::shared_ptr<PendingWriter> writer;  // none once dropped
    HostFrameDecoder decoder;
    std::optional<std::int64_t> version;  // agreed by "hello"; none until a hello found one
    bool greeted = false;                 // some "hello" arrived, agreed or not
    bool closing = false;                 // dropped: nothing more is read, handled or written
    bool turnQueued = false;              // its share of the next turn is queued (frames left over)
};

// One spawned program on its pseudo-terminal.
struct HostShellRecord {
    explicit HostShellRecord(std::int64_t bufferCapacity) : buffer(bufferCapacity) {}

    std::string id;
    pid_t pid = -1;  // leads its own session and process group
    std::string directory;
    FileDescriptor primary;    // the host's side of the terminal, non-blocking; closed with the terminal
    std::string outputHeader;  // the JSON header of this shell's "output" frames, encoded once
    std::unique_ptr<Dispatch::ReadSource> source;
    std::unique_ptr<Dispatch::ProcessSource> exitSource;
    std::shared_ptr<PendingWriter> writer;  // what clients type; none once the terminal is closed
    ReplayBuffer buffer;
    TerminalModes modes;
    std::int64_t cols = 80, rows = 24;
    bool alive = true;  // until the exit has been reaped
    std::optional<std::int32_t> exitCode;
    std::unordered_set<int> subscribers;  // descriptors of clients receiving "output" and "exited"
    bool nudging = false;
    bool attachedBefore = false;
    bool forgetOnExit = false;
};

struct SessionHost::Core : std::enable_shared_from_this<SessionHost::Core> {
    using Client = HostClientRecord;
    using Shell = HostShellRecord;
    using Clock = std::chrono::steady_clock;

    Core(Options options, std::function<void()> onStop);

    // Declared first so that it goes last: the sources below are made on it.
    Dispatch::SerialQueue queue{"quillmarsh.session-host"};
    Options options;
    std::function<void()> onStop;
    FileDescriptor lock;  // the directory's lock file, held from a successful start until the stop
    FileDescriptor listening;
    std::unique_ptr<Dispatch::ReadSource> acceptSource;
    bool resting = false;           // the accept source is suspended for want of descriptors
    bool outOfDescriptors = false;  // the last accept failed for want of descriptors and was logged
    // Made by start() and kept until the host goes (cancelled at the stop), so that its count of
    // firings can be read from any thread; scheduled only while `idleSince` is set.
    std::unique_ptr<Dispatch::TimerSource> idleTimer;
    std::unordered_map<int, std::shared_ptr<Client>> clients;
    std::unordered_map<std::string, std::shared_ptr<Shell>> shells;
    std::optional<Clock::time_point> idleSince;
    bool stopping = false;

    void log(const std::string& text) const;

    // Lifecycle (SessionHost.cpp).
    void start();
    void watchListening();
    void acceptClients();
    void restAccepting();
    void drop(const std::shared_ptr<Client>& client);
    void updateIdle();
    void checkIdle();
    void hangUp(const std::shared_ptr<Shell>& shell);
    void beginStop(const std::string& reason);
    void awaitShells(Clock::time_point deadline);

    // Requests and shells (SessionHostRequests.cpp).
    void read(const std::shared_ptr<Client>& client);
    // Queues the client's next share of reading for the next turn of the queue.
    void readNextTurn(const std::shared_ptr<Client>& client);
    void handle(const HostMessage& message, const std::shared_ptr<Client>& client);
    void send(const HostMessage& message, const std::shared_ptr<Client>& client);
    // Queues an encoded frame with the back-pressure rule: a client left with more than 16 MiB unsent
    // (or whose writer failed) is dropped.
    void sendFrame(std::initializer_list<std::string_view> parts, const std::shared_ptr<Client>& client);
    void sendToSubscribers(const HostMessage& message, const Shell& shell);
    // Sends one chunk of a shell's output to every subscriber as one "output" frame, straight from
    // `chunk`'s memory.
    void sendOutput(const Shell& shell, std::string_view chunk);
    void hello(const HostMessage& message, const std::shared_ptr<Client>& client);
    void create(const HostMessage& message, const std::shared_ptr<Client>& client);
    void attach(const std::shared_ptr<Shell>& shell, const std::shared_ptr<Client>& client);
    void resize(const HostMessage& message, Shell& shell);
    void nudge(const std::shared_ptr<Shell>& shell);
    void readOutput(const std::shared_ptr<Shell>& shell);
    void exited(const std::shared_ptr<Shell>& shell);
    void closeTerminal(Shell& shell);
    void write(const HostMessage& message, Shell& shell, const std::shared_ptr<Client>& client);
};
