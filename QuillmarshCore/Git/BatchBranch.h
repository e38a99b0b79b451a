#pragma once
// The one branch several logs share when they start together: an existing branch that already
// carries exactly this batch, or a new name made from the logs' refs (feat/kep12-and-kep13-kep14)
// that fits the repository's branch pattern. Logs that already have a branch of their own, or that
// another batch branch carries, are left out and said so. Batch branch names are also read back
// into the logs they carry. Only names are read; no branch is created or changed.
#include "Platform/ReasonedFailure.h"
#include "QuillmarshCore/Git/LogBranch.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace BatchBranch {

// A log left out because `branch` already carries it.
struct LeftOut {
    LogBranch::Log log;
    std::string branch;
    bool operator==(const LeftOut&) const = default;
};

struct Plan {
    LogBranch::Choice choice;
    std::vector<LogBranch::Log> logs;  // the logs that start, in the given order
    std::vector<LeftOut> leftOut;
    bool operator==(const Plan&) const = default;
};

struct FailureReasons {
    struct NothingLeft {
        std::vector<LeftOut> leftOut;
        bool operator==(const NothingLeft&) const = default;
    };
    struct NoNameMatches {
        std::string pattern;
        std::vector<std::string> tried;  // at most 4
        bool operator==(const NoNameMatches&) const = default;
    };
    using Reason = std::variant<NothingLeft, NoNameMatches>;
    static std::string sentence(const Reason& reason);
};
using Failure = ReasonedFailure<FailureReasons>;

// The names a branch for these logs may take, best first; none without logs or when a log's ref
// does not end in a number.
std::vector<std::string> candidates(const std::vector<LogBranch::Log>& logs, const std::optional<LogBranch::Log>& epic);

// The logs a batch branch carries, lead log first, read back from its last "/" piece; nothing when
// the name is not a batch branch. Numbers lose their leading zeros.
std::optional<std::vector<LogBranch::Parts>> logs(std::string_view branch);

// Whether `branch` is a batch branch that carries `log` and is the right branch for its lead log.
bool carries(const LogBranch::Log& log, std::string_view branch, const std::optional<std::string>& pattern);
bool carries(const LogBranch::Log& log, std::string_view branch, const LogBranch::Pattern& pattern);

// Throws Failure, or LogBranch::Failure when a single log remains and its own choice refuses.
Plan choose(const std::vector<LogBranch::Log>& logs, const std::optional<LogBranch::Log>& epic,
            const std::optional<std::string>& pattern, const std::vector<std::string>& local,
            const std::vector<std::string>& origin, const std::map<std::string, std::string>& worktrees);

// `choose` over the repository's branches; also throws the git runner's failures.
Plan resolve(const std::vector<LogBranch::Log>& logs, const std::optional<LogBranch::Log>& epic,
             const std::optional<std::string>& pattern, const std::filesystem::path& repository);

// "KEP-13 (feat/kep-13-login) already has a branch of its own, so it was left out. ..."; empty for none.
std::string sentence(const std::vector<LeftOut>& leftOut);

}
