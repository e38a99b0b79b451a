#pragma once
// What removing a worktree would lose, and removal only when nothing would be. A status reads
// the worktree's changes, its commits missing from the base and whether their changes reached the
// base anyway (squash-merged or cherry-picked); a fact git can't give stays absent and blocks
// removal, so a worktree that can't be read is never removed. Branches are never deleted.
#include "QuillmarshCore/Worktrees/Worktrees.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct WorktreeStatus {
    enum class Merged { onBase, sameChangesOnBase, unmerged };

    // One reason the worktree stays; `count` is the payload of the three counting kinds.
    struct Blocker {
        enum class Kind { uncommitted, untracked, unmerged, mainCheckout, unavailable, locked, unknown };
        Kind kind;
        std::int64_t count = 0;
        std::string sentence(const std::string& base) const;
        bool operator==(const Blocker&) const = default;
    };

    std::filesystem::path path;  // as git lists it
    std::optional<std::string> branch;
    bool isMain = false;
    bool available = false;  // not prunable, and a folder (not a link to one) at the path
    bool locked = false;
    std::optional<std::int64_t> uncommitted;
    std::optional<std::int64_t> untracked;
    std::string base;
    std::optional<std::int64_t> ahead;
    std::optional<Merged> merged;
    bool operator==(const WorktreeStatus&) const = default;

    std::string id() const { return path.string(); }
    std::vector<Blocker> blockers() const;
    bool canRemove() const { return blockers().empty(); }
};

namespace Worktrees {

// "Not removed: " and the blockers' sentences, joined by spaces.
class RemovalRefused : public std::runtime_error {
public:
    RemovalRefused(std::string path, std::string base, std::vector<WorktreeStatus::Blocker> blockers);
    std::string path;
    std::string base;
    std::vector<WorktreeStatus::Blocker> blockers;
    bool operator==(const RemovalRefused& other) const {
        return path == other.path && base == other.base && blockers == other.blockers;
    }
};

// "<path> isn't a worktree of this repository."
class NotAWorktree : public std::runtime_error {
public:
    explicit NotAWorktree(std::string path);
    std::string path;
    bool operator==(const NotAWorktree& other) const { return path == other.path; }
};

// One status per worktree that is not bare, in git's order. Throws `Git::Failure` of the listing.
std::vector<WorktreeStatus> statuses(const std::filesystem::path& repository);
// Never throws: what git can't tell stays absent.
WorktreeStatus status(const Entry& entry, const std::string& base, const std::filesystem::path& repository);
// (uncommitted, untracked) paths of `git status --porcelain=v1 -z` output.
std::pair<std::int64_t, std::int64_t> countChanges(std::string_view porcelain);
// Whether the changes of `head` since it left `base` are on `base` already, as one squashed change
// or as equivalent commits.
bool sameChangesOnBase(const std::string& head, const std::string& base, const std::filesystem::path& repository);
// Removes the worktree at `worktree` (found through canonical paths) with `git worktree remove`,
// only when it has no blocker. Throws `NotAWorktree`, `RemovalRefused` (nothing changed) or `Git::Failure`.
void remove(const std::filesystem::path& worktree, const std::filesystem::path& repository);

}
