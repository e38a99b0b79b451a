/*
 * Tests the setup calls against a loopback HTTP server. A refusal answer becomes a SetupError
 * carrying status, code, message and, when given, the existing board and the wait before retrying;
 * the flags isBoardExists and isRateLimited follow the code. A 401, a missing token or a badly
 * shaped success answer become APIError instead. MintedKey tests check that the secret key never
 * appears in its text forms.
 */
#include "PennoakCore/Models/PennoakAPI+Setup.h"
#include "PennoakCore/Models/SetupEndpoints.h"

#include "PennoakCore/ModelSamples.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Pennoak;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// When the body gives no usable code the code is "http_" plus the status, and without a message
// the standard reason phrase for the status is used; the 422 body, with a capitalised code and a
// string wait, falls back to both.
TEST(SetupCalls, RefusalsKeepTheServicesCodeSentenceBoardAndWait) {
    ProjectRef alpha = ProjectRef::fromJson(ModelSamples::project());
    std::string alphaJson = Json::compact(ModelSamples::project());
    struct Case {
        int status;
        std::string body;
        SetupError refusal;
        bool boardExists;
        bool rateLimited;
    };
    const Case cases[] = {
        {409, R"({"error":"board_exists","message":"Alpha already exists.","project":)" + alphaJson + "}",
         SetupError(409, "board_exists", "Alpha already exists.", alpha), true, false},
        {429, R"({"error":"rate_limited","message":"Slow down.","retryAfterSeconds":30})",
         SetupError(429, "rate_limited", "Slow down.", std::nullopt, 30), false, true},
        // The flags follow the code alone, whatever the status.
        {400, R"({"error":"board_exists"})", SetupError(400, "board_exists", "Bad Request"), true, false},
        {500, "", SetupError(500, "http_500", "Internal Server Error"), false, false},
        {403, R"({"message":"Not yours."})", SetupError(403, "http_403", "Not yours."), false, false},
        {422, R"({"error":"Board_Exists","retryAfterSeconds":"soon"})",
         SetupError(422, "http_422", "Unprocessable Content"), false, false},
        {404, "[1,2]", SetupError(404, "http_404", "Not Found"), false, false},
    };
    // One server and client serve every case; each case queues the next answer before calling.
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.answer(Reply{c.status, c.body});
        const SetupError& expected = c.refusal;
        try {
            SetupEndpoints::createBoard(client, "o1", "Alpha");
            ADD_FAILURE() << "no refusal";
        } catch (const SetupError& r) {
            EXPECT_EQ(r, expected);
            // what() gives the message sentence, not the code.
            EXPECT_EQ(r.what(), expected.message);
            EXPECT_EQ(r.isBoardExists(), c.boardExists);
            EXPECT_EQ(r.isRateLimited(), c.rateLimited);
        }
        // refusal is the mapping from status and body alone and must give the same value the
        // network call threw.
        EXPECT_EQ(SetupEndpoints::refusal(c.status, c.body), expected);
    }
}

TEST(SetupCalls, UnauthorizedAndMisshapenAnswersAreAPIErrors) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    const std::function<void()> calls[] = {
        [&] { SetupEndpoints::createKey(client, "o1", KeyUse::claudeCode("alpha")); },
        [&] { SetupEndpoints::createBoard(client, "o1", "Alpha"); },
        [&] { SetupEndpoints::renameBoard(client, "alpha", "Beta"); },
        [&] { SetupEndpoints::deleteBoard(client, "alpha", "alpha"); },
        [&] { SetupEndpoints::linkRepo(client, "alpha", "o/r"); },
    };
    // A 401 maps to APIError::unauthorized for every setup call even though the body carries a
    // board_exists code, so the status wins over the body.
    server.answer(Reply{401, R"({"error":"board_exists","message":"expired"})"});
    for (const auto& call : calls)
        EXPECT_THROW(
            try { call(); } catch (const APIError& e) {
                EXPECT_EQ(e, APIError::unauthorized());
                throw;
            },
            APIError);

    // A client built without a token throws before sending anything; the request log, cleared just
    // before, stays empty.
    PennoakClient signedOut(server.url(), std::make_shared<CurlHTTPSession>());
    server.clear();
    EXPECT_THROW(SetupEndpoints::createBoard(signedOut, "o1", "Alpha"), APIError);
    EXPECT_TRUE(server.requests().empty());

    // A 201 answer missing createdAt is a shape error reported as a server APIError with the
    // decode message, and that text must not contain the key value from the body.
    server.answer(Reply{
        201,
        R"({"key":"pk_x","id":"k1","prefix":"pk","label":"L","orgId":"o1","purpose":"claude-code","mcpUrl":"u"})"});
    try {
        SetupEndpoints::createKey(client, "o1", KeyUse::claudeCode());
        ADD_FAILURE() << "a key without createdAt decoded";
    } catch (const APIError& e) {
        EXPECT_EQ(e, APIError::server(201, "Unexpected response shape: No value at \u201CcreatedAt\u201D."));
        EXPECT_EQ(std::string(e.what()).find("pk_x"), std::string::npos);
    }
}

// An unfamiliar purpose decodes as unknown; description shows only the prefix with an ellipsis,
// the purpose word and the label, and both stream output and gtest printing use that text, so
// failure output never carries the secret.
TEST(MintedKey, NeverShowsTheKeyInTextAndReadsUnfamiliarPurposes) {
    auto key = MintedKey::fromJson(Json::parse(
        R"({"key":"pk_live_5ecret","id":"k1","prefix":"pk_live","label":"Laptop","orgId":"o1","purpose":"robot","mcpUrl":"https://p.example/mcp","createdAt":"2026-03-01T09:00:00.5Z"})"));
    EXPECT_EQ(key.purpose, KeyPurpose::unknown);
    EXPECT_EQ(key.description(), "MintedKey(pk_live\u2026, unknown, Laptop)");
    std::ostringstream streamed;
    streamed << key;
    EXPECT_EQ(streamed.str(), key.description());
    EXPECT_EQ(::testing::PrintToString(key).find("5ecret"), std::string::npos);

    // Equality does compare the secret key, although description never shows it.
    MintedKey other = key;
    other.key = "pk_live_0ther";
    EXPECT_NE(key, other);
    key.purpose = KeyPurpose::claudeCode;
    EXPECT_EQ(key.description(), "MintedKey(pk_live\u2026, claude-code, Laptop)");
}

}
