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
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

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

// Reads what is there now (at most `reads` times); closes the descriptor at end of file or on an error.
void drain(Descriptor& fd, std::string& into, std::vector<char>& buffer, size_t reads = SIZE_MAX) {
    for (; fd && reads > 0; --reads) {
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

Child::Child(pid_t pid, bool group) : pid_(pid), group_(group), pidfd_(openPidfd(pid)) {}

Child::~Child() {
    if (!reaped_) {
        signal(SIGKILL);
        reap(true);
    }
}

void Child::signal(int number) {
    // The group's id stays taken while any member lives, so it still names the child's group
    // after the child itself has been reaped.
    if (group_) {
        ::kill(-pid_, number);
        return;
    }
    if (reaped_) return;
    if (pidfd_ && sendThroughPidfd(pidfd_.get(), number)) return;
    ::kill(pid_, number);  // still our unreaped child, so the pid cannot have been reused
}

void Child::terminate() { signal(SIGTERM); }

bool Child::reap(bool block) {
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

int Child::status() const {
    if (!reaped_ || !waitStatus_) return -1;
    if (WIFSIGNALED(*waitStatus_)) return 128 + WTERMSIG(*waitStatus_);
    return WEXITSTATUS(*waitStatus_);
}

std::optional<int> Child::endingSignal() const {
    if (!reaped_ || !waitStatus_ || !WIFSIGNALED(*waitStatus_)) return std::nullopt;
    return WTERMSIG(*waitStatus_);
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

namespace {

// The child's argument vector: `executable` as given, then the arguments; none may hold a NUL.
CStrings argumentsOf(const Options& options) {
    std::vector<std::string> argv{options.executable.string()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    for (const auto& argument : argv) requireNoNul(argument, "An argument");
    return CStrings(argv);
}

// The child's environment, checked; nothing when it inherits the caller's.
std::optional<CStrings> environmentOf(const Options& options) {
    if (!options.environment) return std::nullopt;
    for (const auto& [name, value] : *options.environment) {
        requireNoNul(name, "An environment variable's name");
        requireNoNul(value, "An environment variable's value");
        if (name.empty() || name.find('=') != std::string::npos)
            throw std::invalid_argument("The environment variable name \"" + name + "\" isn't valid.");
    }
    return CStrings::environment(*options.environment);
}

// Our ends of the child's standard streams (each invalid where the stream is not a pipe), and the
// child's ends until it has started.
struct Streams {
    Pipe input, output, error;

    // After the start: the child holds its ends, and our copies would keep its pipes open.
    void closeChildEnds() {
        input.read.reset();
        output.write.reset();
        error.write.reset();
    }
};

// Records where each standard stream goes, the working directory, and that nothing else of ours
// reaches the child.
Streams prepareChild(const Options& options, SpawnSetup& setup) {
    Streams streams;
    auto place = [&](Stream stream, int target, Pipe& pipe, bool childReads) {
        if (stream == Stream::inherit) return;
        if (stream == Stream::output) {
            check(setup.duplicate(STDOUT_FILENO, target), "Couldn't prepare a child process");
            return;
        }
        if (stream == Stream::null) {
            check(setup.open(target, "/dev/null", childReads ? O_RDONLY : O_WRONLY),
                  "Couldn't prepare a child process");
            return;
        }
        pipe = makePipe();
        check(setup.duplicate(childReads ? pipe.read.get() : pipe.write.get(), target),
              "Couldn't prepare a child process");
    };
    place(options.standardInput, STDIN_FILENO, streams.input, true);
    place(options.standardOutput, STDOUT_FILENO, streams.output, false);
    place(options.standardError, STDERR_FILENO, streams.error, false);
    if (options.directory) {
        requireNoNul(options.directory->string(), "The working directory");
        check(setup.changeDirectory(options.directory->c_str()), "Couldn't prepare a child process");
    }
    check(setup.closeFrom(3), "Couldn't prepare a child process");
    if (options.newSession) setup.newSession();
    return streams;
}

pid_t spawn(const Options& options, SpawnSetup& setup, const CStrings& arguments,
            const std::optional<CStrings>& environment) {
    std::string program = options.executable.string();
    if (options.searchPath && program.find('/') == std::string::npos) {
        auto found = searchPath(program, options);
        if (!found) throwSystem(ENOENT, "Couldn't start " + program);
        program = *found;
    }
    auto pid = setup.start(program.c_str(), arguments, environment ? &*environment : nullptr);
    if (!pid) throwSystem(pid.error(), "Couldn't start " + options.executable.string());
    return *pid;
}

// Feeds standard input and drains both outputs until the child has ended and its outputs are
// closed, or the time limit and its grace have passed.
class Exchange {
public:
    Exchange(const Options& options, Child& child, Result& result) : options_(options), child_(child), result_(result) {
        if (child_.input) {
            sigpipeBlocked_.emplace();
            Descriptors::setNonBlocking(child_.input.get());
            feed(child_.input, options_.input, written_);
        }
        if (child_.output) Descriptors::setNonBlocking(child_.output.get());
        if (child_.error) Descriptors::setNonBlocking(child_.error.get());
        if (options_.timeLimit) deadline_ = deadlineAfter(Clock::now(), *options_.timeLimit);
    }

    void run() {
        while (!finished()) {
            waitForEvents();
            transfer();
        }
    }

private:
    // Applies the time limit; true when nothing more is to be waited for.
    bool finished() {
        if (child_.reaped()) child_.input.reset();  // nobody is left to read it
        if (child_.reaped() && !child_.output && !child_.error) return true;
        auto now = Clock::now();
        if (child_.reaped() && options_.outputAfterExit && !giveUpAt_) {
            giveUpAt_ = now + std::chrono::duration_cast<Clock::duration>(*options_.outputAfterExit);
            deadline_.reset();
        }
        if (deadline_ && !giveUpAt_ && now >= *deadline_) {
            giveUpAt_ = now + std::chrono::duration_cast<Clock::duration>(options_.grace);
            if (!child_.reaped()) {
                result_.timedOut = true;
                child_.signal(SIGTERM);
            }
        }
        if (giveUpAt_ && now >= *giveUpAt_) {
            if (result_.timedOut || !child_.reaped()) child_.signal(SIGKILL);
            child_.reap(true);
            // What the killed child left in the pipes is kept; pipes still held are abandoned.
            drain(child_.output, result_.output, buffer_, 16);
            drain(child_.error, result_.error, buffer_, 16);
            return true;
        }
        return false;
    }

    void waitForEvents() {
        auto now = Clock::now();
        int timeout = -1;
        if (giveUpAt_)
            timeout = millisecondsUntil(*giveUpAt_, now);
        else if (deadline_)
            timeout = millisecondsUntil(*deadline_, now);
        if (!child_.reaped() && child_.pidfd() < 0) timeout = timeout < 0 ? 10 : std::min(timeout, 10);

        pollfd fds[4];
        nfds_t count = 0;
        auto watch = [&](int fd, short events) {
            if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
        };
        watch(child_.reaped() ? -1 : child_.pidfd(), POLLIN);
        watch(child_.output.get(), POLLIN);
        watch(child_.error.get(), POLLIN);
        watch(child_.input.get(), POLLOUT);
        if (::poll(fds, count, timeout) < 0 && errno != EINTR)
            throwSystem(errno, "Couldn't wait for " + options_.executable.string());
    }

    void transfer() {
        drain(child_.output, result_.output, buffer_);
        drain(child_.error, result_.error, buffer_);
        if (child_.input) feed(child_.input, options_.input, written_);
        if (!child_.reaped()) child_.reap(false);
    }

    const Options& options_;
    Child& child_;
    Result& result_;
    std::optional<SigpipeBlocked> sigpipeBlocked_;
    std::size_t written_ = 0;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> giveUpAt_;  // set when the limit passes
};

}

bool endsWithin(pid_t pid, Seconds limit) {
    FileDescriptor pidfd(openPidfd(pid));
    if (!pidfd) return errno == ESRCH || ::kill(pid, 0) != 0;
    auto deadline = deadlineAfter(Clock::now(), limit);
    for (;;) {
        pollfd watched{pidfd.get(), POLLIN, 0};
        int timeout = deadline ? millisecondsUntil(*deadline, Clock::now()) : -1;
        int ready = ::poll(&watched, 1, timeout);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return ::kill(pid, 0) != 0;
    }
}

std::unique_ptr<Child> start(const Options& options) {
    CStrings arguments = argumentsOf(options);
    std::optional<CStrings> environment = environmentOf(options);
    SpawnSetup setup;
    Streams streams = prepareChild(options, setup);
    auto child = std::make_unique<Child>(spawn(options, setup, arguments, environment), options.newSession);
    streams.closeChildEnds();
    child->input = std::move(streams.input.write);
    child->output = std::move(streams.output.read);
    child->error = std::move(streams.error.read);
    return child;
}

Result run(const Options& options) {
    auto child = start(options);
    Result result;
    Exchange(options, *child, result).run();
    result.status = child->status();
    result.signal = child->endingSignal();
    return result;
}

}
