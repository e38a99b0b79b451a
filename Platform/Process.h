#pragma once
// Starting an outside program and waiting for it: the one seam through which the system runs git,
// gh, the agents' tools and shells without a terminal.
//
// A call spawns the program, feeds its standard input, drains standard output and standard error
// together (so a child that fills one pipe while the other is read cannot stall), and reaps it:
// every child started here has been waited for when `run` returns, whatever happened. With a time
// limit, a child still running at the limit is sent SIGTERM; when it has not ended `grace` later
// it is sent SIGKILL. Output still held open by a grandchild after the grace is abandoned.
#include <chrono>
#include <filesystem>
#include <map>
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

// Runs one child to its end. Throws std::system_error when it cannot be started (program missing or
// not found on PATH, directory missing, no descriptors left) and std::invalid_argument for an argument or environment
// entry holding a NUL character or a variable name holding "=".
Result run(const Options& options);

// The calling process's environment as a map.
Environment currentEnvironment();

}
