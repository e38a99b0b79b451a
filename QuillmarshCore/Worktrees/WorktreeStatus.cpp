/*
 * Decides whether a worktree can be removed by building a status per worktree and turning it into
 * blockers. status reads changes with git status, counts commits ahead of one base per call, and
 * classifies them as onBase, sameChangesOnBase or unmerged. For that last split, sameChangesOnBase
 * asks git cherry about the branch's commits, then about one squashed commit. remove recomputes a
 * status right before git worktree remove and refuses while any blocker is left.
 */
#include "QuillmarshCore/Worktrees/WorktreeStatus.h"

#include "Platform/Text.h"
#include "Platform/TextPhrases.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Harness/Harness.h"
#include "QuillmarshCore/Git/Paths.h"

namespace {

// The base everything is compared against: the harness's, or git's default when the harness
// can't settle one.
std::string baseOf(const std::filesystem::path& repository) {
    // Any failure reading the harness rules falls back to Git::baseRef.
    try {
        return Harness::rules(repository).base;
    } catch (const std::exception&) { return Git::baseRef(repository); }
}

std::optional<std::string> trimmedOutput(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                                         const Git::Environment& environment = {}) {
    // A git failure and output that trims to empty both give nothing, so callers treat either as
    // unknown.
    try {
        auto out = Text::trimmed(Git::run(arguments, in, environment));
        if (out.empty()) return std::nullopt;
        return out;
    } catch (const std::exception&) { return std::nullopt; }
}

// `git cherry` marks with "-" each commit whose change the base already has.
bool isEquivalentToBase(const std::string& commit, const std::string& base, const std::filesystem::path& repository) {
    // A revision Git::isUnsafeRevision rejects never reaches git and counts as not equivalent.
    if (Git::isUnsafeRevision(commit) || Git::isUnsafeRevision(base)) return false;
    auto out = trimmedOutput({"cherry", base, commit}, repository);
    if (!out) return false;
    bool any = false;
    std::size_t start = 0;
    // After the last line, start passes the size and the loop ends; blank lines are skipped.
    while (start <= out->size()) {
        auto end = out->find('\n', start);
        if (end == std::string::npos) end = out->size();
        auto line = std::string_view(*out).substr(start, end - start);
        start = end + 1;
        if (Text::trimmed(line).empty()) continue;
        // A "+" line is a commit whose change base lacks, which settles false; output with no
        // marked line also gives false.
        if (!line.starts_with('-')) return false;
        any = true;
    }
    return any;
}

}

std::string WorktreeStatus::Blocker::sentence(const std::string& base) const {
    switch (kind) {
    // Text::counted picks the singular or plural wording by count; unknown and any value outside
    // the enum fall to the last sentence.
    case Kind::uncommitted: return Text::counted(count, "uncommitted change.", "uncommitted changes.");
    case Kind::untracked: return Text::counted(count, "untracked file.", "untracked files.");
    case Kind::unmerged: return Text::counted(count, "commit not on " + base + ".", "commits not on " + base + ".");
    case Kind::mainCheckout: return "This is the repository's own checkout.";
    case Kind::unavailable: return "Its folder isn't available, so it can't be checked.";
    case Kind::locked: return "Locked with git worktree lock.";
    case Kind::unknown: break;
    }
    return "Git couldn't read its state.";
}

std::vector<WorktreeStatus::Blocker> WorktreeStatus::blockers() const {
    using Kind = Blocker::Kind;
    // The main checkout and a missing folder each stand alone, before any git fact is consulted.
    if (isMain) return {{Kind::mainCheckout}};
    if (!available) return {{Kind::unavailable}};
    std::vector<Blocker> out;
    if (locked) out.push_back({Kind::locked});
    // Any absent fact adds unknown and ends the list, so counts aren't reported from an incomplete
    // picture; locked is still listed beside it.
    if (!uncommitted || !untracked || !ahead || !merged) {
        out.push_back({Kind::unknown});
        return out;
    }
    if (*uncommitted > 0) out.push_back({Kind::uncommitted, *uncommitted});
    if (*untracked > 0) out.push_back({Kind::untracked, *untracked});
    // Only unmerged blocks, with the number ahead as its count; onBase and sameChangesOnBase don't
    // block.
    if (*merged == Merged::unmerged) out.push_back({Kind::unmerged, *ahead});
    return out;
}

namespace Worktrees {

// The base class is built before the members, so the lambda reads base and blockers before they
// are moved.
RemovalRefused::RemovalRefused(std::string path, std::string base, std::vector<WorktreeStatus::Blocker> blockers)
    : std::runtime_error([&] {
          std::string sentence = "Not removed:";
          for (const auto& blocker : blockers) sentence += " " + blocker.sentence(base);
          return sentence;
      }()),
      path(std::move(path)), base(std::move(base)), blockers(std::move(blockers)) {}

NotAWorktree::NotAWorktree(std::string path)
    : std::runtime_error(path + " isn't a worktree of this repository."), path(std::move(path)) {}

std::pair<std::int64_t, std::int64_t> countChanges(std::string_view porcelain) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start < porcelain.size();) {
        auto end = porcelain.find('\0', start);
        if (end == std::string_view::npos) end = porcelain.size();
        if (end > start) fields.push_back(porcelain.substr(start, end - start));
        start = end + 1;
    }
    std::int64_t uncommitted = 0, untracked = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto code = fields[i].substr(0, 2);
        if (code == "??") {
            ++untracked;
            continue;
        }
        ++uncommitted;
        // A rename or copy entry is followed by a field with the original path, which is skipped;
        // the example above counts (1, 1).
        if (code.find('R') != std::string_view::npos || code.find('C') != std::string_view::npos) ++i;
    }
    return {uncommitted, untracked};
}

bool sameChangesOnBase(const std::string& head, const std::string& base, const std::filesystem::path& repository) {
    if (Git::isUnsafeRevision(head) || Git::isUnsafeRevision(base)) return false;
    // First, each of head's commits may already have an equivalent on base.
    if (isEquivalentToBase(head, base, repository)) return true;
    auto mergeBase = trimmedOutput({"merge-base", base, head}, repository);
    if (!mergeBase) return false;
    // Else the branch is taken as one change from the merge base; when head's tree equals the
    // merge base's tree, there is no net change and this gives false.
    auto headTree = trimmedOutput({"rev-parse", head + "^{tree}"}, repository);
    if (!headTree) return false;
    auto baseTree = trimmedOutput({"rev-parse", *mergeBase + "^{tree}"}, repository);
    if (!baseTree || *headTree == *baseTree) return false;
    // One commit holding the whole branch as a single change; the fixed identity and dates make
    // it the same object every time for the same tree and merge base.
    const Git::Environment fixed{
        {"GIT_AUTHOR_NAME", "Quillmarsh"},           {"GIT_COMMITTER_NAME", "Quillmarsh"},
        {"GIT_AUTHOR_EMAIL", "squash@invalid"},      {"GIT_COMMITTER_EMAIL", "squash@invalid"},
        {"GIT_AUTHOR_DATE", "2000-01-01T00:00:00Z"}, {"GIT_COMMITTER_DATE", "2000-01-01T00:00:00Z"},
    };
    // commit-tree writes a commit of head's tree whose only parent is the merge base; no branch
    // points at it.
    auto squashed =
        trimmedOutput({"commit-tree", *headTree, "-p", *mergeBase, "-m", "squash check"}, repository, fixed);
    // git cherry marks it "-" only when base has a commit with the same patch, as after a squash
    // merge.
    return squashed && isEquivalentToBase(*squashed, base, repository);
}

WorktreeStatus status(const Entry& entry, const std::string& base, const std::filesystem::path& repository) {
    WorktreeStatus status;
    status.path = entry.path;
    status.branch = entry.branch;
    status.isMain = entry.isMain;
    status.locked = entry.isLocked;
    status.base = base;
    // Links to folders and prunable entries are unavailable, and every git fact stays absent.
    status.available = !entry.isPrunable && Paths::kind(entry.path) == Paths::Kind::directory;
    if (!status.available) return status;
    // git status runs inside the worktree; a failure leaves both counts absent, which blockers
    // reports as unknown.
    try {
        auto [uncommitted, untracked] =
            countChanges(Git::run({"status", "--porcelain=v1", "-z", "--untracked-files=normal"}, entry.path));
        status.uncommitted = uncommitted;
        status.untracked = untracked;
    } catch (const std::exception&) {}
    // Without a head, or without a count from Git::commitCount, ahead and merged stay absent; zero
    // ahead is onBase without comparing changes.
    if (entry.head) {
        status.ahead = Git::commitCount(base, *entry.head, repository);
        if (status.ahead) {
            if (*status.ahead == 0)
                status.merged = WorktreeStatus::Merged::onBase;
            else if (sameChangesOnBase(*entry.head, base, repository))
                status.merged = WorktreeStatus::Merged::sameChangesOnBase;
            else
                status.merged = WorktreeStatus::Merged::unmerged;
        }
    }
    return status;
}

std::vector<WorktreeStatus> statuses(const std::filesystem::path& repository) {
    // The base is read once and shared by every status.
    auto base = baseOf(repository);
    std::vector<WorktreeStatus> out;
    for (const auto& entry : list(repository))
        if (!entry.isBare) out.push_back(status(entry, base, repository));
    return out;
}

void remove(const std::filesystem::path& worktree, const std::filesystem::path& repository) {
    auto base = baseOf(repository);
    // Canonical comparison lets a link or a differently written path find its entry.
    auto wanted = Paths::canonical(worktree).string();
    for (const auto& entry : list(repository)) {
        if (entry.isBare || Paths::canonical(entry.path).string() != wanted) continue;
        // The status is computed afresh, so removal follows the worktree's state at this moment,
        // not an earlier listing.
        auto blockers = status(entry, base, repository).blockers();
        if (!blockers.empty()) throw RemovalRefused(entry.path.string(), base, std::move(blockers));
        // No --force is passed, so git's own checks still apply.
        Git::run({"worktree", "remove", "--", entry.path.string()}, repository);
        return;
    }
    // Reached when no non-bare entry matches the canonical path.
    throw NotAWorktree(worktree.string());
}

}
