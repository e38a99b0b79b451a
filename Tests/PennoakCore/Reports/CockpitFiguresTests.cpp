/*
 * Tests the cockpit report figures, which are functions that turn time entries, planned blocks,
 * finished items, board sessions and contribution cells into summary values. The values covered
 * are busiest day, longest entry, working-day start and finish, average workday, plan kept,
 * streaks, closed-log lists, agent share and contribution grids. Instants come from the shared
 * sample helpers, and days are judged in a London calendar, so late-evening and clock-change cases
 * land on local days. The local helpers build finished items, one-hour sessions on the "web"
 * board, and session items with no ref.
 */
#include "PennoakCore/Reports/CockpitFigures.h"

#include "ReportSamples.h"

#include <gtest/gtest.h>

namespace {

using namespace Cockpit;
using Pennoak::ContribCell;
using ReportSamples::at;
using ReportSamples::entry;
using ReportSamples::inZone;
using ReportSamples::span;

// Builds a finished item whose board name is "Board " plus the slug and whose ref is "WEB-" plus
// the number.
Pennoak::DoneWork::Finished finished(std::string slug, std::int64_t number, std::string title, std::string_view doneAt,
                            bool agent = false) {
    Pennoak::DoneWork::Finished out;
    out.item.project.slug = slug;
    out.item.project.name = "Board " + slug;
    out.item.number = number;
    out.item.ref = "WEB-" + std::to_string(number);
    out.item.title = std::move(title);
    out.doneAt = at(doneAt);
    out.agent = agent;
    return out;
}

// A session always lasts one hour, ending at end, on the board {"web", "Web"}.
Schedule::Session session(std::string_view end, bool agent, std::vector<Schedule::SessionItem> items) {
    Schedule::Session out;
    out.start = at(end) - std::chrono::hours(1);
    out.end = at(end);
    out.board = {"web", "Web"};
    out.agent = agent;
    out.items = std::move(items);
    return out;
}

// Passes no ref, leaving it to SessionItem::make. The closed log built from item 7 further down
// reads "KEP-7".
Schedule::SessionItem touched(std::int64_t number, std::string title, std::vector<std::string> actions) {
    return Schedule::SessionItem::make(number, std::nullopt, std::move(title), std::move(actions));
}

}

TEST(CockpitFigures, BusiestDayPrefersTheEarlierOfEqualDays) {
    DayTotal monday{at("2026-03-02T00:00:00Z"), {{"A", 3'600}}};
    DayTotal tuesday{at("2026-03-03T00:00:00Z"), {{"A", 1'800}, {"B", 1'800}}};
    DayTotal empty{at("2026-03-04T00:00:00Z"), {}};
    // Monday and Tuesday both total 3 600 s (3 600 versus 1 800 + 1 800). Monday wins even though
    // it is listed second. A day with no totals is never picked, so a list of only such days gives
    // nullopt.
    EXPECT_EQ(busiestDay({tuesday, monday, empty}), monday);
    EXPECT_EQ(busiestDay({empty}), std::nullopt);
    EXPECT_EQ(busiestDay({}), std::nullopt);
}

TEST(CockpitFigures, LongestEntryInsideThePeriod) {
    DateInterval in = span("2026-03-02T09:00:00Z", "2026-03-02T17:00:00Z");
    Date now = at("2026-03-02T16:00:00Z");
    TimeEntry across = entry("A", "2026-03-02T08:00:00Z", "2026-03-02T18:00:00Z");
    TimeEntry touching = entry("A", "2026-03-02T17:00:00Z", "2026-03-02T23:00:00Z");
    TimeEntry running = entry("A", "2026-03-02T15:00:00Z", std::nullopt);
    // The period runs 09:00–17:00, so across (08:00–18:00) is clipped to 8 h = 28 800 s. touching
    // starts exactly at the period's end, has no overlap, and yields nothing on its own.
    auto full = longestEntry({touching, across}, in, now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->entry.start, across.start);
    EXPECT_EQ(full->seconds, 8 * 3'600);
    EXPECT_FALSE(longestEntry({touching}, in, now));
    // A running entry counts up to now: 15:00 to 16:00 is 3 600 s.
    EXPECT_EQ(longestEntry({running}, in, now)->seconds, 3'600);
}

TEST(CockpitFigures, EarliestStartAndLatestFinishGoByTheWorkingDay) {
    Calendar calendar = inZone("Europe/London");
    DateInterval week = span("2026-03-02T00:00:00Z", "2026-03-09T00:00:00Z");
    // The working day starts at hour 4 local time, and London is on UTC in early March. So 08:00
    // is 4 h = 14 400 s into the day. 01:30 the next morning still belongs to the previous working
    // day, at 21.5 h = 77 400 s.
    EXPECT_EQ(workdayOffset(at("2026-03-02T08:00:00Z"), 4, calendar), 14'400);
    EXPECT_EQ(workdayOffset(at("2026-03-03T01:30:00Z"), 4, calendar), 77'400);

    std::vector<TimeEntry> starts{entry("A", "2026-03-02T06:10:00Z", "2026-03-02T23:00:00Z"),
                                  entry("A", "2026-03-03T05:50:00Z", "2026-03-04T00:30:00Z"),
                                  entry("A", "2026-03-05T02:00:00Z", "2026-03-05T03:00:00Z")};
    // The offsets are 2 h 10 m for 06:10 and 1 h 50 m for 05:50. 02:00 on 5 March falls into 4
    // March's working day at 22 h, so 05:50 is the earliest start.
    EXPECT_EQ(earliestStart(starts, week, 4, calendar), at("2026-03-03T05:50:00Z"));
    // 23:00 on 2 March is 19 h in, while 00:30 on 4 March is 20.5 h into 3 March's working day, so
    // the latter finishes later.
    EXPECT_EQ(latestFinish({starts[0], starts[1]}, week, 4, calendar), at("2026-03-04T00:30:00Z"));
    EXPECT_EQ(latestFinish(starts, week, 4, calendar), at("2026-03-05T03:00:00Z"));  // 23 hours into its working day
    // No entry starts within 6 March, so there is no earliest start.
    EXPECT_EQ(earliestStart(starts, span("2026-03-06T00:00:00Z", "2026-03-07T00:00:00Z"), 4, calendar), std::nullopt);

    // An end exactly at the period's start is the previous period's; one at its end is this one's.
    std::vector<TimeEntry> edges{entry("A", "2026-03-01T20:00:00Z", "2026-03-02T00:00:00Z"),
                                 entry("A", "2026-03-08T20:00:00Z", "2026-03-09T00:00:00Z"),
                                 entry("A", "2026-03-04T20:00:00Z", std::nullopt)};
    // The first entry ends exactly at the week's start, and the running entry has no end, so
    // neither counts as a finish for this week.
    EXPECT_EQ(latestFinish({edges[0], edges[2]}, week, 4, calendar), std::nullopt);
    EXPECT_EQ(latestFinish(edges, week, 4, calendar), at("2026-03-09T00:00:00Z"));
}

TEST(CockpitFigures, AverageWorkdayLeavesEmptyDaysOut) {
    Calendar calendar = inZone("Europe/London");
    Date before = at("2026-03-09T00:00:00Z");
    std::vector<TimeEntry> entries{entry("A", "2026-03-02T09:00:00Z", "2026-03-02T13:00:00Z"),
                                   entry("B", "2026-03-04T09:00:00Z", "2026-03-04T15:00:00Z"),
                                   entry("B", "2026-02-20T09:00:00Z", "2026-02-20T19:00:00Z")};
    // With 1 as the third argument, the February entry is left out. The March entries give 4 h on
    // 2 March and 6 h on 4 March; days without entries are not averaged in, so (4 + 6) / 2 = 5 h =
    // 18 000 s. An argument of 0, or no entries, gives nullopt rather than zero.
    EXPECT_EQ(averageWorkday(entries, before, 1, calendar, before), 5 * 3'600);
    EXPECT_EQ(averageWorkday(entries, before, 0, calendar, before), std::nullopt);
    EXPECT_EQ(averageWorkday({}, before, 1, calendar, before), std::nullopt);
}

TEST(CockpitFigures, PlanKeptCountsWorkOnThePlannedProjectInsideItsBlocks) {
    auto block = [](std::string id, std::optional<std::string> project, std::string_view from, std::string_view to,
                    bool billable = true) { return Attribution::PlannedBlock{std::move(id), std::move(project), span(from, to), billable}; };
    DateInterval day = span("2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z");
    Date evening = at("2026-03-02T20:00:00Z");
    auto nine = block("b1", "A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z");
    struct Case {
        const char* name;
        std::vector<Attribution::PlannedBlock> planned;
        std::vector<TimeEntry> entries;
        Date now;
        std::optional<double> kept;
    };
    // kept is the share of planned time actually worked. Entries are clipped to the blocks and to
    // now, overlaps count once, and with nothing planned before now the result is nullopt. For
    // example, blocks 09:00–10:00 and 09:30–11:00 on A span 2 h, and the 1 h entry covers half. In
    // the running case the block is cut at 11:00 to 2 h, of which the entry covers 1 h.
    std::vector<Case> cases{
        {"the full hour", {nine}, {entry("A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}, evening, 1},
        {"two hours across a one-hour block", {nine}, {entry("A", "2026-03-02T08:30:00Z", "2026-03-02T10:30:00Z")}, evening, 1},
        {"half the block", {nine}, {entry("A", "2026-03-02T09:30:00Z", "2026-03-02T11:00:00Z")}, evening, 0.5},
        {"overlapping entries count once",
         {nine},
         {entry("A", "2026-03-02T09:00:00Z", "2026-03-02T09:30:00Z"), entry("A", "2026-03-02T09:15:00Z", "2026-03-02T09:30:00Z")},
         evening,
         0.5},
        {"A's time in B's block", {block("b2", "B", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")},
         {entry("A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}, evening, 0},
        {"overlapping blocks of one project count once",
         {nine, block("b3", "A", "2026-03-02T09:30:00Z", "2026-03-02T11:00:00Z")},
         {entry("A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}, evening, 0.5},
        {"a running entry up to now, the plan up to now",
         {block("b4", "A", "2026-03-02T09:00:00Z", "2026-03-02T13:00:00Z")},
         {entry("A", "2026-03-02T10:00:00Z", std::nullopt)}, at("2026-03-02T11:00:00Z"), 0.5},
        {"not billable or without a project",
         {block("b5", "A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", false),
          block("b6", std::nullopt, "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")},
         {entry("A", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z")}, evening, std::nullopt},
        {"only planned time still to come", {nine}, {}, at("2026-03-02T08:00:00Z"), std::nullopt},
        {"before the range starts", {nine}, {}, at("2026-03-01T12:00:00Z"), std::nullopt},
    };
    for (const auto& row : cases) {
        // SCOPED_TRACE names the failing row in any failure message.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(planKept(row.planned, row.entries, day, row.now), row.kept);
    }
}

TEST(CockpitFigures, StreaksCountRunsOfCalendarDays) {
    Calendar calendar = inZone("Europe/London");
    Date today = at("2026-03-30T15:00:00Z");  // Monday, the first day of summer time
    // Collects instants into a set; the streak counts the local days they fall on.
    auto days = [](std::initializer_list<const char*> texts) {
        std::set<Date> out;
        for (auto text : texts) out.insert(at(text));
        return out;
    };
    // Late evenings in London across the clock change still name their own days.
    EXPECT_EQ(streak(days({"2026-03-30T08:00:00Z", "2026-03-29T22:30:00Z", "2026-03-28T10:00:00Z"}), today, calendar),
              (Streak{3, 3}));
    // Streak gives the current run, then the longest. A run ending yesterday (28–29 March) still
    // counts as current even without today.
    EXPECT_EQ(streak(days({"2026-03-29T10:00:00Z", "2026-03-28T10:00:00Z"}), today, calendar), (Streak{2, 2}));
    // The run 26–28 March ends two days before today, so the current streak is 0 and the longest
    // is 3. The lone 20 March is a run of 1.
    EXPECT_EQ(streak(days({"2026-03-28T10:00:00Z", "2026-03-27T10:00:00Z", "2026-03-26T10:00:00Z", "2026-03-20T10:00:00Z"}),
                     today, calendar),
              (Streak{0, 3}));
    EXPECT_EQ(streak(std::set<Date>{}, today, calendar), (Streak{0, 0}));
}

TEST(CockpitFigures, ClosedLogsKeepTheLatestClosingNewestFirst) {
    auto logs = closedLogs({finished("web", 7, "Early", "2026-03-02T10:00:00Z", false),
                            finished("web", 9, "Nine", "2026-03-02T12:00:00Z"),
                            finished("web", 7, "Late", "2026-03-02T15:00:00Z", true),
                            finished("web", 10, "Ten", "2026-03-02T12:00:00Z"),
                            finished("web", 9, "Nine again", "2026-03-02T12:00:00Z")});
    // Logs are keyed by board and number. Item 7 keeps its 15:00 closing with that closing's title
    // and agent flag. The list is newest first, with item 10 ahead of item 9 at their shared 12:00
    // instant.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].id(), "web#7");
    EXPECT_EQ(logs[0].title, "Late");
    EXPECT_TRUE(logs[0].agent);
    EXPECT_EQ(logs[0].at, at("2026-03-02T15:00:00Z"));
    EXPECT_EQ(logs[1].id(), "web#10");
    EXPECT_EQ(logs[2].title, "Nine");  // the first of two closings at one instant stays
    // The board is filled from the project's slug and name.
    EXPECT_EQ(logs[2].board, (Schedule::BoardLite{"web", "Board web"}));
    EXPECT_TRUE(closedLogs(std::vector<Pennoak::DoneWork::Finished>{}).empty());

    Calendar calendar = inZone("Europe/London");
    Date day = at("2026-03-02T20:00:00Z");
    // Results follow the order of the days given. All three logs close on 2 March in London, so a
    // repeated day repeats the count of 3, and 3 March gets 0.
    EXPECT_EQ(closedPerDay(logs, {day, at("2026-03-03T09:00:00Z"), day}, calendar), (std::vector<int>{3, 0, 3}));
    EXPECT_TRUE(closedPerDay(logs, {}, calendar).empty());
}

TEST(CockpitFigures, ClosedLogsFromBoardActivity) {
    // Only closing actions count, matched regardless of case ("Closed", "RESOLVED", "done",
    // "completed", "close"). Items 8 and 11, with only "created" or no action, drop out.
    auto logs = closedLogs({session("2026-03-02T10:00:00Z", false,
                                    {touched(7, "Early", {"noted", "Closed"}), touched(8, "Filed", {"created"}),
                                     touched(11, "Bare", {})}),
                            session("2026-03-02T15:00:00Z", true, {touched(7, "Late", {"RESOLVED"})}),
                            session("2026-03-02T12:00:00Z", false, {touched(9, "Nine", {"done"}), touched(10, "Ten", {"completed"})}),
                            session("2026-03-02T12:00:00Z", true, {touched(9, "Nine again", {"close"})})});
    std::vector<std::string> ids;
    for (const auto& log : logs) ids.push_back(log.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"web#7", "web#10", "web#9"}));
    // A log built from a session takes the session's end as its time, along with the session's
    // agent flag and board.
    EXPECT_EQ(logs[0], (ClosedLog{{"web", "Web"}, 7, "KEP-7", "Late", at("2026-03-02T15:00:00Z"), true}));
    EXPECT_EQ(logs[2].title, "Nine");  // the first of two closings at one instant stays
    EXPECT_FALSE(logs[2].agent);
    EXPECT_TRUE(closedLogs(std::vector<Schedule::Session>{}).empty());
}

TEST(CockpitFigures, AgentShareCountsEveryTouchedLog) {
    auto share = agentShare({session("2026-03-02T10:00:00Z", true, {touched(1, "", {"created"}), touched(2, "", {})}),
                             session("2026-03-02T11:00:00Z", false, {touched(3, "", {"closed"})}),
                             session("2026-03-02T12:00:00Z", true, {touched(4, "", {"noted"})})});
    // Each touched item counts, whatever its actions. Three of the four items sit in agent
    // sessions, giving 3 / 4 = 0.75.
    EXPECT_EQ(share, 0.75);
    EXPECT_EQ(agentShare({}), std::nullopt);
    // With no items there is nothing to divide by, so the result is nullopt.
    EXPECT_EQ(agentShare({session("2026-03-02T10:00:00Z", true, {})}), std::nullopt);
}

TEST(CockpitFigures, GridsMergeWindowAndStreak) {
    Calendar calendar = inZone("Europe/London");
    // Cells are merged by date and returned oldest first. The two 2 March cells add their first
    // two figures (1 + 3, 2 + 0).
    auto merged = unify({{ContribCell::make("2026-03-02", 1, 2), ContribCell::make("2026-03-01", 1, 0)},
                         {ContribCell::make("2026-03-02", 3, 0, 9)}});
    EXPECT_EQ(merged, (std::vector<ContribCell>{ContribCell::make("2026-03-01", 1, 0), ContribCell::make("2026-03-02", 4, 2, 12)}));
    EXPECT_TRUE(unify({}).empty());
    // Empty input, or only empty lists, gives no cells.
    EXPECT_TRUE(unify({{}, {}}).empty());

    // 23:30 on 30 March in London, the first full day of summer time, is already 31 March in UTC.
    Date today = at("2026-03-30T22:30:00Z");
    // In London, 22:30 UTC is still 30 March, so the 7 zero-filled cells run from 24 to 30 March.
    auto empty = window({}, 7, today, calendar);
    ASSERT_EQ(empty.size(), 7u);
    EXPECT_EQ(empty.front(), ContribCell::make("2026-03-24", 0, 0));
    EXPECT_EQ(empty.back(), ContribCell::make("2026-03-30", 0, 0));
    EXPECT_TRUE(window({}, 0, today, calendar).empty());
    // A length of zero or below gives no cells.
    EXPECT_TRUE(window({}, -3, today, calendar).empty());
    // Of two cells for one date only the first is kept, and the missing 29 March is filled with a
    // zero cell.
    auto kept = window({ContribCell::make("2026-03-30", 1, 1, 5), ContribCell::make("2026-03-30", 9, 9)}, 2, today, calendar);
    EXPECT_EQ(kept, (std::vector<ContribCell>{ContribCell::make("2026-03-29", 0, 0), ContribCell::make("2026-03-30", 1, 1, 5)}));

    std::vector<ContribCell> cells{ContribCell::make("2026-03-31", 0, 0), ContribCell::make("2026-03-30", 1, 0),
                                   ContribCell::make("2026-03-29", 0, 1), ContribCell::make("2026-02-30", 5, 5)};
    // The cells for 29 and 30 March each have one nonzero figure. The expected 2 for both current
    // and longest means both of those days count as active.
    EXPECT_EQ(Cockpit::streak(cells, today, calendar), (Streak{2, 2}));
}
