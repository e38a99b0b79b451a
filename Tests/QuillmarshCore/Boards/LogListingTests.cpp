/*
 * Tests for the log list: ordering logs under each sort, sorting them into What's Next sections,
 * grouping epics, filtering and search matching, filter chips and phrases, pick-list counts,
 * empty-list explanations, and saving filter settings. Every board comes from the fixture, so logs
 * differ only in the fields a test sets. Most ordering checks go through the local `ordered`
 * helper. It builds the place map from a board holding the same items in input order, so when two
 * logs tie on every sort key, their input order decides.
 */
#include "QuillmarshCore/Boards/LogListing+Chips.h"

#include "LogListingFixture.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace LogListing {
// GoogleTest looks up `PrintTo` by argument-dependent lookup, so defining it in `LogListing` makes
// failed comparisons of `Choice` vectors print as name and count.
void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.name << ": " << choice.open; }
}

namespace {

using namespace std::chrono_literals;
using LogListingFixture::boardOf;
using LogListingFixture::epicItem;
using LogListingFixture::log;
using LogListingFixture::numbers;
using LogListingFixture::runAt;
using LogListingFixture::t0;
using LogListing::Filter;
using LogListing::Section;
using Pennoak::Priority;
using Pennoak::Status;

// A default filter with only the sort changed, so the other fields don't affect the order being
// checked.
Filter filterOf(LogListing::Sort sort) {
    Filter filter;
    filter.sort = sort;
    return filter;
}

// The place map comes from a board of exactly `items`, so a log's board place is its index in
// `items`: for {5, 3}, log 5 holds place 0 and wins any tie.
std::vector<std::int64_t> ordered(const std::vector<Pennoak::Item>& items, const Filter& filter) {
    return numbers(LogListing::ordered(items, filter, LogListing::places(boardOf(items))));
}

// Logs whose id is not a real one are treated as pending, and the place map never holds them
// because the board below contains only `a` and `b`.
TEST(LogListingOrder, PendingLogsAndBoardPlaces) {
    auto pending = log(9);
    pending.id = "pending-x";
    auto a = log(1), b = log(2);
    // Under board order a pending log missing from the place map comes last; elsewhere first.
    auto places = LogListing::places(boardOf({a, b}));
    EXPECT_EQ(numbers(LogListing::ordered({pending, b, a}, filterOf(LogListing::Sort::boardOrder), places)),
              (std::vector<std::int64_t>{1, 2, 9}));
    for (auto sort : {LogListing::Sort::whatsNext, LogListing::Sort::priority, LogListing::Sort::recentlyUpdated,
                      LogListing::Sort::newest})
        EXPECT_EQ(numbers(LogListing::ordered({b, a, pending}, filterOf(sort), places)),
                  (std::vector<std::int64_t>{9, 1, 2}));
    // Two logs missing from the map that tie keep their input order.
    EXPECT_EQ(numbers(LogListing::ordered({b, a}, filterOf(LogListing::Sort::boardOrder), {})),
              (std::vector<std::int64_t>{2, 1}));
}

// The waiting map is keyed by ref and the run map by "slug#number". Newly assigned entries are
// keyed by number.
TEST(LogListingOrder, WhatsNextSectionsAndReasons) {
    auto filter = filterOf(LogListing::Sort::whatsNext);
    filter.me = "me";
    auto stuckWaiting = log(1, Status::stuck), stuck = log(2, Status::stuck);
    auto waitsEarly = log(3), waitsLate = log(4);
    filter.waiting = {{"KEP-1", t0}, {"KEP-3", t0 - 1h}, {"KEP-4", t0 + 1h}};
    // Both logs are stuck, but only KEP-1 has a waiting entry, and that puts it ahead of log 2.
    EXPECT_EQ(ordered({stuck, stuckWaiting}, filter), (std::vector<std::int64_t>{1, 2}));
    // Both logs wait, and the later waiting time comes first: t0+1h (log 4) beats t0-1h (log 3).
    EXPECT_EQ(ordered({waitsEarly, waitsLate}, filter), (std::vector<std::int64_t>{4, 3}));
    // Two for the run stage have no dates: board place decides.
    filter.runs = LogRuns(
        true, {{"kep#5", runAt(LogRun::Stage::readyForReview)}, {"kep#6", runAt(LogRun::Stage::mergeFailed)}}, {});
    EXPECT_EQ(ordered({log(5), log(6)}, filter), (std::vector<std::int64_t>{5, 6}));
    // Newly assigned: the later assignment first; without an entry there is no such reason.
    filter.assignments.newlyAssigned = {{7, t0}, {8, t0 + 1min}};
    EXPECT_EQ(ordered({log(7), log(8)}, filter), (std::vector<std::int64_t>{8, 7}));
    // Log 10 has no waiting, run or assignment entry and is backlog, so it gets no needs-you place
    // at all.
    EXPECT_EQ(LogListing::needsYouPlace(log(10), filter), std::nullopt);

    auto mine = log(11, Status::inProgress);
    mine.assignees = {Pennoak::Person::make("me", "Me")};
    EXPECT_EQ(LogListing::section(mine, filter), Section::yours);
    auto nobody = filter;
    nobody.me.reset();
    EXPECT_EQ(LogListing::section(mine, nobody), Section::inProgress);
    auto backlogMine = mine;
    backlogMine.status = Status::backlog;
    EXPECT_EQ(LogListing::section(backlogMine, filter), Section::nextUp);
    // Done logs have no What's Next section and are left out of the grouped list below.
    EXPECT_EQ(LogListing::section(log(12, Status::done), filter), std::nullopt);

    // Log 2 is stuck without a waiting entry, yet the stuck status alone puts it in Needs you. Log
    // 14 is done and vanishes, which leaves three groups.
    auto groups = LogListing::whatsNext({stuck, mine, log(13), log(14, Status::done)}, filter);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].section, Section::needsYou);
    EXPECT_EQ(groups[0].status, Status::stuck);
    EXPECT_EQ(groups[1].title(), "Yours in progress");
    EXPECT_EQ(groups[2].id(), "nextUp");
    EXPECT_EQ(numbers(groups[2].items), (std::vector<std::int64_t>{13}));
}

TEST(LogListingOrder, PriorityAndDates) {
    auto filter = filterOf(LogListing::Sort::priority);
    auto urgentNew = log(1, Status::backlog, Priority::urgent);
    urgentNew.createdAt = t0 + 24h;
    auto high = log(2, Status::backlog, Priority::high);
    // Priority beats dates: the urgent log filed a day later still comes before the high one.
    EXPECT_EQ(ordered({high, urgentNew}, filter), (std::vector<std::int64_t>{1, 2}));
    auto mediumOld = log(3), unknownOlder = log(4, Status::backlog, Priority::unknown);
    unknownOlder.createdAt = t0 - 1h;
    // Unknown priority ranks with medium, so the earlier filing date (t0-1h) puts log 4 first.
    EXPECT_EQ(ordered({mediumOld, unknownOlder}, filter), (std::vector<std::int64_t>{4, 3}));
    auto unknownSame = log(5, Status::backlog, Priority::unknown);
    // Unknown and medium with the same dates tie completely, so input order, and with it board
    // place, keeps 5 before 3.
    EXPECT_EQ(ordered({unknownSame, mediumOld}, filter), (std::vector<std::int64_t>{5, 3}));  // board place
    auto updated = log(6);
    updated.updatedAt = t0 + 1s;
    // Log 6 was updated one second later and leads. Logs 3 and 5 tie, so they keep their relative
    // input order.
    EXPECT_EQ(ordered({mediumOld, updated, unknownSame}, filterOf(LogListing::Sort::recentlyUpdated)),
              (std::vector<std::int64_t>{6, 3, 5}));
}

// Shuffled input must give the same order: the keys and board places leave no tie, so any
// inconsistency in the comparison shows as a different result.
TEST(LogListingOrder, RandomBoardsOrderTheSameWhateverTheInputOrder) {
    // A fixed seed makes every round repeatable, so a failure can be reproduced.
    std::mt19937 random(39);
    for (int round = 0; round < 60; ++round) {
        std::vector<Pennoak::Item> items;
        for (int n = 1; n <= 25; ++n) {
            // Casting 0–4 picks the enumerators with those underlying values, so statuses and
            // priorities repeat often across 25 logs.
            auto item = log(n, static_cast<Status>(random() % 5), static_cast<Priority>(random() % 5));
            // Only four distinct hours are used, which forces many date ties that the board place
            // must break.
            item.createdAt = t0 + std::chrono::hours(random() % 4);
            item.updatedAt = t0 + std::chrono::hours(random() % 4);
            // About one log in five becomes pending and so is missing from the place map.
            if (random() % 5 == 0) item.id = "pending-" + std::to_string(n);
            if (random() % 3 == 0) item.assignees = {Pennoak::Person::make("me", "Me")};
            items.push_back(item);
        }
        for (auto sort : {LogListing::Sort::whatsNext, LogListing::Sort::priority, LogListing::Sort::recentlyUpdated,
                          LogListing::Sort::newest, LogListing::Sort::boardOrder}) {
            auto filter = filterOf(sort);
            filter.me = "me";
            // KEP-3 and KEP-4 wait since the same moment, a tie the comparison has to break the
            // same way every time.
            filter.waiting = {{"KEP-3", t0}, {"KEP-4", t0}, {"KEP-9", t0 + 1h}};
            filter.assignments.newlyAssigned = {{5, t0}, {6, t0 + 1h}};
            // Places come from the unshuffled items, so shuffling changes only the input order and
            // never the tie-breaking places.
            auto places = LogListing::places(boardOf(items));
            auto expected = numbers(LogListing::ordered(items, filter, places));
            auto shuffled = items;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            EXPECT_EQ(numbers(LogListing::ordered(shuffled, filter, places)), expected);
        }
    }
}

TEST(LogListingEpics, SectionsGroupsAndOrder) {
    // Epic 100's only open child is stuck, and its other child is done.
    auto onlyStuckChild = epicItem(100);
    auto stuckChild = log(1, Status::stuck);
    stuckChild.epic = 100;
    auto doneChild = log(2, Status::done);
    doneChild.epic = 100;
    auto backlogEpic = epicItem(200);
    auto working = log(3, Status::inProgress);
    working.epic = 200;
    auto quiet = epicItem(300);
    auto finished = epicItem(400, Status::done);
    auto board = boardOf({onlyStuckChild, stuckChild, doneChild, backlogEpic, working, quiet, finished});
    auto filter = filterOf(LogListing::Sort::whatsNext);
    // The section of an epic is taken from its children on the board: a stuck child gives Needs
    // you, and an in-progress child gives In progress even when the epic is backlog.
    EXPECT_EQ(LogListing::section(onlyStuckChild, board, filter), Section::needsYou);
    EXPECT_EQ(LogListing::section(backlogEpic, board, filter), Section::inProgress);
    // An epic with no children stays in Next up. A done epic gets no section.
    EXPECT_EQ(LogListing::section(quiet, board, filter), Section::nextUp);
    EXPECT_EQ(LogListing::section(finished, board, filter), std::nullopt);
    // Under What's Next, the done epic is still ordered, and it comes last.
    EXPECT_EQ(numbers(LogListing::orderedEpics({finished, quiet, backlogEpic, onlyStuckChild}, board, filter)),
              (std::vector<std::int64_t>{100, 200, 300, 400}));
    // Groups leave the done epic out entirely. Needs you comes first and holds only epic 100.
    auto groups = LogListing::epicGroups(board, filter);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(numbers(groups[0].items), (std::vector<std::int64_t>{100}));
    for (const auto& group : groups) EXPECT_EQ(std::count(group.items.begin(), group.items.end(), finished), 0);
    // Any sort other than What's Next gives one "open" group under backlog status with the three
    // open epics.
    auto flat = LogListing::epicGroups(board, filterOf(LogListing::Sort::newest));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].section, Section::open);
    EXPECT_EQ(flat[0].status, Status::backlog);
    EXPECT_EQ(flat[0].items.size(), 3u);
    // Board order: in progress, stuck, backlog, unknown, done; then by number.
    auto order = LogListing::orderedEpics({epicItem(5, Status::done), epicItem(4, Status::unknown), epicItem(3),
                                           epicItem(2, Status::stuck), epicItem(1, Status::inProgress)},
                                          board, filterOf(LogListing::Sort::boardOrder));
    EXPECT_EQ(numbers(order), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // Only an epic is stuck: nothing needs the person.
    EXPECT_EQ(LogListing::needsYouCount(boardOf({epicItem(9, Status::stuck), log(8)}), {}, LogRuns(false)), 0);
    // With KEP-3 waiting, the stuck child (log 1) and the waiting log 3 make two. The stuck epic
    // 100 itself adds nothing.
    EXPECT_EQ(LogListing::needsYouCount(board, {{"KEP-3", t0}}, LogRuns(false)), 2);
}

TEST(LogListingList, GroupsBySortAndDoneOnlyWhileSearching) {
    auto board =
        boardOf({log(1, Status::inProgress), log(2, Status::done), log(3, Status::stuck), log(4), epicItem(5)});
    // Collects group ids so the test can check which groups appear and in what order.
    auto groupIds = [&](const Filter& filter) {
        std::vector<std::string> ids;
        for (const auto& group : LogListing::logs(board, filter)) ids.push_back(group.id());
        return ids;
    };
    auto filter = filterOf(LogListing::Sort::whatsNext);
    // The done log 2 is hidden while there is no search text.
    EXPECT_EQ(groupIds(filter), (std::vector<std::string>{"needsYou", "inProgress", "nextUp"}));
    filter.query = "log";
    // "log" matches every title ("Log n"), and a non-empty query is what adds the done group at
    // the end.
    EXPECT_EQ(groupIds(filter), (std::vector<std::string>{"needsYou", "inProgress", "nextUp", "done"}));
    // Board order groups by status id in board column order and still omits done.
    EXPECT_EQ(groupIds(filterOf(LogListing::Sort::boardOrder)),
              (std::vector<std::string>{"in_progress", "stuck", "backlog"}));
    EXPECT_EQ(groupIds(filterOf(LogListing::Sort::newest)), (std::vector<std::string>{"open"}));
    // A board with only done logs lists nothing under a non-search sort.
    EXPECT_TRUE(LogListing::logs(boardOf({log(2, Status::done)}), filterOf(LogListing::Sort::newest)).empty());
}

TEST(LogListingFilter, FittingAndMatching) {
    auto mine = log(1, Status::inProgress, Priority::unknown);
    mine.assignees = {Pennoak::Person::make("me", "Ann Lee")};
    mine.title = "Fix login";
    mine.labels = {"ui"};
    auto low = log(2, Status::backlog, Priority::low);
    auto board = boardOf({mine, low});
    Filter filter;
    filter.me = "me";
    filter.who = {LogListing::Who::Kind::member, "me"};
    EXPECT_EQ(filter.on(board).who.kind, LogListing::Who::Kind::mine);
    filter.who = {LogListing::Who::Kind::member, "stranger"};
    EXPECT_EQ(filter.on(board).who.kind, LogListing::Who::Kind::anyone);
    filter.who = {LogListing::Who::Kind::assignedRecently, {}};
    EXPECT_EQ(filter.on(board).who.kind, LogListing::Who::Kind::anyone);  // tracking not offered
    filter = Filter{};
    // The query is trimmed and compared without regard to case, so "  FIX  " matches "Fix login".
    filter.query = "  FIX  ";
    EXPECT_TRUE(filter.matches(mine));
    EXPECT_FALSE(filter.matches(low));
    // Text that is only whitespace trims to empty and matches every log.
    filter.query = "  \t";
    EXPECT_TRUE(filter.matches(low));
    // Refs and labels are searched as well as titles, without regard to case.
    filter.query = "kep-2";
    EXPECT_TRUE(filter.matches(low));
    filter.query = "UI";
    EXPECT_TRUE(filter.matches(mine));
    auto accented = log(3);
    accented.title = "Caf\u00E9 menu";
    filter.query = "cafe\u0301";
    // A precomposed é in the title matches the query written as "e" plus a combining accent, so
    // both sides are compared after Unicode normalisation.
    EXPECT_TRUE(filter.matches(accented));
    filter.query = "caf";
    EXPECT_TRUE(filter.matches(accented));
    accented.title = "Cafe\u0301";
    filter.query = "cafe";
    EXPECT_FALSE(filter.matches(accented));  // "e" with its accent is another character
    filter = Filter{};
    filter.priority = Priority::medium;
    // Mine has unknown priority and passes a medium threshold, so unknown counts as medium. Low
    // falls below the threshold.
    EXPECT_TRUE(filter.matches(mine));
    EXPECT_FALSE(filter.matches(low));
    filter.priority = Priority::high;
    // A high threshold rejects mine because its unknown priority counts as medium.
    EXPECT_FALSE(filter.matches(mine));
    filter.priority = Priority::low;
    // A low threshold is cleared when the filter is fitted to the board.
    EXPECT_EQ(filter.on(board).priority, std::nullopt);
    // A pending log matches every filter.
    auto pending = log(4);
    pending.id = "pending-4";
    filter.epic = 77;
    filter.who = {LogListing::Who::Kind::member, "someone"};
    // Even with an epic and an absent member chosen, the pending log passes.
    EXPECT_TRUE(filter.matches(pending));
    // Runs: ready is part of in Tollgrave; not started is the rest.
    using LogListing::RunNarrow;
    EXPECT_FALSE(LogListing::matches(RunNarrow::ready, runAt(LogRun::Stage::approved)));
    EXPECT_TRUE(LogListing::matches(RunNarrow::inTollgrave, runAt(LogRun::Stage::approved)));
    EXPECT_TRUE(LogListing::matches(RunNarrow::notStarted, runAt(LogRun::Stage::stopped)));
    // A log with no run status counts as not started.
    EXPECT_TRUE(LogListing::matches(RunNarrow::notStarted, std::nullopt));
    // `next` cycles through the run narrowings, and after not started it comes back to any.
    EXPECT_EQ(LogListing::next(RunNarrow::notStarted), RunNarrow::any);
    EXPECT_EQ(fromRawValue<RunNarrow>("inTollgrave"), RunNarrow::inTollgrave);
    // Raw values are matched with case: "Ready" is not a known value.
    EXPECT_EQ(fromRawValue<RunNarrow>("Ready"), std::nullopt);
    filter = Filter{};
    filter.run = RunNarrow::ready;
    EXPECT_EQ(filter.on(board).run, RunNarrow::any);  // runs not offered
}

TEST(LogListingFilter, AgesSplitAtExactlyAWeek) {
    using LogListing::Age;
    auto now = t0;
    // Exactly 604,800 seconds (seven days) still counts as newer than a week. One second more
    // makes a log older than a week but not older than a month.
    EXPECT_TRUE(LogListing::matches(Age::newerThanWeek, now - 604'800s, now));
    EXPECT_FALSE(LogListing::matches(Age::olderThanWeek, now - 604'800s, now));
    EXPECT_TRUE(LogListing::matches(Age::olderThanWeek, now - 604'801s, now));
    EXPECT_FALSE(LogListing::matches(Age::olderThanMonth, now - 604'801s, now));
    // Without a clock the band is judged against the system's; with one, against its time only.
    auto filed = log(1);
    // The log was filed eight days before the system time, so the default clock puts it outside
    // newer-than-a-week.
    filed.createdAt = Iso8601::now() - 8 * 24h;
    Filter filter;
    filter.age = Age::newerThanWeek;
    EXPECT_FALSE(filter.matches(filed));
    // The injected clock reads one hour after filing, and the same log now fits.
    filter.clock.now = [at = filed.createdAt + 1h] { return at; };
    EXPECT_TRUE(filter.matches(filed));
    EXPECT_EQ(LogListing::chip(Age::olderThanMonth), "Older than 1m");
    EXPECT_EQ(LogListing::phrase(Age::newerThanWeek), "newer than a week");
}

TEST(LogListingChips, ChipsPhrasesAndCounts) {
    auto a = log(1);
    a.labels = {"b-label", "a-label"};
    a.assignees = {Pennoak::Person::make("p2", "Bo Ek")};
    a.createdBy = "Cy Dee";
    auto board = boardOf({a});
    Filter filter;
    filter.priority = Priority::low;
    // A low priority adds no chip, phrase or count, in line with `on` clearing it.
    EXPECT_TRUE(filter.chips(board).empty());
    EXPECT_TRUE(filter.phrases(board).empty());
    EXPECT_EQ(filter.chipCount(), 0);
    filter = Filter{};
    filter.who = {LogListing::Who::Kind::mine, {}};
    // Choosing `mine` without a `me` adds no chip.
    EXPECT_TRUE(filter.chips(board).empty());
    EXPECT_EQ(filter.chipCount(), 0);
    filter = Filter{};
    filter.labels = {"b-label", "a-label", "gone"};
    // "gone" is not on the board and gets no chip. The other labels come back sorted, and each
    // chip's id is prefixed with "label:".
    auto chips = filter.chips(board);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].title, "a-label");
    EXPECT_EQ(chips[1].id(), "label:b-label");
    EXPECT_EQ(filter.phrases(board), (std::vector<std::string>{"labelled a-label or b-label"}));
    filter = Filter{};
    filter.who = {LogListing::Who::Kind::member, "p2"};
    filter.priority = Priority::high;
    filter.creator = "Cy Dee";
    filter.age = LogListing::Age::olderThanWeek;
    std::vector<std::string> titles;
    for (const auto& chip : filter.chips(board)) titles.push_back(chip.title);
    // Chip order is who, priority, age, creator. Person chips use the first word of the name, and
    // the priority chip is marked with "+", as in "High+".
    EXPECT_EQ(titles, (std::vector<std::string>{"Bo's", "High+", "Older than 1w", "By Cy"}));
    EXPECT_EQ(filter.phrases(board), (std::vector<std::string>{"assigned to Bo Ek", "high or urgent",
                                                               "older than a week", "filed by Cy Dee"}));
    // Removing a chip clears only the field of that chip kind.
    EXPECT_EQ(filter.removing({LogListing::Chip::Kind::Case::priority, {}}).priority, std::nullopt);
    EXPECT_EQ(filter.withoutChips().chipCount(), 0);
    EXPECT_TRUE(filter.isActive());
    EXPECT_FALSE(filter.cleared().isActive());
    // With true the last item is joined with "or" and no serial comma. With false it is joined
    // with "and", with a serial comma when there are three or more.
    EXPECT_EQ(Filter::list({"a", "b", "c"}, true), "a, b or c");
    EXPECT_EQ(Filter::list({"a", "b", "c"}, false), "a, b, and c");
    EXPECT_EQ(Filter::list({"a", "b"}, false), "a and b");
    EXPECT_EQ(Filter::list({"a"}, true), "a");
    EXPECT_EQ(Filter::list({}, true), "");
}

TEST(LogListingChips, MenusAndEmptyLists) {
    auto a = log(1), b = log(2), c = log(3), d = log(4), done = log(5, Status::done);
    a.labels = {"x"};
    b.labels = {"x", "y"};
    done.labels = {"only-done"};
    a.createdBy = "Zed";
    b.createdBy = "Zed";
    c.createdBy = "Amy";
    auto board = boardOf({a, b, c, d, done});
    Filter filter;
    filter.labels = {"y"};
    filter.myName = "Amy";
    board.labels.push_back({"z"});
    filter.labels.insert("z");
    // Counts come from open logs only, so "only-done" is absent. Chosen labels do not narrow these
    // counts (x keeps 2), and "z" is listed from the board's labels even with no logs.
    auto labels = LogListing::labelChoices(board, filter);
    EXPECT_EQ(labels, (std::vector<LogListing::Choice>{{"x", 2}, {"y", 1}, {"z", 0}}));
    auto filers = LogListing::creatorChoices(board, filter);
    // The chosen labels still narrow the filer counts; the person's own name heads the menu anyway.
    EXPECT_EQ(filers, (std::vector<LogListing::Choice>{{"Amy", 0}, {"Zed", 1}}));

    Filter hiding;
    hiding.me = "me";
    hiding.who = {LogListing::Who::Kind::mine, {}};
    hiding.priority = Priority::urgent;
    // Four logs are open (the done one is not counted). Two active filters hide all of them, and
    // the message names both.
    auto why = LogListing::emptiness(board, hiding);
    ASSERT_TRUE(why);
    using LogListing::Emptiness;
    EXPECT_EQ(*why,
              (Emptiness{Emptiness::Hidden{"Nothing open is yours and urgent", "2 filters are hiding 4 open logs."}}));
    Filter search;
    search.query = "  Nope\t";
    // The message quotes the trimmed query, "Nope".
    EXPECT_EQ(LogListing::emptiness(board, search), Emptiness{Emptiness::NoMatch{"Nope"}});
    // Chips that hide nothing: the search is still what found nothing.
    search.who = {LogListing::Who::Kind::unclaimed, {}};
    EXPECT_EQ(LogListing::emptiness(boardOf({done}), search), Emptiness{Emptiness::NoMatch{"Nope"}});
    // An empty board with no filters reports that nothing is open, while a board with open logs
    // and no filters needs no explanation.
    EXPECT_EQ(LogListing::emptiness(boardOf({}), Filter{}), Emptiness{Emptiness::NothingOpen{}});
    EXPECT_EQ(LogListing::emptiness(board, Filter{}), std::nullopt);
}

TEST(LogListingFilter, KeptSettingsRoundTrip) {
    // Fields in order: who, epic, sort, creator, labels (with a duplicate), priority, age.
    LogListing::Stored kept{{LogListing::Who::Kind::member, "p1"},
                            7,
                            LogListing::Sort::priority,
                            "Ann",
                            {"ui", "api", "ui"},
                            Priority::high,
                            LogListing::Age::olderThanMonth};
    // The arguments after the stored settings are `me`, the person's name and the raw search text.
    // The text is kept untrimmed.
    auto filter = Filter::fromStored(kept, "me", "Ann Lee", "  fix ");
    // The duplicate "ui" collapses once the labels become a set.
    EXPECT_EQ(filter.labels, (std::set<std::string>{"api", "ui"}));
    EXPECT_EQ(filter.me, "me");
    EXPECT_EQ(filter.myName, "Ann Lee");
    EXPECT_EQ(filter.query, "  fix ");
    EXPECT_EQ(filter.epic, 7);
    EXPECT_EQ(filter.run, LogListing::RunNarrow::any);
    // Runs are not offered after loading, so any run narrowing is lost.
    EXPECT_FALSE(filter.runs.offered);
    // Stored labels come out in ascending order, once each; storing again changes nothing.
    auto stored = filter.stored();
    EXPECT_EQ(stored.labels, (std::vector<std::string>{"api", "ui"}));
    EXPECT_EQ(Filter::fromStored(stored, std::nullopt, std::nullopt, "").stored(), stored);
    // The search text and the run narrowing are not kept.
    filter.run = LogListing::RunNarrow::ready;
    auto back = Filter::fromStored(filter.stored(), "me", "Ann Lee", "other");
    EXPECT_EQ(back.run, LogListing::RunNarrow::any);
    EXPECT_EQ(back.query, "other");
    // Converting stored settings to JSON and back gives equal settings.
    EXPECT_EQ(LogListing::Stored::fromJson(stored.toJson()), stored);
}

}
