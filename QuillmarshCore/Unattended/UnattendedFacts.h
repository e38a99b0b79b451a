#pragma once
// The facts of one worktree and one consent from which everything an unattended build is told and
// given is decided: what the harness says of the branch, base and port, where the build's evidence
// goes, what the person allowed, what kind of origin the repository has and the access mode.
// Computed just before a launch; nothing of it is stored.
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "QuillmarshCore/Unattended/Unattended.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Unattended {

struct Facts {
    std::optional<std::string> branch;       // already checked out in the worktree for this log
    std::optional<std::string> base;         // what the branch was cut from
    std::optional<std::string> baseBranch;   // the repository's base branch, the pull request's target
    std::optional<std::int64_t> port;        // the builder's port, exported as JOB_PORT
    std::string output;                      // worktree-relative folder for criteria, report and evidence
    bool publishes = false;                  // the person allowed pushing and the pull request
    Remote remote;                           // the kind of the repository's origin
    bool setupRuns = false;                  // the harness's setup runs before the agent
    std::optional<std::string> skippedPath;  // toolchain.path_prepend when it is no folder here
    bool branchBreaksPattern = false;        // the branch existed and breaks branch_pattern
    bool localSettings = false;              // the agent also loads the person's local settings
    bool localServers = false;               // the build may listen on and reach local ports
    Access access = Access::sandboxed;

    bool operator==(const Facts&) const = default;

    // From the launch's harness facts, the harness (none: no configured output folder), the log's
    // reference and the consent's choices.
    static Facts make(const Launch::HarnessBrief& brief, const std::optional<Harness>& harness, std::string_view ref,
                      bool publishes, Remote remote, bool localSettings, bool localServers, Access access);

    // The branches the pre-push guard refuses: `protectedList(baseBranch)`. ("protected" itself is
    // a word of the language.)
    std::vector<std::string> protectedList() const;
    // The build may push at all: in the sandbox to a remote it can reach, with full access to any.
    bool canPublish() const;
    // The sandboxed session is handed the GitHub login.
    bool usesGitHub() const;
    // There is a pull request to open, which only GitHub gives.
    bool opensPullRequest() const;
};

// The folder the build's output goes to: the harness's configured folder with "<log>" filled in,
// when the reference is a log's and the result is a plain relative path inside the worktree;
// otherwise ".pennoak/out/" and the reference as one path piece.
std::string outputFolder(const std::optional<std::string>& configured, std::string_view ref);

// `protectedBranches`, and the base branch at the end when it is a valid branch name not among them.
std::vector<std::string> protectedList(const std::optional<std::string>& base);

}
