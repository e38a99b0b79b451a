/*
 * Checks the board listing logic: column grouping and counts, per-person tallies, epic views and
 * choices, which logs may be started and in what order, and the multi-select LogSelection with its
 * anchor. Items come from LogListingFixture and are adjusted by local helpers. runsOf builds run
 * badges keyed on the kep board by log number. Most checks pass a Filter into pure functions over
 * a Board. LogSelection keeps its state across toggle, extend, setOn, untick and clear, so its
 * tests run sequences of calls and check the state after each step.
 */
#include "QuillmarshCore/Boards/LogListing+Batch.h"
#include "QuillmarshCore/Boards/LogListing+Board.h"
#include "QuillmarshCore/Boards/LogLoadFailure.h"
#include "QuillmarshCore/Boards/LogSelection.h"

#include "LogListingFixture.h"
#include "PennoakCore/Client/PennoakClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using LogListingFixture::boardOf;
using LogListingFixture::numbers;
using LogListing::Filter;
using LogListing::RunNarrow;
using LogListing::Unselectable;
using LogListing::Who;
using Pennoak::Status;
using Stage = LogRun::Stage;

// Wraps the fixture log and adds an optional parent epic number.
Pennoak::Item log(std::int64_t number, Status status = Status::backlog, std::optional<std::int64_t> epic = {}) {
    auto item = LogListingFixture::log(number, status);
    item.epic = epic;
    return item;
}

// The same log with an id prefixed pending-. The checks below show such a log is still being
// filed: it is listed but never counted, and it can't be started.
Pennoak::Item pending(std::int64_t number, Status status = Status::backlog, std::optional<std::int64_t> epic = {}) {
    auto item = log(number, status, epic);
    item.id = "pending-" + std::to_string(number);
    return item;
}

// A fixture epic with a readable title, used by the epic choice checks.
Pennoak::Item epicItem(std::int64_t number, Status status = Status::backlog) {
    auto item = LogListingFixture::epicItem(number, status);
    item.title = "Epic " + std::to_string(number);
    return item;
}

Pennoak::Item assigned(Pennoak::Item item, std::vector<Pennoak::Person> people) {
    item.assignees = std::move(people);
    return item;
}

// Each status is stored under logKey for the kep board. offered says whether runs are available at
// all.
LogRuns runsOf(std::map<std::int64_t, LogRun::Status> statuses, bool offered = true) {
    LogRuns::Badges badges;
    for (auto& [number, status] : statuses) badges[LogRuns::logKey("kep", number)] = status;
    return LogRuns(offered, badges, {});
}

// A fixture run at the given stage. A stalledFor value marks it stalled, which some stages below
// treat as no longer blocking.
LogRun::Status runAt(Stage stage, std::optional<double> stalledFor = std::nullopt) {
    auto status = LogListingFixture::runAt(stage);
    status.stalledFor = stalledFor;
    return status;
}

TEST(LogListingColumns, FourColumnsCountingShownAndTotal) {
    auto board = boardOf({log(1, Status::inProgress), log(2, Status::unknown), log(3, Status::done),
                          pending(4, Status::stuck), log(5), epicItem(9, Status::done)});
    Filter filter;
    // The four columns always come in the order backlog, in progress, done, stuck. The epic's own
    // status never places it in a column.
    auto columns = LogListing::columns(board, filter);
    ASSERT_EQ(columns.statuses.size(), 4u);
    std::vector<Status> statuses;
    for (const auto& group : columns.statuses) statuses.push_back(group.status);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::backlog, Status::inProgress, Status::done, Status::stuck}));
    EXPECT_EQ(numbers(columns.statuses[0].items), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(numbers(columns.statuses[3].items), (std::vector<std::int64_t>{4}));
    // The unknown log counts as shown but sits in no column; the epic is no log.
    EXPECT_EQ(columns.shown, 5);
    EXPECT_EQ(columns.total, 5);
    EXPECT_TRUE(columns.hasEpics);  // the board's only epic is done
    EXPECT_EQ(numbers(columns.epics), (std::vector<std::int64_t>{9}));

    // A query that matches no title still keeps all four columns and leaves the total unchanged.
    filter.query = "nothing like it";
    columns = LogListing::columns(board, filter);
    EXPECT_EQ(columns.statuses.size(), 4u);
    EXPECT_EQ(columns.shown, 1);  // the pending one
    EXPECT_EQ(columns.total, 5);
    // A board with no epic item reports none.
    EXPECT_FALSE(LogListing::columns(boardOf({log(1)}), {}).hasEpics);
}

TEST(LogListingCounts, PendingLogsAreListedButNeverCounted) {
    auto board = boardOf({log(1), log(2, Status::inProgress), log(3, Status::done), pending(4), epicItem(9)});
    Filter filter;
    filter.runs = runsOf({}, false);
    // The open count covers logs 1 and 2. The done log, the pending log and the epic are left out,
    // with or without a filter.
    EXPECT_EQ(LogListing::openCount(board), 2);
    EXPECT_EQ(LogListing::openCount(board, filter), 2);
    // The query narrows the open count to the one matching log.
    filter.query = "Log 2";
    EXPECT_EQ(LogListing::openCount(board, filter), 1);
    filter.query.clear();

    // With no members and no assignees, only Everyone and Unclaimed remain, both counting the two
    // open logs.
    auto tallies = LogListing::tallies(board, filter);
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies[0].open, 2);
    EXPECT_EQ(tallies[1].open, 2);

    // Run states holding no status: nothing ready or in Tollgrave, every open log not started; the
    // same whether or not runs are offered (fitting sets `run` to any, the counts replace it).
    for (bool offered : {false, true}) {
        filter.runs = runsOf({}, offered);
        filter.run = RunNarrow::ready;
        auto counts = LogListing::runCounts(board, filter);
        EXPECT_EQ(counts, (std::map<RunNarrow, int>{
                              {RunNarrow::any, 2}, {RunNarrow::ready, 0}, {RunNarrow::inTollgrave, 0}, {RunNarrow::notStarted, 2}}))
            << offered;
    }
    // The three run narrowings can overlap, so together they may add up to more than the any
    // count.
    filter.runs = runsOf({{1, runAt(Stage::readyForReview)}, {2, runAt(Stage::merged)}});
    EXPECT_EQ(LogListing::runCounts(board, filter),
              (std::map<RunNarrow, int>{
                  {RunNarrow::any, 2}, {RunNarrow::ready, 1}, {RunNarrow::inTollgrave, 1}, {RunNarrow::notStarted, 1}}));

    // A board holding only a pending log counts zero both for open logs and for run narrowing.
    auto onlyPending = boardOf({pending(1)});
    EXPECT_EQ(LogListing::openCount(onlyPending), 0);
    EXPECT_EQ(LogListing::runCounts(onlyPending, filter).at(RunNarrow::any), 0);
}

TEST(LogListingTallies, EntriesInOrder) {
    auto ann = Pennoak::Person::make("a", "ann"), zed = Pennoak::Person::make("z", "Zed"),
         bea = Pennoak::Person::make("b", "Bea"), me = Pennoak::Person::make("m", "Me Myself");
    struct Row {
        std::string name;
        std::vector<Pennoak::Person> members;
        std::optional<std::string> me;
        std::vector<std::pair<std::string, int>> expected;
    };
    // Logs: 1 ann, 2 Zed, 3 Bea and ann, 4 Bea, 5 nobody, 6 (done) Zed.
    std::vector<Row> rows = {
        {"no people", {}, std::nullopt, {{"anyone", 5}, {"member:b", 2}, {"member:a", 2}, {"member:z", 1}, {"unclaimed", 1}}},
        {"me on the board", {me}, "m",
         {{"anyone", 5}, {"mine", 0}, {"member:b", 2}, {"member:a", 2}, {"member:z", 1}, {"unclaimed", 1}}},
        {"me elsewhere", {bea}, "x", {{"anyone", 5}, {"member:b", 2}, {"member:a", 2}, {"member:z", 1}, {"unclaimed", 1}}},
    };
    // Tallies come in this order: Everyone, then Mine when the signed-in person is a board member,
    // then people by falling open count, then Unclaimed. The done log 6 and the pending log 7
    // count nowhere, and log 3 counts for both of its assignees.
    auto board = boardOf({assigned(log(1), {ann}), assigned(log(2), {zed}), assigned(log(3), {bea, ann}),
                          assigned(log(4), {bea}), log(5), assigned(log(6, Status::done), {zed}), pending(7)});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto onBoard = board;
        onBoard.members = row.members;
        Filter filter;
        filter.me = row.me;
        std::vector<std::pair<std::string, int>> got;
        // Each tally's id is anyone, mine, unclaimed, or member: followed by the person's id.
        for (const auto& tally : LogListing::tallies(onBoard, filter)) got.emplace_back(tally.id(), tally.open);
        EXPECT_EQ(got, row.expected);
    }

    // Equal counts go by plain string order: "Zed" before "ann", whatever the board's order of people.
    auto even = boardOf({assigned(log(1), {ann}), assigned(log(2), {zed})});
    auto tallies = LogListing::tallies(even, {});
    ASSERT_EQ(tallies.size(), 4u);
    EXPECT_EQ(tallies[1].name, "Zed");
    EXPECT_EQ(tallies[2].name, "ann");
    // Everyone and Unclaimed carry fixed names at the two ends.
    EXPECT_EQ(tallies[0].name, "Everyone");
    EXPECT_EQ(tallies[3].name, "Unclaimed");

    // The filter's other narrowings stay in force; its own person narrowing does not.
    Filter narrowed;
    narrowed.who = Who{Who::Kind::member, "z"};
    narrowed.query = "Log 1";
    tallies = LogListing::tallies(even, narrowed);
    // The query leaves only log 1, and the member narrowing to z is ignored, so Everyone counts
    // one log and the lowercase member's tally comes second.
    EXPECT_EQ(tallies[0].open, 1);
    EXPECT_EQ(tallies[1].name, "ann");

    // An empty board still yields Everyone and Unclaimed, both at zero.
    tallies = LogListing::tallies(Pennoak::Board{}, {});
    ASSERT_EQ(tallies.size(), 2u);
    EXPECT_EQ(tallies[0], (LogListing::Tally{Who{}, "Everyone", 0}));
    EXPECT_EQ(tallies[1], (LogListing::Tally{Who{Who::Kind::unclaimed, {}}, "Unclaimed", 0}));
}

TEST(LogListingEpic, LogsOfOneEpicDoneLast) {
    auto board = boardOf({log(1, Status::done, 9), log(2, Status::backlog, 9), pending(3, Status::inProgress, 9),
                          log(4, Status::stuck, 9), log(5, Status::inProgress, 8), log(6, Status::inProgress, 9),
                          epicItem(9)});
    Filter filter;
    filter.epic = 77;  // names no epic of the board, so fitting clears it; the given epic still holds
    filter.sort = LogListing::Sort::boardOrder;
    // Groups follow the status order in progress, stuck, backlog, done, with done last. The
    // pending log and the log of epic 8 are left out.
    auto groups = LogListing::logs(9, board, filter);
    std::vector<std::vector<std::int64_t>> got;
    for (const auto& group : groups) got.push_back(numbers(group.items));
    EXPECT_EQ(got, (std::vector<std::vector<std::int64_t>>{{6}, {4}, {2}, {1}}));
    EXPECT_EQ(groups.back().title(), "Done");
    // Epic 8 has one log. An epic number with no logs gives no groups at all.
    EXPECT_EQ(LogListing::logs(8, board, filter).size(), 1u);
    EXPECT_TRUE(LogListing::logs(10, board, filter).empty());
}

TEST(LogListingEpic, ChoicesKeepTheChosenEpic) {
    auto board = boardOf({epicItem(3), epicItem(1, Status::done), epicItem(2, Status::inProgress), log(4)});
    auto numbersOf = [](const std::vector<LogListing::EpicChoice>& choices) {
        std::vector<std::int64_t> out;
        for (const auto& choice : choices) out.push_back(choice.number);
        return out;
    };
    // Board order of epics sorts by status: in progress before backlog.
    EXPECT_EQ(numbersOf(LogListing::epicChoices(board, std::nullopt)), (std::vector<std::int64_t>{2, 3}));
    // A done epic is listed only when it is the chosen one, and then it goes at the end. Choosing
    // an epic already listed, an unknown number or a plain log adds nothing.
    EXPECT_EQ(numbersOf(LogListing::epicChoices(board, 1)), (std::vector<std::int64_t>{2, 3, 1}));
    EXPECT_EQ(numbersOf(LogListing::epicChoices(board, 3)), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(numbersOf(LogListing::epicChoices(board, 42)), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(numbersOf(LogListing::epicChoices(board, 4)), (std::vector<std::int64_t>{2, 3}));  // a log is no epic
}

TEST(LogListingEpic, ChoiceLabels) {
    struct Row {
        std::string title;
        std::size_t max;
        std::string label;
    };
    const std::vector<Row> rows = {
        {"abcdefghijkl", 10, "E-1 · abcdefghi…"},
        {"abcd efghijkl", 6, "E-1 · abcd…"},      // the cut's trailing space is trimmed
        {"            ", 10, "E-1 · …"},          // spaces longer than max cut to nothing, still marked
        {"   ", 10, "E-1 ·    "},                 // a short title is kept as it is
        {"", 10, "E-1"},
        {"abcdefghij", 10, "E-1 · abcdefghij"},  // exactly max characters
        {"e\u0301e\u0301e\u0301", 2, "E-1 · e\u0301…"},  // whole characters, not code points
        {"abc", 1, "E-1 · …"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // label starts with the key, adds a middle dot and up to max characters of the title, and
        // marks a cut with an ellipsis. An empty title gives the key alone.
        EXPECT_EQ((LogListing::EpicChoice{1, "E-1", row.title}.label(row.max)), row.label);
    }
}

TEST(LogLoadFailure, FromWhatTheLoadThrew) {
    using Kind = LogLoadFailure::Kind;
    auto thrown = [](auto error) { return std::make_exception_ptr(error); };
    struct Row {
        std::string name;
        std::exception_ptr error;
        bool signedIn;
        Kind kind;
    };
    // Not being signed in always gives signed out. Unauthorized also maps to signed out and not
    // found to gone. Everything else, including a null pointer, is unreachable, which is the only
    // kind that retries.
    const std::vector<Row> rows = {
        {"signed out, not found", thrown(APIError::notFound()), false, Kind::signedOut},
        {"signed out, network", thrown(APIError::network("down")), false, Kind::signedOut},
        {"unauthorized", thrown(APIError::unauthorized()), true, Kind::signedOut},
        {"not found", thrown(APIError::notFound()), true, Kind::gone},
        {"network", thrown(APIError::network("down")), true, Kind::unreachable},
        {"server", thrown(APIError::server(500, "boom")), true, Kind::unreachable},
        {"other", thrown(std::runtime_error("odd")), true, Kind::unreachable},
        {"nothing thrown", nullptr, true, Kind::unreachable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto failure = LogLoadFailure::of(row.error, row.signedIn);
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(failure.retries(), row.kind == Kind::unreachable);
    }
    EXPECT_EQ(LogLoadFailure{Kind::gone}.title("KEP-4"), "KEP-4 isn't on this board any more.");
    EXPECT_EQ(LogLoadFailure{Kind::gone}.detail(), "It was deleted or moved, or you're no longer a member of its board.");
    EXPECT_EQ(LogLoadFailure{Kind::signedOut}.title("KEP-4"), "Sign in to read KEP-4.");
    EXPECT_EQ(LogLoadFailure{Kind::signedOut}.detail(), "Quillmarsh is no longer signed in to Pennoak.");
    EXPECT_EQ(LogLoadFailure{Kind::unreachable}.title("KEP-4"), "Couldn't load KEP-4. Check the connection.");
    EXPECT_EQ(LogLoadFailure{Kind::unreachable}.detail(), std::nullopt);
}

TEST(LogListingStart, WhichLogsMayStart) {
    using Kind = Unselectable::Kind;
    auto doneEpicPending = pending(5, Status::done);
    doneEpicPending.kind = "epic";
    struct Row {
        std::string name;
        Pennoak::Item item;
        std::optional<LogRun::Status> run;
        bool terminal;
        std::optional<Unselectable> why;
    };
    // A pending log reads as filing even when it is done and an epic, and a done log reads as
    // finished even with a live run. An open terminal blocks. Queued, building, changes-requested
    // and merging runs block, but a stalled building or queued run no longer does. Approved,
    // waiting-on-you, merged and left-out runs never block.
    const std::vector<Row> rows = {
        {"done with a live run", log(1, Status::done), runAt(Stage::building), false, Unselectable::of(Kind::finished)},
        {"pending, done and an epic", doneEpicPending, std::nullopt, false, Unselectable::of(Kind::filing)},
        {"epic", epicItem(1), std::nullopt, false, Unselectable::of(Kind::epic)},
        {"terminal and a stopped run", log(1), runAt(Stage::stopped), true, Unselectable::of(Kind::hasTerminal)},
        {"no run", log(1), std::nullopt, false, std::nullopt},
        {"building", log(1), runAt(Stage::building), false, Unselectable::inTollgrave(Stage::building)},
        {"stalled building", log(1), runAt(Stage::building, 1800), false, std::nullopt},
        {"stalled queue", log(1), runAt(Stage::queued, 3600), false, std::nullopt},
        {"queued", log(1), runAt(Stage::queued), false, Unselectable::inTollgrave(Stage::queued)},
        {"changes requested", log(1), runAt(Stage::changesRequested), false,
         Unselectable::inTollgrave(Stage::changesRequested)},
        {"merging", log(1), runAt(Stage::merging), false, Unselectable::inTollgrave(Stage::merging)},
        {"approved", log(1), runAt(Stage::approved), false, std::nullopt},
        {"waiting on you", log(1), runAt(Stage::waitingOnYou), false, std::nullopt},
        {"merged", log(1), runAt(Stage::merged), false, std::nullopt},
        {"left out", log(1), runAt(Stage::leftOut), false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Terminals are matched by the log's ref, so a row with a terminal adds that ref to the
        // set.
        auto runs = row.run ? runsOf({{row.item.number, *row.run}}) : runsOf({});
        std::set<std::string> terminals;
        if (row.terminal) terminals.insert(row.item.ref);
        EXPECT_EQ(LogListing::unselectable(row.item, terminals, runs), row.why);
        auto caution = LogListing::caution(row.item, terminals, runs);
        // A caution is given only for a log that can be selected and has a run, and then it is the
        // run's own caution.
        if (row.why || !row.run)
            EXPECT_EQ(caution, std::nullopt);
        else
            EXPECT_EQ(caution, row.run->caution());
    }
    // A waiting-on-you run lets the log start but warns.
    EXPECT_NE(LogListing::caution(log(1), {}, runsOf({{1, runAt(Stage::waitingOnYou)}})), std::nullopt);
}

TEST(LogListingStart, Reasons) {
    using Kind = Unselectable::Kind;
    const std::vector<std::pair<Unselectable, std::string>> rows = {
        {Unselectable::inTollgrave(Stage::queued), "Queued for Tollgrave: it may start any moment"},
        {Unselectable::inTollgrave(Stage::changesRequested), "Sent back in Tollgrave: the fix may start any moment"},
        {Unselectable::inTollgrave(Stage::building), "An Tollgrave agent is building it"},
        {Unselectable::inTollgrave(Stage::fixing), "An Tollgrave agent is fixing it"},
        {Unselectable::inTollgrave(Stage::reviewing), "Tollgrave's reviewer is checking it"},
        {Unselectable::inTollgrave(Stage::merging), "Tollgrave is merging it now"},
        {Unselectable::inTollgrave(Stage::approved), "In Tollgrave: approved"},
        {Unselectable::inTollgrave(Stage::mergeFailed), "In Tollgrave: couldn't merge"},
        {Unselectable::of(Kind::filing), "Still being filed"},
        {Unselectable::of(Kind::finished), "Done, so it can't be started"},
        {Unselectable::of(Kind::epic), "An epic is started from its own row"},
        {Unselectable::of(Kind::hasTerminal), "Already has a terminal"},
    };
    // Each reason text is pinned for its kind or stage.
    for (const auto& [why, reason] : rows) EXPECT_EQ(why.reason(), reason);
}

TEST(LogListingStart, BuildOrder) {
    auto stuck = log(1, Status::stuck), progress = log(2, Status::inProgress), early = log(3), late = log(4);
    auto board = boardOf({early, late, stuck, progress});
    // In progress comes before stuck, and a log given twice appears once.
    EXPECT_EQ(numbers(LogListing::buildOrder({stuck, progress, stuck}, board)), (std::vector<std::int64_t>{2, 1}));
    // Logs of the same status follow their board positions, not the order given.
    EXPECT_EQ(numbers(LogListing::buildOrder({late, early}, board)), (std::vector<std::int64_t>{3, 4}));
    // Off the board: after those of its status on it, before the next status; then given order.
    auto offA = log(10), offB = log(11);
    // Stuck log 1 comes first, then backlog 4 from the board, then the two off-board backlog logs
    // in the order given.
    EXPECT_EQ(numbers(LogListing::buildOrder({offB, late, offA, stuck}, board)),
              (std::vector<std::int64_t>{1, 4, 11, 10}));
    // An id twice on the board counts at its last place.
    auto twice = boardOf({early, late, early});
    EXPECT_EQ(numbers(LogListing::buildOrder({early, late}, twice)), (std::vector<std::int64_t>{4, 3}));
}

TEST(LogListingStart, RandomBoardsKeepEveryItemOnceInStatusOrder) {
    // A fixed seed makes the 200 rounds repeatable. Each round mixes logs from the board with
    // off-board logs numbered 100 to 103, whose ids may repeat. The checks are that each given id
    // appears exactly once and that openOrder rank never falls along the result.
    std::mt19937 random(46);
    const std::array<Status, 5> statuses = {Status::backlog, Status::inProgress, Status::stuck, Status::done,
                                            Status::unknown};
    auto rank = [](Status status) {
        auto at = std::find(LogListing::openOrder.begin(), LogListing::openOrder.end(), status);
        // A status missing from openOrder ranks last, one past the end.
        return at - LogListing::openOrder.begin();
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<Pennoak::Item> onBoard, given;
        for (int number = 0; number < 12; ++number)
            onBoard.push_back(log(number, statuses[random() % statuses.size()]));
        auto board = boardOf(onBoard);
        std::set<std::string> ids;
        for (int pick = 0; pick < 10; ++pick) {
            auto item = random() % 3 == 0 ? log(100 + random() % 4, statuses[random() % statuses.size()])
                                          : onBoard[random() % onBoard.size()];
            given.push_back(item);
            ids.insert(item.id);
        }
        auto order = LogListing::buildOrder(given, board);
        std::set<std::string> seen;
        for (const auto& item : order) EXPECT_TRUE(seen.insert(item.id).second);
        EXPECT_EQ(seen, ids);
        for (std::size_t at = 1; at < order.size(); ++at) EXPECT_LE(rank(order[at - 1].status), rank(order[at].status));
    }
}

TEST(LogListingStart, EpicBatches) {
    using Kind = Unselectable::Kind;
    auto board = boardOf({log(1, Status::backlog, 9), log(2, Status::inProgress, 9), pending(3, Status::backlog, 9),
                          log(4, Status::done, 9), log(5, Status::backlog, 9), log(6, Status::backlog, 8),
                          epicItem(9), epicItem(7)});
    // Among epic 9's logs, 1 is in review and 4 is done, and 5 has the terminal KEP-5. Only
    // in-progress 2 starts. Pending 3 is neither started nor left out, and 6 belongs to epic 8.
    auto batch = LogListing::epicBatch(9, board, {"KEP-5"}, runsOf({{1, runAt(Stage::reviewing)}}));
    EXPECT_EQ(numbers(batch.start), (std::vector<std::int64_t>{2}));
    ASSERT_EQ(batch.leftOut.size(), 3u);
    // Each left-out entry carries the log and the reason it can't start.
    EXPECT_EQ(batch.leftOut[0], (LogListing::EpicBatch::LeftOut{log(1, Status::backlog, 9),
                                                                Unselectable::inTollgrave(Stage::reviewing)}));
    EXPECT_EQ(batch.leftOut[1].why, Unselectable::of(Kind::finished));
    EXPECT_EQ(batch.leftOut[2].why, Unselectable::of(Kind::hasTerminal));

    // When every log is done, all of them are left out as finished.
    auto allDone = boardOf({log(1, Status::done, 9), log(2, Status::done, 9), epicItem(9)});
    batch = LogListing::epicBatch(9, allDone, {}, runsOf({}));
    EXPECT_TRUE(batch.start.empty());
    ASSERT_EQ(batch.leftOut.size(), 2u);
    for (const auto& left : batch.leftOut) EXPECT_EQ(left.why, Unselectable::of(Kind::finished));
    // An epic with no logs gives an empty batch.
    EXPECT_EQ(LogListing::epicBatch(7, board, {}, runsOf({})), LogListing::EpicBatch{});
}

// Fixture logs carry the id id-N, so this builds the expected selection ids from numbers.
std::vector<std::string> idsOf(std::initializer_list<std::int64_t> numbers) {
    std::vector<std::string> out;
    for (auto number : numbers) out.push_back("id-" + std::to_string(number));
    return out;
}

TEST(LogSelection, ExtendTicksTheRangeFromTheAnchor) {
    std::vector<Pennoak::Item> shown = {log(0), log(1),          log(2), log(3, Status::done),
                                        pending(4), log(5),      log(6), log(7)};
    auto runs = runsOf({});
    LogSelection selection;
    // Ticks keep the order they were made in.
    selection.toggle(shown[7], {}, runs);
    selection.toggle(shown[5], {}, runs);  // the anchor at 5
    // The range runs from the anchor at 5 down to 2 through the shown list.
    selection.extend(shown[2], shown, {}, runs);
    // 2 appended, 3 done and 4 pending skipped, 5 already ticked.
    EXPECT_EQ(selection.ids(), idsOf({7, 5, 2}));
    // The anchor moved to 2: extending to 0 adds 0 and 1 in list order.
    selection.extend(shown[0], shown, {}, runs);
    EXPECT_EQ(selection.ids(), idsOf({7, 5, 2, 0, 1}));

    // The anchor filtered away: only the target toggles, and only on.
    std::vector<Pennoak::Item> filtered = {log(1), log(6)};
    // After the last range the anchor sits at 0, which this list doesn't show, so only 6 is ticked
    // on.
    selection.extend(shown[6], filtered, {}, runs);
    EXPECT_EQ(selection.ids(), idsOf({7, 5, 2, 0, 1, 6}));
    auto before = selection;
    selection.extend(shown[1], std::vector<Pennoak::Item>{log(1)}, {}, runs);  // the anchor (6) is not shown
    // Target 1 was already ticked and stays ticked, since this path only ticks on.
    EXPECT_EQ(selection, before);

    // Extending to a target that may not be ticked moves the anchor all the same.
    LogSelection fresh;
    fresh.toggle(shown[0], {}, runs);
    // The range ends at the done log 3, which is skipped while 1 and 2 are ticked.
    fresh.extend(shown[3], shown, {}, runs);
    EXPECT_EQ(fresh.ids(), idsOf({0, 1, 2}));
    fresh.extend(shown[5], shown, {}, runs);  // from the done log at 3
    EXPECT_EQ(fresh.ids(), idsOf({0, 1, 2, 5}));
}

TEST(LogSelection, BoardsAndSwitching) {
    auto runs = runsOf({});
    LogSelection selection;
    selection.toggle(log(1), {}, runs);
    selection.toggle(log(2), {}, runs);
    // The selection's board is the slug of the ticked logs.
    EXPECT_EQ(selection.board(), "kep");
    EXPECT_TRUE(selection.isOn());

    // An epic on another board: the old ticks and anchor go, picking is on, nothing ticked.
    auto elsewhere = epicItem(5);
    elsewhere.project.slug = "web";
    selection.toggle(elsewhere, {}, runs);
    EXPECT_EQ(selection.board(), "web");
    EXPECT_TRUE(selection.isOn());
    EXPECT_TRUE(selection.isEmpty());
    auto other = log(6);
    other.project.slug = "web";
    // With no anchor, extending only ticks the target.
    selection.extend(other, {}, {}, runs);  // no anchor was left behind
    EXPECT_EQ(selection.ids(), idsOf({6}));

    // Toggling twice unticks; the anchor stays, so a range runs from it.
    selection.toggle(other, {}, runs);
    // Unticking the last tick leaves picking switched on here, unlike untick, which switches it
    // off.
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_FALSE(selection.contains(other));

    LogSelection off;
    // Picking can't be switched on without a board.
    off.setOn(true, std::nullopt);
    EXPECT_FALSE(off.isOn());
    off.setOn(true, "kep");
    EXPECT_TRUE(off.isOn());
    off.toggle(log(1), {}, runs);
    // Switching on again for the same board keeps the ticks, while another board clears them and
    // keeps picking on.
    off.setOn(true, "kep");
    EXPECT_EQ(off.ids(), idsOf({1}));
    off.setOn(true, "web");
    EXPECT_TRUE(off.isEmpty());
    EXPECT_TRUE(off.isOn());
    off.toggle(log(1), {}, runs);
    // Switching off clears the ticks.
    off.setOn(false, "kep");
    EXPECT_TRUE(off.isEmpty());
    EXPECT_FALSE(off.isOn());

    // Unticking everything switches picking off; the board stays.
    LogSelection ticks;
    ticks.toggle(log(1), {}, runs);
    ticks.toggle(log(2), {}, runs);
    // Unticking logs that aren't ticked changes nothing.
    ticks.untick({log(9)});
    EXPECT_EQ(ticks.ids(), idsOf({1, 2}));
    ticks.untick({log(2), log(1)});
    EXPECT_FALSE(ticks.isOn());
    EXPECT_EQ(ticks.board(), "kep");
    ticks.setOn(true, "kep");
    // An untick that leaves nothing ticked switches picking off, even when nothing was ticked
    // before.
    ticks.untick({});
    EXPECT_FALSE(ticks.isOn());
    ticks.toggle(log(3), {}, runs);
    // clear empties the ticks and switches off but keeps the board.
    ticks.clear();
    EXPECT_FALSE(ticks.isOn());
    EXPECT_TRUE(ticks.isEmpty());
    EXPECT_EQ(ticks.board(), "kep");
}

TEST(LogSelection, PickedInStartOrder) {
    auto board = boardOf({log(1), log(2, Status::inProgress), log(3, Status::stuck), log(4)});
    auto runs = runsOf({});
    LogSelection selection;
    for (auto number : {4, 1, 3, 2}) selection.toggle(log(number), {}, runs);
    // picked returns the ticked logs in build order: in progress, then stuck, then backlog by
    // board position.
    EXPECT_EQ(numbers(selection.picked(board, {}, runs)), (std::vector<std::int64_t>{2, 3, 1, 4}));
    // Logs a run took since, or that got a terminal, or left the board, are left out.
    auto later = runsOf({{3, runAt(Stage::building)}});
    // Log 2 has left the board, 3 now has a building run and 4 has the terminal KEP-4, so only 1
    // remains.
    EXPECT_EQ(numbers(selection.picked(boardOf({log(1), log(3, Status::stuck), log(4)}), {"KEP-4"}, later)),
              (std::vector<std::int64_t>{1}));
    auto other = board;
    other.project.slug = "web";
    // Ticks made on kep give nothing for a board with another slug.
    EXPECT_TRUE(selection.picked(other, {}, runs).empty());
    // A log that may not be ticked is never ticked.
    selection.toggle(log(5, Status::done), {}, runs);
    selection.toggle(log(6), {}, runsOf({{6, runAt(Stage::queued)}}));
    selection.toggle(log(7), {"KEP-7"}, runs);
    // Only the four earlier ticks remain: toggle refuses the done log, the log with a queued run
    // and the log with a terminal.
    EXPECT_EQ(selection.ids().size(), 4u);
}

}
