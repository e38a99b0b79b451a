#pragma once
// The repository harness file, `.pennoak/harness/harness.yaml`: the rules a team writes for its
// repository (format version, project, base branch, branch-name pattern, a PATH folder, setup
// commands, gates, ports, front-end paths, review verdicts, the evidence folder). `parse`
// validates one text of the file into a `Harness` or fails with exactly one `Harness::Invalid`
// whose sentence names the file, where it came from, the line and what is wrong.
//
// Loading finds the file in a working tree or a commit, and `rules` settles which committed copy
// and which base branch rule a repository. They read files and run git but write nothing.
#include "QuillmarshCore/Harness/WorktreeConfig.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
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

    struct Rules;

    // Why `rules` cannot settle a base branch; what() is the sentence for the person.
    class Failure : public std::runtime_error {
    public:
        struct BaseMissing {
            std::string branch;  // the base branch the harness names
            std::string source;  // the reference whose copy names it
            bool operator==(const BaseMissing&) const = default;
        };
        struct BasesDisagree {
            std::string first;  // named by the copy found first
            std::string firstSource;
            std::string second;  // named by the copy on the base branch
            std::string secondSource;
            bool operator==(const BasesDisagree&) const = default;
        };
        using Reason = std::variant<BaseMissing, BasesDisagree>;

        explicit Failure(Reason reason);
        const Reason& reason() const { return reason_; }
        bool operator==(const Failure& other) const { return reason_ == other.reason_; }

    private:
        Reason reason_;
    };

    // What becomes of `pathPrepend` for a shell: put first on PATH, skipped as no usable folder
    // (`path` is then the value as written, trimmed), or nothing to do.
    struct PathPrepend {
        enum class Kind { applied, skipped, none };
        Kind kind = Kind::none;
        std::string path;
        static PathPrepend applied(std::string folder) { return {Kind::applied, std::move(folder)}; }
        static PathPrepend skipped(std::string value) { return {Kind::skipped, std::move(value)}; }
        static PathPrepend none() { return {}; }
        bool operator==(const PathPrepend&) const = default;
    };

    bool operator==(const Harness&) const = default;

    static constexpr std::string_view directory = ".pennoak/harness";
    static constexpr std::string_view relativePath = ".pennoak/harness/harness.yaml";
    static constexpr std::string_view portVariable = "JOB_PORT";
    static constexpr std::string_view pathVariable = "QUILLMARSH_PATH_PREPEND";
    static constexpr std::size_t maximumBytes = 262'144;
    // The ports a job started from the harness is given, one pair at a time.
    static inline const WorktreeConfig::PortRange jobPorts{4500, 4999, std::string(portVariable), 2};

    // `source` is the git reference a committed copy was read from; nothing for a working tree.
    static Harness parse(std::string_view text, const std::optional<std::string>& source = std::nullopt);

    // Not empty, at most 200 characters, ASCII letters, digits, ".", "_", "-" and "/" only, not
    // starting with "-" or "/", not ending with "/", without ".." or "//".
    static bool isBranchName(std::string_view text);

    // A scalar of general category Cc, or U+2028 / U+2029.
    static bool hasControlCharacters(std::string_view text);

    // The harness file of a working tree; nothing when it has none.
    static std::optional<Harness> load(const std::filesystem::path& folder);
    // Whether `.pennoak/harness` is a folder inside `folder`.
    static bool hasFolder(const std::filesystem::path& folder);
    // The harness committed at `ref`; nothing when that commit has no harness file.
    static std::optional<Harness> committed(const std::string& ref, const std::filesystem::path& repository);
    // "origin/<branch>" when origin has it, else `branch` when it exists locally, else nothing.
    static std::optional<std::string> baseRef(const std::string& branch, const std::filesystem::path& repository);
    // The harness that rules the repository and the reference new work starts from: the copy on
    // the default base, unless the branch it names as base carries a copy of its own. Throws
    // `Failure` when that branch is missing or the two copies name different bases, and passes
    // on `Invalid` from either copy.
    static Rules rules(const std::filesystem::path& repository);

    static bool isFolder(const std::string& path);
    // `pathPrepend` with "${HOME}", "$HOME" and a leading "~" expanded; applied only when that
    // gives an absolute folder without ":" or "$" for which `isFolder` holds.
    PathPrepend expandPathPrepend(const std::string& home,
                                  const std::function<bool(const std::string&)>& isFolder = Harness::isFolder) const;
};

struct Harness::Rules {
    std::optional<Harness> harness;     // absent when no committed copy exists
    std::string base;                   // the git reference new work starts from
    std::optional<std::string> source;  // the reference `harness` was read from
    bool operator==(const Rules&) const = default;
};
