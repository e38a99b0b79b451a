/*
 * Checks how an ItemRun is read from loosely typed JSON, how its step pages are read, merged and
 * followed, and which route and endpoint fetch it. Text goes through LooseReading::loose into
 * ItemRun::read or ItemRun::Steps::read and is compared with built values. Merging goes through
 * appending. The paging test drives ChannelEndpoints::itemRunPages against a LoopbackServer that
 * answers by the request's after value, so the order of requested targets can be checked.
 */
#include "PennoakCore/Channel/ItemRun.h"

#include "PennoakCore/Channel/ChannelEndpoints.h"
#include "PennoakCore/Client/EndpointTable.h"
#include "LooseReading.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using LooseReading::loose;

namespace {

// Yields nullopt whenever ItemRun::read rejects the value.
std::optional<ItemRun> run(std::string_view json) { return ItemRun::read(loose(json)); }

// Collects each step's seq in page order, so order and duplicates are compared at once.
std::vector<std::int64_t> seqs(const ItemRun::Steps& steps) {
    std::vector<std::int64_t> out;
    for (const auto& s : steps.items) out.push_back(s.seq);
    return out;
}

}

TEST(ItemRunReading, OnlyAnIdIsRequired) {
    // The id is trimmed and everything else falls back: status is the word for "", and steps are
    // empty.
    auto bare = run(R"({"id":" r1 "})");
    ASSERT_TRUE(bare);
    ItemRun expected;
    expected.id = "r1";
    expected.status = ItemRun::Status::of("");
    EXPECT_EQ(*bare, expected);
    EXPECT_EQ(bare->steps, ItemRun::Steps{});
    // A run is rejected when its id is empty, blank, not a string or missing, or when the value is
    // not an object.
    for (auto json : {R"({"id":""})", R"({"id":"  "})", R"({"id":12})", R"({"id":null})", R"([])", R"({})"})
        EXPECT_EQ(run(json), std::nullopt) << json;
}

TEST(ItemRunReading, FieldsEntriesAndWhatIsDropped) {
    auto full = run(R"({"id":"r1","status":"merged","state":"waiting_on_person","summary":"S","mainLog":"KEP-1",
        "openedAt":"2025-03-01T10:00:00Z",
        "logs":[{"ref":"KEP-1"},{"ref":"KEP-2","id":"i2","title":"Two","status":"in_progress","main":true},
                {"ref":"KEP-3","status":"archived","main":"true"},{"id":"no-ref"},"KEP-4"],
        "pullRequests":[{"url":"HTTPS://github.example/a/b/pull/1","number":"7","state":"queued"},{"number":2},
                        {"url":"github.example/x"}],
        "criteria":[{"task":"T"},{"task":"U","state":"not_met","matched":1,"log":"KEP-1"},{"state":"met"}],
        "risks":[" a ","",3,"b"],"touches":{"a":1},
        "screenshots":[{"id":"s1"},{"filename":"x.png"}],
        "sessions":[{"id":"w1","log":"  ","role":"builder"},{"log":"KEP-1"}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status.value, ItemRunStatus::merged);
    // merged counts as closed; words match exactly, so "Merged" is an unfamiliar status and not
    // closed.
    EXPECT_TRUE(isClosed(full->status));
    EXPECT_FALSE(isClosed(ItemRun::Status::of("open")));
    EXPECT_FALSE(isClosed(ItemRun::Status::of("Merged")));
    EXPECT_EQ(full->state, ItemRun::State(ItemRunState::waitingOnPerson));
    // Log entries without a ref, or that are not objects, are dropped, leaving 3 of 5.
    ASSERT_EQ(full->logs.size(), 3u);
    // With only a ref, the id and title both fall back to it, the status is absent and main is
    // false.
    EXPECT_EQ(full->logs[0], (ItemRun::Log{"KEP-1", "KEP-1", "KEP-1", std::nullopt, false}));
    EXPECT_EQ(full->logs[1], (ItemRun::Log{"i2", "KEP-2", "Two", Status::inProgress, true}));
    // An unrecognised status word reads as absent, and main counts only the boolean true, not the
    // string.
    EXPECT_EQ(full->logs[2].status, std::nullopt);
    EXPECT_FALSE(full->logs[2].main);
    // Of the three pull requests, the one with no number is dropped; "7" given as text is read as
    // 7.
    ASSERT_EQ(full->pullRequests.size(), 2u);
    EXPECT_EQ(full->pullRequests[0].number, 7);
    EXPECT_EQ(full->pullRequests[0].state, ItemRun::PullRequest::State::of("queued"));
    // An upper-case HTTPS scheme still gives a web URL; a pull request with no url gives none.
    EXPECT_TRUE(full->pullRequests[0].webURL());
    EXPECT_EQ(full->pullRequests[1].webURL(), std::nullopt);
    // The criterion without a task is dropped; a missing state reads as unknown, and matched given
    // as 1 reads false.
    ASSERT_EQ(full->criteria.size(), 2u);
    EXPECT_EQ(full->criteria[0].state, CriterionState::unknown);
    EXPECT_EQ(full->criteria[1].state, CriterionState::notMet);
    EXPECT_FALSE(full->criteria[1].matched);
    // Risks are trimmed, and empty or non-string ones are dropped; touches given as an object
    // yields no touches.
    EXPECT_EQ(full->risks, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(full->touches.empty());
    // The entry with only a filename is dropped; with only an id, the next field repeats the id,
    // the media type is application/octet-stream and the numbers are 0.
    ASSERT_EQ(full->screenshots.size(), 1u);
    EXPECT_EQ(full->screenshots[0],
              (ItemRun::Screenshot{"s1", "s1", "application/octet-stream", 0, {}, {}, {}, {}, false}));
    // The session without an id is dropped, and a blank log reads as absent.
    ASSERT_EQ(full->sessions.size(), 1u);
    EXPECT_EQ(full->sessions[0].id(), "w1");
    EXPECT_EQ(full->sessions[0].log, std::nullopt);
    // A blank or non-string state reads as absent.
    EXPECT_EQ(run(R"({"id":"r","state":" "})")->state, std::nullopt);
    EXPECT_EQ(run(R"({"id":"r","state":3})")->state, std::nullopt);
    // A logs value of the wrong type does not reject the run; the rest is still read.
    EXPECT_EQ(run(R"({"id":"r","logs":{"ref":"KEP-1"},"summary":"still read"})")->summary, "still read");
}

TEST(ItemRunReading, StepPages) {
    const auto value = loose(R"({"items":[
        {"seq":5,"kind":"tests","text":"a"},{"seq":3},{"seq":4,"text":"first four"},{"seq":4,"text":"second four"},
        {"seq":"x"},{"seq":2.5},{"kind":"note"},7],
        "byKind":{"tests":3,"note":"many","lint":"2"},"total":"40","nextAfter":5})");
    // Steps are sorted by seq; entries whose seq is not an integer ("x", 2.5) or is missing, and
    // entries that are not objects, are dropped, while both steps with seq 4 stay in the order
    // sent.
    auto page = ItemRun::Steps::read(&value);
    EXPECT_EQ(seqs(page), (std::vector<std::int64_t>{3, 4, 4, 5}));
    EXPECT_EQ(page.items[1].text, "first four");
    // A missing kind reads as the empty word, kept as "".
    EXPECT_EQ(page.items[0].kind, ItemRun::StepKind::of(""));
    EXPECT_EQ(page.items[0].kind.raw(), "");
    // total accepts its number as text; stored counts the 4 kept steps, and cap, absent from the
    // JSON, comes out as 500.
    EXPECT_EQ(page.total, 40);
    EXPECT_EQ(page.stored, 4);
    EXPECT_EQ(page.cap, 500);
    EXPECT_EQ(page.nextAfter, 5);
    // count reads the byKind tally: the text "2" counts as 2, while "many" counts as 0.
    EXPECT_EQ(page.count(ItemRunStepKind::tests), 3);
    EXPECT_EQ(page.count(ItemRunStepKind::note), 0);
    EXPECT_EQ(page.count(ItemRun::StepKind::of("lint")), 2);
    // lastSeq is the highest kept seq.
    EXPECT_EQ(page.lastSeq(), 5);
    // A missing steps value reads as an empty page with no last step.
    EXPECT_EQ(ItemRun::Steps::read(nullptr).lastSeq(), std::nullopt);
    EXPECT_EQ(ItemRun::Steps::read(nullptr), ItemRun::Steps{});
}

TEST(ItemRunReading, LaterPagesMergeWithoutLosingHeldSteps) {
    // Builds a run with one step per number, its text "page n", and the given total.
    auto withSteps = [](std::string id, std::vector<std::int64_t> numbers, std::int64_t total) {
        ItemRun r;
        r.id = std::move(id);
        for (auto n : numbers) r.steps.items.push_back({n, {}, "page " + std::to_string(n)});
        r.steps.total = total;
        return r;
    };
    auto held = withSteps("r1", {1, 2, 3}, 3);
    held.steps.items[1].text = "held two";
    auto page = withSteps("r1", {2, 3, 4, 5}, 9);
    page.summary = "newer";
    // Steps the held run lacks are added in seq order, held steps win over the page's copies, and
    // total and summary come from the page.
    auto merged = held.appending(page);
    EXPECT_EQ(seqs(merged.steps), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(merged.steps.items[1].text, "held two");
    EXPECT_EQ(merged.steps.total, 9);
    EXPECT_EQ(merged.summary, "newer");
    // Step 0 is not kept when merged into an empty run, leaving 1 and 2.
    EXPECT_EQ(seqs(withSteps("r1", {}, 0).appending(withSteps("r1", {0, 1, 2}, 3)).steps),
              (std::vector<std::int64_t>{1, 2}));
    // A page for another run replaces the held run outright.
    EXPECT_EQ(held.appending(withSteps("r2", {7}, 1)), withSteps("r2", {7}, 1));
}

TEST(ItemRunReading, RoutesAndTheCall) {
    static const ChannelSource board{"12", "web app", "r-1"};
    // The board comes before after and limit, and the source's run id is not part of this route.
    EXPECT_EQ(ItemChannelRoutes::run(board, 40, 100), "api/desktop/items/12/run?board=web%20app&after=40&limit=100");
    // A slash in the item id is escaped inside its segment rather than opening a new one.
    EXPECT_EQ(ItemChannelRoutes::run(ChannelSource{"1/2 3"}), "api/desktop/items/1%2F2%203/run");
    // An after of 0 is left out, and a limit of 0 is raised to 1.
    EXPECT_EQ(ItemChannelRoutes::run(ChannelSource{"12"}, 0, 0), "api/desktop/items/12/run?limit=1");
    // A limit of 501 is held to 500.
    EXPECT_EQ(ItemChannelRoutes::run(ChannelSource{"12"}, 1, 501), "api/desktop/items/12/run?after=1&limit=500");
    // A negative after is left out, and when no limit is given none is sent.
    EXPECT_EQ(ItemChannelRoutes::run(ChannelSource{"12"}, -4), "api/desktop/items/12/run");

    // A null run, or a run whose id is a number, reads as no run rather than failing.
    const EndpointTable::Endpoint calls[] = {
        {"item only",
         [](auto& c) {
             auto read = ChannelEndpoints::itemRun(c, ChannelSource{"12"});
             EXPECT_EQ(read.item->id, "12");
             EXPECT_EQ(read.run, std::nullopt);
         },
         "GET", "/api/desktop/items/12/run", std::nullopt, R"({"item":{"id":"12"}})"},
        {"run null", [](auto& c) { EXPECT_EQ(ChannelEndpoints::itemRun(c, ChannelSource{"12"}, 3), ItemRunRead{}); },
         "GET", "/api/desktop/items/12/run?after=3", std::nullopt, R"({"run":null})"},
        {"numeric run id",
         [](auto& c) { EXPECT_EQ(ChannelEndpoints::itemRun(c, ChannelSource{"12"}).run, std::nullopt); }, "GET",
         "/api/desktop/items/12/run", std::nullopt, R"({"run":{"id":7}})"},
        {"run", [](auto& c) { EXPECT_EQ(ChannelEndpoints::itemRun(c, board).run->id, "r1"); }, "GET",
         "/api/desktop/items/12/run?board=web%20app", std::nullopt, R"({"run":{"id":"r1"}})"},
    };
    EndpointTable::check(calls, std::chrono::seconds(20));

    TestSupport::LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Bodies with neither a run nor an item, including a list and an HTML page, fail as server
    // errors saying there is no run.
    for (auto body : {"{}", "[]", R"({"other":1})", "<html></html>"}) {
        server.answer(TestSupport::Reply{200, body});
        try {
            ChannelEndpoints::itemRun(client, ChannelSource{"12"});
            ADD_FAILURE() << body;
        } catch (const APIError& e) { EXPECT_EQ(e, APIError::server(200, "Unexpected response shape: no run")) << body; }
    }
}

TEST(ItemRunReading, PagesAreReadFromTheHeldLastStepOn) {
    TestSupport::LoopbackServer server;
    // Builds one answer: the given seqs as note steps, a total of 5, and nextAfter only when
    // given.
    auto page = [](std::vector<int> seqs, std::optional<int> nextAfter) {
        Json::Value items = Json::Value::array();
        for (int seq : seqs) items.push_back({{"seq", seq}, {"kind", "note"}});
        Json::Value steps = {{"items", items}, {"total", 5}};
        if (nextAfter) steps["nextAfter"] = *nextAfter;
        return Json::compact({{"run", {{"id", "r1"}, {"steps", steps}}}});
    };
    // The answer follows the request's after value: none gives 1 and 2 with nextAfter 2, after=2
    // gives 2 to 4 with nextAfter 4, and after=4 gives 5 with no nextAfter, which ends the paging.
    server.answer([&](const TestSupport::RecordedRequest& request) {
        if (request.target.ends_with("after=2")) return TestSupport::Reply{200, page({2, 3, 4}, 4)};
        if (request.target.ends_with("after=4")) return TestSupport::Reply{200, page({5}, std::nullopt)};
        return TestSupport::Reply{200, page({1, 2}, 2)};
    });
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    auto read = ChannelEndpoints::itemRunPages(client, ChannelSource{"12"});
    // The overlapping steps 2 and 4 are kept once each, giving 1 to 5.
    EXPECT_EQ(seqs(read.run->steps), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(read.run->steps.total, 5);
    std::vector<std::string> targets;
    for (const auto& r : server.requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/desktop/items/12/run", "/api/desktop/items/12/run?after=2",
                                                 "/api/desktop/items/12/run?after=4"}));

    // A held run reads on from its last step; a service that keeps offering the same page is left.
    server.clear();
    // The page repeats nextAfter 5, the value just asked for, so no second request follows.
    server.answer(TestSupport::Reply{200, page({4, 5}, 5)});
    auto held = read.run;
    // The held run's last step, 5, becomes the first after value, and the held steps survive the
    // merge.
    EXPECT_EQ(seqs(ChannelEndpoints::itemRunPages(client, ChannelSource{"12"}, held).run->steps),
              (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().at(0).target, "/api/desktop/items/12/run?after=5");
}
