/*
 * Checks how worktree folders are planned and then made, found or adopted against real git
 * repositories built by the fixture. plan and planLog turn a branch, or a log reference and title,
 * into a Plan, and ensure acts on that Plan. ensure either creates a worktree, finds one already
 * in place, adopts the one git lists for the branch, or refuses with a sentence. Refusals are
 * checked against a snapshot of the fixture's files plus git's worktree and branch lists, taken
 * before and compared after. rootState and WorktreePlace::of are checked apart, as choices over
 * paths and settings alone.
 */
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Worktrees/WorktreePlace.h"
#include "QuillmarshCore/Worktrees/Worktrees.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

using GitFixtures::Repository;
using EnsureFailure = Worktrees::Failure;
using Worktrees::Placement;
using Worktrees::RootState;
namespace fs = std::filesystem;

// Everything below the fixture's folder with each file's kind, plus git's worktrees and branches:
// what a refusal must leave exactly as it was.
std::string snapshot(const Repository& repo) {
    // find prunes repo/.git/logs so its contents stay out of the comparison. %y prints each
    // entry's type letter, so a folder turned into a file or link changes the text. sort makes the
    // order independent of the filesystem's listing order.
    return GitFixtures::sh(repo.dir().path(), "find . -path ./repo/.git/logs -prune -o -printf '%y %p\\n' | sort") +
           repo.run("git worktree list --porcelain && git branch -a");
}

// An empty `in` stands for the main checkout; any other path resolves the revision inside that
// worktree. Git::line takes the single output line, so results compare as bare hashes.
std::string head(const Repository& repo, const std::string& revision, const fs::path& in = {}) {
    return Git::line(GitFixtures::sh(in.empty() ? repo.path() : in, "git rev-parse " + revision));
}

// Slashes in the branch become dashes in the folder name. With no root, the folder goes in
// "<checkout>.worktrees" beside the checkout; with a root, it goes under root/<checkout name>. A
// trailing slash on either path changes nothing, and "x..y" keeps its dots.
TEST(WorktreesPlan, PutsTheBranchFolderBesideTheCheckoutOrUnderTheRoot) {
    struct Case {
        std::string branch;
        fs::path repository;
        std::optional<fs::path> root;
        fs::path path;
    };
    const Case cases[] = {
        {"feature/login", "/src/app", std::nullopt, "/src/app.worktrees/feature-login"},
        {"feature/login", "/src/app", fs::path("/wt"), "/wt/app/feature-login"},
        {"a/b/c", "/src/app/", std::nullopt, "/src/app.worktrees/a-b-c"},
        {"x..y", "/src/app", fs::path("/wt/"), "/wt/app/x..y"},
    };
    for (const auto& c : cases) {
        // The last two arguments are the base and the remote; they pass into the Plan unchanged.
        auto plan = Worktrees::plan(c.branch, c.repository, c.root, "origin/dev", "origin/x");
        EXPECT_EQ(plan, (Worktrees::Plan{c.repository, c.path, c.branch, c.root, "origin/dev", "origin/x"}))
            << c.branch;
    }
    // The branch is made from the reference and the title as branchName does, and the folder takes
    // the same name. It has no base and no remote.
    EXPECT_EQ(Worktrees::planLog("KEP-12", "Fix the login page!", "/src/app", std::nullopt),
              (Worktrees::Plan{"/src/app", "/src/app.worktrees/kep-12-fix-the-login-page", "kep-12-fix-the-login-page",
                               std::nullopt, std::nullopt, std::nullopt}));
}

TEST(WorktreesEnsure, MakesFindsAndAdoptsWorktrees) {
    Repository repo;
    auto planned = repo.dir().path() / "repo.worktrees" / "feat-one";
    auto plan = Worktrees::plan("feat/one", repo.path(), std::nullopt);
    // The third field is the created flag. With no origin here, the new branch starts at main's
    // commit, as the next line checks.
    EXPECT_EQ(Worktrees::ensure(plan), (Placement{planned, "feat/one", true, false}));
    EXPECT_EQ(head(repo, "HEAD", planned), head(repo, "main"));
    // Found in place: the folder as git lists it, so a link in the checkout's path is resolved.
    fs::create_directory_symlink(repo.dir().path(), repo.dir().path() / "link");
    // The checkout is named through a symlinked parent; the expected path is still the real one,
    // and created is false.
    auto throughLink = Worktrees::plan("feat/one", repo.dir().path() / "link" / "repo", std::nullopt);
    EXPECT_EQ(Worktrees::ensure(throughLink), (Placement{planned, "feat/one", false, false}));

    // A branch checked out elsewhere is adopted where it is.
    repo.run("git worktree add -q ../elsewhere -b feat/two");
    // The folder returned is where git lists the branch, and nothing is made in the planned
    // folder.
    auto adopted = Worktrees::ensure(Worktrees::plan("feat/two", repo.path(), std::nullopt));
    EXPECT_EQ(adopted, (Placement{repo.dir().path() / "elsewhere", "feat/two", false, true}));
    EXPECT_FALSE(fs::exists(repo.dir().path() / "repo.worktrees" / "feat-two"));

    // An existing local branch is checked out, not made again.
    repo.run("git branch old && git commit -q --allow-empty -m later");
    // old stays one commit behind main, so the worktree's head matching old rather than main shows
    // that the existing branch was checked out.
    EXPECT_TRUE(Worktrees::ensure(Worktrees::plan("old", repo.path(), std::nullopt)).created);
    EXPECT_EQ(head(repo, "HEAD", repo.dir().path() / "repo.worktrees" / "old"), head(repo, "old"));
}

TEST(WorktreesEnsure, StartsNewBranchesFromTheRemoteTheBaseOrTheDefaultBase) {
    Repository repo;
    repo.addBareOrigin();
    // only-remote survives only on origin once the local branch is deleted and fetched. main then
    // gains one local commit, so a start from origin/main differs from main. side points at the
    // commit before that one.
    repo.run("git checkout -q -b only-remote && git commit -q --allow-empty -m r && git push -q origin only-remote"
             " && git checkout -q main && git branch -q -D only-remote && git fetch -q origin"
             " && git commit -q --allow-empty -m 'local only' && git branch side HEAD~1");
    auto tracked = Worktrees::ensure(
        Worktrees::plan("only-remote", repo.path(), std::nullopt, std::nullopt, "origin/only-remote"));
    EXPECT_EQ(head(repo, "HEAD", tracked.path), head(repo, "origin/only-remote"));
    // A branch made from a remote tracks it.
    EXPECT_EQ(Git::line(repo.run("git rev-parse --abbrev-ref only-remote@{upstream}")), "origin/only-remote");

    auto fromBase = Worktrees::ensure(Worktrees::plan("from-side", repo.path(), std::nullopt, "side"));
    EXPECT_EQ(head(repo, "HEAD", fromBase.path), head(repo, "side"));
    // Without base or remote the start is the default base (origin's HEAD), and nothing is tracked.
    auto fresh = Worktrees::ensure(Worktrees::plan("fresh", repo.path(), std::nullopt));
    EXPECT_EQ(head(repo, "HEAD", fresh.path), head(repo, "origin/main"));
    EXPECT_NE(head(repo, "HEAD", fresh.path), head(repo, "main"));
    // "|| true" keeps the missing key's failing exit status from failing run; empty output means
    // no upstream is set.
    EXPECT_EQ(repo.run("git config --get branch.fresh.merge || true"), "");
}

TEST(WorktreesEnsure, RefusesWithoutChangingAnythingOnDisk) {
    Repository repo;
    auto top = repo.dir().path();
    // Sets up linked worktrees with another branch, with a detached head, and one whose folder is
    // then deleted while git still lists it.
    repo.run("git worktree add -q ../repo.worktrees/on-other -b other && git worktree add -q --detach "
             "../repo.worktrees/detached && git worktree add -q ../gone -b gone && rm -rf ../gone");
    fs::create_directories(top / "repo.worktrees" / "plain");
    TestSupport::writeFile(top / "repo.worktrees" / "file", "x");
    fs::create_symlink(top / "nowhere", top / "repo.worktrees" / "dangling");
    TestSupport::writeFile(top / "a-file", "x");
    const auto w = (top / "repo.worktrees").string();
    // Builds the shared sentence for a path that holds something other than a worktree: a plain
    // folder, a file or a dangling link.
    auto taken = [&](const std::string& name) {
        return "There is already something at " + w + "/" + name +
               " that isn't a worktree of this repository. Move it, or choose another worktree folder in Settings.";
    };
    struct Case {
        std::string branch;
        std::optional<fs::path> root;
        std::string sentence;
    };
    const Case cases[] = {
        {"on-other", std::nullopt,
         "The worktree at " + w +
             "/on-other has the branch other checked out, not on-other. Switch it to on-other or remove it,"
             " or choose another worktree folder in Settings."},
        {"detached", std::nullopt,
         "The worktree at " + w +
             "/detached has no branch (a detached head) checked out, not detached. Switch it to detached or remove"
             " it, or choose another worktree folder in Settings."},
        {"plain", std::nullopt, taken("plain")},
        {"file", std::nullopt, taken("file")},
        {"dangling", std::nullopt, taken("dangling")},
        {"gone", std::nullopt,
         "The branch gone already has a worktree at " + (top / "gone").string() +
             ", and that folder isn't available. If it is on an external drive, connect it and "
             "try again."},
        {"new", top / "missing",
         "The worktree folder " + (top / "missing").string() +
             " isn't there. Quillmarsh "
             "doesn't create it. Bring it back, or choose another folder in Settings."},
        {"new", top / "a-file",
         "The worktree folder " + (top / "a-file").string() +
             " isn't a folder. Choose "
             "another in Settings."},
    };
    // One snapshot serves every case, so any case that leaves a change behind also fails each case
    // after it.
    auto before = snapshot(repo);
    for (const auto& c : cases) {
        try {
            // ensure must throw EnsureFailure; returning normally reaches ADD_FAILURE.
            Worktrees::ensure(Worktrees::plan(c.branch, repo.path(), c.root));
            ADD_FAILURE() << c.branch << " was not refused";
        } catch (const EnsureFailure& failure) { EXPECT_EQ(failure.what(), c.sentence); }
        EXPECT_EQ(snapshot(repo), before) << c.branch;
    }
}

// The volumes folder is passed in, so a fake "Volumes" under a temporary folder stands in for the
// platform's mount point.
TEST(WorktreesRootState, TellsMissingVolumesFoldersFilesAndLinks) {
    TestSupport::TempDir dir;
    auto volumes = dir / "Volumes";
    fs::create_directories(volumes / "Left" / "wt");  // a leftover folder on the same disk
    fs::create_directories(dir / "folder");
    TestSupport::writeFile(dir / "file", "x");
    fs::create_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(dir / "file", dir / "to-file");
    fs::create_symlink(dir / "nothing", dir / "dangling");
    using Kind = RootState::Kind;
    struct Case {
        fs::path root;
        RootState state;
    };
    const Case cases[] = {
        {volumes / "Ext" / "wt", {Kind::volumeNotMounted, "Ext"}},
        {volumes / "Left" / "wt", {Kind::volumeNotMounted, "Left"}},
        {volumes, {Kind::available, ""}},  // the volumes folder itself is no volume
        {dir / "folder", {Kind::available, ""}},
        {dir / "to-folder", {Kind::available, ""}},
        {dir / "missing", {Kind::missing, ""}},
        {dir / "dangling", {Kind::missing, ""}},
        {dir / "file", {Kind::notAFolder, ""}},
        {dir / "to-file", {Kind::notAFolder, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Worktrees::rootState(c.root, volumes), c.state) << c.root;
    // The volume's name is set in curly quotes, and the sentence ends by saying that nothing was
    // created.
    EXPECT_EQ(
        Worktrees::Failure::rootUnavailable("/Volumes/Ext/wt", {Kind::volumeNotMounted, "Ext"}).what(),
        std::string("The worktree folder /Volumes/Ext/wt is on \u201CExt\u201D, which isn't connected. Connect it "
                    "and try again. Nothing was created."));
}

// Builds a project with only the three fields that WorktreePlace::of reads.
TarnProject projectWith(std::optional<std::string> worktreeRoot, bool usesDefault, std::optional<std::string> board) {
    TarnProject project;
    project.worktreeRoot = std::move(worktreeRoot);
    project.usesDefaultWorktreeRoot = usesDefault;
    project.boardSlug = std::move(board);
    return project;
}

TEST(WorktreePlaceOf, TakesTheFirstRootThatApplies) {
    using Source = WorktreePlace::Source;
    // The second field is the shared root and the third maps board slugs to roots; noShared has an
    // empty shared root and no boards.
    const RepoMap settings{{}, "/wt", {{"kep", "/boards/kep"}, {"empty", ""}}};
    const RepoMap noShared{{}, "", {}};
    struct Case {
        TarnProject project;
        RepoMap settings;
        WorktreePlace place;
    };
    // A non-empty project root wins, even a lone space, which is not trimmed. An empty project
    // root falls to the board's root. usesDefault goes to the shared root despite a board, a board
    // with an empty entry also falls to the shared root, and with no shared root or matching board
    // the folder goes beside the checkout.
    const Case cases[] = {
        {projectWith("/own", false, "kep"), settings, {fs::path("/own"), Source::project}},
        {projectWith("", false, "kep"), settings, {fs::path("/boards/kep"), Source::legacyBoard}},
        {projectWith(std::nullopt, true, "kep"), settings, {fs::path("/wt"), Source::shared}},
        {projectWith(std::nullopt, false, "empty"), settings, {fs::path("/wt"), Source::shared}},
        {projectWith(std::nullopt, false, std::nullopt), settings, {fs::path("/wt"), Source::shared}},
        {projectWith(" ", false, std::nullopt), noShared, {fs::path(" "), Source::project}},
        {projectWith(std::nullopt, false, "kep"), noShared, {std::nullopt, Source::besideCheckout}},
    };
    for (const auto& c : cases) EXPECT_EQ(WorktreePlace::of(c.project, c.settings), c.place);
    // The default place gives "<checkout>.worktrees"; a shared root gives root/<checkout name>.
    EXPECT_EQ(WorktreePlace{}.destination("/src/app"), fs::path("/src/app.worktrees"));
    EXPECT_EQ((WorktreePlace{fs::path("/wt"), Source::shared}).destination("/src/app"), fs::path("/wt/app"));
}

}
