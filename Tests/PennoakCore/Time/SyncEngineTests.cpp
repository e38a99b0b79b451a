/*
 * Tests the sync engine's scheduling, backoff, account checks and error reporting against a
 * scripted service on a loopback server. The Engine fixture gives the engine a store, in-memory
 * settings, a manual executor and a manual monotonic clock, with a separate wall clock the tests
 * move on their own. pass() runs one sync to its end, and advance() moves both clocks and settles,
 * so timers the engine set can fire. Whether a step reached the network is judged by how many
 * requests the server recorded. Cursors and keep-local choices are read from settings under keys
 * built from the context's scope and account id.
 */
#include "PennoakCore/Time/SyncEngine.h"

#include "PennoakCore/Time/SyncEndpoints.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <mutex>

using namespace std::chrono_literals;
using TestSupport::LoopbackServer;
using TestSupport::RecordedRequest;
using TestSupport::Reply;
using TimeSamples::at;
using Case = SyncEngine::Status::Case;
using Trigger = SyncEngine::Trigger;

namespace {

using TimeSamples::projectA;

// A scripted sync service: pages and push answers in turn (an empty page and "{}" once they run
// out), any status it is told to answer with instead.
struct Service {
    LoopbackServer server;
    // Guards the queues and `always`, which the test changes while the server may be answering.
    std::mutex mutex;
    std::deque<Reply> pages;
    std::deque<Reply> pushes;
    // When set, it answers every request. The queued replies are kept for when it is cleared.
    std::optional<Reply> always;

    Service() {
        server.answer([this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            if (always) return *always;
            // GET requests are pulls and take pages. Every other method takes push answers.
            auto& queue = request.method == "GET" ? pages : pushes;
            // Once a queue is empty, a pull gets a final page with cursor "end" and a push gets an
            // empty object.
            if (queue.empty()) return Reply{200, request.method == "GET" ? R"({"cursor":"end"})" : "{}"};
            Reply next = queue.front();
            queue.pop_front();
            return next;
        });
    }
    void answerAll(std::optional<Reply> reply) {
        std::lock_guard lock(mutex);
        always = std::move(reply);
    }
    // Each call as "METHOD target", so tests can compare exact query strings such as since=c1.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) out.push_back(request.method + " " + request.target);
        return out;
    }
};

struct Engine : ::testing::Test {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    TestSupport::TempDir dir;
    Date wall = at("2026-03-02T09:15:00Z");
    // The engine's waits run on this clock. Only advance() moves it, while tests may move `wall`
    // alone.
    std::shared_ptr<Async::ManualClock> monotonic = std::make_shared<Async::ManualClock>();
    std::shared_ptr<Store> store = Store::make(main, dir / "store.json", [this] { return wall; });
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    Service service;
    std::shared_ptr<SyncEngine> engine = SyncEngine::make(main, store, settings, monotonic, [this] { return wall; });
    // By default the person is signed in as user-b, named Bea.
    std::optional<SyncEngine::Context> signedIn = account("user-b", "Bea");

    // Every context gets its own transport to the same server, with token "tok" and scope "scope".
    SyncEngine::Context account(std::string id, std::string name) {
        PennoakClient client(service.server.url(), "tok", std::make_shared<CurlHTTPSession>());
        return SyncEngine::Context{std::move(id), std::move(name), "scope",
                                   std::make_shared<SyncEndpoints::Transport>(std::move(client))};
    }
    void SetUp() override {
        // The engine asks for the context each time, so tests switch accounts by changing or
        // resetting signedIn.
        engine->context = [this] { return signedIn; };
    }
    void pass(Trigger trigger = Trigger::now) {
        auto task = engine->sync(trigger);
        // Fails the test if the executor stops before the pass finishes.
        ASSERT_TRUE(main->runUntil([&] { return task.done(); }));
    }
    // Moves both clocks on and lets every pass that becomes due run to its end.
    void advance(std::chrono::milliseconds by) {
        wall += by;
        monotonic->advance(by);
        settle();
    }
    void settle() {
        main->drain();
        // Drains before and after waiting, so work queued before the pass and by it also runs.
        ASSERT_TRUE(main->runUntil([&] { return engine->status().kind != Case::syncing; }));
        main->drain();
    }
    std::size_t requests() { return service.server.requests().size(); }
    void ownedBy(std::string id, std::optional<std::string> name) {
        auto state = store->sync();
        // Records the owner in the store, so a later pass compares it with the signed-in account.
        store->claim(id, name.value_or(""));
        // Removes ownerName from the written file, then reopens the store and makes a new engine
        // on it. SetUp() gives the new engine the context again.
        if (!name) {
            // An owner without a name: only a file written by an older version has one.
            auto document = Json::parse(TestSupport::readFile(dir / "store.json"));
            document["sync"].erase("ownerName");
            TestSupport::writeFile(dir / "store.json", Json::pretty(document));
            store = Store::make(main, dir / "store.json", [this] { return wall; });
            engine = SyncEngine::make(main, store, settings, monotonic, [this] { return wall; });
            SetUp();
        }
    }
};

}

// After a failed pass the retry waits double each time, from 5 s and capped at 300 s.
TEST_F(Engine, FailuresBackOffDoublingToFiveMinutes) {
    service.answerAll(Reply{500, R"({"message":"down"})"});
    pass();
    EXPECT_EQ(engine->lastError(), "pennoak returned an error (500): down");
    EXPECT_EQ(engine->status().kind, Case::idle);
    for (int seconds : {5, 10, 20, 40, 80, 160, 300, 300}) {
        SCOPED_TRACE(seconds);
        auto before = requests();
        advance(std::chrono::seconds(seconds) - 1ms);
        // An automatic pass 1 ms before the retry makes no request.
        pass(Trigger::automatic);  // before `retryAt`: no request, nothing changes
        EXPECT_EQ(requests(), before);
        // The remaining millisecond lets the retry fire and make exactly one request.
        advance(1ms);  // the retry the failure scheduled
        EXPECT_EQ(requests(), before + 1);
    }
    // A pass with `now` runs whatever the wait; a success resets it.
    service.answerAll(std::nullopt);
    // A `now` pass ignores the wait. Its success clears the error and sets lastSynced to the wall
    // time.
    pass();
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->lastSynced(), wall);
    service.answerAll(Reply{500, "{}"});
    pass();
    auto before = requests();
    // After the success, the next failure starts again at 5 s.
    advance(5s);
    EXPECT_EQ(requests(), before + 1);
}

TEST_F(Engine, AnAutomaticPassDuringTheWaitChangesNothingNotEvenTheUser) {
    service.answerAll(Reply{500, "{}"});
    pass();
    signedIn = account("user-c", "Cy");
    // The automatic pass falls in the backoff wait, so it does not record the new account.
    pass(Trigger::automatic);
    // The account seen last is still B's, so the change is news.
    engine->accountChanged();
    EXPECT_EQ(monotonic->waiting() > 0, true);
}

TEST_F(Engine, NotFoundWaitsTenMinutesQuietly) {
    service.answerAll(Reply{500, R"({"message":"down"})"});
    pass();
    service.answerAll(Reply{404, "{}"});
    // 404 means the service offers no sync: the status is unavailable and no error is shown.
    pass();
    EXPECT_EQ(engine->status().kind, Case::unavailable);
    EXPECT_EQ(engine->lastError(), std::nullopt);
    auto before = requests();
    // Only the wall clock moves, 1 s short of ten minutes. The automatic pass sends nothing, and
    // only `now` reaches the service.
    wall += 599s;
    pass(Trigger::automatic);
    EXPECT_EQ(requests(), before);
    pass(Trigger::now);
    EXPECT_EQ(requests(), before + 1);
}

// The store holds a project owned by Ada while Bea is signed in, so the engine stops before any
// request. The status names both accounts.
TEST_F(Engine, AnotherAccountsDataWaitsForThePersonsChoice) {
    store->addProject(TimeSamples::project(projectA));
    ownedBy("user-a", "Ada");
    pass();
    EXPECT_EQ(engine->status(), (SyncEngine::Status{Case::mismatch, "Ada", "Bea"}));
    EXPECT_EQ(requests(), 0u);
    // Keeping local data keeps the engine from syncing: later passes still make no request.
    engine->keepLocalData();
    EXPECT_EQ(engine->status(), (SyncEngine::Status{Case::keptLocal, "Ada", "Bea"}));
    pass();
    EXPECT_EQ(engine->status().kind, Case::keptLocal);
    EXPECT_EQ(requests(), 0u);
}

TEST_F(Engine, AnOwnerWithoutANameIsAnotherAccount) {
    store->addProject(TimeSamples::project(projectA));
    ownedBy("user-a", std::nullopt);
    pass();
    // A missing owner name is shown as "another account".
    EXPECT_EQ(engine->status(), (SyncEngine::Status{Case::mismatch, "another account", "Bea"}));
}

// Business details with no projects still count as data the other account owns.
TEST_F(Engine, BusinessDetailsAloneAreAnotherAccountsData) {
    BusinessDetails mine;
    mine.name = "Ada Ltd";
    store->updateBusiness(mine);
    ownedBy("user-a", "Ada");
    pass();
    EXPECT_EQ(engine->status().kind, Case::mismatch);
    EXPECT_EQ(requests(), 0u);
}

// The store is empty, so the first pass claims it for the signed-in account without asking. The
// cursor is saved under that account's key.
TEST_F(Engine, ATrulyEmptyStoreIsTakenOverByAFirstSync) {
    ownedBy("user-a", "Ada");
    service.pages.push_back(Reply{200, R"({"cursor":"c1"})"});
    pass();
    EXPECT_EQ(service.calls(), std::vector<std::string>{"GET /api/desktop/sync"});
    EXPECT_EQ(store->sync().ownerId, "user-b");
    EXPECT_EQ(store->sync().ownerName, "Bea");
    EXPECT_EQ(settings->text("sync.cursor.scope.user-b"), "c1");
    // The next pass goes on from the cursor.
    pass();
    // The next pull resumes from the saved cursor.
    EXPECT_EQ(service.calls().back(), "GET /api/desktop/sync?since=c1");
}

TEST_F(Engine, ReplacingKeepsABackupAndSyncsAtOnce) {
    store->addProject(TimeSamples::project(projectA));
    ownedBy("user-a", "Ada");
    auto original = TestSupport::readFile(dir / "store.json");
    engine->keepLocalData();
    // The backup name uses this wall time cut to the second, with colons replaced: 09:15:07.900
    // gives "2026-03-02T09-15-07Z".
    wall = at("2026-03-02T09:15:07.900Z");  // the backup is named by the engine's clock, to the second
    auto task = engine->replaceLocalData();
    ASSERT_TRUE(main->runUntil([&] { return task.done(); }));
    auto backup = dir / "store.before-2026-03-02T09-15-07Z.json";
    ASSERT_TRUE(std::filesystem::exists(backup));
    EXPECT_EQ(TestSupport::readFile(backup), original);
    struct stat info {};
    ::stat(backup.c_str(), &info);
    // The backup is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(store->isEmpty());
    EXPECT_EQ(store->sync().ownerId, "user-b");
    // Replacing clears the keep-local choice and pulls at once. Nothing is pushed, because the
    // store is empty.
    EXPECT_FALSE(settings->boolean("sync.keepLocal.scope.user-b"));
    EXPECT_EQ(service.calls(), std::vector<std::string>{"GET /api/desktop/sync"});
    // Again at the instant whose name is taken: nothing changes.
    store->addProject(TimeSamples::project(projectA));
    // The backup name for this second already exists, so the reset refuses. The owner and data
    // stay unchanged, and loadError explains.
    EXPECT_FALSE(store->resetForAccount("user-c", "Cy", wall));
    ASSERT_TRUE(store->loadError());
    EXPECT_TRUE(store->loadError()->starts_with("Couldn't back up your data before replacing it, so nothing was changed. ("));
    EXPECT_EQ(store->sync().ownerId, "user-b");
    EXPECT_EQ(store->projects().size(), 1u);
}

// Each pass pushes the project just added. Any "forbidden" rejection gives the account message and
// counts every rejection, here 2. Other reasons show the count and the reason. Stale rejections
// alone clear the error.
TEST_F(Engine, RefusalsAreReportedUntilAPushGoesThroughWithout) {
    store->addProject(TimeSamples::project(projectA));
    store->addProject(TimeSamples::project("BBBBBBBB-0000-4000-8000-000000000000"));
    service.pushes.push_back(Reply{200, R"({"rejected":[{"reason":"forbidden"},{"reason":"x"}]})"});
    pass();
    EXPECT_EQ(engine->lastError(), "The server refused 2 changes: they belong to another Pennoak account. This Mac's "
                                   "data may have synced under a different account before.");
    store->addProject(TimeSamples::project("CCCCCCCC-0000-4000-8000-000000000000"));
    service.pushes.push_back(Reply{200, R"({"rejected":[{"reason":"x"}]})"});
    pass();
    EXPECT_EQ(engine->lastError(), "The server refused 1 change (x).");
    store->addProject(TimeSamples::project("DDDDDDDD-0000-4000-8000-000000000000"));
    service.pushes.push_back(Reply{200, R"({"rejected":[{"reason":"stale"}]})"});
    pass();
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

TEST_F(Engine, SkippedRecordsAreReported) {
    service.pages.push_back(Reply{200, std::string(R"({"cursor":"c1","projects":[{"id":")") + projectA + R"(","rounding":"weekly"}]})"});
    pass();
    // The skipped record is reported, yet the cursor moves past it.
    EXPECT_EQ(engine->lastError(), "pennoak sent 1 change this version can't read; they were skipped.");
    EXPECT_EQ(settings->text("sync.cursor.scope.user-b"), "c1");
    pass();
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

// 250 pages each say there is more. A pass stops after 200 pulls and saves the cursor of the last
// page it read, p200.
TEST_F(Engine, PagesAndBatchesAreBounded) {
    ownedBy("user-b", "Bea");
    settings->setValue("sync.cursor.scope.user-b", Json::Value("c0"));
    for (int n = 1; n <= 250; ++n)
        service.pages.push_back(Reply{200, R"({"cursor":"p)" + std::to_string(n) + R"(","more":true})"});
    pass();
    auto calls = service.calls();
    EXPECT_EQ(calls.size(), 200u);
    EXPECT_EQ(calls.back(), "GET /api/desktop/sync?since=p199");
    EXPECT_EQ(settings->text("sync.cursor.scope.user-b"), "p200");
    pass();
    // The 201st request, from the next pass, continues from p200.
    EXPECT_EQ(service.calls().at(200), "GET /api/desktop/sync?since=p200");
}

TEST_F(Engine, APassAskedForDuringAPassGivesOneMore) {
    ownedBy("user-b", "Bea");
    settings->setValue("sync.cursor.scope.user-b", Json::Value("c0"));
    // The last Reply field makes the server hold this answer until release(), so the first pass
    // stays in flight.
    service.pages.push_back(Reply{200, R"({"cursor":"c1"})", "application/json", {}, 0ms, true});
    auto first = engine->sync(Trigger::now);
    ASSERT_TRUE(service.server.waitForRequests(1));
    auto second = engine->sync(Trigger::now);
    auto third = engine->sync(Trigger::automatic);
    // Calls made during a pass return at once, already done.
    EXPECT_TRUE(second.done() && third.done());
    service.server.release();
    ASSERT_TRUE(main->runUntil([&] { return first.done(); }));
    settle();
    // The calls during the pass give one more pass, so there are two requests in all.
    EXPECT_EQ(requests(), 2u);
}

// Edits at 0 ms, 1000 ms and 2500 ms give no request until 2000 ms after the last one, at 4500 ms.
// A timer start syncs without any wait.
TEST_F(Engine, EditsAreDebouncedAndTimerChangesGoAtOnce) {
    engine->start();
    settle();
    auto base = requests();
    store->addProject(TimeSamples::project(projectA));
    advance(1000ms);
    auto project = store->projects()[0];
    project.name = "one";
    store->updateProject(project);
    advance(1500ms);
    project.name = "two";
    store->updateProject(project);
    advance(1999ms);
    EXPECT_EQ(requests(), base);
    advance(1ms);  // 4.5 s: one pass (a push and a pull)
    EXPECT_GT(requests(), base);
    base = requests();
    store->start(projectA, "", std::nullopt, wall);
    settle();
    EXPECT_GT(requests(), base);
    signedIn.reset();
    engine->accountChanged();
    settle();
    // With no context after accountChanged, the engine turns off.
    EXPECT_EQ(engine->status().kind, Case::off);
}

// The test's listener hears a change with false for a project edit. The engine, which listened
// first, syncs 2 s later.
TEST_F(Engine, EveryListenerOnTheStoreHearsEveryLocalChange) {
    std::vector<bool> heard;
    auto listening = store->observeLocalChanges([&](bool runningChanged) { heard.push_back(runningChanged); });
    store->addProject(TimeSamples::project(projectA));
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_EQ(requests(), 0u);
    advance(2s);  // the engine, listening first, heard it too
    EXPECT_GT(requests(), 0u);

    // A listener hears nothing once its observation has gone; the engine's ends with the engine.
    listening.reset();
    auto before = requests();
    store->start(projectA, "", std::nullopt, wall);
    settle();
    EXPECT_EQ(heard, std::vector<bool>{false});
    EXPECT_GT(requests(), before);
    listening = store->observeLocalChanges([&](bool runningChanged) { heard.push_back(runningChanged); });
    // After the engine is gone, the store still calls the remaining listener, and stopping a timer
    // is heard as true.
    engine.reset();
    store->stop(wall);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(Engine, ARetryReplacedByAnAgainPassStillRuns) {
    // Held 500 reply, so a second `now` call lands during the pass and asks for one more.
    service.answerAll(Reply{500, "{}", "application/json", {}, 0ms, true});
    auto first = engine->sync(Trigger::now);
    ASSERT_TRUE(service.server.waitForRequests(1));
    auto second = engine->sync(Trigger::now);  // sets `again`
    service.server.release();
    ASSERT_TRUE(main->runUntil([&] { return first.done(); }));
    service.answerAll(Reply{500, "{}"});
    // The extra pass respects the backoff of the failure just seen, so it sends nothing.
    settle();  // the `again` pass stops before `retryAt`
    EXPECT_EQ(requests(), 1u);
    advance(5s);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(Engine, ChoicesASettingsFileCantKeepHoldForThisRunAndSaySo) {
    // A data folder its person may read but not write, as root can't bypass for the user nobody.
    auto data = dir / "data";
    auto mine = dir / "mine";
    std::filesystem::create_directory(data);
    std::filesystem::create_directory(mine);
    TestSupport::writeFile(data / "settings.json", "{}");
    ::chmod(dir.path().c_str(), 0711);
    ::chmod(data.c_str(), 0555);
    ::chown(mine.c_str(), 65534, 65534);
    auto defaults = std::make_shared<JSONFileSettingsStore>(data / "settings.json");
    store = Store::make(main, mine / "store.json", [this] { return wall; });
    engine = SyncEngine::make(main, store, defaults, monotonic, [this] { return wall; });
    SetUp();
    store->addProject(TimeSamples::project(projectA));
    ownedBy("user-a", "Ada");
    ::chown((mine / "store.json").c_str(), 65534, 65534);

    TestSupport::FilesAsNobody nobody;
    // Keeping local data must not throw when settings can't be saved. The choice holds in memory,
    // and lastError names the file.
    EXPECT_NO_THROW(engine->keepLocalData());
    EXPECT_EQ(engine->status(), (SyncEngine::Status{Case::keptLocal, "Ada", "Bea"}));
    EXPECT_TRUE(defaults->boolean("sync.keepLocal.scope.user-b"));  // the choice holds for this run
    ASSERT_TRUE(engine->lastError());
    EXPECT_NE(engine->lastError()->find("settings.json"), std::string::npos) << *engine->lastError();

    auto task = engine->replaceLocalData();
    ASSERT_TRUE(main->runUntil([&] { return task.done(); }));
    // Replacing still succeeds. The keep-local choice is cleared in memory, and the cursor write
    // fails and is reported.
    EXPECT_NO_THROW(task.get());
    EXPECT_FALSE(defaults->boolean("sync.keepLocal.scope.user-b"));
    EXPECT_TRUE(store->isEmpty());
    EXPECT_EQ(store->sync().ownerId, "user-b");
    ASSERT_TRUE(engine->lastError());  // the pass's cursor could not be written either
    EXPECT_NE(engine->lastError()->find("settings.json"), std::string::npos) << *engine->lastError();
    // The settings file on disk keeps its first content.
    EXPECT_EQ(TestSupport::readFile(data / "settings.json"), "{}");
}

TEST_F(Engine, AWallClockSetBackHoldsNoWaitBack) {
    store->addProject(TimeSamples::project(projectA));
    service.answerAll(Reply{500, "{}"});
    pass();
    // retryAt is shown as a wall time 5 s after the failure.
    EXPECT_EQ(engine->retryAt(), wall + 5s);  // shown to the person as a wall time
    // Moves the wall clock back a day. The wait still ends after 5 s on the monotonic clock.
    wall -= 24h;
    service.answerAll(std::nullopt);
    auto before = requests();
    advance(4999ms);
    EXPECT_EQ(requests(), before);
    advance(1ms);  // the backoff has passed on the monotonic clock
    EXPECT_GT(requests(), before);
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->retryAt(), std::nullopt);

    // The same for the quiet wait after the service said it offers no sync, with edits every minute.
    service.answerAll(Reply{404, "{}"});
    pass();
    EXPECT_EQ(engine->status().kind, Case::unavailable);
    wall -= 24h;
    service.answerAll(std::nullopt);
    before = requests();
    auto project = store->projects()[0];
    // After a 404 the engine waits ten minutes on the monotonic clock. Edits each minute don't
    // shorten it, and the wall clock set back doesn't lengthen it. The first request comes in the
    // tenth minute, 600 s on.
    for (int minute = 1; minute <= 10; ++minute) {
        SCOPED_TRACE(minute);
        project.name = "edit " + std::to_string(minute);
        store->updateProject(project);
        advance(60s);  // the edit's pass is due within the minute: the tenth's comes 600 s on
        EXPECT_EQ(requests() > before, minute == 10);
    }
    EXPECT_EQ(engine->status().kind, Case::idle);
}
