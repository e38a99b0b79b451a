#pragma once
// The run watcher's switch on the executable's command line.

namespace RunWatch {

// When this is the executable's first argument after the program path, the process runs the run
// watcher instead of the session host.
inline constexpr const char* flag = "--watch-run";

}
