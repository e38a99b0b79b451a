/*
 * Tests Recap's period arithmetic on a London calendar: scope names and titles, the period that
 * holds a moment, stepping by whole periods, and the spans a period splits into relative to now.
 * It then checks the figures and totals built from time entries, including entries that cross a
 * boundary, have zero length or are still running. Expected intervals are written in UTC, so the
 * clock change shows up as 23:00 boundaries.
 */
#include "PennoakCore/Reports/Recap.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::london;
using ReportSamples::span;
using namespace std::chrono_literals;
using Scope = Recap::Scope;

}

// Raw values are lower case and titles are capitalised. A week runs from local Monday midnight to
// the next one, and a month ends at the next month's local midnight, which is 23:00 UTC once
// summer time has begun.
TEST(RecapScope, WordsTitlesAndPeriods) {
    EXPECT_EQ(fromRawValue<Scope>("month"), Scope::month);
    EXPECT_EQ(fromRawValue<Scope>("Week"), std::nullopt);
    EXPECT_EQ(Recap::title(Scope::week), "Week");
    EXPECT_EQ(Recap::title(Scope::month), "Month");
    Calendar calendar = london();
    EXPECT_EQ(Recap::periodFor(Scope::week, at("2026-03-11T15:00:00Z"), calendar), span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z"));
    EXPECT_EQ(Recap::periodFor(Scope::month, at("2026-03-11T15:00:00Z"), calendar), span("2026-03-01T00:00:00Z", "2026-03-31T23:00:00Z"));
}

// Stepping by 0 returns the same period. Two weeks back gives a full 168 hours while one week back
// gives 167, so each step recomputes local week boundaries rather than moving by a fixed number of
// seconds.
TEST(RecapScope, SteppingGivesWholeCalendarPeriods) {
    Calendar calendar = london();
    DateInterval march = Recap::periodFor(Scope::month, at("2026-03-11T15:00:00Z"), calendar);
    EXPECT_EQ(Recap::step(Scope::month, march, -1, calendar), span("2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z"));
    EXPECT_EQ(Recap::step(Scope::month, march, 1, calendar), span("2026-03-31T23:00:00Z", "2026-04-30T23:00:00Z"));
    EXPECT_EQ(Recap::step(Scope::month, march, 0, calendar), march);
    // Back from the first week of summer time to the 167-hour week of the clock change.
    DateInterval summer = Recap::periodFor(Scope::week, at("2026-04-01T12:00:00Z"), calendar);
    EXPECT_EQ(Recap::step(Scope::week, summer, -1, calendar), span("2026-03-23T00:00:00Z", "2026-03-29T23:00:00Z"));
    EXPECT_EQ(Recap::step(Scope::week, summer, -2, calendar), span("2026-03-16T00:00:00Z", "2026-03-23T00:00:00Z"));
}

// For the current week, elapsed runs from the start to now, and comparison is the same 2 days 15
// hours measured from the previous week's start. The anchor is one second before now. A past
// period counts in full and anchors on its last second. A future one has an empty elapsed span and
// anchors on its start.
TEST(RecapScope, SpansOfCurrentPastAndFuturePeriods) {
    Calendar calendar = london();
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    Date now = at("2026-03-11T15:00:00Z");

    auto current = Recap::spans(Scope::week, week, calendar, now);
    EXPECT_TRUE(current.isCurrent);
    EXPECT_EQ(current.elapsed, span("2026-03-09T00:00:00Z", "2026-03-11T15:00:00Z"));
    EXPECT_EQ(current.previousPeriod, span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z"));
    EXPECT_EQ(current.comparison, span("2026-03-02T00:00:00Z", "2026-03-04T15:00:00Z"));
    EXPECT_EQ(current.anchor, now - 1s);

    auto past = Recap::spans(Scope::month, span("2026-02-01T00:00:00Z", "2026-03-01T00:00:00Z"), calendar, now);
    EXPECT_FALSE(past.isCurrent);
    EXPECT_EQ(past.elapsed, past.period);
    EXPECT_EQ(past.comparison, span("2026-01-01T00:00:00Z", "2026-02-01T00:00:00Z"));
    EXPECT_EQ(past.anchor, at("2026-02-28T23:59:59Z"));

    auto future = Recap::spans(Scope::week, span("2026-03-16T00:00:00Z", "2026-03-23T00:00:00Z"), calendar, now);
    EXPECT_FALSE(future.isCurrent);
    EXPECT_EQ(future.elapsed, span("2026-03-16T00:00:00Z", "2026-03-16T00:00:00Z"));
    EXPECT_EQ(future.comparison, week);
    EXPECT_EQ(future.anchor, future.period.start);

    // A moment exactly at the period's end still counts as current.
    EXPECT_TRUE(Recap::spans(Scope::week, week, calendar, week.end()).isCurrent);
}

TEST(RecapScope, FiguresAndTotalsOfACurrentWeek) {
    Calendar calendar = london();
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    Date now = at("2026-03-11T15:00:00Z");
    LogLink log{"web", 12, "KEP-12", "Payment page"};
    std::vector<TimeEntry> entries{
        entry("A", "2025-12-30T10:00:00Z", "2025-12-30T11:00:00Z"),       // last year
        entry("A", "2026-02-16T09:00:00Z", "2026-02-16T13:00:00Z"),       // three weeks back
        entry("B", "2026-02-23T09:00:00Z", "2026-02-23T11:00:00Z"),       // two weeks back
        entry("A", "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z"),       // last week, within the same part
        entry("A", "2026-03-05T09:00:00Z", "2026-03-05T10:00:00Z"),       // last week, after it
        entry("A", "2026-03-08T23:00:00Z", "2026-03-09T01:00:00Z", log),  // across the week's start
        entry("B", "2026-03-10T09:00:00Z", "2026-03-10T12:00:00Z", log),
        entry("A", "2026-03-09T00:00:00Z", "2026-03-09T00:00:00Z"),       // no time at all
        entry("A", "2026-03-11T14:00:00Z", std::nullopt),                 // running
    };
    // The 5 h are made up of the inside hour of the entry across the start, 3 h of B and the
    // running entry's hour up to now. The zero-length entry adds no session, so there are 3
    // sessions over 3 active days.
    auto spans = Recap::spans(Scope::week, week, calendar, now);
    auto figures = Recap::figures(entries, week, calendar, now);

    ASSERT_EQ(figures.days.size(), 7u);
    EXPECT_EQ(figures.seconds(), 5 * 3600);
    EXPECT_EQ(figures.activeDays, 3);
    EXPECT_EQ(figures.sessions, 3);
    ASSERT_EQ(figures.shares.size(), 2u);
    // B leads with 3 h against A's 2 h, so shares are ordered by time, largest first.
    EXPECT_EQ(figures.shares[0].projectId, "B");
    EXPECT_EQ(figures.days[1].segments.at(0).projectId, "B");
    ASSERT_TRUE(figures.longest);
    EXPECT_EQ(figures.longest->seconds, 3 * 3600);
    ASSERT_EQ(figures.topLogs.size(), 1u);
    // The log's 4 h are the 1 h inside the week from the crossing entry plus B's 3 h.
    EXPECT_EQ(figures.topLogs[0].seconds, 4 * 3600);
    EXPECT_EQ(figures.hours[0][0], 3600);  // Monday 00:00 to 01:00

    auto totals = Recap::totalsFor(Scope::week, spans, figures.seconds(), entries, calendar, now);
    EXPECT_EQ(totals.period, 5 * 3600);
    EXPECT_EQ(totals.previous, 3600);  // last week up to Wednesday 15:00: only 3 March
    EXPECT_EQ(totals.usual, 3 * 3600);  // weeks of 3, 2 and 4 hours; five without time do not count
    EXPECT_EQ(totals.week, 5 * 3600);
    // The month holds both halves of the crossing entry, 2 h in all: 1 + 1 + 2 + 3 + 1 = 8 h. The
    // year adds the earlier 4 h and 2 h to make 14, and all time adds last year's hour to make 15.
    EXPECT_EQ(totals.month, 8 * 3600);
    EXPECT_EQ(totals.year, 14 * 3600);
    EXPECT_EQ(totals.allTime, 15 * 3600);
    // Since is the local start of the day of the earliest entry, and the nine active days count
    // the crossing entry on both sides of midnight.
    EXPECT_EQ(totals.since, at("2025-12-30T00:00:00Z"));
    EXPECT_EQ(totals.activeDaysAllTime, 9);
}

// Now lies after the week, so the week is treated as past. The usual figure averages the 4 h and 2
// h weeks within eight weeks back and leaves out the 10 h entry nine weeks back.
TEST(RecapScope, UsualIsTheMeanOfEarlierPeriodsWithTimeAndNoEntriesGiveZeros) {
    Calendar calendar = london();
    DateInterval week = span("2026-03-09T00:00:00Z", "2026-03-16T00:00:00Z");
    Date now = at("2026-03-20T12:00:00Z");
    std::vector<TimeEntry> entries{entry("A", "2026-02-17T09:00:00Z", "2026-02-17T13:00:00Z"),
                                   entry("A", "2026-01-13T09:00:00Z", "2026-01-13T11:00:00Z"),   // eight weeks back
                                   entry("A", "2026-01-06T09:00:00Z", "2026-01-06T19:00:00Z")};  // nine: too far
    auto spans = Recap::spans(Scope::week, week, calendar, now);
    EXPECT_EQ(Recap::totalsFor(Scope::week, spans, 0, entries, calendar, now).usual, 3 * 3600);

    // With no entries every total is zero, and the figures still lay out seven empty days with no
    // longest entry.
    auto empty = Recap::totalsFor(Scope::week, spans, 0, {}, calendar, now);
    EXPECT_EQ(empty, Recap::Totals{});
    auto figures = Recap::figures({}, week, calendar, now);
    EXPECT_EQ(figures.days.size(), 7u);
    EXPECT_TRUE(figures.days[6].segments.empty());
    EXPECT_FALSE(figures.longest);
}
