#pragma once
// The run watcher's launch contract: the switch on the executable's command line and the
// environment of the terminal pane that runs it.
#include <filesystem>
#include <map>
#include <string>

namespace RunWatch {

// When this is the executable's first argument after the program path, the process runs the run
// watcher instead of the session host.
inline constexpr const char* flag = "--watch-run";
// What a terminal pane runs through its shell; the shell expands the executable's path.
inline constexpr const char* command = "\"$QUILLMARSH_WATCH_TOOL\" --watch-run";
inline constexpr const char* runVariable = "QUILLMARSH_WATCH_RUN";    // the run folder (required)
inline constexpr const char* toolVariable = "QUILLMARSH_WATCH_TOOL";  // the executable, for the pane's shell
inline constexpr const char* refVariable = "QUILLMARSH_WATCH_REF";    // the run's reference, for the pane
// Present with any value, the empty text included: the watcher ends once the run has ended.
inline constexpr const char* onceVariable = "QUILLMARSH_WATCH_ONCE";

// The three variables a pane that runs `command` needs (never the once variable).
std::map<std::string, std::string> environment(const std::filesystem::path& folder, const std::filesystem::path& tool,
                                               const std::string& ref);

}
