// The board timeline's models and its two calls.
#include "PennoakCore/Models/TimelineEndpoints.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "PennoakCore/ModelCases.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

// This is one fully populated item. Its "colour" key is not read back anywhere, and decoding the
// timeline below still succeeds with it present.
const char* itemJson = R"({"number":7,"ref":"KEP-7","title":"Ship it","status":"in_progress","priority":"high",
    "kind":"log","epic":3,"assignees":[{"id":"u1","name":"Ada"}],"createdAt":"2025-03-01T09:00:00.250Z",
    "startedAt":"2025-03-02T09:00:00Z","doneAt":"2025-03-04T09:00:00Z","dueOn":"2025-03-30","blockedBy":[2,5],
    "colour":"plum"})";

// Wraps the given items in a whole timeline answer. The edge's extra "weight" and the "range"
// object must not stop the decode.
std::string timelineJson(const std::string& items) {
    return R"({"days":14,"now":"2025-03-05T12:00:00Z","items":[)" + items +
           R"(],"edges":[{"from":2,"to":7,"weight":1}],"range":{"from":"x"}})";
}

TEST(Timeline, ItemKeyCases) {
    // Each row gives a JSON pointer into the fixture, how the model treats that key, and a
    // replacement of a different type from what the fixture holds. For example, "/number" gets the
    // string "7" in place of 7, and "/createdAt" gets "March" in place of a timestamp.
    ModelCases::check<TimelineItem>(Json::parse(itemJson), {
                                                               {"/number", Kind::required, "7"},
                                                               {"/ref", Kind::required, 7},
                                                               {"/title", Kind::required, 1},
                                                               {"/status", Kind::lenient, 1},
                                                               {"/priority", Kind::lenient, 1},
                                                               {"/kind", Kind::required, 1},
                                                               {"/epic", Kind::optional, "3"},
                                                               {"/assignees", Kind::required, "Ada"},
                                                               {"/createdAt", Kind::required, "March"},
                                                               {"/startedAt", Kind::optional, 1},
                                                               {"/doneAt", Kind::optional, 1},
                                                               {"/dueOn", Kind::optional, 30},
                                                               {"/blockedBy", Kind::required, 2},
                                                               {"/blockedBy/0", Kind::required, "2"},
                                                           });
    // Edges and dependency lists go through the same key checks, using minimal fixtures.
    ModelCases::check<TimelineEdge>(Json::parse(R"({"from":1,"to":2})"),
                                    {{"/from", Kind::required, "1"}, {"/to", Kind::required, "2"}});
    ModelCases::check<Dependencies>(Json::parse(R"({"blockedBy":[4]})"), {{"/blockedBy", Kind::required, 4}});
}

TEST(Timeline, ReadsWholeOrNotAtAll) {
    auto timeline = Json::decode<Timeline>(Json::parse(timelineJson(itemJson)));
    EXPECT_EQ(timeline.days, 14);
    EXPECT_EQ(timeline.now, *Iso8601::parse("2025-03-05T12:00:00Z"));
    ASSERT_EQ(timeline.items.size(), 1u);
    // blockedBy keeps the server's order [2, 5]. The edge decodes as {2, 7} even though the answer
    // carries an extra "weight" key.
    EXPECT_EQ(timeline.items[0].blockedBy, (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(timeline.edges, (std::vector<TimelineEdge>{{2, 7}}));

    // Absent optionals are left out when written, and read back the same.
    auto bare = TimelineItem::make(42);
    // make(42) fills in the ref "KEP-" plus the number when none is given, and id() is the number
    // itself.
    EXPECT_EQ(bare.ref, "KEP-42");
    EXPECT_EQ(bare.id(), 42);
    auto written = bare.toJson();
    // Each unset optional must be missing from the written object entirely, and decoding that
    // object must give back an equal item.
    for (auto key : {"epic", "startedAt", "doneAt", "dueOn"}) EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(Json::decode<TimelineItem>(written), bare);
    // isEpic does not accept "Epic" with a capital, so the kind is compared with case mattering.
    bare.kind = "Epic";
    EXPECT_FALSE(bare.isEpic());
    EXPECT_EQ(TimelineItem::make(1, "WEB-1").ref, "WEB-1");

    // One item without "blockedBy", or one bad edge, fails the whole answer.
    auto without = Json::parse(itemJson);
    without.erase("blockedBy");
    // Removing a required key from the only item must fail the whole timeline, not just drop that
    // item.
    EXPECT_THROW(Json::decode<Timeline>(Json::parse(timelineJson(Json::compact(without)))), Json::DecodeError);
    auto badEdge = Json::parse(timelineJson(itemJson));
    // An edge missing "to" likewise fails the decode of the entire answer.
    badEdge["edges"].push_back(Json::Value{{"from", 1}});
    EXPECT_THROW(Json::decode<Timeline>(badEdge), Json::DecodeError);
}

using EndpointTable::Endpoint;

TEST(TimelineEndpoints, SendExactlyTheirMethodPathAndBody) {
    const std::string answer = timelineJson(itemJson);
    // Each row gives a label, the call to make, the expected method, the request target, the
    // request body (nullopt for none) and the reply to serve. Leaving out days leaves out the
    // query, and negative days are sent unchanged. A "?" in the slug is encoded as %3F, so it
    // cannot start a query.
    const Endpoint endpoints[] = {
        {"timeline for 14 days",
         [](auto& c) { EXPECT_EQ(TimelineEndpoints::timeline(c, "web", 14).items.at(0).number, 7); }, "GET",
         "/api/desktop/boards/web/timeline?days=14", std::nullopt, answer},
        {"timeline, no days", [](auto& c) { TimelineEndpoints::timeline(c, "web"); }, "GET",
         "/api/desktop/boards/web/timeline", std::nullopt, answer},
        {"days unbounded", [](auto& c) { TimelineEndpoints::timeline(c, "web", -3); }, "GET",
         "/api/desktop/boards/web/timeline?days=-3", std::nullopt, answer},
        {"slug with a question mark", [](auto& c) { TimelineEndpoints::timeline(c, "q?x"); }, "GET",
         "/api/desktop/boards/q%3Fx/timeline", std::nullopt, answer},
        // The slug is one segment: a slash cannot steer the token to another route.
        {"slug with a slash and a space", [](auto& c) { TimelineEndpoints::timeline(c, "a b/../keys"); }, "GET",
         "/api/desktop/boards/a%20b%2F..%2Fkeys/timeline", std::nullopt, answer},
        {"clear dependencies",
         [](auto& c) { EXPECT_TRUE(TimelineEndpoints::setDependencies(c, "web", 7, {}).empty()); }, "PUT",
         "/api/desktop/boards/web/items/7/dependencies", R"({"blockedBy":[]})", R"({"blockedBy":[],"extra":1})"},
        {"dependencies as given",
         [](auto& c) {
             // The request sends [5,7,5] exactly as given, including the duplicate and the item's
             // own number. The result is the reply's [5], so setDependencies returns the server's
             // list, not the one it sent.
             EXPECT_EQ(TimelineEndpoints::setDependencies(c, "web", 7, {5, 7, 5}), (std::vector<std::int64_t>{5}));
         },
         "PUT", "/api/desktop/boards/web/items/7/dependencies", R"({"blockedBy":[5,7,5]})", R"({"blockedBy":[5]})"},
    };
    // EndpointTable::check exercises every row and compares each recorded request and decoded
    // answer against it.
    EndpointTable::check(endpoints);
}

TEST(TimelineEndpoints, RefuseSlugsThatNameNothingAndMisshapenAnswers) {
    TestSupport::LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Empty, "." and ".." would vanish or climb as path segments even when encoded. Both calls
    // must therefore throw before sending, and the empty request log afterwards shows nothing went
    // out.
    for (std::string slug : {"", ".", ".."}) {
        EXPECT_THROW(TimelineEndpoints::timeline(client, slug, 14), APIError) << slug;
        EXPECT_THROW(TimelineEndpoints::setDependencies(client, slug, 7, {1}), APIError) << slug;
    }
    EXPECT_TRUE(server.requests().empty());

    auto without = Json::parse(itemJson);
    without.erase("blockedBy");
    server.answer(TestSupport::Reply{200, timelineJson(Json::compact(without))});
    try {
        TimelineEndpoints::timeline(client, "web");
        ADD_FAILURE() << "an item without blockedBy read";
    } catch (const APIError& e) {
        // A missing blockedBy inside a real HTTP answer becomes a Server error whose description
        // carries the shape message.
        ASSERT_NE(e.as<APIError::Server>(), nullptr);
        EXPECT_TRUE(e.errorDescription().find("Unexpected response shape: ") != std::string::npos)
            << e.errorDescription();
    }
    server.answer(TestSupport::Reply{404, ""});
    EXPECT_THROW(
        try { TimelineEndpoints::setDependencies(client, "web", 7, {}); } catch (const APIError& e) {
            // A 404 maps to APIError::notFound(). The inner catch checks that equality, then
            // rethrows so EXPECT_THROW still sees the exception.
            EXPECT_EQ(e, APIError::notFound());
            throw;
        },
        APIError);
}

}
