/*
 * Checks the item channel layer against fixed route strings and a local loopback server.
 * ItemChannelRoutes builds paths and queries. ChannelEndpoints sends requests through a
 * PennoakClient and reads the answers, and failures come back as ChannelRefusal or APIError. The
 * ChannelSource values and canned JSON bodies below are shared by the tests. Route tests need no
 * network; endpoint tests either compare each call's method, target and body with an EndpointTable
 * row, or drive a LoopbackServer directly so it refuses, holds or misshapes its answer.
 */
#include "PennoakCore/Channel/ChannelEndpoints.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "PennoakCore/Runs/RunSummary.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace Pennoak;
using EndpointTable::Endpoint;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// An item id with a board and a run id, so queries carry both; the space and the slash exercise
// percent-encoding.
const ChannelSource webApp{"12", "web app", "r/1"};
// Item id only, so routes built from it carry no run or board in their query.
const ChannelSource bare{"12"};

const std::string sessionJson = R"({"id":"s1","role":"interactive"})";
const std::string event = R"({"id":"5","kind":"message","body":{"text":"hi"}})";
// The token is padded with spaces so openSession's reading is seen to trim it.
const std::string opened = R"({"session":)" + sessionJson +
                           R"(,"sessionToken":" pnok_abc ","item":{"id":"12"},"expiresAt":"2025-03-01T10:00:00Z","ttlSeconds":600})";

}

TEST(ItemChannelRoutes, BuildPathsAndQueriesInTheirOrder) {
    using namespace ItemChannelRoutes;
    // Query order is run, board, since, wait, heartbeats; the run id's slash becomes %2F and the
    // board's space %20.
    EXPECT_EQ(channel(webApp, ChannelRead::since(7, 5), true),
              "api/desktop/items/12/channel?run=r%2F1&board=web%20app&since=7&wait=5&heartbeats=1");
    // A tail of 0 is raised to 1, and heartbeats false adds nothing to the query.
    EXPECT_EQ(channel(webApp, ChannelRead::tail(0), false), "api/desktop/items/12/channel?run=r%2F1&board=web%20app&tail=1");
    // A tail of 500 is held to 200.
    EXPECT_EQ(channel(bare, ChannelRead::tail(500), false), "api/desktop/items/12/channel?tail=200");
    // A negative since is raised to 0, and a wait of 0 leaves the wait out.
    EXPECT_EQ(channel(bare, ChannelRead::since(-3, 0), false), "api/desktop/items/12/channel?since=0");
    // A wait of 45 is cut to 20.
    EXPECT_EQ(channel(bare, ChannelRead::since(9, 45), false), "api/desktop/items/12/channel?since=9&wait=20");
    // Posting and opening keep the board in the query but not the run; the endpoint table below
    // shows the post carrying the run id in its body instead.
    EXPECT_EQ(post(webApp), "api/desktop/items/12/channel?board=web%20app");
    EXPECT_EQ(open(webApp), "api/desktop/items/12/sessions?board=web%20app");
    EXPECT_EQ(sessions(bare), "api/desktop/items/12/sessions");
    // The session id is escaped as one segment, and true appends the renew step.
    EXPECT_EQ(session("12", "s 1", true), "api/desktop/items/12/sessions/s%201/renew");
    EXPECT_EQ(session("12", "s 1", false), "api/desktop/items/12/sessions/s%201");
    EXPECT_EQ(safe("a&b=c"), "a%26b%3Dc");
    // The bytes of é and the marks -, _, . and ~ pass through unescaped, while a lone 0xFF byte is
    // escaped in upper-case hex.
    EXPECT_EQ(safe("é-x_y.z~"), "é-x_y.z~");
    EXPECT_EQ(safe("a\xff"), "a%FF");
    // An empty, "." or ".." segment would change which path the request reaches, so every builder
    // taking an item or session id throws instead.
    for (auto item : {"", ".", ".."}) {
        SCOPED_TRACE(item);
        EXPECT_THROW(sessions(ChannelSource{item}), APIError);
        EXPECT_THROW(session(item, "s1", false), APIError);
        EXPECT_THROW(session("12", item, true), APIError);
    }
}

TEST(ItemChannelRoutes, SourceKeysAndPostKinds) {
    // A source's key is its run id when it has one; otherwise it is built from the item and, if
    // given, the board.
    EXPECT_EQ((ChannelSource{"12", "web", "r-9"}).key(), "r-9");
    EXPECT_EQ(ChannelSource::log(12, "web").key(), "item:web/12");
    EXPECT_EQ(bare.key(), "item:12");
    RunSummary summary;
    summary.id = "run_1";
    summary.item.number = 42;
    // A run summary gives a source with its item number as text, no board, and the run's id.
    EXPECT_EQ(ChannelSource::ofRun(summary), (ChannelSource{"42", std::nullopt, "run_1"}));
    // Kinds are read only from their exact snake_case words; the camel-case and capitalised forms
    // are not recognised.
    EXPECT_EQ(fromRawValue<ChannelPost::Kind>("wrap_up"), ChannelPost::Kind::wrapUp);
    EXPECT_EQ(fromRawValue<ChannelPost::Kind>("wrapUp"), std::nullopt);
    EXPECT_EQ(fromRawValue<ChannelPost::Kind>("Message"), std::nullopt);
}

TEST(ChannelEndpoints, SendExactlyTheirRequestsAndReadTheirAnswers) {
    // Each row names the case, makes the call, then gives the method, target and body the call
    // must send (nullopt for none) and the server's reply; the sessions row also shows a list read
    // despite its stray "x" element.
    const Endpoint endpoints[] = {
        {"sessions",
         [](auto& c) { EXPECT_EQ(ChannelEndpoints::sessions(c, webApp).sessions.at(0).id, "s1"); }, "GET",
         "/api/desktop/items/12/sessions?run=r%2F1&board=web%20app", std::nullopt,
         R"({"sessions":[)" + sessionJson + R"(,"x"]})"},
        {"channel",
         [](auto& c) {
             // With heartbeats on, the query ends in heartbeats=1 after the tail.
             auto feed = ChannelEndpoints::channel(c, bare, ChannelRead::tail(50), true);
             EXPECT_EQ(feed.events.at(0).id, "5");
         },
         "GET", "/api/desktop/items/12/channel?tail=50&heartbeats=1", std::nullopt, R"({"events":[)" + event + "]}"},
        {"post with run, session and key",
         [](auto& c) {
             // The run id, session and key go into the body as runId, target.sessionId and key,
             // with the kind written as wrap_up; the plain post below sends only body and the
             // default kind message.
             EXPECT_EQ(ChannelEndpoints::post(c, webApp, {"Go on", ChannelPost::Kind::wrapUp, "s1", "qm:k"}).id, "5");
         },
         "POST", "/api/desktop/items/12/channel?board=web%20app",
         R"({"body":{"text":"Go on"},"kind":"wrap_up","runId":"r/1","target":{"sessionId":"s1"},"key":"qm:k"})",
         R"({"event":)" + event + "}"},
        {"post, plain", [](auto& c) { ChannelEndpoints::post(c, bare, {"hi"}); }, "POST",
         "/api/desktop/items/12/channel", R"({"body":{"text":"hi"},"kind":"message"})", R"({"event":)" + event + "}"},
        {"openSession without a lifetime",
         [](auto& c) {
             // With no lifetime the body holds only the client; the padded token comes back
             // trimmed, and ttlSeconds and the item are read from the answer.
             auto o = ChannelEndpoints::openSession(c, webApp, "quillmarsh", std::nullopt, std::chrono::seconds(20));
             EXPECT_EQ(o.token, "pnok_abc");
             EXPECT_EQ(o.ttlSeconds, 600);
             EXPECT_EQ(o.item.id, "12");
         },
         "POST", "/api/desktop/items/12/sessions?board=web%20app", R"({"client":"quillmarsh"})", opened},
        {"openSession with a lifetime",
         [](auto& c) { ChannelEndpoints::openSession(c, bare, "quillmarsh", 900, std::chrono::seconds(20)); }, "POST",
         "/api/desktop/items/12/sessions", R"({"client":"quillmarsh","ttlSeconds":900})", opened},
        {"renewSession without a lifetime",
         [](auto& c) { EXPECT_EQ(ChannelEndpoints::renewSession(c, "12", "s 1").session->id, "s1"); }, "POST",
         "/api/desktop/items/12/sessions/s%201/renew", "{}", R"({"session":)" + sessionJson + "}"},
        {"renewSession answered with a list",
         [](auto& c) { EXPECT_EQ(ChannelEndpoints::renewSession(c, "12", "s1", 60), RenewedSession{}); }, "POST",
         "/api/desktop/items/12/sessions/s1/renew", R"({"ttlSeconds":60})", "[1]"},
        {"recordSession, nothing to record",
         [](auto& c) { ChannelEndpoints::recordSession(c, "12", "s1", std::nullopt, std::nullopt); }, "PATCH",
         "/api/desktop/items/12/sessions/s1", "{}", ""},
        {"recordSession",
         [](auto& c) { ChannelEndpoints::recordSession(c, "12", "s1", "cs", Url::parse("https://example.com/c")); },
         "PATCH", "/api/desktop/items/12/sessions/s1", R"({"cloudSessionId":"cs","url":"https://example.com/c"})",
         "{}"},
        {"endSession", [](auto& c) { ChannelEndpoints::endSession(c, "12", "s1", std::chrono::seconds(5)); }, "DELETE",
         "/api/desktop/items/12/sessions/s1", std::nullopt, ""},
    };
    EndpointTable::check(endpoints);
}

TEST(ChannelEndpoints, LongPollsWaitLongerThanTheirWait) {
    // The wait is first cut to 20 seconds and 12 are added: 45 gives 20 + 12 = 32, and 5 gives 5 +
    // 12 = 17.
    EXPECT_EQ(ChannelEndpoints::channelTimeout(ChannelRead::since(9, 45)), std::chrono::seconds(32));
    EXPECT_EQ(ChannelEndpoints::channelTimeout(ChannelRead::since(9, 5)), std::chrono::seconds(17));
    // With no wait, and for tail reads, the time-out stays at 20 seconds.
    EXPECT_EQ(ChannelEndpoints::channelTimeout(ChannelRead::since(9, 0)), std::chrono::seconds(20));
    EXPECT_EQ(ChannelEndpoints::channelTimeout(ChannelRead::tail(5)), std::chrono::seconds(20));
    // The query still shows the wait cut to 20, while the row is checked against the 32-second
    // time-out derived above.
    const Endpoint poll[] = {{"since 9, wait 45", [](auto& c) { ChannelEndpoints::channel(c, bare, ChannelRead::since(9, 45), false); },
                              "GET", "/api/desktop/items/12/channel?since=9&wait=20", std::nullopt, "{}"}};
    EndpointTable::check(poll, std::chrono::seconds(32));
}

namespace {

// Sends each request with its time-out cut to a tenth of a second, so an answer held past the
// time-out is reached without waiting for it.
struct HurriedSession : HTTPSession {
    CurlHTTPSession curl;
    std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest& request) override {
        // The request is const, so the time-out is changed on a copy before it goes to curl.
        auto hurried = request;
        hurried.timeout = std::chrono::milliseconds(100);
        return curl.perform(hurried);
    }
};

}

TEST(ChannelEndpoints, AnAnswerHeldPastTheTimeOutIsANetworkFailure) {
    LoopbackServer server;
    // The reply is held past the 100 ms cut, so the call must fail rather than return the {} body.
    server.answer(Reply{200, "{}", "application/json", {}, {}, true});
    PennoakClient client(server.url(), "tok", std::make_shared<HurriedSession>());
    try {
        ChannelEndpoints::channel(client, bare, ChannelRead::since(9, 45), false);
        // Reaching this line means the call returned, which must not happen.
        ADD_FAILURE() << "no failure";
    } catch (const APIError& e) { EXPECT_TRUE(e.as<APIError::Network>()) << e.what(); }
}

TEST(ChannelEndpoints, RefusalsAndAnswersOfTheWrongShape) {
    LoopbackServer server;
    auto httpSession = std::make_shared<CurlHTTPSession>();
    // One client serves every case; each case replaces the server's reply before its call.
    PennoakClient client(server.url(), "tok", httpSession);
    using Call = std::function<void(const PennoakClient&)>;
    const Call read = [](auto& c) { ChannelEndpoints::channel(c, bare, ChannelRead::tail(5), false); };
    const Call list = [](auto& c) { ChannelEndpoints::sessions(c, bare); };
    const Call send = [](auto& c) { ChannelEndpoints::post(c, bare, {"hi"}); };
    const Call open = [](auto& c) { ChannelEndpoints::openSession(c, bare, "q", std::nullopt, std::chrono::seconds(5)); };
    using Outcome = std::variant<ChannelRefusal, APIError>;
    struct Case {
        const char* name;
        Call call;
        Reply reply;
        // The expected failure. Bodies of the wrong shape become server errors naming what is
        // missing: a post answer without an event or with only an event the reading skips, an HTML
        // page or list where an object is due, and an opened session whose token lacks the pnok_
        // prefix, holds an inner space, or arrives without an item.
        Outcome outcome;
    };
    // Content type for the non-JSON pages below.
    const auto html = "text/html";
    // Codes are matched after trimming. For 409, no_live_session keeps whichever of message, runId
    // and runStatus were sent, a blank session_ended message becomes a fixed sentence,
    // already_running maps to its own APIError, and a 409 without a code is a plain server error.
    // A 404 is Absent unless its code is not_found, whether it is an HTML page or carries another
    // code; 401 is unauthorized, and 500 carries the body's error as its message.
    const Case cases[] = {
        {"no live session", send, {409, R"({"error":" no_live_session ","runStatus":"queued"})"},
         ChannelRefusal(ChannelRefusal::NoLiveSession{std::nullopt, std::nullopt, "queued"})},
        {"no live session, all told", send,
         {409, R"({"error":"no_live_session","message":"Nobody","runId":"r1","runStatus":"building"})"},
         ChannelRefusal(ChannelRefusal::NoLiveSession{"Nobody", "r1", "building"})},
        {"session ended, blank message", send, {409, R"({"error":"session_ended","message":"  "})"},
         ChannelRefusal(ChannelRefusal::SessionEnded{"This session has ended."})},
        {"session ended", send, {409, R"({"error":"session_ended","message":"Gone."})"},
         ChannelRefusal(ChannelRefusal::SessionEnded{"Gone."})},
        {"already running", send, {409, R"({"error":"already_running","activeRunId":"r2","message":"Busy"})"},
         APIError::alreadyRunning("r2", "Busy")},
        {"409 without a code", send, {409, R"({"message":"Busy"})"}, APIError::server(409, "Busy")},
        {"404 page", read, {404, "<html>Not here</html>", html}, ChannelRefusal(ChannelRefusal::Absent{})},
        {"404 other code", read, {404, R"({"error":"gone"})"}, ChannelRefusal(ChannelRefusal::Absent{})},
        {"404 not_found", list, {404, R"({"error":"not_found"})"}, ChannelRefusal(ChannelRefusal::NotFound{})},
        {"401", list, {401, "{}"}, APIError::unauthorized()},
        {"500", list, {500, R"({"error":"boom"})"}, APIError::server(500, "boom")},
        {"post without event", send, {200, R"({"ok":true})"}, APIError::server(201, "Unexpected response shape: no event")},
        {"post with a skipped event", send, {201, R"({"event":{"v":2,"id":"1"}})"},
         APIError::server(201, "Unexpected response shape: no event")},
        {"channel answered by a proxy's page", read, {200, "<html>Login</html>", html},
         APIError::server(200, "Unexpected response shape: not a JSON object")},
        {"sessions answered with a list", list, {200, "[]"},
         APIError::server(200, "Unexpected response shape: not a JSON object")},
        {"token with an inner space", open,
         {201, R"({"session":{"id":"s"},"sessionToken":"pnok_a b","item":{"id":"12"}})"},
         APIError::server(201, "Unexpected response shape: no session token")},
        {"token without the prefix", open, {201, R"({"session":{"id":"s"},"sessionToken":"abc","item":{"id":"12"}})"},
         APIError::server(201, "Unexpected response shape: no session token")},
        {"no item", open, {201, R"({"session":{"id":"s"},"sessionToken":"pnok_abc"})"},
         APIError::server(201, "Unexpected response shape: no session token")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.reply);
        // Stays empty if the call returns, which the assertion below turns into a failure.
        std::optional<Outcome> outcome;
        try {
            c.call(client);
        } catch (const ChannelRefusal& r) { outcome = r; } catch (const APIError& e) {
            outcome = e;
        }
        ASSERT_TRUE(outcome);
        // The message is printed so a mismatch shows what was actually thrown.
        EXPECT_EQ(*outcome, c.outcome) << std::visit([](auto& e) { return std::string(e.what()); }, *outcome);
        // The token never reaches a sentence.
        EXPECT_EQ(std::visit([](auto& e) { return std::string(e.what()); }, *outcome).find("pnok_"), std::string::npos);
    }
}

TEST(ChannelEndpoints, NothingIsSentForARouteThatWouldLeadElsewhere) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Each of these routes throws while being built, so the server records no request.
    EXPECT_THROW(ChannelEndpoints::channel(client, ChannelSource{".."}, ChannelRead::tail(5), false), APIError);
    EXPECT_THROW(ChannelEndpoints::endSession(client, "12", ".", std::chrono::seconds(5)), APIError);
    EXPECT_THROW(ChannelEndpoints::post(client, ChannelSource{""}, {"hi"}), APIError);
    EXPECT_TRUE(server.requests().empty());
}
