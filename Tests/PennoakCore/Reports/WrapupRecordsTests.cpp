/*
 * Tests how Wrapup finds weekly records and badges for one fixed London week starting Monday 2
 * March 2026. records adds this week's own time to a history of earlier entries and passes both to
 * Wrapup::recordsFor, with the Monday after the week as the current time. badges passes day
 * totals, pieces, closed logs, a project count, a plan fraction and a streak to Wrapup::badgesFor.
 * detailOf then reduces the result to one badge's detail, or nullopt if that badge was not earned.
 * The cases sit one step on either side of each threshold.
 */
#include "PennoakCore/Reports/Wrapup.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::inZone;
using ReportSamples::span;
using Badge = Wrapup::Badge;
using Record = Wrapup::Record;

// Weeks from Monday in London; 2 March 2026 is a Monday in winter time, so local times read as UTC.
const DateInterval week = span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
// Passed as the current time, so the whole week lies in the past when records are judged.
const Date mondayAfter = at("2026-03-09T12:00:00Z");

// An entry of `hours` from 09:00 on `day` (hours past 15 run on into the next day).
TimeEntry hoursOn(std::string_view day, double hours) {
    TimeEntry out = entry("A", std::string(day) + "T09:00:00Z", std::nullopt);
    // The end is computed from milliseconds, so fractional hours work: 0.9 h is 3,240,000 ms,
    // which is 54 minutes.
    out.end = out.start + std::chrono::milliseconds(std::int64_t(hours * 3'600'000));
    return out;
}

std::vector<Record> records(double seconds, const std::vector<TimeEntry>& history,
                            std::optional<Cockpit::LongestEntry> longest = std::nullopt, std::size_t closed = 0,
                            const std::map<Date, int>& closedByDay = {}) {
    std::vector<TimeEntry> entries = history;
    // This week's total is given twice, as the seconds argument and as a Tuesday entry in the
    // history, so the week's own time is also present among the entries.
    entries.push_back(hoursOn("2026-03-03", seconds / 3'600));
    return Wrapup::recordsFor(week, seconds, longest, closed, entries, closedByDay, inZone("Europe/London"),
                              mondayAfter);
}

Cockpit::DayTotal dayOf(int index, double seconds) {
    Cockpit::DayTotal out{week.start + std::chrono::days(index), {}};
    // A day with no time gets no segment at all, not a zero-second segment.
    if (seconds > 0) out.segments.push_back({"A", seconds});
    return out;
}

std::vector<Cockpit::DayTotal> weekOf(std::vector<double> hours) {
    std::vector<Cockpit::DayTotal> out;
    // Index 0 is Monday, because days count on from the week's start. A vector shorter than seven,
    // or empty, simply gives fewer days.
    for (std::size_t i = 0; i < hours.size(); ++i) out.push_back(dayOf(int(i), hours[i] * 3'600));
    return out;
}

Wrapup::Piece piece(std::string_view from, std::string_view to) {
    // The piece's span is the entry's own start and end, so the whole entry falls inside the week.
    return {entry("A", from, to), span(from, to)};
}

Cockpit::ClosedLog closedLog(std::int64_t number, bool agent) {
    // Every log shares the same project and close time; only the number and the agent flag vary.
    return {{"web", "Web"}, number, "WEB-" + std::to_string(number), "Log", at("2026-03-03T10:00:00Z"), agent};
}

std::vector<Badge> badges(const std::vector<Cockpit::DayTotal>& days, const std::vector<Wrapup::Piece>& pieces,
                          std::vector<Cockpit::ClosedLog> closed = {}, std::size_t projects = 1,
                          std::optional<double> planKept = std::nullopt, Cockpit::Streak streak = {}) {
    return Wrapup::badgesFor(days, pieces, closed, projects, planKept, streak, inZone("Europe/London"));
}

std::optional<std::string> detailOf(const std::vector<Badge>& earned, Badge::Kind kind) {
    // Only the first badge of the requested kind is looked at.
    for (const auto& badge : earned)
        if (badge.kind == kind) return badge.detail;
    return std::nullopt;
}

}

TEST(WrapupRecords, BiggestWeekAgainstTheHistoryOfEarlierWeeks) {
    struct Case {
        const char* name;
        std::vector<TimeEntry> history;
        std::vector<Record> expected;
    };
    // Each case's history is measured against a 30 h week. Some histories are out of date order,
    // so the expected records cannot depend on how the entries are sorted.
    std::vector<Case> cases{
        {"a first week of use", {}, {}},
        {"beating every earlier week",
         {hoursOn("2026-02-16", 20), hoursOn("2026-02-23", 25)},
         {{Record::Kind::biggestWeek, "Biggest week on record", "30 h, beating 25 h"}}},
        {"only one earlier week with time", {hoursOn("2026-02-23", 25)}, {}},
        {"a week of exactly as much is not beaten",
         {hoursOn("2026-02-16", 20), hoursOn("2026-02-23", 30)},
         {}},
        {"the newest larger week 3 weeks back", {hoursOn("2026-02-09", 31), hoursOn("2026-02-23", 10), hoursOn("2026-02-16", 5)}, {}},
        {"the newest larger week 6 weeks back",
         {hoursOn("2026-01-05", 50), hoursOn("2026-01-19", 31), hoursOn("2026-02-23", 10), hoursOn("2026-02-16", 5)},
         {{Record::Kind::biggestWeek, "Biggest week in 6 weeks", "30 h, the most since the week of 19 January"}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(records(30 * 3'600, row.history), row.expected);
    }
}

TEST(WrapupRecords, LongestFocusCountsEarlierEntriesUpToTheWeeksStart) {
    // Five hours from Sunday 22:00, of which two lie before the week.
    std::vector<TimeEntry> across{entry("A", "2026-03-01T22:00:00Z", "2026-03-02T03:00:00Z")};
    // This week's longest entry is the 3 h piece on Tuesday. The only earlier time is the two
    // hours up to the week's start, so the old best reads 2:00.
    Cockpit::LongestEntry threeHours{hoursOn("2026-03-03", 3), 3 * 3'600};
    EXPECT_EQ(records(3 * 3'600, across, threeHours),
              (std::vector<Record>{{Record::Kind::longestFocus, "Longest focus ever", "3:00 unbroken; the old best was 2:00"}}));
    Cockpit::LongestEntry underAnHour{hoursOn("2026-03-03", 0.9), 59 * 60};
    // A longest entry of 59 minutes earns nothing even though it beats the earlier 10-minute
    // entry.
    EXPECT_TRUE(records(59 * 60, {entry("A", "2026-02-20T09:00:00Z", "2026-02-20T09:10:00Z")}, underAnHour).empty());
    Cockpit::LongestEntry twoHours{hoursOn("2026-03-03", 2), 2 * 3'600};
    // Two hours only equals the old best of 2:00, which is not counted as a new record.
    EXPECT_TRUE(records(2 * 3'600, across, twoHours).empty());
}

TEST(WrapupRecords, MostClosedNeedsFourEarlierWeeks) {
    // A single earlier hour gives the history a first entry well before the four weeks of closed
    // counts.
    std::vector<TimeEntry> history{hoursOn("2026-01-05", 1)};
    // Per week from Monday: 2 February has 7, 9 February has 3 + 4 = 7, 16 February has 2 and 23
    // February has 5, so the best earlier week is 7.
    std::map<Date, int> fourWeeks{{at("2026-02-02T00:00:00Z"), 7},
                                  {at("2026-02-10T00:00:00Z"), 3},
                                  {at("2026-02-11T00:00:00Z"), 4},
                                  {at("2026-02-18T00:00:00Z"), 2},
                                  {at("2026-02-23T00:00:00Z"), 5},
                                  {at("2026-03-03T00:00:00Z"), 30}};  // this week's own days do not count
    EXPECT_EQ(records(3'600, history, std::nullopt, 8, fourWeeks),
              (std::vector<Record>{{Record::Kind::mostClosed, "Most logs closed in a week", "8, beating 7"}}));
    // Seven closed only ties the best of 7, so no record appears.
    EXPECT_TRUE(records(3'600, history, std::nullopt, 7, fourWeeks).empty());
    fourWeeks.erase(at("2026-02-02T00:00:00Z"));
    // Without the 2 February week only three earlier weeks remain, and even 8 closed earns
    // nothing.
    EXPECT_TRUE(records(3'600, history, std::nullopt, 8, fourWeeks).empty());
}

TEST(WrapupBadges, ThresholdsOneStepEitherSide) {
    struct Case {
        const char* name;
        std::vector<Wrapup::Piece> pieces;
        Badge::Kind kind;
        std::optional<std::string> detail;
    };
    // Marathon needs four unbroken hours and deep work needs three sessions of at least 90
    // minutes. An early start counts from 04:00 up to just before 07:00. Night owl needs an end at
    // 23:00 or later, with the working day ending at 04:00.
    std::vector<Case> cases{
        {"four hours unbroken", {piece("2026-03-03T09:00:00Z", "2026-03-03T13:00:00Z")}, Badge::Kind::marathon,
         "4:00 in one unbroken session"},
        {"a second short of four hours", {piece("2026-03-03T09:00:00Z", "2026-03-03T12:59:59Z")}, Badge::Kind::marathon,
         std::nullopt},
        {"three sessions of 90 minutes",
         {piece("2026-03-03T09:00:00Z", "2026-03-03T10:30:00Z"), piece("2026-03-04T09:00:00Z", "2026-03-04T10:30:00Z"),
          piece("2026-03-05T09:00:00Z", "2026-03-05T10:30:00Z")},
         Badge::Kind::deepWork, "3 sessions of 90 minutes or more"},
        {"one of them a second short",
         {piece("2026-03-03T09:00:00Z", "2026-03-03T10:30:00Z"), piece("2026-03-04T09:00:00Z", "2026-03-04T10:30:00Z"),
          piece("2026-03-05T09:00:00Z", "2026-03-05T10:29:59Z")},
         Badge::Kind::deepWork, std::nullopt},
        {"a start at 04:00", {piece("2026-03-03T04:00:00Z", "2026-03-03T05:00:00Z"), piece("2026-03-04T06:00:00Z", "2026-03-04T07:00:00Z")},
         Badge::Kind::earlyBird, "Started at 04:00 on Tuesday"},
        {"a start at 03:59 is late in the night before", {piece("2026-03-03T03:59:00Z", "2026-03-03T05:00:00Z")},
         Badge::Kind::earlyBird, std::nullopt},
        {"a start at 07:00", {piece("2026-03-03T07:00:00Z", "2026-03-03T08:00:00Z")}, Badge::Kind::earlyBird, std::nullopt},
        {"an end at 23:00", {piece("2026-03-03T22:00:00Z", "2026-03-03T23:00:00Z")}, Badge::Kind::nightOwl, "Worked until 23:00"},
        {"an end at 22:59", {piece("2026-03-03T22:00:00Z", "2026-03-03T22:59:00Z")}, Badge::Kind::nightOwl, std::nullopt},
        {"two late nights, the last after midnight",
         {piece("2026-03-04T23:00:00Z", "2026-03-05T01:30:00Z"), piece("2026-03-03T22:00:00Z", "2026-03-03T23:30:00Z")},
         Badge::Kind::nightOwl, "2 sessions past 23:00, the last until 01:30"},
        {"an end at 04:00 starts the next working day", {piece("2026-03-04T23:00:00Z", "2026-03-05T04:00:00Z")},
         Badge::Kind::nightOwl, std::nullopt},
    };
    // All seven days have no time, so the day-based badges stay out of these cases. Only the
    // pieces decide the result.
    std::vector<Cockpit::DayTotal> quiet = weekOf({0, 0, 0, 0, 0, 0, 0});
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(detailOf(badges(quiet, row.pieces), row.kind), row.detail);
    }
}

TEST(WrapupBadges, DaysCountsAndFractions) {
    using Kind = Badge::Kind;
    struct Case {
        const char* name;
        std::vector<double> hours;
        std::size_t closed, agents, projects;
        std::optional<double> planKept;
        int streak;
        Kind kind;
        std::optional<std::string> detail;
    };
    // Full house needs every weekday from Monday to Friday, and weekend time cannot make up for a
    // missed day. Weekend needs 30 minutes across Saturday and Sunday. Closer needs 10 logs,
    // juggler 4 projects, plan keeper 0.8, on a roll a streak of 5, and agents 3 logs closed by
    // agents.
    std::vector<Case> cases{
        {"every weekday", {1, 1, 1, 1, 1, 0, 0}, 0, 0, 1, {}, 0, Kind::fullHouse, "Time tracked every weekday"},
        {"a weekday missed", {1, 1, 1, 0, 1, 5, 5}, 0, 0, 1, {}, 0, Kind::fullHouse, std::nullopt},
        {"half an hour at the weekend", {0, 0, 0, 0, 0, 0.25, 0.25}, 0, 0, 1, {}, 0, Kind::weekend, "0:30 on Saturday and Sunday"},
        {"a second less", {0, 0, 0, 0, 0, 0.25, 0.25 - 1 / 3'600.0}, 0, 0, 1, {}, 0, Kind::weekend, std::nullopt},
        {"ten closed", {}, 10, 0, 1, {}, 0, Kind::closer, "10 logs closed"},
        {"nine closed", {}, 9, 0, 1, {}, 0, Kind::closer, std::nullopt},
        {"four projects", {}, 0, 0, 4, {}, 0, Kind::juggler, "4 projects in one week"},
        {"three projects", {}, 0, 0, 3, {}, 0, Kind::juggler, std::nullopt},
        {"plan kept 0.8", {}, 0, 0, 1, 0.8, 0, Kind::planKeeper, "80% of planned time tracked"},
        {"plan kept 0.795 rounds to 80 but falls short", {}, 0, 0, 1, 0.795, 0, Kind::planKeeper, std::nullopt},
        {"plan kept 0.875", {}, 0, 0, 1, 0.875, 0, Kind::planKeeper, "88% of planned time tracked"},
        {"five days in a row", {}, 0, 0, 1, {}, 5, Kind::onARoll, "5 days in a row with time tracked"},
        {"four days in a row", {}, 0, 0, 1, {}, 4, Kind::onARoll, std::nullopt},
        {"three closed by agents", {}, 4, 3, 1, {}, 0, Kind::agents, "3 logs closed by your agents"},
        {"two closed by agents", {}, 4, 2, 1, {}, 0, Kind::agents, std::nullopt},
        {"a steady week", {7, 7.5, 6.5, 0, 7, 9, 0}, 0, 0, 1, {}, 0, Kind::metronome,
         "Every working day within 45 minutes of 7:00"},
        {"6 h is 52.5 minutes below the mean", {7, 7.5, 6, 0, 7}, 0, 0, 1, {}, 0, Kind::metronome, std::nullopt},
        {"exactly 45 minutes off", {3.75, 3.75, 2.25, 2.25}, 0, 0, 1, {}, 0, Kind::metronome,
         "Every working day within 45 minutes of 3:00"},
        {"a mean under three hours", {2.9, 2.9, 2.9, 2.9, 2.9}, 0, 0, 1, {}, 0, Kind::metronome, std::nullopt},
        {"only three days with time", {7, 7, 7, 0, 0}, 0, 0, 1, {}, 0, Kind::metronome, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<Cockpit::ClosedLog> closed;
        // The first `agents` logs are flagged as closed by an agent, and the rest are not.
        for (std::size_t i = 0; i < row.closed; ++i) closed.push_back(closedLog(std::int64_t(i), i < row.agents));
        // The streak value fills both fields of Cockpit::Streak.
        auto earned = badges(weekOf(row.hours), {}, closed, row.projects, row.planKept, {row.streak, row.streak});
        EXPECT_EQ(detailOf(earned, row.kind), row.detail);
    }
}

TEST(WrapupBadges, ListedInKindOrderWithTheirTitlesAndSymbols) {
    // The 20:00 to midnight piece is four hours long and ends past 23:00, which earns marathon and
    // night owl. Five equal 4 h weekdays earn full house and metronome, and 5 projects earn
    // juggler.
    auto earned = badges(weekOf({4, 4, 4, 4, 4, 0, 0}), {piece("2026-03-03T20:00:00Z", "2026-03-04T00:00:00Z")}, {}, 5);
    std::vector<Badge::Kind> kinds;
    for (const auto& badge : earned) kinds.push_back(badge.kind);
    // The expected order follows the Kind order, not the order in which the conditions were met.
    EXPECT_EQ(kinds, (std::vector<Badge::Kind>{Badge::Kind::marathon, Badge::Kind::nightOwl, Badge::Kind::fullHouse,
                                               Badge::Kind::juggler, Badge::Kind::metronome}));
    EXPECT_EQ(earned[0].title, "Marathon");
    EXPECT_EQ(earned[0].symbol(), "figure.run");
    EXPECT_EQ(earned[1].symbol(), "moon.stars");
    EXPECT_EQ(Badge::hintOf(Badge::Kind::fullHouse), "Track time every weekday");
    EXPECT_EQ(Badge::titleOf(Badge::Kind::agents), "Agent team");
    EXPECT_EQ(fromRawValue<Badge::Kind>("onARoll"), Badge::Kind::onARoll);
    EXPECT_EQ(fromRawValue<Record::Kind>("mostClosed"), Record::Kind::mostClosed);
    // Raw-value parsing is case-sensitive, so a capitalised name gives nullopt.
    EXPECT_EQ(fromRawValue<Record::Kind>("MostClosed"), std::nullopt);
}
