/*
 * Checks `pullsOf`, which joins a run's pull-request entries with an optional GitHub pull request
 * into one list of Pull values. It drops entries it cannot place, merges duplicates, and puts the
 * best-ranked pull request first. The helpers build entries, a GitHub record, and a compact id
 * list to compare against.
 */
#include "QuillmarshCore/Runs/RunView.h"

#include <gtest/gtest.h>

namespace {

using Entry = Pennoak::ItemRun::PullRequest;
using Pull = RunView::Pull;
using State = PullRequest::State;

// The state word is parsed only when it is given, so the entry's state stays empty otherwise.
Entry entry(std::string url, std::optional<std::string> repo = std::nullopt,
            std::optional<std::int64_t> number = std::nullopt, std::optional<std::string> state = std::nullopt) {
    std::optional<Entry::State> word;
    if (state) word = Entry::State::of(*state);
    return {.url = std::move(url), .repo = std::move(repo), .number = number, .state = word};
}

// The link must parse, since the parsed result is dereferenced. The title is fixed at "T".
PullRequest github(std::string url, std::int64_t number, State state) {
    return {.number = number, .title = "T", .url = *Url::parse(url), .state = state};
}

// Marks each Pull that came from GitHub with " gh", so the expected lists show which source won a
// merge.
std::vector<std::string> ids(const std::vector<Pull>& pulls) {
    std::vector<std::string> out;
    for (const auto& pull : pulls) out.push_back(pull.id() + (pull.fromGitHub ? " gh" : ""));
    return out;
}

TEST(RunViewPulls, JoinsTheRunsEntriesWithGitHubs) {
    const std::string web = "https://github.com/o/web/pull/";
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        std::optional<PullRequest> github;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"nothing", {}, std::nullopt, {}},
        {"no number and no pull-request link",
         {entry("see the PR"), entry("https://gitlab.com/o/w/pull/3")},
         std::nullopt,
         {}},
        {"same number, repo in other case: first stays",
         {entry("x", "o/Web", 4, "open"), entry("y", "O/web", 4, "merged")},
         std::nullopt,
         {"o/Web#4"}},
        {"same number, other repo",
         {entry("x", "o/web", 4), entry("y", "o/api", 4)},
         std::nullopt,
         {"o/web#4", "o/api#4"}},
        {"without GitHub only the best moves",
         {entry(web + "1", std::nullopt, std::nullopt, "merged"),
          entry(web + "2", std::nullopt, std::nullopt, "closed"), entry(web + "3", std::nullopt, std::nullopt, "open")},
         std::nullopt,
         {web + "3", web + "1", web + "2"}},
        {"an unfamiliar state ranks as none, before merged",
         {entry(web + "1", std::nullopt, std::nullopt, "merged"),
          entry(web + "2", std::nullopt, std::nullopt, "queued")},
         std::nullopt,
         {web + "2", web + "1"}},
        {"GitHub's open one first whatever the run says",
         {entry(web + "1", std::nullopt, std::nullopt, "open")},
         github(web + "9", 9, State::open),
         {web + "9 gh", web + "1"}},
        {"GitHub's merged, the run's open: the open one first",
         {entry(web + "1", std::nullopt, std::nullopt, "open")},
         github(web + "9", 9, State::merged),
         {web + "1", web + "9 gh"}},
        {"GitHub's closed, the run's merged: merged first",
         {entry(web + "1", std::nullopt, std::nullopt, "merged")},
         github(web + "9", 9, State::closed),
         {web + "1", web + "9 gh"}},
        {"GitHub's merged, a run entry without state first",
         {entry(web + "1")},
         github(web + "9", 9, State::merged),
         {web + "1", web + "9 gh"}},
        {"GitHub's merged, the run's closed: GitHub's first",
         {entry(web + "1", std::nullopt, std::nullopt, "closed")},
         github(web + "9", 9, State::merged),
         {web + "9 gh", web + "1"}},
    };
    for (const auto& c : cases) {
        RunView::Run run{.pullRequests = c.entries};
        // The case name is streamed to identify a failing case.
        EXPECT_EQ(ids(RunView::pullsOf(run, c.github)), c.ids) << c.name;
    }
}

// Surrounding spaces are trimmed from the link. The number and "owner/name" are read from the
// GitHub pull path, and the state stays empty.
TEST(RunViewPulls, ALinkAloneGivesNumberAndRepo) {
    RunView::Run run{.pullRequests = {entry(" https://github.com/owner/name/pull/12 ")}};
    auto pulls = RunView::pullsOf(run, std::nullopt);
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0], (Pull{.number = 12,
                              .repo = "owner/name",
                              .url = Url::parse("https://github.com/owner/name/pull/12"),
                              .state = std::nullopt}));
}

// The GitHub pull request and the run's entry match on number 5 and repo, ignoring case, and
// become one Pull. The repo keeps the run's spelling; the link, the open state (over the run's
// "draft"), the conflict flag and the record itself come from GitHub. The unmatched entry follows.
TEST(RunViewPulls, GitHubsOwnPullRequestReportedByTheRunIsOneEntryInTheRunsSpelling) {
    auto pr = github("https://github.com/owner/name/pull/5", 5, State::open);
    pr.conflicting = true;
    RunView::Run run{.pullRequests = {entry("5", "Owner/Name", 5, "draft"), entry("x", "owner/other", 2, "open")}};
    auto pulls = RunView::pullsOf(run, pr);
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[0], (Pull{.number = 5,
                              .repo = "Owner/Name",
                              .url = pr.url,
                              .state = State::open,
                              .conflicting = true,
                              .fromGitHub = true,
                              .pullRequest = pr}));
    EXPECT_EQ(pulls[1].id(), "owner/other#2");
}

}
