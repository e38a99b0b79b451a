// The board timeline: its orders and graph, the plan, the scale and the texts.
#include "QuillmarshCore/Boards/TimelineGraph.h"
#include "QuillmarshCore/Boards/TimelinePlan.h"
#include "QuillmarshCore/Boards/TimelineScale.h"
#include "QuillmarshCore/Boards/TimelineText.h"

#include "Platform/Json.h"
#include "Platform/Process.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <random>

namespace {

using namespace std::chrono_literals;
using Item = Pennoak::TimelineItem;
using Edge = Pennoak::TimelineEdge;
using Pennoak::Status;
using Numbers = std::vector<std::int64_t>;

// Every item's creation and progress time below is measured from this one instant.
const Date noon = *Iso8601::parse("2025-03-20T12:00:00Z");

// The GregorianCalendar takes ownership of the zone ICU creates, and a failed status fails the
// test without aborting it.
std::unique_ptr<icu::Calendar> calendarIn(const char* zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        new icu::GregorianCalendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), status));
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}
const auto berlin = calendarIn("Europe/Berlin");  // clocks go forward on 30 March 2025

// Items default to filed at noon, in the backlog, of kind log.
Item item(std::int64_t number, Date created = noon, Status status = Status::backlog) {
    auto made = Item::make(number);
    made.createdAt = created;
    made.status = status;
    made.kind = "log";
    return made;
}

Item timelineEpic(std::int64_t number, Date created = noon) {
    auto made = item(number, created);
    made.kind = "epic";
    return made;
}

Numbers numbersOf(const std::vector<Item>& items) {
    Numbers out;
    for (const auto& each : items) out.push_back(each.number);
    return out;
}

// The ordering key: older filing first, then the lower number on a tie.
std::pair<Date, std::int64_t> filed(const Item& each) { return {each.createdAt, each.number}; }

// A table row of the orders: items and their blockers, and the numbers expected.
struct OrderRow {
    std::string name;
    std::vector<Item> items;
    // Maps an item's number to the numbers of the items that block it.
    TimelinePlan::Blockers blockers;
    Numbers expected;
};

// Items follow their blockers, and otherwise go in key order. With no blockers, 2 and 3 tie at
// noon, so 2 leads and 1, filed later, goes last. Items in a loop go after every free item, in key
// order. Items chained behind a loop follow it. A blocker missing from the list is ignored.
TEST(TimelineOrder, BlockersFirstThenByKey) {
    const std::vector<OrderRow> rows = {
        {"empty", {}, {}, {}},
        {"no dependencies: key order, ties by number", {item(3), item(1, noon + 1h), item(2)}, {}, {2, 3, 1}},
        {"an older item after its later blocker", {item(1, noon), item(3, noon + 1h)}, {{1, {3}}}, {3, 1}},
        {"a loop after the free items, in key order",
         {item(2), item(1), item(3, noon + 1h)},
         {{1, {2}}, {2, {1}}},
         {3, 1, 2}},
        {"a blocker outside the list is ignored", {item(2), item(1)}, {{1, {9}}}, {1, 2}},
        // 1 is freed by 5 and is older than the ready 6 and 7: it goes to the front and is taken next.
        {"a freed item in key order among the ready",
         {item(1, noon - 9h), item(5, noon - 5h), item(6, noon - 4h), item(7, noon - 3h)},
         {{1, {5}}},
         {5, 1, 6, 7}},
        {"a chain behind a loop",
         {item(1), item(2), item(3), item(4)},
         {{1, {2}}, {2, {1}}, {3, {1}}, {4, {3}}},
         {1, 2, 3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row name is traced so that a failure points at its case.
        EXPECT_EQ(numbersOf(TimelinePlan::topological(row.items, row.blockers, filed)), row.expected);
    }
}

TEST(TimelineOrder, CriticalPath) {
    auto epic = timelineEpic(2);
    // The path is the longest chain of open, non-epic items linked by blockers. A single open item
    // is no path, and an epic in the middle breaks the chain. A done blocker is left off, but its
    // dependents can still form a chain. Equal lengths go to the chain that is older in total,
    // then to the one with the smaller last number. The third argument is now.
    const std::vector<OrderRow> rows = {
        {"no dependencies", {item(1), item(2)}, {}, {}},
        {"A blocks B", {item(1), item(2)}, {{2, {1}}}, {1, 2}},
        {"A done: B alone is no path", {item(1, noon, Status::done), item(2)}, {{2, {1}}}, {}},
        {"A done blocks B blocks C", {item(1, noon, Status::done), item(2), item(3)}, {{2, {1}}, {3, {2}}}, {2, 3}},
        {"an epic breaks the chain", {item(1), epic, item(3)}, {{2, {1}}, {3, {2}}}, {}},
        {"the longer chain", {item(1), item(2), item(3), item(4), item(5)}, {{2, {1}}, {4, {3}}, {5, {4}}}, {3, 4, 5}},
        {"equal chains: the older in total",
         {item(1), item(2), item(3, noon - 1h), item(4)},
         {{2, {1}}, {4, {3}}},
         {3, 4}},
        {"equal chains and ages: the smaller last number",
         {item(3), item(4), item(1), item(2)},
         {{2, {1}}, {4, {3}}},
         {1, 2}},
        {"of two blockers the older chain", {item(1), item(2, noon - 1h), item(3)}, {{3, {1, 2}}}, {2, 3}},
        {"of equal blockers the lower number", {item(1), item(2), item(3)}, {{3, {1, 2}}}, {1, 3}},
        // The loop goes last in key order; 1 then meets 2 without a chain yet and starts one.
        {"a loop is cut where the order placed it",
         {item(1), item(2), item(3)},
         {{1, {2}}, {2, {1}}, {3, {2}}},
         {1, 2, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TimelinePlan::criticalPathOf(row.items, row.blockers, noon + 24h), row.expected);
    }
}

TEST(TimelineGraph, DependentsCyclesAndBlocks) {
    // Edges run from blocker to blocked item, so 1 blocks 2 and 2 blocks 3.
    const std::vector<Edge> chain = {{1, 2}, {2, 3}};
    // Dependents are everything reachable from an item. In a loop they include the item itself.
    EXPECT_EQ(TimelineGraph::dependents(1, chain), (std::set<std::int64_t>{2, 3}));
    EXPECT_TRUE(TimelineGraph::dependents(3, chain).empty());
    // Making 3 block 1 would close a loop, because 1 already reaches 3. Making 1 block 3 would
    // not. An item blocking itself always counts as a loop.
    EXPECT_TRUE(TimelineGraph::wouldCycle(1, 3, chain));
    EXPECT_FALSE(TimelineGraph::wouldCycle(3, 1, chain));
    EXPECT_TRUE(TimelineGraph::wouldCycle(5, 5, {}));
    EXPECT_EQ(TimelineGraph::dependents(1, {{1, 2}, {2, 1}}), (std::set<std::int64_t>{1, 2}));
    // Lists the items blocked directly, sorted, with repeated edges kept.
    EXPECT_EQ(TimelineGraph::blocks(1, {{1, 5}, {1, 2}, {3, 1}, {1, 5}}), (Numbers{2, 5, 5}));
}

// Random graphs: on acyclic ones every item follows its blockers; whether a new blocker closes a
// loop agrees with Python's graphlib.
TEST(TimelineGraph, RandomGraphsAgreeWithGraphlib) {
    // A fixed seed makes the same 150 graphs on every run.
    std::mt19937 random(47);
    Json::Value cases = Json::Value::array();
    std::vector<bool> ours;
    for (int round = 0; round < 150; ++round) {
        // Each graph has 2 to 10 items.
        int count = 2 + int(random() % 9);
        std::vector<std::int64_t> rank(count);  // a random order the edges follow, so no loop
        for (int at = 0; at < count; ++at) rank[at] = at + 1;
        std::shuffle(rank.begin(), rank.end(), random);
        std::vector<Item> items;
        // Filing times spread over 5 minutes, so key order differs from number order.
        for (int at = 0; at < count; ++at) items.push_back(item(at + 1, noon + std::chrono::minutes(random() % 5)));
        std::vector<Edge> edges;
        TimelinePlan::Blockers blockers;
        // Each pair gets an edge with chance one in three. Edges only go from an earlier rank
        // position to a later one, so no graph has a loop.
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b < count; ++b)
                if (random() % 3 == 0) {
                    edges.push_back({rank[a], rank[b]});
                    blockers[rank[b]].insert(rank[a]);
                }
        // The order must keep every item and place each blocker before the item it blocks.
        auto order = numbersOf(TimelinePlan::topological(items, blockers, filed));
        ASSERT_EQ(order.size(), items.size());
        for (const auto& edge : edges) {
            auto from = std::find(order.begin(), order.end(), edge.from), to = std::find(order.begin(), order.end(), edge.to);
            EXPECT_LT(from, to) << edge.from << " blocks " << edge.to;
        }
        // Target and blocker are drawn independently and may be the same item, so the self-loop
        // case comes up too.
        std::int64_t target = 1 + random() % count, blocker = 1 + random() % count;
        ours.push_back(TimelineGraph::wouldCycle(target, blocker, edges));
        Json::Value graph = Json::Value::array();
        for (const auto& edge : edges) graph.push_back(Json::Value::array({edge.from, edge.to}));
        // The candidate edge is added as [blocker, target], so Python checks the graph as it would
        // be with the new blocker.
        graph.push_back(Json::Value::array({blocker, target}));
        cases.push_back(graph);
    }
    // Needs python3 on the search path. All cases go through one process, fed as JSON on standard
    // input, with a 60-second limit.
    Process::Options python;
    python.executable = "python3";
    python.searchPath = true;
    python.arguments = {"-c", R"(
import graphlib, json, sys
answers = []
for edges in json.load(sys.stdin):
    sorter = graphlib.TopologicalSorter()
    for blocker, item in edges:
        sorter.add(item, blocker)
    try:
        sorter.prepare()
        answers.append(False)
    except graphlib.CycleError:
        answers.append(True)
print(json.dumps(answers))
)"};
    python.standardInput = Process::Stream::pipe;
    python.input = Json::compact(cases);
    python.timeLimit = Process::Seconds(60);
    auto result = Process::run(python);
    // A nonzero exit fails the test and shows the script's error output.
    ASSERT_EQ(result.status, 0) << result.error;
    auto theirs = Json::parse(result.output);
    ASSERT_EQ(theirs.size(), ours.size());
    // On a mismatch, the case's edge list is printed.
    for (std::size_t at = 0; at < ours.size(); ++at) EXPECT_EQ(ours[at], theirs[at].get<bool>()) << cases[at];
}

// The text must parse, because the result is dereferenced without a check.
Date at(const char* text) { return *Iso8601::parse(text); }

// waiting runs from filing to the start, or to done or now if the item never started; active runs
// from the start to done or now. An item filed after now has neither, and its span collapses to
// its filing time. A start before filing is moved up to the filing time. A done time before the
// start ends waiting there and leaves active empty at the done time.
TEST(TimelinePlan, BarsOfEveryShape) {
    auto now = noon;
    struct Row {
        std::string name;
        Item item;
        std::optional<TimelinePlan::Interval> waiting, active;
        TimelinePlan::Interval span;
    };
    auto startedBefore = item(1, noon - 10h);
    startedBefore.startedAt = noon - 20h;
    auto doneBeforeStart = item(2, noon - 10h, Status::done);
    doneBeforeStart.doneAt = noon - 5h;
    doneBeforeStart.startedAt = noon - 2h;
    auto worked = item(3, noon - 10h);
    worked.startedAt = noon - 4h;
    const std::vector<Row> rows = {
        {"open, filed after now", item(4, noon + 1h), std::nullopt, std::nullopt, {noon + 1h, noon + 1h}},
        {"open, never started",
         item(5, noon - 3h),
         TimelinePlan::Interval{noon - 3h, noon},
         std::nullopt,
         {noon - 3h, noon}},
        {"done without doneAt",
         item(6, noon - 3h, Status::done),
         TimelinePlan::Interval{noon - 3h, noon},
         std::nullopt,
         {noon - 3h, noon}},
        {"started before it was filed",
         startedBefore,
         std::nullopt,
         TimelinePlan::Interval{noon - 10h, noon},
         {noon - 10h, noon}},
        {"done before it was started",
         doneBeforeStart,
         TimelinePlan::Interval{noon - 10h, noon - 5h},
         TimelinePlan::Interval{noon - 5h, noon - 5h},
         {noon - 10h, noon - 5h}},
        {"sat, then worked",
         worked,
         TimelinePlan::Interval{noon - 10h, noon - 4h},
         TimelinePlan::Interval{noon - 4h, noon},
         {noon - 10h, noon}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto bar = TimelinePlan::bar(row.item, now, *berlin);
        EXPECT_EQ(bar.waiting, row.waiting);
        EXPECT_EQ(bar.active, row.active);
        EXPECT_EQ(bar.span, row.span);
        EXPECT_EQ(bar.open, row.item.status != Status::done);
    }
    // For item 3, sat is the waiting length from -10 h to -4 h (6 h). worked is the active length
    // from -4 h to now (4 h).
    EXPECT_EQ(TimelinePlan::bar(worked, now, *berlin).sat(), 6 * 3600);
    EXPECT_EQ(TimelinePlan::bar(worked, now, *berlin).worked(), 4 * 3600);
}

// A due day ends at the next midnight in the calendar's zone. Overdue applies only to open items
// and starts exactly at that end. Late applies only to done items whose done time is at or after
// the end.
TEST(TimelinePlan, DueDaysEndAtTheNextMidnightOfTheCalendar) {
    auto due = item(1, at("2025-03-01T00:00:00Z"));
    due.dueOn = "2025-03-30";  // a day of 23 hours in Berlin: it ends at 22:00 UTC
    const Date end = at("2025-03-30T22:00:00Z");
    auto before = TimelinePlan::bar(due, end - 1ms, *berlin);
    EXPECT_EQ(before.due, end);
    EXPECT_FALSE(before.overdue);
    EXPECT_TRUE(TimelinePlan::bar(due, end, *berlin).overdue);
    EXPECT_FALSE(TimelinePlan::bar(due, end, *berlin).late);

    due.status = Status::done;
    due.doneAt = end;
    // Done exactly at the end counts as late, even when seen 48 h later, and is no longer overdue.
    auto finished = TimelinePlan::bar(due, end + 48h, *berlin);
    EXPECT_TRUE(finished.late);
    EXPECT_FALSE(finished.overdue);
    due.doneAt = end - 1s;
    EXPECT_FALSE(TimelinePlan::bar(due, end + 48h, *berlin).late);
    due.doneAt.reset();  // done with no time: never late
    EXPECT_FALSE(TimelinePlan::bar(due, end + 48h, *berlin).late);

    // Dates that don't exist, words and month-only text give no due date and so can't be overdue.
    for (auto text : {"2025-02-30", "soon", "2025-03"}) {
        auto unreadable = item(2);
        unreadable.dueOn = text;
        auto bar = TimelinePlan::bar(unreadable, end + 48h, *berlin);
        EXPECT_EQ(bar.due, std::nullopt) << text;
        EXPECT_FALSE(bar.overdue) << text;
    }
}

// 1 waits on 7, which is open; its other blocker, 3, is done. 2 is ready because its only blocker
// is done. 5 is free because its blockers are itself and an item not in the list. 7 is free
// because nothing blocks it.
TEST(TimelinePlan, ReadinessAndConnectors) {
    auto waiting = item(1);
    waiting.blockedBy = {7, 3};
    auto ready = item(2);
    ready.blockedBy = {3};
    auto started = item(4, noon - 5h);
    started.startedAt = noon - 2h;
    auto strays = item(5);
    strays.blockedBy = {5, 42};
    auto doneBlocker = item(3, noon - 9h, Status::done);
    doneBlocker.doneAt = noon - 8h;
    std::vector<Item> items = {waiting, ready, doneBlocker, started, strays, item(7, noon - 6h)};
    // 7→1 is also in 1's list; 3→4 and 7→4 only as edges; 5→5 and 9→5 change nothing.
    TimelinePlan plan(items, {{7, 1}, {3, 4}, {5, 5}, {9, 5}, {7, 4}}, noon, *berlin);

    EXPECT_EQ(plan.readiness.at(1), TimelinePlan::Readiness::waiting({7}));
    EXPECT_TRUE(plan.readiness.at(1).isWaiting());
    EXPECT_EQ(plan.readiness.at(2), TimelinePlan::Readiness::ready());
    EXPECT_EQ(plan.readiness.at(5), TimelinePlan::Readiness::free());
    EXPECT_EQ(plan.readiness.at(7), TimelinePlan::Readiness::free());

    std::vector<std::pair<std::int64_t, std::int64_t>> arrows;
    // Connectors merge the blockedBy lists with the edges into one set, and drop self-links and
    // unknown items.
    for (const auto& connector : plan.connectors) arrows.emplace_back(connector.from, connector.to);
    ASSERT_EQ(arrows.size(), 5u);  // 3→1, 7→1, 3→2, 3→4, 7→4, each once
    // Connectors are sorted by their source row, then their target row.
    for (std::size_t at = 1; at < plan.connectors.size(); ++at)
        EXPECT_LE(std::pair(plan.connectors[at - 1].fromRow, plan.connectors[at - 1].toRow),
                  std::pair(plan.connectors[at].fromRow, plan.connectors[at].toRow));
    for (const auto& connector : plan.connectors) {
        SCOPED_TRACE(std::to_string(connector.from) + "→" + std::to_string(connector.to));
        // A connector is satisfied only when its blocker is done; 3 is the only done item.
        EXPECT_EQ(connector.satisfied, connector.from == 3);
        EXPECT_EQ(connector.start, plan.bars.at(connector.from).span.end);
        // Not started: the arrow reaches now; started: its start.
        EXPECT_EQ(connector.end, connector.to == 4 ? noon - 2h : noon);
        EXPECT_EQ(connector.fromRow, plan.row(connector.from)->index);
        EXPECT_EQ(connector.toRow, plan.row(connector.to)->index);
    }
    // 7→1 and 7→4 are equally long; 4 was filed earlier, so that chain is older in total.
    EXPECT_EQ(plan.criticalPath, (Numbers{7, 4}));
    EXPECT_TRUE(plan.isCritical(7));
    EXPECT_FALSE(plan.isCritical(1));
    EXPECT_FALSE(plan.isCritical(3));
}

TEST(TimelinePlan, RowsEpicSpansAndExtent) {
    // Epics get rows with their children under them. An epic without children, 40, still gets a
    // row. Item 30 names a log as its epic, so it is loose, and loose items come last.
    auto epic = timelineEpic(10, noon - 24h);
    auto early = item(11, noon - 48h);
    early.epic = 10;
    early.startedAt = noon - 30h;
    auto late = item(12, noon - 47h, Status::done);
    late.epic = 10;
    late.doneAt = noon - 1h;
    auto otherEpic = timelineEpic(20, noon - 50h);
    auto crossChild = item(21, noon - 2h);
    crossChild.epic = 20;
    crossChild.blockedBy = {11};
    auto underALog = item(30, noon - 3h);
    underALog.epic = 11;  // names a log, not an epic: loose
    auto loose = item(31, noon - 4h);
    loose.dueOn = "2025-04-10";
    auto lonelyEpic = timelineEpic(40, noon - 60h);
    std::vector<Item> items = {crossChild, late, epic, underALog, early, loose, otherEpic, lonelyEpic};
    TimelinePlan plan(items, {}, noon, *berlin);

    std::vector<std::pair<std::int64_t, TimelinePlan::RowKind>> rows;
    for (const auto& row : plan.rows) rows.emplace_back(row.item.number, row.kind);
    using Kind = TimelinePlan::RowKind;
    EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, Kind>>{{40, Kind::epic},
                                                                {20, Kind::epic},
                                                                {21, Kind::child},
                                                                {10, Kind::epic},
                                                                {12, Kind::child},
                                                                {11, Kind::child},
                                                                {31, Kind::loose},
                                                                {30, Kind::loose}}));
    // Each row's index is its position in the rows list.
    for (std::size_t at = 0; at < plan.rows.size(); ++at) EXPECT_EQ(plan.rows[at].index, std::int64_t(at));
    EXPECT_EQ(plan.row(99), nullptr);

    // An epic's span covers its children: from 11's filing at -48 h to now, because 11 is open.
    EXPECT_EQ(plan.bars.at(10).span, (TimelinePlan::Interval{noon - 48h, noon}));     // 11 is open: it runs to now
    EXPECT_EQ(plan.bars.at(10).waiting, (TimelinePlan::Interval{noon - 24h, noon}));  // the epic's own parts stay
    EXPECT_EQ(plan.bars.at(40).span, (TimelinePlan::Interval{noon - 60h, noon}));
    // 21's blocker 11 sits under another epic. That link is drawn only as a connector, from row 5
    // (11) to row 2 (21).
    ASSERT_EQ(plan.connectors.size(), 1u);  // across epics, only as a connector
    EXPECT_EQ(plan.connectors[0].fromRow, 5);
    EXPECT_EQ(plan.connectors[0].toRow, 2);

    // The due marker of 31 lies past every bar and widens the extent.
    EXPECT_EQ(plan.extent, (TimelinePlan::Interval{noon - 60h, at("2025-04-10T22:00:00Z")}));

    Pennoak::Timeline empty{14, noon, {}, {}};
    // With no now given, the plan takes the timeline's own time. With no items, the extent
    // collapses to that moment.
    TimelinePlan nothing(empty, std::nullopt, *berlin);
    EXPECT_TRUE(nothing.rows.empty() && nothing.bars.empty() && nothing.connectors.empty() &&
                nothing.readiness.empty() && nothing.criticalPath.empty());
    EXPECT_EQ(nothing.extent, (TimelinePlan::Interval{noon, noon}));
    EXPECT_EQ(nothing.now, noon);
    EXPECT_EQ(TimelinePlan(empty, noon + 1h, *berlin).now, noon + 1h);
}

TEST(TimelineScale, StartsAtTheCalendarsMidnightTheDayBefore) {
    // 14:00 on 31 March in Berlin (summer time); the day before began at 00:00 winter time.
    TimelinePlan::Interval extent{at("2025-03-31T12:00:00Z"), at("2025-04-02T12:00:00Z")};
    TimelineScale scale(extent, 16, *berlin);
    EXPECT_EQ(scale.start, at("2025-03-29T23:00:00Z"));
    EXPECT_EQ(scale.x(scale.start), 0);
    EXPECT_EQ(TimelineScale(extent, 16, *calendarIn("UTC")).start, at("2025-03-30T00:00:00Z"));

    TimelinePlan::Interval tenDays{noon, noon + 240h};
    // The fit adds a day on each side, so ten days take twelve, and 600 / 12 = 50 points per day.
    EXPECT_EQ(TimelineScale::fit(tenDays, 600, *berlin).pointsPerDay, 50);
    // Widths of 0 and below give the same density as width 1.
    for (double width : {-5.0, 0.0, 1.0})  // a day either side of no time at all, across 1 point
        EXPECT_EQ(TimelineScale::fit({noon, noon}, width, *berlin).pointsPerDay, 0.5) << width;
    // Densities below 0.1, and NaN, are raised to 0.1.
    for (double density : {0.0, -4.0, 0.1, std::nan("")}) EXPECT_EQ(TimelineScale(noon, density).pointsPerDay, 0.1);
    EXPECT_EQ(TimelineScale(noon, 0.2).pointsPerDay, 0.2);

    std::mt19937 random(9);
    for (double density : {0.1, 5.0, 16.0, 44.0, 123.456}) {
        TimelineScale any(scale.start, density);
        EXPECT_EQ(any.width(any.start), density);
        EXPECT_LT(any.x(any.start - 1h), 0);
        for (int round = 0; round < 50; ++round) {
            // Dates spread about ±2e12 ms around the start must map to x and back without any
            // loss.
            Date point = any.start + std::chrono::milliseconds(std::int64_t(random() % 4'000'000'000'000) - 2'000'000'000'000);
            EXPECT_EQ(any.date(any.x(point)), point) << density;
        }
    }
    // At 24 points per day from noon, 12 h later lies at 12 points and 36 h later at 36.
    auto span = TimelineScale(noon, 24).span({noon + 12h, noon + 36h});
    EXPECT_EQ(span, std::pair(12.0, 36.0));
}

// Zoom raw values are case-sensitive. The levels come in the order week, month, quarter, at 44, 16
// and 5 points per day.
TEST(TimelineScale, ZoomLevels) {
    EXPECT_EQ(fromRawValue<TimelineZoom>("quarter"), TimelineZoom::quarter);
    EXPECT_EQ(fromRawValue<TimelineZoom>("Week"), std::nullopt);
    std::vector<std::string> labels;
    std::vector<double> densities;
    for (auto zoom : allTimelineZooms) {
        labels.push_back(label(zoom));
        densities.push_back(pointsPerDay(zoom));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Week", "Month", "Quarter"}));
    EXPECT_EQ(densities, (std::vector<double>{44, 16, 5}));
}

TEST(TimelineText, Durations) {
    // Under an hour reads "<1h". Hours are floored, so 5.9 h gives 5h and 86399 s gives 23h. Days
    // are rounded, so 36 h gives 2d. Above 69 days the text turns to rounded weeks: 69.5 / 7 =
    // 9.93 gives 10w, and 100 / 7 = 14.3 gives 14w.
    const std::vector<std::pair<double, std::string>> rows = {
        {0, "<1h"},          {3'599, "<1h"},        {3'600, "1h"},        {5.9 * 3600, "5h"},
        {86'399, "23h"},     {86'400, "1d"},        {36 * 3600, "2d"},    {69 * 86'400, "69d"},
        {69.5 * 86'400, "10w"}, {100 * 86'400, "14w"},
    };
    for (const auto& [seconds, text] : rows) EXPECT_EQ(TimelineText::duration(seconds), text) << seconds;
}

TEST(TimelineText, Summaries) {
    auto open = item(1, noon - 120h);
    open.startedAt = noon - 48h;
    auto stuck = item(2, noon - 24h - 30min, Status::stuck);
    stuck.startedAt = noon - 24h;
    auto doneUnstarted = item(3, noon - 96h, Status::done);
    doneUnstarted.doneAt = noon;
    auto doneBoth = item(4, noon - 54h, Status::done);
    doneBoth.startedAt = noon - 6h;
    doneBoth.doneAt = noon;
    // sat is the waiting length, shown with "in progress" for open started items or "worked" for
    // done ones. A stuck item also says so. An item done without a start says "no recorded start".
    // An item filed at or after now reads "filed just now". Item 1, for example, sat 120 − 48 = 72
    // h (3d) and has been in progress 48 h (2d).
    const std::vector<std::pair<Item, std::string>> rows = {
        {open, "sat 3d, in progress 2d"},
        {stuck, "sat <1h, in progress 1d, stuck"},
        {doneUnstarted, "sat 4d, no recorded start"},
        {doneBoth, "sat 2d, worked 6h"},
        {item(5, noon), "filed just now"},
        {item(6, noon + 1h), "filed just now"},
    };
    for (const auto& [each, text] : rows)
        EXPECT_EQ(TimelineText::summary(each, TimelinePlan::bar(each, noon, *berlin)), text) << each.number;
}

}
