#pragma once
// The workplace an agent starts in for a log: the folder, the branch checked out there, the base
// it is compared with, the setup (environment and the one-session script) and the repository-rule
// facts for its brief. Preparing it chooses the branch with the harness's pattern, makes or adopts
// the worktree, marks a new one as needing setup, and asks `WorktreeSetup` for the setup. (Its own
// file name: "WorkPlace.h", where work on a log starts, differs from it only in letter case.)
#include "QuillmarshCore/Git/BatchBranch.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/Git/LogBranch.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BatchWorkplace;

struct Workplace {
    std::filesystem::path directory;  // the worktree, or the checkout when it is no git work tree
    std::optional<std::string> branch;
    bool created = false;  // the worktree was made by this call
    bool adopted = false;  // the branch's worktree at another folder is used
    std::optional<Launch::Setup> setup;
    std::optional<std::string> base;              // what the work is compared with and new branches start from
    std::optional<Launch::HarnessBrief> harness;  // only when the worktree has a .pennoak/harness folder

    bool operator==(const Workplace&) const = default;

    // Chooses a branch from the harness's branch pattern (absent when there is none).
    using Chooser = std::function<LogBranch::Choice(const std::optional<std::string>& pattern)>;

    // The workplace of one log, fetching origin first when `fetch` is set. Throws the harness's
    // errors, `LogBranch::Failure`, `Worktrees::Failure`, `Git::Failure`, the setup's failures and
    // the file system's error; work done before a failure stays.
    static Workplace prepare(const std::string& ref, const std::string& title, const std::vector<std::string>& labels,
                             const std::filesystem::path& checkout, const std::optional<std::filesystem::path>& root,
                             bool fetch);

    // The workplace of a batch of logs on one branch, always fetching origin first, paired with the
    // batch plan whose choice it used (absent when the checkout is no git work tree). Also throws
    // `BatchBranch::Failure`.
    static BatchWorkplace prepare(const std::vector<LogBranch::Log>& batch, const std::optional<LogBranch::Log>& epic,
                                  const std::filesystem::path& checkout,
                                  const std::optional<std::filesystem::path>& root);

    // The road every kind of work shares, with its own way of choosing the branch. A checkout that
    // is no git work tree gives the plain workplace (the folder itself) without calling `choose`.
    static Workplace prepare(const std::filesystem::path& checkout, const std::optional<std::filesystem::path>& root,
                             bool fetch, const Chooser& choose);
};

// A batch's workplace and the plan whose branch choice it used.
struct BatchWorkplace {
    Workplace place;
    std::optional<BatchBranch::Plan> plan;  // absent when the checkout is no git work tree
    bool operator==(const BatchWorkplace&) const = default;
};
