/*
 * Checks the summary sentences of WorkReport and its comparisons. summary lists the totals, the
 * largest share and the busiest week or day. previousPeriod gives the interval to compare with,
 * and change gives the relative change against it. The report helper fixes the project, the London
 * calendar and `now`, so each case varies only entries, period and closures.
 */
#include "PennoakCore/Reports/WorkReport.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::london;
using ReportSamples::mine;
using ReportSamples::noted;
using ReportSamples::onLog;
using ReportSamples::span;

// A log an agent closed.
WorkReport::Closure agentClosure(std::int64_t number, std::string_view at) {
    return {"web", number, "KEP-" + std::to_string(number), "Log", ReportSamples::at(at), true};
}

// `now` lies after every period here, so no entry is cut short by it.
WorkReport report(const std::vector<TimeEntry>& entries, DateInterval period,
                  std::optional<std::vector<WorkReport::Closure>> closures = std::nullopt,
                  std::optional<DateInterval> previous = std::nullopt) {
    return WorkReport(TimeSamples::project(mine), entries, period, closures, previous, london(), at("2025-06-01T00:00:00Z"));
}

// Two weeks from Monday 3 March 2025.
const DateInterval fortnight = span("2025-03-03T00:00:00Z", "2025-03-17T00:00:00Z");
const DateInterval oneWeek = span("2025-03-03T00:00:00Z", "2025-03-10T00:00:00Z");

}

TEST(WorkReportSummary, OpeningShareAndBusiestWeek) {
    std::vector<TimeEntry> entries{
        onLog("2025-03-03T09:00:00Z", "2025-03-03T12:00:00Z", 12, "Payment page"),
        onLog("2025-03-04T09:00:00Z", "2025-03-04T12:00:00Z", 12, "Payment page"),
        onLog("2025-03-05T09:00:00Z", "2025-03-05T13:00:00Z", 13, "Search"),
        onLog("2025-03-11T09:00:00Z", "2025-03-11T11:30:00Z", 14, "Footer"),
    };
    auto closures = std::vector{agentClosure(13, "2025-03-06T09:00:00Z"), agentClosure(14, "2025-03-12T09:00:00Z")};
    // 3 + 3 + 4 + 2.5 = 12.5 hours on four days, over logs 12, 13 and 14. KEP-12's 6 hours are 48%
    // of 12.5, and the week of 3 March holds 10 hours.
    EXPECT_EQ(report(entries, fortnight, closures).summary(london()),
              (std::vector<std::string>{"12.5 hours over 4 days, across 3 logs. 2 were completed.",
                                        "The largest share went to KEP-12 Payment page: 6 hours, 48% of the total.",
                                        "The busiest week began 3 March, with 10 hours."}));

    // Four days of 5 h and one of 2 h make 22 hours; the first week holds 20.
    entries = {onLog("2025-03-03T09:00:00Z", "2025-03-03T14:00:00Z", 12, "Payment page"),
               onLog("2025-03-04T09:00:00Z", "2025-03-04T14:00:00Z", 12, "Payment page"),
               onLog("2025-03-05T09:00:00Z", "2025-03-05T14:00:00Z", 12, "Payment page"),
               onLog("2025-03-06T09:00:00Z", "2025-03-06T14:00:00Z", 12, "Payment page"),
               onLog("2025-03-11T09:00:00Z", "2025-03-11T11:00:00Z", 12, "Payment page")};
    // A single line, whatever its share, gives no largest-share text; a known but empty list no count.
    EXPECT_EQ(report(entries, span("2025-03-01T00:00:00Z", "2025-04-01T00:00:00Z"), std::vector<WorkReport::Closure>{})
                  .summary(london()),
              (std::vector<std::string>{"22 hours over 5 days, across 1 log.",
                                        "The busiest week began 3 March, with 20 hours."}));
}

TEST(WorkReportSummary, TheLargestShareNeedsAFifth) {
    auto withMinutes = [](std::vector<int> minutes) {
        std::vector<TimeEntry> entries;
        for (std::size_t i = 0; i < minutes.size(); ++i) {
            TimeEntry entry = noted("2025-03-04T09:00:00Z", "2025-03-04T09:00:00Z", "Task " + std::to_string(i));
            entry.end = entry.start + std::chrono::minutes(minutes[i]);
            entries.push_back(entry);
        }
        return report(entries, oneWeek).summary(london());
    };
    // 19 of 100 minutes is 19%, under a fifth, so only the totals sentence remains. One active day
    // in one week names no busiest day either.
    EXPECT_EQ(withMinutes({19, 18, 18, 18, 18, 9}).size(), 1u);
    auto fifth = withMinutes({20, 20, 20, 20, 20});
    ASSERT_EQ(fifth.size(), 2u);
    // 20 minutes reads as 0.3 hours, and of five equal lines Task 0 is named.
    EXPECT_EQ(fifth[1], "The largest share went to Task 0: 0.3 hours, 20% of the total.");
}

TEST(WorkReportSummary, BusiestDayOfASingleWeek) {
    std::vector<TimeEntry> entries{noted("2025-03-03T09:00:00Z", "2025-03-03T12:00:00Z", "Plan"),
                                   noted("2025-03-04T09:00:00Z", "2025-03-04T12:00:00Z", "Plan"),
                                   noted("2025-03-05T09:00:00Z", "2025-03-05T11:00:00Z", "Plan")};
    WorkReport three = report(entries, oneWeek);
    EXPECT_FALSE(three.busiestWeek());
    EXPECT_EQ(three.busiestDay()->day, at("2025-03-04T00:00:00Z"));  // the later of equals
    // 3 + 3 + 2 hours; the busiest day is named by its weekday.
    EXPECT_EQ(three.summary(london()), (std::vector<std::string>{"8 hours over 3 days.",
                                                                 "The busiest day was Tuesday, with 3 hours."}));

    entries.resize(1);
    // One active day in one week gives no busiest-day sentence.
    EXPECT_EQ(report(entries, oneWeek).summary(london()), std::vector<std::string>{"3 hours over 1 day."});
    // Two weeks name the week even with one active day.
    EXPECT_EQ(report(entries, fortnight).summary(london()).back(), "The busiest week began 3 March, with 3 hours.");
    // en_US writes the month before the day.
    EXPECT_EQ(report(entries, fortnight).summary(london("en_US")).back(), "The busiest week began March 3, with 3 hours.");
}

TEST(WorkReportSummary, CompletedLogsWithoutTime) {
    EXPECT_EQ(report({}, oneWeek,
                     std::vector{agentClosure(1, "2025-03-04T09:00:00Z"), agentClosure(2, "2025-03-05T09:00:00Z")})
                  .summary(london()),
              std::vector<std::string>{"0 hours over 0 days. 2 were completed."});
    // With no time, only the count of completed logs is added to the totals, in the singular for
    // one.
    EXPECT_EQ(report({}, oneWeek, std::vector{agentClosure(1, "2025-03-04T09:00:00Z")}).summary(london()),
              std::vector<std::string>{"0 hours over 0 days. 1 was completed."});
    // No time and a known empty list give no sentences at all.
    EXPECT_TRUE(report({}, oneWeek, std::vector<WorkReport::Closure>{}).summary(london()).empty());
}

TEST(WorkReportSummary, PreviousPeriod) {
    Calendar calendar = london();
    struct Case {
        DateInterval of;
        DateInterval previous;
    };
    for (auto [of, previous] : std::vector<Case>{
             // Not quite March (London is on summer time by its end): 31 whole days before it.
             {span("2025-03-01T00:00:00Z", "2025-04-01T00:00:00Z"), span("2025-01-29T00:00:00Z", "2025-03-01T00:00:00Z")},
             {span("2025-03-01T00:00:00Z", "2025-03-15T00:00:00Z"), span("2025-02-15T00:00:00Z", "2025-03-01T00:00:00Z")},
             {span("2025-03-10T00:00:00Z", "2025-03-11T12:00:00Z"), span("2025-03-09T00:00:00Z", "2025-03-10T00:00:00Z")},
             {span("2025-03-10T09:00:00Z", "2025-03-10T17:00:00Z"), span("2025-03-10T09:00:00Z", "2025-03-10T09:00:00Z")},
             // The week after the clock change compares with the 167-hour week holding it.
             {span("2025-03-30T23:00:00Z", "2025-04-06T23:00:00Z"), span("2025-03-24T00:00:00Z", "2025-03-30T23:00:00Z")},
         })
        EXPECT_EQ(WorkReport::previousPeriod(of, calendar), previous) << Iso8601::format(of.start);
    // The whole of March, an hour short of 31 days, compares with the whole of February.
    EXPECT_EQ(WorkReport::previousPeriod(span("2025-03-01T00:00:00Z", "2025-03-31T23:00:00Z"), calendar),
              span("2025-02-01T00:00:00Z", "2025-03-01T00:00:00Z"));
}

TEST(WorkReportSummary, ChangeAgainstThePreviousPeriod) {
    std::vector<TimeEntry> entries{noted("2025-02-25T09:00:00Z", "2025-02-25T13:00:00Z", "Before"),
                                   noted("2025-03-04T09:00:00Z", "2025-03-04T14:00:00Z", "Now")};
    DateInterval before = span("2025-02-24T00:00:00Z", "2025-03-03T00:00:00Z");
    WorkReport compared = report(entries, oneWeek, std::nullopt, before);
    // Both periods draw on the same entries: 4 hours fall in the week before and 5 in this one.
    EXPECT_EQ(compared.previous, (WorkReport::Comparison{before, 4 * 3600, 0.5}));
    // (5 − 4) / 4 = 0.25.
    EXPECT_EQ(compared.change(), 0.25);
    // Nothing now against 4 hours before gives −1.
    EXPECT_EQ(report({entries[0]}, oneWeek, std::nullopt, before).change(), -1);
    // With nothing in the previous period there is no change value.
    EXPECT_FALSE(report({entries[1]}, oneWeek, std::nullopt, before).change());
    // Without a previous period there is no change either.
    EXPECT_FALSE(report(entries, oneWeek).change());
}
