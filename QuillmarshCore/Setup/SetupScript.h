#pragma once
// Runs the wiring steps visibly: a POSIX sh script for the steps, written into a private run folder
// under the support folder, a `TerminalCommand` that starts it in a terminal, and afterwards the
// per-step logs and the results file read back into one `Wiring::Outcome` per step.
//
// The script never holds the MCP key in its text. When a step needs the key, `prepare` writes it to
// a key file only the user can read (0600, in a 0700 folder); the script reads it into a shell
// variable, deletes the file at once, gives it to the one command that needs it on standard input
// through the shell's own printf, and filters it out of everything that command prints before it
// reaches the terminal or the log.
//
// The run folder on disk is the only state: `logs/started`, `logs/finished`, `logs/results.tsv`
// and `logs/<step id>.log`.
#include "Platform/Iso8601.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Setup/Wiring.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace SetupScript {

inline constexpr std::string_view scriptVariable = "QUILLMARSH_SETUP_SCRIPT";
inline constexpr std::string_view logsVariable = "QUILLMARSH_SETUP_LOGS";
inline constexpr std::string_view keyFileVariable = "QUILLMARSH_SETUP_KEYFILE";
inline constexpr std::string_view scriptFileName = "setup-pennoak.sh";
inline constexpr std::string_view keyFileName = "key";
inline constexpr std::string_view resultsFileName = "results.tsv";
inline constexpr std::string_view startedFileName = "started";
inline constexpr std::string_view finishedFileName = "finished";
inline constexpr std::string_view noKeyWords =
    "Quillmarsh has no key to give this step, so it changed nothing. Choose Retry.";
inline constexpr std::string_view interruptedReason =
    "Setup was stopped partway through this step, so it may be half done. Choose Retry to finish it.";
const std::set<std::string, std::less<>>& paneVariables();

struct Files {
    std::filesystem::path script = {};
    std::filesystem::path logs = {};
    std::optional<std::filesystem::path> keyFile = std::nullopt;
    bool operator==(const Files&) const = default;
};

// One line of the results file.
struct Finished {
    enum class Kind { exited, blocked };
    Kind kind = Kind::blocked;
    std::int32_t status = 0;
    static Finished exited(std::int32_t status) { return {Kind::exited, status}; }
    static Finished blocked() { return {Kind::blocked, 0}; }
    bool operator==(const Finished&) const = default;
};

std::filesystem::path runsFolder(const std::filesystem::path& support);
// "<seconds since 1970>-<8 upper-case hex digits>" under `runsFolder`; not created.
std::filesystem::path newRun(const std::filesystem::path& support, Date now);
// Creates the run folder and writes the script and, when a run step takes the key and there is
// one, the key file. Throws std::filesystem::filesystem_error or std::system_error.
Files prepare(const std::vector<Wiring::Step>& steps, const std::filesystem::path& folder,
              const std::optional<SetupSecret>& key);
Files files(const std::filesystem::path& folder);
TerminalCommand terminal(const Files& files);
bool hasStarted(const Files& files);
bool hasFinished(const Files& files);
void discardKey(const Files& files);
// Removes every run folder's key file, and the run folders older than `keepFor` seconds.
void sweep(const std::filesystem::path& support, Date now, double keepFor);

std::string render(const std::vector<Wiring::Step>& steps);
std::string shellLine(const Wiring::Call& call);
std::map<std::string, Finished> results(std::string_view text);
std::map<std::string, int> commandsRun(std::string_view text);
Wiring::Outcomes outcomes(const std::vector<Wiring::Step>& steps, const std::filesystem::path& logs,
                          const std::optional<SetupSecret>& key);
// `environment` without the variables that carry secrets into agent terminals.
std::map<std::string, std::string> shellEnvironment(const std::map<std::string, std::string>& environment);

}
