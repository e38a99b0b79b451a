#include "QuillmarshCore/Unattended/RunnerSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "Support/TestSupport.h"

namespace {

using TestSupport::readFile;
using TestSupport::shell;
using TestSupport::TempDir;
using TestSupport::writeFile;

void executable(const std::filesystem::path& path, const std::string& script) {
    writeFile(path, "#!/bin/sh\n" + script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The runner's repository as a local bare repository, and a `run` function under which git finds
// it at the GitHub address; npm is a stub that notes its calls. Every program run is recorded.
struct RunnerRepository {
    TempDir dir;
    std::filesystem::path bare = dir / "upstream.git";
    std::filesystem::path work = dir / "work";
    std::filesystem::path bin = dir / "bin";
    std::vector<std::string> ran;
    std::mutex lock;

    explicit RunnerRepository(bool withEntry = true) {
        std::filesystem::create_directories(bin);
        executable(bin / "npm", "echo \"npm $* in $PWD\" >> '" + (dir / "npm.log").string() + "'\n");
        std::string entry = withEntry ? "mkdir -p bin && echo 'run()' > bin/tollgrave.mjs && " : "";
        auto made =
            shell("git init -q --bare '" + bare.string() + "' && git init -q -b main '" + work.string() + "' && cd '" +
                  work.string() + "' && " + entry + "echo '{}' > package-lock.json && git add -A && " +
                  commitLine("First code") + " && git push -q '" + bare.string() + "' main 2>&1 && git -C '" +
                  bare.string() + "' symbolic-ref HEAD refs/heads/main");
        EXPECT_EQ(made.status, 0) << made.output;
    }

    static std::string commitLine(const std::string& subject) {
        return "git -c user.name=a -c user.email=a@x commit -q -m '" + subject + "'";
    }

    void pushNewCommit(const std::string& subject) {
        auto pushed = shell("cd '" + work.string() + "' && echo more >> bin/tollgrave.mjs && git add -A && " +
                            commitLine(subject) + " && git push -q '" + bare.string() + "' main 2>&1");
        ASSERT_EQ(pushed.status, 0) << pushed.output;
    }

    RunnerTool::Runner run() {
        return [this](const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::filesystem::path>& directory) -> std::optional<GitHubCLI::Output> {
            {
                std::lock_guard guard(lock);
                ran.push_back(program + (arguments.empty() ? "" : " " + arguments.back()));
            }
            auto path = bin.string() + ":/usr/bin:/bin";
            auto found = RunnerTool::locate(program, path);
            if (!found) return std::nullopt;
            RunnerTool::Environment environment{
                {"PATH", path},
                {"HOME", dir.path().string()},
                {"GIT_CONFIG_COUNT", "1"},
                {"GIT_CONFIG_KEY_0", "url." + bare.string() + ".insteadOf"},
                {"GIT_CONFIG_VALUE_0", "https://github.com/tessel-co/tollgrave-runner.git"},
            };
            return RunnerTool::execute(*found, arguments, directory, environment, 30);
        };
    }

    std::string npmLog() {
        std::error_code error;
        return std::filesystem::exists(dir / "npm.log", error) ? readFile(dir / "npm.log") : "";
    }
};

TEST(RunnerSource, ClonesInstallsAndReadsTheCommit) {
    RunnerRepository repository;
    auto checkout = repository.dir / "support" / "runner" / "tollgrave-runner";
    RunnerSource::clone(checkout, repository.run());
    EXPECT_TRUE(RunnerSource::hasCode(checkout));
    EXPECT_EQ(repository.npmLog(), "npm ci --no-audit --no-fund in " + checkout.string() + "\n");
    auto commit = RunnerSource::commit(checkout, repository.run());
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->subject, "First code");
    EXPECT_EQ(commit->date.size(), 10u);
    EXPECT_FALSE(commit->hash.empty());

    // Cloning again keeps the checkout and only installs.
    repository.ran.clear();
    RunnerSource::clone(checkout, repository.run());
    EXPECT_EQ(repository.ran, std::vector<std::string>{"npm --no-fund"});
}

TEST(RunnerSource, AForeignFolderIsRefusedWithoutGit) {
    RunnerRepository repository;
    auto folder = repository.dir / "someone-elses";
    std::filesystem::create_directories(folder);
    try {
        RunnerSource::clone(folder, repository.run());
        FAIL();
    } catch (const RunnerSource::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  folder.string() + " is there but isn't the runner. Move it away and try again.");
    }
    EXPECT_TRUE(repository.ran.empty());
}

TEST(RunnerSource, ACloneWithoutTheEntryFails) {
    RunnerRepository repository(false);
    EXPECT_THROW(
        {
            try {
                RunnerSource::clone(repository.dir / "checkout", repository.run());
            } catch (const RunnerSource::Failure& failure) {
                EXPECT_STREQ(failure.what(), "Cloning tessel-co/tollgrave-runner failed.");
                throw;
            }
        },
        RunnerSource::Failure);
}

// New code is reported first and the checkout moves only to the commit the caller confirmed.
TEST(RunnerSource, UpdateMovesOnlyToTheConfirmedCommit) {
    RunnerRepository repository;
    auto checkout = repository.dir / "checkout";
    RunnerSource::clone(checkout, repository.run());
    EXPECT_EQ(RunnerSource::incoming(checkout, repository.run()), std::nullopt);

    repository.pushNewCommit("Second code");
    auto incoming = RunnerSource::incoming(checkout, repository.run());
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->commit.subject, "Second code");
    EXPECT_EQ(RunnerSource::commit(checkout, repository.run())->subject, "First code");  // not moved yet

    repository.pushNewCommit("Third code, unseen");
    RunnerSource::update(checkout, incoming->revision, repository.run());
    EXPECT_EQ(RunnerSource::commit(checkout, repository.run())->subject, "Second code");
    EXPECT_EQ(RunnerSource::incoming(checkout, repository.run())->commit.subject, "Third code, unseen");

    EXPECT_THROW(RunnerSource::update(checkout, "--upload-pack=x", repository.run()), RunnerSource::Failure);
    EXPECT_THROW(RunnerSource::incoming(repository.dir / "empty", repository.run()), RunnerSource::Failure);
}

// A canned `run`: the same answer for every program, and a record of the calls.
RunnerTool::Runner canned(std::optional<GitHubCLI::Output> answer, std::vector<std::string>* calls = nullptr) {
    return [answer, calls](const std::string& program, const std::vector<std::string>&,
                           const std::optional<std::filesystem::path>&) {
        if (calls) calls->push_back(program);
        return answer;
    };
}

TEST(RunnerSource, FailuresSayTheLastWords) {
    TempDir dir;
    writeFile(dir / "bin" / "tollgrave.mjs", "");
    writeFile(dir / "package-lock.json", "{}");
    auto sentence = [&](std::optional<GitHubCLI::Output> answer) -> std::string {
        try {
            RunnerSource::install(dir.path(), canned(answer));
        } catch (const RunnerSource::Failure& failure) { return failure.what(); }
        return "";
    };
    EXPECT_EQ(sentence(GitHubCLI::Output{1, "", "first\n\nsecond line \n\n"}), "second line");
    EXPECT_EQ(sentence(GitHubCLI::Output{1, "", std::string(400, 'x') + "\n"}), std::string(300, 'x'));
    EXPECT_EQ(sentence(GitHubCLI::Output{1, "", " \n"}), "npm ci failed.");
    EXPECT_EQ(sentence(std::nullopt), "npm isn't on your PATH, and the runner has packages to install.");
    EXPECT_EQ(sentence(GitHubCLI::Output{0, "", "warn"}), "");

    std::vector<std::string> calls;
    std::filesystem::remove(dir / "package-lock.json");
    RunnerSource::install(dir.path(), canned(std::nullopt, &calls));
    EXPECT_TRUE(calls.empty());
}

TEST(RunnerSource, CommitFields) {
    EXPECT_EQ(RunnerSource::commit("/x", canned(GitHubCLI::Output{0, "abc1234\t2026-01-02\tFix\tthe tab\n", ""})),
              (RunnerSource::Commit{"abc1234", "2026-01-02", "Fix\tthe tab"}));
    EXPECT_EQ(RunnerSource::commit("/x", canned(GitHubCLI::Output{0, "abc1234\t2026-01-02\n", ""})), std::nullopt);
    EXPECT_EQ(RunnerSource::commit("/x", canned(GitHubCLI::Output{128, "a\tb\tc", ""})), std::nullopt);
    EXPECT_EQ(RunnerSource::commit("/x", canned(std::nullopt)), std::nullopt);
}

TEST(RunnerSetupScript, PreparesTheTokenLine) {
    const std::string comment =
        "# The cloud environment's variables are not visible to this script: the token goes here.";
    const std::string line = "export PENNOAK_TOKEN=\"PASTE_YOUR_PENNOAK_TOKEN_HERE\"";
    EXPECT_EQ(RunnerSetupScript::prepared("#!/bin/bash\nnpm ci\n"),
              "#!/bin/bash\n" + comment + "\n" + line + "\nnpm ci\n");
    EXPECT_EQ(RunnerSetupScript::prepared("npm ci"), comment + "\n" + line + "\nnpm ci");
    EXPECT_EQ(RunnerSetupScript::prepared(""), comment + "\n" + line + "\n");
    EXPECT_EQ(RunnerSetupScript::prepared("a\n   export PENNOAK_TOKEN=x\n"), "a\n   export PENNOAK_TOKEN=x\n");
}

TEST(RunnerSetupScript, FindsClaudeLinesWithoutRedirectOrTimeout) {
    struct Case {
        std::string script;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"claude -p hi </dev/null", {"Line 1 runs claude without a timeout."}},
        {"timeout 60 claude -p hi < /dev/null", {}},
        {"x\nnpm ci && claude -p hi", {"Line 2 runs claude without </dev/null or a timeout."}},
        {"timeout 9 claude -p x", {"Line 1 runs claude without </dev/null."}},
        {"  # claude -p x\necho claude\nnpx claude-code x\n(claude x)",
         {"Line 4 runs claude without </dev/null or a timeout."}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunnerSetupScript::problems(c.script), c.problems) << c.script;
}

}
