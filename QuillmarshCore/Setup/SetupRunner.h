#pragma once
// Runs the wiring steps' calls as child processes, and reads one login's current state by asking
// the tool its three questions. Each call runs through an injected run function (`live` is the real
// one), one call at a time on the caller's thread, which blocks until all have run.
//
// The MCP key reaches a tool only on standard input (a keyed call) or, for the server question, in
// the child's environment; never in an argument list. Every command's environment is cleaned of
// Claude Code's session markers and of any inherited PENNOAK_MCP_KEY.
#include "QuillmarshCore/Setup/Wiring.h"

#include <functional>
#include <optional>
#include <string>

namespace SetupRunner {

// Runs `call` with `input` on its standard input (nothing: no input); nothing when the program
// cannot be started. May be called from any thread.
using Exec =
    std::function<std::optional<GitHubCLI::Output>(const Wiring::Call& call, const std::optional<std::string>& input)>;

// One outcome per step, in plan order; a step waiting on one that was blocked or failed is blocked.
Wiring::Outcomes run(const std::vector<Wiring::Step>& steps, const std::optional<SetupSecret>& key, const Exec& exec);

// Finds the program on `path` and runs it with this process's environment (less the call's `unset`
// names, the session markers and PENNOAK_MCP_KEY) plus the call's variables, PATH = `path`,
// GIT_TERMINAL_PROMPT=0 and NO_COLOR=1, under `timeout` seconds.
Exec live(std::string path, double timeout);

// Asks the login its questions and reads the answers.
Wiring::State state(const Wiring::Target& target, const std::optional<SetupSecret>& key,
                    const std::optional<std::filesystem::path>& project, const Exec& exec);

}
