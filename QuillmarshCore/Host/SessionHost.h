#pragma once
// The terminal session host: one per host process. It owns a host directory, listens on its
// Unix-domain socket, keeps pseudo-terminals and the programs in them alive while clients come and
// go, and stops itself when told to or when it has had nothing to do for its idle timeout.
//
// One serial queue owns all of its state; every source of the host (the listening socket, the idle
// timer, each client's socket, each terminal, each program's exit) delivers on it, so nothing here
// takes a lock.
#include "QuillmarshCore/Host/HostPaths.h"
#include "QuillmarshCore/Host/HostProtocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class SessionHost {
public:
    struct Options {
        HostPaths paths;                              // the socket and the lock file are taken from it
        double idleTimeout;                           // seconds without client and live shell before stopping
        std::int64_t bufferCapacity;                  // replay bytes kept for every new shell
        HostProtocol::VersionRange versions;          // the protocol versions this host speaks
        std::function<void(const std::string&)> log;  // one line; callable from any thread
    };

    // Why start() refused without it being a fault: another process holds the directory's lock.
    struct StartError : std::runtime_error {
        enum class Kind { alreadyRunning };
        Kind kind;
        explicit StartError(Kind kind);
    };

    // Opens nothing. `onStop` is called once, on the host's queue, when a stop has completed.
    SessionHost(Options options, std::function<void()> onStop);
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // Prepares the directory, takes its lock and listens; runs on the host's queue and waits for it
    // (never call it from there). Either leaves the host serving or throws with nothing held:
    // StartError when another host runs, a HostSocketError or the file system's error otherwise.
    void start();

    // Asks the host to stop ("asked to stop"); from any thread, returns at once.
    void stop();

    // How many times the idle timer has woken the host since start(): it runs only while the host
    // has no client and no live shell. From any thread.
    std::uint64_t idleWakeUps() const;

    struct Core;  // the state the queue owns; private to the host's sources

private:
    std::shared_ptr<Core> core_;
};
