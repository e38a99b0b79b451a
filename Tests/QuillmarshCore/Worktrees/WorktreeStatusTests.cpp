/*
 * These tests cover how Worktrees reports each worktree's state and decides whether it may be
 * removed. countChanges reads NUL-separated porcelain status into uncommitted and untracked
 * counts. WorktreeStatus::blockers turns a status into the reasons that prevent removal, each with
 * a sentence. statuses builds a status for every worktree of a repository, and remove refuses with
 * RemovalRefused or NotAWorktree. A fixture with eight worktrees, the main checkout included,
 * covers each state that the statuses and removal tests tell apart.
 */
#include "QuillmarshCore/Worktrees/WorktreeStatus.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

using GitFixtures::Repository;
using Blocker = WorktreeStatus::Blocker;
using Kind = WorktreeStatus::Blocker::Kind;
using Merged = WorktreeStatus::Merged;
namespace fs = std::filesystem;

TEST(WorktreesCountChanges, CountsPathsAndSkipsTheFormerPathOfRenames) {
    using namespace std::string_literals;
    struct Case {
        std::string porcelain;
        std::int64_t uncommitted, untracked;
    };
    const Case cases[] = {
        {"", 0, 0},
        {" M a\0R  new\0old\0?? b\0?? dir/\0"s, 2, 2},
        {"C  copy\0orig\0MM x\0"s, 2, 0},
        {"A  added\0\0\0 D gone\0"s, 2, 0},
        {"R  new"s, 1, 0},  // a rename as the last field ends the walk
    };
    for (const auto& c : cases)
        EXPECT_EQ(Worktrees::countChanges(c.porcelain), std::make_pair(c.uncommitted, c.untracked)) << c.porcelain;
}

// mainCheckout and unavailable each stand alone and end the checks. locked doesn't end them, so a
// missing comparison can still add unknown. A zero count adds no blocker, and sameChangesOnBase
// blocks nothing even with commits ahead.
TEST(WorktreeStatusBlockers, FollowTheFirstRuleThatAppliesAndReadAsSentences) {
    // Fixed fields: path "/w", branch "b", base "origin/main". Empty optionals stand for values
    // git couldn't read.
    auto status = [](bool isMain, bool available, bool locked, std::optional<std::int64_t> uncommitted,
                     std::optional<std::int64_t> untracked, std::optional<std::int64_t> ahead,
                     std::optional<Merged> merged) {
        return WorktreeStatus{"/w",        "b",       isMain,        available, locked,
                              uncommitted, untracked, "origin/main", ahead,     merged};
    };
    struct Case {
        WorktreeStatus status;
        std::vector<Blocker> blockers;
    };
    const Case cases[] = {
        {status(true, true, true, 3, 0, 0, Merged::onBase), {{Kind::mainCheckout}}},
        {status(false, false, true, {}, {}, {}, {}), {{Kind::unavailable}}},
        {status(false, true, true, 0, 0, 0, Merged::onBase), {{Kind::locked}}},
        {status(false, true, false, 2, 1, 3, Merged::unmerged),
         {{Kind::uncommitted, 2}, {Kind::untracked, 1}, {Kind::unmerged, 3}}},
        {status(false, true, false, 0, 0, 4, Merged::sameChangesOnBase), {}},
        {status(false, true, true, 0, 0, {}, {}), {{Kind::locked}, {Kind::unknown}}},
        {status(false, true, false, {}, {}, 0, Merged::onBase), {{Kind::unknown}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.blockers(), c.blockers);
        // canRemove is true exactly when blockers is empty, in every case.
        EXPECT_EQ(c.status.canRemove(), c.blockers.empty());
    }
    struct Sentence {
        Blocker blocker;
        std::string text;
    };
    // Counts read singular only for 1, so 0 takes the plural. The unmerged sentence names the base
    // passed in, here "dev".
    const Sentence sentences[] = {
        {{Kind::uncommitted, 1}, "1 uncommitted change."},
        {{Kind::uncommitted, 2}, "2 uncommitted changes."},
        {{Kind::untracked, 1}, "1 untracked file."},
        {{Kind::untracked, 0}, "0 untracked files."},
        {{Kind::unmerged, 1}, "1 commit not on dev."},
        {{Kind::unmerged, 12}, "12 commits not on dev."},
        {{Kind::mainCheckout}, "This is the repository's own checkout."},
        {{Kind::unavailable}, "Its folder isn't available, so it can't be checked."},
        {{Kind::locked}, "Locked with git worktree lock."},
        {{Kind::unknown}, "Git couldn't read its state."},
    };
    for (const auto& s : sentences) EXPECT_EQ(s.blocker.sentence("dev"), s.text);
    // The refusal message is "Not removed: " followed by each blocker's sentence, joined with a
    // space.
    EXPECT_STREQ(Worktrees::RemovalRefused("/w", "origin/main", {{Kind::uncommitted, 2}, {Kind::unmerged, 1}}).what(),
                 "Not removed: 2 uncommitted changes. 1 commit not on origin/main.");
    EXPECT_STREQ(Worktrees::NotAWorktree("/x y").what(), "/x y isn't a worktree of this repository.");
}

// A repository with a bare origin and worktrees in every state the cleanup view tells apart.
struct Worktrees6 {
    // Worktrees are made as siblings of the repository folder, under the same parent as the bare
    // origin.
    Repository repo;
    fs::path top = repo.dir().path();
    Worktrees6() {
        repo.addBareOrigin();
        // "dirty" has one commit ahead, one modified tracked file, and two untracked entries: new1
        // and the folder d, which porcelain lists as one entry.
        repo.run("git worktree add -q ../clean -b clean"
                 " && git worktree add -q ../dirty -b dirty && cd ../dirty && echo x > tracked && git add tracked"
                 " && git commit -q -m tracked && echo y > tracked && echo u > new1 && mkdir d && echo u > d/f");
        // "ahead" has two commits that are on no other branch.
        repo.run("git worktree add -q ../ahead -b ahead && cd ../ahead && echo a > a && git add a && git commit -q -m a"
                 " && echo b > b && git add b && git commit -q -m b");
        // The squash merge is pushed, so origin/main gets the same changes as "squashed" while its
        // two commits stay unmerged by ancestry.
        repo.run(
            "git worktree add -q ../squashed -b squashed && cd ../squashed && echo s > s && git add s"
            " && git commit -q -m s1 && echo t > t && git add t && git commit -q -m s2"
            " && cd ../repo && git merge -q --squash squashed && git commit -q -m 'squash' && git push -q origin main");
        // "reverted" starts from the pushed origin/main. A commit and its revert leave it two
        // commits ahead with no net change, which still counts as unmerged.
        repo.run("git worktree add -q ../reverted -b reverted origin/main && cd ../reverted && echo r > r && git add r"
                 " && git commit -q -m r && git revert --no-edit HEAD >/dev/null");
        // "gone" is locked and then its folder is deleted, so git still lists it but it can't be
        // checked.
        repo.run("git worktree add -q ../locked -b locked && git worktree lock ../locked"
                 " && git worktree add -q ../gone -b gone && git worktree lock ../gone && rm -rf ../gone");
    }
    // Every non-main worktree here has its branch named after its folder and its base at
    // origin/main.
    WorktreeStatus expected(const std::string& name, bool available, bool locked, std::optional<std::int64_t> changes,
                            std::optional<std::int64_t> untracked, std::optional<std::int64_t> ahead,
                            std::optional<Merged> merged) const {
        return {top / name, name, false, available, locked, changes, untracked, "origin/main", ahead, merged};
    }
};

TEST(WorktreesStatuses, ReportWhatRemovingEachWorktreeWouldLose) {
    Worktrees6 fixture;
    // Statuses come back with the main checkout first, then the other worktrees in the order of
    // the expected list.
    auto statuses = Worktrees::statuses(fixture.repo.path());
    std::vector<WorktreeStatus> expected{
        {fixture.repo.path(), "main", true, true, false, 0, 0, "origin/main", 0, Merged::onBase},
        fixture.expected("ahead", true, false, 0, 0, 2, Merged::unmerged),
        fixture.expected("clean", true, false, 0, 0, 0, Merged::onBase),
        fixture.expected("dirty", true, false, 1, 2, 1, Merged::unmerged),
        fixture.expected("gone", false, true, {}, {}, {}, {}),
        fixture.expected("locked", true, true, 0, 0, 0, Merged::onBase),
        fixture.expected("reverted", true, false, 0, 0, 2, Merged::unmerged),  // changes nothing in sum
        fixture.expected("squashed", true, false, 0, 0, 2, Merged::sameChangesOnBase),
    };
    EXPECT_EQ(statuses, expected);
    // Index 4 is "gone": being unavailable hides its lock.
    EXPECT_EQ(statuses[4].blockers(), std::vector<Blocker>{{Kind::unavailable}});
    EXPECT_EQ(statuses[5].blockers(), std::vector<Blocker>{{Kind::locked}});

    // A base git can't resolve leaves the comparison unknown, which blocks removal.
    auto unknown = Worktrees::status(Worktrees::list(fixture.repo.path())[2], "no-such-base", fixture.repo.path());
    EXPECT_EQ(unknown.ahead, std::nullopt);
    EXPECT_EQ(unknown.blockers(), std::vector<Blocker>{{Kind::unknown}});
}

// Each refused removal must throw with the full sentence and the path as given, and must leave
// git's list of worktrees unchanged.
TEST(WorktreesRemove, RefusesWhileSomethingWouldBeLostAndKeepsTheBranch) {
    Worktrees6 fixture;
    const auto& repo = fixture.repo;
    struct Case {
        std::string name;
        std::string sentence;
    };
    const Case cases[] = {
        {"dirty", "Not removed: 1 uncommitted change. 2 untracked files. 1 commit not on origin/main."},
        {"ahead", "Not removed: 2 commits not on origin/main."},
        {"locked", "Not removed: Locked with git worktree lock."},
        {"gone", "Not removed: Its folder isn't available, so it can't be checked."},
        {"repo", "Not removed: This is the repository's own checkout."},
    };
    auto before = repo.run("git worktree list --porcelain");
    for (const auto& c : cases) {
        try {
            // The main checkout is refused as its own checkout, not as a missing worktree.
            Worktrees::remove(fixture.top / c.name, repo.path());
            ADD_FAILURE() << c.name << " was removed";
        } catch (const Worktrees::RemovalRefused& refusal) {
            EXPECT_EQ(refusal.what(), c.sentence);
            EXPECT_EQ(refusal.path, (fixture.top / c.name).string());
        }
    }
    // A refusal changes nothing that git records about worktrees.
    EXPECT_EQ(repo.run("git worktree list --porcelain"), before);
    EXPECT_TRUE(fs::exists(fixture.top / "dirty" / "new1"));

    // Named through a link to its folder, a squash-merged worktree goes; its branch stays.
    fs::create_directory_symlink(fixture.top / "squashed", fixture.top / "via-link");
    // The path is resolved through the link to the registered worktree before it is checked and
    // removed.
    Worktrees::remove(fixture.top / "via-link", repo.path());
    EXPECT_FALSE(fs::exists(fixture.top / "squashed"));
    // Removing a worktree deletes its folder but keeps its branch.
    EXPECT_EQ(repo.run("git branch --list squashed"), "  squashed\n");
    Worktrees::remove(fixture.top / "clean", repo.path());
    EXPECT_FALSE(fs::exists(fixture.top / "clean"));

    // Covered here: a worktree already removed, the bare origin, and a folder that never existed.
    // Each one throws NotAWorktree carrying the path as given.
    for (const auto& folder : {fixture.top / "clean", fixture.top / "origin.git", fixture.top / "elsewhere"}) {
        try {
            Worktrees::remove(folder, repo.path());
            ADD_FAILURE() << folder;
        } catch (const Worktrees::NotAWorktree& refusal) { EXPECT_EQ(refusal.path, folder.string()); }
    }
}

}
