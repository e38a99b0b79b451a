#pragma once
// Which git branch a log's work goes on: which existing branches belong to a log, the names a new
// one may take, and the choice between reusing the one branch of the log and naming a new one that
// fits the repository's branch-name pattern. It refuses to guess between several branches and says
// so. It never creates, renames or deletes a branch.
//
// A pattern is an ICU-syntax regular expression compiled without options each time it is used; it
// fits a name when it finds a match anywhere in it. Patterns come from repositories, so they are
// matched with a time limit, and one that runs out of time does not fit.
#include "Platform/ReasonedFailure.h"
#include "Platform/Regex.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace LogBranch {

// The letters and number of a log's reference: KEP-012 gives kep and 12.
struct Parts {
    std::string prefix;
    std::string number;
    bool operator==(const Parts&) const = default;
};

struct Log {
    std::string ref;  // as the service shows it, such as KEP-12
    std::string title;
    std::vector<std::string> labels;
    // Nothing when `ref` does not end in digits.
    std::optional<Parts> parts() const;
    // "fix" when a label marks a bug, otherwise "feat".
    std::string type() const;
    bool operator==(const Log&) const = default;
};

struct Choice {
    struct Existing {
        std::string name;
        std::optional<std::string> remote;  // "origin/<name>" when only origin has the branch
        bool operator==(const Existing&) const = default;
    };
    struct New {
        std::string name;
        bool operator==(const New&) const = default;
    };
    std::variant<Existing, New> value;

    static Choice existing(std::string name, std::optional<std::string> remote = std::nullopt) {
        return {Existing{std::move(name), std::move(remote)}};
    }
    static Choice makeNew(std::string name) { return {New{std::move(name)}}; }
    const std::string& name() const;
    bool operator==(const Choice&) const = default;
};

// One branch that belongs to the log, as a refusal lists it.
struct Found {
    std::string name;
    bool local = false;
    bool onOrigin = false;
    std::optional<std::string> worktree;  // where it is checked out
    // "kep-12-login (checked out at /work/kep-12-login and on origin)".
    std::string description() const;
    bool operator==(const Found&) const = default;
};

// `choose` refuses: several branches belong to the log, or no name it can make fits the pattern.
struct FailureReasons {
    struct Several {
        std::string ref;
        std::vector<Found> found;  // sorted by name
        bool operator==(const Several&) const = default;
    };
    struct NoNameMatches {
        std::string ref;
        std::string pattern;
        std::vector<std::string> tried;  // at most 4
        bool operator==(const NoNameMatches&) const = default;
    };
    using Reason = std::variant<Several, NoNameMatches>;
    static std::string sentence(const Reason& reason);
};
using Failure = ReasonedFailure<FailureReasons>;

// Branch folder words that mark a kind of work ("feat", "fix", "chore", ...).
const std::set<std::string>& types();

// A repository's branch pattern compiled once for many names. One that was not given, or that does
// not compile, fits no name; one that runs out of time on a name does not fit it.
class Pattern {
public:
    explicit Pattern(const std::optional<std::string>& source);
    bool fits(std::string_view name) const;

private:
    std::optional<Regex::Pattern> compiled_;
};

// Whether `branch` belongs to `log`.
bool isFor(const Log& log, std::string_view branch, const std::optional<std::string>& pattern);
bool isFor(const Log& log, std::string_view branch, const Pattern& pattern);

// The names a new branch for `log` may take, best first, each `Worktrees::fitted`; at most 16.
std::vector<std::string> candidates(const Log& log);

// Throws Failure.
Choice choose(const Log& log, const std::optional<std::string>& pattern, const std::vector<std::string>& local,
              const std::vector<std::string>& origin, const std::map<std::string, std::string>& worktrees);

struct Branches {
    std::vector<std::string> local;                // in git's order
    std::vector<std::string> origin;               // without "origin/", HEAD left out
    std::map<std::string, std::string> worktrees;  // branch name to the folder it is checked out in
    bool operator==(const Branches&) const = default;
};

// The repository's branches; throws the git runner's failures.
Branches branches(const std::filesystem::path& in);

// `choose` over the repository's `branches`.
Choice resolve(const Log& log, const std::optional<std::string>& pattern, const std::filesystem::path& repository);

// Runs of ASCII letters and digits in `text`.
std::vector<std::string> words(std::string_view text);

}
