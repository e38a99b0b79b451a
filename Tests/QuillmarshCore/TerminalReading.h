#pragma once
// Reading what a program shows on a real pseudo-terminal and waiting for it to end, for the tests.
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace TerminalReading {

using namespace std::chrono_literals;

// Everything the terminal shows until `marker` appears, the program ends, or 30 seconds pass.
inline std::string readUntil(int primary, const std::string& marker) {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (seen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{primary, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t n = ::read(primary, buffer, sizeof buffer);
        if (n > 0)
            seen.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno == EIO)  // the terminal's other side has no process left
            break;
    }
    return seen;
}

// The exit status of `pid` as waitpid reports it, waiting at most 30 seconds; -1 when it did not end.
inline int waitForExit(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

}
