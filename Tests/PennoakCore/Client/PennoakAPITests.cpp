/*
 * Checks each endpoint wrapper against a loopback server. A table sends every call once and
 * compares the method, target, token, Accept header and JSON body, while each row's lambda checks
 * the decoded answer. Further tests check that path segments naming nothing are refused before any
 * request goes out. They also check that server refusals and answers of the wrong shape reach the
 * caller as APIError values.
 */
#include "PennoakCore/Models/SetupEndpoints.h"
#include "PennoakCore/Models/BoardEndpoints.h"
#include "PennoakCore/Models/FeedEndpoints.h"
#include "PennoakCore/Models/ItemEndpoints.h"
#include "PennoakCore/Models/MessageEndpoints.h"
#include "PennoakCore/Models/PersonEndpoints.h"
#include "PennoakCore/Models/WorkEndpoints.h"

#include "EndpointTable.h"
#include "PennoakCore/ModelSamples.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Pennoak;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// Sample item and project models in compact JSON, used as answer bodies for the endpoints that
// return them.
std::string itemJson() { return Json::compact(ModelSamples::item()); }
std::string projectJson() { return Json::compact(ModelSamples::project()); }

// An answer for the message endpoints; the whole-board sendMessage row checks its id.
const std::string messageJson =
    R"({"id":"m1","body":"Hi","from":"Ada","scope":"direct","informational":false,"createdAt":"2026-03-02T09:00:00Z","project":{"slug":"alpha","name":"Alpha"}})";
// A minted key answer; the first createKey row checks that its key comes back.
const std::string mintedKeyJson =
    R"({"key":"pk_live_5ecret","id":"k1","prefix":"pk_live","label":"Laptop","orgId":"o1","purpose":"claude-code","mcpUrl":"https://p.example/mcp","createdAt":"2026-03-01T09:00:00Z"})";

using EndpointTable::Endpoint;

TEST(PennoakEndpoints, SendExactlyTheirMethodPathAndBodyAndDecodeTheirAnswer) {
    // A slug or task id is percent-encoded as one segment, with spaces as %20 and slashes as %2F.
    // Status::unknown and absent options are left out of create and createKey bodies. A cursor
    // that is not valid UTF-8 is dropped from the feed query. A negative day count passes through
    // unchanged, and deleteBoard accepts any 2xx body.
    const Endpoint endpoints[] = {
        {"me", [](auto& c) { EXPECT_EQ(PersonEndpoints::me(c).user.id, "u1"); }, "GET", "/api/desktop/me", std::nullopt,
         R"({"user":{"id":"u1","name":"Ada"},"orgs":[],"projects":[]})"},
        {"reportTimeZone", [](auto& c) { EXPECT_TRUE(PersonEndpoints::reportTimeZone(c, "Europe/Oslo").changed); },
         "PATCH", "/api/desktop/me", R"({"timezone":"Europe/Oslo"})",
         R"({"timezone":"Europe/Oslo","timezoneAuto":false,"changed":true})"},
        {"work", [](auto& c) { EXPECT_EQ(WorkEndpoints::work(c).size(), 1u); }, "GET", "/api/desktop/work",
         std::nullopt, R"({"items":[)" + itemJson() + "]}"},
        {"work, empty", [](auto& c) { EXPECT_TRUE(WorkEndpoints::work(c).empty()); }, "GET", "/api/desktop/work",
         std::nullopt, R"({"items":[]})"},
        {"workPage", [](auto& c) { EXPECT_EQ(WorkEndpoints::workPage(c).items.at(0).number, 12); }, "GET",
         "/api/desktop/work", std::nullopt, R"({"items":[)" + itemJson() + "]}"},
        {"board", [](auto& c) { EXPECT_EQ(BoardEndpoints::board(c, "alpha").project.slug, "alpha"); }, "GET",
         "/api/desktop/boards/alpha", std::nullopt,
         R"({"project":)" + projectJson() + R"(,"columns":[],"members":[],"labels":[]})"},
        // A slug is one segment: its slash cannot climb to another endpoint with the token.
        {"board, slug with space and slash", [](auto& c) { BoardEndpoints::board(c, "my board/../../keys"); }, "GET",
         "/api/desktop/boards/my%20board%2F..%2F..%2Fkeys", std::nullopt,
         R"({"project":)" + projectJson() + R"(,"columns":[],"members":[],"labels":[]})"},
        {"item", [](auto& c) { EXPECT_EQ(ItemEndpoints::item(c, "alpha", 12).item.ref, "KEP-12"); }, "GET",
         "/api/desktop/boards/alpha/items/12", std::nullopt, itemJson()},
        {"update",
         [](auto& c) {
             // Only the set fields go out: the status, and the epic cleared, which the body shows
             // as an explicit null.
             ItemPatch patch;
             patch.status = Status::done;
             patch.epic = Clearable<std::int64_t>::clear();
             ItemEndpoints::update(c, "alpha", 12, patch);
         },
         "PATCH", "/api/desktop/boards/alpha/items/12", R"({"status":"done","epic":null})", itemJson()},
        {"create", [](auto& c) { EXPECT_EQ(ItemEndpoints::create(c, "alpha", "New").number, 12); }, "POST",
         "/api/desktop/boards/alpha/items", R"({"title":"New"})", itemJson()},
        {"create, catch-all status left out",
         [](auto& c) { ItemEndpoints::create(c, "alpha", "New", "Why", Status::unknown, 7); }, "POST",
         "/api/desktop/boards/alpha/items", R"({"title":"New","description":"Why","epic":7})", itemJson()},
        {"create, known status",
         [](auto& c) { ItemEndpoints::create(c, "alpha", "New", std::nullopt, Status::inProgress); }, "POST",
         "/api/desktop/boards/alpha/items", R"({"title":"New","status":"in_progress"})", itemJson()},
        {"personalLog", [](auto& c) { ItemEndpoints::personalLog(c, "Mine"); }, "POST", "/api/desktop/personal-log",
         R"({"title":"Mine"})", itemJson()},
        {"personalLog, description", [](auto& c) { ItemEndpoints::personalLog(c, "Mine", "Notes"); }, "POST",
         "/api/desktop/personal-log", R"({"title":"Mine","description":"Notes"})", itemJson()},
        {"addNote", [](auto& c) { EXPECT_EQ(ItemEndpoints::addNote(c, "alpha", 12, "Looks good").id, "n1"); }, "POST",
         "/api/desktop/boards/alpha/items/12/notes", R"({"body":"Looks good"})",
         R"({"id":"n1","actor":"Ada","body":"Looks good","createdAt":"2026-03-01T09:00:00Z"})"},
        {"addTask", [](auto& c) { EXPECT_EQ(ItemEndpoints::addTask(c, "alpha", 12, "Write tests").id, "t1"); }, "POST",
         "/api/desktop/boards/alpha/items/12/tasks", R"({"title":"Write tests"})",
         R"({"id":"t1","title":"Write tests","done":false})"},
        {"updateTask, nothing given", [](auto& c) { ItemEndpoints::updateTask(c, "alpha", 12, "t 1/2"); }, "PATCH",
         "/api/desktop/boards/alpha/items/12/tasks/t%201%2F2", "{}", R"({"id":"t1","title":"T","done":false})"},
        {"updateTask", [](auto& c) { EXPECT_TRUE(ItemEndpoints::updateTask(c, "alpha", 12, "t1", true, "T").done); },
         "PATCH", "/api/desktop/boards/alpha/items/12/tasks/t1", R"({"done":true,"title":"T"})",
         R"({"id":"t1","title":"T","done":true})"},
        {"contributions", [](auto& c) { WorkEndpoints::contributions(c, "alpha", 30); }, "GET",
         "/api/desktop/boards/alpha/contributions?days=30", std::nullopt, R"({"days":[],"people":[]})"},
        {"myContributions", [](auto& c) { EXPECT_EQ(WorkEndpoints::myContributions(c, -1).boards, 1); }, "GET",
         "/api/desktop/contributions?days=-1", std::nullopt,
         R"({"days":[],"person":{"id":"u1","name":"Ada","cells":[],"added":0,"closed":0},"boards":1})"},
        {"doneWork", [](auto& c) { EXPECT_EQ(WorkEndpoints::doneWork(c, 7, 50).days, 7); }, "GET",
         "/api/desktop/work/done?days=7&limit=50", std::nullopt,
         R"({"days":7,"since":"2026-03-01T00:00:00Z","truncated":false,"items":[]})"},
        {"feed", [](auto& c) { EXPECT_EQ(FeedEndpoints::feed(c).cursor, "c"); }, "GET", "/api/desktop/feed",
         std::nullopt, R"({"cursor":"c","events":[]})"},
        {"feed, cursor", [](auto& c) { FeedEndpoints::feed(c, "c 42&x"); }, "GET", "/api/desktop/feed?after=c%2042%26x",
         std::nullopt, R"({"cursor":"c","events":[]})"},
        {"feed, cursor that is no text", [](auto& c) { FeedEndpoints::feed(c, "c\xff"); }, "GET", "/api/desktop/feed",
         std::nullopt, R"({"cursor":"c","events":[]})"},
        {"recentFeed", [](auto& c) { FeedEndpoints::recentFeed(c, 20); }, "GET", "/api/desktop/feed?recent=20",
         std::nullopt, R"({"cursor":"c","events":[]})"},
        {"messages", [](auto& c) { EXPECT_EQ(MessageEndpoints::messages(c).total, 0); }, "GET", "/api/desktop/messages",
         std::nullopt, R"({"total":0,"read":[],"unread":[]})"},
        {"sendMessage, whole board",
         [](auto& c) { EXPECT_EQ(MessageEndpoints::sendMessage(c, "alpha", Recipient::board(), "Hi").id, "m1"); },
         "POST", "/api/desktop/messages", R"({"board":"alpha","to":null,"body":"Hi"})", messageJson},
        {"sendMessage, me", [](auto& c) { MessageEndpoints::sendMessage(c, "alpha", Recipient::me(), "Hi", 12); },
         "POST", "/api/desktop/messages", R"({"board":"alpha","to":"me","body":"Hi","item":12})", messageJson},
        {"sendMessage, person",
         [](auto& c) { MessageEndpoints::sendMessage(c, "alpha", Recipient::person("u2"), "Hi"); }, "POST",
         "/api/desktop/messages", R"({"board":"alpha","to":"u2","body":"Hi"})", messageJson},
        {"ackMessage", [](auto& c) { MessageEndpoints::ackMessage(c, "m1"); }, "POST", "/api/desktop/messages/m1/ack",
         "{}", messageJson},
        {"ackMessage, reply", [](auto& c) { MessageEndpoints::ackMessage(c, "m1", "Done"); }, "POST",
         "/api/desktop/messages/m1/ack", R"({"reply":"Done"})", messageJson},
        {"createKey, Claude Code without board or label",
         [](auto& c) { EXPECT_EQ(SetupEndpoints::createKey(c, "o1", KeyUse::claudeCode()).key, "pk_live_5ecret"); },
         "POST", "/api/desktop/keys", R"({"orgId":"o1","purpose":"claude-code"})", mintedKeyJson},
        {"createKey, cloud environment",
         [](auto& c) { SetupEndpoints::createKey(c, "o1", KeyUse::cloudEnvironment("alpha"), "CI"); }, "POST",
         "/api/desktop/keys", R"({"orgId":"o1","purpose":"cloud-environment","board":"alpha","label":"CI"})",
         mintedKeyJson},
        {"createBoard",
         [](auto& c) {
             // The single label in the answer decodes with only its name set.
             EXPECT_EQ(SetupEndpoints::createBoard(c, "o1", "Alpha").labels, (std::vector<Board::Label>{{"bug", {}}}));
         },
         "POST", "/api/desktop/boards", R"({"orgId":"o1","name":"Alpha"})",
         R"({"project":)" + projectJson() + R"(,"mcpUrl":"https://p.example/mcp/alpha","labels":[{"name":"bug"}]})"},
        {"createBoard, labels",
         [](auto& c) {
             // Given labels, the body gains a labels array; without them, as in the row above, it
             // has none.
             SetupEndpoints::createBoard(c, "o1", "Alpha", std::vector<std::string>{"bug", "idea"});
         },
         "POST", "/api/desktop/boards", R"({"orgId":"o1","name":"Alpha","labels":["bug","idea"]})",
         R"({"project":)" + projectJson() + R"(,"mcpUrl":"https://p.example/mcp/alpha","labels":[]})"},
        {"renameBoard",
         [](auto& c) { EXPECT_EQ(SetupEndpoints::renameBoard(c, "Café board/x", "Beta").slug, "alpha"); }, "PATCH",
         "/api/desktop/boards/Caf%C3%A9%20board%2Fx", R"({"name":"Beta"})", projectJson()},
        {"deleteBoard, any 2xx body", [](auto& c) { SetupEndpoints::deleteBoard(c, "alpha", "alpha"); }, "DELETE",
         "/api/desktop/boards/alpha", R"({"confirm":"alpha"})", "<html>gone</html>"},
        {"linkRepo", [](auto& c) { EXPECT_TRUE(SetupEndpoints::linkRepo(c, "alpha", "o/r").linked); }, "PUT",
         "/api/desktop/boards/alpha/repos", R"({"repo":"o/r"})", R"({"repo":"o/r","linked":true,"repos":["o/r"]})"},
    };

    // Each row runs against the same server after its log is cleared, signed with the token tok.
    EndpointTable::check(endpoints);
}

// Empty, dot and double-dot segments would name nothing or climb the path, so each call throws
// APIError::invalid quoting the segment, and the server must see no request.
TEST(PennoakEndpoints, RefuseSegmentsThatNameNothingBeforeSending) {
    struct Case {
        std::function<void(const PennoakClient&)> call;
        std::string sentence;
    };
    const Case cases[] = {
        {[](auto& c) { BoardEndpoints::board(c, ""); }, R"("" isn't a board.)"},
        {[](auto& c) { BoardEndpoints::board(c, "."); }, R"("." isn't a board.)"},
        {[](auto& c) { ItemEndpoints::item(c, "..", 1); }, R"(".." isn't a board.)"},
        {[](auto& c) { WorkEndpoints::contributions(c, "..", 7); }, R"(".." isn't a board.)"},
        {[](auto& c) { ItemEndpoints::updateTask(c, "alpha", 1, ".."); }, R"(".." isn't a task.)"},
        {[](auto& c) { MessageEndpoints::ackMessage(c, ".", "ok"); }, R"("." isn't a message.)"},
        {[](auto& c) { SetupEndpoints::renameBoard(c, "..", "x"); }, R"(".." isn't a board.)"},
        {[](auto& c) { SetupEndpoints::deleteBoard(c, "", "x"); }, R"("" isn't a board.)"},
        {[](auto& c) { SetupEndpoints::linkRepo(c, ".", "o/r"); }, R"("." isn't a board.)"},
        {[](auto& c) { SetupEndpoints::createKey(c, "o1", KeyUse::cloudEnvironment("")); },
         "A cloud environment's key has to name a board."},
    };
    // One server serves all cases, so any request that slipped out would show in the final check.
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    for (const auto& c : cases) {
        try {
            c.call(client);
            ADD_FAILURE() << "nothing thrown for " << c.sentence;
        } catch (const APIError& e) { EXPECT_EQ(e, APIError::invalid(c.sentence)); }
    }
    // No case sent anything: each refusal came before the exchange.
    EXPECT_TRUE(server.requests().empty());
    // pathSegment itself leaves é as it is, though the renameBoard row shows it percent-encoded by
    // the time it reaches the server; three dots are an ordinary name.
    EXPECT_EQ(PennoakClient::pathSegment("Café board/x"), "Café%20board%2Fx");
    EXPECT_EQ(PennoakClient::pathSegment("..."), "...");
}

// A 404 arrives as notFound and a 200 missing a required field as a server error naming that
// field; both requests do reach the server.
TEST(PennoakEndpoints, PassRefusalsAndMisshapenAnswersOnUnchanged) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    server.answer(Reply{404, ""});
    // The inner catch checks the error and then rethrows, so EXPECT_THROW still sees its type.
    EXPECT_THROW(
        try { ItemEndpoints::item(client, "alpha", 99); } catch (const APIError& e) {
            EXPECT_EQ(e, APIError::notFound());
            throw;
        },
        APIError);
    server.answer(Reply{200, R"({"timezone":"UTC","changed":false})"});
    try {
        PersonEndpoints::reportTimeZone(client, "UTC");
        ADD_FAILURE() << "a report without timezoneAuto decoded";
    } catch (const APIError& e) {
        // The status stays 200, and the sentence names the missing key in curly quotes.
        EXPECT_EQ(e, APIError::server(200, "Unexpected response shape: No value at \u201CtimezoneAuto\u201D."));
    }
    EXPECT_EQ(server.requests().size(), 2u);
}

}
