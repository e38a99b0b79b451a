/*
 * Checks what the WorkReport constructor builds from a project, entries, a period, optional
 * closures, an optional previous period, a calendar and `now`. It fills days, weeks, lines,
 * sessions, billable days and completed logs. The cases check clipping to the period, London's
 * clock change, how line keys, titles and order are chosen, the half-open closure window, and each
 * day-rounding rule.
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

// A web-board closure titled "Log n" and not made by an agent.
WorkReport::Closure closure(std::int64_t number, std::string_view at) {
    return {"web", number, "KEP-" + std::to_string(number), "Log " + std::to_string(number), ReportSamples::at(at), false};
}

// Sums the seconds of any rows, so the cases can check that days, weeks and lines each add up to
// the report's total.
template <class Rows>
double total(const Rows& rows) {
    double sum = 0;
    for (const auto& row : rows) sum += row.seconds;
    return sum;
}

}

TEST(WorkReportBuild, AnEmptyMonthHasEveryDayAndEveryWeekTouched) {
    // March 2026 in London: it begins on a Sunday and its last Sunday loses an hour.
    DateInterval march = span("2026-03-01T00:00:00Z", "2026-03-31T23:00:00Z");
    WorkReport report(TimeSamples::project(mine), {}, march, std::nullopt, std::nullopt, london(), at("2026-04-02T00:00:00Z"));

    ASSERT_EQ(report.days.size(), 31u);
    EXPECT_EQ(report.days.front().day, at("2026-03-01T00:00:00Z"));
    // The last day starts at 23:00Z, which is London's midnight after the clocks go forward on 29
    // March.
    EXPECT_EQ(report.days.back().day, at("2026-03-30T23:00:00Z"));
    ASSERT_EQ(report.weeks.size(), 6u);
    // 1 March is a Sunday, so with weeks from Monday the first week holds that day alone, and the
    // month touches six weeks.
    EXPECT_EQ(report.weeks.front().interval, span("2026-03-01T00:00:00Z", "2026-03-02T00:00:00Z"));
    EXPECT_EQ(report.weeks.back().interval, span("2026-03-29T23:00:00Z", "2026-03-31T23:00:00Z"));
    EXPECT_EQ(report.weeks[4].interval, span("2026-03-23T00:00:00Z", "2026-03-29T23:00:00Z"));  // 167 hours
    EXPECT_TRUE(report.lines.empty());
    EXPECT_EQ(report.sessions, 0);
    EXPECT_EQ(report.longestSession, 0);
    EXPECT_FALSE(report.completedKnown);
    EXPECT_TRUE(report.isEmpty());

    WorkReport closed(TimeSamples::project(mine), {}, march, std::vector{closure(3, "2026-03-10T12:00:00Z")}, std::nullopt,
                      london(), at("2026-04-02T00:00:00Z"));
    EXPECT_FALSE(closed.isEmpty());
    ASSERT_EQ(closed.completed.size(), 1u);
    // A closure counts as completed work even with no tracked time, at zero seconds.
    EXPECT_EQ(closed.completed[0].seconds, 0);
}

TEST(WorkReportBuild, DaysWeeksAndLinesAddUpForAPeriodStartingAfterMidnight) {
    DateInterval period = span("2026-03-01T10:00:00Z", "2026-03-31T23:00:00Z");
    Date now = at("2026-04-01T01:00:00Z");
    std::vector<TimeEntry> entries{
        onLog("2026-03-01T08:00:00Z", "2026-03-01T12:00:00Z", 12, "Payment page"),  // 2 h after the start
        noted("2026-03-02T23:00:00Z", "2026-03-03T01:00:00Z", "Fix login"),          // across midnight
        noted("2026-03-05T09:00:00Z", "2026-03-05T10:00:00Z", ""),
        noted("2026-03-06T09:00:00Z", "2026-03-06T09:30:00Z", "   "),
        noted("2026-03-10T12:00:00Z", "2026-03-10T10:00:00Z", "Reversed"),
        noted("2026-03-12T09:00:00Z", "2026-03-12T17:00:00Z", "Elsewhere", "P-OTHER"),
        noted("2026-03-29T00:30:00Z", "2026-03-29T02:00:00Z", "  fix LOGIN "),  // across the clock change
        onLog("2026-03-31T22:00:00Z", std::nullopt, 12, "Payment page v2"),    // running past the end
    };
    Project project = TimeSamples::project(mine, "0", DayRounding::nearestHalf);
    WorkReport report(project, entries, period, std::nullopt, std::nullopt, london(), now);

    // The 8 hours are: 2 h of the first entry after the cut, 2 h across midnight, 1 h and 0.5 h
    // for the unnamed notes, 1.5 h across the clock change, and 1 h for the running entry, which
    // ends with the period. The reversed entry and the other project add nothing.
    EXPECT_EQ(report.seconds, 8 * 3600);
    EXPECT_EQ(total(report.days), report.seconds);
    EXPECT_EQ(total(report.weeks), report.seconds);
    EXPECT_EQ(total(report.lines), report.seconds);
    // The active days are 1, 2, 3, 5, 6, 29 and 31 March; the running entry's 22:00Z is 23:00
    // local time. Sessions are the six counted entries, and the longest lasts 2 hours.
    EXPECT_EQ(report.activeDays, 7);
    EXPECT_EQ(report.sessions, 6);
    EXPECT_EQ(report.longestSession, 7200);
    // Of 8-hour days to the nearest half, only 1 March's 2 hours reach half a day.
    EXPECT_EQ(report.billableDays, 0.5);

    // The first day lies before the first week's cut start yet counts in it.
    ASSERT_EQ(report.weeks.size(), 6u);
    EXPECT_EQ(report.weeks[0].interval, span("2026-03-01T10:00:00Z", "2026-03-02T00:00:00Z"));
    EXPECT_EQ(report.weeks[0].seconds, 7200);
    EXPECT_EQ(report.weeks[0].activeDays, 1);
    // Week two holds 1 h on 2 March, 1 h on 3 March from the entry split at midnight, then 1 h and
    // 0.5 h, over four days.
    EXPECT_EQ(report.weeks[1].seconds, 3.5 * 3600);
    EXPECT_EQ(report.weeks[1].activeDays, 4);
    EXPECT_EQ(report.weeks[4].seconds, 1.5 * 3600);
    EXPECT_EQ(report.weeks[5].seconds, 3600);

    ASSERT_EQ(report.lines.size(), 3u);
    const auto& login = report.lines[0];
    // The two login notes share one line. The key trims and lowercases the note, the title keeps
    // the earlier entry's spelling, and the time is 2 + 1.5 hours.
    EXPECT_EQ(login.key, "note:fix login");
    EXPECT_EQ(login.title, "Fix login");
    EXPECT_FALSE(login.isLog());
    EXPECT_EQ(login.seconds, 3.5 * 3600);
    // The entry across midnight marks both 2 March and 3 March as worked.
    EXPECT_EQ(login.workedDays,
              (std::vector{at("2026-03-02T00:00:00Z"), at("2026-03-03T00:00:00Z"), at("2026-03-29T00:00:00Z")}));
    const auto& payment = report.lines[1];
    EXPECT_EQ(payment.key, "log:web#12");
    EXPECT_EQ(payment.ref, "KEP-12");
    // The later entry's title wins even though that entry is still running; its day is 31 March
    // local, which starts at 30 March 23:00Z.
    EXPECT_EQ(payment.title, "Payment page v2");
    EXPECT_EQ(payment.workedDays, (std::vector{at("2026-03-01T00:00:00Z"), at("2026-03-30T23:00:00Z")}));
    // Empty and blank notes merge into one line keyed "note:" and shown as "Other work". Lines are
    // ordered 3.5, 3 and 1.5 hours.
    EXPECT_EQ(report.lines[2].key, "note:");
    EXPECT_EQ(report.lines[2].title, "Other work");
    EXPECT_EQ(report.lines[2].seconds, 1.5 * 3600);
    EXPECT_DOUBLE_EQ(login.share + payment.share + report.lines[2].share, 1);
    EXPECT_EQ(report.logLines().size(), 1u);
}

TEST(WorkReportBuild, LineTitlesAndOrder) {
    DateInterval period = span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
    std::vector<TimeEntry> entries{
        onLog("2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z", 7, "Old title"),
        onLog("2026-03-04T09:00:00Z", "2026-03-04T09:30:00Z", 7, "New title"),
        onLog("2026-03-05T09:00:00Z", "2026-03-05T09:30:00Z", 7, ""),  // an empty title never replaces
        onLog("2026-03-02T09:00:00Z", "2026-03-02T09:30:00Z", 7, "Earlier"),  // nor does an earlier start
        noted("2026-03-06T09:00:00Z", "2026-03-06T11:30:00Z", "Review"),  // as long as the log's line
    };
    WorkReport report(TimeSamples::project(mine), entries, period, std::nullopt, std::nullopt, london(),
                      at("2026-03-10T00:00:00Z"));
    ASSERT_EQ(report.lines.size(), 2u);
    EXPECT_EQ(report.lines[0].key, "log:web#7");
    // The title comes from the latest-starting entry with a non-empty title, which is 4 March. 5
    // March has an empty title, and 2 March starts earlier.
    EXPECT_EQ(report.lines[0].title, "New title");
    // The log line totals 1 + 0.5 + 0.5 + 0.5 hours. The review equals it at 2.5 hours, and here
    // the log line comes first.
    EXPECT_EQ(report.lines[0].seconds, 9000);
    EXPECT_EQ(report.lines[1].key, "note:review");
    EXPECT_EQ(report.lines[1].seconds, 9000);
    EXPECT_EQ(report.lines[1].share, 0.5);
}

TEST(WorkReportBuild, CompletedLogsInsideTheHalfOpenPeriod) {
    DateInterval period = span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
    std::vector<TimeEntry> entries{onLog("2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z", 1, "Worked and closed")};
    std::vector<WorkReport::Closure> closures{
        closure(1, "2026-03-03T12:00:00Z"),
        closure(1, "2026-03-05T12:00:00Z"),  // reopened and closed again: the later stays
        closure(2, "2026-03-02T00:00:00Z"),  // at the start: in
        closure(3, "2026-03-09T00:00:00Z"),  // at the end: out
        closure(4, "2026-03-05T12:00:00Z"),
    };
    closures.push_back(closure(4, "2026-03-05T12:00:00Z"));
    closures.back().title = "Second of equals";
    WorkReport report(TimeSamples::project(mine), entries, period, closures, std::nullopt, london(), at("2026-03-10T00:00:00Z"));

    EXPECT_TRUE(report.completedKnown);
    std::vector<std::string> ids;
    for (const auto& done : report.completed) ids.push_back(done.id());
    // Log 1 keeps its later closing. Log 2, closed at the start, is in; log 3, closed at the end,
    // is out. Of log 4's equal closings the first stays. The log with tracked time leads the list.
    EXPECT_EQ(ids, (std::vector<std::string>{"web#1", "web#4", "web#2"}));
    EXPECT_EQ(report.completed[0].closure.at, at("2026-03-05T12:00:00Z"));
    EXPECT_EQ(report.completed[0].seconds, 3600);
    EXPECT_EQ(report.completed[1].closure.title, "Log 4");
    EXPECT_EQ(report.completed[2].seconds, 0);
    EXPECT_EQ(report.lines[0].completedAt, at("2026-03-05T12:00:00Z"));

    WorkReport none(TimeSamples::project(mine), entries, period, std::vector<WorkReport::Closure>{}, std::nullopt, london(),
                    at("2026-03-10T00:00:00Z"));
    EXPECT_TRUE(none.completedKnown);
    EXPECT_TRUE(none.completed.empty());
    // A known but empty list leaves every line without a completion time.
    EXPECT_FALSE(none.lines[0].completedAt);
}

TEST(WorkReportBuild, BillableDaysFollowTheProjectsRule) {
    struct Case {
        DayRounding rounding;
        bool cap;
        double hours;
        double days;
    };
    // Against 8-hour days, 5 h is 0.625 day and goes to 0.5, while 6 h is 0.75 and goes to 1.
    // halfUp turns just over half a day into 1. fullUp makes 10 h (1.25 days) into 2, or into 1
    // when capped at one day.
    for (auto [rounding, cap, hours, days] : std::vector<Case>{{DayRounding::nearestHalf, false, 5, 0.5},
                                                               {DayRounding::nearestHalf, false, 6, 1},
                                                               {DayRounding::halfUp, false, 4 + 1 / 60.0, 1},
                                                               {DayRounding::fullUp, true, 10, 1},
                                                               {DayRounding::fullUp, false, 10, 2}}) {
        Project project = TimeSamples::project(mine, "0", rounding);
        project.capAtOneDay = cap;
        TimeEntry work = noted("2026-03-03T08:00:00Z", "2026-03-03T08:00:00Z", "Work");
        work.end = work.start + std::chrono::milliseconds(std::int64_t(hours * 3'600'000));
        WorkReport report(project, {work}, span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z"), std::nullopt, std::nullopt,
                          london(), at("2026-03-10T00:00:00Z"));
        EXPECT_EQ(report.billableDays, days) << hours << " hours";
        EXPECT_EQ(report.weeks.at(0).days, days) << hours << " hours";
    }
}
