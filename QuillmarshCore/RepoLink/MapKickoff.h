#pragma once
// Where a repository's map stands before a map agent is offered: in the checkout, committed on a
// base branch (or another local branch) not pulled here, committed on a first-map branch, being
// written in a first-map worktree, or nowhere; which actions fit; and, for a tool that cannot run
// the plugin's map skill itself, the newest copy of that skill's SKILL.md in the tools' plugin caches.
//
// Everything is read from git and the disk, nothing is written, and nothing throws: a git command
// that fails (git missing included) reads as "not found there". Git runs through `Git::run` and
// `Git::runData` one command after another on the caller's thread; every ref on a command line
// comes from git's own answers or begins with "refs/", so none can be read as an option.
#include "QuillmarshCore/Agents/AgentAccount.h"
#include "QuillmarshCore/Agents/FirstRunVersion.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class MapGitRunning;

namespace MapKickoff {

// Having this file, relative to the top folder, is what having a map means here.
inline constexpr std::string_view manifest = ".pennoak/map/map.json";
inline constexpr std::string_view initBranchPrefix = "map/init-";
// The plugin's folders in a tool's plugin cache: <root>/cache/<marketplace>/<plugin>/<copy>/.
inline constexpr std::string_view pluginMarketplace = "pennoak";
inline constexpr std::string_view pluginName = "pennoak";

struct State {
    struct Present {
        bool operator==(const Present&) const = default;
    };
    struct OnBase {
        std::string ref;  // short: "main", "origin/main", "feature-x"
        bool operator==(const OnBase&) const = default;
    };
    struct OnBranch {
        std::string branch;                             // "map/init-…" or "origin/map/init-…"
        std::optional<std::filesystem::path> worktree;  // when the branch's worktree is still on disk
        bool operator==(const OnBranch&) const = default;
    };
    struct InProgress {
        std::string branch;
        std::filesystem::path worktree;
        bool written = false;  // the manifest already stands in the worktree's files
        bool operator==(const InProgress&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };

    std::variant<Present, OnBase, OnBranch, InProgress, Absent> value;
    bool operator==(const State&) const = default;

    static State present() { return {Present{}}; }
    static State onBase(std::string ref) { return {OnBase{std::move(ref)}}; }
    static State onBranch(std::string branch, std::optional<std::filesystem::path> worktree) {
        return {OnBranch{std::move(branch), std::move(worktree)}};
    }
    static State inProgress(std::string branch, std::filesystem::path worktree, bool written) {
        return {InProgress{std::move(branch), std::move(worktree), written}};
    }
    static State absent() { return {Absent{}}; }

    // present, onBase and onBranch.
    bool hasMap() const;
};

struct Staleness {
    struct Drift {
        std::size_t count = 0;
        bool operator==(const Drift&) const = default;
    };
    struct Errors {
        std::size_t count = 0;
        bool operator==(const Errors&) const = default;
    };
    struct Unknown {
        std::string reason;
        bool operator==(const Unknown&) const = default;
    };
    struct Clean {
        bool operator==(const Clean&) const = default;
    };

    std::variant<Drift, Errors, Unknown, Clean> value;
    bool operator==(const Staleness&) const = default;

    static Staleness drift(std::size_t count) { return {Drift{count}}; }
    static Staleness errors(std::size_t count) { return {Errors{count}}; }
    static Staleness unknown(std::string reason) { return {Unknown{std::move(reason)}}; }
    static Staleness clean() { return {Clean{}}; }
    // errors when there are any, else drift when there is any, else clean.
    static Staleness counting(std::size_t errorCount, std::size_t driftCount);

    // drift and errors.
    bool wantsRefresh() const;
};

struct Action {
    struct OpenRef {
        std::string ref;
        bool operator==(const OpenRef&) const = default;
    };
    struct OpenWorktree {
        std::filesystem::path worktree;
        bool operator==(const OpenWorktree&) const = default;
    };
    struct Create {
        bool operator==(const Create&) const = default;
    };
    struct CreateAgain {
        bool operator==(const CreateAgain&) const = default;
    };
    struct Open {
        bool operator==(const Open&) const = default;
    };
    struct Refresh {
        bool operator==(const Refresh&) const = default;
    };

    std::variant<OpenRef, OpenWorktree, Create, CreateAgain, Open, Refresh> value;
    bool operator==(const Action&) const = default;

    static Action openRef(std::string ref) { return {OpenRef{std::move(ref)}}; }
    static Action openWorktree(std::filesystem::path worktree) { return {OpenWorktree{std::move(worktree)}}; }
    static Action create() { return {Create{}}; }
    static Action createAgain() { return {CreateAgain{}}; }
    static Action open() { return {Open{}}; }
    static Action refresh() { return {Refresh{}}; }
};

// One first-map branch of the repository.
struct InitBranch {
    std::string name;  // without "refs/heads/" (local) or "refs/remotes/" (remote)
    std::string ref;   // the full ref
    bool local = false;
    bool operator==(const InitBranch&) const = default;
};

// The map state of the repository holding `folder`.
State state(const std::filesystem::path& folder);
// Whether the working tree's map has fallen behind: the checker's errors, else its drift, else
// clean; `unknown` with the loader's sentence when the map cannot be loaded.
Staleness staleness(const std::filesystem::path& folder, const MapGitRunning& git);
// The actions to offer, in display order. `staleness` matters only for `present` (absent while
// it is being worked out), `agentRunning` only for `inProgress`.
std::vector<Action> actions(const State& state, const std::optional<Staleness>& staleness, bool agentRunning);
// The existing full refs of the base branch candidates of the repository at `root`, in the order
// they are tried.
std::vector<std::string> baseRefs(const std::filesystem::path& root);
// The most recently committed local branch, other than first-map branches, with the manifest
// committed: one `git cat-file --batch-check` for all of them.
std::optional<std::string> localBranchWithMap(const std::filesystem::path& root);
// Whether `a` is examined before `b`: the newest date first, then the higher number, a local
// branch before its remote copy.
bool newerFirst(const InitBranch& a, const InitBranch& b);
// The number of files git tracks in the repository holding `folder`; nothing when git fails.
std::optional<std::size_t> trackedFiles(const std::filesystem::path& folder);

// The plugin folders searched for the map skill, in order: the account's own, then the default
// folders of the account's tool, Claude Code and Codex, each once.
std::vector<std::filesystem::path> skillSearchRoots(const AgentAccount& account, const std::filesystem::path& home);
// The map skill's SKILL.md of the newest plugin copy under the first root that has one: copies named
// as versions beat the others, which go by the file's modification time.
std::optional<std::filesystem::path> skillFile(const std::vector<std::filesystem::path>& roots);
// Whether `file` is the map skill's SKILL.md: its front matter (within the first 4096 bytes) names
// it "map". Since an agent is told to follow the file, only a regular file owned by this user and
// not writable by group or others counts.
bool isMapSkill(const std::filesystem::path& file);
// A plugin copy's folder name as a version: two or three numeric pieces before any "-" or "+".
std::optional<FirstRun::Version> semanticVersion(std::string_view name);

}
