/*
 * Tests the closed-log side of Recap: turning finished work into Recap::Closed and then into a
 * cockpit ClosedLog, the median, fastest and slowest turnaround from creation to close, picking
 * and ordering closed logs by period, and clipping entries to a range. The local closedLog helper
 * sets createdAt only when a duration is given, so logs built without one take no part in
 * turnaround.
 */
#include "PennoakCore/Reports/Recap.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::span;
using namespace std::chrono_literals;

const Date noon = at("2026-03-10T12:00:00Z");

// createdAt is set to the close time minus took, so a negative took puts creation after the close.
Recap::Closed closedLog(std::int64_t number, Date at, std::optional<std::chrono::milliseconds> took) {
    Recap::Closed log{"web", "Web", number, "KEP-" + std::to_string(number), "Log", at, std::nullopt, {}, std::nullopt, false};
    if (took) log.createdAt = at - *took;
    return log;
}

}

TEST(RecapClosed, FromFinishedWorkAndAsADayOverviewLog) {
    Pennoak::DoneWork::Finished finished;
    finished.item.project.slug = "web";
    finished.item.project.name = "Web shop";
    finished.item.number = 12;
    finished.item.ref = "KEP-12";
    finished.item.title = "Payment page";
    finished.item.labels = {"billing", "ui"};
    finished.item.priority = Pennoak::Priority::high;
    finished.item.createdAt = at("2026-03-01T09:00:00Z");
    finished.doneAt = noon;
    finished.agent = true;
    // Every field carries over, including the priority, the creation time and the agent flag.
    auto closed = Recap::Closed::from(finished);
    EXPECT_EQ(closed, (Recap::Closed{"web", "Web shop", 12, "KEP-12", "Payment page", noon, at("2026-03-01T09:00:00Z"),
                                     {"billing", "ui"}, Pennoak::Priority::high, true}));
    // The id joins the project slug and the number with '#'.
    EXPECT_EQ(closed.id(), "web#12");
    EXPECT_EQ(closed.asClosedLog(), (Cockpit::ClosedLog{{"web", "Web shop"}, 12, "KEP-12", "Payment page", noon, true}));
}

TEST(RecapClosed, TurnaroundMedianAndTies) {
    struct Case {
        std::vector<std::chrono::milliseconds> took;
        double median;  // as Python's statistics.median gives it
    };
    // A single value is its own median, an even count averages the middle two, and an odd count
    // takes the middle one. For example, 6000, 60 and 600 give 600.
    for (const auto& [took, median] : std::vector<Case>{{{3600s}, 3600},
                                                        {{3600s, 7200s}, 5400},
                                                        {{6000s, 60s, 600s}, 600},
                                                        {{60s, -600s, 600s}, 60}}) {  // filed after closing: 0
        std::vector<Recap::Closed> logs;
        for (std::size_t i = 0; i < took.size(); ++i) logs.push_back(closedLog(std::int64_t(i + 1), noon, took[i]));
        auto turnaround = Recap::turnaroundFor(logs);
        ASSERT_TRUE(turnaround);
        EXPECT_EQ(turnaround->median, median);
        EXPECT_EQ(turnaround->count, int(took.size()));
    }

    // Logs 9 and 10 both took 600 seconds; 10 is picked as fastest and 9 as slowest. Log 11 has no
    // creation time and is left out of the count.
    auto tied = Recap::turnaroundFor({closedLog(9, noon, 600s), closedLog(10, noon, 600s), closedLog(11, noon, std::nullopt)});
    ASSERT_TRUE(tied);
    EXPECT_EQ(tied->fastest.log.id(), "web#10");
    EXPECT_EQ(tied->slowest.log.id(), "web#9");
    EXPECT_EQ(tied->count, 2);

    // The seconds of the fastest and slowest take no part in equality.
    auto other = *tied;
    other.fastest.seconds = 1;
    EXPECT_EQ(other, *tied);
    other.median = 1;
    EXPECT_NE(other, *tied);

    // When no log has a creation time, there is no turnaround at all.
    EXPECT_FALSE(Recap::turnaroundFor({closedLog(1, noon, std::nullopt)}));
}

TEST(RecapClosed, ThePeriodHoldsBothEnds) {
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    // Closes at the week's start and at its end() both count, while one a millisecond after end()
    // does not.
    std::vector<Recap::Closed> logs{closedLog(1, week.start, std::nullopt), closedLog(2, week.end(), std::nullopt),
                                    closedLog(3, week.end() + 1ms, std::nullopt), closedLog(4, noon, std::nullopt),
                                    closedLog(5, week.end(), std::nullopt)};
    std::vector<std::int64_t> numbers;
    for (const auto& log : Recap::newestFirst(Recap::closedIn(logs, week))) numbers.push_back(log.number);
    // Logs 2 and 5 share the end time and come first, in that order, followed by log 4 at noon on
    // 10 March and log 1 at the week's start.
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{2, 5, 4, 1}));
}

TEST(RecapClosed, ClipKeepsPartsOfPositiveLength) {
    TimeEntry morning = ReportSamples::entry("P", "2026-03-10T09:00:00Z", "2026-03-10T10:00:00Z");
    TimeEntry running = ReportSamples::entry("P", "2026-03-10T11:00:00Z", std::nullopt);
    TimeEntry reversed = ReportSamples::entry("P", "2026-03-10T11:00:00Z", "2026-03-10T10:30:00Z");
    Date now = at("2026-03-10T11:20:00Z");

    // The morning entry is cut to the range's start and the running entry ends at now. The
    // reversed entry, whose end comes before its start, yields nothing.
    auto pieces = Recap::clip({morning, running, reversed}, span("2026-03-10T09:30:00Z", "2026-03-10T12:00:00Z"), now);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].interval, span("2026-03-10T09:30:00Z", "2026-03-10T10:00:00Z"));
    EXPECT_EQ(pieces[1].entry, running);
    EXPECT_EQ(pieces[1].interval, span("2026-03-10T11:00:00Z", "2026-03-10T11:20:00Z"));
    // An entry that ends exactly where the range starts would give a zero-length piece, so nothing
    // is kept.
    EXPECT_TRUE(Recap::clip({morning}, span("2026-03-10T10:00:00Z", "2026-03-10T12:00:00Z"), now).empty());
}
