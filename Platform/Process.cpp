#include "Platform/Process.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/SpawnSetup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Process {
namespace {

using Clock = std::chrono::steady_clock;

// Through syscall(2): this C library's <sys/pidfd.h> lacks C linkage for C++ callers.
int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool sendThroughPidfd(int pidfd, int signal) {
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

[[noreturn]] void throwSystem(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

using Descriptor = FileDescriptor;

// Moves a descriptor off 0, 1 and 2, so that placing it on a standard stream in the child is always
// a real dup2 (which clears close-on-exec) and never collides with another stream's descriptor.
Descriptor aboveStandardStreams(Descriptor fd) {
    if (fd.get() > 2) return fd;
    int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) throwSystem(errno, "Couldn't make a pipe");
    return Descriptor(moved);
}

struct Pipe {
    Descriptor read, write;
};

Pipe makePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throwSystem(errno, "Couldn't make a pipe");
    Descriptor read(fds[0]), write(fds[1]);
    return Pipe{aboveStandardStreams(std::move(read)), aboveStandardStreams(std::move(write))};
}

void check(int result, const char* what) {
    if (result != 0) throwSystem(result, what);
}

void requireNoNul(const std::string& text, const char* what) {
    if (text.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string(what) + " holds a NUL character.");
}

// While input is written to a child that may already have gone, SIGPIPE must not end the caller:
// it is blocked on this thread, and one raised by our own write is taken back before unblocking.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            timespec zero{};
            sigtimedwait(&pipeOnly_, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipeOnly_, previous_;
    bool pendingBefore_ = false;
};

// The started child until it is reaped. Whatever ends a call early, the child is killed and
// waited for here, so no call leaves a zombie behind.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid), pidfd_(openPidfd(pid)) {}
    ~Child() {
        if (!reaped_) {
            signal(SIGKILL);
            reap(true);
        }
    }
    int pidfd() const { return pidfd_.get(); }
    bool reaped() const { return reaped_; }
    // Absent when the status could not be collected (SIGCHLD ignored: the kernel reaped the child).
    std::optional<int> waitStatus() const { return waitStatus_; }

    void signal(int number) {
        if (reaped_) return;
        if (pidfd_ && sendThroughPidfd(pidfd_.get(), number)) return;
        ::kill(pid_, number);  // still our unreaped child, so the pid cannot have been reused
    }

    // Collects the exit status; true once the child has been reaped.
    bool reap(bool block) {
        if (reaped_) return true;
        int status = 0;
        pid_t result;
        do result = waitpid(pid_, &status, block ? 0 : WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == pid_) {
            waitStatus_ = status;
            reaped_ = true;
        } else if (result < 0) {
            // ECHILD: SIGCHLD is ignored in this process, so the kernel reaped it for us.
            waitStatus_.reset();
            reaped_ = true;
        }
        return reaped_;
    }

private:
    pid_t pid_;
    Descriptor pidfd_;
    bool reaped_ = false;
    std::optional<int> waitStatus_;
};

// Reads what is there now; closes the descriptor at end of file or on an error.
void drain(Descriptor& fd, std::string& into, std::vector<char>& buffer) {
    while (fd) {
        ssize_t count = Descriptors::readSome(fd.get(), buffer.data(), buffer.size());
        if (count > 0) {
            into.append(buffer.data(), static_cast<size_t>(count));
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            fd.reset();
        }
    }
}

// Writes what the pipe takes now; closes it when all is written or the reader has gone.
void feed(Descriptor& fd, const std::string& input, size_t& written) {
    while (fd && written < input.size()) {
        size_t chunk = std::min<size_t>(input.size() - written, 1 << 16);
        ssize_t count = Descriptors::writeSome(fd.get(), input.data() + written, chunk);
        if (count > 0) {
            written += static_cast<size_t>(count);
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            fd.reset();  // EPIPE: the child no longer reads; the rest is dropped
        }
    }
    fd.reset();
}

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::min<long long>(wait, INT_MAX));
}

std::optional<Clock::time_point> deadlineAfter(Clock::time_point now, Seconds limit) {
    double seconds = limit.count();
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    if (seconds > 1e9) return std::nullopt;  // as good as no limit
    return now + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

// Where execvp would find `name`: the first regular, executable file of that name in `PATH`.
std::optional<std::string> searchPath(const std::string& name, const Options& options) {
    std::string path = "/bin:/usr/bin";  // execvp's default when PATH is unset
    if (options.environment) {
        auto found = options.environment->find("PATH");
        if (found != options.environment->end()) path = found->second;
    } else if (const char* inherited = std::getenv("PATH")) {
        path = inherited;
    }
    for (size_t start = 0; start <= path.size();) {
        auto end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::filesystem::path folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) folder = ".";
        if (folder.is_relative() && options.directory) folder = *options.directory / folder;
        auto candidate = (folder / name).string();
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}

Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

Result run(const Options& options) {
    std::vector<std::string> argv{options.executable.string()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    for (const auto& argument : argv) requireNoNul(argument, "An argument");
    std::vector<std::string> envStrings;
    if (options.environment) {
        for (const auto& [name, value] : *options.environment) {
            requireNoNul(name, "An environment variable's name");
            requireNoNul(value, "An environment variable's value");
            if (name.empty() || name.find('=') != std::string::npos)
                throw std::invalid_argument("The environment variable name \"" + name + "\" isn't valid.");
            envStrings.push_back(name + "=" + value);
        }
    }
    if (options.directory) requireNoNul(options.directory->string(), "The working directory");

    SpawnSetup setup;
    Pipe input, output, error;
    auto place = [&](Stream stream, int target, Pipe& pipe, bool childReads) {
        if (stream == Stream::inherit) return;
        if (stream == Stream::null) {
            check(posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                                   childReads ? O_RDONLY : O_WRONLY, 0),
                  "Couldn't prepare a child process");
            return;
        }
        pipe = makePipe();
        check(posix_spawn_file_actions_adddup2(&setup.actions, childReads ? pipe.read.get() : pipe.write.get(),
                                               target),
              "Couldn't prepare a child process");
    };
    place(options.standardInput, STDIN_FILENO, input, true);
    place(options.standardOutput, STDOUT_FILENO, output, false);
    place(options.standardError, STDERR_FILENO, error, false);
    if (options.directory)
        check(posix_spawn_file_actions_addchdir_np(&setup.actions, options.directory->c_str()),
              "Couldn't prepare a child process");

    // The child starts with no blocked signals and default dispositions, whatever this process
    // ignores (SIGPIPE, SIGHUP) or routes to a signal source.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argvPointers;
    for (auto& argument : argv) argvPointers.push_back(argument.data());
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (auto& entry : envStrings) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    std::string program = argv[0];
    if (options.searchPath && program.find('/') == std::string::npos) {
        auto found = searchPath(program, options);
        if (!found) throwSystem(ENOENT, "Couldn't start " + program);
        program = *found;
    }
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argvPointers.data(),
                              options.environment ? envPointers.data() : environ);
    if (spawned != 0) throwSystem(spawned, "Couldn't start " + argv[0]);

    Child child(pid);
    input.read.reset();
    output.write.reset();
    error.write.reset();

    Result result;
    std::optional<SigpipeBlocked> sigpipeBlocked;
    size_t written = 0;
    if (input.write) {
        sigpipeBlocked.emplace();
        Descriptors::setNonBlocking(input.write.get());
        feed(input.write, options.input, written);
    }
    if (output.read) Descriptors::setNonBlocking(output.read.get());
    if (error.read) Descriptors::setNonBlocking(error.read.get());

    std::vector<char> buffer(1 << 16);
    auto start = Clock::now();
    auto deadline = options.timeLimit ? deadlineAfter(start, *options.timeLimit) : std::nullopt;
    std::optional<Clock::time_point> giveUpAt;  // set when the limit passes

    while (true) {
        if (child.reaped()) input.write.reset();  // nobody is left to read it
        if (child.reaped() && !output.read && !error.read) break;
        auto now = Clock::now();
        if (deadline && !giveUpAt && now >= *deadline) {
            giveUpAt = now + std::chrono::duration_cast<Clock::duration>(options.grace);
            if (!child.reaped()) {
                result.timedOut = true;
                child.signal(SIGTERM);
            }
        }
        if (giveUpAt && now >= *giveUpAt) {
            if (!child.reaped()) {
                child.signal(SIGKILL);
                child.reap(true);
            }
            break;  // pipes still held by a grandchild are abandoned
        }

        int timeout = -1;
        if (giveUpAt) timeout = millisecondsUntil(*giveUpAt, now);
        else if (deadline) timeout = millisecondsUntil(*deadline, now);
        bool pollForExit = !child.reaped() && child.pidfd() < 0;
        if (pollForExit) timeout = timeout < 0 ? 10 : std::min(timeout, 10);

        pollfd fds[4];
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(child.reaped() ? -1 : child.pidfd(), POLLIN);
        watch(output.read.get(), POLLIN);
        watch(error.read.get(), POLLIN);
        watch(input.write.get(), POLLOUT);
        int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) throwSystem(errno, "Couldn't wait for " + argv[0]);

        drain(output.read, result.output, buffer);
        drain(error.read, result.error, buffer);
        if (input.write) feed(input.write, options.input, written);
        if (!child.reaped()) child.reap(false);
    }

    auto status = child.waitStatus();
    if (!status) {
        result.status = -1;
    } else if (WIFSIGNALED(*status)) {
        result.signal = WTERMSIG(*status);
        result.status = 128 + WTERMSIG(*status);
    } else {
        result.status = WEXITSTATUS(*status);
    }
    return result;
}

}
