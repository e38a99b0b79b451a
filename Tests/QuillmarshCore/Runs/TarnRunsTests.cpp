/*
 * Tests TarnRuns, the store of runs, their records, progress and per-run write counters, against
 * the loopback server and a sample account. The main concern is loads racing writes. A list load
 * answered after a write keeps what the write stored, and a run load asked while a write is out is
 * dropped. Emptying the store when the person changes or signs out also drops writes begun before.
 * Other tests cover how often the list is polled, progress paging, cancelling that applies at once
 * and is undone on refusal, and the possible outcomes of sending a log.
 */
#include "RunsFixture.h"

#include <gtest/gtest.h>

using namespace RunsTesting;
using ListState = TarnRuns::ListState;
using Sent = TarnRuns::Sent;
using Cancelling = TarnRuns::Cancelling;
using Pennoak::RunStatus;

namespace {

// The escalate endpoint for item 12 of board "web", which send("web", 12) posts to.
const std::string escalatePath = "/p/api/desktop/boards/web/items/12/escalate";

// The answer expected when the service has queued run `run`.
Refusable<Sent> queued(const std::string& run) { return Sent(TarnRuns::Queued{run}); }

// `if (co_await runs->cancel(...))` must not compile: it would read "not refused" and so count
// "nothing to cancel" as cancelled.
template <class Answer>
concept TestsAsCondition = requires(const Answer& answer) {
    // Any type usable as the condition of ?: qualifies, since that operand is contextually
    // converted, so an explicit operator bool counts too.
    answer ? 1 : 0;
};
// Pulls the answer type out of a member function that returns Async::Task, so the checks below
// follow cancel's declared return type.
template <class Operation>
struct AnswerOf;
template <class Owner, class Answer, class... Arguments>
struct AnswerOf<Async::Task<Answer> (Owner::*)(Arguments...)> {
    using type = Answer;
};
static_assert(TestsAsCondition<Refusable<Cancelling>>);  // a Refusable has one, and the concept sees it
// Neither cancel's answer nor the Cancelling it carries can be used as a bool, so a caller has to
// compare against cancelled or nothingToCancel.
static_assert(!TestsAsCondition<AnswerOf<decltype(&TarnRuns::cancel)>::type>);
static_assert(!TestsAsCondition<Cancelling>);

// A sample account's store showing run "R" (building, with its record).
struct SampleRuns {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    Date now = *Iso8601::parse("2026-03-02T08:00:00Z");
    std::shared_ptr<TarnAccount> account = TarnAccount::sample(
        main, TarnAccount::Sample{Pennoak::Me::fromJson(Json::parse(personJson("u1"))), {}, {}, nullptr});
    // The store's clock reads `now`, so a cancel's finishedAt can be compared with it.
    std::shared_ptr<TarnRuns> runs = TarnRuns::make(main, account, [this] { return now; });

    // Shows R's summary and R's record, with the last argument empty.
    SampleRuns() { runs->showSample({summary("R")}, {detail("R")}, {}); }
};

}

TEST(TarnRuns, LoadsThatRaceAWriteKeepWhatTheWriteStored) {
    RunsFixture f;
    f.loadList({summaryJson("R"), summaryJson("S", "awaiting_review")});

    // A list load asks, then a send-back of R goes out and comes back before the list does.
    f.route("GET " + runsPath,
            held(json(listJson(
                {summaryJson("R", "reviewing"), summaryJson("S", "awaiting_review", 2), summaryJson("T", "queued")}))));
    // Clears earlier requests, so waitForRequests(1) waits for this list request alone.
    f.server.clear();
    auto loading = f.runs->loadList();
    ASSERT_TRUE(f.server.waitForRequests(1));
    f.route("POST " + runsPath + "/R/send-back", json(detailJson("R", "queued", 2)));
    // The note is sent without its surrounding spaces and newline.
    EXPECT_EQ(f.finish(f.runs->sendBack("R", "  fix it\n")), Refusable<>());
    EXPECT_EQ(Json::parse(f.requestsTo("POST " + runsPath + "/R/send-back").at(0).body)["note"], "fix it");
    f.server.release();
    f.finish(loading);
    // R keeps the row its send-back stored (queued, round 2), not the list's "reviewing" row. S
    // and T take the list's rows.
    EXPECT_EQ(f.runs->runs(), (std::vector{detail("R", "queued", 2).summary, summary("S", "awaiting_review", 2),
                                           summary("T", "queued")}));
    EXPECT_EQ(f.runs->details().at("R"), detail("R", "queued", 2));
    // A write counts one when it goes out and one when it lands, so a finished write leaves 2; the
    // approve test below sees 1 while its request is held.
    EXPECT_EQ(f.writes("R"), 2);

    // A run load that asks while a cancellation is out is dropped, though it answers first.
    f.route("POST " + runsPath + "/S/cancel", held(json(detailJson("S", "cancelled", 2))));
    f.server.clear();
    auto cancelling = f.runs->cancel("S");
    ASSERT_TRUE(f.server.waitForRequests(1));
    // The cancellation shows at once, before the service answers.
    EXPECT_EQ(f.runs->run("S")->status, RunStatus::cancelled);
    f.route("GET " + runsPath + "/S", json(detailJson("S", "awaiting_review", 2)));
    f.finish(f.runs->loadRun("S"));
    // The run load answered, but it was dropped: there is no record and the status is still
    // cancelled.
    EXPECT_FALSE(f.runs->details().contains("S"));
    EXPECT_EQ(f.runs->run("S")->status, RunStatus::cancelled);
    f.server.release();
    EXPECT_EQ(f.finish(cancelling), Cancelling::cancelled);
    EXPECT_EQ(f.runs->details().at("S"), detail("S", "cancelled", 2));
    EXPECT_EQ(f.writes("S"), 2);

    // With the writes over, loads are taken again; a run the list lacks goes to its end.
    f.route("GET " + runsPath + "/U", json(detailJson("U")));
    f.finish(f.runs->loadRun("U"));
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"R", "S", "T", "U"}));
}

// Switching person clears the list, the records, the file cache and the load time at once, and
// signing out does the same and empties userID.
TEST(TarnRuns, AnotherPersonOrASignOutEmptiesTheStoreAtOnce) {
    RunsFixture f;
    f.loadList({summaryJson("R")});
    f.route("GET " + runsPath + "/R", json(detailJson("R")));
    f.finish(f.runs->loadRun("R"));
    f.runs->showSample({{"R", {{"a1", "bytes"}}}});
    EXPECT_EQ(f.runs->userID(), "u1");

    std::vector<ListState> states;
    // Records the list state each time the store reports that it changed.
    auto watch = f.runs->observe([&](TarnRuns::Property property) {
        if (property == TarnRuns::Property::listState) states.push_back(f.runs->listState());
    });
    f.switchPerson("u2");
    EXPECT_TRUE(f.runs->runs().empty());
    EXPECT_TRUE(f.runs->details().empty());
    EXPECT_TRUE(f.runs->files().bytes.empty());
    EXPECT_EQ(f.runs->loadedAt(), std::nullopt);
    EXPECT_EQ(f.runs->userID(), "u2");

    f.route("GET " + runsPath, held(json(listJson({summaryJson("Q")}))));
    f.server.clear();
    auto loading = f.runs->loadList();
    ASSERT_TRUE(f.server.waitForRequests(1));
    // The switch reported idle, then the new load reported loading while its request was held.
    EXPECT_EQ(states, (std::vector{ListState::idle(), ListState::loading()}));
    f.server.release();
    f.finish(loading);
    EXPECT_EQ(f.ids(), std::vector<std::string>{"Q"});

    f.finish(f.account->signOut());
    EXPECT_TRUE(f.runs->runs().empty());
    EXPECT_EQ(f.runs->listState(), ListState::idle());
    EXPECT_EQ(f.runs->userID(), std::nullopt);
}

// An approve still out when the person switches ends without a refusal, but it stores nothing and
// leaves no counter for the run.
TEST(TarnRuns, AWriteBegunBeforeTheStoreEmptiedNeitherLandsNorMovesACounter) {
    RunsFixture f;
    f.loadList({summaryJson("R", "awaiting_review")});
    f.route("POST " + runsPath + "/R/approve", held(json(detailJson("R", "approved"))));
    f.server.clear();
    auto approving = f.runs->approve("R");
    ASSERT_TRUE(f.server.waitForRequests(1));
    // The counter reads 1 while the write is out.
    EXPECT_EQ(f.writes("R"), 1);

    f.switchPerson("u2");
    f.server.release();
    EXPECT_EQ(f.finish(approving), Refusable<>());
    EXPECT_EQ(f.writes("R"), std::nullopt);
    EXPECT_TRUE(f.runs->runs().empty());
    EXPECT_TRUE(f.runs->details().empty());

    // So the new person's loads of that run are not dropped for good.
    f.route("GET " + runsPath + "/R", json(detailJson("R", "approved")));
    f.finish(f.runs->loadRun("R"));
    EXPECT_TRUE(f.runs->details().contains("R"));
}

// Three cases follow. A failed refresh with a list held keeps the list, the state and the load
// time. With no list the state becomes failed, carrying the error sentence. A 401 signs the
// account out and leaves the state idle.
TEST(TarnRuns, AFailedRefreshChangesNothingWhileAListIsHeld) {
    {
        RunsFixture f;
        f.loadList({summaryJson("R")});
        auto loadedAt = f.runs->loadedAt();
        // Moves the clock forward, so a changed loadedAt would show.
        f.now += std::chrono::minutes(1);
        f.route("GET " + runsPath, Reply{500, R"({"message":"Down for a moment"})"});
        f.finish(f.runs->loadList());
        EXPECT_EQ(f.ids(), std::vector<std::string>{"R"});
        EXPECT_EQ(f.runs->listState(), ListState::loaded());
        EXPECT_EQ(f.runs->loadedAt(), loadedAt);
    }
    {
        RunsFixture f;
        f.route("GET " + runsPath, Reply{500, R"({"message":"Down for a moment"})"});
        f.finish(f.runs->loadList());
        EXPECT_EQ(f.runs->listState(), ListState::failed("pennoak returned an error (500): Down for a moment"));
    }
    {
        RunsFixture f;
        f.route("GET " + runsPath, Reply{401, "{}"});
        f.finish(f.runs->loadList());
        EXPECT_EQ(f.account->phase(), TarnAccount::Phase::signedOut);
        EXPECT_EQ(f.runs->listState(), ListState::idle());
    }
}

// In these cases the interval is 10 seconds whenever a run is queued, building or reviewing, 30
// seconds when the list is showing without such a run, and none when nothing shows and no run is
// under way.
TEST(TarnRuns, PollsTheListFasterWhileARunIsUnderWay) {
    struct Case {
        std::vector<std::string> statuses;
        bool showing;
        std::optional<std::chrono::seconds> interval;
    };
    const std::vector<Case> cases = {
        {{"queued"}, false, std::chrono::seconds(10)},
        {{"merged", "reviewing"}, true, std::chrono::seconds(10)},
        {{"building"}, false, std::chrono::seconds(10)},
        {{"awaiting_review", "failed"}, true, std::chrono::seconds(30)},
        {{"awaiting_review"}, false, std::nullopt},
        {{}, true, std::chrono::seconds(30)},
    };
    for (const auto& c : cases) {
        std::vector<Pennoak::RunSummary> runs;
        // Run ids R0, R1 and so on, one for each status.
        for (const auto& status : c.statuses) runs.push_back(summary("R" + std::to_string(runs.size()), status));
        EXPECT_EQ(TarnRuns::listInterval(runs, c.showing), c.interval) << c.statuses.size() << " " << c.showing;
    }

    // A person without unattended runs: no polling, no following, no loading.
    RunsFixture f(false);
    f.route("GET /p/api/desktop/me", Reply{200, personJson("u1", false)});
    f.signIn("tok", SignIn::Source::borrowed);
    f.runs->showSample({summary("R", "building")}, {}, {});
    EXPECT_FALSE(f.runs->isEnabled());
    EXPECT_EQ(f.runs->listInterval(true), std::nullopt);
    EXPECT_FALSE(f.runs->follows("R", true));
    f.server.clear();
    f.finish(f.runs->loadList());
    // For this person loadList sends no request.
    EXPECT_TRUE(f.server.requests().empty());
}

// The first progress request carries no since, and the second carries since=2, matching the
// routes. The held progress is the first answer merged with the second, two events in all.
TEST(TarnRuns, ProgressAsksFromWhereItStoppedAndMerges) {
    RunsFixture f;
    f.loadList({summaryJson("R")});
    // follows is true for a run the list holds and false for an unknown id.
    EXPECT_TRUE(f.runs->follows("R", true));
    EXPECT_FALSE(f.runs->follows("X", true));
    auto first = RunSamples::progress();
    f.route("GET " + runsPath + "/R/progress", json(first));
    f.finish(f.runs->loadProgress("R"));
    auto second = RunSamples::progress();
    second["events"] = Json::parse(R"([{"seq":2,"round":2,"at":"2026-03-01T09:05:00Z","kind":"note","text":"On"}])");
    second["nextSeq"] = 3;
    f.route("GET " + runsPath + "/R/progress?since=2", json(second));
    f.finish(f.runs->loadProgress("R"));

    auto asked = f.requestsTo("GET " + runsPath + "/R/progress");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].target, runsPath + "/R/progress");
    EXPECT_EQ(asked[1].target, runsPath + "/R/progress?since=2");
    const auto& held = f.runs->progress().at("R");
    EXPECT_EQ(held, Pennoak::RunProgress::fromJson(first).merging(Pennoak::RunProgress::fromJson(second)));
    EXPECT_EQ(held.events.size(), 2u);
}

// On the sample store, a cancel sets the status to cancelled, finishedAt to the clock and progress
// to none, updates the list row and counts 2. A second cancel is nothingToCancel and moves no
// counter.
TEST(TarnRuns, CancellingAppliesAtOnceAndARefusalPutsTheRunBack) {
    {
        SampleRuns s;
        EXPECT_EQ(s.runs->cancel("R").get(), Cancelling::cancelled);
        auto run = *s.runs->run("R");
        EXPECT_EQ(run.status, RunStatus::cancelled);
        EXPECT_EQ(run.finishedAt, s.now);
        EXPECT_EQ(run.progress, std::nullopt);
        EXPECT_EQ(s.runs->runs().at(0), run);
        EXPECT_EQ(s.runs->writes().at("R"), 2);
        EXPECT_EQ(s.runs->cancel("R").get(), Cancelling::nothingToCancel);  // cancelled runs cannot be cancelled again
        EXPECT_EQ(s.runs->writes().at("R"), 2);
    }
    {
        RunsFixture f(false);
        f.runs->showSample({summary("R")}, {}, {});
        // Signed out, the refusal is also kept for the run, under refusals, until it is dismissed.
        EXPECT_EQ(f.finish(f.runs->cancel("R")), refuse("Sign in to cancel a run."));
        EXPECT_EQ(f.runs->refusals().at("R"), "Sign in to cancel a run.");
        EXPECT_EQ(f.writes("R"), std::nullopt);
        // An unknown run id gives nothingToCancel, not a refusal.
        EXPECT_EQ(f.finish(f.runs->cancel("unknown")), Cancelling::nothingToCancel);
    }
    RunsFixture f;
    f.loadList({summaryJson("R"), summaryJson("M", "merged")});
    f.route("GET " + runsPath + "/R", json(detailJson("R")));
    f.finish(f.runs->loadRun("R"));
    auto row = f.runs->runs().at(0);
    auto record = f.runs->details().at("R");
    // The row has progress, which a cancel clears, so restoring the row after a refusal is
    // visible.
    ASSERT_TRUE(row.progress);
    f.route("POST " + runsPath + "/R/cancel", Reply{500, R"({"message":"Runner unreachable"})"});
    EXPECT_EQ(f.finish(f.runs->cancel("R")), refuse("pennoak returned an error (500): Runner unreachable"));
    EXPECT_EQ(f.runs->runs().at(0), row);
    EXPECT_EQ(f.runs->details().at("R"), record);
    EXPECT_EQ(f.runs->refusals().at("R"), "pennoak returned an error (500): Runner unreachable");
    // The refused cancel still counts its two steps.
    EXPECT_EQ(f.writes("R"), 2);
    f.runs->dismissRefusal("R");
    EXPECT_TRUE(f.runs->refusals().empty());

    f.server.clear();
    // A merged run has nothing to cancel, and no request goes out.
    EXPECT_EQ(f.finish(f.runs->cancel("M")), Cancelling::nothingToCancel);
    EXPECT_TRUE(f.server.requests().empty());
}

// A queued answer for a new run puts it first. A run already listed keeps its place and takes the
// answer's round, so the ids read N, A, B.
TEST(TarnRuns, SendingPutsTheRunFirstAndLoadsARunAlreadyUnderWay) {
    RunsFixture f;
    f.loadList({summaryJson("A"), summaryJson("B")});
    f.route("POST " + escalatePath, json(detailJson("N", "queued")));
    EXPECT_EQ(f.finish(f.runs->send("web", 12)), queued("N"));
    f.route("POST " + escalatePath, json(detailJson("B", "queued", 2)));
    EXPECT_EQ(f.finish(f.runs->send("web", 12, std::vector<std::string>{"o/web"}, true)), queued("B"));
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"N", "A", "B"}));
    EXPECT_EQ(f.runs->run("B")->round, 2);
    // The second send's body carries its repos and confirm flag.
    EXPECT_EQ(Json::parse(f.requestsTo("POST " + escalatePath).at(1).body),
              Json::parse(R"({"repos":["o/web"],"confirm":true})"));

    // Already running: the list and the active run are loaded before the answer comes.
    f.route("POST " + escalatePath,
            Reply{409, R"({"error":"already_running","activeRunId":"X","message":"A run is on it."})"});
    f.route("GET " + runsPath, json(listJson({summaryJson("X"), summaryJson("A")})));
    f.route("GET " + runsPath + "/X", json(detailJson("X")));
    f.server.clear();
    auto sending = f.runs->send("web", 12);
    // A 409 already_running becomes AlreadyRunning with the active run id, but only after the list
    // and then that run have been loaded.
    EXPECT_EQ(f.finish(sending), Refusable<Sent>(TarnRuns::AlreadyRunning{"X"}));
    std::vector<std::string> asked;
    for (const auto& request : f.server.requests()) asked.push_back(request.method + " " + request.target);
    EXPECT_EQ(asked, (std::vector<std::string>{"POST " + escalatePath, "GET " + runsPath, "GET " + runsPath + "/X"}));
    EXPECT_TRUE(f.runs->details().contains("X"));
    EXPECT_EQ(f.runs->activeRun("alpha", 12)->id, "X");  // the list's first active run of that log
    EXPECT_EQ(f.runs->activeRun("alpha", 13)->id, "X");  // a member of its group
    EXPECT_EQ(f.runs->activeRun("alpha", 99), std::nullopt);
    // Another log name with the same number finds no active run.
    EXPECT_EQ(f.runs->activeRun("web", 12), std::nullopt);

    // Already merged: answered at once with the service's pull requests.
    f.route("POST " + escalatePath, Reply{409, R"({"error":"already_merged","message":"Merged already.",
        "prs":[{"url":"https://gh.example/o/web/pull/9","repo":"o/web","number":9}]})"});
    f.server.clear();
    auto answer = f.finish(f.runs->send("web", 12));
    ASSERT_TRUE(answer);
    auto merged = std::get_if<TarnRuns::AlreadyMerged>(&*answer);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->message, "Merged already.");
    ASSERT_EQ(merged->prs.size(), 1u);
    EXPECT_EQ(merged->prs[0].number, 9);
    // Only the post went out: nothing is loaded for an already merged answer.
    EXPECT_EQ(f.server.requests().size(), 1u);

    // Together: the person's logs as numbers, the new run loaded before the answer.
    f.route("POST /p/api/desktop/boards/web/escalate",
            json(Json::parse(R"({"group":{"runId":"G","status":"queued","logs":["KEP-1","KEP-2"]}})")));
    f.route("GET " + runsPath + "/G", json(detailJson("G", "queued")));
    auto together = f.finish(f.runs->sendTogether("web", {1, 2}));
    // Streams the refusal sentence if the answer is not the expected one.
    EXPECT_EQ(together, queued("G")) << (together ? "" : together.error().sentence);
    EXPECT_EQ(Json::parse(f.requestsTo("POST /p/api/desktop/boards/web/escalate").at(0).body),
              Json::parse(R"({"numbers":[1,2],"group":true})"));
    EXPECT_TRUE(f.runs->details().contains("G"));
}

// The sample store and a signed-out store refuse the writes tried here, each with its own
// sentence, count no write and send no request.
TEST(TarnRuns, SampleDataAndSignedOutAccountsSendNothing) {
    SampleRuns s;
    EXPECT_EQ(s.runs->send("web", 12).get(), refuse("Sample data has no Tollgrave to send to."));
    EXPECT_EQ(s.runs->approve("R").get(), refuse("Sample data has no Tollgrave to answer."));
    EXPECT_EQ(s.runs->writes().count("R"), 0u);
    // linked on the sample store gets the sign-in sentence, not a sample-data one.
    EXPECT_EQ(s.runs->linked("web", 12).get(), refuse("Sign in to see this log's linked logs."));

    RunsFixture f(false);
    f.runs->showSample({summary("R")}, {}, {});
    EXPECT_EQ(f.finish(f.runs->sendTogether("web", {1})), refuse("Sign in to send a log to Tollgrave."));
    EXPECT_EQ(f.finish(f.runs->setReviewers("R", {"u2"})), refuse("Sign in to ask someone to review."));
    EXPECT_EQ(f.writes("R"), std::nullopt);
    EXPECT_TRUE(f.server.requests().empty());
}
