/*
 * Exercises the session hooks that an unattended build installs. The pre-push guard reads a list
 * of protected branches and a chain file naming the repository's own hooks folder, refuses
 * protected pushes and hands the rest on. The pass-on script forwards any other hook to the
 * repository hook of the same name. Guard cases run under both dash and bash against a temporary
 * hooks folder whose chained pre-push records its arguments and stdin, so a test can see whether
 * the guard handed on. Further tests cover finding the repository's hooks folder through git and
 * which hooks count as present.
 */
#include "QuillmarshCore/Unattended/UnattendedHooks.h"

#include "QuillmarshCore/Git/GitFixtures.h"
#include "QuillmarshCore/ScriptRunner.h"
#include "UnattendedFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Unattended;
namespace fs = std::filesystem;
using GitFixtures::Repository;
using List = std::vector<std::string>;

// owner_all gives the owner read, write and execute bits; without execute the hook could not be
// started directly.
void shellScript(const fs::path& file, const std::string& body) {
    TestSupport::writeFile(file, "#!/bin/sh\n" + body);
    fs::permissions(file, fs::perms::owner_all);
}

// A session's hooks folder with the guard, the protected list and a chain to a folder of the
// repository's own hooks, whose pre-push records its arguments and input and ends with `status`.
struct Hooks {
    // Owns the folder that holds both hook folders and the files the chained hook records into.
    TestSupport::TempDir temp;
    // The session's own hooks folder, holding the guard, "protected" and "chain".
    fs::path own = temp / "hooks";
    fs::path repository = temp / "repo-hooks";
    explicit Hooks(int status = 0) {
        fs::create_directories(own);
        fs::create_directories(repository);
        TestSupport::writeFile(own / "pre-push", std::string(prePush()));
        // The blank line sits before "master" and "demo". The "deleting demo" case shows that
        // names after the blank line are still read.
        TestSupport::writeFile(own / "protected", "develop\nmain\n\nmaster\ndemo\n");
        TestSupport::writeFile(own / "chain", repository.string() + "\n");
        // The chained pre-push writes its arguments and stdin under temp and then exits with
        // `status`, so a case can read back what the guard passed on and see its exit code.
        shellScript(repository / "pre-push", "echo \"$*\" > '" + (temp / "chained-args").string() + "'\ncat > '" +
                                                (temp / "chained-input").string() + "'\nexit " +
                                                std::to_string(status) + "\n");
    }
    // Runs the guard the way git does, with the remote name and URL as arguments and ref lines on
    // stdin. stderr is merged into output so refusal messages can be compared.
    TestSupport::ShellResult push(const std::string& shell, const std::string& input) const {
        TestSupport::writeFile(temp / "input", input);
        return TestSupport::shell(shell + " '" + (own / "pre-push").string() + "' origin /srv/origin.git < '" +
                                  (temp / "input").string() + "' 2>&1");
    }
    // chained-input exists only once the repository's pre-push has run, so it shows the guard
    // handed the push on.
    bool chained() const { return fs::exists(temp / "chained-input"); }
};

// The all-zero object id, which git writes when the remote ref does not exist yet.
const std::string zero(40, '0');
// One pre-push input line: local ref, local object, remote ref, remote object. The 40 "a"s stand
// for the local commit, and the remote side is new.
std::string refLine(const std::string& remoteRef) {
    return "refs/heads/work " + std::string(40, 'a') + " " + remoteRef + " " + zero + "\n";
}

TEST(UnattendedHooks, ScriptsMatchTheGoldenFilesAndShellcheckFindsNothing) {
    EXPECT_EQ(std::string(prePush()), UnattendedFixtures::golden("pre-push.sh", std::string(prePush())));
    EXPECT_EQ(std::string(passOn()), UnattendedFixtures::golden("pass-on.sh", std::string(passOn())));
    // The guard names all four fields of a reference line for its reader, though it needs one.
    EXPECT_EQ(ScriptRunner::shellcheck(std::string(prePush()), "-e SC2034"), "");
    EXPECT_EQ(ScriptRunner::shellcheck(std::string(passOn())), "");
}

// Matching is on the exact remote ref under refs/heads. "mainline", "release/main" and a tag named
// main pass. A deletion of demo, with an all-zero local object, is refused like a push. One
// protected ref among several refuses the whole push and skips the chain.
TEST(UnattendedHooks, GuardRefusesProtectedBranchesAndHandsTheRestOn) {
    struct Case {
        const char* name;
        std::string input;
        int status;
        bool chained;
        std::string output;
    } cases[] = {
        {"feature branch", refLine("refs/heads/feature/x"), 0, true, ""},
        {"main", refLine("refs/heads/feature/x") + refLine("refs/heads/main"), 1, false,
         "quillmarsh: pushing to main is not allowed in an unattended build\n"},
        {"deleting demo", "(delete) " + zero + " refs/heads/demo " + std::string(40, 'b') + "\n", 1, false,
         "quillmarsh: pushing to demo is not allowed in an unattended build\n"},
        {"mainline and release/main", refLine("refs/heads/mainline") + refLine("refs/heads/release/main"), 0, true, ""},
        {"a tag named main", refLine("refs/tags/main"), 0, true, ""},
    };
    // Every case runs under both shells, because the scripts must behave the same in a plain POSIX
    // shell and in bash.
    for (const char* shell : {"dash", "bash"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(shell) + ": " + c.name);
            Hooks hooks;
            auto result = hooks.push(shell, c.input);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.output, c.output);
            EXPECT_EQ(hooks.chained(), c.chained);
            if (c.chained) {
                // The repository hook must get exactly the guard's stdin bytes and its two
                // arguments.
                EXPECT_EQ(TestSupport::readFile(hooks.temp / "chained-input"), c.input);
                EXPECT_EQ(TestSupport::readFile(hooks.temp / "chained-args"), "origin /srv/origin.git\n");
            }
        }
    }
}

// The repository hook's exit status (3) becomes the guard's. With the protected list missing, the
// guard refuses with status 1 rather than letting the push through. A chain file holding only a
// blank line means there is no repository hook, so the push is allowed and nothing runs.
TEST(UnattendedHooks, GuardFailsClosedAndChainsOnlyToAnExecutableHook) {
    for (const char* shell : {"dash", "bash"}) {
        SCOPED_TRACE(shell);
        Hooks refusing(3);  // the repository's own hook decides the end
        EXPECT_EQ(refusing.push(shell, refLine("refs/heads/feature/x")).status, 3);

        Hooks unreadable;
        fs::remove(unreadable.own / "protected");
        auto result = unreadable.push(shell, refLine("refs/heads/feature/x"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "quillmarsh: the push guard cannot read its list of branches, so nothing is pushed\n");
        EXPECT_FALSE(unreadable.chained());

        Hooks unchained;
        TestSupport::writeFile(unchained.own / "chain", "\n");
        EXPECT_EQ(unchained.push(shell, refLine("refs/heads/feature/x")).status, 0);
        EXPECT_FALSE(unchained.chained());
    }
}

// passOn hands its arguments and stdin to the repository hook named like its own file and returns
// that hook's status, 4 here. With the chain file removed, it exits 0 and runs nothing.
TEST(UnattendedHooks, PassOnRunsTheRepositoryHookOfItsOwnName) {
    for (const char* shell : {"dash", "bash"}) {
        SCOPED_TRACE(shell);
        Hooks hooks;
        TestSupport::writeFile(hooks.own / "commit-msg", std::string(passOn()));
        shellScript(hooks.repository / "commit-msg", "echo \"got $1 $(cat)\"\nexit 4\n");
        auto run = [&] {
            return TestSupport::shell("echo input | " + std::string(shell) + " '" +
                                      (hooks.own / "commit-msg").string() + "' MSG 2>&1");
        };
        auto result = run();
        EXPECT_EQ(result.status, 4);
        EXPECT_EQ(result.output, "got MSG input\n");
        fs::remove(hooks.own / "chain");
        EXPECT_EQ(run().status, 0);
    }
}

// repositoryHooks asks git, so it works from subfolders and turns git's relative answer into a
// path under the repository. It follows core.hooksPath when set and gives nullopt outside a
// repository.
TEST(UnattendedHooks, RepositoryHooksFolderAsGitNamesIt) {
    Repository repo;
    fs::create_directories(repo.path() / "sub" / "deeper");
    EXPECT_EQ(repositoryHooks(repo.path()), repo.path() / ".git" / "hooks");  // git answers relatively
    EXPECT_EQ(repositoryHooks(repo.path() / "sub" / "deeper"), repo.path() / ".git" / "hooks");
    repo.run("git config core.hooksPath /srv/team-hooks");
    EXPECT_EQ(repositoryHooks(repo.path()), fs::path("/srv/team-hooks"));

    TestSupport::TempDir notARepository;
    EXPECT_EQ(repositoryHooks(notARepository.path()), std::nullopt);
}

// Only standard hook names that are executable files count. A non-executable pre-commit, a custom
// name and an executable directory are left out, and an absent folder gives an empty list.
TEST(UnattendedHooks, OnlyExecutableStandardHooksArePresent) {
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder / "pre-commit", "#!/bin/sh\n");
    shellScript(folder / "commit-msg", "");
    shellScript(folder / "pre-push", "");
    shellScript(folder / "my-own-hook", "");
    fs::create_directories(folder / "post-commit");  // a folder is no hook
    fs::permissions(folder / "post-commit", fs::perms::owner_all);
    EXPECT_EQ(hooksPresent(folder.path()), (List{"commit-msg", "pre-push"}));
    EXPECT_EQ(hooksPresent(std::nullopt), List{});
}

}
