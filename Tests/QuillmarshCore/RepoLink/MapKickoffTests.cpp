/*
 * Tests how MapKickoff::state places the map for a folder: in the working tree, on a base or other
 * local branch, on a map/init- branch, in a first-map worktree still being written, or absent. It
 * also tests the helpers state leans on, plus actions, Staleness and trackedFiles. Real
 * repositories from GitFixtures are used throughout, and emptying PATH shows each git-backed
 * answer falling back to absent, empty or nullopt.
 */
#include "QuillmarshCore/RepoLink/MapKickoff.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/Map/MapLoader.h"

#include <algorithm>

namespace {

using GitFixtures::Repository;
using MapKickoff::Action;
using MapKickoff::InitBranch;
using MapKickoff::Staleness;
using MapKickoff::State;
namespace fs = std::filesystem;

// Commits an empty-object map on whatever branch is checked out, so tests switch branches first to
// choose where the map lives.
const std::string commitMap = "mkdir -p .pennoak/map && echo '{}' > .pennoak/map/map.json && git add .pennoak"
                              " && git commit -q -m map";

// Expected worktree paths are canonicalised so they match the resolved paths that state reports
// and git lists, even when the temporary folder sits behind a symlink.
fs::path real(const fs::path& path) { return fs::weakly_canonical(path); }

// The fake git logs its arguments and fails. So state asks only rev-parse --show-toplevel, once,
// and then looks for .pennoak/map/map.json in the folder itself.
TEST(MapKickoffState, FolderOutsideGitAsksGitOnce) {
    TestSupport::TempDir folder;
    GitFixtures::FakeGit git("echo \"$*\" >> '" + (folder.path() / "calls").string() + "'; exit 128");
    EXPECT_EQ(MapKickoff::state(folder.path()), State::absent());
    EXPECT_EQ(TestSupport::readFile(folder.path() / "calls"), "rev-parse --show-toplevel\n");

    TestSupport::writeFile(folder.path() / ".pennoak/map/map.json", "{}");
    EXPECT_EQ(MapKickoff::state(folder.path()), State::present());
    EXPECT_TRUE(MapKickoff::state(folder.path()).hasMap());
}

// A subfolder resolves to the repository top, so the map counts as present there. On feature,
// branched before the map, local main is reported. After main is reset, only origin's copy has the
// map, which shows local refs are tried first.
TEST(MapKickoffState, FindsTheMapOnBaseBranchesLocalFirst) {
    Repository repo;
    repo.run("git branch feature && " + commitMap);
    repo.addBareOrigin();
    fs::create_directories(repo.path() / "sub");
    EXPECT_EQ(MapKickoff::state(repo.path() / "sub"), State::present());

    repo.run("git checkout -q feature");
    EXPECT_EQ(MapKickoff::state(repo.path()), State::onBase("main"));

    // Only origin has it now.
    repo.run("git checkout -q main && git reset -q --hard HEAD~1 && git checkout -q feature");
    EXPECT_EQ(MapKickoff::state(repo.path()), State::onBase("origin/main"));
}

// With origin's HEAD set, the bases are the local and then the remote copy of that branch. Without
// a remote, the configured default branch comes first, then main and master.
TEST(MapKickoffBaseRefs, FollowOriginsHeadOrTheConfiguredDefault) {
    Repository repo;
    repo.run("git branch develop");
    repo.addBareOrigin();
    repo.run("git remote set-head origin develop");
    EXPECT_EQ(MapKickoff::baseRefs(repo.path()),
              (std::vector<std::string>{"refs/heads/develop", "refs/remotes/origin/develop"}));

    Repository alone;
    alone.run("git config init.defaultBranch trunk && git branch trunk && git branch master");
    EXPECT_EQ(MapKickoff::baseRefs(alone.path()),
              (std::vector<std::string>{"refs/heads/trunk", "refs/heads/main", "refs/heads/master"}));
}

// Dates sort newest first. On one date a numeric suffix compares as a number, so -10 precedes -2,
// a non-numeric suffix follows, and the bare date comes last. For the same branch, local precedes
// origin although the input lists origin first, so the comparator itself orders them.
TEST(MapKickoffNewerFirst, OrdersByDateThenNumberLocalFirst) {
    auto local = [](std::string name) { return InitBranch{name, "refs/heads/" + name, true}; };
    auto remote = [](std::string name) { return InitBranch{"origin/" + name, "refs/remotes/origin/" + name, false}; };
    std::vector<InitBranch> shuffled{remote("map/init-2025-03-01"), local("map/init-2025-02-28"),
                                     local("map/init-2025-03-01"),  local("map/init-2025-03-01-x"),
                                     remote("map/init-2025-03-01-2"), local("map/init-2025-03-01-10")};
    std::ranges::stable_sort(shuffled, MapKickoff::newerFirst);
    std::vector<std::string> names;
    for (const auto& entry : shuffled) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"map/init-2025-03-01-10", "origin/map/init-2025-03-01-2",
                                               "map/init-2025-03-01-x", "map/init-2025-03-01",
                                               "origin/map/init-2025-03-01", "map/init-2025-02-28"}));
}

// Both first-map branches carry the map, so the later date wins, and with no worktree the path is
// empty.
TEST(MapKickoffState, NewestFirstMapBranchWithTheMap) {
    Repository repo;
    for (const auto* day : {"2025-03-01", "2025-03-02"})
        repo.run(std::string("git checkout -q -b map/init-") + day + " main && " + commitMap);
    repo.run("git checkout -q main");
    EXPECT_EQ(MapKickoff::state(repo.path()), State::onBranch("map/init-2025-03-02", std::nullopt));
}

// Once origin is added it carries the branch too, yet the local copy is reported with its
// worktree, and opening that worktree is the only action.
TEST(MapKickoffState, LocalCopyOfAFirstMapBranchIsExaminedBeforeOrigins) {
    Repository repo;
    auto worktree = repo.dir().path() / "mapping";
    repo.run("git worktree add -q -b map/init-2025-05-01 '" + worktree.string() + "'");
    GitFixtures::sh(worktree, commitMap);
    repo.addBareOrigin();
    auto state = MapKickoff::state(repo.path());
    EXPECT_EQ(state, State::onBranch("map/init-2025-05-01", real(worktree)));
    EXPECT_EQ(MapKickoff::actions(state, std::nullopt, false), std::vector{Action::openWorktree(real(worktree))});
}

// An empty first-map worktree is in progress, with "start again" offered only while no agent runs.
// An uncommitted map.json sets the written flag. A local branch with a committed map outranks the
// worktree. With the folder deleted, the branch counts only once it holds the map commit, and it
// is then opened by ref.
TEST(MapKickoffState, FirstMapWorktreeInProgressThenDeleted) {
    Repository repo;
    auto worktree = repo.dir().path() / "map wt";
    repo.run("git worktree add -q -b map/init-2025-04-01 '" + worktree.string() + "'");
    auto listed = repo.run("git worktree list --porcelain");
    ASSERT_NE(listed.find("worktree " + real(worktree).string()), std::string::npos) << listed;

    auto state = MapKickoff::state(repo.path());
    EXPECT_EQ(state, State::inProgress("map/init-2025-04-01", real(worktree), false));
    EXPECT_FALSE(state.hasMap());
    EXPECT_EQ(MapKickoff::actions(state, std::nullopt, false),
              (std::vector{Action::openWorktree(real(worktree)), Action::createAgain()}));
    EXPECT_EQ(MapKickoff::actions(state, std::nullopt, true), std::vector{Action::openWorktree(real(worktree))});

    TestSupport::writeFile(worktree / ".pennoak/map/map.json", "{}");
    EXPECT_EQ(MapKickoff::state(repo.path()), State::inProgress("map/init-2025-04-01", real(worktree), true));

    // Another local branch with the map wins over a first map still being written.
    repo.run("git checkout -q -b feature-x && " + commitMap + " && git checkout -q main");
    EXPECT_EQ(MapKickoff::state(repo.path()), State::onBase("feature-x"));
    repo.run("git branch -q -D feature-x");

    // The folder gone: without a commit the branch is passed over, with one it is the map's home.
    fs::remove_all(worktree);
    EXPECT_EQ(MapKickoff::state(repo.path()), State::absent());
    // Pruning drops the stale worktree record, since git will not check out a branch it still
    // lists as checked out elsewhere.
    repo.run("git worktree prune && git checkout -q map/init-2025-04-01 && " + commitMap + " && git checkout -q main");
    state = MapKickoff::state(repo.path());
    EXPECT_EQ(state, State::onBranch("map/init-2025-04-01", std::nullopt));
    EXPECT_EQ(MapKickoff::actions(state, std::nullopt, false), std::vector{Action::openRef("map/init-2025-04-01")});
}

// Committer dates are set explicitly. The first-map branch is skipped though it is dated latest,
// and plain's later commit has no map, so "newer" wins.
TEST(MapKickoffLocalBranchWithMap, MostRecentlyCommittedBranchOtherThanFirstMaps) {
    Repository repo;
    EXPECT_EQ(MapKickoff::localBranchWithMap(repo.path()), std::nullopt);
    auto commitOn = [&](const std::string& branch, const std::string& date) {
        repo.run("git checkout -q -b " + branch + " main && export GIT_COMMITTER_DATE=" + date + " && " + commitMap);
    };
    commitOn("map/init-2025-01-01", "2030-01-01T00:00:00Z");
    commitOn("older", "2020-01-01T00:00:00Z");
    commitOn("newer", "2024-01-01T00:00:00Z");
    repo.run("git checkout -q -b plain main && git commit -q --allow-empty -m later && git checkout -q main");
    EXPECT_EQ(MapKickoff::localBranchWithMap(repo.path()), "newer");
}

// When staleness wants a refresh, because of errors or drift, refresh is offered before open.
// Clean, unknown or no staleness put open first. An absent map offers only create, even while an
// agent runs.
TEST(MapKickoffActions, FollowTheStateAndStaleness) {
    struct Case {
        State state;
        std::optional<Staleness> staleness;
        bool running;
        std::vector<Action> expected;
    };
    const Case cases[] = {
        {State::present(), Staleness::drift(5), false, {Action::refresh(), Action::open()}},
        {State::present(), Staleness::errors(2), true, {Action::refresh(), Action::open()}},
        {State::present(), Staleness::clean(), false, {Action::open(), Action::refresh()}},
        {State::present(), Staleness::unknown("Not a git repository: /x"), false, {Action::open(), Action::refresh()}},
        {State::present(), std::nullopt, false, {Action::open(), Action::refresh()}},
        {State::absent(), Staleness::drift(1), true, {Action::create()}},
        {State::onBase("origin/main"), std::nullopt, false, {Action::openRef("origin/main")}},
        {State::inProgress("map/init-1", "/w", true), std::nullopt, false, {Action::openWorktree("/w")}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(MapKickoff::actions(item.state, item.staleness, item.running), item.expected);
}

// counting looks at errors first: any error outranks drift, and drift outranks clean. Unknown does
// not ask for a refresh, and equal counts of different kinds compare unequal.
TEST(MapKickoffStaleness, ErrorsOutrankDrift) {
    EXPECT_EQ(Staleness::counting(2, 5), Staleness::errors(2));
    EXPECT_EQ(Staleness::counting(0, 5), Staleness::drift(5));
    EXPECT_EQ(Staleness::counting(0, 0), Staleness::clean());
    EXPECT_TRUE(Staleness::errors(2).wantsRefresh());
    EXPECT_FALSE(Staleness::unknown("x").wantsRefresh());
    EXPECT_NE(Staleness::drift(2), Staleness::errors(2));
}

TEST(MapKickoffStaleness, ChecksTheWorkingTreesMap) {
    TestSupport::TempDir outside;
    LiveMapGit git;
    EXPECT_EQ(MapKickoff::staleness(outside.path(), git),
              Staleness::unknown("Not a git repository: " + outside.path().string()));

    Repository repo;
    repo.write(".pennoak/map/map.json", "{\"version\": 1");
    repo.write("src/app.ts", "x");
    // The map's JSON is unclosed. The expected count comes from running MapCheck on the same
    // working tree, so the test follows the checker rather than a fixed number.
    auto result = MapCheck::run(MapLoader::loadWorkingTree(repo.path(), git).input);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(MapKickoff::staleness(repo.path(), git), Staleness::errors(result.errors.size()));
}

// File names with a space and a line feed are committed, and counting NUL separators from git
// ls-files -z gives the true count of three. With PATH emptied git cannot run, so even with the
// map committed on main, every git-backed answer below is absent, empty or nullopt.
TEST(MapKickoffTrackedFiles, CountsWhatGitListsOrNothingWithoutGit) {
    Repository repo;
    repo.write("a b.txt", "a");
    repo.write("line\nfeed.txt", "b");
    repo.write("dir/c.txt", "c");
    repo.run("git add -A && git commit -q -m files");
    auto listed = repo.run("git ls-files -z | tr -cd '\\000' | wc -c");
    EXPECT_EQ(MapKickoff::trackedFiles(repo.path()), std::stoul(listed));
    EXPECT_EQ(MapKickoff::trackedFiles(repo.path()), 3u);

    repo.run("git branch feature && " + commitMap + " && git checkout -q feature");
    TestSupport::TempDir empty;
    TestSupport::ScopedEnvironment path("PATH", empty.path().string());
    EXPECT_EQ(MapKickoff::state(repo.path()), State::absent());
    EXPECT_EQ(MapKickoff::baseRefs(repo.path()), std::vector<std::string>{});
    EXPECT_EQ(MapKickoff::trackedFiles(repo.path()), std::nullopt);
    EXPECT_EQ(MapKickoff::localBranchWithMap(repo.path()), std::nullopt);
}

}
