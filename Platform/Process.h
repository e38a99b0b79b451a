#pragma once
// Starting an outside program and waiting for it: the one seam through which the system runs git,
// gh, the agents' tools and shells without a terminal.
//
// A call spawns the program, feeds its standard input, drains standard output and standard error
// together (so a child that fills one pipe while the other is read cannot stall), and reaps it:
// every child started here has been waited for when `run` returns, whatever happened. With a time
// limit, a child still running at the limit is sent SIGTERM; when it has not ended `grace` later
// it is sent SIGKILL. Output still held open by a grandchild after the grace is abandoned.
#include "Platform/FileDescriptor.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Process {

using Environment = std::map<std::string, std::string>;
using Seconds = std::chrono::duration<double>;

// Where one of the child's standard streams goes.
enum class Stream {
    inherit,  // the caller's own stream
    null,     // /dev/null
    pipe,     // standard input: `Options::input` is written, then closed; output: captured
    output,   // standard error only: into standard output's own stream (one pipe for both)
};

struct Options {
    // The program's path; with `searchPath`, a name without "/" is looked up as execvp does, in the
    // PATH of the child's environment (relative entries from the child's working directory).
    std::filesystem::path executable;
    bool searchPath = false;
    std::vector<std::string> arguments;              // after argv[0], which is `executable` as given
    std::optional<std::filesystem::path> directory;  // absent: the caller's working directory
    std::optional<Environment> environment;          // absent: the caller's environment
    Stream standardInput = Stream::null;
    std::string input;  // written when `standardInput` is `pipe`
    Stream standardOutput = Stream::pipe;
    Stream standardError = Stream::pipe;
    std::optional<Seconds> timeLimit;  // absent: waits as long as the child runs
    Seconds grace{2};                  // after SIGTERM, before SIGKILL
    // The child leads a new session: a process group of its own with no controlling terminal. The
    // time limit's SIGTERM and SIGKILL then go to the whole group, so what the child left running in
    // the background ends with it and lets go of the pipes.
    bool newSession = false;
    // Once the child has ended within its limit, output that a background child still holds open
    // is read for at most this long, and what arrived is kept. Absent: until the time limit and its
    // grace have passed (without a limit, until the pipes close).
    std::optional<Seconds> outputAfterExit;
};

struct Result {
    int status = 0;             // exit status; 128 + signal number when a signal ended it; -1 unknown
    std::optional<int> signal;  // the signal that ended the child
    bool timedOut = false;      // the time limit passed and the child was told to stop
    std::string output;         // standard output, when captured
    std::string error;          // standard error, when captured
    bool operator==(const Result&) const = default;
};

// A started child until it is reaped, with our ends of the pipes its standard streams were given.
// `run` keeps one while it waits; `start` hands one to a caller that watches the child itself (a
// read source on `error`, a process source on `pid()`) and reaps it when it has ended. Whatever
// happens, the child is reaped: destroying a `Child` that has not been reaped kills it (its group
// too, when it leads one) and waits for it.
class Child {
public:
    Child(pid_t pid, bool group);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_.get(); }  // -1 when the kernel gave none
    bool reaped() const { return reaped_; }

    // Sends `number` to the child; when it leads a session of its own, to its whole process group
    // instead (so what it started ends too), also after the child itself has been reaped. To a
    // child of no group of its own, nothing once it has been reaped.
    void signal(int number);
    void terminate();  // SIGTERM

    // Collects the exit status of exactly this child (never waitpid(-1)); true once it is reaped.
    // `block`: waits for it to end.
    bool reap(bool block);
    // After reaping, as `Result`: the exit status, 128 + the signal's number, or -1 when the status
    // could not be collected (SIGCHLD ignored).
    int status() const;
    std::optional<int> endingSignal() const;

    // Our ends of the standard streams that are pipes: standard input is written to, the outputs
    // are read. Invalid for a stream that is not a pipe.
    FileDescriptor input, output, error;

private:
    pid_t pid_;
    bool group_;
    FileDescriptor pidfd_;
    std::atomic<bool> reaped_ = false;
    std::optional<int> waitStatus_;
};

// Starts a child and returns at once; the caller watches and reaps it. `input`, `timeLimit`,
// `grace` and `outputAfterExit` are not used: a caller that pipes standard input writes to
// `Child::input` itself. Throws as `run` does.
std::unique_ptr<Child> start(const Options& options);

// Runs one child to its end. Throws std::system_error when it cannot be started (program missing or
// not found on PATH, directory missing, no descriptors left) and std::invalid_argument for an argument or environment
// entry holding a NUL character or a variable name holding "=".
Result run(const Options& options);

// Whether process `pid` (any process, not only a child of ours) has ended within `limit`: waits on
// its pidfd, which is readable once the process has ended, reaped or not. True at once when there
// is no such process; where the kernel gives no pidfd, answers at once whether it is still there.
bool endsWithin(pid_t pid, Seconds limit);

// The calling process's environment as a map.
Environment currentEnvironment();

}
