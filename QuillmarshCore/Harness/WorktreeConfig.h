#pragma once
// The repository's worktree configuration, `.pennoak/quillmarsh.json`: untracked files to copy into
// a new worktree, shell commands to run once before its agent starts, and the range its port comes
// from. Reading it is strict: the first fault ends the reading with one sentence, nothing is
// partly accepted, and nothing is written. Pure values and functions; nothing is cached.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct WorktreeConfig {
    // Ports from which worktrees and jobs are given ports; one assignment takes `span` consecutive ports.
    struct PortRange {
        // A `span` below 2 is stored as 1.
        PortRange(int from, int to, std::string env, int span)
            : from(from), to(to), env(std::move(env)), span(span >= 2 ? span : 1) {}
        int from;         // the lowest port
        int to;           // the highest port, inclusive
        std::string env;  // the environment variable that carries an assigned port
        int span;
        // How many whole spans fit in the range; a remainder is never given out.
        int count() const { return to < from ? 0 : (to - from + 1) / span; }
        bool operator==(const PortRange&) const = default;
    };

    // The file is not usable; what() is ".pennoak/quillmarsh.json: " and `reason`.
    class Invalid : public std::runtime_error {
    public:
        explicit Invalid(std::string reason);
        std::string reason;
        bool operator==(const Invalid& other) const { return reason == other.reason; }
    };

    std::vector<std::string> setup;  // shell commands, as written, in file order
    std::vector<std::string> copy;   // paths relative to the repository's root, as written
    std::optional<PortRange> port;
    bool operator==(const WorktreeConfig&) const = default;

    static constexpr std::string_view relativePath = ".pennoak/quillmarsh.json";
    static constexpr std::size_t maximumBytes = 65'536;

    // The file of the checkout or worktree at `folder`; nothing when there is none. A file larger
    // than the limit is refused from its size alone, without being opened, and anything else there
    // than a regular file (a FIFO, a device) at once. Throws `Invalid`.
    static std::optional<WorktreeConfig> load(const std::filesystem::path& folder);
    // Throws `Invalid` with the first fault found.
    static WorktreeConfig parse(std::string_view bytes);
    // Why a copy entry can't be used, as the end of a sentence; nothing when it can.
    static std::optional<std::string> copyPathProblem(std::string_view entry);
};
