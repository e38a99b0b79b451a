/*
 * Tests the sign-in pieces: generating PKCE proofs, building the browser connect URL from a
 * client's base address, and the three sign-in HTTP calls. The calls are checked against a
 * loopback server that queues replies and records each request it receives. The loopback test
 * depends on replies being used in the same order the calls are made.
 */
#include "PennoakCore/Models/SignIn.h"
#include "PennoakCore/Models/SignInEndpoints.h"

#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// True when every character comes from the URL-safe base64 alphabet. An empty string also passes,
// so the length checks below do the real work.
bool onlyBase64url(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(PKCE, MatchesTheStandardsExampleAndMakesFreshProofsOfTheRightShape) {
    // A fixed verifier with its known S256 challenge pins down both the hash and the unpadded
    // base64url encoding.
    EXPECT_EQ(PKCE::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    PKCE first, second;
    // Unpadded base64url needs 43 characters for 32 bytes (256 bits / 6, rounded up to 43) and 22
    // characters for 16 bytes. The challenge's 43 characters match a 32-byte SHA-256 digest.
    EXPECT_EQ(first.verifier.size(), 43u);
    EXPECT_EQ(first.state.size(), 22u);
    EXPECT_EQ(first.challenge.size(), 43u);
    EXPECT_TRUE(onlyBase64url(first.verifier) && onlyBase64url(first.state) && onlyBase64url(first.challenge));
    EXPECT_EQ(first.challenge, PKCE::challengeFor(first.verifier));
    // Two default-built proofs must differ in both verifier and state, so each construction draws
    // fresh randomness.
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_NE(first.state, second.state);
    // Building from a verifier and state alone must equal the original, so the challenge is
    // recomputed rather than carried separately.
    EXPECT_EQ(PKCE(first.verifier, first.state), first);
}

TEST(PennoakClientConnectURL, BuildsTheSignInPageUnderTheBaseWithEncodedQueryItems) {
    PKCE pkce("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "state-1");
    const std::string query = "?challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&state=state-1";
    struct Case {
        std::string base;
        std::string device;
        std::optional<std::string> app;
        std::string url;
    };
    // The rows cover a base with and without a trailing slash, with no doubled slash either way.
    // They also cover an absent app, which leaves out the app item. The last row has a device name
    // whose space, "&", "+" and UTF-8 letters are percent-encoded byte by byte, while the
    // apostrophe stays literal.
    const Case cases[] = {
        {"https://p.example", "Ann's Mac", std::nullopt,
         "https://p.example/desktop/connect" + query + "&device=Ann's%20Mac"},
        {"https://p.example/team/", "Mac", "quill",
         "https://p.example/team/desktop/connect" + query + "&device=Mac&app=quill"},
        {"https://p.example/team", "Ünal & Zoë's Mac+1", "quill app",
         "https://p.example/team/desktop/connect" + query +
             "&device=%C3%9Cnal%20%26%20Zo%C3%AB's%20Mac%2B1&app=quill%20app"},
    };
    for (const auto& c : cases) {
        PennoakClient client(c.base, "tok", std::make_shared<CurlHTTPSession>());
        EXPECT_EQ(SignInEndpoints::connectURL(client, pkce, c.device, c.app), c.url) << c.base;
    }
}

TEST(PennoakClientSignIn, AppsListTokenExchangeAndRevocationSendExactlyTheirRequests) {
    LoopbackServer server;
    PennoakClient client(server.url("/p"), "the-token", std::make_shared<CurlHTTPSession>());

    // Replies are queued and served to the following requests in order: apps, then token exchange,
    // then revocation.
    server.answer(Reply{200, R"({"apps":[{"id":"quill","name":"Quill","callback":"quill://signed-in"}]})"});
    EXPECT_EQ(SignInEndpoints::connectApps(client).apps,
              (std::vector<Pennoak::ConnectApp>{{"quill", "Quill", "quill://signed-in"}}));
    server.answer(Reply{200, R"({"token":"granted","user":{"id":"u1","name":"Ada"}})"});
    auto grant = SignInEndpoints::exchange(client, "code-1", "verifier-1");
    EXPECT_EQ(grant.token, "granted");
    EXPECT_EQ(grant.user.id, "u1");
    server.answer(Reply{204, ""});
    SignInEndpoints::revoke(client);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/p/api/desktop/apps");
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);  // sent without the token, even when held
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/p/api/desktop/token");
    EXPECT_EQ(requests[1].header("Authorization"), std::nullopt);
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    // Bodies are compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(Json::parse(requests[1].body), Json::parse(R"({"code":"code-1","verifier":"verifier-1"})"));
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].target, "/p/api/desktop/token");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer the-token");
    EXPECT_EQ(requests[2].body, "");

    // An apps entry without "callback" must fail to decode. The failure surfaces as a Server error
    // carrying the HTTP status 200 and a fixed message prefix, not as a success with an empty
    // field.
    server.answer(Reply{200, R"({"apps":[{"id":"quill","name":"Quill"}]})"});
    try {
        SignInEndpoints::connectApps(client);
        ADD_FAILURE() << "an apps entry without its callback decoded";
    } catch (const APIError& e) {
        ASSERT_NE(e.as<APIError::Server>(), nullptr);
        EXPECT_EQ(e.as<APIError::Server>()->status, 200);
        EXPECT_TRUE(e.as<APIError::Server>()->text.starts_with("Unexpected response shape: "));
    }

    // A client built without a token must refuse revocation on its own side. After clear(), the
    // server must record no request at all.
    server.clear();
    PennoakClient signedOut(server.url("/p"), std::make_shared<CurlHTTPSession>());
    EXPECT_THROW(SignInEndpoints::revoke(signedOut), APIError);
    EXPECT_TRUE(server.requests().empty());
}

}
