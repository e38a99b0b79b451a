#pragma once
// Outside the terminal the workbench's own environment need not hold what the person's shell profile
// sets up (the folders of the agent tools, Node.js and gh on PATH, a configuration folder, an API
// key). These functions ask the person's login shell, run as a login and interactive shell with a
// one-line script that prints the answer between markers; they also find a program on a PATH and
// run one with a time limit, collecting its output.
//
// Every function that runs a program blocks the caller until the program has ended or its time
// limit has passed, so callers keep them off the main thread. Nothing is cached. Time limits are
// finite, positive numbers of seconds.
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace RunnerTool {

using Environment = std::map<std::string, std::string>;

// What the login shell says of one variable.
struct LoginShellAnswer {
    enum class Kind {
        value,    // set to `text`, which is not empty
        unset,    // the shell was asked: unset or empty there
        unknown,  // not asked (no shell to run, an invalid name) or the answer was unreadable
    };
    Kind kind = Kind::unknown;
    std::string text;
    bool operator==(const LoginShellAnswer&) const = default;
};

// A file that exists, is a regular file and may be executed by this process.
bool isExecutableFile(const std::filesystem::path& path);

// A name holding "/" is tested as it stands; any other is looked for in each absolute folder of
// `path` in turn (relative and empty pieces are skipped). Nothing when no candidate passes the test.
std::optional<std::filesystem::path>
locate(const std::string& name, const std::string& path,
       const std::function<bool(const std::filesystem::path&)>& isExecutable = isExecutableFile);

// The PATH to run tools under: the login shell's entries, then the inherited ones, then the usual
// folders (Homebrew, /usr/local, ~/.local/bin, ~/.claude/local, ~/bin and the system's); only
// absolute entries, each once at its first place. Never empty.
std::string loginPath(const Environment& inherited, double timeout);

// Of `names` (names other than [A-Z0-9_]+ are dropped), those set to a non-empty value, inherited
// or in the login shell. Nothing when the shell could not answer and none is inherited; an empty
// set when it answered and none is set.
std::optional<std::set<std::string>> loginShellSets(const std::vector<std::string>& names, const Environment& inherited,
                                                    double timeout);

// An inherited non-empty value wins without running the shell; an invalid name is `unknown`.
LoginShellAnswer loginShellAnswer(const std::string& name, const Environment& inherited, double timeout);
std::optional<std::string> loginShellValue(const std::string& name, const Environment& inherited, double timeout);

// Runs a program found on a PATH, in an optional working folder; nothing when it is not found or
// does not start. Safe to call from any thread.
using Runner = std::function<std::optional<GitHubCLI::Output>(const std::string& program,
                                                              const std::vector<std::string>& arguments,
                                                              const std::optional<std::filesystem::path>& directory)>;

// A runner that finds programs on `path` and runs each with this process's environment plus
// PATH = `path` and gh, git and colour settings that keep tools from prompting or decorating.
Runner live(const std::string& path, double timeout);

// Runs `executable` with exactly `environment`; standard input is `input`, or empty. Nothing when
// the program cannot be started. The program leads a session of its own. When it outlives
// `timeout` its whole process group is sent SIGTERM, then SIGKILL 3 s later: the status is -1,
// standard output is what arrived, standard error is "It didn't answer in N seconds.". When it ends
// in time but something it left running holds its output open, that output is read for up to 30 s
// more and what arrived is kept. Invalid UTF-8 in the output is replaced, never refused.
std::optional<GitHubCLI::Output> execute(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments,
                                         const std::optional<std::filesystem::path>& directory,
                                         const Environment& environment, double timeout,
                                         const std::optional<std::string>& input = std::nullopt);

}
