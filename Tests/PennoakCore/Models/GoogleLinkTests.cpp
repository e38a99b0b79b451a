/*
 * Tests the Google Calendar link model and its endpoints. GoogleStatus decoding is checked key by
 * key, each falling back alone, along with calendar selection and which connect address may be
 * opened. The three desktop Google endpoints are checked for method, path, body and error
 * handling, both through an endpoint table and against a loopback server. GoogleReturn reads the
 * app's return links as success or failure and builds the message shown, weighed against the
 * service's status. The anonymous helpers parse a status from JSON, parse a return link, and build
 * a configured, connected status.
 */
#include "PennoakCore/Models/GoogleEndpoints.h"
#include "PennoakCore/Models/GoogleLink.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

using TestSupport::LoopbackServer;
using TestSupport::Reply;
using Calendar = GoogleStatus::Calendar;

namespace {

GoogleStatus status(const char* json) { return Json::decode<GoogleStatus>(Json::parse(json)); }

// Url::parse is dereferenced unchecked, so every case text here must be a parseable URL.
std::optional<GoogleReturn> returnLink(const char* text) { return GoogleReturn::fromUrl(*Url::parse(text)); }

GoogleStatus connectedAs(std::optional<std::string> email) {
    GoogleStatus s;
    s.configured = s.connected = true;
    s.email = std::move(email);
    return s;
}

}

// An empty object decodes to the defaults. A wrong-typed or unparseable value drops only its own
// key: a string connected stays false, and the email, date and address stay empty while calendarId
// still reads. One calendar without an id voids the whole list. Elsewhere a missing summary falls
// back to the id and a non-boolean primary to false. Defaults encode as the three booleans only,
// and a non-object top level throws.
TEST(GoogleStatus, EveryKeyFallsBackAloneAndTheCalendarsAreReadWhole) {
    GoogleStatus empty = status("{}");
    EXPECT_EQ(empty, GoogleStatus{});
    EXPECT_FALSE(empty.canInvite());
    EXPECT_EQ(empty.selectedCalendar(), std::nullopt);

    GoogleStatus mistyped = status(R"({"configured":true,"connected":"yes","email":7,"needsReconnect":null,
        "lastSyncedAt":"yesterday","connectUrl":"not a url","calendarId":"c1",
        "calendars":[{"id":"a","summary":"A"},{"summary":"no id"}]})");
    EXPECT_TRUE(mistyped.configured);
    EXPECT_FALSE(mistyped.connected);
    EXPECT_EQ(mistyped.email, std::nullopt);
    EXPECT_EQ(mistyped.lastSyncedAt, std::nullopt);
    EXPECT_EQ(mistyped.connectUrl, std::nullopt);
    EXPECT_EQ(mistyped.calendarId, "c1");
    EXPECT_EQ(mistyped.calendars, std::nullopt);

    GoogleStatus full = status(R"({"configured":true,"connected":true,"email":"ann@x.org","needsReconnect":false,
        "lastSyncedAt":"2025-03-04T09:00:00.250Z","connectUrl":"https://svc.example/google/start",
        "calendars":[{"id":"a","primary":"yes"},{"id":"b","summary":"Work","primary":true}]})");
    EXPECT_TRUE(full.canInvite());
    EXPECT_EQ(full.calendars, (std::vector<Calendar>{{"a", "a", false}, {"b", "Work", true}}));
    EXPECT_EQ(Json::decode<GoogleStatus>(Json::encode(full)), full);
    EXPECT_EQ(Json::compact(Json::encode(GoogleStatus{})), R"({"configured":false,"connected":false,"needsReconnect":false})");
    EXPECT_THROW(status("[]"), Json::DecodeError);

    full.needsReconnect = true;
    // canInvite needs a configured, connected status; needsReconnect alone is enough to turn it
    // off.
    EXPECT_FALSE(full.canInvite());
}

TEST(GoogleStatus, SelectsThePrimaryCalendarOrTheOneChosen) {
    // A chosen id must match exactly, case included. With no choice, or the word primary, the
    // first primary calendar wins, so B beats C. An unknown id selects nothing rather than falling
    // back to the primary.
    const std::vector<Calendar> calendars{{"A", "A", false}, {"B", "B", true}, {"C", "C", true}};
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, "B"}, {"primary", "B"}, {"A", "A"}, {"C", "C"}, {"missing", std::nullopt}, {"a", std::nullopt},
    };
    for (const auto& [chosen, expected] : cases) {
        GoogleStatus s;
        s.calendarId = chosen;
        s.calendars = calendars;
        auto selected = s.selectedCalendar();
        EXPECT_EQ(selected ? std::optional(selected->id) : std::nullopt, expected) << chosen.value_or("none");
    }
    // With no choice and no primary calendar there is nothing to select.
    GoogleStatus noPrimary;
    noPrimary.calendars = std::vector<Calendar>{{"A", "A", false}};
    EXPECT_EQ(noPrimary.selectedCalendar(), std::nullopt);
}

// https addresses are offered to any host, whatever the scheme's case. Plain http is offered in
// these rows only when its host and port match the service's own http address. Other schemes are
// never offered.
TEST(GoogleStatus, OffersOnlyWebAddressesToOpen) {
    const struct {
        const char* connect;
        const char* service;
        bool offered;
    } cases[] = {
        {"https://svc.example/google/start", "https://svc.example/", true},
        {"HTTPS://svc.example/google/start", "https://svc.example/", true},
        {"https://other.example/start", "http://127.0.0.1:8080/", true},
        {"http://127.0.0.1:8080/google/start", "http://127.0.0.1:8080/", true},
        {"http://svc.example/google/start", "https://svc.example/", false},
        {"file:///Applications/Calculator.app", "https://svc.example/", false},
        {"pennoak-mac://google/connected", "https://svc.example/", false},
        {"javascript:alert(1)", "http://svc.example/", false},
    };
    for (const auto& c : cases) {
        GoogleStatus s;
        s.connectUrl = Url::parse(c.connect);
        // Stops the test when a case address fails to parse, so the offer check always runs on a
        // real connect address.
        ASSERT_TRUE(s.connectUrl) << c.connect;
        EXPECT_EQ(s.connectUrlToOpen(c.service).has_value(), c.offered) << c.connect << " from " << c.service;
    }
    // A status with no connect address offers nothing.
    EXPECT_EQ(GoogleStatus{}.connectUrlToOpen("https://svc.example/"), std::nullopt);
}

TEST(GoogleEndpoints, SendTheirPathsAndBodies) {
    const std::string state = R"({"configured":true,"connected":true,"calendarId":"c1"})";
    // Each row gives a name, a call against the client, the expected method and path, the expected
    // body or none, and the reply that is served. Disconnect is served a reply that is not JSON,
    // and its row expects that to be accepted.
    const EndpointTable::Endpoint endpoints[] = {
        {"google", [&](auto& c) { EXPECT_EQ(GoogleEndpoints::google(c).calendarId, "c1"); }, "GET",
         "/api/desktop/google", std::nullopt, state},
        {"setGoogleCalendar", [&](auto& c) { EXPECT_TRUE(GoogleEndpoints::setGoogleCalendar(c, "c1").connected); },
         "PATCH", "/api/desktop/google", R"({"calendar":"c1"})", state},
        {"disconnectGoogle", [&](auto& c) { GoogleEndpoints::disconnectGoogle(c); }, "DELETE", "/api/desktop/google",
         std::nullopt, "not json"},
    };
    EndpointTable::check(endpoints);
}

// A 401 reply becomes APIError::unauthorized. A 200 whose body has the wrong shape becomes a
// server error with a fixed text prefix. A client built without a token throws before any request
// reaches the server.
TEST(GoogleEndpoints, PassFailuresOnUnchanged) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    server.answer(Reply{401, R"({"error":"no"})"});
    try {
        GoogleEndpoints::setGoogleCalendar(client, "c1");
        ADD_FAILURE();
    } catch (const APIError& e) { EXPECT_EQ(e, APIError::unauthorized()); }
    server.answer(Reply{200, "[]"});
    try {
        GoogleEndpoints::google(client);
        ADD_FAILURE();
    } catch (const APIError& e) {
        ASSERT_TRUE(e.as<APIError::Server>());
        EXPECT_TRUE(e.as<APIError::Server>()->text.starts_with("Unexpected response shape: ")) << e.what();
    }
    PennoakClient signedOut(server.url(), std::make_shared<CurlHTTPSession>());
    server.clear();
    EXPECT_THROW(GoogleEndpoints::disconnectGoogle(signedOut), APIError);
    EXPECT_TRUE(server.requests().empty());
}

// Only lower-case pennoak-mac links whose host is google and whose first path segment is connected
// or error are read; extra segments are ignored. The first email value counts and an empty one
// means none. The first reason is taken, and a missing reason reads as unknown.
TEST(GoogleReturn, ReadsOnlyGoogleReturnLinks) {
    const std::pair<const char*, std::optional<GoogleReturn>> cases[] = {
        {"pennoak-mac://google/connected?email=ann%40x.org", GoogleReturn::connected("ann@x.org")},
        {"pennoak-mac://google/connected?email=", GoogleReturn::connected(std::nullopt)},
        {"pennoak-mac://google/connected?email=&email=bo@x.org", GoogleReturn::connected(std::nullopt)},
        {"pennoak-mac://google/connected/extra", GoogleReturn::connected(std::nullopt)},
        {"pennoak-mac://google/error", GoogleReturn::failed("unknown")},
        {"pennoak-mac://google/error?reason=denied&reason=bad_state", GoogleReturn::failed("denied")},
        {"pennoak-mac://google?reason=denied", std::nullopt},
        {"pennoak-mac://google/", std::nullopt},
        {"pennoak-mac://google/other?reason=denied", std::nullopt},
        {"pennoak-mac://Google/error", std::nullopt},
        {"Pennoak-mac://google/error", std::nullopt},
        {"pennoak-mac://block/b1", std::nullopt},
        {"https://google/error", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(returnLink(text), expected) << text;
    EXPECT_TRUE(GoogleReturn::connected(std::nullopt).succeeded());
    EXPECT_FALSE(GoogleReturn::failed("denied").succeeded());
}

// Success shows only when the status says connected. The email shown comes from the status, and a
// link email must match it ignoring case, or be empty. A mismatching email, a status that is not
// connected, or an error link all give the generic failure. Known reasons map to fixed messages.
// An unknown reason is echoed only when it is lower-case letters, digits and underscores within a
// length limit that the 45-character reason exceeds; anything else shows as unknown.
TEST(GoogleReturn, ShowsSuccessOnlyWhenTheServiceAgrees) {
    const GoogleStatus ann = connectedAs("ann@x.org"), anonymous = connectedAs(std::nullopt), none{};
    const struct {
        const char* link;
        GoogleStatus state;
        const char* message;
    } cases[] = {
        {"pennoak-mac://google/connected?email=", ann, "Google Calendar connected as ann@x.org."},
        {"pennoak-mac://google/connected?email=Ann@X.org", ann, "Google Calendar connected as ann@x.org."},
        {"pennoak-mac://google/connected?email=", anonymous, "Google Calendar connected."},
        {"pennoak-mac://google/connected?email=ann@x.org", anonymous, "Google Calendar connected."},
        {"pennoak-mac://google/connected?email=x@evil.example", ann,
         "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/connected", none, "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/error", ann, "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/error?reason=denied", none,
         "Google Calendar wasn't connected: access was declined in the browser."},
        {"pennoak-mac://google/error?reason=bad_state", none,
         "That connect link expired or was used already. Try connecting again."},
        {"pennoak-mac://google/error?reason=wrong_user", none,
         "The browser is signed in to Pennoak as someone else. Sign in as yourself there, then connect again."},
        {"pennoak-mac://google/error?reason=exchange_failed", none,
         "Google didn't finish the connection. Try again in a moment."},
        {"pennoak-mac://google/error?reason=missing_scope", none,
         "Google Calendar needs permission to manage events. Connect again and leave every box ticked."},
        {"pennoak-mac://google/error?reason=missing_refresh_token", none,
         "Google didn't grant lasting access. Remove Pennoak from your Google account's third-party access, then "
         "connect again."},
        {"pennoak-mac://google/error?reason=rate_limited_2", none,
         "Google Calendar couldn't be connected (rate_limited_2). Try again."},
        {"pennoak-mac://google/error?reason=Denied", none,
         "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/error?reason=call%20us%20on%20555", none,
         "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/error?reason=%3Cb%3Ehi%3C%2Fb%3E", none,
         "Google Calendar couldn't be connected (unknown). Try again."},
        {"pennoak-mac://google/error?reason=a_reason_that_is_much_longer_than_forty_chars", none,
         "Google Calendar couldn't be connected (unknown). Try again."},
    };
    for (const auto& c : cases) {
        auto outcome = returnLink(c.link);
        ASSERT_TRUE(outcome) << c.link;
        EXPECT_EQ(outcome->message(c.state), c.message) << c.link;
    }
}
