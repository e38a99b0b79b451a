/*
 * Checks PennoakClient's send and exchange against a loopback server over curl. It covers how
 * status codes and error bodies map to an APIError and its sentence, and how success bodies decode
 * or report a shape failure without showing body text. It also covers which headers and bodies go
 * out. Other cases cover refusals made before sending: no token, an address that is no URL, and
 * header values holding line breaks or NUL. The rest covers network failures, and a session that
 * keeps no cookies and follows no redirects.
 */
#include "PennoakCore/Client/PennoakClient.h"

#include "PennoakCore/Client/PennoakClientSend.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// A fresh curl session for each client built in these tests.
std::shared_ptr<HTTPSession> curl() { return std::make_shared<CurlHTTPSession>(); }

// Returns the APIError a call throws; a call that throws nothing records a failure and returns an
// invalid error reading "nothing thrown".
template <class F>
APIError thrownBy(F&& call) {
    try {
        call();
    } catch (const APIError& e) { return e; }
    ADD_FAILURE() << "no APIError was thrown";
    return APIError::invalid("nothing thrown");
}

// A small answer model with a date, to exercise the shared decoding.
struct Stamp {
    std::string name;
    Date at;
    // Both fields are required, so a missing or mistyped one throws, and send then reports an
    // unexpected response shape.
    static Stamp fromJson(const Json::Value& v) {
        return {Json::required<std::string>(v, "name"), Json::required<Date>(v, "at")};
    }
};

// Each status and body maps to one APIError both through send and through refusal directly, and
// what() gives the sentence shown to a person.
TEST(PennoakClientRefusal, MapsStatusAndErrorBodyToTheErrorAndItsSentence) {
    const Pennoak::MergedPR pr{"https://git.example/o/r/pull/3", "o/r", 3, "2025-03-04T09:15:30Z"};
    struct Case {
        int status;
        std::string body;
        APIError error;
        std::string sentence;
    };
    // 400 and 422 are invalid input, and 403 is a plain server error. already_running needs an
    // activeRunId. already_merged reads an absent prs as empty, but a prs of the wrong type voids
    // the whole body, and Already_Merged matches nothing. Without a usable message, the error code
    // or else the status's reason phrase fills in, such as Conflict for 409.
    const Case cases[] = {
        {400, R"({"message":"Title is too long"})", APIError::invalid("Title is too long"), "Title is too long"},
        {400, R"({"error":"bad_title"})", APIError::invalid("bad_title"), "bad_title"},
        {401, R"({"message":"expired"})", APIError::unauthorized(),
         "Your Mac is no longer connected to pennoak. Connect it again in Settings."},
        {404, "", APIError::notFound(), "That board or log doesn't exist, or you're no longer a member."},
        {409, R"({"error":"already_running","activeRunId":"run_7","message":"A run is already going."})",
         APIError::alreadyRunning("run_7", "A run is already going."), "A run is already going."},
        {409, R"({"error":"already_running"})", APIError::server(409, "already_running"),
         "pennoak returned an error (409): already_running"},
        {409,
         R"({"error":"already_merged","message":"Merged already.","prs":[{"url":"https://git.example/o/r/pull/3","repo":"o/r","number":3,"mergedAt":"2025-03-04T09:15:30Z"}]})",
         APIError::alreadyMerged({pr}, "Merged already."), "Merged already."},
        {409, R"({"error":"already_merged"})", APIError::alreadyMerged({}, "already_merged"), "already_merged"},
        {409, R"({"error":"Already_Merged"})", APIError::server(409, "Already_Merged"),
         "pennoak returned an error (409): Already_Merged"},
        {409, "", APIError::server(409, "Conflict"), "pennoak returned an error (409): Conflict"},
        {422, R"({"error":"too_long","message":"Shorter, please."})", APIError::invalid("Shorter, please."),
         "Shorter, please."},
        {422, R"({"error":"too_long"})", APIError::invalid("too_long"), "too_long"},
        {500, "<html><body>oops</body></html>", APIError::server(500, "Internal Server Error"),
         "pennoak returned an error (500): Internal Server Error"},
        {403, R"({"message":"Not on this board."})", APIError::server(403, "Not on this board."),
         "pennoak returned an error (403): Not on this board."},
        {502, "", APIError::server(502, "Bad Gateway"), "pennoak returned an error (502): Bad Gateway"},
        // A body whose members have other types counts as no body at all.
        {500, R"({"message":5})", APIError::server(500, "Internal Server Error"),
         "pennoak returned an error (500): Internal Server Error"},
        {409, R"({"error":"already_merged","prs":"none"})", APIError::server(409, "Conflict"),
         "pennoak returned an error (409): Conflict"},
        {302, "", APIError::server(302, "Found"), "pennoak returned an error (302): Found"},
    };
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", curl());
    for (const auto& c : cases) {
        server.answer(Reply{c.status, c.body});
        // An Empty answer type means only the refusal path decides the outcome.
        APIError error = thrownBy([&] { client.send<PennoakClient::Empty>("GET", "api/desktop/me"); });
        EXPECT_EQ(error, c.error) << c.status << " " << c.body;
        EXPECT_EQ(error.what(), c.sentence) << c.status << " " << c.body;
        // refusal gives the same error from the status and body alone, with no request made.
        EXPECT_EQ(PennoakClient::refusal(c.status, c.body), c.error) << c.status << " " << c.body;
    }
    EXPECT_EQ(APIError::network("Connection refused").errorDescription(), "Couldn't reach pennoak: Connection refused");
}

// Decoding accepts fractional seconds and numeric offsets and ignores extra members; each failure
// becomes a server error that keeps the status and starts with "Unexpected response shape: ".
TEST(PennoakClientSend, DecodesSuccessAnswersAndReportsTheOnesThatDoNotFit) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", curl());

    server.answer(Reply{200, R"({"name":"a","at":"2025-03-04T09:15:30.250Z","extra":1})"});
    Stamp fractional = client.send<Stamp>("GET", "api/x");
    EXPECT_EQ(fractional.at, Iso8601::parse("2025-03-04T09:15:30.250Z"));
    // +0100 is one hour ahead, so 10:15:30 there equals 09:15:30Z.
    server.answer(Reply{200, R"({"name":"a","at":"2025-03-04T10:15:30+0100"})"});
    EXPECT_EQ(client.send<Stamp>("GET", "api/x").at, Iso8601::parse("2025-03-04T09:15:30Z"));

    struct Case {
        int status;
        std::string body;
        std::string reason;
    };
    // A date without a time, a missing field and a number in place of date text each get a reason
    // naming the key; for empty, non-JSON or cut-off bodies only the prefix is checked.
    const Case failures[] = {
        {200, R"({"name":"a","at":"2025-03-04"})", "Bad date 2025-03-04 at \u201Cat\u201D."},
        {201, R"({"at":"2025-03-04T09:15:30Z"})", "No value at \u201Cname\u201D."},
        {200, R"({"name":"a","at":17})", "Expected a date text but found a number at \u201Cat\u201D."},
        {204, "", ""},
        {200, "<html>", ""},
        // Text the parser stopped in (here a token cut short) never reaches the sentence.
        {200, R"({"name":"a","token":"pk_5ecret)", ""},
        {200, "{\"name\":\"pk_5ecret\x01\"}", ""},
    };
    for (const auto& c : failures) {
        server.answer(Reply{c.status, c.body});
        APIError error = thrownBy([&] { client.send<Stamp>("GET", "api/x"); });
        const auto* failure = error.as<APIError::Server>();
        ASSERT_NE(failure, nullptr) << c.body;
        EXPECT_EQ(failure->status, c.status);
        EXPECT_TRUE(failure->text.starts_with("Unexpected response shape: ")) << failure->text;
        // Nothing from the body, such as the key-like text, may show in the sentence.
        EXPECT_EQ(failure->text.find("5ecret"), std::string::npos) << failure->text;
        if (!c.reason.empty()) { EXPECT_EQ(failure->text, "Unexpected response shape: " + c.reason); }
    }

    // An `Empty` answer accepts any 2xx body, none included.
    for (auto [status, body] : {std::pair{204, ""}, {200, "not json"}, {201, R"({"a":1})"}}) {
        server.answer(Reply{status, body});
        EXPECT_NO_THROW(client.send<PennoakClient::Empty>("DELETE", "api/x")) << status;
    }
}

// exchange sends exactly what it is told: the /base path prefixes the target, Accept is the given
// type, Content-Type appears only with a body, and the token goes out only when the fourth
// argument is true.
TEST(PennoakClientExchange, SendsMethodHeadersAndBodyExactly) {
    LoopbackServer server;
    // A 418 comes back as an answer rather than being thrown, so exchange leaves status handling
    // to its callers.
    server.answer(Reply{418, "teapot", "text/plain"});
    PennoakClient client(server.url("/base"), "secret-token", curl());

    auto answer = client.exchange("PUT", "api/desktop/x", R"({"a":1})", true, "text/plain", std::chrono::seconds(5));
    EXPECT_EQ(answer.status, 418);
    EXPECT_EQ(answer.body, "teapot");
    client.exchange("GET", "api/desktop/y", std::nullopt, false, "application/json", std::chrono::seconds(5));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/base/api/desktop/x");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(requests[0].header("Accept"), "text/plain");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"a":1})");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/base/api/desktop/y");
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].header("Content-Type"), std::nullopt);
    EXPECT_EQ(requests[1].header("Accept"), "application/json");
    EXPECT_EQ(requests[1].body, "");
}

// A client built without a token throws unauthorized, and an address that is no URL gives "Bad
// path" with the route, both before any request.
TEST(PennoakClientExchange, RefusesBeforeSendingWhenTheTokenOrTheAddressIsMissing) {
    LoopbackServer server;
    PennoakClient signedOut(server.url(), curl());
    EXPECT_EQ(thrownBy([&] { signedOut.send<PennoakClient::Empty>("GET", "api/desktop/me"); }),
              APIError::unauthorized());
    PennoakClient nowhere("no address at all", "tok", curl());
    APIError bad = thrownBy([&] { nowhere.send<PennoakClient::Empty>("GET", "api/desktop/me"); });
    EXPECT_EQ(bad, APIError::invalid("Bad path api/desktop/me"));
    EXPECT_TRUE(server.requests().empty());
}

// A CR, LF or NUL in a header value would end its line and let the rest pass as another header, so
// both the token and Accept are refused before sending.
TEST(PennoakClientExchange, RefusesHeaderValuesThatWouldEndTheirLineBeforeSending) {
    using namespace std::string_literals;
    LoopbackServer server;
    // The s suffix keeps the embedded NUL inside the std::string, since a plain literal would stop
    // at it.
    for (std::string token : {"tok\r\nX-Added: 1"s, "tok\nX-Added: 1"s, "tok\rX"s, "tok\0X-Added: 1"s}) {
        PennoakClient client(server.url(), token, curl());
        EXPECT_EQ(thrownBy([&] { client.send<PennoakClient::Empty>("GET", "api/desktop/me"); }),
                  APIError::invalid(
                      "The request's Authorization header holds a line break or NUL character, so it wasn't sent."));
    }
    PennoakClient client(server.url(), "tok", curl());
    EXPECT_EQ(thrownBy([&] {
                  client.exchange("GET", "api/desktop/me", std::nullopt, true, "text/plain\r\nX-Added: 1",
                                  std::chrono::seconds(5));
              }),
              APIError::invalid("The request's Accept header holds a line break or NUL character, so it wasn't sent."));
    EXPECT_TRUE(server.requests().empty());
}

// A server that holds its reply for 60 seconds meets a 300 ms time-out; the failure is a Network
// error whose sentence leaves out the token.
TEST(PennoakClientExchange, NoAnswerIsANetworkFailureWithTheTransportsSentence) {
    LoopbackServer server;
    server.answer(Reply{200, "{}", "application/json", {}, std::chrono::seconds(60)});
    PennoakClient client(server.url(), "tok", curl());
    APIError silent = thrownBy([&] {
        client.exchange("GET", "api/desktop/me", std::nullopt, true, "application/json",
                        std::chrono::milliseconds(300));
    });
    ASSERT_NE(silent.as<APIError::Network>(), nullptr) << silent.what();
    EXPECT_TRUE(std::string(silent.what()).starts_with("Couldn't reach pennoak: ")) << silent.what();
    EXPECT_EQ(std::string(silent.what()).find("tok"), std::string::npos);

    // Closing the server at the end of this scope leaves its address with no listener, so the
    // later send fails to connect.
    std::string gone;
    {
        LoopbackServer closed;
        gone = closed.url();
    }
    PennoakClient nobodyListens(gone, "tok", curl());
    APIError refused = thrownBy([&] { nobodyListens.send<PennoakClient::Empty>("GET", "api/desktop/me"); });
    EXPECT_NE(refused.as<APIError::Network>(), nullptr) << refused.what();
}

// A 302 comes back as it is, and the second request carries no Cookie although the first answer
// set one.
TEST(PennoakClientExchange, TheSessionKeepsNoCookiesAndFollowsNoRedirects) {
    LoopbackServer server;
    server.answer(Reply{302, "", "text/plain", {{"Location", "/elsewhere"}, {"Set-Cookie", "session=1; Path=/"}}});
    PennoakClient client(server.url(), "tok", curl());
    EXPECT_EQ(client.exchange("GET", "api/a", std::nullopt, true, "*/*", std::chrono::seconds(5)).status, 302);
    EXPECT_EQ(client.exchange("GET", "api/b", std::nullopt, true, "*/*", std::chrono::seconds(5)).status, 302);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The target is /api/b, not /elsewhere, so the Location was not followed.
    EXPECT_EQ(requests[1].target, "/api/b");
    EXPECT_EQ(requests[1].header("Cookie"), std::nullopt);
}

}
