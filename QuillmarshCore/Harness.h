#pragma once
// The repository harness file, `.pennoak/harness/harness.yaml`: the rules a team writes for its
// repository (format version, project, base branch, branch-name pattern, a PATH folder, setup
// commands, gates, ports, front-end paths, review verdicts, the evidence folder). `parse`
// validates one text of the file into a `Harness` or fails with exactly one `Harness::Invalid`
// whose sentence names the file, where it came from, the line and what is wrong.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Harness {
    struct Gate {
        std::string name;
        std::string cmd;                  // the shell command
        std::optional<std::string> when;  // run condition, read by the gate runner
        bool rerun = false;
        bool operator==(const Gate&) const = default;
    };

    // what() reads ".pennoak/harness/harness.yaml on origin/main, line 3: “setup” must be ...".
    class Invalid : public std::runtime_error {
    public:
        Invalid(std::optional<std::string> source, std::optional<int> line, std::string reason);
        const std::optional<std::string>& source() const { return source_; }  // git reference of a committed copy
        std::optional<int> line() const { return line_; }
        const std::string& reason() const { return reason_; }
        bool operator==(const Invalid& other) const {
            return source_ == other.source_ && line_ == other.line_ && reason_ == other.reason_;
        }

    private:
        std::optional<std::string> source_;
        std::optional<int> line_;
        std::string reason_;
    };

    std::optional<int> version;
    std::optional<std::string> project;
    std::optional<std::string> baseBranch;
    std::optional<std::string> branchPattern;  // an ICU regular expression
    std::optional<std::string> pathPrepend;    // unexpanded
    std::vector<std::string> setup;
    std::vector<Gate> gates;
    std::optional<std::string> builderPorts;
    std::optional<std::string> reviewerPorts;
    std::optional<std::string> frontendPaths;
    std::optional<std::string> frontendExcluded;
    std::vector<std::string> verdicts;
    std::optional<std::string> outputDir;  // relative, inside the worktree

    bool operator==(const Harness&) const = default;

    static constexpr std::string_view directory = ".pennoak/harness";
    static constexpr std::string_view relativePath = ".pennoak/harness/harness.yaml";
    static constexpr std::string_view portVariable = "JOB_PORT";
    static constexpr std::string_view pathVariable = "QUILLMARSH_PATH_PREPEND";
    static constexpr std::size_t maximumBytes = 262'144;

    // `source` is the git reference a committed copy was read from; nothing for a working tree.
    static Harness parse(std::string_view text, const std::optional<std::string>& source = std::nullopt);

    // Not empty, at most 200 characters, ASCII letters, digits, ".", "_", "-" and "/" only, not
    // starting with "-" or "/", not ending with "/", without ".." or "//".
    static bool isBranchName(std::string_view text);

    // A scalar of general category Cc, or U+2028 / U+2029.
    static bool hasControlCharacters(std::string_view text);
};
