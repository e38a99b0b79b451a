/*
 * Checks the cockpit report helpers against fixed inputs: the hour bands behind dayPart and
 * greeting, how firstName pulls a capitalised first name out of a display name or address, and how
 * byDay, plannedByDay and shares cut time entries and planned blocks into London calendar days or
 * per-project fractions. All instants are written in UTC, so each expected value can be traced
 * from the listed times and London's offset, which is GMT until 29 March 2026 and BST after.
 */
#include "PennoakCore/Reports/Cockpit.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Cockpit;
using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::inZone;
using ReportSamples::span;

}

TEST(Cockpit, DayPartsAndGreetingsShareTheHourBands) {
    struct Case {
        int hour;
        DayPart part;
        const char* greeting;
    };
    // Hours outside 0 to 23, here -1 and 24, fall into lateNight like the small hours. 5 and 11
    // bound the morning, 12 opens the afternoon, and 18 and 23 bound the evening.
    for (auto [hour, part, text] : std::vector<Case>{{-1, DayPart::lateNight, "Burning the midnight oil"},
                                                         {4, DayPart::lateNight, "Burning the midnight oil"},
                                                         {5, DayPart::morning, "Good morning"},
                                                         {11, DayPart::morning, "Good morning"},
                                                         {12, DayPart::afternoon, "Good afternoon"},
                                                         {18, DayPart::evening, "Good evening"},
                                                         {23, DayPart::evening, "Good evening"},
                                                         {24, DayPart::lateNight, "Burning the midnight oil"}}) {
        EXPECT_EQ(dayPart(hour), part) << hour;
        // With no name, the greeting is the bare phrase for the band.
        EXPECT_EQ(greeting(hour, std::nullopt), text) << hour;
    }
    // An empty name behaves like no name. Any other name is appended after a comma and a space
    // exactly as given, so spaces and lower case are kept.
    EXPECT_EQ(Cockpit::greeting(9, ""), "Good morning");
    EXPECT_EQ(Cockpit::greeting(2, "Sam"), "Burning the midnight oil, Sam");
    EXPECT_EQ(Cockpit::greeting(14, " sam "), "Good afternoon,  sam ");
}

TEST(Cockpit, FirstNameFromDisplayNamesAndAddresses) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> first;
    };
    // Absent, empty or blank input gives no name, and so does an address with nothing before '@'.
    // An address keeps only its local part. Underscores, dots and spaces end the first word, while
    // hyphens and apostrophes do not. Only the first character is upper-cased, so 'JANE' stays as
    // it is. A string made only of separators comes back whole, and a combining accent stays after
    // the upper-cased letter.
    for (const auto& [name, first] : std::vector<Case>{{std::nullopt, std::nullopt},
                                                       {"", std::nullopt},
                                                       {"   \n", std::nullopt},
                                                       {"@x.io", std::nullopt},
                                                       {"mary-ann.smith@x.io", "Mary-ann"},
                                                       {"jo_smith", "Jo"},
                                                       {"o'neil_j", "O'neil"},
                                                       {"  ada lovelace ", "Ada"},
                                                       {"JANE DOE", "JANE"},
                                                       {"._.", "._."},
                                                       {"ßen", "SSen"},  // the full upper-case mapping
                                                       {"e\u0301lodie", "E\u0301lodie"}})
        EXPECT_EQ(firstName(name), first) << name.value_or("(absent)");
}

TEST(Cockpit, ByDayWalksCalendarDaysAcrossTheClockChange) {
    Calendar calendar = inZone("Europe/London");
    Date now = at("2026-04-10T00:00:00Z");
    DateInterval week = span("2026-03-26T10:00:00Z", "2026-04-02T00:00:00Z");
    std::vector<TimeEntry> entries{entry("B", "2026-03-26T23:00:00Z", "2026-03-27T01:00:00Z"),  // an hour each side
                                   entry("A", "2026-03-27T09:00:00Z", "2026-03-27T10:00:00Z"),
                                   entry("C", "2026-03-30T09:00:00Z", "2026-03-30T09:30:00Z")};
    // Seven days are built from the local day of the week's start. The order list names C twice
    // and B once, and A is unlisted.
    auto days = byDay(entries, week, {"C", "B", "C"}, 7, calendar, now);
    // Checked against Python's zoneinfo: local midnights of 26 March to 1 April.
    std::vector<Date> expected{at("2026-03-26T00:00:00Z"), at("2026-03-27T00:00:00Z"), at("2026-03-28T00:00:00Z"),
                               at("2026-03-29T00:00:00Z"), at("2026-03-29T23:00:00Z"), at("2026-03-30T23:00:00Z"),
                               at("2026-03-31T23:00:00Z")};
    // From 30 March on, local midnight is 23:00 UTC because London moved to BST on 29 March. That
    // makes days[3] only 23 hours long.
    ASSERT_EQ(days.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(days[i].day, expected[i]) << i;
    // Local midnight is still 00:00 UTC here, so B's 23:00 to 01:00 entry puts its first hour on
    // 26 March and its second on 27 March.
    EXPECT_EQ(days[0].segments, (std::vector<Segment>{{"B", 3'600}}));
    // Listed projects first in their first place, then the unlisted by identifier.
    EXPECT_EQ(days[1].segments, (std::vector<Segment>{{"B", 3'600}, {"A", 3'600}}));
    // total() sums the day's segments: 3,600 + 3,600.
    EXPECT_EQ(days[1].total(), 7'200);
    // Nothing was tracked on 28 March, so the day is kept with no segments rather than dropped.
    EXPECT_TRUE(days[2].segments.empty());
    // C's half hour at 09:00 UTC on 30 March lands on days[4], the day that starts at 23:00 UTC on
    // 29 March.
    EXPECT_EQ(days[4].segments, (std::vector<Segment>{{"C", 1'800}}));

    // A day count of zero gives no days at all.
    EXPECT_TRUE(byDay(entries, week, {}, 0, calendar, now).empty());
    // The week's clip keeps the 23:00 entry's first hour out when the week starts after it.
    auto clipped = byDay(entries, span("2026-03-27T00:00:00Z", "2026-03-28T00:00:00Z"), {}, 2, calendar, now);
    // With an empty order list both projects are unlisted, so A comes before B even though B's
    // hour is the earlier one.
    EXPECT_EQ(clipped[0].segments, (std::vector<Segment>{{"A", 3'600}, {"B", 3'600}}));
}

TEST(Cockpit, ByDayCountsARunningEntryUpToNow) {
    Calendar calendar = inZone("Europe/London");
    auto days = byDay({entry("A", "2026-03-02T09:00:00Z", std::nullopt)}, span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z"),
                      {}, 2, calendar, at("2026-03-02T10:30:00Z"));
    // The entry has no end, so it is cut at now: 09:00 to 10:30 is 5,400 seconds.
    EXPECT_EQ(days[0].segments, (std::vector<Segment>{{"A", 5'400}}));
    // Time after now is not carried onto the next day.
    EXPECT_TRUE(days[1].segments.empty());
}

TEST(Cockpit, PlannedByDayWalksCalendarDays) {
    Calendar calendar = inZone("Europe/London");
    // Every block gets the same id "b", and billable defaults to true.
    auto block = [](std::optional<std::string> project, std::string_view from, std::string_view to, bool billable = true) {
        return Attribution::PlannedBlock{"b", std::move(project), span(from, to), billable};
    };
    // 29 March has 23 hours in London; local midnights checked against Python's zoneinfo.
    std::vector<Attribution::PlannedBlock> planned{
        block("A", "2026-03-26T23:00:00Z", "2026-03-27T01:00:00Z"),  // across Thursday's end
        block("A", "2026-03-27T00:30:00Z", "2026-03-27T01:30:00Z"),  // overlaps it: once
        block("B", "2026-03-27T00:30:00Z", "2026-03-27T01:30:00Z"),  // another project: again
        block("A", "2026-03-29T22:00:00Z", "2026-03-30T00:00:00Z"),  // Sunday 23:00 to Monday 01:00 BST
        block("A", "2026-03-28T09:00:00Z", "2026-03-28T10:00:00Z", false),
        block(std::nullopt, "2026-03-28T09:00:00Z", "2026-03-28T10:00:00Z")};
    // The range covers only one hour, yet seven days come back, starting from its local day.
    auto days = plannedByDay(planned, span("2026-03-26T10:00:00Z", "2026-03-26T11:00:00Z"), calendar);
    // Day 0 gets the first block's hour before midnight. Day 1 merges the overlapping A blocks
    // into 00:00 to 01:30 (5,400) and adds B's separate 3,600. Day 2 has only a non-billable block
    // and a project-less one, so it is 0. The Sunday-to-Monday block splits 3,600 on each side of
    // the 23:00 UTC midnight.
    EXPECT_EQ(days, (std::vector<double>{3'600, 5'400 + 3'600, 0, 3'600, 3'600, 0, 0}));
    // With no blocks there is still one zero per day.
    EXPECT_EQ(plannedByDay({}, span("2026-03-26T10:00:00Z", "2026-04-02T10:00:00Z"), calendar), std::vector<double>(7, 0));
}

TEST(Cockpit, SharesSplitTheRangeByProject) {
    Calendar calendar = inZone("Europe/London");
    Date now = at("2026-04-10T00:00:00Z");
    DateInterval range = span("2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z");
    std::vector<TimeEntry> entries{entry("B", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"),
                                   entry("A", "2026-03-02T11:00:00Z", "2026-03-02T12:00:00Z"),
                                   entry("C", "2026-03-05T11:00:00Z", "2026-03-05T12:00:00Z")};
    // C's entry on 5 March is outside the range. A and B have an hour each, so each takes half,
    // with A ahead of B.
    EXPECT_EQ(shares(entries, range, calendar, now), (std::vector<Share>{{"A", 3'600, 0.5}, {"B", 3'600, 0.5}}));
    entries.push_back(entry("B", "2026-03-02T13:00:00Z", "2026-03-02T15:00:00Z"));
    // Two more hours for B make it 10,800 of 14,400 seconds, which is 0.75. That puts B first, so
    // the larger share leads.
    auto split = shares(entries, range, calendar, now);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].projectId, "B");
    EXPECT_DOUBLE_EQ(split[0].fraction, 0.75);
    // When every entry falls outside the range there are no shares at all, rather than a zero
    // share.
    EXPECT_TRUE(shares({entries[2]}, range, calendar, now).empty());
}
