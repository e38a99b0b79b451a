#include "QuillmarshCore/Git/GitHubRepository.h"

#include <gtest/gtest.h>

#include "GitFixtures.h"

namespace {

TEST(GitHubRepositorySlug, NamesOwnerAndNameOfGitHubAddressesOnly) {
    const std::string a100(100, 'a');
    struct Case {
        std::string address;
        std::optional<std::string> slug;
    };
    const Case cases[] = {
        {"git@github.com:owner/name.git", "owner/name"},
        {"github.com:owner/name.git", "owner/name"},
        {"https://x:tok@github.com/Owner/Repo.GIT", "Owner/Repo"},
        {"ssh://git@github.com:22/owner/name.git/", "owner/name"},
        {"HTTPS://GitHub.COM/o-1/n_2.x", "o-1/n_2.x"},
        {"  https://github.com/owner/name\n", "owner/name"},
        {"git://github.com/owner/" + a100, "owner/" + a100},
        {"https://www.github.com/owner/name", std::nullopt},
        {"https://github.com@evil.example/owner/name", std::nullopt},
        {"https://github.com/owner//name", std::nullopt},
        {"https://github.com/owner/name//", std::nullopt},
        {"https://github.com/owner", std::nullopt},
        {"https://github.com/owner/name/extra", std::nullopt},
        {"https://github.com/owner/" + a100 + "a", std::nullopt},
        {"https://github.com/-owner/name", std::nullopt},
        {"https://github.com/owner/.name", std::nullopt},
        {"https://github.com/own er/name", std::nullopt},
        {"https://github.com/\u00f6wner/name", std::nullopt},
        {"https://github.com", std::nullopt},
        {"https://@/owner/name", std::nullopt},
        {"file:///srv/owner/name.git", std::nullopt},
        {"/srv/owner/name.git", std::nullopt},
        {"gitlab.com:owner/name.git", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GitHubRepository::slug(c.address), c.slug) << c.address;
}

TEST(GitHubRepositorySlugIn, PrefersAGitHubPushAddressThenTheFetchAddress) {
    GitFixtures::Repository repo;
    EXPECT_EQ(GitHubRepository::slugIn(repo.path()), std::nullopt);
    repo.run("git remote add origin https://github.com/fetch/repo.git");
    EXPECT_EQ(GitHubRepository::slugIn(repo.path()), "fetch/repo");
    repo.run("git remote set-url --push origin git@elsewhere.example:push/repo.git");
    EXPECT_EQ(GitHubRepository::slugIn(repo.path()), "fetch/repo");
    repo.run("git remote set-url --push origin git@github.com:push/repo.git");
    EXPECT_EQ(GitHubRepository::slugIn(repo.path()), "push/repo");
    TestSupport::TempDir outside;
    EXPECT_EQ(GitHubRepository::slugIn(outside.path()), std::nullopt);
}

}
