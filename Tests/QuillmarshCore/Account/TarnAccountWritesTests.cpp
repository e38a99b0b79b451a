/*
 * Tests the optimistic writes of a signed-in TarnAccount: changing a log's status or epic, adding
 * tasks and notes, and filing a new log. A write changes the loaded board and detail at once, then
 * sends its request. On success it takes the service's answer; on refusal it restores what it
 * changed, stores the sentence under the board#number key and answers refuse(sentence). A write
 * with nothing to change answers stands, and one with unusable input answers notAttempted. Per-log
 * and per-board counters record writes, and a board read finished while a write is open is not
 * handed out as read. WritesFixture makes three requests, so a first write is the fourth the
 * server sees.
 */
#include "AccountFixture.h"

#include <gtest/gtest.h>

using namespace AccountTesting;
using Pennoak::Status;
using Phase = TarnAccount::Phase;
using Source = SignIn::Source;
using Filing = TarnAccount::Filing;

namespace {

const std::string patchPath = "PATCH /p/api/desktop/boards/web/items/12";
const std::string epicSentence =
    "This pennoak server can't change a log's epic from Quillmarsh yet. Change it in Pennoak.";

// Only the last two counts are set, the stuck count and the total; the first three stay 0.
Pennoak::EpicProgress progress(std::int64_t stuck, std::int64_t total) { return {0, 0, 0, stuck, total}; }

// A write's answer names its outcome: `if (co_await account->setStatus(...))` must not compile,
// since a truth value would read "not refused" and so count "nothing to change" as done.
template <class Answer>
concept TestsAsCondition = requires(const Answer& answer) {
    // The requirement is a conditional expression, so it holds for any answer contextually
    // convertible to bool.
    answer ? 1 : 0;
};
template <class Operation>
struct AnswerOf;
// Takes Answer out of a pointer to a non-const member function returning Async::Task<Answer>. The
// primary template is only declared, so a method of any other shape makes its static_assert fail
// to compile.
template <class Owner, class Answer, class... Arguments>
struct AnswerOf<Async::Task<Answer> (Owner::*)(Arguments...)> {
    using type = Answer;
};
static_assert(TestsAsCondition<Refusable<TarnAccount::Change>>);  // a Refusable has one, and the concept sees it
// No write's answer, nor Change itself, may convert to bool.
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnAccount::setTask)>::type>);
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnAccount::addTask)>::type>);
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnAccount::addNote)>::type>);
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnAccount::setStatus)>::type>);
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnAccount::setEpic)>::type>);
static_assert(!TestsAsCondition<TarnAccount::Change>);

// Signed in, with the web board holding log 12 (stuck, in epic 3) and the epics 3 and 7 loaded.
struct WritesFixture : AccountFixture {
    // The third argument is the sort order and the fifth the epic: log 12 is stuck with sort order
    // 2, in epic 3.
    Pennoak::Item log = makeItem(12, Status::stuck, 2, "log", 3);
    // Epic 3 counts one stuck item, log 12, among four in total; epic 7 counts none.
    Pennoak::Item epic3 = makeItem(3, Status::inProgress, 1, "epic", std::nullopt, progress(1, 4));
    Pennoak::Item epic7 = makeItem(7, Status::inProgress, 2, "epic", std::nullopt, progress(0, 0));

    WritesFixture() {
        signIn("tok", Source::borrowed);
        route("GET /p/api/desktop/boards/web", json(makeBoard({log, epic3, epic7}).toJson()));
        // Each load is finished so the fixture ends idle, with the board under "web" and the
        // detail under "web#12".
        finish(account->refreshBoard("web"));
        route("GET /p/api/desktop/boards/web/items/12", json(makeDetail(log).toJson()));
        finish(account->loadDetail("web", 12));
    }

    const Pennoak::Board& board() const { return account->boards().at("web"); }
    // Searches every column, since a status write moves the log to another column.
    const Pennoak::Item* find(std::int64_t number) const {
        for (const auto& column : board().columns)
            for (const auto& item : column.items)
                if (item.number == number) return &item;
        return nullptr;
    }
    Pennoak::EpicProgress progressOf(std::int64_t number) const { return *find(number)->progress; }
};

TEST(TarnAccountWrites, ARefusalRestoresTheBoardAndTheDetailAndStoresTheSentence) {
    WritesFixture f;
    auto boardBefore = f.board();
    auto detailBefore = f.account->details().at("web#12");
    f.route(patchPath, Reply{422, R"({"error":"Stuck logs can't be closed."})"});
    // Read before the write: each write, refused or not, raises both counters by 2, while a write
    // with nothing to change raises neither.
    auto logWrites = f.account->logWrites("web#12");
    auto boardWrites = f.account->boardWrites("web");
    EXPECT_EQ(f.finish(f.account->setStatus(f.log, Status::done)), refuse("Stuck logs can't be closed."));
    EXPECT_EQ(f.board(), boardBefore);
    EXPECT_EQ(f.account->details().at("web#12"), detailBefore);
    EXPECT_EQ(f.account->refusals().at("web#12"), "Stuck logs can't be closed.");
    EXPECT_EQ(f.account->logWrites("web#12"), logWrites + 2);
    EXPECT_EQ(f.account->boardWrites("web"), boardWrites + 2);
    EXPECT_EQ(f.account->boardWritesOpen("web"), 0);
    // The body carries only the changed field.
    EXPECT_EQ(Json::parse(f.requestsTo(patchPath).at(0).body), Json::parse(R"({"status":"done"})"));

    // A success replaces the local change with the service's answer and clears the refusal.
    auto done = f.log;
    done.status = Status::done;
    // The service's sort order 0.5 replaces the local one, and the done log lands in column 2, the
    // done column.
    done.sortOrder = 0.5;
    f.route(patchPath, json(done.toJson()));
    EXPECT_EQ(f.finish(f.account->setStatus(f.log, Status::done)), stands);
    EXPECT_EQ(f.account->logWrites("web#12"), logWrites + 4);
    EXPECT_FALSE(f.account->refusals().count("web#12"));
    EXPECT_EQ(f.board().columns[2].items.at(0), done);
    EXPECT_EQ(f.account->details().at("web#12").item, done);
    EXPECT_EQ(f.finish(f.account->setStatus(done, Status::done)), stands);  // already there: nothing happens
    EXPECT_EQ(f.account->logWrites("web#12"), logWrites + 4);
}

TEST(TarnAccountWrites, MovingALogStampsDoneAndSortsItsNewColumnStably) {
    WritesFixture f;
    // Both new logs share sort order 2 with log 12, so their order within the column rests on the
    // sort being stable.
    auto other = makeItem(20, Status::backlog, 2);
    auto same = makeItem(21, Status::backlog, 2);
    f.route("GET /p/api/desktop/boards/web", json(makeBoard({f.log, f.epic3, f.epic7, other, same}).toJson()));
    f.finish(f.account->refreshBoard("web"));
    f.route(patchPath, held(Reply{500, "{}"}));
    auto moving = f.account->setStatus(f.log, Status::backlog);
    // The patch is the fifth request, after the fixture's three and this board read.
    ASSERT_TRUE(f.server.waitForRequests(5));
    auto column = f.board().columns[0].items;  // the optimistic state, while the service is asked
    ASSERT_EQ(column.size(), 3u);
    EXPECT_EQ(column[0].number, 20);
    EXPECT_EQ(column[1].number, 21);
    EXPECT_EQ(column[2].number, 12);  // equal sort orders keep their order; the moved log comes last
    // A move to backlog stamps no done time; a move into done does, as the second half shows.
    EXPECT_FALSE(column[2].doneAt);
    EXPECT_FALSE(f.account->boardAsRead("web"));  // a write is open
    // A read that begins and ends inside the open write is stored, yet not handed out as read.
    f.finish(f.account->refreshBoard("web"));
    EXPECT_EQ(f.board().columns[0].items.size(), 2u);
    // The read's answer, which still has log 12 in stuck, replaces the optimistic column, leaving
    // logs 20 and 21.
    EXPECT_FALSE(f.account->boardAsRead("web"));
    f.server.release();
    // Once the refused write closes, the stored read is handed out as read.
    EXPECT_TRUE(f.finish(moving).refusal());
    EXPECT_TRUE(f.account->boardAsRead("web"));

    f.route(patchPath, held(Reply{500, "{}"}));
    auto closing = f.account->setStatus(f.log, Status::done);
    // Seventh request: five before, the board read, then this patch.
    ASSERT_TRUE(f.server.waitForRequests(7));
    // Moving into done stamps doneAt locally before the service answers.
    EXPECT_TRUE(f.find(12)->doneAt);
    f.server.release();
    f.finish(closing);
}

TEST(TarnAccountWrites, AnEpicChangeMovesTheCountsAndARefusalPutsBackExactlyWhatItChanged) {
    WritesFixture f;
    auto moved = f.log;
    moved.epic = 7;
    f.route(patchPath, held(json(f.log.toJson())));  // the server ignores the change
    auto changing = f.account->setEpic(f.log, 7);
    ASSERT_TRUE(f.server.waitForRequests(4));
    // Because log 12 is stuck, leaving epic 3 takes one from its stuck count and total, (1,4) to
    // (0,3). Joining epic 7 adds one to each, (0,0) to (1,1).
    EXPECT_EQ(f.progressOf(3), progress(0, 3));
    EXPECT_EQ(f.progressOf(7), progress(1, 1));
    EXPECT_EQ(f.find(12)->epic, 7);
    f.server.release();
    // An answer still naming epic 3 counts as a refusal with epicSentence, and both epics' counts
    // go back to where they were.
    EXPECT_EQ(f.finish(changing), refuse(epicSentence));
    EXPECT_EQ(f.account->refusals().at("web#12"), epicSentence);
    EXPECT_EQ(f.find(12)->epic, 3);
    EXPECT_EQ(f.progressOf(3), progress(1, 4));
    EXPECT_EQ(f.progressOf(7), progress(0, 0));
    EXPECT_EQ(Json::parse(f.requestsTo(patchPath).at(0).body), Json::parse(R"({"epic":7})"));

    // Taking a stuck log out of an epic whose counts are already 0: a refusal leaves them at 0.
    auto inSeven = f.log;
    inSeven.epic = 7;
    f.route(patchPath, Reply{400, R"({"error":"Nothing to update."})"});
    // inSeven is a copy claiming epic 7 while the board still has the log in epic 3. The 400 is
    // answered with epicSentence, not the server's sentence.
    EXPECT_EQ(f.finish(f.account->setEpic(inSeven, std::nullopt)), refuse(epicSentence));
    EXPECT_EQ(f.account->refusals().at("web#12"), epicSentence);
    EXPECT_EQ(f.progressOf(7), progress(0, 0));
    EXPECT_EQ(Json::parse(f.requestsTo(patchPath).at(1).body), Json::parse(R"({"epic":null})"));

    // Epic 3 is itself an epic: the write is refused locally with a sentence naming its ref and
    // sends nothing, so there are still two patches.
    auto epicLog = f.epic3;
    EXPECT_EQ(f.finish(f.account->setEpic(epicLog, std::nullopt)),
              refuse("KEP-3 is an epic, and an epic can't be put in another."));
    EXPECT_EQ(f.account->refusals().at("web#3"), "KEP-3 is an epic, and an epic can't be put in another.");
    EXPECT_EQ(f.finish(f.account->setEpic(f.log, 3)), stands);  // the epic it is in: nothing happens
    EXPECT_EQ(f.requestsTo(patchPath).size(), 2u);

    f.route(patchPath, json(moved.toJson()));
    // A server answer that does take epic 7 stands, and the counts match the optimistic move.
    EXPECT_EQ(f.finish(f.account->setEpic(f.log, 7)), stands);
    EXPECT_EQ(f.progressOf(3), progress(0, 3));
    EXPECT_EQ(f.progressOf(7), progress(1, 1));
}

TEST(TarnAccountWrites, ALateRefusalDoesNotRollBackOverANewerWriteOfTheSameLog) {
    WritesFixture f;
    auto done = f.log;
    done.status = Status::done;
    f.route(patchPath, held(Reply{500, "{}"}));
    auto first = f.account->setStatus(f.log, Status::backlog);
    ASSERT_TRUE(f.server.waitForRequests(4));
    f.route(patchPath, json(done.toJson()));
    auto shownNow = *f.find(12);
    EXPECT_EQ(f.finish(f.account->setStatus(shownNow, Status::done)), stands);
    f.server.release();
    // The first write's refusal would put back stuck, but a newer write of the same log has
    // already settled. Status and detail stay done, and only the refusal sentence is stored.
    EXPECT_TRUE(f.finish(first).refusal());
    EXPECT_EQ(f.find(12)->status, Status::done);  // the newer success stands
    EXPECT_EQ(f.account->details().at("web#12").item.status, Status::done);
    EXPECT_TRUE(f.account->refusals().count("web#12"));
}

TEST(TarnAccountWrites, ALateRefusalStillRollsBackWhatNoLaterWriteTouched) {
    WritesFixture f;
    const std::string tasks = "POST /p/api/desktop/boards/web/items/12/tasks";
    // A refused move of the log, with a task added meanwhile: the log goes back.
    f.route(patchPath, held(Reply{500, "{}"}));
    auto moving = f.account->setStatus(f.log, Status::done);
    ASSERT_TRUE(f.server.waitForRequests(4));
    f.route(tasks, json(Pennoak::Task{"t1", "First", false, std::nullopt}.toJson()));
    EXPECT_EQ(f.finish(f.account->addTask("web", 12, "First")), stands);
    f.server.release();
    EXPECT_TRUE(f.finish(moving).refusal());
    // The task added in the meantime changed the detail's tasks, not the log's status, so the
    // refused move still restores stuck.
    EXPECT_EQ(f.find(12)->status, Status::stuck);

    // A refused task added while another was added: only the refused placeholder goes.
    f.route(tasks, held(Reply{500, "{}"}));
    auto refused = f.account->addTask("web", 12, "Refused");
    ASSERT_TRUE(f.server.waitForRequests(6));
    f.route(tasks, json(Pennoak::Task{"t2", "Second", false, std::nullopt}.toJson()));
    EXPECT_EQ(f.finish(f.account->addTask("web", 12, "Second")), stands);
    f.server.release();
    EXPECT_TRUE(f.finish(refused).refusal());
    std::vector<std::string> titles;
    for (const auto& task : f.account->details().at("web#12").tasks) titles.push_back(task.title);
    // Only the refused write's own pending task is removed; "First" and "Second" keep their order.
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second"}));
}

TEST(TarnAccountWrites, TasksAndNotesStandInForTheServiceAndLeaveNoPlaceholderWhenRefused) {
    WritesFixture f;
    const std::string tasks = "POST /p/api/desktop/boards/web/items/12/tasks";
    const std::string notes = "POST /p/api/desktop/boards/web/items/12/notes";
    auto added = Pennoak::Task{"t9", "Write tests", false, std::nullopt};
    f.route(tasks, json(added.toJson()));
    // Whitespace-only text, a log with no loaded detail (99) and a task not in the detail are all
    // notAttempted. None of them sends a request or stores a refusal.
    EXPECT_EQ(f.finish(f.account->addTask("web", 12, " \n\t ")), notAttempted);
    EXPECT_EQ(f.finish(f.account->addTask("web", 99, "No detail")), notAttempted);
    EXPECT_EQ(f.finish(f.account->addNote("web", 12, " \n ")), notAttempted);
    EXPECT_EQ(f.finish(f.account->setTask("web", 12, added, true)), notAttempted);  // no such task in the detail
    EXPECT_TRUE(f.requestsTo(tasks).empty());
    EXPECT_TRUE(f.account->refusals().empty());
    // The title is trimmed before sending, and the service's task t9 replaces the pending one.
    EXPECT_EQ(f.finish(f.account->addTask("web", 12, "  Write tests\n")), stands);
    EXPECT_EQ(f.account->details().at("web#12").tasks, std::vector<Pennoak::Task>{added});
    EXPECT_EQ(Json::parse(f.requestsTo(tasks).at(0).body)["title"], "Write tests");

    f.route(notes, held(Reply{500, "{}"}));
    auto noting = f.account->addNote("web", 12, "Looks good");
    // Fifth request: the fixture's three, the task, then this held note.
    ASSERT_TRUE(f.server.waitForRequests(5));
    auto pending = f.account->details().at("web#12").notes;
    ASSERT_EQ(pending.size(), 1u);
    // The pending note gets a "pending-" id and the signed-in person's name as its actor.
    EXPECT_TRUE(pending[0].id.starts_with("pending-"));
    EXPECT_EQ(pending[0].actor, "Ada");
    f.server.release();
    auto answer = f.finish(noting);
    ASSERT_TRUE(answer.refusal());
    EXPECT_TRUE(f.account->details().at("web#12").notes.empty());
    // The stored refusal is the same sentence the write answered with.
    EXPECT_EQ(f.account->refusals().at("web#12"), answer.refusal()->sentence);
}

TEST(TarnAccountWrites, SignedOutWritesAreRefusedWithoutAnyChange) {
    AccountFixture f;
    auto log = makeItem(12, Status::backlog);
    // Signed out, a write is refused locally, stores its sentence and leaves the log's write
    // counter at 0.
    EXPECT_EQ(f.finish(f.account->setStatus(log, Status::done)), refuse("Sign in to change this log."));
    EXPECT_EQ(f.account->refusals().at("web#12"), "Sign in to change this log.");
    EXPECT_EQ(f.account->logWrites("web#12"), 0);
    EXPECT_EQ(f.finish(f.account->create("web", "A log", "", Status::backlog, std::nullopt)),
              refuse("Sign in to file a log."));
    // A blank title is refused for its title first, even while signed out.
    EXPECT_EQ(f.finish(f.account->create("web", " \n ", "", Status::backlog, std::nullopt)),
              refuse("A log needs a title."));
    EXPECT_TRUE(f.server.requests().empty());
}

TEST(TarnAccountFiling, APlaceholderStandsAtTheBottomOfItsColumnUntilTheFiledLogReplacesIt) {
    WritesFixture f;
    const std::string createPath = "POST /p/api/desktop/boards/web/items";
    auto filed = makeItem(13, Status::stuck, 3, "log", 7);
    f.route(createPath, held(json(filed.toJson())));
    // The title is trimmed for both the placeholder and the request; the blank description is left
    // out of the body.
    auto filing = f.account->create("web", " New log ", "  ", Status::stuck, 7);
    ASSERT_TRUE(f.server.waitForRequests(4));
    auto column = f.board().columns[3].items;
    ASSERT_EQ(column.size(), 2u);
    EXPECT_TRUE(column[1].id.starts_with("pending-"));
    EXPECT_EQ(column[1].sortOrder, 3);  // one more than the column's greatest (2)
    EXPECT_EQ(column[1].title, "New log");
    EXPECT_FALSE(f.account->boardAsRead("web"));
    f.server.release();
    auto result = f.finish(filing);
    // The service put the log in the asked epic 7, so the Filing carries no outside epic. Epic 7
    // now counts the new stuck log, (0,0) to (1,1).
    EXPECT_EQ(result, Refusable<Filing>(Filing{filed}));
    EXPECT_EQ(f.board().columns[3].items.back(), filed);
    // The filed log replaces the placeholder rather than joining it, so the column still holds
    // two.
    EXPECT_EQ(f.board().columns[3].items.size(), 2u);
    EXPECT_EQ(f.account->details().at("web#13"), Pennoak::ItemDetail::filed(filed, ""));
    EXPECT_EQ(f.progressOf(7), progress(1, 1));
    auto body = Json::parse(f.requestsTo(createPath).at(0).body);
    EXPECT_EQ(body["title"], "New log");
    EXPECT_FALSE(body.contains("description"));

    // A refused filing takes its placeholder off again.
    auto before = f.board();
    f.route(createPath, Reply{422, R"({"error":"Board is archived."})"});
    EXPECT_EQ(f.finish(f.account->create("web", "Another", "", Status::backlog, std::nullopt)),
              refuse("Board is archived."));
    // The refused filing removes its placeholder, leaving the board equal to before.
    EXPECT_EQ(f.board(), before);
}

TEST(TarnAccountFiling, ALogFiledOutsideTheAskedEpicLeavesANoticeUntilItsEpicIsSet) {
    WritesFixture f;
    auto filed = makeItem(14, Status::backlog, 1);
    f.route("POST /p/api/desktop/boards/web/items", json(filed.toJson()));
    // The service files the log with no epic, so the answer names 7 as the epic it stayed outside.
    // A notice keyed by the new log names its ref and the asked epic.
    auto result = f.finish(f.account->create("web", "Lost log", "Why", Status::backlog, 7));
    EXPECT_EQ(result, Refusable<Filing>(Filing{filed, 7}));
    EXPECT_EQ(f.account->notices().at("web#14"),
              "This pennoak server can't put a new log in an epic from Quillmarsh yet. KEP-14 was filed on its own. "
              "Add it to KEP-7 in Pennoak.");
    auto joined = filed;
    joined.epic = 7;
    f.route("PATCH /p/api/desktop/boards/web/items/14", json(joined.toJson()));
    EXPECT_EQ(f.finish(f.account->setEpic(filed, 7)), stands);
    // Setting the epic the filing missed clears that log's notice.
    EXPECT_FALSE(f.account->notices().count("web#14"));
}

TEST(TarnAccountFiling, SampleAccountsFileLocallyAndPlayBackRefusedWrites) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto log = makeItem(41, Status::backlog, 4.5);
    auto sample = TarnAccount::sample(main, {Pennoak::Me::fromJson(Json::parse(meJson("Sam"))),
                                             {{"web", makeBoard({log})}},
                                             {{"web#41", makeDetail(log)}}});
    // This switch makes the sample file new logs outside the asked epic.
    sample->setSampleServerPredatesEpics(true);
    auto filed = sample->create("web", "Sampled", "", Status::backlog, 3).get();  // answers at once
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->outsideEpic, 3);
    // The new log takes the next number after 41, ids and refs built from it, and a sort order one
    // above the column's greatest (4.5 to 5.5).
    EXPECT_EQ(filed->item.number, 42);
    EXPECT_EQ(filed->item.id, "sample-42");
    EXPECT_EQ(filed->item.ref, "KEP-42");
    EXPECT_EQ(filed->item.sortOrder, 5.5);
    // A board the sample holds no data for refuses filing.
    EXPECT_EQ(sample->create("ops", "Nowhere", "", Status::backlog, std::nullopt).get(),
              refuse("This board isn't loaded yet."));

    EXPECT_EQ(sample->addTask("web", 41, "Stays pending").get(), stands);
    // Locally added tasks keep their pending id, since no service answer replaces them.
    EXPECT_TRUE(sample->details().at("web#41").tasks.at(0).id.starts_with("pending-"));
    sample->setSampleRefusesWrites("Not today.");
    auto refusing = sample->setStatus(log, Status::done);
    // Unlike create, a refused write needs the main executor to run before its task is done;
    // runUntil reports whether that happened.
    EXPECT_TRUE(main->runUntil([&] { return refusing.done(); }));
    EXPECT_EQ(refusing.get(), refuse("Not today."));
    EXPECT_EQ(sample->refusals().at("web#41"), "Not today.");
    EXPECT_EQ(sample->boards().at("web").columns[0].items.at(0), log);
}

}
