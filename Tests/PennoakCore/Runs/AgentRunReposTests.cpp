/*
 * Checks the run-detail helpers that join a run's pieces for display: screenshots resolved against
 * stored artifacts, one row per repository state or pull request, changed files grouped by
 * repository, and short texts for repository names, change totals and dollar amounts. Each test
 * builds a RunDetail by hand with small factories and compares the helpers' output field by field,
 * so the expected values spell out the joining and ordering rules.
 */
#include "PennoakCore/Runs/AgentRunRepos.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using namespace AgentRunReview;

// Builds the pull-request URL the same way for every caller, so a row's link can be compared for
// equality against one rebuilt from repository and number.
Url link(const std::string& repo, std::int64_t number) {
    return *Url::parse("https://gh.example/" + repo + "/pull/" + std::to_string(number));
}

// Every pull request gets base branch main, head sha "p" plus its number and passing CI, so a
// row's sha shows which pull request filled it: pull("org/app", 4) gives "p4".
RunPR pull(const std::string& repo, std::int64_t number, std::optional<std::string> branch = std::nullopt) {
    RunPR pr{repo, link(repo, number), number};
    pr.baseBranch = "main";
    pr.branch = branch;
    pr.headSha = "p" + std::to_string(number);
    pr.ci = Package::CI{CIState::passing};
    return pr;
}

Artifact stored(const char* id, const char* filename) { return {id, filename, "image/png", 1, "/files/x"}; }

Package::File file(const char* path, std::int64_t add, std::int64_t del, std::optional<std::string> repo) {
    return {path, add, del, repo};
}

TEST(AgentRunRepos, ScreenshotsJoinShotsWithTheFirstArtifactOfTheirId) {
    RunDetail detail;
    EXPECT_TRUE(screenshots(detail).empty());

    // Two artifacts share id a1; the expectations show the join takes the first, first.png, and
    // ignores the later one.
    detail.artifacts = {stored("a1", "first.png"), stored("a2", "b.png"), stored("a1", "second.png")};
    Package package;
    Package::Criterion c1{"C1", "Logs in", CriterionState::met};
    c1.screenshots = std::vector<Package::Shot>{{"a1", "Login"}, {"missing", "Gone"}};
    Package::Criterion c2{"C2", "Logs out", CriterionState::met};  // no shots at all
    Package::Criterion c3{"C3", "Remembers", CriterionState::met};
    c3.screenshots = std::vector<Package::Shot>{{"a2", std::nullopt}};
    package.criteria = {c1, c2, c3};
    detail.package = package;

    // Only shots whose artifact exists survive: C1's "missing" shot is dropped and C2 adds
    // nothing, leaving C1/a1 and C3/a2 in criterion order, each id joining criterion id and
    // artifact id with a slash.
    auto shots = screenshots(detail);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0], (Screenshot{c1, "Login", stored("a1", "first.png")}));
    EXPECT_EQ(shots[0].id(), "C1/a1");
    EXPECT_EQ(shots[1].id(), "C3/a2");
    EXPECT_EQ(shots[1].caption, std::nullopt);

    EXPECT_EQ(artifact("a1", detail)->filename, "first.png");
    EXPECT_EQ(artifact("nope", detail), std::nullopt);
    EXPECT_EQ(artifact(std::nullopt, detail), std::nullopt);
}

TEST(AgentRunRepos, RowsJoinStatesWithPullRequestsCaselessly) {
    RunDetail detail;
    detail.summary.prs = std::vector<RunPR>{pull("org/app", 4, "from-pr"), pull("org/app", 5), pull("org/api", 6)};

    // Without states, every pull request is a row, two on one repository too.
    auto rows = repoRows(detail);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (RepoRow{"org/app", "main", "from-pr", "p4", RepoRow::PRLink{link("org/app", 4), 4},
                                Package::CI{CIState::passing}, std::nullopt}));
    EXPECT_EQ(rows[1].pr->number, 5);

    RepoState bare{"Org/App"};  // takes its facts from the first pull request on org/app
    RepoState own{"org/api", "develop", "mine", "s1", RepoState::PRRef{link("org/api", 60), 60}, Date{}};
    RepoState alone{"org/docs"};
    detail.repoStates = {bare, own, alone};
    // With states present, rows follow the states instead of the pull requests. The bare state
    // keeps its own spelling Org/App but borrows base, branch, sha, link and CI from pull 4, the
    // first org/app match. The state that names its own branch, sha and pull request keeps them
    // and takes only CI from pull 6. org/docs matches nothing and stays a bare row.
    rows = repoRows(detail);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (RepoRow{"Org/App", "main", "from-pr", "p4", RepoRow::PRLink{link("org/app", 4), 4},
                                Package::CI{CIState::passing}, std::nullopt}));
    EXPECT_EQ(rows[1], (RepoRow{"org/api", "develop", "mine", "s1", RepoRow::PRLink{link("org/api", 60), 60},
                                Package::CI{CIState::passing}, Date{}}));
    EXPECT_EQ(rows[2], RepoRow{"org/docs"});
}

TEST(AgentRunRepos, CrossRepoCountsRepositoriesOrRows) {
    RunDetail detail;
    detail.summary.repos = std::vector<std::string>{"o/a"};
    detail.summary.prs = std::vector<RunPR>{pull("o/a", 1)};
    // One repository with one pull request is single-repo; a second pull request on the same
    // repository, or a second listed repository with no pull requests, makes the run cross-repo.
    EXPECT_FALSE(isCrossRepo(detail));
    detail.summary.prs->push_back(pull("o/a", 2));
    EXPECT_TRUE(isCrossRepo(detail));
    detail.summary.prs = std::nullopt;
    detail.summary.repos = std::vector<std::string>{"o/a", "o/b"};
    EXPECT_TRUE(isCrossRepo(detail));
}

TEST(AgentRunRepos, FilesGroupInTheRunsRepositoryOrder) {
    RunDetail detail;
    auto groups = filesByRepo(detail);
    // With no package there is still one group, unnamed and empty.
    EXPECT_EQ(groups, (std::vector<RepoFiles>{{std::nullopt, {}}}));

    detail.package = Package{};
    detail.package->changes.files = {file("a", 1, 0, std::nullopt), file("b", 1, 0, std::nullopt)};
    groups = filesByRepo(detail);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].files.size(), 2u);

    detail.summary.repos = std::vector<std::string>{"o/Web", "o/api"};
    detail.package->changes.files = {file("1", 1, 0, "z/other"),    file("2", 1, 0, "O/API"),
                                     file("3", 1, 0, std::nullopt), file("4", 1, 0, "o/web"),
                                     file("5", 1, 0, "o/api"),      file("6", 1, 0, "b/other")};
    // Groups come out in the summary's repository order, matched without regard to case, but each
    // group takes the spelling of its first file (o/web, O/API), not the summary's. Files with no
    // repository follow, then repositories absent from the summary sorted by name, so b/other
    // precedes z/other even though z/other came first.
    groups = filesByRepo(detail);
    std::vector<std::pair<std::optional<std::string>, std::string>> seen;
    for (const auto& group : groups) {
        std::string paths;
        for (const auto& f : group.files) paths += f.path;
        seen.emplace_back(group.repo, paths);
    }
    using Seen = decltype(seen);
    EXPECT_EQ(seen, (Seen{{"o/web", "4"}, {"O/API", "25"}, {std::nullopt, "3"}, {"b/other", "6"}, {"z/other", "1"}}));
}

TEST(AgentRunRepos, ShortNamesChangesAndMoney) {
    // repoShort keeps the text after the last slash, ignoring one trailing slash; when nothing
    // would remain, as with "//", the input is returned whole.
    EXPECT_EQ(repoShort("org/app"), "app");
    EXPECT_EQ(repoShort("org/app/"), "app");
    EXPECT_EQ(repoShort("app"), "app");
    EXPECT_EQ(repoShort(""), "");
    EXPECT_EQ(repoShort("//"), "//");

    // Totals use a true minus sign and a middle dot, and "file" is singular only for a count of
    // one.
    EXPECT_EQ(changesLine({}), "+0 \u22120 \u00B7 0 files");
    EXPECT_EQ(changesLine({file("a", 5, 1, std::nullopt)}), "+5 \u22121 \u00B7 1 file");
    EXPECT_EQ(changesLine({file("a", 10, 1, "o/a"), file("b", 2, 2, std::nullopt)}), "+12 \u22123 \u00B7 2 files");
    // Adding 1 to INT64_MAX stays at the maximum instead of wrapping to a negative total.
    EXPECT_EQ(changesLine({file("a", INT64_MAX, 0, std::nullopt), file("b", 1, 0, std::nullopt)}),
              "+9223372036854775807 \u22120 \u00B7 2 files");

    struct Case {
        double amount;
        const char* text;
    };
    // usd rounds the binary value as %.2f does: 2.675 is stored just under the half and becomes
    // 2.67, 0.005 is stored just over and becomes 0.01, and the exact half 0.125 rounds to even,
    // 0.12. Negatives keep the sign after the dollar, and there are no thousands separators.
    const Case cases[] = {{1.5, "$1.50"},  {2.675, "$2.67"},  {0.005, "$0.01"},
                          {0, "$0.00"},    {-1.25, "$-1.25"}, {1234567.891, "$1234567.89"},
                          {0.125, "$0.12"}};
    for (const auto& c : cases) EXPECT_EQ(usd(c.amount), c.text) << c.amount;
}

}
