#include "QuillmarshCore/RepoLink/RepoDetection.h"

#include <gtest/gtest.h>

#include "QuillmarshCore/Git/GitFixtures.h"

namespace {

using GitFixtures::Repository;
using Problem = RepoDetection::Problem;
using BranchSource = RepoDetection::BranchSource;
namespace fs = std::filesystem;

template <class F>
std::string problemOf(F&& call) {
    try {
        call();
        return "(no problem)";
    } catch (const Problem& problem) { return problem.what(); }
}

TEST(RepoDetectionTop, GivesTheTopFolderOrWhyNot) {
    Repository repo;
    fs::create_directories(repo.path() / "a" / "b");
    EXPECT_EQ(RepoDetection::top(repo.path() / "a" / "b"), repo.path());
    TestSupport::TempDir outside;
    for (const auto& folder : {outside.path(), outside.path() / "missing"})
        EXPECT_EQ(problemOf([&] { RepoDetection::top(folder); }),
                  folder.string() +
                      " isn't a git repository. Pick the folder you cloned, or run `git init` there first.");

    auto odd = outside.path() / "line\nfeed";
    fs::create_directories(odd);
    GitFixtures::sh(odd, "git init -q");
    try {
        RepoDetection::top(odd);
        ADD_FAILURE() << "accepted";
    } catch (const Problem& problem) {
        EXPECT_EQ(problem, Problem::unusablePath(odd.string()));
        EXPECT_EQ(std::string(problem.what()),
                  "\"" + outside.path().string() +
                      "/line\\nfeed\" has a control character (a newline, say) in its path, so Quillmarsh won't use "
                      "it as a repo.");
    }
}

TEST(RepoDetectionRedacted, ShowsAddressesWithoutCredentials) {
    const std::string refused = "(unparseable remote)";
    struct Case {
        std::string address, shown;
    };
    const Case cases[] = {
        {"https://user:secret@host/o/n.git?x=1#y", "https://host/o/n.git"},
        {"ssh://me:pw@host/x", "ssh://host/x"},
        {"ssh://git@host:2222/o/n.git", "ssh://git@host:2222/o/n.git"},
        {"git+ssh://deploy-1@host/x", "git+ssh://deploy-1@host/x"},
        {"https://git@host/x", "https://host/x"},
        {"https://host?token=1", "https://host"},
        {"https://host/p#frag", "https://host/p"},
        {"file:///srv/repo.git", "file:///srv/repo.git"},
        {"  git@github.com:owner/name.git\n", "git@github.com:owner/name.git"},
        {"me:pw@host:o/n.git", "host:o/n.git"},
        {"/srv/repos/app.git", "/srv/repos/app.git"},
        {"/srv/a@b", refused},
        {"https://host/a@b", refused},
        {"https:///x", refused},
        {"file://", refused},
        {"", refused},
        {"https://host/a\nb", refused},
        {"https://ho\u200bst/x", refused},
        {"1http://host/x", refused},
        {"https://a b/x", refused},
        {"user@:path", refused},
    };
    for (const auto& c : cases) EXPECT_EQ(RepoDetection::redacted(c.address), c.shown) << c.address;
    EXPECT_TRUE(RepoDetection::contains({"Owner/Repo", "x"}, "owner/repo"));
    EXPECT_FALSE(RepoDetection::contains({}, "x"));
}

TEST(RepoDetectionDefaultBranch, ComesFromOriginsHeadItsUsualBranchesOrTheCurrentOne) {
    Repository repo;
    repo.run("git checkout -q -b work");
    EXPECT_EQ(RepoDetection::defaultBranchOf(repo.path()), (RepoDetection::DefaultBranch{"work", BranchSource::local}));
    repo.run("git checkout -q main");
    repo.addBareOrigin();
    repo.run("git branch develop && git push -q origin develop main:master");
    EXPECT_EQ(RepoDetection::defaultBranchOf(repo.path()), (RepoDetection::DefaultBranch{"main", BranchSource::remoteHead}));
    repo.run("git remote set-head origin develop");
    EXPECT_EQ(RepoDetection::defaultBranchOf(repo.path()),
              (RepoDetection::DefaultBranch{"develop", BranchSource::remoteHead}));
    repo.run("git remote set-head origin -d");
    EXPECT_EQ(RepoDetection::defaultBranchOf(repo.path()), (RepoDetection::DefaultBranch{"main", BranchSource::remoteGuess}));
    repo.run("git checkout -q --detach && git update-ref -d refs/remotes/origin/main && git update-ref -d "
             "refs/remotes/origin/master");
    EXPECT_EQ(RepoDetection::defaultBranchOf(repo.path()), std::nullopt);

    for (auto source : {BranchSource::remoteHead, BranchSource::remoteGuess, BranchSource::local})
        EXPECT_EQ(fromRawValue<RepoDetection::BranchSource>(rawValue(source)), source);
    EXPECT_EQ(fromRawValue<RepoDetection::BranchSource>("Local"), std::nullopt);
}

TEST(RepoDetectionDetect, GathersTheFactsOfAFolder) {
    Repository repo;
    fs::create_directories(repo.path() / "sub");
    repo.run("git remote add origin https://x:tok@github.com/Owner/Repo.git");
    auto detection = RepoDetection::detect(repo.path() / "sub");
    EXPECT_EQ(detection,
              (RepoDetection{repo.path() / "sub", repo.path(), "Owner/Repo", "https://github.com/Owner/Repo.git",
                             "main", BranchSource::local, PennoakRepoFile::Read::absent()}));
    EXPECT_TRUE(detection.isOnGitHub());

    Repository bare;
    auto plain = RepoDetection::detect(bare.path());
    EXPECT_EQ(plain.origin, std::nullopt);
    EXPECT_FALSE(plain.isOnGitHub());

    TestSupport::writeFile(repo.path() / "file", "x");
    EXPECT_EQ(problemOf([&] { RepoDetection::detect(repo.path() / "file"); }),
              (repo.path() / "file").string() + " isn't a folder.");
    TestSupport::TempDir outside;
    EXPECT_EQ(problemOf([&] { RepoDetection::detect(outside.path()); }),
              outside.path().string() +
                  " isn't a git repository. Pick the folder you cloned, or run `git init` there first.");
}

}
