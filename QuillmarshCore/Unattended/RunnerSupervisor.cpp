/*
 * Keeps one runner child process going on a private serial queue. The public methods only post or
 * sync work onto that queue, so all of `Core`'s state is touched there. `Core` starts the process
 * and reads its output into the log. It watches for the process's exit and decides between staying
 * stopped, respawning at once, or restarting after a backoff delay. Each `Run` is handled at most
 * once: after it has both exited and reached the end of its output, or 2 s after it exited.
 * Delayed blocks hold the core and the run weakly, so they do nothing once either is gone.
 */
#include "QuillmarshCore/Unattended/RunnerSupervisor.h"

#include "Platform/Descriptors.h"
#include "Platform/Dispatch/ProcessSource.h"
#include "Platform/Dispatch/ReadSource.h"
#include "Platform/Dispatch/SerialQueue.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Unattended/Runner/RunnerLog.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <future>
#include <system_error>

namespace {

using namespace std::chrono_literals;

// Negative values are clamped to zero, so a negative delay or timeout never becomes a negative
// duration; for example, 1.5 becomes 1,500,000,000 ns.
std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(value, 0.0)));
}

// How long a run's output is still read after the process has ended, for what a grandchild keeps open.
constexpr auto outputAfterExit = 2s;

// The length of `bytes` without an unfinished UTF-8 sequence at its end, which the next chunk may
// complete. Ill-formed bytes are left in: decoding replaces them.
std::size_t completePrefix(std::string_view bytes) {
    std::size_t size = bytes.size();
    // A UTF-8 sequence is at most 4 bytes long, so an unfinished one starts no more than 3 bytes
    // from the end. Example: "a\xE2\x82" steps past 0x82 at back 1 and finds the lead 0xE2 at back
    // 2. That lead needs 3 bytes, which is more than 2, so the result is 1 and the two bytes wait
    // for the next chunk.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        // The lead byte's high bits give the sequence length: 110xxxxx gives 2, 1110xxxx gives 3
        // and 11110xxx gives 4. Anything else counts as a single byte and is kept.
        std::size_t needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? size - back : size;
    }
    // This is reached when the last three bytes are all continuation bytes, as at the end of a
    // complete 4-byte sequence, or when the input is empty.
    return size;
}

// Signal 0 delivers nothing; it only asks whether the pid can be signalled. A process of another
// user that refuses the check (EPERM) therefore counts as gone.
bool exists(pid_t pid) { return ::kill(pid, 0) == 0; }

// A negative limit is clamped to zero before it is handed to `Process::endsWithin`.
bool gone(pid_t pid, double limit) { return Process::endsWithin(pid, Process::Seconds(std::max(limit, 0.0))); }

}

// One started runner process, from its start until its exit has been handled.
struct Run {
    // Dropping the last owner of `child` is what kills and reaps a child whose start did not
    // finish; see the catch in `spawn`.
    std::unique_ptr<Process::Child> child;
    std::unique_ptr<Dispatch::ReadSource> reader;
    std::unique_ptr<Dispatch::ProcessSource> watcher;
    std::string undecoded;  // the start of a character whose remaining bytes have not arrived yet
    bool stopping = false;  // the supervisor itself is ending it
    bool exited = false;
    // Set when a read returns end of file or an error. `handleExit` runs only once this is true
    // and `exited` is true, unless the 2 s timer gets there first.
    bool outputEnded = false;
    // Makes `handleExit` idempotent, and makes `read` drop any bytes that arrive after the run was
    // finished.
    bool handled = false;
    // Holds the signal number when `signalled` is true, and the exit status otherwise.
    std::int32_t status = 0;
    bool signalled = false;
};

// Derives from `enable_shared_from_this` so that `post` and the source handlers can hold it
// weakly. It must therefore be owned by a `shared_ptr`, as the constructor's `make_shared` does.
struct RunnerSupervisor::Core : std::enable_shared_from_this<RunnerSupervisor::Core> {
    Core(RunnerBackoff backoff, double grace, std::optional<std::filesystem::path> pidFile,
         std::function<void(const Event&)> onEvent)
        : backoff(backoff), grace(grace), pidFile(std::move(pidFile)), onEvent(std::move(onEvent)) {}

    // Every member below is read and written only on this queue, which is how the supervisor
    // avoids locks.
    Dispatch::SerialQueue queue{"com.quillmarsh.runner"};
    RunnerBackoff backoff;
    double grace;
    std::optional<std::filesystem::path> pidFile;
    std::function<void(const Event&)> onEvent;

    // The launch to keep running. Empty means that a run which ends is not restarted.
    std::optional<RunnerLaunch> wanted;
    // The run that is alive, or that has exited but is not handled yet. `spawn` refuses to start
    // another until `handleExit` resets it.
    std::shared_ptr<Run> current;
    std::optional<Date> startedAt;
    // The consecutive-failure count that `backoff` turns into a restart delay. `start` sets it
    // back to 0.
    int failures = 0;
    // `start` and `halt` increase this. A delayed restart captures it and does nothing if it has
    // changed, so a stop or a new launch cancels any pending restart.
    std::uint64_t generation = 0;
    // A single log shared by all runs; `spawn` replaces it, so each run starts with an empty
    // 50-line log.
    RunnerLog log{50};
    std::vector<std::promise<void>> endWaiters;  // kept while the runner is alive, told when it is not

    // Posts `block` with the core held weakly: nothing happens once the supervisor is gone.
    template <class Block>
    void post(Block block, std::chrono::nanoseconds delay = {}) {
        std::weak_ptr<Core> weak = shared_from_this();
        auto run = [weak, block = std::move(block)]() mutable {
            if (auto core = weak.lock()) block(*core);
        };
        // A zero delay posts at once rather than through a timer.
        if (delay > std::chrono::nanoseconds::zero())
            queue.asyncAfter(delay, std::move(run));
        else
            queue.async(std::move(run));
    }

    void emit(Event event) {
        if (onEvent) onEvent(event);
    }

    // Increasing `generation` drops any restart already scheduled. Clearing `wanted` makes the
    // exit of the current run final. The state is announced now, before that run has actually
    // ended.
    void halt(RunnerState state) {
        ++generation;
        wanted.reset();
        if (current) end(current);
        emit(Event::ofState(std::move(state)));
    }

    // When a run is still current, only `end` is called here. Its exit then reaches `handleExit`,
    // which respawns at once because `stopping` is set.
    void start(RunnerLaunch launch) {
        ++generation;
        failures = 0;
        wanted = std::move(launch);
        if (!current)
            spawn();
        else
            end(current);
    }

    void spawn() {
        // This is a no-op when nothing is wanted, or while a run is still current; `handleExit`
        // calls it again once that run is gone.
        if (!wanted || current) return;
        const auto& launch = *wanted;
        // A process left behind by an earlier life of the application is recognised by its command
        // line containing the launch's first argument. When there are no arguments, the executable
        // path is used instead.
        if (pidFile)
            RunnerSupervisor::endLeftover(
                *pidFile, launch.arguments.empty() ? launch.executable.string() : launch.arguments.front(), grace);
        Process::Options options;
        options.executable = launch.executable;
        options.arguments = launch.arguments;
        options.directory = launch.directory;
        options.environment = launch.environment;
        // Standard error is merged into the output pipe, so the log holds both streams in the
        // order they were written. `newSession` puts the runner at the head of its own process
        // group.
        options.standardInput = Process::Stream::null;
        options.standardOutput = Process::Stream::pipe;
        options.standardError = Process::Stream::output;
        options.newSession = true;

        // The run is shared, but both handlers capture it weakly; after a run is dropped, its
        // sources do nothing.
        auto run = std::make_shared<Run>();
        try {
            run->child = Process::start(options);
            std::weak_ptr<Core> weak = shared_from_this();
            std::weak_ptr<Run> weakRun = run;
            // Fires on the supervisor's queue whenever the output pipe is readable, or has closed.
            run->reader = std::make_unique<Dispatch::ReadSource>(queue, run->child->output.get(), [weak, weakRun] {
                auto core = weak.lock();
                auto run = weakRun.lock();
                if (core && run) core->read(run);
            });
            // Fires on the queue when the child's pid exits.
            run->watcher = std::make_unique<Dispatch::ProcessSource>(queue, run->child->pid(), [weak, weakRun] {
                auto core = weak.lock();
                auto run = weakRun.lock();
                if (core && run) core->exited(run);
            });
        } catch (const std::exception& error) {
            run.reset();  // a started child is killed and reaped
            std::string reason = error.what();
            // For a system error, the message for its error code replaces `what()`, which gives
            // sentences like "Couldn't start node: No such file or directory".
            if (auto system = dynamic_cast<const std::system_error*>(&error)) reason = system->code().message();
            reason = "Couldn't start " + launch.executable.filename().string() + ": " + reason;
            // A launch that cannot start is not retried: the supervisor goes to stopped and keeps
            // nothing wanted.
            wanted.reset();
            emit(Event::ofState(RunnerState::stopped(std::move(reason))));
            return;
        }
        current = run;
        startedAt = Iso8601::now();
        log = RunnerLog(50);
        auto pid = run->child->pid();
        // Failing to record the pid is ignored. The runner keeps running; only the cleanup of a
        // leftover process on the next launch loses its record.
        if (pidFile) {
            try {
                std::error_code ignored;
                std::filesystem::create_directories(pidFile->parent_path(), ignored);
                Files::writeAtomically(*pidFile, std::to_string(pid));
            } catch (const std::exception&) {}
        }
        emit(Event::ofState(RunnerState::running(pid, *startedAt)));
        // The sources are activated only after `current` is set and the running state has been
        // announced. Their handlers run later on this same queue, so they see this run as current.
        run->reader->activate();
        run->watcher->activate();
    }

    void read(const std::shared_ptr<Run>& run) {
        // Reads up to 64 KiB per wakeup; any more data fires the source again.
        std::array<char, 1 << 16> buffer;
        auto count = Descriptors::readSome(run->reader->fd(), buffer.data(), buffer.size());
        // Nothing is available right now, which is a spurious wakeup; the source stays active.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A return of 0 is end of file, and a negative return is a real error. Both end the
        // output, and if the exit has already been seen, the run is finished now.
        if (count <= 0) {
            run->outputEnded = true;
            run->reader->cancel();
            if (run->exited) handleExit(run);
            return;
        }
        // A run that is already handled may no longer own `log`, because a newer spawn may have
        // replaced it, so late bytes are dropped.
        if (run->handled) return;
        run->undecoded.append(buffer.data(), static_cast<std::size_t>(count));
        // Only the complete characters are decoded; the bytes of an unfinished character stay in
        // `undecoded` for the next chunk.
        auto whole = completePrefix(run->undecoded);
        auto text = Text::repairedUtf8(std::string_view(run->undecoded).substr(0, whole));
        run->undecoded.erase(0, whole);
        // `append` returns only complete lines. An unterminated tail is held in the log until
        // `flush`.
        auto lines = log.append(text);
        if (!lines.empty()) emit(Event::ofLines(std::move(lines)));
    }

    void exited(const std::shared_ptr<Run>& run) {
        // The exit status and the ending signal are read only after `reap` has collected the
        // child.
        run->watcher->cancel();
        run->child->reap(true);
        auto signal = run->child->endingSignal();
        run->signalled = signal.has_value();
        run->status = signal ? *signal : run->child->status();
        run->exited = true;
        // Waiters in `stopAndWait` are released once the process itself has exited, without
        // waiting for the rest of its output.
        if (!alive()) {
            for (auto& waiter : endWaiters) waiter.set_value();
            endWaiters.clear();
        }
        // If the output is already at its end, the run is finished now. Otherwise a grandchild may
        // still hold the pipe, so the run is finished after `outputAfterExit` at the latest.
        if (run->outputEnded) return handleExit(run);
        std::weak_ptr<Run> weakRun = run;
        post(
            [weakRun](Core& core) {
                // Skipped if `read` reached end of file in the meantime and handled the run
                // itself.
                if (auto run = weakRun.lock(); run && !run->handled) core.handleExit(run);
            },
            outputAfterExit);
    }

    void handleExit(const std::shared_ptr<Run>& run) {
        // Both `read` and the 2 s timer can call this; `exchange` makes only the first call do
        // anything.
        if (std::exchange(run->handled, true)) return;
        run->reader->cancel();
        // Whatever the runner left running in its group ends with it.
        run->child->signal(SIGKILL);
        // Bytes of a character that never completed are passed through repair, which replaces
        // them, so the final partial line is not lost.
        if (!run->undecoded.empty()) {
            log.append(Text::repairedUtf8(run->undecoded));
            run->undecoded.clear();
        }
        if (auto last = log.flush(); !last.empty()) emit(Event::ofLines(std::move(last)));
        bool wasStopping = run->stopping;
        // Only the current run changes the supervisor's state; for any other run, finishing its
        // output is all that happens.
        if (run != current) return;
        current.reset();
        if (pidFile) {
            std::error_code ignored;
            std::filesystem::remove(*pidFile, ignored);
        }
        // This is how long the run lasted, in seconds; `backoff.failures` takes it with the
        // previous count to decide the new count.
        double ranFor = startedAt ? std::chrono::duration<double>(Iso8601::now() - *startedAt).count() : 0.0;
        startedAt.reset();
        // With nothing wanted, the run was ended by `halt`, which has already announced the state.
        if (!wanted) return;
        // The run was ended by `start` for a new launch, so the new launch starts at once, with no
        // backoff.
        if (wasStopping) return spawn();
        failures = backoff.failures(failures, ranFor);
        double delay = backoff.delay(failures);
        auto reason = RunnerExit::sentence(run->status, run->signalled, log.lines());
        // The announced restart time is the delay rounded to milliseconds; for example, a delay of
        // 2.5 means now plus 2500 ms.
        auto at = Iso8601::now() + std::chrono::duration_cast<std::chrono::milliseconds>(seconds(delay));
        emit(Event::ofState(RunnerState::restarting(at, reason, failures)));
        // If `start` or `halt` runs before the delay is up, the generation no longer matches and
        // this restart is dropped.
        auto scheduled = generation;
        post(
            [scheduled](Core& core) {
                if (core.generation == scheduled) core.spawn();
            },
            seconds(delay));
    }

    void end(const std::shared_ptr<Run>& run) {
        // An exited run needs no signal. A run already being stopped keeps its first timers
        // instead of adding another set.
        if (run->exited || run->stopping) return;
        run->stopping = true;
        run->child->terminate();
        std::weak_ptr<Run> weakRun = run;
        double grace = this->grace;
        // This is the escalation. With a grace of 10, the runner gets a terminate at 0 s and
        // another at 10 s, then SIGKILL at 12 s. Each later step is skipped once the run has
        // exited or is no longer current.
        post(
            [weakRun, grace](Core& core) {
                auto run = weakRun.lock();
                if (!run || run != core.current || run->exited) return;
                run->child->terminate();
                core.post(
                    [weakRun](Core& core) {
                        auto run = weakRun.lock();
                        if (run && run == core.current && !run->exited) run->child->signal(SIGKILL);
                    },
                    seconds(std::min(grace, 2.0)));
            },
            seconds(grace));
    }

    // This tests `exited`, not `handled`: a run whose output is still draining no longer counts as
    // alive.
    bool alive() const { return current && !current->exited; }

    // Ready once no runner is alive.
    std::future<void> whenEnded() {
        std::promise<void> waiter;
        auto ended = waiter.get_future();
        // If nothing is alive, the future is ready at once; otherwise `exited` fulfils it.
        if (alive())
            endWaiters.push_back(std::move(waiter));
        else
            waiter.set_value();
        return ended;
    }
};

// The core is created through `make_shared` because `shared_from_this` requires a shared owner.
RunnerSupervisor::RunnerSupervisor(RunnerBackoff backoff, double grace, std::optional<std::filesystem::path> pidFile,
                                   std::function<void(const Event&)> onEvent)
    : core_(std::make_shared<Core>(backoff, grace, std::move(pidFile), std::move(onEvent))) {}

RunnerSupervisor::~RunnerSupervisor() = default;

void RunnerSupervisor::start(RunnerLaunch launch) {
    // The launch is moved into the posted block and this call returns before the start happens.
    core_->post([launch = std::move(launch)](Core& core) mutable { core.start(std::move(launch)); });
}

void RunnerSupervisor::stop(RunnerState state) {
    core_->post([state = std::move(state)](Core& core) mutable { core.halt(std::move(state)); });
}

void RunnerSupervisor::stopAndWait(RunnerState state, double timeout) {
    std::future<void> ended;
    // `halt` and the registration of the waiter happen in one synchronous block, so the exit
    // cannot slip in between them unnoticed.
    core_->queue.sync([&] {
        core_->halt(std::move(state));
        ended = core_->whenEnded();
    });
    // The waiting happens off the queue, so `exited` can run there and fulfil the future. For
    // example, a timeout of 5 waits up to 5 s, then sends SIGKILL and waits up to 2 s more.
    if (!ended.valid() || ended.wait_for(seconds(timeout)) == std::future_status::ready) return;
    core_->queue.sync([&] {
        if (core_->alive()) core_->current->child->signal(SIGKILL);
    });
    ended.wait_for(2s);
}

bool RunnerSupervisor::isAlive() {
    bool alive = false;
    // A synchronous snapshot taken on the queue; the answer may change as soon as this returns.
    core_->queue.sync([&] { alive = core_->alive(); });
    return alive;
}

std::optional<std::int32_t> RunnerSupervisor::processIdentifier() {
    std::optional<std::int32_t> pid;
    core_->queue.sync([&] {
        if (core_->alive()) pid = core_->current->child->pid();
    });
    return pid;
}

// The guard deletes the pid file on every return path, whether or not anything was ended.
bool RunnerSupervisor::endLeftover(const std::filesystem::path& pidFile, const std::string& matching, double grace) {
    struct Remove {
        const std::filesystem::path& file;
        ~Remove() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } remove{pidFile};

    // The read is capped at 64 KiB; a pid file that cannot be read ends nothing.
    auto text = Files::read(pidFile, 64 * Files::KiB);
    if (!text) return false;
    auto number = Text::wholeNumber(Text::trimmed(*text));
    // Values below 2 are rejected. That excludes 0, which `kill` takes as the caller's own process
    // group, and 1. The upper bound keeps the value within `pid_t`.
    if (!number || *number < 2 || *number > std::numeric_limits<std::int32_t>::max()) return false;
    auto pid = static_cast<pid_t>(*number);
    // An empty `matching` would be found in any command line, so it ends nothing.
    if (pid == ::getpid() || !exists(pid) || matching.empty()) return false;
    auto command = commandLine(pid);
    // A pid reused by an unrelated program does not contain `matching`, so it is left alone.
    if (!command || command->find(matching) == std::string::npos) return false;
    ::kill(pid, SIGTERM);
    if (gone(pid, grace)) return true;
    ::kill(pid, SIGTERM);
    if (gone(pid, std::min(grace, 2.0))) return true;
    ::kill(pid, SIGKILL);
    gone(pid, 2);
    // Returns true once the signals were sent, even if the process outlived the last 2 s wait.
    return true;
}

std::optional<std::string> RunnerSupervisor::commandLine(std::int32_t pid) {
    Process::Options options;
    options.executable = "/bin/ps";
    // `-ww` lifts the width limit, so the whole command line is printed. `command=` prints the
    // command column with an empty header, so no title line is printed.
    options.arguments = {"-ww", "-p", std::to_string(pid), "-o", "command="};
    options.standardInput = Process::Stream::null;
    options.standardError = Process::Stream::null;
    options.timeLimit = Process::Seconds(10);
    try {
        auto result = Process::run(options);
        auto text = Text::trimmed(Text::repairedUtf8(result.output));
        // A missing process makes `ps` exit with a nonzero status or print nothing; either case
        // gives no command line, as does any error starting `ps`.
        if (result.status != 0 || text.empty()) return std::nullopt;
        return text;
    } catch (const std::exception&) { return std::nullopt; }
}
