/*
 * Tests for the TarnSessions store and the ChannelFollow pacing rule. The first group drives the
 * store through a ScriptedReader, a manual main executor and a settable clock, so each test
 * decides which reads succeed, throw or refuse and when time passes. The second group uses a
 * signed-in account fixture against a loopback server whose routed replies can be held and
 * released, which lets tests check real request targets and races. Store calls return tasks that
 * only progress while the main executor runs, so results are always taken through finish. Both
 * fixtures' destructors run that executor until the test holds the only reference to the store, so
 * pending work drains before teardown.
 */
#include "QuillmarshCore/Channel/TarnSessions.h"

#include "PennoakCore/Channel/ChannelEndpoints.h"
#include "QuillmarshCore/Account/AccountFixture.h"
#include "QuillmarshCore/Channel/ChannelFollow.h"

#include <gtest/gtest.h>

#include <mutex>

using Pennoak::RunStatus;
using Route = TarnSessions::Route;
using Step = TarnSessions::Step;
using Sent = TarnSessions::Sent;

namespace {

// The number becomes the source's item key, so building(8) gives "r3" the number 3 and
// source("r3") reports item "3".
Pennoak::RunSummary runOf(const std::string& id, RunStatus status, std::int64_t number = 12) {
    Pennoak::RunSummary run;
    run.id = id;
    run.status = status;
    run.item.number = number;
    return run;
}

// Events compare by value, so event("posted") here equals what the reader's default onPost
// returns.
Pennoak::ChannelEvent event(const std::string& id, std::optional<std::int64_t> seq = std::nullopt) {
    Pennoak::ChannelEvent e{id};
    e.seq = seq;
    e.kind = Pennoak::ChannelKind::make("said", nullptr);
    return e;
}

// Answers each call as the test scripts it (any thread may call), and records what was asked.
struct ScriptedReader : SessionsReading {
    // The defaults make every unscripted call succeed: no sessions, an empty feed, and a posted
    // event "posted".
    std::function<Pennoak::WorkSessionList(const ChannelSource&)> onSessions = [](auto&) {
        return Pennoak::WorkSessionList{};
    };
    std::function<Pennoak::ChannelFeed(const ChannelSource&, const ChannelRead&)> onChannel = [](auto&, auto&) {
        return Pennoak::ChannelFeed{};
    };
    std::function<Pennoak::ChannelEvent(const ChannelSource&, const ChannelPost&)> onPost = [](auto&, auto&) {
        return event("posted");
    };

    // Each call is noted before the scripted answer runs, so calls() still shows a call whose
    // script throws.
    Pennoak::WorkSessionList sessions(const ChannelSource& source) const override {
        note("sessions " + source.key());
        return onSessions(source);
    }
    Pennoak::ChannelFeed channel(const ChannelSource& source, const ChannelRead& read) const override {
        note("channel " + source.key());
        return onChannel(source, read);
    }
    // The post is recorded before onPost runs, so refused and failed posts are recorded too.
    Pennoak::ChannelEvent post(const ChannelSource& source, const ChannelPost& post) const override {
        note("post " + source.key());
        {
            std::lock_guard lock(mutex);
            posts.push_back(post);
        }
        return onPost(source, post);
    }
    // Returns a copy taken under the lock, since store work may still be calling in from another
    // thread.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex);
        return calls_;
    }

    // One mutex guards both posts and calls_; posts stays public so tests read it directly once a
    // task has finished.
    mutable std::mutex mutex;
    mutable std::vector<ChannelPost> posts;

private:
    void note(std::string call) const {
        std::lock_guard lock(mutex);
        calls_.push_back(std::move(call));
    }
    mutable std::vector<std::string> calls_;
};

// Members are built in order, and store comes last because its lambdas capture this. The reader
// factory yields the reader only while connected is true, so clearing connected makes the store
// see no client; the clock lambda reads now, which pass advances.
struct ScriptedStore {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    Date now = *Iso8601::parse("2026-03-02T08:00:00Z");
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    bool connected = true;
    std::shared_ptr<TarnSessions> store = TarnSessions::make(
        main, [this]() -> std::shared_ptr<const SessionsReading> { return connected ? reader : nullptr; },
        [this] { return now; });

    ~ScriptedStore() { main->runUntil([this] { return store.use_count() == 1; }, std::chrono::seconds(10)); }

    // Runs the main executor until the task completes, then returns its value.
    template <class T>
    T finish(const Async::Task<T>& task) {
        EXPECT_TRUE(main->runUntil([&] { return task.done(); }));
        return task.get();
    }
    void pass(std::chrono::seconds seconds) { now += seconds; }
};

// Runs "r1".."rN", all building, with item numbers 1..N.
std::vector<Pennoak::RunSummary> building(int count) {
    std::vector<Pennoak::RunSummary> runs;
    for (int i = 1; i <= count; ++i) runs.push_back(runOf("r" + std::to_string(i), RunStatus::building, i));
    return runs;
}

}

// While the sessions route is unasked, due offers one run as a probe; once that load shows the
// route answers, due offers up to followLimit runs per call, and two rounds reach all eight.
TEST(TarnSessions, DueProbesWithOneRunThenTakesSixReachingEveryRun) {
    ScriptedStore s;
    auto runs = building(8);
    // With the third argument false nothing is due, even though no run has been loaded yet.
    EXPECT_TRUE(s.store->due(runs, std::nullopt, false).empty());
    EXPECT_EQ(s.store->source("r3"), (ChannelSource{"3", std::nullopt, "r3"}));  // known though not on screen

    auto first = s.store->due(runs, std::nullopt, true);
    EXPECT_EQ(first, std::vector<std::string>{"r1"});
    s.finish(s.store->load(first));
    EXPECT_EQ(s.store->sessionsRoute(), Route::answers());

    std::set<std::string> loaded{"r1"};
    for (int round = 0; round < 2; ++round) {
        auto due = s.store->due(runs, std::nullopt, true);
        EXPECT_LE(due.size(), TarnSessions::followLimit);
        s.finish(s.store->load(due));
        loaded.insert(due.begin(), due.end());
    }
    EXPECT_EQ(loaded.size(), 8u);
    EXPECT_TRUE(s.store->due(runs, std::nullopt, true).empty());  // all within their interval
    // After one interval every run is due again, and due caps the list at followLimit.
    s.pass(TarnSessions::interval);
    EXPECT_EQ(s.store->due(runs, std::nullopt, true).size(), TarnSessions::followLimit);

    // The selected run comes first; one being loaded is never due.
    EXPECT_EQ(s.store->due(runs, "r8", true).front(), "r8");
    // The load is left unfinished here, so r8 stays in flight while due is asked again; the other
    // seven runs still fill followLimit.
    auto loading = s.store->load(std::string("r8"));
    auto due = s.store->due(runs, "r8", true);
    EXPECT_EQ(std::find(due.begin(), due.end(), "r8"), due.end());
    EXPECT_EQ(due.size(), TarnSessions::followLimit);
    s.finish(loading);
}

// A 403 from the sessions read marks that route missing at the current time and holds back loads,
// due and follows.
TEST(TarnSessions, ARefusedSessionsRouteHoldsEverythingBack) {
    ScriptedStore s;
    s.reader->onSessions = [](auto&) -> Pennoak::WorkSessionList { throw APIError::server(403, "Forbidden"); };
    auto runs = building(3);
    // Two keys are asked for, yet the store stops after the first refused sessions read and never
    // reads a channel.
    s.finish(s.store->load(std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(s.store->sessionsRoute(), Route::missing(s.now));
    EXPECT_EQ(s.reader->calls(), std::vector<std::string>{"sessions r1"});  // stopped after that key, no channel
    EXPECT_TRUE(s.store->isUnavailable());
    EXPECT_TRUE(s.store->due(runs, std::nullopt, true).empty());
    EXPECT_EQ(s.finish(s.store->follow(ChannelSource::ofRun(runs[0]), 20)), Step::stopped());

    // After retryAfter one probe is due again, but follows stay stopped until a load actually
    // finds the route answering.
    s.pass(TarnSessions::retryAfter);
    EXPECT_EQ(s.store->due(runs, std::nullopt, true).size(), 1u);
    EXPECT_EQ(s.finish(s.store->follow(ChannelSource::ofRun(runs[0]), 20)), Step::stopped());  // still missing
    s.reader->onSessions = [](auto&) { return Pennoak::WorkSessionList{}; };
    s.finish(s.store->load(std::string("r1")));
    EXPECT_EQ(s.store->sessionsRoute(), Route::answers());
    EXPECT_EQ(s.finish(s.store->follow(ChannelSource::ofRun(runs[0]), 20)), Step::read(0));
}

// A run that is merged and selected is still loaded once. While every read it makes fails, it
// becomes due again after each interval; once a channel read succeeds, it is not due even an hour
// later.
TEST(TarnSessions, AFinishedSelectedRunLoadsOnceUnlessNoReadReachedTheService) {
    ScriptedStore s;
    const std::vector runs{runOf("done", RunStatus::merged)};
    s.reader->onSessions = [](auto&) -> Pennoak::WorkSessionList { throw APIError::network("offline"); };
    s.reader->onChannel = [](auto&, auto&) -> Pennoak::ChannelFeed { throw APIError::server(502, "Bad gateway"); };
    EXPECT_EQ(s.store->due(runs, "done", true), std::vector<std::string>{"done"});
    s.finish(s.store->load(std::string("done")));
    // loadedAt is set even though both reads threw.
    EXPECT_TRUE(s.store->byRun().at("done").loadedAt);
    EXPECT_TRUE(s.store->due(runs, "done", true).empty());  // not within 15 s
    s.pass(TarnSessions::interval);
    EXPECT_EQ(s.store->due(runs, "done", true), std::vector<std::string>{"done"});

    s.reader->onChannel = [](auto&, auto&) { return Pennoak::ChannelFeed{}; };  // one read succeeds
    s.finish(s.store->load(std::string("done")));
    s.pass(std::chrono::hours(1));
    EXPECT_TRUE(s.store->due(runs, "done", true).empty());
}

// The scripted reader hands out feeds by how many reads have happened so far, and it records each
// ChannelRead it is given.
TEST(TarnSessions, LoadsReadOnFromTheCursorAndMergeEachEventOnce) {
    ScriptedStore s;
    std::mutex mutex;
    std::vector<ChannelRead> reads;
    std::map<std::int64_t, Pennoak::ChannelFeed> feeds{
        {1, {{event("2", 2), event("1", 1)}, 1, 0, "2", 2}},  // a first read asks for the tail, and no more
        {2, {{event("3", 3), event("2", 2)}, 0, 0, std::nullopt, 3}},
        {3, {{event("4", 4)}, 0, 0, std::nullopt, 4}},
        {4, {{}, 0, 0, std::nullopt, 4}},  // nothing new: the load stops reading
    };
    s.reader->onChannel = [&](auto&, const ChannelRead& read) {
        std::lock_guard lock(mutex);
        reads.push_back(read);
        return feeds.at(std::int64_t(reads.size()));
    };
    // The first load issues only a tail(200) read, although that feed carried events.
    s.finish(s.store->load(std::string("r1")));
    EXPECT_EQ(reads, std::vector{ChannelRead::tail(200)});
    // The second load reads on from cursor 2, then 3, then 4, and stops after the read that
    // returns no events.
    s.finish(s.store->load(std::string("r1")));
    EXPECT_EQ(reads, (std::vector{ChannelRead::tail(200), ChannelRead::since(2, 0), ChannelRead::since(3, 0),
                                  ChannelRead::since(4, 0)}));
    // Event "2" arrives twice but is stored once, and events end up in ascending seq order
    // although each feed lists the newest first. The cursor follows the last feed, and skipped
    // ends at 1, the value the first feed carries.
    const auto& entry = s.store->byRun().at("r1");
    std::vector<std::string> ids;
    for (const auto& e : entry.events) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(entry.cursor, 4);
    EXPECT_EQ(entry.skipped, 1);
    EXPECT_EQ(entry.loadedAt, s.now);

    // A channel that always has news is read at most five times in one load.
    std::int64_t next = 10;
    // Each read returns one new event and a higher cursor, so only the per-load cap ends the loop.
    s.reader->onChannel = [&](auto&, const ChannelRead& read) {
        std::lock_guard lock(mutex);
        reads.push_back(read);
        ++next;
        return Pennoak::ChannelFeed{{event(std::to_string(next), next)}, 0, 0, std::nullopt, next};
    };
    // The lambda captures reads by reference, so clearing it here makes the count cover only this
    // load.
    reads.clear();
    s.finish(s.store->load(std::string("r1")));
    EXPECT_EQ(reads.size(), 5u);
}

// Checks that send rejects blank or too-long text, and a missing client, without making any
// request.
TEST(TarnSessions, SendRefusesWhatCannotGoBeforeAskingAnything) {
    ScriptedStore s;
    const ChannelSource source{"12", "web"};
    EXPECT_EQ(s.finish(s.store->send(source, " \n\t ", ChannelPost::Kind::message, std::nullopt, "k")),
              Sent::failed("There is nothing to send."));
    std::string longest;
    // "e" followed by a UTF-8 combining acute accent is one visible character made of two code
    // points. Exactly limit of them are allowed, so the limit counts characters rather than bytes
    // or code points.
    for (std::size_t i = 0; i < ChannelPost::limit; ++i) longest += "e\xCC\x81";
    // With no client connected, the length check still gives its own message, so content checks
    // come before the connection check.
    s.connected = false;
    EXPECT_EQ(s.finish(s.store->send(source, longest + "e\xCC\x81", ChannelPost::Kind::message, std::nullopt, "k")),
              Sent::failed("That is longer than a message can be (8000 characters)."));
    EXPECT_EQ(s.finish(s.store->send(source, "hi", ChannelPost::Kind::message, std::nullopt, "k")),
              Sent::failed("Not connected to pennoak."));
    EXPECT_TRUE(s.reader->calls().empty());

    s.connected = true;
    // Surrounding whitespace is trimmed before the length check, so this text of exactly limit
    // characters is accepted. The key goes out prefixed "qm:".
    auto sent = s.finish(s.store->send(source, "\n" + longest + " ", ChannelPost::Kind::wrapUp, "s1", "k7"));
    EXPECT_EQ(sent, Sent::sent(event("posted")));
    ASSERT_EQ(s.reader->posts.size(), 1u);
    EXPECT_EQ(s.reader->posts[0], (ChannelPost{longest, ChannelPost::Kind::wrapUp, "s1", "qm:k7"}));
    // The source has no run id, so the posted event is stored under the item key "item:web/12".
    EXPECT_EQ(s.store->byRun().at("item:web/12").events, std::vector{event("posted")});
    EXPECT_EQ(s.store->channelRoute(), Route::answers());

    struct Case {
        ChannelRefusal refusal;
        Sent sent;
        Route route;
    };
    // Each refusal maps to what send reports and to how it leaves the channel route. NoLiveSession
    // proves the route answers, Absent marks it missing at the current time, and the other two
    // leave it unasked.
    const Case cases[] = {
        {ChannelRefusal(ChannelRefusal::NoLiveSession{"Nobody", "r1", "queued"}),
         Sent::noLiveSession({"Nobody", "r1", "queued"}), Route::answers()},
        {ChannelRefusal(ChannelRefusal::SessionEnded{"Gone."}), Sent::failed("Gone."), Route::unasked()},
        {ChannelRefusal(ChannelRefusal::NotFound{}), Sent::failed("That log or run isn't one you can write to any more."),
         Route::unasked()},
        {ChannelRefusal(ChannelRefusal::Absent{}), Sent::failed("This pennoak can't take messages for sessions yet."),
         Route::missing(s.now)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal.what());
        // reset runs before each case, so every case starts from an unasked channel route.
        s.store->reset();
        s.reader->onPost = [refusal = c.refusal](auto&, auto&) -> Pennoak::ChannelEvent { throw refusal; };
        EXPECT_EQ(s.finish(s.store->send(source, "hi", ChannelPost::Kind::message, std::nullopt, "k")), c.sent);
        EXPECT_EQ(s.store->channelRoute(), c.route);
    }
    // A network failure is reported with the reader's message appended after a fixed prefix.
    s.reader->onPost = [](auto&, auto&) -> Pennoak::ChannelEvent { throw APIError::network("offline"); };
    EXPECT_EQ(s.finish(s.store->send(source, "hi", ChannelPost::Kind::message, std::nullopt, "k")),
              Sent::failed("Couldn't reach pennoak: offline"));
}

// showSample installs entries directly, without any reads, so views can be checked from fixed
// data.
TEST(TarnSessions, ViewsAndSamples) {
    ScriptedStore s;
    TarnSessions::Entry entry;
    auto question = Pennoak::ChannelEvent::read(*LooseJSON::parse(
        R"({"id":"1","kind":"waiting_on_person","actor":{"sessionId":"w1"},"body":{"message":"Which?"}})"));
    entry.events = {*question};
    s.store->showSample({{"r1", entry}, {"r2", entry}}, false);
    EXPECT_TRUE(s.store->hasFeed());
    // Only r1 is both building and holds a waiting_on_person event; r2 is awaiting review, and r3
    // has no entry.
    auto waiting = s.store->waiting({runOf("r1", RunStatus::building), runOf("r2", RunStatus::awaitingReview),
                                     runOf("r3", RunStatus::building)});
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.at("r1").message, "Which?");
    EXPECT_EQ(s.store->work(runOf("r2", RunStatus::failed))->sessions.at(0).state,
              SessionWork::SessionState::ended());
    EXPECT_EQ(s.store->work(runOf("r3", RunStatus::building)), std::nullopt);
    // An empty sample marked unavailable leaves the store unavailable, yet hasNoFeed is false.
    s.store->showSample({}, true);
    EXPECT_TRUE(s.store->isUnavailable());
    EXPECT_FALSE(s.store->hasNoFeed());
}

// A failed step waits 2, 4, 8 and so on, doubling up to 60. A stopped step gives no wait and
// leaves the count alone, so six, then a hundred, then one more failure make 107. A read step
// resets the count; an empty read waits 3 with 0.5 and none with 1.0, and a read with events never
// waits.
TEST(ChannelFollow, PacesFailuresReadsAndStops) {
    ChannelFollow pace;
    std::vector<double> pauses;
    for (int i = 0; i < 6; ++i) pauses.push_back(*pace.after(Step::failed(), 0.1));
    EXPECT_EQ(pauses, (std::vector<double>{2, 4, 8, 16, 32, 60}));
    for (int i = 0; i < 100; ++i) pace.after(Step::failed(), 0.1);
    EXPECT_EQ(pace.after(Step::failed(), 0.1), 60);
    EXPECT_EQ(pace.after(Step::stopped(), 0.1), std::nullopt);
    EXPECT_EQ(pace.failures, 107);
    EXPECT_EQ(pace.after(Step::read(0), 0.5), 3);
    EXPECT_EQ(pace.failures, 0);
    EXPECT_EQ(pace.after(Step::failed(), 0.1), 2);
    EXPECT_EQ(pace.after(Step::read(0), 1.0), 0);
    EXPECT_EQ(pace.after(Step::read(5), 0.2), 0);
    // Here follows is true when all three arguments are true, and false in each shown case where
    // one of them is false.
    EXPECT_TRUE(ChannelFollow::follows(true, true, true));
    EXPECT_FALSE(ChannelFollow::follows(true, true, false));
    EXPECT_FALSE(ChannelFollow::follows(false, true, true));
    EXPECT_FALSE(ChannelFollow::follows(true, false, true));
}

namespace {

using AccountTesting::held;
using AccountTesting::json;
using TestSupport::Reply;

// Routes are keyed by method and path; the channel path serves both reads (GET) and posts (POST).
const std::string sessionsPath = "GET /p/api/desktop/items/12/sessions";
const std::string channelPath = "GET /p/api/desktop/items/12/channel";
const std::string postPath = "POST /p/api/desktop/items/12/channel";

Json::Value eventJson(std::int64_t n) {
    return {{"id", std::to_string(n)}, {"seq", n}, {"kind", "said"}, {"body", {{"text", "line " + std::to_string(n)}}}};
}
// Builds events from through to, inclusive, each with seq equal to its id.
Json::Value feedJson(std::int64_t from, std::int64_t to) {
    Json::Value events = Json::Value::array();
    for (auto n = from; n <= to; ++n) events.push_back(eventJson(n));
    return {{"events", events}};
}

// A store of a signed-in account of the loopback server.
struct LiveStore : AccountTesting::AccountFixture {
    Date now = *Iso8601::parse("2026-03-02T08:00:00Z");
    std::shared_ptr<TarnSessions> store;
    const ChannelSource run{"12", std::nullopt, "R"};

    LiveStore() {
        signIn("tok", SignIn::Source::borrowed);
        store = TarnSessions::make(main, account, [this] { return now; });
        route(sessionsPath, json({{"sessions", Json::Value::array()}}));
    }
    // Held replies are released first so that pending requests can finish before the executor is
    // drained.
    ~LiveStore() {
        server.release();
        main->runUntil([this] { return store.use_count() == 1; }, std::chrono::seconds(10));
    }
    // Counts stored events for run "R", or 0 when the run has no entry.
    std::size_t events() const {
        auto found = store->byRun().find("R");
        return found == store->byRun().end() ? 0 : found->second.events.size();
    }
};

}

// Checks that the post body carries the run id and the prefixed key, and that a follow reads on
// from the stored cursor.
TEST(TarnSessionsLive, PostsAndFollowsMeetOnEventIds) {
    LiveStore s;
    s.route(postPath, Reply{201, Json::compact({{"event", eventJson(1)}})});
    EXPECT_EQ(s.finish(s.store->send(s.run, "line 1", ChannelPost::Kind::message, std::nullopt, "a")).value.index(), 0u);
    auto posted = Json::parse(s.requestsTo(postPath).at(0).body);
    EXPECT_EQ(posted["runId"], "R");
    EXPECT_EQ(posted["key"], "qm:a");
    s.route(channelPath, json(feedJson(1, 2)));
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::read(1));
    EXPECT_EQ(s.events(), 2u);

    // A send while a follow is held: the follow's answer brings the posted event back, once.
    s.route(channelPath, held(json(feedJson(3, 4))));
    s.server.clear();
    auto following = s.store->follow(s.run, ChannelFollow::wait);
    ASSERT_TRUE(s.server.waitForRequests(1));
    // The follow asks since the cursor 2 left by the first follow, with wait=20 and heartbeats
    // enabled.
    EXPECT_EQ(s.server.requests().at(0).target, "/p/api/desktop/items/12/channel?run=R&since=2&wait=20&heartbeats=1");
    s.route(postPath, Reply{201, Json::compact({{"event", eventJson(4)}})});
    // The send completes while the follow is held and adds event 4 right away.
    s.finish(s.store->send(s.run, "line 4", ChannelPost::Kind::message, std::nullopt, "b"));
    EXPECT_EQ(s.events(), 3u);
    s.server.release();
    // The held answer carries events 3 and 4, but 4 is already stored, so only event 3 is added.
    EXPECT_EQ(s.finish(following), Step::read(1));
    EXPECT_EQ(s.events(), 4u);
}

// Once 400 events are stored, ten more push out the ten oldest, so ids 11..410 remain.
TEST(TarnSessionsLive, KeepsTheLatestFourHundredEvents) {
    LiveStore s;
    s.route(channelPath, json(feedJson(1, 400)));
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::read(400));
    s.route(channelPath, json(feedJson(401, 410)));
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::read(0));
    const auto& events = s.store->byRun().at("R").events;
    ASSERT_EQ(events.size(), 400u);
    EXPECT_EQ(events.front().id, "11");
    EXPECT_EQ(events.back().id, "410");
}

// A 409 session_ended stops the follow, and a 500 only fails it; both still show that the channel
// route answers.
TEST(TarnSessionsLive, RefusalsOfFollowsAndSends) {
    LiveStore s;
    s.route(channelPath, Reply{409, R"({"error":"session_ended"})"});
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::stopped());
    EXPECT_EQ(s.store->channelRoute(), Route::answers());
    s.route(channelPath, Reply{500, R"({"error":"boom"})"});
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::failed());
    EXPECT_EQ(s.store->channelRoute(), Route::answers());

    // A 404 with an HTML body on a post is taken as the route being absent: it is marked missing,
    // and later follows stop without asking.
    s.route(postPath, Reply{404, "<html>Not here</html>", "text/html"});
    EXPECT_EQ(s.finish(s.store->send(s.run, "hi", ChannelPost::Kind::message, std::nullopt, "a")),
              Sent::failed("This pennoak can't take messages for sessions yet."));
    EXPECT_EQ(s.store->channelRoute(), Route::missing(s.now));
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::stopped());
}

TEST(TarnSessionsLive, WhatBeganBeforeAResetOrSignOutStoresNothing) {
    LiveStore s;
    s.route(sessionsPath, held(json({{"sessions", Json::Value::array()}})));
    s.route(channelPath, json(feedJson(1, 1)));
    s.server.clear();
    // know registers the run's source, so loading by the key "R" can find it.
    s.store->know(s.run);
    auto loading = s.store->load(std::string("R"));
    ASSERT_TRUE(s.server.waitForRequests(1));
    // The reset lands while the sessions reply is held, so the load's late result is discarded and
    // the route returns to unasked.
    s.store->reset();
    s.server.release();
    s.finish(loading);
    EXPECT_TRUE(s.store->byRun().empty());
    EXPECT_EQ(s.store->sessionsRoute(), Route::unasked());

    s.route(channelPath, held(json(feedJson(1, 1))));
    s.server.clear();
    auto following = s.store->follow(s.run, ChannelFollow::wait);
    ASSERT_TRUE(s.server.waitForRequests(1));
    // Signing out while the follow is held makes the follow stop, store nothing and leave the
    // channel route unasked.
    s.finish(s.account->signOut());
    s.server.release();
    EXPECT_EQ(s.finish(following), Step::stopped());
    EXPECT_TRUE(s.store->byRun().empty());
    EXPECT_EQ(s.store->channelRoute(), Route::unasked());
    EXPECT_EQ(s.finish(s.store->follow(s.run, ChannelFollow::wait)), Step::stopped());  // no client now
}
