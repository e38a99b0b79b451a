/*
 * Checks how the run statistics window and its parts decode from JSON, and how the client fetches
 * a window. Rounds and incidents are checked key by key through ModelCases tables. Whole windows
 * then show which bad entries are dropped and which missing keys fail the decode. The fetch tests
 * pair each call with its expected request and canned answer through an EndpointTable. A loopback
 * server with a real curl session then shows a malformed answer reaching the caller as a server
 * APIError.
 */
#include "PennoakCore/Runs/RunStatsWindow.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "PennoakCore/ModelCases.h"
#include "PennoakCore/ModelSamples.h"
#include "PennoakCore/Runs/RunEndpoints.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

using ModelSamples::at;

// A complete round: builder and reviewer each carry a cost, a turn count and a duration in
// milliseconds, which the derived totals below add up.
Json::Value statsRound() {
    return Json::parse(R"({"runId":"r1","round":2,"openedAt":"2026-03-04T18:30:00Z","at":"2026-03-04T19:00:00Z",
        "opened":"person","account":"max-1",
        "builder":{"costUsd":0.5,"turns":12,"durationMs":90000,"model":"opus","verdict":"done"},
        "reviewer":{"costUsd":0.25,"turns":3,"durationMs":30500,"model":"sonnet","verdict":"pass"},"handoff":true})");
}

// A complete incident whose type word decodes to StatsIncident::Kind::mergeFailed.
Json::Value incident() {
    return Json::parse(R"({"type":"merge_failed","at":"2026-03-04T20:00:00Z","runId":"r1","board":"alpha",
        "ref":"KEP-12","message":"Conflict in main"})");
}

// Wraps rounds and incidents in a window with a fixed since/until span. The arguments go in as
// given, so tests can pass non-arrays to see how the decoder copes.
Json::Value window(Json::Value rounds, Json::Value incidents) {
    Json::Value v = {{"since", "2026-03-04T18:00:00Z"}, {"until", "2026-03-05T09:00:00Z"}};
    v["rounds"] = std::move(rounds);
    v["incidents"] = std::move(incidents);
    return v;
}

TEST(RunStatsWindow, RoundsFallBackKeyByKeyAndNeedOnlyTheirRunNumberAndTime) {
    // Each row gives a JSON pointer, the kind the decoder must give that key, and a wrongly typed
    // value to put there. Only runId, round and at are required; every other key is best effort,
    // down to single builder fields.
    ModelCases::check<StatsRound>(statsRound(), {
                                                    {"/runId", Kind::required, 1},
                                                    {"/round", Kind::required, "2"},
                                                    {"/at", Kind::required, "later"},
                                                    {"/openedAt", Kind::bestEffort, "soon"},
                                                    {"/opened", Kind::bestEffort, 1},
                                                    {"/account", Kind::bestEffort, 7},
                                                    {"/builder", Kind::bestEffort, "opus"},
                                                    {"/builder/costUsd", Kind::bestEffort, "0.5"},
                                                    {"/builder/turns", Kind::bestEffort, 1.5},
                                                    {"/builder/durationMs", Kind::bestEffort, true},
                                                    {"/builder/model", Kind::bestEffort, 1},
                                                    {"/reviewer/verdict", Kind::bestEffort, false},
                                                    {"/handoff", Kind::bestEffort, "yes"},
                                                });
    // Totals add builder and reviewer: cost 0.5 + 0.25 = 0.75, turns 12 + 3 = 15, duration (90000
    // + 30500) ms = 120.5 s.
    auto r = Json::decode<StatsRound>(statsRound());
    EXPECT_DOUBLE_EQ(r.costUsd(), 0.75);
    EXPECT_EQ(r.turns(), 15);
    EXPECT_DOUBLE_EQ(r.duration(), 120.5);

    // A minimal round with an unparseable openedAt, no model or verdict, and a reviewer that is an
    // array rather than an object.
    auto bare = Json::decode<StatsRound>(
        Json::parse(R"({"runId":"r1","round":1,"at":"2026-03-04T19:00:00Z","openedAt":"yesterday",
                        "builder":{"costUsd":0.5,"durationMs":90000,"turns":4},"reviewer":[]})"));
    // An openedAt that can't be read falls back to the round's at time rather than failing the
    // round.
    EXPECT_EQ(bare.openedAt, at("2026-03-04T19:00:00Z"));
    // The wrongly typed reviewer becomes absent, so the totals come from the builder alone: 0.5, 4
    // turns, and 90000 ms = 90 s.
    EXPECT_EQ(bare.reviewer, std::nullopt);
    EXPECT_DOUBLE_EQ(bare.costUsd(), 0.5);
    EXPECT_EQ(bare.turns(), 4);
    EXPECT_DOUBLE_EQ(bare.duration(), 90);
}

TEST(RunStatsWindow, SentBackOnlyWhenAReviewerOrAPersonOpenedTheRound) {
    struct Case {
        Json::Value opened;  // null: left out
        StatsRound::Opened expected;
        bool sentBack;
    };
    // Only the exact lowercase words person and reviewer count as sent back. The word escalated
    // decodes but isn't sent back, and a wrong case, a number or an absent key all give unknown.
    const Case cases[] = {
        {"person", StatsRound::Opened::person, true},
        {"reviewer", StatsRound::Opened::reviewer, true},
        {"escalated", StatsRound::Opened::escalated, false},
        {"Person", StatsRound::Opened::unknown, false},
        {3, StatsRound::Opened::unknown, false},
        {nullptr, StatsRound::Opened::unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened.dump());
        // A null case value removes the key instead of writing JSON null, so the absent-key path
        // is the one tested.
        auto json =
            ModelCases::with(statsRound(), "/opened", c.opened.is_null() ? std::nullopt : std::optional(c.opened));
        auto r = Json::decode<StatsRound>(json);
        EXPECT_EQ(r.opened, c.expected);
        EXPECT_EQ(r.isSentBack(), c.sentBack);
    }
}

TEST(RunStatsWindow, IncidentsAreReadStrictlyButTakeAnyKindWord) {
    // type is lenient, so an unknown word doesn't fail. runId may be absent or null, but every
    // other key, at included, must be present and well typed.
    ModelCases::check<StatsIncident>(incident(), {
                                                     {"/type", Kind::lenient, 1},
                                                     {"/at", Kind::required, "now"},
                                                     {"/runId", Kind::optional, 7},
                                                     {"/board", Kind::required, 1},
                                                     {"/ref", Kind::required, 1},
                                                     {"/message", Kind::required, 1},
                                                 });
    EXPECT_EQ(Json::decode<StatsIncident>(incident()).type, StatsIncident::Kind::mergeFailed);
}

TEST(RunStatsWindow, UnreadableRoundsAndIncidentsAreDroppedAndOnlyTheSpanIsRequired) {
    // Variants to feed the window decoder: a round without runId, and incidents with a null runId,
    // a numeric runId, no message, or an unrecognised type word.
    auto noRunId = ModelCases::with(statsRound(), "/runId", std::nullopt);
    auto runIdNull = ModelCases::with(incident(), "/runId", nullptr);
    auto runIdNumber = ModelCases::with(incident(), "/runId", 7);
    auto noMessage = ModelCases::with(incident(), "/message", std::nullopt);
    auto exploded = ModelCases::with(incident(), "/type", "exploded");

    // The window also holds a null round and a bare string incident, neither of which is an
    // object.
    auto w = Json::decode<RunStatsWindow>(
        window(Json::Value::array({statsRound(), noRunId, nullptr}),
               Json::Value::array({runIdNull, runIdNumber, noMessage, exploded, "failed"})));
    EXPECT_EQ(w.since, at("2026-03-04T18:00:00Z"));
    EXPECT_EQ(w.until, at("2026-03-05T09:00:00Z"));
    // Of three rounds only the complete one survives; entries that fail to decode are skipped
    // rather than failing the window.
    ASSERT_EQ(w.rounds.size(), 1u);
    EXPECT_EQ(w.rounds[0].runId, "r1");
    // Of five incidents only the null runId and the unknown type survive. Null is allowed for the
    // optional runId but a number is not, message is required, and a plain string isn't an
    // incident.
    ASSERT_EQ(w.incidents.size(), 2u);
    EXPECT_EQ(w.incidents[0].runId, std::nullopt);
    EXPECT_EQ(w.incidents[1].type, StatsIncident::Kind::unknown);

    // Rounds and incidents that are null, an object or a string decode as empty lists, and missing
    // keys do the same below.
    for (const Json::Value& notAList : {Json::Value(nullptr), Json::Value::object(), Json::Value("x")}) {
        auto empty = Json::decode<RunStatsWindow>(window(notAList, notAList));
        EXPECT_TRUE(empty.rounds.empty() && empty.incidents.empty()) << notAList.dump();
    }
    auto missing = window(Json::Value::array(), Json::Value::array());
    missing.erase("rounds");
    missing.erase("incidents");
    EXPECT_TRUE(Json::decode<RunStatsWindow>(missing).rounds.empty());

    // Encoding, compacting and re-parsing the decoded window must give back an equal value.
    EXPECT_EQ(Json::decode<RunStatsWindow>(Json::parse(Json::compact(Json::encode(w)))), w) << "round trip";
    // since and until are the only required keys. Leaving either out, or giving one an unparseable
    // time, fails the whole window, and so does a top-level array.
    for (const char* key : {"since", "until"}) {
        EXPECT_FALSE(ModelCases::decodes<RunStatsWindow>(ModelCases::with(
            window(Json::Value::array(), Json::Value::array()), std::string("/") + key, std::nullopt)));
        EXPECT_FALSE(ModelCases::decodes<RunStatsWindow>(
            ModelCases::with(window(Json::Value::array(), Json::Value::array()), std::string("/") + key, "soon")));
    }
    EXPECT_FALSE(ModelCases::decodes<RunStatsWindow>(Json::parse("[]")));
}

TEST(RunStatsWindow, FetchesTheSpanInWholeUtcSeconds) {
    const std::string answer =
        Json::compact(window(Json::Value::array({statsRound()}), Json::Value::array({incident()})));
    // Each row gives a name, the call to make, and the exact method, path, body and canned answer
    // expected. The second row converts a +01:00 offset to UTC and drops fractions by truncating,
    // so 19:30:00.750+01:00 becomes 18:30:00Z and .999 is not rounded up.
    const EndpointTable::Endpoint endpoints[] = {
        {"agentRunStats",
         [](auto& c) {
             auto w = RunEndpoints::agentRunStats(c, at("2026-03-04T18:00:00Z"), at("2026-03-05T09:00:00Z"));
             EXPECT_EQ(w.rounds.size(), 1u);
             EXPECT_EQ(w.incidents.size(), 1u);
         },
         "GET", "/api/desktop/agent-runs/stats?since=2026-03-04T18:00:00Z&until=2026-03-05T09:00:00Z", std::nullopt,
         answer},
        {"agentRunStats, offsets and fractions",
         [](auto& c) {
             RunEndpoints::agentRunStats(c, at("2026-03-04T19:30:00.750+01:00"), at("2026-03-05T09:00:00.999Z"));
         },
         "GET", "/api/desktop/agent-runs/stats?since=2026-03-04T18:30:00Z&until=2026-03-05T09:00:00Z", std::nullopt,
         answer},
    };
    EndpointTable::check(endpoints, std::chrono::seconds(20));

    // Against a local server, a window missing until must reach the caller as an APIError::Server
    // whose text starts with the response-shape message.
    TestSupport::LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    auto noUntil = window(Json::Value::array(), Json::Value::array());
    noUntil.erase("until");
    server.answer(TestSupport::Reply{200, Json::compact(noUntil)});
    try {
        RunEndpoints::agentRunStats(client, at("2026-03-04T18:00:00Z"), at("2026-03-05T09:00:00Z"));
        // Reaching this line means the incomplete window was accepted.
        ADD_FAILURE() << "a window without its end decoded";
    } catch (const APIError& e) {
        ASSERT_TRUE(e.as<APIError::Server>());
        EXPECT_TRUE(e.as<APIError::Server>()->text.starts_with("Unexpected response shape: ")) << e.what();
    }
}

}
