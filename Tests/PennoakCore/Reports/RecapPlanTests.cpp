/*
 * Tests Recap's plan measures: how much billable, project-bound planned time falls in a range and
 * how much of it matching entries kept, the share of time spent in stretches of an hour or more,
 * and the efficiency summary built from capacity, tracked time, plan time and planned log items.
 * Plan cases use the 10 March UTC day, with evening as now for entries still running.
 */
#include "PennoakCore/Reports/Recap.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::span;
using namespace std::chrono_literals;

const DateInterval day = span("2026-03-10T00:00:00Z", "2026-03-11T00:00:00Z");
const Date evening = at("2026-03-10T20:00:00Z");

Attribution::PlannedBlock block(std::string id, std::optional<std::string> projectId, std::string_view from,
                                std::string_view to, bool billable = true) {
    return {std::move(id), std::move(projectId), span(from, to), billable};
}

// Makes a log item on project web with the title "Log" and an optional status.
Schedule::BlockItem item(std::int64_t number, std::optional<Pennoak::Status> status = std::nullopt) {
    return Schedule::BlockItem::make("web", number, std::nullopt, "Log", status);
}

}

TEST(RecapPlan, PlannedAndKeptTime) {
    struct Case {
        const char* what;
        std::vector<Attribution::PlannedBlock> blocks;
        std::vector<TimeEntry> entries;
        Recap::PlanTime expected;
    };
    auto work = entry("A", "2026-03-10T10:00:00Z", "2026-03-10T12:00:00Z");
    // PlanTime holds planned seconds, then kept seconds. Kept time is where the merged blocks
    // overlap entries of the same project.
    for (const auto& [what, blocks, entries, expected] : std::vector<Case>{
             {"half kept", {block("1", "A", "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z")}, {work}, {7200, 3600}},
             {"overlapping blocks count once",
              {block("1", "A", "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z"),
               block("2", "A", "2026-03-10T10:00:00Z", "2026-03-10T12:00:00Z")},
              {},
              {10800, 0}},
             {"another project's block keeps nothing",
              {block("1", "B", "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z")},
              {work},
              {7200, 0}},
             {"blocks without a project or not billable never count",
              {block("1", std::nullopt, "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z"),
               block("2", "A", "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z", false)},
              {work},
              {0, 0}},
             {"blocks of two projects each count in full",
              {block("1", "A", "2026-03-10T10:00:00Z", "2026-03-10T11:00:00Z"),
               block("2", "B", "2026-03-10T10:00:00Z", "2026-03-10T11:00:00Z")},
              {work, entry("A", "2026-03-10T10:30:00Z", "2026-03-10T11:30:00Z")},
              {7200, 3600}},
             {"a running entry counts up to now, a block only inside the range",
              {block("1", "A", "2026-03-10T19:00:00Z", "2026-03-11T02:00:00Z")},
              {entry("A", "2026-03-10T19:30:00Z", std::nullopt)},
              {5 * 3600, 1800}},
         })
        EXPECT_EQ(Recap::plan(blocks, entries, day, evening), expected) << what;
    // A zero-length range yields an empty PlanTime, even with blocks and entries present.
    EXPECT_EQ(Recap::plan({block("1", "A", "2026-03-10T09:00:00Z", "2026-03-10T11:00:00Z")}, {work},
                          span("2026-03-10T09:00:00Z", "2026-03-10T09:00:00Z"), evening),
              Recap::PlanTime{});
}

TEST(RecapPlan, FocusShare) {
    auto pieces = [](std::vector<std::chrono::minutes> lengths) {
        std::vector<Wrapup::Piece> out;
        Date start = at("2026-03-10T08:00:00Z");
        for (auto length : lengths) {
            // Every piece reuses one running entry; only the intervals matter, laid end to end
            // from 08:00.
            out.push_back({entry("A", "2026-03-10T08:00:00Z", std::nullopt), {start, length}});
            start += length;
        }
        return out;
    };
    // Only the 90-minute piece reaches an hour: 5,400 of 9,900 seconds.
    EXPECT_EQ(Recap::focusShare(pieces({90min, 30min, 45min})), 5400.0 / 9900);
    // 59 minutes falls short of the hour, while 60 reaches it.
    EXPECT_EQ(Recap::focusShare(pieces({59min})), 0);
    EXPECT_EQ(Recap::focusShare(pieces({60min})), 1);
    // No pieces, or pieces of no length, give no share rather than zero.
    EXPECT_FALSE(Recap::focusShare({}));
    EXPECT_FALSE(Recap::focusShare(pieces({0min})));
}

TEST(RecapPlan, EfficiencyListsPlannedLogsOnce) {
    // Log 1 appears three times, and items 2 to 4 carry done, stuck and in-progress statuses.
    std::vector<Schedule::BlockItem> planItems{item(1), item(2, Pennoak::Status::done), item(1), item(3, Pennoak::Status::stuck),
                                               item(4, Pennoak::Status::inProgress), item(1)};
    Recap::Closed closedLastMonth{"web", "Web", 3, "KEP-3", "Log", at("2026-02-10T09:00:00Z"), std::nullopt, {}, std::nullopt, false};
    // The results below show how the numbers are used: 8 × 2 hours of capacity, 20 tracked hours
    // averaged over 3, and 7,200 seconds planned with 3,600 kept.
    auto efficiency = Recap::efficiencyFor(8, 2, 20 * 3600, 3, {7200, 3600}, planItems, {closedLastMonth});

    std::vector<std::string> planned, unfinished;
    for (const auto& log : efficiency.plannedLogs) planned.push_back(log.id());
    for (const auto& log : efficiency.unfinished) unfinished.push_back(log.id());
    EXPECT_EQ(planned, (std::vector<std::string>{"web#1", "web#2", "web#3", "web#4"}));
    // web#2 is done and web#3 is among the closed logs passed in, which leaves web#1 and web#4
    // unfinished.
    EXPECT_EQ(unfinished, (std::vector<std::string>{"web#1", "web#4"}));
    EXPECT_EQ(efficiency.finished(), 2);

    EXPECT_EQ(efficiency.capacity(), 16 * 3600);
    // 20 tracked hours against 16 of capacity is 1.25.
    EXPECT_EQ(efficiency.utilisation(), 1.25);  // weekend work is not capped
    EXPECT_EQ(efficiency.averageDay, 20 * 3600 / 3.0);
    EXPECT_EQ(efficiency.planKept(), 0.5);
    // missed is planned minus kept, and offPlan is tracked minus kept.
    EXPECT_EQ(efficiency.missed(), 3600);
    EXPECT_EQ(efficiency.offPlan(), 20 * 3600 - 3600);

    auto idle = Recap::efficiencyFor(8, 0, 0, 0, {}, {}, {});
    // With zero capacity, no days and no plan, the ratios are absent and missed is 0.
    EXPECT_FALSE(idle.utilisation());
    EXPECT_FALSE(idle.planKept());
    EXPECT_FALSE(idle.averageDay);
    EXPECT_EQ(idle.missed(), 0);
}
