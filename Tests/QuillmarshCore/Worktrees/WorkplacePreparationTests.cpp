/*
 * These tests cover the three forms of Workplace::prepare. One takes a plain folder and a chooser,
 * one takes a log's key and title, and one takes a batch of logs. Each test builds a throwaway git
 * repository, sometimes with a committed harness file, and calls prepare. It then compares the
 * returned directory, branch, base, created and adopted flags, the setup environment and script,
 * and the harness brief. Calling prepare a second time checks that an existing worktree is found
 * in place, that its port is kept, and that setup is not repeated.
 */
#include "QuillmarshCore/Worktrees/WorkplacePreparation.h"

#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Worktrees/WorktreeSetup.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/ScriptRunner.h"

namespace {

using GitFixtures::Repository;
namespace fs = std::filesystem;

// Harness file used by most tests here. Its pattern asks for branches that start with "kep-" and
// digits. Its single setup command makes prepare return a script to run.
const std::string harnessFile = "version: 1\n"
                                "branch_pattern: '^kep-[0-9]+'\n"
                                "setup:\n"
                                "  - echo set up\n"
                                "gates:\n"
                                "  - { name: unit, cmd: 'true' }\n";

// Outside a git work tree, nothing is created or chosen. The result equals a default Workplace
// except for its directory.
TEST(WorkplacePrepare, AFolderThatIsNoWorkTreeIsTheWorkplace) {
    TestSupport::TempDir plain;
    bool chosen = false;
    // The chooser would pick a new branch "x". If prepare ever called it, the flag would turn true
    // and the last check would fail.
    auto place = Workplace::prepare(plain.path(), std::nullopt, true, [&](const auto&) {
        chosen = true;
        return LogBranch::Choice::makeNew("x");
    });
    Workplace expected;
    expected.directory = plain.path();
    EXPECT_EQ(place, expected);
    EXPECT_FALSE(chosen);
}

TEST(WorkplacePrepare, MakesTheWorktreeWithItsSetupOnceAndBriefsTheAgent) {
    Repository repo;
    repo.write(".pennoak/harness/harness.yaml", harnessFile);
    repo.run("git add . && git commit -q -m harness");
    // An origin that can't be reached: the work goes on, and the script says so first.
    repo.run("git remote add origin '" + (repo.dir().path() / "no-such-origin").string() + "'");

    // Key "KEP-12" and title "Fix the login" give the branch "kep-12-fix-the-login". The key is
    // lowercased and the title words are joined with hyphens, and the worktree folder takes the
    // same name.
    auto place = Workplace::prepare("KEP-12", "Fix the login", {}, repo.path(), std::nullopt, true);
    // New worktrees go in a "repo.worktrees" folder beside the repository folder, not inside it.
    fs::path folder = repo.dir().path() / "repo.worktrees" / "kep-12-fix-the-login";
    EXPECT_EQ(place.directory, folder);
    EXPECT_EQ(place.branch, "kep-12-fix-the-login");
    EXPECT_TRUE(place.created);
    EXPECT_FALSE(place.adopted);
    // The origin can't be reached, so the base is the local "main". In the batch test, where the
    // bare origin is reachable, the base is "origin/main".
    EXPECT_EQ(place.base, "main");
    ASSERT_TRUE(place.setup && place.setup->script);
    EXPECT_TRUE(WorktreeSetup::isPending(folder));
    // Whatever port setup picked is read back, so the brief can be compared without knowing the
    // number in advance.
    auto port = place.setup->environment.at("JOB_PORT");
    // The brief carries the same port as the setup environment. Its setupRuns flag is true because
    // this preparation marked the worktree pending.
    Launch::HarnessBrief brief{
        "kep-12-fix-the-login", "main", std::nullopt, std::stoll(port), false, true, std::nullopt};
    EXPECT_EQ(place.harness, brief);

    // The script runs under dash, so it has to work in a plain POSIX shell. The note about the
    // unreachable origin comes right after the source line and before the port.
    auto ran = ScriptRunner::runScript("dash", *place.setup->script, folder);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_TRUE(ran.output.starts_with("Quillmarsh: setting up this worktree from .pennoak/harness/harness.yaml\n"
                                       "origin couldn't be reached, so branches and the base are as they were last "
                                       "fetched.\nJOB_PORT="))
        << ran.output;
    // A successful run deletes the pending marker, so the next prepare does no setup.
    EXPECT_FALSE(WorktreeSetup::isPending(folder));

    // Found in place the next time: not marked, the same port, no script.
    auto again = Workplace::prepare("KEP-12", "Fix the login", {}, repo.path(), std::nullopt, false);
    // created is false because the folder and branch already exist.
    EXPECT_FALSE(again.created);
    // The environment keeps the port found the first time, and the script is empty because setup
    // already finished.
    EXPECT_EQ(again.setup, (Launch::Setup{{{"JOB_PORT", port}}, std::nullopt}));
    // setupRuns is the only field of the brief that changes between the two preparations.
    brief.setupRuns = false;
    EXPECT_EQ(again.harness, brief);
}

// "feat/kep-7" already exists, so it is reused even though it doesn't match '^kep-[0-9]+'. Its
// base comes from the harness file on that branch, not the one on main.
TEST(WorkplacePrepare, AnExistingBranchKeepsItsOwnBaseAndMayBreakThePattern) {
    Repository repo;
    repo.write(".pennoak/harness/harness.yaml", harnessFile);
    repo.run("git add . && git commit -q -m harness && git branch release");
    repo.run("git checkout -q -b feat/kep-7");
    // Only the feature branch's harness sets base_branch to "release". The checkout of main
    // afterwards leaves main's harness without it.
    repo.write(".pennoak/harness/harness.yaml", harnessFile + "base_branch: release\n");
    repo.run("git commit -q -am 'own base' && git checkout -q main");

    auto place = Workplace::prepare("KEP-7", "Anything", {}, repo.path(), std::nullopt, false);
    EXPECT_EQ(place.branch, "feat/kep-7");
    EXPECT_EQ(place.base, "release");
    ASSERT_TRUE(place.harness);
    // Reusing a branch outside the harness pattern is reported in the brief instead of being
    // refused.
    EXPECT_TRUE(place.harness->branchBreaksPattern);
    EXPECT_EQ(place.harness->baseBranch, "release");

    // Without a harness folder there is no brief, and nothing to set up.
    Repository bare;
    // The last argument is true here, as in the first single-log test. Without a harness file,
    // prepare still creates the worktree but leaves the brief and the setup empty.
    auto plain = Workplace::prepare("KEP-1", "x", {}, bare.path(), std::nullopt, true);
    EXPECT_TRUE(plain.created);
    EXPECT_EQ(plain.harness, std::nullopt);
    EXPECT_EQ(plain.setup, std::nullopt);
    // Nothing was set up, so no pending marker is left on the new folder.
    EXPECT_FALSE(WorktreeSetup::isPending(plain.directory));
}

// A title of one very long word still gives a folder and a branch git can make, with the harness's
// pattern and without it.
TEST(WorkplacePrepare, ALogTitledWithOneLongWordGetsItsWorktree) {
    // 300 characters is longer than the 255 bytes many filesystems allow in one path component.
    const std::string title(300, 'a');
    for (bool withHarness : {false, true}) {
        SCOPED_TRACE(withHarness ? "with a pattern" : "without a pattern");
        Repository repo;
        if (withHarness) {
            repo.write(".pennoak/harness/harness.yaml", harnessFile);
            repo.run("git add . && git commit -q -m harness");
        }
        auto place = Workplace::prepare("KEP-12", title, {}, repo.path(), std::nullopt, false);
        EXPECT_TRUE(place.created);
        // The worktree folder name is cut to at most 255 bytes.
        EXPECT_LE(place.directory.filename().string().size(), 255u);
        // In a linked worktree, ".git" is usually a file, so the check accepts either a file or a
        // folder as proof that git made the worktree.
        EXPECT_TRUE(fs::is_directory(place.directory / ".git") || fs::is_regular_file(place.directory / ".git"));
        ASSERT_TRUE(place.branch);
        EXPECT_TRUE(place.branch->starts_with("kep-12-aaa")) << *place.branch;
        // HEAD in the new folder is the reported branch, so git accepted the shortened name.
        EXPECT_EQ(GitFixtures::sh(place.directory, "git rev-parse --abbrev-ref HEAD"), *place.branch + "\n");
        // The second call finds the worktree instead of making another one, so the shortening
        // gives the same name each time.
        EXPECT_FALSE(Workplace::prepare("KEP-12", title, {}, repo.path(), std::nullopt, false).created);
    }
}

// A batch of three logs where one already has a worktree of its own: that one is left out, the
// other two get one new branch in a fresh worktree marked for setup, fetched from origin first.
TEST(WorkplacePrepare, ABatchSharesOneWorktreeAndLeavesOutALogWithItsOwnBranch) {
    Repository repo;
    repo.write(".pennoak/harness/harness.yaml", harnessFile);
    repo.run("git add . && git commit -q -m harness");
    // Giving the repository a reachable origin is what makes the batch's base "origin/main".
    repo.addBareOrigin();
    // KEP-14 already has its own branch, checked out in a worktree outside "repo.worktrees".
    repo.run("git worktree add -q -b kep-14-logout '" + (repo.dir().path() / "kep-14").string() + "'");
    const LogBranch::Log kep12{"KEP-12", "Fix login", {}}, kep13{"KEP-13", "Add search", {}},
        kep14{"KEP-14", "Logout", {}};

    // The batch form returns the place and a plan. The plan lists the logs that were kept, the
    // logs left out with their branch, and the branch choice.
    auto [place, plan] = Workplace::prepare({kep12, kep13, kep14}, std::nullopt, repo.path(), std::nullopt);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->logs, (std::vector{kep12, kep13}));
    EXPECT_EQ(plan->leftOut, (std::vector<BatchBranch::LeftOut>{{kep14, "kep-14-logout"}}));
    // The new branch name joins the lowercased keys of the kept logs with "-and-": "kep-12" and
    // "kep-13" give "kep-12-and-kep-13".
    EXPECT_EQ(plan->choice, LogBranch::Choice::makeNew("kep-12-and-kep-13"));
    EXPECT_EQ(place.branch, "kep-12-and-kep-13");
    EXPECT_EQ(place.directory, repo.dir().path() / "repo.worktrees" / "kep-12-and-kep-13");
    EXPECT_TRUE(place.created);
    EXPECT_EQ(place.base, "origin/main");
    EXPECT_TRUE(WorktreeSetup::isPending(place.directory));
    ASSERT_TRUE(place.harness);
    EXPECT_FALSE(place.harness->branchBreaksPattern);
    EXPECT_TRUE(place.harness->setupRuns);

    // The same batch again finds its worktree in place.
    auto again = Workplace::prepare({kep12, kep13}, std::nullopt, repo.path(), std::nullopt);
    // Asking for just the two kept logs finds the same folder, so the batch name depends only on
    // those logs.
    EXPECT_EQ(again.place.directory, place.directory);
    EXPECT_FALSE(again.place.created);

    // A folder that is no git work tree has no plan, and nothing is chosen.
    TestSupport::TempDir plain;
    // Outside a git work tree, there is no plan, and the directory is the folder itself.
    auto none = Workplace::prepare({kep12, kep13}, std::nullopt, plain.path(), std::nullopt);
    EXPECT_EQ(none.plan, std::nullopt);
    EXPECT_EQ(none.place.directory, plain.path());
}

}
