#include "QuillmarshCore/RepoLink/RepoCloneSource.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using RepoClone::Source;

const std::string web = "https://github.com/";

TEST(RepoCloneSource, TypedTextBecomesASourceOrIsRefused) {
    struct Case {
        std::string typed;
        std::optional<Source> expected;
    };
    const Source ownerName{web + "owner/name.git", "owner/name", "name"};
    const Case cases[] = {
        {"owner/name", ownerName},
        {" \n owner/name \t\n", ownerName},
        {"Owner/Name", Source{web + "Owner/Name.git", "Owner/Name", "Name"}},
        // GitHub pages of any depth, with or without "www." and ".git", become the canonical source.
        {"https://www.github.com/owner/name/tree/main", ownerName},
        {"HTTPS://GitHub.com/owner/name.GIT", ownerName},
        {"http://github.com/owner/name.git/", ownerName},
        {"https://github.com/owner", std::nullopt},
        {"git@github.com:owner/name.git", Source{"git@github.com:owner/name.git", "owner/name", "name"}},
        {"ssh://git@git.example.com:2222/group/project.git",
         Source{"ssh://git@git.example.com:2222/group/project.git", std::nullopt, "project"}},
        {"file:///Users/me/work/app", Source{"file:///Users/me/work/app", std::nullopt, "app"}},
        {"git://host.example/app", Source{"git://host.example/app", std::nullopt, "app"}},
        {"git@host.example:team/app.git", Source{"git@host.example:team/app.git", std::nullopt, "app"}},
        // Refused: local paths without "file", other transports, options, and what can't be shown.
        {"/Users/me/work/app", std::nullopt},
        {"owner", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-x", std::nullopt},
        {"--upload-pack=touch /tmp/x", std::nullopt},
        {"ext::sh -c x", std::nullopt},
        {"ext::sh", std::nullopt},
        {"https::host/x", std::nullopt},
        {"ftp://h/x", std::nullopt},
        {"https://host.example/a b", std::nullopt},
        {"https://host.example/a\tb", std::nullopt},
        {"https://host.example/a\u200Bb", std::nullopt},
        {"https://host.example/", std::nullopt},
        {"https:///app", std::nullopt},
        {"https://github.com/a/b/c.git?x", Source::fromSlug("a/b")},
        {"us/er@host:app", std::nullopt},
        {"user@ho/st:app", std::nullopt},
        {"user@host:", std::nullopt},
        {"host:app", std::nullopt},
        {"https://host.example/x/-", std::nullopt},  // no usable folder name
        // A user, host or port that ssh would read as one of its options.
        {"ssh://git@-oProxyCommand=x/y", std::nullopt},
        {"ssh://-oProxyCommand=x/y", std::nullopt},
        {"ssh://-oProxyCommand=x@host.example/y", std::nullopt},
        {"ssh://git@host.example:-p/y", std::nullopt},
        {"git://-host.example/app", std::nullopt},
        {"git@-oProxyCommand=x:app", std::nullopt},
        {"ssh://git@host-a.example/app", Source{"ssh://git@host-a.example/app", std::nullopt, "app"}},
        {"git@host-a.example:-app", std::nullopt},  // no usable folder name, as before
        {"git@host-a.example:team-x/app", Source{"git@host-a.example:team-x/app", std::nullopt, "app"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RepoClone::source(c.typed), c.expected) << c.typed;

    std::string longest = "https://host.example/";
    while (longest.size() < 2048 - 3) longest += "a/";
    longest += "app";
    ASSERT_EQ(longest.size(), 2048u);
    EXPECT_TRUE(RepoClone::source(longest));
    EXPECT_FALSE(RepoClone::source(longest + "x"));
}

TEST(RepoCloneSource, BareOwnerAndName) {
    for (const auto& text : {"owner/name", "a-b/c.d_e"}) EXPECT_TRUE(RepoClone::isOwnerAndName(text)) << text;
    for (const auto& text : {"owner/name/extra", "owner", "/name", "owner/", "owner:name", "-owner/name", ""})
        EXPECT_FALSE(RepoClone::isOwnerAndName(text)) << text;
    EXPECT_EQ(Source::fromSlug("owner/name.git"), Source::fromSlug("owner/name"));  // the normalised slug is kept
    EXPECT_EQ(Source::fromSlug("a/b/c"), std::nullopt);
}

TEST(RepoCloneSource, FolderNames) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"x.git/", "x"},
        {"a/b?x=1#y", "b"},
        {"host:app", "app"},
        {"https://h/a/App.GIT///", "App"},
        {".", std::nullopt},
        {"a/..", std::nullopt},
        {"a/-x", std::nullopt},
        {"a/caf\u00E9", std::nullopt},
        {"", std::nullopt},
        {".git", std::nullopt},
        {std::string(100, 'n'), std::string(100, 'n')},
        {std::string(101, 'n'), std::nullopt},
    };
    for (const auto& [address, name] : cases) EXPECT_EQ(RepoClone::folderName(address), name) << address;
}

TEST(RepoCloneSource, TitleNeverShowsCredentials) {
    EXPECT_EQ(Source::fromSlug("owner/name")->title(), "owner/name");
    auto typed = RepoClone::source("https://u:secret@git.example.com/group/app.git");
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->title(), "https://git.example.com/group/app.git");
}

TEST(RepoCloneSource, SuggestionIsTheFirstLinkedGitHubRepository) {
    EXPECT_EQ(RepoClone::suggested(std::nullopt), std::nullopt);
    EXPECT_EQ(RepoClone::suggested(std::vector<std::string>{}), std::nullopt);
    EXPECT_EQ(RepoClone::suggested(std::vector<std::string>{"not a repo", "owner/name", "other/one"}),
              Source::fromSlug("owner/name"));
}

TEST(RepoCloneSource, HashesOverAllFields) {
    std::unordered_set<Source> set{*Source::fromSlug("owner/name"), *RepoClone::source("git@github.com:owner/name")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(*Source::fromSlug("owner/name")));
}

}
