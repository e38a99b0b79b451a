/*
 * Checks the RunSummary model: which keys are required, optional or lenient, and how a minimal
 * summary round-trips. It also covers the strict progress line inside a run list, lenient stats,
 * and the members derived from status, outcome, pull requests and repos. Samples come from
 * RunSamples, and ModelCases::with swaps or removes one key at a JSON pointer, so each test varies
 * a single field. The last test covers the smaller RunPR, RepoState, Holder and MergedPR records.
 */
#include "PennoakCore/Runs/RunSummary.h"

#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"
#include "RunSamples.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

using ModelSamples::at;

TEST(RunSummary, KeyCases) {
    // Rows reach into nested objects and arrays by pointer. A parent such as /pr or /prs is listed
    // as optional while keys inside it, like /pr/url, are listed as required. The empty string is
    // the bad value for URL fields, and an object is the bad value for the reviewers list.
    ModelCases::check<RunSummary>(RunSamples::summary(), {
                                                             {"/id", Kind::required, 1},
                                                             {"/status", Kind::lenient, 1},
                                                             {"/round", Kind::required, "1"},
                                                             {"/item", Kind::required, "KEP-12"},
                                                             {"/item/ref", Kind::required, 1},
                                                             {"/item/number", Kind::required, "12"},
                                                             {"/item/title", Kind::required, 1},
                                                             {"/item/url", Kind::required, ""},
                                                             {"/board/slug", Kind::required, 1},
                                                             {"/board/name", Kind::required, 1},
                                                             {"/board/orgId", Kind::required, 1},
                                                             {"/escalatedBy", Kind::required, 1},
                                                             {"/runner", Kind::optional, 1},
                                                             {"/pr", Kind::optional, 4},
                                                             {"/pr/url", Kind::required, ""},
                                                             {"/pr/repo", Kind::required, 1},
                                                             {"/repos", Kind::optional, "o/web"},
                                                             {"/repos/0", Kind::required, 1},
                                                             {"/prs", Kind::optional, 1},
                                                             {"/prs/0/repo", Kind::required, 1},
                                                             {"/prs/0/url", Kind::required, ""},
                                                             {"/prs/0/number", Kind::required, "4"},
                                                             {"/prs/0/baseBranch", Kind::optional, 1},
                                                             {"/prs/0/branch", Kind::optional, 1},
                                                             {"/prs/0/headSha", Kind::optional, 1},
                                                             {"/prs/0/ci", Kind::optional, "passing"},
                                                             {"/prs/0/ciCheckedAt", Kind::optional, "today"},
                                                             {"/prs/0/mergedAt", Kind::optional, "yesterday"},
                                                             {"/outcome", Kind::optional, 1},
                                                             {"/outcomeReason", Kind::optional, 1},
                                                             {"/progress", Kind::optional, "building"},
                                                             {"/progress/updatedAt", Kind::required, 1},
                                                             {"/verdict", Kind::optional, "pass"},
                                                             {"/verdict/verdict", Kind::lenient, 1},
                                                             {"/verdict/summary", Kind::required, 1},
                                                             {"/verdict/round", Kind::required, "1"},
                                                             {"/ci", Kind::optional, 1},
                                                             {"/criteria", Kind::optional, 1},
                                                             {"/criteria/disputed", Kind::required, "0"},
                                                             {"/openDecisions", Kind::required, "0"},
                                                             {"/reviewers", Kind::required, Json::Value::object()},
                                                             {"/reviewers/0/id", Kind::required, 1},
                                                             {"/commentCount", Kind::required, "0"},
                                                             {"/createdAt", Kind::required, "2026"},
                                                             {"/updatedAt", Kind::required, 1},
                                                             {"/group", Kind::optional, "epic"},
                                                             {"/group/items/0/position", Kind::required, "1"},
                                                             {"/waitingOn", Kind::optional, "a runner"},
                                                             {"/merge", Kind::optional, true},
                                                             {"/merge/requestedAt", Kind::required, 1},
                                                             {"/merge/merging", Kind::required, "yes"},
                                                             {"/escalatedById", Kind::optional, 1},
                                                             {"/labels", Kind::optional, "auth"},
                                                             {"/assignees", Kind::optional, "Ada"},
                                                             {"/assignees/0/name", Kind::required, 1},
                                                             {"/finishedAt", Kind::optional, "noon"},
                                                             {"/stats", Kind::optional, 3},
                                                         });
}

TEST(RunSummary, TheElevenRequiredKeysAlone) {
    // bareSummary holds only the eleven required keys, so every optional member is empty and the
    // derived lists and flags are empty or false.
    auto summary = Json::decode<RunSummary>(RunSamples::bareSummary());
    EXPECT_EQ(summary.runner, std::nullopt);
    EXPECT_TRUE(summary.allPRs().empty());
    EXPECT_TRUE(summary.runRepos().empty());
    EXPECT_FALSE(summary.isGroup());
    EXPECT_FALSE(summary.needsPerson());
    EXPECT_FALSE(summary.mergeFailed());
    std::vector<std::string> written, sent;
    // Comparing the key lists in order shows that toJson writes the same keys as the input and
    // emits nothing for absent optionals.
    const auto writtenJson = summary.toJson(), sentJson = RunSamples::bareSummary();
    for (const auto& [key, value] : writtenJson.items()) written.push_back(key);
    for (const auto& [key, value] : sentJson.items()) sent.push_back(key);
    EXPECT_EQ(written, sent) << "nothing written for what is absent";
    EXPECT_EQ(summary.id, "r1");
}

TEST(RunSummary, ProgressLineKeysAreAlwaysSent) {
    // Replaces the progress object of the bare summary with the given JSON line.
    auto withLine = [](const char* line) {
        return ModelCases::with(RunSamples::bareSummary(), "/progress", Json::parse(line));
    };
    // phase and now may be null, and a null now is then left out when writing.
    auto nulls = Json::decode<RunSummary>(withLine(R"({"phase":null,"now":null,"updatedAt":"2026-03-01T10:00:00Z"})"));
    EXPECT_EQ(nulls.progress->phase, std::nullopt);
    EXPECT_EQ(nulls.progress->now, std::nullopt);
    EXPECT_FALSE(nulls.toJson()["progress"].contains("now"));

    // The second run's progress leaves out now entirely.
    Json::Value list = {
        {"runs", {RunSamples::bareSummary(), withLine(R"({"phase":"ci","updatedAt":"2026-03-01T10:00:00Z"})")}}};
    try {
        Json::decode<RunList>(list);
        ADD_FAILURE() << "decoded";
    } catch (const Json::DecodeError& e) {
        EXPECT_EQ(e.path(), "runs[1].progress.now");
        EXPECT_NE(std::string(e.what()).find("now is always sent, possibly null"), std::string::npos) << e.what();
    }
    // A run without item/url also fails the whole list, so one bad run is not skipped.
    list["runs"][1] = ModelCases::with(RunSamples::bareSummary(), "/item/url", std::nullopt);
    EXPECT_THROW(Json::decode<RunList>(list), Json::DecodeError);
}

TEST(RunSummary, StatsReadLeniently) {
    // Sets /stats on the bare summary and returns the decoded optional stats.
    auto stats = [](const char* json) {
        return Json::decode<RunSummary>(ModelCases::with(RunSamples::bareSummary(), "/stats", Json::parse(json))).stats;
    };
    // Each bad field falls back to zero on its own: the string cost gives 0, while turns keeps 4
    // in the fourth position.
    EXPECT_EQ(stats(R"({"costUsd":"x","turns":4})"), (RunStats{0, {0, 0}, 0, 4, 0}));
    // A fractional rounds, an array sentBack and a null duration all become zero, matching default
    // stats.
    EXPECT_EQ(stats(R"({"rounds":2.5,"sentBack":[1],"durationMs":null})"), RunStats{});
    // sentBack holds reviewer then person: the string reviewer count becomes 0 while person keeps
    // 2.
    EXPECT_EQ(stats(R"({"sentBack":{"reviewer":"1","person":2}})"), (RunStats{0, {0, 2}, 0, 0, 0}));
    EXPECT_EQ(stats("{}"), RunStats{});
    // durationMs 90500 gives a duration of 90.5 seconds, and the total of reviewer 2 plus person 0
    // is 2.
    auto sentBack = stats(R"({"sentBack":{"reviewer":2},"durationMs":90500})");
    EXPECT_EQ(sentBack->sentBack, (RunStats::SentBack{2, 0}));
    EXPECT_EQ(sentBack->sentBackTotal(), 2);
    EXPECT_EQ(sentBack->duration(), 90.5);
    // Adding a person count of 1 to the largest int64 reviewer count saturates at the maximum
    // instead of overflowing.
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ((RunStats{0, {most, 1}, 0, 0, 0}.sentBackTotal()), most);
    // null stats decode as absent, but a number or an array in place of the object fails the whole
    // summary.
    EXPECT_EQ(stats("null"), std::nullopt);
    EXPECT_THROW(stats("3"), Json::DecodeError);
    EXPECT_THROW(stats("[]"), Json::DecodeError);
}

TEST(RunSummary, DerivedMembers) {
    auto base = Json::decode<RunSummary>(RunSamples::bareSummary());
    struct Case {
        RunStatus status;
        std::optional<Date> finishedAt;
        std::optional<Date> endedAt;
    };
    // endedAt stays empty for approved and building, even when finishedAt is set. For merged,
    // failed and unknown it uses finishedAt, and otherwise the 10:00 time carried by the bare
    // summary.
    const Case ends[] = {
        {RunStatus::approved, at("2026-03-01T12:00:00Z"), std::nullopt},
        {RunStatus::building, std::nullopt, std::nullopt},
        {RunStatus::merged, std::nullopt, at("2026-03-01T10:00:00Z")},
        {RunStatus::failed, at("2026-03-01T12:00:00Z"), at("2026-03-01T12:00:00Z")},
        {RunStatus::unknown, std::nullopt, at("2026-03-01T10:00:00Z")},
    };
    for (const auto& c : ends) {
        auto s = base;
        s.status = c.status;
        s.finishedAt = c.finishedAt;
        EXPECT_EQ(s.endedAt(), c.endedAt) << rawValue(c.status);
    }

    // With an empty prs list and empty repos, allPRs builds one RunPR from the single pr (repo
    // o/web, number 4), and runRepos takes that pr's repo.
    auto s = base;
    s.pr = RunSummary::PullRequest{*Url::parse("https://gh.example/o/web/pull/4"), "o/web", 4};
    s.prs = std::vector<RunPR>{};
    s.repos = std::vector<std::string>{};
    EXPECT_EQ(s.allPRs(), (std::vector<RunPR>{RunPR{"o/web", s.pr->url, 4}}));
    EXPECT_EQ(s.runRepos(), (std::vector<std::string>{"o/web"}));
    RunPR api{"o/api", *Url::parse("https://gh.example/o/api/pull/9"), 9, "main"};
    // A non-empty prs list is returned as is, duplicates kept, and a non-empty repos list wins
    // over the pr.
    s.prs = std::vector<RunPR>{api, api};
    s.repos = std::vector<std::string>{"o/api"};
    EXPECT_EQ(s.allPRs(), (std::vector<RunPR>{api, api}));
    EXPECT_EQ(s.runRepos(), (std::vector<std::string>{"o/api"}));
    // With pr and repos both cleared, runRepos stays empty even though prs still holds two
    // entries.
    s.pr.reset();
    s.repos.reset();
    EXPECT_TRUE(s.runRepos().empty()) << "prs are not consulted";

    struct Outcome {
        std::optional<std::string> word;
        bool needsPerson;
        bool mergeFailed;
    };
    // Outcome words must match exactly: a trailing space, a capital letter or no outcome gives
    // false for both flags.
    const Outcome outcomes[] = {{"needs_person", true, false},
                                {"merge_failed", false, true},
                                {"needs_person ", false, false},
                                {"Needs_person", false, false},
                                {std::nullopt, false, false}};
    for (const auto& o : outcomes) {
        s.outcome = o.word;
        EXPECT_EQ(s.needsPerson(), o.needsPerson) << o.word.value_or("-");
        EXPECT_EQ(s.mergeFailed(), o.mergeFailed) << o.word.value_or("-");
    }

    // A default RunGroup doesn't count as a group, while the group in the full sample does.
    s.group = RunGroup{};
    EXPECT_FALSE(s.isGroup());
    EXPECT_TRUE(Json::decode<RunSummary>(RunSamples::summary()).isGroup());
}

TEST(RunPR, RepoStatesHoldersAndMergedPullRequests) {
    auto detail = RunSamples::detail();
    // A repo state needs only repo, and its pr, when present, needs a url and an integer number.
    ModelCases::check<RepoState>(detail["repoStates"][0], {
                                                              {"/repo", Kind::required, 1},
                                                              {"/baseBranch", Kind::optional, 1},
                                                              {"/branch", Kind::optional, 1},
                                                              {"/headSha", Kind::optional, 1},
                                                              {"/pr", Kind::optional, 4},
                                                              {"/pr/url", Kind::required, ""},
                                                              {"/pr/number", Kind::required, "4"},
                                                              {"/mergedAt", Kind::optional, "now"},
                                                          });
    // A holder needs only the runner; its claim and lease times are optional.
    ModelCases::check<Holder>(detail["holder"], {
                                                    {"/runner", Kind::required, 1},
                                                    {"/claimedAt", Kind::optional, 1},
                                                    {"/leaseExpiresAt", Kind::optional, "later"},
                                                });
    // A null mergedAt is accepted and left empty, and the pr's id is its repo.
    auto pr = Json::decode<RunPR>(
        Json::parse(R"({"repo":"o/web","url":"https://gh.example/p/4","number":4,"mergedAt":null})"));
    EXPECT_EQ(pr, (RunPR{"o/web", *Url::parse("https://gh.example/p/4"), 4}));
    EXPECT_EQ(pr.id(), "o/web");

    // MergedPR accepts an empty url and keeps mergedAt as the text given, even a word like
    // yesterday. Its id is the url, which is empty here.
    auto merged = Json::decode<MergedPR>(Json::parse(R"({"url":"","repo":"o/web","number":4,"mergedAt":"yesterday"})"));
    EXPECT_EQ(merged, (MergedPR{"", "o/web", 4, "yesterday"}));
    // mergedAt is empty when it is left out of the initializer.
    EXPECT_EQ((MergedPR{"u", "o/web", 4}.mergedAt), std::nullopt);
    EXPECT_EQ(merged.id(), "");
}

}
