#pragma once
// The run watcher's entry: follows the run folder named by QUILLMARSH_WATCH_RUN on the terminal,
// read-only, until the process is stopped (or, with QUILLMARSH_WATCH_ONCE present, until the run
// has ended). What is typed is drained and never echoed; every way out gives the terminal its
// settings back.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Dispatch {
class SignalSource;
}

namespace RunWatchTool {

// Takes the process environment and never returns: it ends the process itself, with status 2 when
// QUILLMARSH_WATCH_RUN is missing or empty (after saying so on standard error) and 0 otherwise.
[[noreturn]] void main(const std::map<std::string, std::string>& environment);

// The SIGINT and SIGTERM sources, kept alive for the life of the process.
extern std::vector<std::unique_ptr<Dispatch::SignalSource>> held;

}
