#include "QuillmarshCore/Git/GitHubCLI.h"

#include <gtest/gtest.h>

namespace {

using Result = PullRequest::Check::Result;
using CI = PullRequest::CI;

PullRequest withChecks(std::vector<Result> results) {
    PullRequest pr;
    int n = 0;
    for (auto result : results) pr.checks.push_back({.name = "c" + std::to_string(++n), .result = result});
    return pr;
}

TEST(PullRequestCI, CombinesChecksLeavingSkippedOnesOut) {
    struct Case {
        std::vector<Result> results;
        CI expected;
    };
    const Case cases[] = {
        {{}, CI{CI::None{}}},
        {{Result::skipped, Result::skipped}, CI{CI::None{}}},
        {{Result::pass, Result::skipped, Result::pass}, CI{CI::Passing{2}}},
        {{Result::pass, Result::pending, Result::skipped, Result::pending}, CI{CI::Pending{.done = 1, .of = 3}}},
        // A failure outweighs checks still running; cancelled counts as failed.
        {{Result::pending, Result::fail, Result::pass, Result::cancelled},
         CI{CI::Failing{.checks = {{.name = "c2", .result = Result::fail}, {.name = "c4", .result = Result::cancelled}},
                        .of = 4}}},
    };
    for (const auto& c : cases) EXPECT_EQ(withChecks(c.results).ci(), c.expected) << c.results.size();
}

TEST(PullRequestLink, RecognisesOnlyGitHubPullRequestAddresses) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> url;
    };
    const Case cases[] = {
        {"https://github.com/owner/name/pull/12", "https://github.com/owner/name/pull/12"},
        {"  http://www.github.com/owner/name/pull/7\n", "https://github.com/owner/name/pull/7"},
        {"HTTPS://github.com/o/n/pull/3", "https://github.com/o/n/pull/3"},
        {"github.com/o/n/pull/007", "https://github.com/o/n/pull/7"},
        {"https://github.com/o/n/pull/0", std::nullopt},
        {"https://github.com/o/n/pull/-2", std::nullopt},
        {"https://github.com/o/n/pull/12/files", std::nullopt},
        {"https://github.com/o/n/pull/12/", std::nullopt},
        {"https://github.com/o/n/issues/12", std::nullopt},
        {"https://github.com//n/pull/12", std::nullopt},
        {"https://gitlab.com/o/n/pull/12", std::nullopt},
        {"https://github.com.evil.example/o/n/pull/12", std::nullopt},
        {"ftp://github.com/o/n/pull/12", std::nullopt},
        {"https://github.com/o/n/pull/12?w=1", std::nullopt},
        {"https://github.com/o/n/pull/99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = PullRequestLink::url(c.text);
        ASSERT_EQ(url.has_value(), c.url.has_value()) << c.text;
        if (url) { EXPECT_EQ(url->text, *c.url) << c.text; }
    }
}

}
