/*
 * Tests cloudPullRequest, which finds the pull request of a cloud session by running gh through a
 * Runner: listing by head branch, searching each ref, and viewing known or linked URLs, then
 * reading checks for the one chosen. StandIn records every call and answers from a table, so each
 * test pins both the chosen pull request and the gh arguments. The cases cover the choice rules,
 * how gh failures are told apart, and the cap on calls.
 */
#include "QuillmarshCore/Cloud/CloudPullRequest.h"

#include <gtest/gtest.h>

#include <map>

#include "Platform/Json.h"

namespace {

using namespace GitHubCLI;
using S = PullRequestStatus;

// Builds one pull request in gh's JSON with head feat/kep-12; extra goes inside the object, and
// the cases expect a repeated key such as headRefName or title to take the later value.
std::string pr(int number, const std::string& state, const std::string& created, const std::string& extra = "") {
    return R"({"number":)" + std::to_string(number) + R"(,"title":"Change )" + std::to_string(number) +
           R"(","url":"https://github.com/o/n/pull/)" + std::to_string(number) + R"(","state":")" + state +
           R"(","createdAt":")" + created + R"(","headRefName":"feat/kep-12")" + extra + "}";
}

// gh as a table: the first answer whose key is found in the joined arguments, else an empty list.
struct StandIn {
    using Answers = std::vector<std::pair<std::string, std::optional<Output>>>;
    explicit StandIn(Answers answers) : answers(std::move(answers)) {}
    Answers answers;
    std::vector<std::vector<std::string>> calls;

    // Arguments are joined with spaces, so a key like --search "KEP-12" matches across two
    // arguments; a call no key matches gets exit 0 and an empty list.
    Runner runner() {
        return [this](const std::vector<std::string>& arguments, const std::filesystem::path&) -> std::optional<Output> {
            calls.push_back(arguments);
            std::string joined;
            for (const auto& argument : arguments) joined += argument + " ";
            for (const auto& [key, answer] : answers)
                if (joined.find(key) != std::string::npos) return answer;
            return Output{0, "[]", ""};
        };
    }
};

Output ok(const std::string& text) { return {0, text, ""}; }

CloudLookup lookup() {
    CloudLookup made;
    made.branch = "feat/kep-12";
    made.startedAt = *Iso8601::parse("2025-03-01T10:00:00Z");
    return made;
}

std::optional<std::int64_t> numberOf(const CloudFound& found) {
    return found.pull() ? std::optional(found.pull()->pr.number) : std::nullopt;
}

TEST(CloudPullRequest, ChoosesOnTheBranchTheNewestOpenAndNeverAFork) {
    struct Case {
        std::string name, list;
        std::optional<std::int64_t> chosen;
    };
    // Newest createdAt wins, then the greater number; forks and other heads are dropped, and a
    // merged one counts only if merged at or after the start.
    const Case cases[] = {
        {"the later created", "[" + pr(3, "OPEN", "2025-03-01T11:00:00Z") + "," + pr(2, "OPEN", "2025-03-01T12:00:00Z") + "]", 2},
        {"equal times: the greater number",
         "[" + pr(3, "OPEN", "2025-03-01T11:00:00Z") + "," + pr(5, "OPEN", "2025-03-01T11:00:00Z") + "]", 5},
        {"a fork's never", "[" + pr(4, "OPEN", "2025-03-01T11:00:00Z", R"(,"isCrossRepository":true)") + "]",
         std::nullopt},
        {"merged before the start", "[" + pr(6, "MERGED", "2025-02-01T11:00:00Z", R"(,"mergedAt":"2025-02-02T00:00:00Z")") + "]",
         std::nullopt},
        {"merged at the start", "[" + pr(6, "MERGED", "2025-02-01T11:00:00Z", R"(,"mergedAt":"2025-03-01T10:00:00Z")") + "]",
         6},
        {"another head", "[" + pr(7, "OPEN", "2025-03-01T11:00:00Z", R"(,"headRefName":"feat/kep-12-b")") + "]",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // pr checks answers an empty list, so a chosen open pull request ends with no checks.
        StandIn gh{StandIn::Answers{{"--head", ok(c.list)}, {"pr checks", ok("[]")}}};
        auto found = cloudPullRequest(lookup(), "/", gh.runner());
        EXPECT_EQ(numberOf(found), c.chosen);
        ASSERT_FALSE(gh.calls.empty());
        // In every case the first call lists by head branch across all states, at most 20.
        EXPECT_EQ(gh.calls.front(),
                  (std::vector<std::string>{"pr", "list", "--head", "feat/kep-12", "--state", "all", "--limit", "20",
                                            "--json", std::string(cloudFields)}));
    }
}

TEST(CloudPullRequest, SearchesTheKeysAndTiesThemToTheLog) {
    auto search = lookup();
    // A branch starting with a dash never reaches gh, so the head listing is skipped and the first
    // call is a search.
    search.branch = "-x";
    search.repository = "o/n";
    // KEP 1 is not searched and the search stops at KEP-12, giving two calls: that search and its
    // checks.
    search.refs = {"KEP 1", "KEP-12", "KEP-13", "KEP-14"};
    // The title kep-120 does not match KEP-12 but the body does; the title-only answer below is
    // rejected.
    const auto named = pr(9, "OPEN", "2025-03-01T11:00:00Z", R"(,"title":"Fix kep-120","body":"Closes KEP-12.")");
    StandIn gh{StandIn::Answers{{"--search \"KEP-12\"", ok("[" + named + "]")}, {"pr checks", ok("[]")}}};
    auto found = cloudPullRequest(search, "/", gh.runner());
    EXPECT_EQ(numberOf(found), 9);
    for (const auto& call : gh.calls)
        for (const auto& argument : call) EXPECT_NE(argument, "-x");
    ASSERT_EQ(gh.calls.size(), 2u);
    // The search is limited to title and body, and to pull requests created at or after startedAt.
    EXPECT_EQ(gh.calls[0], (std::vector<std::string>{"pr", "list", "--repo", "o/n", "--search",
                                                     "\"KEP-12\" in:title,body created:>=2025-03-01T10:00:00Z", "--state",
                                                     "all", "--limit", "20", "--json", std::string(cloudFields)}));

    StandIn titleOnly{StandIn::Answers{{"--search \"KEP-12\"", ok("[" + pr(9, "OPEN", "2025-03-01T11:00:00Z", R"(,"title":"Fix kep-120")") + "]")}}};
    EXPECT_EQ(cloudPullRequest(search, "/", titleOnly.runner()), CloudFound::none());
}

TEST(CloudPullRequest, TellsWhyGitHubCouldNotSay) {
    // Exit 4 is read as not signed in and ends the lookup after one call, though a ref is left to
    // search.
    StandIn notSignedIn{StandIn::Answers{{"--head", Output{4, "", "auth"}}}};
    auto withKeys = lookup();
    withKeys.refs = {"KEP-12"};
    EXPECT_EQ(cloudPullRequest(withKeys, "/", notSignedIn.runner()), CloudFound::unavailable({S::NotSignedIn{}}));
    EXPECT_EQ(notSignedIn.calls.size(), 1u);

    StandIn failing{StandIn::Answers{{"--head", Output{1, "", "boom"}}}};
    EXPECT_EQ(cloudPullRequest(withKeys, "/", failing.runner()), CloudFound::unavailable({S::Failed{"boom"}}));
    EXPECT_EQ(failing.calls.size(), 2u);  // a failure of its own lets the search go on

    // A runner returning nothing is read as gh not installed.
    StandIn missing{StandIn::Answers{{"pr", std::nullopt}}};
    EXPECT_EQ(cloudPullRequest(lookup(), "/", missing.runner()), CloudFound::unavailable({S::NotInstalled{}}));

    // Exit 1 saying no pull requests found counts as an empty answer, not a failure.
    StandIn none{StandIn::Answers{{"--head", Output{1, "", "no pull requests found"}}}};
    EXPECT_EQ(cloudPullRequest(lookup(), "/", none.runner()), CloudFound::none());
}

TEST(CloudPullRequest, RunsGhAtMostNineTimesAndSettlesTheChecks) {
    auto everything = lookup();
    everything.known = *Url::parse("https://github.com/o/n/pull/1");
    // One known URL, five linked URLs and four refs give more lookups than the nine calls allowed.
    for (int i = 2; i < 7; ++i) everything.linked.push_back(*Url::parse("https://github.com/o/n/pull/" + std::to_string(i)));
    everything.refs = {"KEP-1", "KEP-2", "KEP-3", "KEP-4"};
    const auto open = pr(8, "OPEN", "2025-03-01T11:00:00Z", R"(,"title":"KEP-3","statusCheckRollup":[{"name":"old","status":"COMPLETED","conclusion":"SUCCESS"}])");
    // pr checks exits 8 with a pending check; its list replaces the rollup check old from the
    // listing.
    StandIn gh{StandIn::Answers{{"--search \"KEP-3\"", ok("[" + open + "]")},
                {"pr checks", Output{8, R"([{"name":"new","bucket":"pending"}])", ""}}}};
    auto found = cloudPullRequest(everything, "/", gh.runner());
    ASSERT_TRUE(found.pull());
    EXPECT_EQ(found.pull()->pr.checks.size(), 1u);
    EXPECT_EQ(found.pull()->pr.checks[0].name, "new");  // replaced even on exit 8
    EXPECT_EQ(gh.calls.size(), 9u);

    // When pr checks fails, the checks from the listing stay.
    StandIn brokenChecks{StandIn::Answers{{"--search \"KEP-3\"", ok("[" + open + "]")}, {"pr checks", Output{1, "", "no"}}}};
    auto kept = cloudPullRequest(everything, "/", brokenChecks.runner());
    ASSERT_TRUE(kept.pull());
    EXPECT_EQ(kept.pull()->pr.checks[0].name, "old");

    // The known URL is viewed first, and its answer ends the lookup.
    StandIn known{StandIn::Answers{{"pr view https://github.com/o/n/pull/1", ok(pr(1, "MERGED", "2024-01-01T00:00:00Z"))}}};
    EXPECT_EQ(numberOf(cloudPullRequest(everything, "/", known.runner())), 1);  // no state or time test
    EXPECT_EQ(known.calls.size(), 1u);  // merged: no checks run
}

}
