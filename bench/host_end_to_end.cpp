// The session host end to end, side by side with a bare pseudo-terminal, tmux and dtach, in one
// run whose rounds take turns between the contenders, so that a busy moment of a shared machine
// does not fall on one alone:
//   throughput  a program writes to one attached client, as a fast producer (64 KiB writes on a
//               raw terminal), as text lines (one write per 80-byte line on a cooked terminal, as a
//               build log prints) and as text files (128 KiB writes of whole lines on a cooked
//               terminal, as `cat` of a file does);
//   round trip  one byte typed into `cat` on a raw terminal until its echo comes back (p50, p99);
//   cost        the host's CPU time per MiB delivered, and heap allocations per output chunk on the
//               host's queue (counted with the host in this process);
//   memory      the host's resident size with 50 idle shells;
//   idle        wake-ups per minute of the host, the tmux server and the dtach master with one
//               attached client and one silent program (context switches of all their threads).
// Every contender runs the same programs: this benchmark itself in its writer role
// ("--write <bytes> raw|lines|files": "QMREADY", wait for one byte, then write) and /bin/sh running
// `cat` on a raw terminal. Needs the host executable, tmux and dtach.
#include "Platform/Process.h"
#include "QuillmarshCore/Host/HostClient.h"
#include "QuillmarshCore/Host/HostLauncher.h"
#include "QuillmarshCore/Host/PtyProcess.h"
#include "QuillmarshCore/Host/SessionHost.h"
#include "QuillmarshCore/Host/ShellCommand.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <pthread.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Heap allocations made on the in-process host's queue thread while `countAllocations` is set.
std::atomic<bool> countAllocations{false};
std::atomic<std::uint64_t> hostAllocations{0};

namespace {

void noteAllocation() {
    if (!countAllocations.load(std::memory_order_relaxed)) return;
    thread_local int onHostQueue = -1;  // the queue's thread is named after its label
    if (onHostQueue < 0) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        onHostQueue = std::strncmp(name, "quillmarsh.sess", 15) == 0;
    }
    if (onHostQueue) hostAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t size) {
    noteAllocation();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t fastBytes = 256u << 20;
constexpr std::size_t lineBytes = 64u << 20;
constexpr std::size_t lineLength = 80;  // 79 characters and a line feed, which the terminal writes as CR LF
constexpr int roundTrips = 1000;        // per round
constexpr int warmUpTrips = 100;        // not counted
constexpr int rounds = 3;               // the best throughput of each contender counts; trips are pooled
constexpr int idleShells = 50;
constexpr int idleSeconds = 60;  // the window in which idle wake-ups are counted
const std::string readyMark = "QMREADY";
const std::string catOnRawTerminal = "stty raw -echo && echo " + readyMark + " && exec cat";

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the writer role ------------------------------------------------------------------------

enum class Producer { fast, lines, files };
constexpr Producer producers[] = {Producer::fast, Producer::lines, Producer::files};

int writeRole(std::size_t total, Producer producer) {
    termios mode{};
    if (tcgetattr(0, &mode) == 0) {
        if (producer == Producer::fast) {
            cfmakeraw(&mode);
        } else {
            mode.c_lflag &= ~tcflag_t(ICANON | ECHO);  // the go byte arrives alone; output stays cooked
            mode.c_cc[VMIN] = 1;
            mode.c_cc[VTIME] = 0;
        }
        tcsetattr(0, TCSANOW, &mode);
    }
    std::string ready = readyMark + "\r\n";
    if (write(1, ready.data(), ready.size()) < 0) return 1;
    char go;
    if (read(0, &go, 1) != 1) return 1;
    // Printable lines, as a build log or a test run would print them.
    std::string line = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ .,;:-+*/ 0123";
    line.resize(lineLength - 1);
    line += "\n";
    std::string chunk;
    if (producer == Producer::fast) {
        while (chunk.size() < 65536) chunk += line.substr(0, lineLength - 1) + "\r\n";
        chunk.resize(65536);
    } else if (producer == Producer::files) {
        while (chunk.size() + line.size() <= 131072) chunk += line;  // cat's buffer, whole lines
    } else {
        chunk = line;
    }
    for (std::size_t sent = 0; sent < total;) {
        ssize_t n = write(1, chunk.data(), std::min(chunk.size(), total - sent));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        sent += std::size_t(n);
    }
    return 0;
}

const char* producerName(Producer producer) {
    switch (producer) {
    case Producer::fast: return "raw";
    case Producer::lines: return "lines";
    case Producer::files: return "files";
    }
    return "";
}
Producer producerNamed(const std::string& name) {
    for (Producer producer : producers)
        if (name == producerName(producer)) return producer;
    return Producer::fast;
}
std::size_t bytesWritten(Producer producer) { return producer == Producer::fast ? fastBytes : lineBytes; }
// What reaches a reader: a cooked terminal turns each line feed into CR LF.
std::size_t bytesDelivered(Producer producer) {
    return producer == Producer::fast ? fastBytes : lineBytes / lineLength * (lineLength + 1);
}

// ---- helpers ----------------------------------------------------------------------------------

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

ShellCommand::Environment currentEnvironment() {
    auto environment = Process::currentEnvironment();
    environment["TERM"] = "xterm-256color";
    return environment;
}

ShellCommand command(const std::string& executable, std::vector<std::string> arguments) {
    return ShellCommand{executable, std::filesystem::path(executable).filename().string(), std::move(arguments),
                        currentEnvironment(), std::filesystem::temp_directory_path().string()};
}

ShellCommand writerCommand(Producer producer) {
    return command(selfPath(), {"--write", std::to_string(bytesWritten(producer)), producerName(producer)});
}
std::string writerLine(Producer producer) {
    return quoted(selfPath()) + " --write " + std::to_string(bytesWritten(producer)) + " " + producerName(producer);
}
ShellCommand catCommand() { return command("/bin/sh", {"-c", catOnRawTerminal}); }

// A program on a terminal of our own, read through its primary side.
struct Terminal {
    PtyProcess::Started started;
    explicit Terminal(const ShellCommand& c) : started(PtyProcess::spawn(c, 80, 24)) {}
    ~Terminal() {
        started.primary.reset();
        kill(-started.pid, SIGKILL);
        waitpid(started.pid, nullptr, 0);
    }
    int fd() const { return started.primary.get(); }
    void type(const std::string& bytes) const {
        if (write(fd(), bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("write");
    }
    // Reads once (waiting up to 10 s); -1 at end of input or on error.
    ssize_t readSome(char* buffer, std::size_t size) const {
        pollfd p{fd(), POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return -1;
        ssize_t n = read(fd(), buffer, size);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
        return n <= 0 ? -1 : n;
    }
    // Reads until `mark` has appeared; false at end of input.
    bool waitFor(const std::string& mark) const {
        std::string seen;
        char buffer[65536];
        while (seen.find(mark) == std::string::npos) {
            ssize_t n = readSome(buffer, sizeof buffer);
            if (n < 0) return false;
            seen.append(buffer, std::size_t(n));
        }
        return true;
    }
    // Reads until end of input (the client or program has gone); the bytes read.
    std::size_t drain() const {
        std::size_t total = 0;
        char buffer[65536];
        for (ssize_t n; (n = readSome(buffer, sizeof buffer)) >= 0;) total += std::size_t(n);
        return total;
    }
};

struct Percentiles {
    double p50, p99;
};

Percentiles percentiles(std::vector<double> samples) {
    if (samples.empty()) return {0, 0};
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))]; };
    return {at(0.50), at(0.99)};
}

// Round trips of one typed byte through a terminal that echoes it, in microseconds.
template <class Type, class AwaitEcho>
std::vector<double> measureRoundTrips(Type type, AwaitEcho awaitEcho) {
    std::vector<double> samples;
    for (int i = 0; i < warmUpTrips + roundTrips; ++i) {
        auto begin = Clock::now();
        type("x");
        if (!awaitEcho()) {
            std::fprintf(stderr, "echo never came\n");
            std::exit(1);
        }
        if (i >= warmUpTrips) samples.push_back(seconds(Clock::now() - begin) * 1e6);
    }
    return samples;
}

// Reads from the terminal until an "x" arrives (tmux draws it among its own sequences).
bool awaitX(const Terminal& terminal) {
    char buffer[4096];
    for (;;) {
        ssize_t n = terminal.readSome(buffer, sizeof buffer);
        if (n < 0) return false;
        if (std::memchr(buffer, 'x', std::size_t(n))) return true;
    }
}

// ---- the contenders -----------------------------------------------------------------------

// The limit: the writer's own terminal, read directly.
double directThroughput(Producer producer) {
    Terminal terminal(writerCommand(producer));
    terminal.waitFor(readyMark);
    auto begin = Clock::now();
    terminal.type("g");
    terminal.drain();
    return seconds(Clock::now() - begin);
}

std::vector<double> directRoundTrip() {
    Terminal terminal(catCommand());
    terminal.waitFor(readyMark);
    return measureRoundTrips([&](const std::string& b) { terminal.type(b); }, [&] { return awaitX(terminal); });
}

// A multiplexer's client attached on our terminal: `line` starts the session and attaches at once.
double clientThroughput(const std::string& line) {
    Terminal terminal(command("/bin/sh", {"-c", line}));
    terminal.waitFor(readyMark);
    auto begin = Clock::now();
    terminal.type("g");
    terminal.drain();  // the client ends when the writer has ended
    return seconds(Clock::now() - begin);
}

// `makeLine` builds the client's command line around a program line; the `cat` behind the
// multiplexer is ended afterwards through its process id, so that no server stays behind.
template <class MakeLine>
std::vector<double> clientRoundTrip(const std::filesystem::path& scratch, MakeLine makeLine) {
    auto pidFile = scratch / "cat.pid";
    Terminal terminal(command("/bin/sh", {"-c", makeLine("echo $$ > " + quoted(pidFile) + " && " + catOnRawTerminal)}));
    terminal.waitFor(readyMark);
    auto trip = measureRoundTrips([&](const std::string& b) { terminal.type(b); }, [&] { return awaitX(terminal); });
    std::ifstream in(pidFile);
    pid_t cat = 0;
    if (in >> cat && cat > 0) kill(cat, SIGKILL);
    return trip;
}

std::string tmuxLine(const std::filesystem::path& socket, const std::string& program) {
    return "exec tmux -S " + quoted(socket) + " -f /dev/null new-session " + quoted(program);
}

std::string dtachLine(const std::filesystem::path& socket, const std::string& program) {
    return "exec dtach -A " + quoted(socket) + " -r none -z /bin/sh -c " + quoted(program);
}

// The session host: one client attached to the shell. Everything that depends on the output runs
// on the client's reader thread (counting, echo timing, the next keystroke), so no hand-over to
// another thread is measured; the main thread is woken only when a wait is over.
struct HostBench {
    std::filesystem::path directory;
    std::shared_ptr<HostClient> client;
    std::mutex mutex;
    std::condition_variable changed;
    std::string id;
    std::string early;  // output before the measurement, searched for the ready mark
    bool ready = false;
    std::size_t counted = 0;  // throughput: output bytes since the go
    std::size_t chunks = 0;   // and the frames they came in
    std::size_t enough = 0;   // the count that ends the wait
    bool counting = false;
    int tripsLeft = 0;  // round trips: keystrokes still to time
    Clock::time_point typedAt;
    std::vector<double> trips;
    bool exited = false;
    bool closed = false;

    std::unique_ptr<SessionHost> inProcess;  // for counting the host's allocations
    std::promise<void> inProcessStopped;

    // The host executable, started through the launcher; or, `inProcess`, a host in this process.
    explicit HostBench(const std::filesystem::path& dir, bool hostHere = false) : directory(dir) {
        HostPaths paths{directory};
        std::optional<HostLauncher> launcher;
        if (hostHere) {
            inProcess = std::make_unique<SessionHost>(
                SessionHost::Options{paths, 3600, 2 << 20, HostProtocol::supported, nullptr},
                [this] { inProcessStopped.set_value(); });
            inProcess->start();
        } else {
            launcher = HostLauncher{QM_HOST_EXECUTABLE, paths, std::nullopt};
        }
        client = HostClient::connect(paths, launcher, HostProtocol::supported, 10.0);
        client->start([this](const HostMessage& message) { receive(message); },
                      [this] {
                          std::lock_guard lock(mutex);
                          exited = closed = true;
                          changed.notify_all();
                      });
    }
    // The reader calls back into this object until the connection has ended.
    ~HostBench() {
        HostClient::shutDownHost(HostPaths{directory});
        client->close();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return closed; });
        }
        if (inProcess) inProcessStopped.get_future().wait();
    }

    void receive(const HostMessage& message) {
        std::lock_guard lock(mutex);
        auto kind = message.kind();
        if (kind == HostMessage::Kind::exited) {
            exited = true;
            changed.notify_all();
        }
        if ((kind != HostMessage::Kind::output && kind != HostMessage::Kind::attached) || message.id() != id) return;
        if (counting) {
            counted += message.payload.size();
            ++chunks;
            if (counted >= enough) changed.notify_all();
        } else if (tripsLeft > 0) {
            if (message.payload.find('x') == std::string::npos) return;
            auto now = Clock::now();
            trips.push_back(seconds(now - typedAt) * 1e6);
            if (--tripsLeft == 0) return changed.notify_all();
            typedAt = Clock::now();
            client->send(HostMessage::input(id, "x"));
        } else if (!ready) {
            early += message.payload;
            ready = early.find(readyMark) != std::string::npos;
            if (ready) changed.notify_all();
        }
    }

    void open(const std::string& shell, const ShellCommand& c) {
        {
            std::lock_guard lock(mutex);
            id = shell;
        }
        client->send(HostMessage::create(id, c, 80, 24));
        client->send(HostMessage::attach(id));
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready || exited; });
    }
};

// The process's user and system time in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

struct Delivery {
    double seconds;
    double hostCpuPerMiB;  // milliseconds of the host's CPU time per MiB delivered
    std::size_t chunks;    // "output" frames received
};

Delivery deliver(HostBench& bench, Producer producer, pid_t host) {
    bench.open("writer", writerCommand(producer));
    std::size_t expected = bytesDelivered(producer);
    double cpuBefore = host > 0 ? cpuSeconds(host) : 0;
    auto begin = Clock::now();
    {
        std::lock_guard lock(bench.mutex);
        bench.counting = true;
        bench.enough = expected;
    }
    bench.client->send(HostMessage::input("writer", "g"));
    std::unique_lock lock(bench.mutex);
    bench.changed.wait(lock, [&] { return bench.counted >= expected || bench.exited; });
    double elapsed = seconds(Clock::now() - begin);
    if (bench.counted < expected) {
        std::fprintf(stderr, "the host delivered only %zu of %zu bytes\n", bench.counted, expected);
        std::exit(1);
    }
    double cpu = host > 0 ? cpuSeconds(host) - cpuBefore : 0;
    return {elapsed, cpu * 1000 / (double(expected) / double(1 << 20)), bench.chunks};
}

Delivery hostThroughput(const std::filesystem::path& directory, Producer producer) {
    HostBench bench(directory);
    return deliver(bench, producer, *bench.client->hostPID());
}

std::vector<double> hostRoundTrip(const std::filesystem::path& directory) {
    HostBench bench(directory);
    bench.open("cat", catCommand());
    {
        std::lock_guard lock(bench.mutex);
        bench.tripsLeft = warmUpTrips + roundTrips;
        bench.typedAt = Clock::now();
    }
    bench.client->send(HostMessage::input("cat", "x"));
    std::unique_lock lock(bench.mutex);
    bench.changed.wait(lock, [&] { return bench.tripsLeft == 0 || bench.exited; });
    if (bench.tripsLeft > 0) {
        std::fprintf(stderr, "the echo through the host never came\n");
        std::exit(1);
    }
    return std::vector<double>(bench.trips.begin() + warmUpTrips, bench.trips.end());
}

// Allocations per output chunk on the host's queue, with the host in this process.
double allocationsPerChunk(const std::filesystem::path& directory) {
    HostBench bench(directory, true);
    hostAllocations = 0;
    countAllocations = true;
    auto delivery = deliver(bench, Producer::fast, -1);
    countAllocations = false;
    return double(hostAllocations.load()) / double(std::max<std::size_t>(delivery.chunks, 1));
}

// Every context switch of every thread of the process: each time it slept and was woken, or was
// put aside for another.
std::uint64_t contextSwitches(pid_t pid) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return total;
}

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

pid_t pidIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// Wake-ups per minute of the host, the tmux server and the dtach master, counted side by side in
// one window, each serving one attached client and one program that prints nothing after its mark.
std::array<double, 3> idleWakeUps(const std::filesystem::path& scratch) {
    auto silent = [&](const std::string& name) {
        return "echo $$ > " + quoted(scratch / (name + ".pid")) + " && echo " + readyMark + " && exec sleep 3600";
    };
    HostBench host(scratch / "host-idle");
    host.open("silent", command("/bin/sh", {"-c", silent("host-idle")}));
    Terminal tmux(command("/bin/sh", {"-c", tmuxLine(scratch / "tmux-idle.sock", silent("tmux-idle"))}));
    tmux.waitFor(readyMark);
    Terminal dtach(command("/bin/sh", {"-c", dtachLine(scratch / "dtach-idle.sock", silent("dtach-idle"))}));
    dtach.waitFor(readyMark);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the attach's own redraws

    pid_t programs[] = {pidIn(scratch / "host-idle.pid"), pidIn(scratch / "tmux-idle.pid"),
                        pidIn(scratch / "dtach-idle.pid")};
    pid_t servers[] = {pid_t(*host.client->hostPID()), parentOf(programs[1]), parentOf(programs[2])};
    std::uint64_t before[3];
    for (int i = 0; i < 3; ++i) before[i] = contextSwitches(servers[i]);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    std::array<double, 3> perMinute{};
    for (int i = 0; i < 3; ++i)
        perMinute[i] = double(contextSwitches(servers[i]) - before[i]) * 60.0 / double(idleSeconds);
    for (pid_t program : programs)
        if (program > 0) kill(program, SIGKILL);  // the multiplexers' sessions end with their program
    return perMinute;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

struct Memory {
    long before, after;
    std::size_t replayBytes;
};

// The host's resident size before and after 50 idle shells (bash at its prompt), and how many
// bytes of output their replay buffers hold.
Memory hostMemory(const std::filesystem::path& directory) {
    HostBench bench(directory);
    pid_t host = *bench.client->hostPID();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long before = residentKiB(host);
    for (int i = 0; i < idleShells; ++i)
        bench.client->send(HostMessage::create("idle" + std::to_string(i),
                                               command("/bin/bash", {"--noprofile", "--norc", "-i"}), 80, 24));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every shell has printed its prompt
    long after = residentKiB(host);
    std::size_t replay = 0;
    for (int i = 0; i < idleShells; ++i) {
        std::string id = "idle" + std::to_string(i);
        {
            std::lock_guard lock(bench.mutex);
            bench.id = id;
            bench.counting = true;
            bench.counted = 0;
            bench.enough = 1;
        }
        bench.client->send(HostMessage::attach(id));
        std::unique_lock lock(bench.mutex);
        bench.changed.wait_for(lock, std::chrono::seconds(5), [&] { return bench.counted > 0; });
        replay += bench.counted;
        lock.unlock();
        bench.client->send(HostMessage::detach(id));
    }
    return {before, after, replay};
}

}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--write")
        return writeRole(std::strtoull(argv[2], nullptr, 10),
                         producerNamed(argv[3]));
    std::signal(SIGPIPE, SIG_IGN);

    auto scratch = std::filesystem::temp_directory_path() / ("qm-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    std::printf("session host end to end, %u cores, %d rounds\n\n", std::thread::hardware_concurrency(), rounds);

    struct Best {
        double direct = 1e9, host = 1e9, tmux = 1e9, dtach = 1e9, hostCpu = 1e9;
    };
    Best best[3];
    std::vector<double> trips[4];  // direct, host, tmux, dtach
    for (int round = 0; round < rounds; ++round) {
        auto number = std::to_string(round);
        for (Producer producer : producers) {
            auto& b = best[int(producer)];
            auto name = std::string(producerName(producer)) + "-" + number;
            b.direct = std::min(b.direct, directThroughput(producer));
            auto delivery = hostThroughput(scratch / ("host-" + name), producer);
            b.host = std::min(b.host, delivery.seconds);
            b.hostCpu = std::min(b.hostCpu, delivery.hostCpuPerMiB);
            b.tmux = std::min(b.tmux,
                              clientThroughput(tmuxLine(scratch / ("tmux-" + name + ".sock"), writerLine(producer))));
            b.dtach = std::min(
                b.dtach, clientThroughput(dtachLine(scratch / ("dtach-" + name + ".sock"), writerLine(producer))));
        }
        auto add = [&](int index, std::vector<double> samples) {
            trips[index].insert(trips[index].end(), samples.begin(), samples.end());
        };
        add(0, directRoundTrip());
        add(1, hostRoundTrip(scratch / ("host-latency-" + number)));
        add(2, clientRoundTrip(scratch, [&](auto program) {
                return tmuxLine(scratch / ("tmux-trip-" + number + ".sock"), program);
            }));
        add(3, clientRoundTrip(scratch, [&](auto program) {
                return dtachLine(scratch / ("dtach-trip-" + number + ".sock"), program);
            }));
    }

    for (Producer producer : producers) {
        const auto& b = best[int(producer)];
        double mib = double(bytesDelivered(producer)) / double(1 << 20);
        const char* titles[] = {"fast producer, 64 KiB writes on a raw terminal",
                                "text lines, one write per 80-byte line on a cooked terminal",
                                "text files, 128 KiB writes of whole lines on a cooked terminal (as cat)"};
        std::printf("throughput, %s (%.0f MiB to one attached client, best of %d):\n", titles[int(producer)], mib,
                    rounds);
        std::printf("  %-22s %8.0f MiB/s\n", "direct pseudo-terminal", mib / b.direct);
        std::printf("  %-22s %8.0f MiB/s  %4.0f%% of direct  %5.2fx tmux  host CPU %.1f ms/MiB\n", "session host",
                    mib / b.host, 100 * b.direct / b.host, b.tmux / b.host, b.hostCpu);
        std::printf("  %-22s %8.0f MiB/s\n", "tmux", mib / b.tmux);
        std::printf("  %-22s %8.0f MiB/s\n\n", "dtach", mib / b.dtach);
    }

    std::printf("keystroke round trip through cat on a raw terminal (%d trips per round, pooled):\n", roundTrips);
    const char* names[] = {"direct pseudo-terminal", "session host", "tmux", "dtach"};
    for (int i = 0; i < 4; ++i) {
        auto trip = percentiles(trips[i]);
        std::printf("  %-22s p50 %6.1f us  p99 %6.1f us\n", names[i], trip.p50, trip.p99);
    }

    std::printf("\nheap allocations on the host's queue per output chunk (fast producer, host in process): %.3f\n",
                allocationsPerChunk(scratch / "host-allocations"));

    auto wakeUps = idleWakeUps(scratch);
    std::printf("\nidle wake-ups per minute, one attached client and one silent program (%d s counted):\n",
                idleSeconds);
    const char* servers[] = {"session host", "tmux server", "dtach master"};
    for (int i = 0; i < 3; ++i) std::printf("  %-22s %8.1f\n", servers[i], wakeUps[i]);

    auto memory = hostMemory(scratch / "host-memory");
    std::printf("\nhost memory with %d idle shells (bash at its prompt):\n", idleShells);
    std::printf("  resident before %ld KiB, after %ld KiB: %.1f KiB per shell\n", memory.before, memory.after,
                double(memory.after - memory.before) / idleShells);
    std::printf("  replay buffers hold %.0f bytes per shell on average\n", double(memory.replayBytes) / idleShells);

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
