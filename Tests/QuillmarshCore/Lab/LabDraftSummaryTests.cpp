/*
 * Checks the views derived from a LabDraft that is built directly in code, so each test isolates
 * one computation. Progress marks per step follow the status and whether touches exist. Touches
 * group by repository with the session's own group first. Plan blockers turn stored indices into
 * numbers counted from one. References yield numbers, a log finds its filed reference, and
 * readiness states give words and a settled count.
 */
#include "QuillmarshCore/Lab/LabDraftSummary.h"

#include <gtest/gtest.h>

namespace {

using Mark = LabProgress::Mark;

// Sets only repo and why; every other field keeps its default.
LabTouch touch(std::optional<std::string> repo, std::string why) {
    LabTouch made;
    made.repo = std::move(repo);
    made.why = std::move(why);
    return made;
}

TEST(LabDraftSummary, ProgressMarksFollowTheStatus) {
    struct Case {
        std::string status;
        bool hasTouches;
        std::vector<Mark> marks;  // understanding .. filing
    };
    // With status "reading", touches move the current mark from the second step to the third.
    // Status matching is exact, so "Filed" and the empty status mark all six steps ahead, while
    // "filed" marks them all done.
    const Case cases[] = {
        {"reading", false, {Mark::done, Mark::current, Mark::ahead, Mark::ahead, Mark::ahead, Mark::ahead}},
        {"reading", true, {Mark::done, Mark::done, Mark::current, Mark::ahead, Mark::ahead, Mark::ahead}},
        {"understanding", true, {Mark::current, Mark::ahead, Mark::ahead, Mark::ahead, Mark::ahead, Mark::ahead}},
        {"ready", false, {Mark::done, Mark::done, Mark::done, Mark::done, Mark::done, Mark::current}},
        {"filed", false, std::vector<Mark>(6, Mark::done)},
        {"Filed", true, std::vector<Mark>(6, Mark::ahead)},
        {"", false, std::vector<Mark>(6, Mark::ahead)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + (c.hasTouches ? " with touches" : ""));
        LabDraft draft;
        draft.status = LabStatus::fromRaw(c.status);
        if (c.hasTouches) draft.touches = {touch("api", "why")};
        auto progress = draft.progress();
        std::vector<Mark> marks;
        // One mark per entry of LabSteps::all, in that order, so the vector lines up with the six
        // expected marks.
        for (auto step : LabSteps::all) marks.push_back(progress.mark(step));
        EXPECT_EQ(marks, c.marks);
    }
    // of() can be called directly: filed without touches has no current step and true in its
    // second member.
    EXPECT_EQ(LabProgress::of(LabStatusCase::filed, false), (LabProgress{std::nullopt, true}));
    // Step numbers count from 1: 3 is landing, while 0 and 7 fall outside the six steps.
    EXPECT_EQ(LabSteps::fromRaw(3), LabStep::landing);
    EXPECT_EQ(LabSteps::fromRaw(0), std::nullopt);
    EXPECT_EQ(LabSteps::fromRaw(7), std::nullopt);
    EXPECT_EQ(LabSteps::shortTitle(LabStep::understanding), "The idea");
    EXPECT_EQ(LabSteps::shortTitle(LabStep::plan), "The plan");
}

TEST(LabDraftSummary, TouchGroupsPutTheSessionsOwnRepositoryFirst) {
    LabDraft draft;
    draft.touches = {touch("web", "1"), touch(std::nullopt, "2"), touch("api", "3"), touch("web", "4")};

    draft.repo = "api";
    // With repo "api", the touch with no repo joins the own group alongside the api touch, in
    // their original order. The web group follows with both web touches.
    auto groups = draft.touchGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (LabTouchGroup{"api", true, {draft.touches[1], draft.touches[2]}}));
    EXPECT_EQ(groups[1], (LabTouchGroup{"web", false, {draft.touches[0], draft.touches[3]}}));

    draft.repo.reset();
    // Without a session repo, the own group is keyed by no repo and holds only the repo-less
    // touch. The other groups keep first-appearance order, web before api.
    groups = draft.touchGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (LabTouchGroup{std::nullopt, true, {draft.touches[1]}}));
    EXPECT_EQ(groups[1].repo, "web");
    EXPECT_EQ(groups[2].repo, "api");

    draft.repo = "API";  // keys compare as exact text: "api" stays apart
    groups = draft.touchGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (LabTouchGroup{"API", true, {draft.touches[1]}}));
    EXPECT_EQ(groups[1].repo, "web");
    EXPECT_EQ(groups[2], (LabTouchGroup{"api", false, {draft.touches[2]}}));

    draft.touches = {touch("web", "1"), touch("api", "2")};
    // Neither touch lacks a repo or matches "API", so no group is marked own and no empty own
    // group is added.
    groups = draft.touchGroups();
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_FALSE(groups[0].isOwn || groups[1].isOwn);
    EXPECT_TRUE(LabDraft{}.touchGroups().empty());
}

TEST(LabDraftSummary, BlockersAreOtherLogsInThePlanCountedFromOne) {
    LabPlan plan;
    plan.logs.resize(3);
    // Worked through for row 1 of three logs: 2 becomes 3 and 0 becomes 1, duplicates are kept, 1
    // is the row itself and is left out, and -1 and 7 are out of range.
    plan.logs[1].blockedBy = {2, 2, 0, 1, -1, 7};
    struct Case {
        std::int64_t row;
        std::vector<std::int64_t> blockers;
    };
    // Rows are zero-based indices; row 0 has no blockers, and rows 3 and -1 lie outside the plan,
    // so they give empty lists.
    const Case cases[] = {{1, {3, 3, 1}}, {0, {}}, {3, {}}, {-1, {}}};
    for (const auto& c : cases) EXPECT_EQ(plan.blockers(c.row), c.blockers) << c.row;
}

TEST(LabDraftSummary, NumbersOfReferences) {
    // The rows show that the last non-empty piece between dashes must be a whole number above
    // zero, with at most one leading plus, that fits in int64. Leading zeros are allowed, and a
    // trailing dash is ignored.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"KEP-12", 12}, {"KEP--12", 12}, {"KEP-12-", 12}, {"12", 12}, {"KEP-+7", 7}, {"A-B-0012", 12},
        {"KEP-0", std::nullopt}, {"KEP-", std::nullopt}, {"KEP-12a", std::nullopt}, {"", std::nullopt},
        {"---", std::nullopt}, {"KEP-++7", std::nullopt}, {"KEP- 12", std::nullopt},
        {"KEP-12345678901234567890", std::nullopt}, {"KEP-9223372036854775807", INT64_MAX},
        {"KEP-9223372036854775808", std::nullopt},
    };
    for (const auto& [ref, number] : cases) EXPECT_EQ(LabDraft::number(ref), number) << ref;
}

TEST(LabDraftSummary, FiledReferenceIsTheFirstWithTheLogsKey) {
    LabDraft draft;
    LabPlanLog log;
    log.key = "a";
    EXPECT_EQ(draft.ref(log), std::nullopt);
    // ref() takes the first filed entry whose key matches, so key "a" gives KEP-2, not KEP-3.
    draft.filed = LabFiled{std::nullopt, {{"b", "KEP-1"}, {"a", "KEP-2"}, {"a", "KEP-3"}}};
    EXPECT_EQ(draft.ref(log), "KEP-2");
    log.key.reset();
    EXPECT_EQ(draft.ref(log), std::nullopt);
}

TEST(LabDraftSummary, ReadinessWordsAndTheSettledCount) {
    struct Case {
        std::string raw;
        std::string word;
        bool settled;
    };
    // Only the exact lowercase words code, person and assumed are settled. Empty reads "Open".
    // Other text is shown with its first letter capitalised and is otherwise unchanged, so "Code"
    // is not settled.
    const Case cases[] = {
        {"code", "From the code", true},   {"person", "From you", true}, {"assumed", "Assumed", true},
        {"open", "Open", false},           {"", "Open", false},         {"hosted-by_vendor", "Hosted-by_vendor", false},
        {"Code", "Code", false},
    };
    LabDraft draft;
    for (const auto& c : cases) {
        auto state = LabReadinessState::fromRaw(c.raw);
        EXPECT_EQ(state.word(), c.word) << c.raw;
        EXPECT_EQ(state.isSettled(), c.settled) << c.raw;
        draft.readiness.push_back(LabReadiness{"id", "Title", state, ""});
    }
    // Three of the seven appended states are settled.
    EXPECT_EQ(draft.settledCount(), 3u);
    // Change and risk-level words echo unfamiliar raw text unchanged; a missing level reads
    // "risk".
    EXPECT_EQ(LabChange::fromRaw("new").word(), "new");
    EXPECT_EQ(LabRiskLevel::fromRaw("High").word(), "High");
    EXPECT_EQ(LabRiskLevel::fromRaw(std::nullopt).word(), "risk");
}

}
