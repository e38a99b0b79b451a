#pragma once
// Real git repositories in temporary folders, and a fake git first on PATH, for the git tests.
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace GitFixtures {

// Runs `line` with /bin/sh in `directory`; a non-zero status fails the test.
inline std::string sh(const std::filesystem::path& directory, const std::string& line) {
    auto result = TestSupport::shell("cd '" + directory.string() + "' && { " + line + "; } 2>&1");
    EXPECT_EQ(result.status, 0) << line << "\n" << result.output;
    return result.output;
}

// A repository in a fresh temporary folder, on branch main, with a committer set.
class Repository {
public:
    explicit Repository(bool withCommit = true) : path_(dir_.path() / "repo") {
        std::filesystem::create_directories(path_);
        sh(path_, "git init -q -b main && git config user.name Tester && git config user.email t@example.com"
                  " && git config commit.gpgsign false");
        if (withCommit) run("git commit -q --allow-empty -m start");
    }
    const std::filesystem::path& path() const { return path_; }
    const TestSupport::TempDir& dir() const { return dir_; }
    std::string run(const std::string& line) const { return sh(path_, line); }
    void write(const std::string& name, const std::string& contents) const {
        TestSupport::writeFile(path_ / name, contents);
    }

    // A bare repository beside this one, set as origin, with this repository's branches pushed.
    void addBareOrigin() const {
        sh(dir_.path(), "git init -q --bare -b main origin.git");
        run("git remote add origin '" + (dir_.path() / "origin.git").string() +
            "' && git push -q origin --all"
            " && git fetch -q origin && git remote set-head origin main");
    }

private:
    TestSupport::TempDir dir_;
    std::filesystem::path path_;
};

// A program called git, first on PATH while the object lives, that runs `script` (a sh body).
class FakeGit {
public:
    explicit FakeGit(const std::string& script)
        : path_(dir_.path() / "git"),
          pathVariable_("PATH", dir_.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {
        TestSupport::writeFile(path_, "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    }
    std::filesystem::path folder() const { return dir_.path(); }

private:
    TestSupport::TempDir dir_;
    std::filesystem::path path_;
    TestSupport::ScopedEnvironment pathVariable_;
};

}
