#pragma once
// The one place where the system starts the git command line. Every call starts its own child
// (the git first on the PATH of the child's environment, as env(1) would find it), waits for it and returns;
// nothing is cached. `run` has no time limit; `runData` and `fetchOrigin` take one from the caller.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Git {

using Environment = std::map<std::string, std::string>;

// git ended with a non-zero status, or did not answer within its time limit (status -1).
class Failure : public std::runtime_error {
public:
    Failure(std::string command, std::int32_t status, std::string message);
    std::string command;  // the first of the caller's arguments, or empty
    std::int32_t status;
    std::string message;  // git's standard error, trimmed; or the time-out sentence
    // `message`, or "git <command> failed (<status>)." when git said nothing.
    std::string errorDescription() const { return what(); }
    bool operator==(const Failure& other) const {
        return command == other.command && status == other.status && message == other.message;
    }
};

// Standard output as text, exactly as written. Standard input is shared with this process.
// Throws Failure for a non-zero status, std::system_error when git cannot be started.
std::string run(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                const Environment& environment = {});

// Standard output as bytes; `input` (when given) is written to standard input, which is otherwise
// empty. A child still running after `timeout` seconds is stopped and Failure has status -1.
std::string runData(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                    const std::optional<std::string>& input, double timeout);

// A quiet fetch from origin: nothing when there is no usable origin, true when it ended with
// status 0 within `timeout` seconds, false otherwise. Never throws.
std::optional<bool> fetchOrigin(const std::filesystem::path& in, double timeout);

bool isRepository(const std::filesystem::path& directory);
std::filesystem::path gitDirectory(const std::filesystem::path& in);     // absolute
std::filesystem::path commonDirectory(const std::filesystem::path& in);  // absolute; the main one's in a worktree
// The repository's default base: origin's HEAD, else the first of origin/main, origin/master,
// main, master that exists, else "HEAD".
std::string baseRef(const std::filesystem::path& in);
// Commits in `from`..`to`; nothing when git cannot say or a revision is empty or starts with "-".
std::optional<std::int64_t> commitCount(const std::string& from, const std::string& to,
                                        const std::filesystem::path& in);

// Which of `paths` (relative to `in`, each taken literally, never as a pattern) git tracks, as git
// names them. Throws what `runData` throws.
std::set<std::string> tracked(const std::vector<std::string>& paths, const std::filesystem::path& in);

// `text` without one final line feed.
std::string line(std::string text);

// A revision name that must never reach git: empty, or read by git as an option.
bool isUnsafeRevision(const std::string& revision);

}
