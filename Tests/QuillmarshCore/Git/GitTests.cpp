#include "QuillmarshCore/Git/Git.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

#include "GitFixtures.h"
#include "Support/TestSupport.h"

namespace {

using GitFixtures::FakeGit;
using GitFixtures::Repository;

TEST(GitRun, ChildEnvironmentFixesPromptsAndLocksUnlessTheCallerSaysOtherwise) {
    TestSupport::TempDir dir;
    FakeGit git("printf '%s %s' \"$GIT_OPTIONAL_LOCKS\" \"$GIT_TERMINAL_PROMPT\"");
    TestSupport::ScopedEnvironment inherited("GIT_OPTIONAL_LOCKS", "1");
    EXPECT_EQ(Git::run({"status"}, dir.path()), "0 0");
    EXPECT_EQ(Git::run({"status"}, dir.path(), {{"GIT_OPTIONAL_LOCKS", "1"}}), "1 0");
    EXPECT_EQ(Git::run({"status"}, dir.path(), {{"GIT_TERMINAL_PROMPT", "1"}}), "0 1");
    EXPECT_EQ(Git::runData({"status"}, dir.path(), std::nullopt, 60), "0 0");
}

TEST(GitRun, FailuresCarryCommandStatusAndTrimmedMessage) {
    Repository repo;
    struct Case {
        std::vector<std::string> arguments;
        Git::Failure expected;
        std::string description;
    };
    const Case cases[] = {
        {{"config", "--get", "no.such"}, {"config", 1, ""}, "git config failed (1)."},
        {{}, {"", 1, ""}, "git  failed (1)."},
        {{"rev-parse", "--verify", "nosuch"},
         {"rev-parse", 128, "fatal: Needed a single revision"},
         "fatal: Needed a single revision"},
    };
    for (const auto& c : cases) {
        try {
            Git::run(c.arguments, repo.path());
            ADD_FAILURE() << c.description;
        } catch (const Git::Failure& failure) {
            EXPECT_EQ(failure, c.expected);
            EXPECT_EQ(failure.errorDescription(), c.description);
        }
    }
    FakeGit blank("printf '  \\n\\t\\n' >&2; exit 5");
    try {
        Git::run({"fetch"}, repo.path());
        ADD_FAILURE();
    } catch (const Git::Failure& failure) {
        EXPECT_EQ(failure, Git::Failure("fetch", 5, ""));
        EXPECT_EQ(failure.errorDescription(), "git fetch failed (5).");
    }
}

TEST(GitRun, ReturnsOutputUntrimmedAndLineTakesOneLineFeed) {
    Repository repo;
    EXPECT_EQ(Git::run({"rev-parse", "--abbrev-ref", "HEAD"}, repo.path()), "main\n");
    struct Case {
        std::string text, line;
    };
    const Case cases[] = {{"a\n", "a"}, {"a\n\n", "a\n"}, {"a\r\n", "a\r"}, {"a", "a"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Git::line(c.text), c.line);
}

TEST(GitRun, HasNoTimeLimit) {
    TestSupport::TempDir dir;
    FakeGit slow("sleep 3; echo done");
    EXPECT_EQ(Git::run({"log"}, dir.path()), "done\n");
}

TEST(GitRunData, TimeLimitStopsGitWithStatusMinusOneAndLeavesNoZombie) {
    TestSupport::TempDir dir;
    FakeGit hanging("exec sleep 300");
    auto started = std::chrono::steady_clock::now();
    try {
        Git::runData({"log"}, dir.path(), std::nullopt, 2.5);
        ADD_FAILURE() << "no time-out";
    } catch (const Git::Failure& failure) {
        EXPECT_EQ(failure, Git::Failure("log", -1, "git log didn't answer in 2 seconds."));
    }
    // Limit plus grace is 4.5 s; far less than the 300 s the fake git would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(GitRunData, WritesInputOrGivesAnEmptyStandardInput) {
    Repository repo;
    EXPECT_EQ(Git::runData({"hash-object", "--stdin"}, repo.path(), std::nullopt, 60),
              "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
    EXPECT_EQ(Git::runData({"hash-object", "--stdin"}, repo.path(), std::string("hello\n"), 60),
              "ce013625030ba8dba906f756967f9e9ca394464a\n");
    std::string big(3 << 20, 'z');
    auto expected =
        repo.run("head -c " + std::to_string(big.size()) + " /dev/zero | tr '\\0' z | git hash-object --stdin");
    EXPECT_EQ(Git::runData({"hash-object", "--stdin"}, repo.path(), big, 60), expected);
    try {
        Git::runData({"cat-file", "-p", "nosuch"}, repo.path(), std::nullopt, 60);
        ADD_FAILURE();
    } catch (const Git::Failure& failure) {
        EXPECT_EQ(failure.command, "cat-file");
        EXPECT_EQ(failure.status, 128);
    }
}

TEST(GitFetchOrigin, AnswersNothingTrueOrFalse) {
    Repository repo;
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 20), std::nullopt);
    repo.addBareOrigin();
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 20), true);
    repo.run("git remote set-url origin /nonexistent/origin.git");
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 20), false);
    repo.run("git config remote.origin.url ' '");
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 20), std::nullopt);
}

TEST(GitFetchOrigin, TimeLimitEndsAHangingFetch) {
    Repository repo;
    FakeGit hanging("case \"$*\" in *fetch*) exec sleep 300;; *) echo /some/origin;; esac");
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 0.5), false);
    EXPECT_EQ(TestSupport::zombieChildren(), 0);
}

TEST(GitQuestions, RepositoryAndItsFolders) {
    Repository repo;
    TestSupport::TempDir outside;
    EXPECT_TRUE(Git::isRepository(repo.path()));
    EXPECT_TRUE(Git::isRepository(repo.path() / ".git"));  // git prints false there but exits 0
    EXPECT_FALSE(Git::isRepository(outside.path()));
    EXPECT_FALSE(Git::isRepository(outside.path() / "missing"));

    repo.run("git worktree add -q ../linked -b linked");
    auto linked = repo.dir().path() / "linked";
    EXPECT_EQ(Git::gitDirectory(repo.path()), repo.path() / ".git");
    EXPECT_EQ(Git::commonDirectory(repo.path()), repo.path() / ".git");
    EXPECT_EQ(Git::gitDirectory(linked), repo.path() / ".git/worktrees/linked");
    EXPECT_EQ(Git::commonDirectory(linked), repo.path() / ".git");
    EXPECT_THROW(Git::gitDirectory(outside.path()), Git::Failure);
}

TEST(GitQuestions, BaseRefPrefersOriginHeadThenKnownNamesThenHEAD) {
    Repository master;
    master.run("git branch -m main master");
    EXPECT_EQ(Git::baseRef(master.path()), "master");

    Repository empty(false);
    EXPECT_EQ(Git::baseRef(empty.path()), "HEAD");

    Repository withOrigin;
    withOrigin.addBareOrigin();
    EXPECT_EQ(Git::baseRef(withOrigin.path()), "origin/main");
    withOrigin.run("git remote set-head origin -d");
    EXPECT_EQ(Git::baseRef(withOrigin.path()), "origin/main");
}

TEST(GitQuestions, CommitCountAndUnsafeRevisions) {
    Repository repo;
    repo.run("git checkout -q -b topic && git commit -q --allow-empty -m a && git commit -q --allow-empty -m b");
    EXPECT_EQ(Git::commitCount("main", "topic", repo.path()), 2);
    EXPECT_EQ(Git::commitCount("topic", "main", repo.path()), 0);
    EXPECT_EQ(Git::commitCount("main", "nosuch", repo.path()), std::nullopt);

    FakeGit recorder("touch \"$(dirname \"$0\")/started\"; echo 5");
    for (auto [from, to] : {std::pair{"-x", "main"}, {"", "main"}, {"main", "--all"}, {"main", ""}})
        EXPECT_EQ(Git::commitCount(from, to, repo.path()), std::nullopt) << from << ".." << to;
    EXPECT_FALSE(std::filesystem::exists(recorder.folder() / "started"));
    EXPECT_EQ(Git::commitCount("a", "b", repo.path()), 5);  // the recorder does answer when asked
}

TEST(GitRun, GitMissingFromPathIsTheSystemsError) {
    Repository repo;
    TestSupport::ScopedEnvironment path("PATH", "/nonexistent-qm");
    EXPECT_THROW(Git::run({"status"}, repo.path()), std::system_error);
    EXPECT_THROW(Git::runData({"status"}, repo.path(), std::nullopt, 60), std::system_error);
    EXPECT_FALSE(Git::isRepository(repo.path()));
    EXPECT_EQ(Git::baseRef(repo.path()), "HEAD");
    EXPECT_EQ(Git::fetchOrigin(repo.path(), 20), std::nullopt);
}

}
