/*
 * Exercises a TarnAccount's reads against the fixture's loopback server: board refreshes, item
 * details and the activity feed, plus the sample account that answers from memory. Many tests hold
 * a reply with held(), act on the account while the request waits, then release it. The action is
 * a sign-out, a new sign-in or a write. This checks that an answer from an earlier sign-in, or one
 * older than a write, never overwrites newer state. Counts passed to waitForRequests include each
 * sign-in's me request, and finish runs the manual executor until the task is done.
 */
#include "AccountFixture.h"

#include <gtest/gtest.h>

using namespace AccountTesting;
using Pennoak::Status;
using Phase = TarnAccount::Phase;
using Source = SignIn::Source;

namespace {

// The fixture matches these "METHOD /path" keys with any query attached.
const std::string boardPath = "GET /p/api/desktop/boards/web";
const std::string detailPath = "GET /p/api/desktop/boards/web/items/12";

TEST(TarnAccountBoards, AReadOfAnEarlierSignInStoresNeitherItsBoardNorItsError) {
    // Runs once with a held success and once with a held 500, so both kinds of stale answer are
    // checked.
    for (bool failing : {false, true}) {
        AccountFixture f;
        f.signIn("tok", Source::borrowed);
        f.route(boardPath,
                held(failing ? Reply{500, "{}"} : json(makeBoard({makeItem(12, Status::backlog)}).toJson())));
        auto read = f.account->refreshBoard("web");
        // Two requests are the sign-in's me request and this board read, so the read has reached
        // the server before the sign-out.
        ASSERT_TRUE(f.server.waitForRequests(2));
        f.finish(f.account->signOut());
        f.signIn("tok-2", Source::borrowed);  // signed in again before the answer comes
        f.server.release();
        f.finish(read);
        // The answer belongs to the first sign-in, so the board, its error, the sentence and the
        // read stamp are all left as the new sign-in had them.
        EXPECT_TRUE(f.account->boards().empty());
        EXPECT_TRUE(f.account->boardErrors().empty());
        EXPECT_EQ(f.account->lastError(), std::nullopt);
        EXPECT_FALSE(f.account->boardAsRead("web"));
    }
}

TEST(TarnAccountBoards, AWriteDuringAReadKeepsTheWrittenBoardButTheReadStillClearsTheError) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    auto log = makeItem(12, Status::backlog);
    f.route(boardPath, json(makeBoard({log}).toJson()));
    f.finish(f.account->refreshBoard("web"));
    f.route(boardPath, Reply{404, "{}"});
    f.finish(f.account->refreshBoard("web"));
    // A loud read's failure is kept per board and also written to lastError as the error's
    // description.
    EXPECT_EQ(f.account->boardErrors().at("web"), APIError::notFound());
    EXPECT_EQ(f.account->lastError(), APIError::notFound().errorDescription());
    // Replacing the sentence lets the later check show that the crossed read clears the board
    // error but leaves an unrelated sentence in place.
    f.account->setLastError("Another sentence.");

    f.route(boardPath, held(json(makeBoard({log}).toJson())));
    auto read = f.account->refreshBoard("web");
    // Four requests: me, the two earlier reads and this held one.
    ASSERT_TRUE(f.server.waitForRequests(4));
    auto moved = log;
    moved.status = Status::done;
    f.route("PATCH /p/api/desktop/boards/web/items/12", json(moved.toJson()));
    // The status write answers while the read is held, so the account's board already has the log
    // as done when the read's older board arrives.
    EXPECT_EQ(f.finish(f.account->setStatus(log, Status::done)), stands);
    f.server.release();
    f.finish(read);
    const auto& columns = f.account->boards().at("web").columns;
    EXPECT_TRUE(columns[0].items.empty());  // the read's board, with the log in backlog, was dropped
    // Index 2 is the done column, since makeBoard builds columns in statusColumns order.
    EXPECT_EQ(columns[2].items.at(0).status, Status::done);
    EXPECT_TRUE(f.account->boardErrors().empty());
    EXPECT_EQ(f.account->lastError(), "Another sentence.");
    // The read still stamps the board as read, although its contents were dropped.
    EXPECT_TRUE(f.account->boardAsRead("web"));
}

TEST(TarnAccountBoards, QuietReadsKeepTheirFailuresOutOfTheSentenceButARefusedTokenSignsOut) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    f.account->setLastError("Shown before.");
    f.route(boardPath, Reply{404, "{}"});
    // The second argument makes the read quiet: it records its board error but leaves lastError
    // alone.
    f.finish(f.account->refreshBoard("web", true));
    EXPECT_EQ(f.account->boardErrors().at("web"), APIError::notFound());
    EXPECT_EQ(f.account->lastError(), "Shown before.");
    f.route(boardPath, json(makeBoard({}).toJson()));
    // A quiet success clears the board error and still leaves lastError.
    f.finish(f.account->refreshBoard("web", true));
    EXPECT_TRUE(f.account->boardErrors().empty());
    EXPECT_EQ(f.account->lastError(), "Shown before.");
    f.finish(f.account->refreshBoard("web"));
    EXPECT_EQ(f.account->lastError(), std::nullopt);  // a loud success clears it, whatever it was about
    f.route(boardPath, Reply{401, "{}"});
    // Even a quiet read that gets a 401 signs the account out.
    f.finish(f.account->refreshBoard("web", true));
    EXPECT_EQ(f.account->phase(), Phase::signedOut);
    EXPECT_EQ(f.account->boardErrors().at("web"), APIError::unauthorized());  // forgetting keeps board errors
}

TEST(TarnAccountBoards, TheProjectListFollowsBoardsAddedRenamedAndDeletedInThisSignIn) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    f.route(boardPath, json(makeBoard({makeItem(12, Status::backlog)}).toJson()));
    f.finish(f.account->refreshBoard("web"));
    // adopt refuses a sign-in count older than signIns(), so a call from an earlier sign-in
    // changes nothing.
    auto generation = f.account->signIns();
    Pennoak::ProjectRef ops{"p-ops", "ops", "Ops", "org-1", "Acme", false, "#112233"};
    EXPECT_FALSE(f.account->adopt(ops, generation - 1));
    EXPECT_TRUE(f.account->adopt(ops, generation));
    // Adopting the same project again still returns true but adds it only once, so the list has
    // two projects.
    EXPECT_TRUE(f.account->adopt(ops, generation));
    EXPECT_EQ(f.account->me()->projects.size(), 2u);
    EXPECT_EQ(f.account->orgID("ops"), "org-1");

    auto renamedOps = ops;
    renamedOps.name = "Operations";
    renamedOps.accent = std::nullopt;
    // A rename takes the new name but keeps the stored accent when the new accent is empty.
    EXPECT_TRUE(f.account->renamed(renamedOps, generation));
    EXPECT_EQ(f.account->me()->projects[1].name, "Operations");
    EXPECT_EQ(f.account->me()->projects[1].accent, "#112233");  // the old accent stays
    auto web = webProject();
    web.name = "Web shop";
    web.orgName = "Other";
    // The web project has a loaded board, so the rename reaches that board too.
    EXPECT_TRUE(f.account->renamed(web, generation));
    EXPECT_EQ(f.account->boards().at("web").project.name, "Web shop");
    EXPECT_EQ(f.account->boards().at("web").project.orgName, "Acme");  // only the name of a loaded board

    // Deleting drops the loaded board, and mayRead then refuses the slug.
    EXPECT_TRUE(f.account->deleted("web", generation));
    EXPECT_FALSE(f.account->mayRead("web"));
    EXPECT_FALSE(f.account->boards().count("web"));
}

TEST(TarnAccountBoards, SampleReadsPlayBackErrorsAndCrossedReads) {
    auto main = std::make_shared<Async::ManualExecutor>();
    auto me = Pennoak::Me::fromJson(Json::parse(meJson("Sam")));
    // The sample account answers on the caller's thread; the final drain finding nothing queued
    // shows no read used the executor.
    auto sample = TarnAccount::sample(main, {me, {{"web", makeBoard({})}}, {}});
    // Reads of ops play back not-found: the quiet read leaves lastError empty, and the loud read
    // sets it and records the board error.
    sample->setSampleBoardError(APIError::notFound(), "ops");
    sample->refreshBoard("ops", true);  // sample reads answer at once
    EXPECT_EQ(sample->lastError(), std::nullopt);
    sample->refreshBoard("ops");
    EXPECT_EQ(sample->lastError(), APIError::notFound().errorDescription());
    EXPECT_EQ(sample->boardErrors().at("ops"), APIError::notFound());
    // From here reads of web are crossed, until the set is emptied again.
    sample->setSampleBoardReadsCrossed({"web"});
    sample->refreshBoard("web", true);
    EXPECT_TRUE(sample->lastError());
    sample->refreshBoard("web");
    EXPECT_EQ(sample->lastError(), std::nullopt);  // the next loud read takes the played-back error back
    EXPECT_FALSE(sample->boardAsRead("web"));      // a crossed read does not stamp its board
    sample->setSampleBoardReadsCrossed({});
    sample->refreshBoard("web");
    EXPECT_TRUE(sample->boardAsRead("web"));
    // A drain of zero confirms that every sample read finished without a queued job.
    EXPECT_EQ(main->drain(), 0u);
}

// ---- item details ----

TEST(TarnAccountDetails, GuardedReadsNeverOverwriteNewerState) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    // The slug is not in the signed-in person's projects, so nothing is answered.
    EXPECT_EQ(f.finish(f.account->loadDetail("elsewhere", 3)), std::nullopt);  // not one of the person's boards
    // No request is sent for it either.
    EXPECT_TRUE(f.requestsTo("GET /p/api/desktop/boards/elsewhere/items/3").empty());

    auto log = makeItem(12, Status::backlog);
    auto detail = makeDetail(log, {Pennoak::Task{"t1", "Write it", false, std::nullopt}});
    f.route(detailPath, json(detail.toJson()));
    // A successful read returns the detail and stores it under "web#12".
    EXPECT_EQ(f.finish(f.account->loadDetail("web", 12)), detail);
    f.route(detailPath, Reply{404, "{}"});
    EXPECT_EQ(f.finish(f.account->loadDetail("web", 12)), detail);  // the stored detail, with the error kept
    EXPECT_EQ(f.account->detailErrors().at("web#12"), APIError::notFound());
    // A loud failure also writes the error's description to lastError.
    EXPECT_EQ(f.account->lastError(), APIError::notFound().errorDescription());

    // A write of the log during the read: the written detail stands, the read still clears the errors.
    f.route(detailPath, held(json(detail.toJson())));
    auto read = f.account->loadDetail("web", 12);
    // Four requests: me, the two earlier detail reads and this held one.
    ASSERT_TRUE(f.server.waitForRequests(4));
    f.route("PATCH /p/api/desktop/boards/web/items/12/tasks/t1",
            json(Pennoak::Task{"t1", "Write it", true, "Ada"}.toJson()));
    // The task write answers while the read is held, so the stored detail has the task done before
    // the older answer arrives.
    EXPECT_EQ(f.finish(f.account->setTask("web", 12, detail.tasks[0], true)), stands);
    f.server.release();
    auto answered = f.finish(read);
    ASSERT_TRUE(answered);
    // The read returns the stored, written detail rather than the older one it received.
    EXPECT_TRUE(answered->tasks[0].done);
    EXPECT_TRUE(f.account->details().at("web#12").tasks[0].done);
    EXPECT_TRUE(f.account->detailErrors().empty());
    EXPECT_EQ(f.account->lastError(), std::nullopt);

    // A sign-out during the read: nothing is answered or stored, not even an error.
    f.route(detailPath, held(Reply{500, "{}"}));
    read = f.account->loadDetail("web", 12);
    // Six requests: the four before, the task write and this held read.
    ASSERT_TRUE(f.server.waitForRequests(6));
    f.finish(f.account->signOut());
    f.server.release();
    // The 500 belongs to the session that was signed out, so the read returns nothing and stores
    // nothing.
    EXPECT_EQ(f.finish(read), std::nullopt);
    EXPECT_TRUE(f.account->details().empty() && f.account->detailErrors().empty());
    EXPECT_EQ(f.account->lastError(), std::nullopt);
}

TEST(TarnAccountDetails, WithoutATokenAReadRecordsUnauthorizedAndSilentRereadsLeaveNoTrace) {
    AccountFixture f;
    // With no token the read records unauthorized and sends no request.
    EXPECT_EQ(f.finish(f.account->loadDetail("web", 12)), std::nullopt);
    EXPECT_EQ(f.account->detailErrors().at("web#12"), APIError::unauthorized());
    EXPECT_TRUE(f.server.requests().empty());

    f.signIn("tok", Source::borrowed);
    f.route(detailPath, Reply{500, "{}"});
    // refreshDetail sends exactly one request even though the answer is a failure.
    f.finish(f.account->refreshDetail("web", 12));
    EXPECT_EQ(f.requestsTo(detailPath).size(), 1u);
    // Neither a new error nor the clearing of the old one.
    EXPECT_EQ(f.account->detailErrors(), (std::map<std::string, APIError>{{"web#12", APIError::unauthorized()}}));
    EXPECT_TRUE(f.account->details().empty());
    EXPECT_EQ(f.account->lastError(), std::nullopt);
    f.route(detailPath, Reply{401, "{}"});
    f.finish(f.account->refreshDetail("web", 12));
    // A 401, even on this silent reread, signs the account out.
    EXPECT_EQ(f.account->phase(), Phase::signedOut);
}

// ---- the activity feed ----

Json::Value page(const std::string& cursor, int count, int first = 0) {
    // Builds a page carrying `cursor` and `count` events with ids e<first> up to e<first+count-1>.
    Pennoak::FeedPage feed{cursor, {}};
    for (int i = 0; i < count; ++i)
        feed.events.push_back({"e" + std::to_string(first + i),
                               "created",
                               "made a log",
                               "Ada",
                               Date{},
                               {"web", "web"},
                               std::nullopt,
                               false});
    return feed.toJson();
}

const std::string feedPath = "GET /p/api/desktop/feed";

TEST(TarnAccountFeed, ReadsPagesUntilAShortPageOrThePageLimit) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    // Pages of 50 are full, so the read asks for the next page with after=<cursor> until the page
    // limit of 3.
    f.route(feedPath, json(page("c1", 50, 0)));
    f.route(feedPath + "?after=c1", json(page("c2", 50, 50)));
    f.route(feedPath + "?after=c2", json(page("c3", 50, 100)));
    auto read = f.finish(f.account->readFeed(std::nullopt, 3));
    EXPECT_EQ(read.kind, TarnAccount::FeedRead::Kind::read);
    EXPECT_EQ(read.cursor, "c3");
    // Three full pages give 150 events in order, ending at e149.
    EXPECT_EQ(read.events.size(), 150u);
    EXPECT_EQ(read.events[149].id, "e149");
    EXPECT_EQ(f.requestsTo(feedPath).size(), 3u);

    f.server.clear();
    // Only the c1 route changes. A page of 49 is short, so the read stops after two pages, with 50
    // + 49 = 99 events and cursor c2.
    f.route(feedPath + "?after=c1", json(page("c2", 49, 50)));
    read = f.finish(f.account->readFeed(std::nullopt, 3));
    EXPECT_EQ(read.cursor, "c2");
    EXPECT_EQ(read.events.size(), 99u);
    EXPECT_EQ(f.requestsTo(feedPath).size(), 2u);

    // A page limit of zero or below still reads one page.
    for (int pages : {0, 1, -4}) {
        f.server.clear();
        EXPECT_EQ(f.finish(f.account->readFeed(std::nullopt, pages)).cursor, "c1");
        EXPECT_EQ(f.requestsTo(feedPath).size(), 1u) << pages;
    }
    f.route(feedPath + "?after=old", json(page("c9", 0)));
    // A read starting from a cursor sends after=old, and an empty page ends it with that page's
    // cursor.
    EXPECT_EQ(f.finish(f.account->readFeed("old", 3)), TarnAccount::FeedRead::read("c9", {}));
}

TEST(TarnAccountFeed, RefusalsEndTheReadAndLeaveTheAccountAlone) {
    using FeedRead = TarnAccount::FeedRead;
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    f.route(feedPath, json(page("c1", 50, 0)));
    f.route(feedPath + "?after=c1", Reply{400, R"({"error":"bad cursor"})"});
    auto firstPage = Pennoak::FeedPage::fromJson(page("c1", 50, 0)).events;
    // A 400 on a later page ends the read as badCursor, keeping the 50 events already read.
    EXPECT_EQ(f.finish(f.account->readFeed(std::nullopt, 3)), FeedRead::badCursor(firstPage));
    f.route(feedPath + "?after=c1", Reply{404, "{}"});
    // A 404 on a later page means the feed is off.
    EXPECT_EQ(f.finish(f.account->readFeed(std::nullopt, 3)), FeedRead::off());
    f.route(feedPath, Reply{400, R"({"error":"bad request"})"});
    // A 400 on the first page is a plain failure.
    EXPECT_EQ(f.finish(f.account->readFeed(std::nullopt, 3)), FeedRead::failed());
    f.route(feedPath, Reply{401, "{}"});
    // A 401 from the feed is only a failed read: unlike board and detail reads, it neither signs
    // out nor sets lastError.
    EXPECT_EQ(f.finish(f.account->readFeed(std::nullopt, 3)), FeedRead::failed());
    EXPECT_EQ(f.account->phase(), Phase::signedIn);
    EXPECT_EQ(f.account->lastError(), std::nullopt);
    f.route("GET /p/api/desktop/feed", Reply{500, "{}"});
    // recentFeed gives an empty list on failure, and it sends its count as the recent query item.
    EXPECT_TRUE(f.finish(f.account->recentFeed(20)).empty());
    f.route("GET /p/api/desktop/feed", json(page("r", 2)));
    EXPECT_EQ(f.finish(f.account->recentFeed(20)).size(), 2u);
    EXPECT_EQ(f.requestsTo(feedPath).back().target, "/p/api/desktop/feed?recent=20");
}

TEST(TarnAccountFeed, PagesReadAcrossASignOutAndANewSignInAreNotMixedIntoTheNewAccount) {
    AccountFixture f;
    f.signIn("tok", Source::borrowed);
    f.route(feedPath, json(page("c1", 50, 0)));
    f.route(feedPath + "?after=c1", held(json(page("c2", 10, 50))));
    auto read = f.account->readFeed(std::nullopt, 3);
    // Waits until the second page is held, so the first page was already read under the first
    // sign-in.
    f.waitFor([&] { return f.server.heldCount() == 1; });
    f.finish(f.account->signOut());
    f.signIn("someone-else", Source::borrowed);
    f.server.release();
    // The sign-in changed mid-read, so the whole read fails rather than returning the first page's
    // events.
    EXPECT_EQ(f.finish(read), TarnAccount::FeedRead::failed());
}

TEST(TarnAccountFeed, SampleFeedsPlayBackQueuedEventsAndARefusedCursorOnce) {
    using FeedRead = TarnAccount::FeedRead;
    auto main = std::make_shared<Async::ManualExecutor>();
    auto sample = TarnAccount::sample(main, {Pennoak::Me::fromJson(Json::parse(meJson())), {}, {}});
    auto events = Pennoak::FeedPage::fromJson(page("x", 2)).events;
    sample->queueSampleFeed(events);
    sample->setSampleFeedRefusesCursor(true);
    // This read has no cursor, so the refusal does not apply, and it returns the queued events
    // with cursor sample-1.
    EXPECT_EQ(sample->readFeed(std::nullopt, 1).get(), FeedRead::read("sample-1", events));
    EXPECT_TRUE(sample->sampleFeedRefusesCursor());  // only a read with a cursor is refused
    sample->queueSampleFeed(events);
    // The first read with a cursor is refused but still returns the queued events. The next one
    // succeeds with an empty page and cursor sample-2.
    EXPECT_EQ(sample->readFeed("sample-1", 1).get(), FeedRead::badCursor(events));
    EXPECT_EQ(sample->readFeed("sample-1", 1).get(), FeedRead::read("sample-2", {}));
    sample->setSampleFeedHistory(events);
    EXPECT_EQ(sample->recentFeed(1).get(), events);
    sample->setSampleFeedOff(true);
    // With the feed off, a read answers off.
    EXPECT_EQ(sample->readFeed(std::nullopt, 1).get(), FeedRead::off());
}

}
