#pragma once
// Everything needed to start one agent tool on one log in a terminal: the folder the terminal starts
// in, its environment, a session folder with the brief, the events file the agent's hooks append to,
// the tool's hook settings, an optional setup script and cloud hand-over script, and the line to
// type. The line never names a session file: it refers to them through environment variables that
// the terminal's shell expands, so the brief reaches the agent as one argument.
#include "PennoakCore/Models/ItemDetail.h"
#include "Platform/Iso8601.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

struct LaunchPlan {
    std::filesystem::path directory;                 // where the terminal starts
    std::map<std::string, std::string> environment;  // set for the terminal's process
    std::filesystem::path briefFile;                 // "brief.md" in the session folder
    std::string brief;
    std::optional<std::filesystem::path> setupFile;  // "setup.sh", exactly when there is a setup script
    std::optional<std::string> setupScript;
    std::filesystem::path eventsFile;                   // "events.jsonl"
    std::optional<std::filesystem::path> settingsFile;  // the tool's per-launch hook settings
    std::string command;                                // the whole line typed into the terminal
    std::optional<std::filesystem::path> cloudAskFile;  // "to-cloud.sh"
    std::optional<std::string> agentSession;            // the session id the tool was told (lower-case UUID)

    bool operator==(const LaunchPlan&) const = default;
};

namespace Launch {

// "PENNOAK_RUN_TOKEN", "PENNOAK_SESSION_TOKEN" and "PENNOAK_MCP_KEY": variables whose values are
// credentials. Anything that keeps a launch environment on disk or writes it into a script leaves them out.
const std::set<std::string, std::less<>>& secretVariables();
// The agent command when none was chosen.
inline constexpr std::string_view defaultAgent = "claude";
// Linux refuses one argument of 131,072 bytes or more (its terminating NUL included).
inline constexpr std::size_t maxArgumentBytes = 131'071;

// A run's id and token handed to the agent (PENNOAK_RUN_ID, PENNOAK_RUN_TOKEN).
struct RunGrant {
    std::string runId;
    std::string token;
    bool operator==(const RunGrant&) const = default;
};

// What preparing the log's worktree produced: variables it needs ("JOB_PORT",
// "QUILLMARSH_PATH_PREPEND", ...) and a script to run in the terminal before the agent.
struct Setup {
    std::map<std::string, std::string> environment;
    std::optional<std::string> script;
    bool operator==(const Setup&) const = default;
};

// Facts about the repository's harness and the worktree, told to the agent in its brief.
struct HarnessBrief {
    std::optional<std::string> branch;       // already checked out in the worktree
    std::optional<std::string> base;         // what the branch's work is compared against
    std::optional<std::string> baseBranch;   // where the pull request goes
    std::optional<std::int64_t> port;        // exported in JOB_PORT
    bool branchBreaksPattern = false;        // the branch was there and breaks the harness's branch_pattern
    bool setupRuns = false;                  // the harness's setup commands run before the agent
    std::optional<std::string> skippedPath;  // toolchain.path_prepend, when it is no folder here

    // "## This repository's rules", beginning and ending with a line break.
    std::string section() const;

    bool operator==(const HarnessBrief&) const = default;
};

// What `plan` builds from.
struct Request {
    Pennoak::ItemDetail detail;                     // the log
    std::string server;                             // the service's base address
    std::filesystem::path directory;                // where the terminal starts
    std::filesystem::path sessionDirectory;         // the session folder
    std::string agent = std::string(defaultAgent);  // begins the line; its first word names the tool
    std::optional<RunGrant> run;
    std::optional<Setup> setup;
    std::optional<HarnessBrief> harness;
    bool toCloud = false;                     // offer the cloud hand-over (Claude Code only)
    std::optional<std::string> agentSession;  // a UUID
};

// The plan for an agent on one log; `now` and the person's calendar go to the hand-off prompt.
// Pure: touches nothing on disk.
LaunchPlan plan(const Request& request, Date now, const icu::Calendar& calendar);

// The agent's own line: the command, the tool's hook option, its session option, and with `brief`
// the brief as one argument (after Gemini CLI's -i).
std::string command(std::string_view agent, bool pathPrepend, bool brief,
                    const std::optional<std::string>& agentSession);
// `line` with the PATH prefix and then the setup call put in front.
std::string line(std::string_view line, bool pathPrepend, bool setup);
// The session id when the agent's tool takes one on its command line (Claude Code only).
std::optional<std::string> taken(const std::optional<std::string>& agentSession, std::string_view agent);
// The line that resumes a past session; none for an unknown tool or one that cannot resume by id.
std::optional<std::string> resumeCommand(std::string_view agent, std::string_view agentSession, bool pathPrepend);

// The entries of `environment` missing from `inherited` or different there: what a terminal that
// already inherits `inherited` must still set.
std::map<std::string, std::string> overrides(const std::map<std::string, std::string>& inherited,
                                             const std::map<std::string, std::string>& environment);

// `environment` without the variables named by `secretVariables`.
std::map<std::string, std::string> withoutSecrets(std::map<std::string, std::string> environment);

// A plan whose files cannot be written as they are; nothing has been written.
struct Unwritable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes the brief and the plan's scripts, atomically, creating the brief's folder. Throws Unwritable
// (before writing anything) for a brief the line would pass as one argument that Linux would refuse,
// and for a text that holds the value of a secret variable of the plan's environment; throws
// std::filesystem::filesystem_error when a folder or file cannot be written.
void writeBrief(const LaunchPlan& plan);
// Creates the events file, empty, when it is missing; one that exists keeps its bytes. Throws
// std::filesystem::filesystem_error when it cannot be made.
void createEvents(const std::filesystem::path& file);
// `writeBrief`, then the events file (`createEvents`) and the hook settings file.
void write(const LaunchPlan& plan);

}
