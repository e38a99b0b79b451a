/*
 * Tests how the harness file is read from a working folder, read from a commit, and settled
 * between the default branch and its base. Git repositories come from the fixture helpers, and
 * commitHarness commits each harness copy. Failures are compared as exact message text through
 * failureOf. The last test covers how the path-prepend value is trimmed, expanded against a home
 * folder and checked for being a folder.
 */
#include "QuillmarshCore/Harness/Harness.h"

#include "QuillmarshCore/Git/GitFixtures.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using GitFixtures::Repository;

// The harness path relative to a repository root. Every expected message starts with it, so a
// change to Harness::relativePath moves all of them.
const std::string file(Harness::relativePath);

// Commits `yaml` as the harness file on `branch` (made from the current commit when new).
void commitHarness(const Repository& repository, const std::string& branch, const std::string& yaml) {
    // -B creates the branch, or resets an existing one to the checked-out commit. Each call
    // therefore builds on whatever is checked out: in ReadsACommitsCopyWithItsReferenceAsSource,
    // "big" sits on top of "bad".
    repository.run("git checkout -q -B " + branch);
    repository.write(file, yaml);
    // "add -A" stages every change in the tree, not only the harness file.
    repository.run("git add -A && git commit -q -m harness");
}

// Builds the value a parse is expected to yield. Every other field keeps its default, so a
// comparison holds only when the YAML sets nothing but project and base_branch.
Harness withBase(std::optional<std::string> base, std::string project) {
    Harness harness;
    harness.baseBranch = std::move(base);
    harness.project = std::move(project);
    return harness;
}

// The reverse of withBase for the tests below. It dereferences project without a check, so the
// Harness must have one. base_branch is written only when it is set, and values go out unquoted.
std::string yaml(const Harness& harness) {
    std::string text = "project: " + *harness.project + "\n";
    if (harness.baseBranch) text += "base_branch: " + *harness.baseBranch + "\n";
    return text;
}

template <class Call>
std::string failureOf(Call call) {
    try {
        call();
    } catch (const std::exception& error) { return error.what(); }
    return "(no failure)";
}

TEST(HarnessLoad, ReadsTheWorkingTreeCopy) {
    TestSupport::TempDir folder;
    // A missing file is no error: load gives nullopt.
    EXPECT_EQ(Harness::load(folder.path()), std::nullopt);
    EXPECT_FALSE(Harness::hasFolder(folder.path()));

    // create_directories also makes the parent folders, so hasFolder turns true here, while load
    // refuses a directory standing where the file should be.
    std::filesystem::create_directories(folder / file);
    EXPECT_TRUE(Harness::hasFolder(folder.path()));
    EXPECT_EQ(failureOf([&] { Harness::load(folder.path()); }), file + ": is a folder, not a file.");
    // Removes the now-empty directory so that writeFile can put a regular file at the same path.
    std::filesystem::remove(folder / file);

    TestSupport::writeFile(folder / file, "project: demo\n");
    EXPECT_EQ(Harness::load(folder.path()), withBase(std::nullopt, "demo"));

    struct Case {
        std::string contents;
        std::string message;
    };
    // Each case overwrites the same file. Only the parse error names a line. 262,145 bytes is one
    // more than 256 × 1024 = 262,144, so it is the smallest size that is refused.
    const Case cases[] = {
        {"project: x\nsetup: 7\n", file + ", line 2: “setup” must be a list of commands, one “- command” per line."},
        {"project: caf\xe9\n", file + ": couldn't be read as UTF-8 text."},
        {std::string(262'145, '#'), file + ": is larger than 256 KB."},
    };
    for (const auto& c : cases) {
        TestSupport::writeFile(folder / file, c.contents);
        EXPECT_EQ(failureOf([&] { Harness::load(folder.path()); }), c.message);
    }
}

// Each entry that is not a regular file must be refused with a message. With a FIFO that has no
// writer, a plain blocking read would keep this test from finishing. The sparse file is refused by
// its size.
TEST(HarnessLoad, WhatIsNoRegularFileInTheFilesPlaceIsRefusedNotAHang) {
    using TestSupport::Stranger;
    TestSupport::TempDir folder;
    const std::pair<Stranger, std::string> cases[] = {
        {Stranger::fifo, file + ": couldn't be read as UTF-8 text."},
        {Stranger::folder, file + ": is a folder, not a file."},
        {Stranger::linkToDevZero, file + ": couldn't be read as UTF-8 text."},
        {Stranger::hugeSparseFile, file + ": is larger than 256 KB."},
    };
    for (const auto& [stranger, message] : cases) {
        // Names the kind of entry in any failure, since all cases share one path.
        SCOPED_TRACE(TestSupport::describe(stranger));
        TestSupport::place(stranger, folder / file);
        EXPECT_EQ(failureOf([&] { Harness::load(folder.path()); }), message);
    }
}

// A fresh repository has no committed copy. An unknown branch, and a name shaped like a
// command-line option, also give nullopt rather than an error.
TEST(HarnessCommitted, ReadsACommitsCopyWithItsReferenceAsSource) {
    Repository repository;
    EXPECT_EQ(Harness::committed("main", repository.path()), std::nullopt);
    EXPECT_EQ(Harness::committed("no-such-branch", repository.path()), std::nullopt);
    EXPECT_EQ(Harness::committed("--output=/tmp/x", repository.path()), std::nullopt);

    commitHarness(repository, "main", "project: demo\n");
    EXPECT_EQ(Harness::committed("main", repository.path()), withBase(std::nullopt, "demo"));

    // Messages for a committed copy add "on <reference>" after the path.
    commitHarness(repository, "bad", "project: demo\nbase_branch: -x\n");
    EXPECT_EQ(failureOf([&] { Harness::committed("bad", repository.path()); }),
              file + " on bad, line 2: “base_branch” must be a branch name: letters, digits, “.”, “_”, “-” and “/”, "
                     "not starting with “-” or “/”.");

    commitHarness(repository, "big", std::string(262'145, '#'));
    EXPECT_EQ(failureOf([&] { Harness::committed("big", repository.path()); }),
              file + " on big: is larger than 256 KB.");
}

// baseRef prefers origin's branch when both exist, falls back to the local branch, and gives
// nullopt when neither exists.
TEST(HarnessBaseRef, PrefersOriginOverALocalBranch) {
    Repository repository;
    repository.run("git branch develop && git branch local-only");
    repository.addBareOrigin();
    // Recreates develop from origin/develop, so both the local and the remote branch exist when
    // baseRef is asked.
    repository.run("git branch -D develop");
    repository.run("git branch develop origin/develop");
    EXPECT_EQ(Harness::baseRef("develop", repository.path()), "origin/develop");
    // Deleting local-only on origin leaves only the local branch, which baseRef then returns as it
    // stands.
    repository.run("git push -q origin --delete local-only");
    EXPECT_EQ(Harness::baseRef("local-only", repository.path()), "local-only");
    EXPECT_EQ(Harness::baseRef("nowhere", repository.path()), std::nullopt);
}

// A repository whose origin has main and develop, each with the harness given (or none).
struct Layout {
    // Harness committed on main. nullopt leaves main without a harness file.
    std::optional<Harness> onMain;
    std::optional<Harness> onDevelop;
};

// develop is branched from the first commit before any harness commit, so neither branch contains
// the other's copy. main is checked out again so HEAD is main. Origin is added last so that it
// mirrors both branches.
std::unique_ptr<Repository> repositoryWith(const Layout& layout) {
    auto repository = std::make_unique<Repository>();
    repository->run("git branch develop");
    if (layout.onMain) commitHarness(*repository, "main", yaml(*layout.onMain));
    if (layout.onDevelop) commitHarness(*repository, "develop", yaml(*layout.onDevelop));
    repository->run("git checkout -q main");
    repository->addBareOrigin();
    return repository;
}

// Rules holds the ruling copy, the base reference and the reference that copy was read from. For
// example, in "base branch has no copy", main's copy names develop: the base becomes
// origin/develop, but the copy still comes from origin/main.
TEST(HarnessRulesTable, SettlesTheRulingCopyAndBase) {
    const Harness plain = withBase(std::nullopt, "main copy");
    const Harness namesMain = withBase("main", "main copy");
    const Harness namesDevelop = withBase("develop", "main copy");
    const Harness developNamesDevelop = withBase("develop", "develop copy");
    const Harness developPlain = withBase(std::nullopt, "develop copy");
    struct Case {
        const char* row;
        Layout layout;
        Harness::Rules expected;
    };
    const Case cases[] = {
        {"no copy anywhere", {}, {std::nullopt, "origin/main", std::nullopt}},
        {"copy names no base", {plain, std::nullopt}, {plain, "origin/main", "origin/main"}},
        {"named base is where it was read", {namesMain, std::nullopt}, {namesMain, "origin/main", "origin/main"}},
        {"base branch has no copy", {namesDevelop, std::nullopt}, {namesDevelop, "origin/develop", "origin/main"}},
        {"base copy names the same base",
         {namesDevelop, developNamesDevelop},
         {developNamesDevelop, "origin/develop", "origin/develop"}},
        {"base copy names no base", {namesDevelop, developPlain}, {developPlain, "origin/develop", "origin/develop"}},
    };
    for (const auto& c : cases) {
        auto repository = repositoryWith(c.layout);
        // A throw is reported with its row name, and the remaining rows still run.
        try {
            EXPECT_EQ(Harness::rules(repository->path()), c.expected) << c.row;
        } catch (const std::exception& error) { ADD_FAILURE() << c.row << ": " << error.what(); }
    }
}

TEST(HarnessRulesTable, RefusesMissingAndDisagreeingBases) {
    // Each copy names the other branch as its base, so neither can rule.
    auto disagreeing = repositoryWith({withBase("develop", "a"), withBase("main", "b")});
    EXPECT_EQ(failureOf([&] { Harness::rules(disagreeing->path()); }),
              ".pennoak/harness/harness.yaml on origin/main says base_branch: develop, and the copy on origin/develop "
              "says base_branch: main. Quillmarsh won't pick one. Make them agree. Nothing was created.");
    try {
        Harness::rules(disagreeing->path());
    } catch (const Harness::Failure& failure) {
        // The structured failure lists each branch's base, each followed by the reference it was
        // read from.
        EXPECT_EQ(failure, Harness::Failure(
                               Harness::Failure::BasesDisagree{"develop", "origin/main", "main", "origin/develop"}));
    }

    auto missing = repositoryWith({withBase("release/9", "a"), std::nullopt});
    EXPECT_EQ(failureOf([&] { Harness::rules(missing->path()); }),
              ".pennoak/harness/harness.yaml on origin/main says base_branch: release/9, but this repository has no "
              "“release/9” branch, here or on origin. Fetch it, or correct the harness. Nothing was created.");

    // Starts with no copies, then commits an unreadable copy on main and pushes it. origin/main
    // then carries it, and rules reports its error rather than passing over it.
    auto invalid = repositoryWith({std::nullopt, std::nullopt});
    commitHarness(*invalid, "main", "project: x\nversion: 3\n");
    invalid->run("git push -q origin main");
    EXPECT_EQ(failureOf([&] { Harness::rules(invalid->path()); }),
              file + " on origin/main, line 2: version 3 isn't understood by this Quillmarsh, which reads version 1.");
}

TEST(HarnessRulesTable, FallsBackToHeadAndToLocalBranches) {
    // The default branch has no copy, the checked-out commit has one.
    auto repository = repositoryWith({});
    commitHarness(*repository, "feature", "project: head copy\n");
    EXPECT_EQ(Harness::rules(repository->path()),
              (Harness::Rules{withBase(std::nullopt, "head copy"), "origin/main", "HEAD"}));

    // Without origin the local main is the default base, and its copy names main itself.
    Repository local;
    commitHarness(local, "main", "project: local\nbase_branch: main\n");
    EXPECT_EQ(Harness::rules(local.path()), (Harness::Rules{withBase("main", "local"), "main", "main"}));
}

// Outcome is none, applied with the expanded path, or skipped with the trimmed text left
// unexpanded. Blank input counts as none. $HOME, ${HOME} and a leading "~" expand. An absolute
// path passes as is. Relative paths, paths containing ":", $HOMEX, ~other, plain files and missing
// folders are all skipped.
TEST(HarnessPathPrepend, ExpandsHomeAndSkipsWhatIsNoFolder) {
    TestSupport::TempDir home;
    std::filesystem::create_directories(home / "bin");
    std::filesystem::create_directories(home / "tools");
    TestSupport::writeFile(home / "plain-file", "x");
    const std::string h = home.path().string();
    using Outcome = Harness::PathPrepend;
    struct Case {
        std::optional<std::string> value;
        Outcome expected;
    };
    const Case cases[] = {
        {std::nullopt, Outcome::none()},
        {" \t ", Outcome::none()},
        {"$HOME/bin", Outcome::applied(h + "/bin")},
        {"  ${HOME}/bin\t", Outcome::applied(h + "/bin")},
        {"~", Outcome::applied(h)},
        {"~/tools", Outcome::applied(h + "/tools")},
        {h + "/bin", Outcome::applied(h + "/bin")},
        {"bin", Outcome::skipped("bin")},
        {"a:b", Outcome::skipped("a:b")},
        {" $HOME/bin:$HOME/tools ", Outcome::skipped("$HOME/bin:$HOME/tools")},
        {"$HOMEX/bin", Outcome::skipped("$HOMEX/bin")},
        {"$HOME/plain-file", Outcome::skipped("$HOME/plain-file")},
        {"$HOME/missing", Outcome::skipped("$HOME/missing")},
        {"~other/bin", Outcome::skipped("~other/bin")},
    };
    for (const auto& c : cases) {
        Harness harness;
        harness.pathPrepend = c.value;
        auto outcome = harness.expandPathPrepend(h);
        EXPECT_EQ(outcome, c.expected) << c.value.value_or("(absent)") << " → " << outcome.path;
    }
    // The folder test is the caller's to give.
    Harness harness;
    harness.pathPrepend = "/not/there";
    // The second argument replaces the folder check, so a path that does not exist is applied when
    // the check says yes.
    EXPECT_EQ(harness.expandPathPrepend(h, [](const std::string&) { return true; }), Outcome::applied("/not/there"));
}

}
