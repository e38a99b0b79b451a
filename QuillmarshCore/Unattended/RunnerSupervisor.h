#pragma once
// Keeps the local runner program running as a child of the application: starts it from a
// `RunnerLaunch`, reads its combined output into a `RunnerLog` of 50 lines, restarts it with
// backoff when it ends on its own, ends it with SIGTERM, SIGTERM again and SIGKILL when told to
// stop, records its pid in a pid file and, before each start, ends a runner an earlier life of the
// application left behind. Everything it has to say goes to one callback, on its own serial queue.
//
// The runner leads a session of its own, so its signals reach everything it started, and whatever
// is left of its process group when it ends is killed with it. A run is over only when the process
// has ended and its output has been read to the end (or 2 s have passed after the end), so no late
// line is lost or counted in the next run.
#include "QuillmarshCore/Unattended/Runner/RunnerLaunch.h"
#include "QuillmarshCore/Unattended/Runner/RunnerState.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RunnerSupervisor {
public:
    struct Event {
        enum class Kind { state, lines };
        Kind kind = Kind::state;
        RunnerState state;               // for `state`
        std::vector<std::string> lines;  // for `lines`: new complete lines, in order

        static Event ofState(RunnerState state) { return {Kind::state, std::move(state), {}}; }
        static Event ofLines(std::vector<std::string> lines) { return {Kind::lines, {}, std::move(lines)}; }
        bool operator==(const Event&) const = default;
    };

    // `onEvent` is always called on the supervisor's queue. Starts nothing.
    RunnerSupervisor(RunnerBackoff backoff, double grace, std::optional<std::filesystem::path> pidFile,
                     std::function<void(const Event&)> onEvent);
    // A runner still running is ended with its process group (no child of ours is left unreaped).
    ~RunnerSupervisor();
    RunnerSupervisor(const RunnerSupervisor&) = delete;
    RunnerSupervisor& operator=(const RunnerSupervisor&) = delete;

    // Keep `launch` running (a running runner is ended first). Returns at once.
    void start(RunnerLaunch launch);
    // Keep nothing running, announcing `state` at once. Returns at once.
    void stop(RunnerState state);
    // `stop`, then waits up to `timeout` seconds for the runner to end, SIGKILL, and up to 2 s more.
    // These three wait for the queue: never call them from `onEvent`.
    void stopAndWait(RunnerState state, double timeout);
    bool isAlive();
    std::optional<std::int32_t> processIdentifier();

    // Ends the runner recorded in `pidFile` when its command line holds `matching`; deletes the
    // pid file however it goes. Blocks for up to grace + min(grace, 2) + 2 seconds.
    static bool endLeftover(const std::filesystem::path& pidFile, const std::string& matching, double grace);
    // The full command line of a process, from /bin/ps.
    static std::optional<std::string> commandLine(std::int32_t pid);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};
