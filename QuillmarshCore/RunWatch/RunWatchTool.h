#pragma once
// The run watcher's entry: follows the run folder named by QUILLMARSH_WATCH_RUN on the terminal.
#include <map>
#include <string>

namespace RunWatchTool {

// Takes the process environment and never returns: it ends the process itself. Without
// QUILLMARSH_WATCH_RUN (or with it empty) it says so on standard error and exits with status 2.
[[noreturn]] void main(const std::map<std::string, std::string>& environment);

}
