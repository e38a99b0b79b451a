/*
 * Tests GitHubCLI, which runs the gh program and turns what it prints into pull-request data. run
 * finds gh on PATH and returns its exit status, standard output and error, or nothing when gh
 * cannot be found. classify maps a failed run to a PullRequestStatus, and parseList and
 * parseChecks read gh's JSON. PullRequestTies::names decides whether text mentions a log's key.
 */
#include "QuillmarshCore/Git/GitHubCLI.h"

#include <gtest/gtest.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using S = PullRequestStatus;

TEST(GitHubCLIRun, RunsGhFromThePathWithPromptsOff) {
    TestSupport::TempDir temp;
    // The fake gh prints its arguments joined by |, then the two environment variables, prints the
    // working folder on standard error, and exits 3.
    TestSupport::writeFile(temp / "gh", "#!/bin/sh\nprintf '%s|' \"$@\"; printf '%s %s' \"$GH_PROMPT_DISABLED\" "
                                        "\"$GH_NO_UPDATE_NOTIFIER\"; pwd >&2; exit 3\n");
    fs::permissions(temp / "gh", fs::perms::owner_all);
    TestSupport::ScopedEnvironment path("PATH", temp.path().string() + ":/usr/bin:/bin");
    auto output = GitHubCLI::run({"pr", "list", "a b"}, temp.path());
    ASSERT_TRUE(output);
    // "1 1" shows that both variables are set to 1, "a b" arrives as a single argument, and a
    // non-zero exit still returns output.
    EXPECT_EQ(*output, (GitHubCLI::Output{3, "pr|list|a b|1 1", temp.path().string() + "\n"}));

    // With gh nowhere on PATH, run returns nothing.
    TestSupport::ScopedEnvironment nowhere("PATH", (temp / "empty").string());
    EXPECT_EQ(GitHubCLI::run({"pr", "list"}, temp.path()), std::nullopt);
}

TEST(GitHubCLIClassify, ReadsWhatAFailedRunSays) {
    struct Case {
        std::string name;
        GitHubCLI::Output output;
        PullRequestStatus status;
    };
    // Exit 4 means not signed in whatever the message says. Unknown messages fail with their first
    // line trimmed and cut to 200 characters, and an empty message gives a sentence naming the
    // exit code.
    const Case cases[] = {
        {"no pull requests", {1, "", "no pull requests found for branch \"x\""}, {S::None{}}},
        {"rate limit", {1, "", "API rate limit exceeded"}, {S::RateLimited{}}},
        {"no remote", {1, "", "none of the git remotes configured point to a known host"}, {S::NoRemote{}}},
        {"exit 4", {4, "", "whatever"}, {S::NotSignedIn{}}},
        {"bad credentials", {1, "", "HTTP 401: Bad credentials"}, {S::NotSignedIn{}}},
        {"detached", {1, "", "could not determine current branch"}, {S::None{}}},
        {"other", {1, "", "  GraphQL: something broke  \nmore"}, {S::Failed{"GraphQL: something broke"}}},
        {"long", {1, "", std::string(300, 'e')}, {S::Failed{std::string(200, 'e')}}},
        {"silent", {2, "", ""}, {S::Failed{"gh couldn't read the pull request (exit 2)."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitHubCLI::classify(c.output), c.status);
    }
}

TEST(PullRequestTies, NamesTheLogAsAWholeKey) {
    const LogBranch::Log log{"KEP-12", "", {}};
    struct Case {
        std::string text;
        bool names;
    };
    // The key matches without regard to case and with leading zeros allowed, but only as a whole:
    // not after a letter (é included) and not followed by another digit.
    const Case cases[] = {
        {"fix kep-012 now", true}, {"KEP-12: login", true}, {"xkep-12", false},   {"kep-120", false},
        {"(kep-12)", true},        {"ékep-12", false},      {"kep-1 and kep-12", true}, {"kep-", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PullRequestTies::names(log, c.text), c.names) << c.text;
    // A log without a number matches nothing.
    EXPECT_FALSE(PullRequestTies::names(LogBranch::Log{"KEP", "", {}}, "kep-"));
}

TEST(GitHubCLIParse, ReadsListsAndChecks) {
    // Covers draft, review, conflict, fork and bot flags, review requests, and both kinds of
    // rollup check; the third entry has no number and is dropped.
    const std::string list = R"([
      {"number": 7, "title": "Login", "url": "https://github.com/o/n/pull/7", "state": "OPEN", "isDraft": true,
       "reviewDecision": "APPROVED", "mergeable": "CONFLICTING", "headRefName": "feat/kep-12", "baseRefName": "main",
       "headRefOid": "abc", "author": {"login": "bot", "is_bot": true}, "createdAt": "2025-03-01T10:00:00Z",
       "updatedAt": "2025-03-01T11:00:00Z", "mergedAt": null, "closedAt": "0001-01-01T00:00:00Z",
       "isCrossRepository": true, "reviewRequests": [{"login": "ada"}],
       "statusCheckRollup": [
         {"__typename": "CheckRun", "name": "build", "status": "COMPLETED", "conclusion": "FAILURE",
          "detailsUrl": "https://ci.example/1", "workflowName": "CI"},
         {"__typename": "StatusContext", "context": "lint", "state": "PENDING"}]},
      {"number": 8, "title": "Merged", "url": "https://github.com/o/n/pull/8", "state": "MERGED",
       "mergedAt": "2025-03-02T10:00:00Z", "closedAt": "2025-03-02T10:00:01Z"},
      {"title": "no number"}
    ])";
    auto pulls = GitHubCLI::parseList(list);
    ASSERT_TRUE(pulls);
    ASSERT_EQ(pulls->size(), 2u);
    const auto& first = (*pulls)[0];
    // isDraft true makes the state draft even though gh says OPEN.
    EXPECT_EQ(first.pr.state, PullRequest::State::draft);
    EXPECT_EQ(first.pr.review, PullRequest::Review::approved);
    EXPECT_TRUE(first.pr.conflicting);
    EXPECT_EQ(first.pr.headRef, "feat/kep-12");
    EXPECT_TRUE(first.authorIsBot);
    EXPECT_TRUE(first.fromFork);
    // The first entry's closedAt is expected to read as absent.
    EXPECT_EQ(first.closedAt, std::nullopt);
    EXPECT_EQ(first.reviewRequests, std::vector<std::string>{"ada"});
    ASSERT_EQ(first.pr.checks.size(), 2u);
    EXPECT_EQ(first.pr.checks[0].result, PullRequest::Check::Result::fail);
    EXPECT_EQ(first.pr.checks[0].workflow, "CI");
    EXPECT_EQ(first.pr.checks[1].result, PullRequest::Check::Result::pending);
    // For a merged pull request, closedAt takes mergedAt rather than the later closedAt.
    EXPECT_EQ((*pulls)[1].closedAt, Iso8601::parse("2025-03-02T10:00:00Z"));  // the merge time
    // An object instead of an array, or an array of non-objects, gives nothing rather than an
    // empty list.
    EXPECT_EQ(GitHubCLI::parseList("{}"), std::nullopt);
    EXPECT_EQ(GitHubCLI::parseList("[1]"), std::nullopt);

    // Results come from gh's bucket field, with skipping read as skipped and cancel as cancelled,
    // and the link is read as a Url.
    auto checks = GitHubCLI::parseChecks(
        R"([{"name":"a","bucket":"pass","state":"SUCCESS"},{"name":"b","bucket":"skipping"},{"name":"c","bucket":"cancel"},{"name":"d","bucket":"pending","link":"https://ci.example/d","workflow":"CI"}])");
    ASSERT_TRUE(checks);
    ASSERT_EQ(checks->size(), 4u);
    EXPECT_EQ((*checks)[1].result, PullRequest::Check::Result::skipped);
    EXPECT_EQ((*checks)[2].result, PullRequest::Check::Result::cancelled);
    EXPECT_EQ((*checks)[3].link, Url::parse("https://ci.example/d"));
    EXPECT_EQ(GitHubCLI::parseChecks("not json"), std::nullopt);
}

}
