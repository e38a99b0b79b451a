/*
 * Exercises the harness endpoint wrappers against a loopback server: the request each one builds,
 * how its answer is decoded, how refusals turn into errors, and which calls are stopped before
 * anything is sent. The first test hands EndpointTable::check a table of calls with their expected
 * method, path, body and canned reply. The others queue one reply per case on a shared server and
 * compare what the call threw, captured as an Outcome, with the expected error or conflict.
 */
#include "PennoakCore/Harness/HarnessEndpoints.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "Platform/CurlHTTPSession.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace Pennoak;
using EndpointTable::Endpoint;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// Canned replies: entryJson also serves as the entry inside writeJson, whose version object
// supplies the 4 that the createHarnessEntry row checks.
const std::string harnessJson = R"({"stages":[{"key":"plan"}],"entries":[{"number":2,"body":"🎉"}]})";
const std::string entryJson = R"({"number":12,"title":"T","version":4})";
const std::string writeJson = R"({"entry":)" + entryJson + R"(,"version":{"version":4,"change":"edit"}})";
const std::string stageJson = R"({"stage":{"key":"x/y","kind":"custom"}})";
// Board "a b" is percent-encoded into a single path segment, and most rows below build their
// expected path on it.
const std::string base = "/api/desktop/boards/a%20b/harness";

// What a call threw: an `APIError`, a `HarnessConflict`, or nothing.
using Outcome = std::variant<std::monostate, APIError, HarnessConflict>;

// Returns the APIError or HarnessConflict the call threw, or an empty Outcome if it returned
// normally; any other exception still propagates out of the test.
Outcome outcome(const std::function<void()>& call) {
    try {
        call();
    } catch (const APIError& e) { return e; } catch (const HarnessConflict& e) {
        return e;
    }
    return {};
}

}

TEST(HarnessEndpoints, SendExactlyTheirMethodPathAndBodyAndDecodeTheirAnswer) {
    // Each row pairs a call with the method, path and body it must send and the JSON the server
    // answers with; GET rows expect no body, and the lambdas check what was decoded.
    const Endpoint endpoints[] = {
        {"harness",
         [](auto& c) {
             // With no status argument the read is for active entries, which, like an explicit
             // active, adds no query string, while retired and all add ?status=. A slash in a
             // board such as "x/.." is escaped as %2F so the name stays one segment.
             auto read = HarnessEndpoints::harness(c, "a b");
             ASSERT_EQ(read.entries.size(), 1u);
             // The reply gives no chars, so the decoder counts the body, a single emoji, as one
             // character.
             EXPECT_EQ(read.entries[0].chars, 1);
         },
         "GET", base, std::nullopt, harnessJson},
        {"harness, active", [](auto& c) { HarnessEndpoints::harness(c, "a b", HarnessReadStatus::active); }, "GET",
         base, std::nullopt, harnessJson},
        {"harness, retired", [](auto& c) { HarnessEndpoints::harness(c, "a b", HarnessReadStatus::retired); }, "GET",
         base + "?status=retired", std::nullopt, harnessJson},
        {"harness, all", [](auto& c) { HarnessEndpoints::harness(c, "x", HarnessReadStatus::all); }, "GET",
         "/api/desktop/boards/x/harness?status=all", std::nullopt, harnessJson},
        {"harness, board with a slash", [](auto& c) { HarnessEndpoints::harness(c, "x/.."); }, "GET",
         "/api/desktop/boards/x%2F../harness", std::nullopt, harnessJson},
        {"harnessEntry", [](auto& c) { EXPECT_EQ(HarnessEndpoints::harnessEntry(c, "x", 7).number, 12); }, "GET",
         "/api/desktop/boards/x/harness/entries/7", std::nullopt, entryJson},
        {"harnessVersions",
         [](auto& c) {
             // The middle version in the reply has no version number and is dropped, leaving 3
             // then 1 in reply order.
             auto versions = HarnessEndpoints::harnessVersions(c, "a b", 12);
             ASSERT_EQ(versions.size(), 2u);
             EXPECT_EQ(versions[0].version, 3);
             EXPECT_EQ(versions[1].version, 1);
         },
         "GET", base + "/entries/12/versions", std::nullopt,
         R"({"versions":[{"version":3},{"change":"edit"},{"version":1}]})"},
        {"createHarnessEntry",
         [](auto& c) {
             // The absent tier and note are left out of the body, while the empty stage list and
             // the core flag are sent.
             auto write = HarnessEndpoints::createHarnessEntry(
                 c, "a b", {"rule", "T", "B", {}, std::nullopt, true, std::nullopt});
             EXPECT_EQ(write.version->version, 4);
         },
         "POST", base + "/entries", R"({"kind":"rule","title":"T","body":"B","stages":[],"core":true})", writeJson},
        {"editHarnessEntry", [](auto& c) { HarnessEndpoints::editHarnessEntry(c, "a b", 12, {.expectedVersion = 3}); },
         "PATCH", base + "/entries/12", R"({"expectedVersion":3})", writeJson},
        {"retireHarnessEntry",
         [](auto& c) {
             // Only the note and expected version go into the body; unretiring with an empty value
             // sends {}, and clearsDescription on a stage edit sends description as null.
             HarnessEndpoints::retireHarnessEntry(c, "a b", 12, {"old", 4});
         },
         "POST", base + "/entries/12/retire", R"({"note":"old","expectedVersion":4})", writeJson},
        {"unretireHarnessEntry", [](auto& c) { HarnessEndpoints::unretireHarnessEntry(c, "a b", 12, {}); }, "POST",
         base + "/entries/12/unretire", "{}", writeJson},
        {"createHarnessStage",
         [](auto& c) {
             // A missing description is left out, so the body names only the stage and what it
             // attaches to.
             EXPECT_EQ(HarnessEndpoints::createHarnessStage(c, "a b", {"QA", {"build"}, std::nullopt}).key, "x/y");
         },
         "POST", base + "/stages", R"({"name":"QA","attachesTo":["build"]})", stageJson},
        {"editHarnessStage",
         [](auto& c) { HarnessEndpoints::editHarnessStage(c, "a b", "x/y", {.clearsDescription = true}); }, "PATCH",
         base + "/stages/x%2Fy", R"({"description":null})", stageJson},
        {"retireHarnessStage",
         [](auto& c) { EXPECT_TRUE(HarnessEndpoints::retireHarnessStage(c, "a b", "x/y").isCustom()); }, "POST",
         base + "/stages/x%2Fy/retire", "{}", stageJson},
    };
    EndpointTable::check(endpoints, std::chrono::seconds(20));
}

TEST(HarnessEndpoints, ConflictsComeBackTypedAndEveryOtherRefusalAsTheCoreMakesIt) {
    // A version or stage conflict gets this sentence as its message when the reply's message is
    // missing or only whitespace.
    const std::string fixed(HarnessEndpoints::conflictSentence);
    auto edit = [](const PennoakClient& c) { HarnessEndpoints::editHarnessEntry(c, "b", 1, {.title = "T"}); };
    auto retireStage = [](const PennoakClient& c) { HarnessEndpoints::retireHarnessStage(c, "b", "qa"); };
    auto versions = [](const PennoakClient& c) { HarnessEndpoints::harnessVersions(c, "b", 1); };
    auto read = [](const PennoakClient& c) { HarnessEndpoints::harness(c, "b"); };
    // A 2xx status other than 200 counts as success, and a 200 that lacks a required key becomes a
    // server error naming that key. 401 and 404 map to their own errors, and 422 becomes an
    // invalid error carrying the reply's message.
    struct Case {
        std::string name;
        Reply reply;
        std::function<void(const PennoakClient&)> call;
        Outcome expected;
    };
    // A 409 becomes a HarnessConflict only on a write whose error is stage_in_use, or
    // version_conflict with an integer currentVersion; the version list never gets one. Any other
    // 409 becomes an APIError whose message is the reply's message, else its error code, else
    // "Conflict" for an empty or non-JSON body.
    const Case cases[] = {
        {"version conflict, no message",
         {409, R"({"error":"version_conflict","currentVersion":7})"},
         edit,
         HarnessConflict::version(7, fixed)},
        {"version conflict, blank message",
         {409, R"({"error":"version_conflict","currentVersion":7,"message":" \n"})"},
         edit,
         HarnessConflict::version(7, fixed)},
        {"version conflict, message",
         {409, R"({"error":"version_conflict","currentVersion":7,"message":"Someone else saved."})"},
         edit,
         HarnessConflict::version(7, "Someone else saved.")},
        {"version conflict, version as text",
         {409, R"({"error":"version_conflict","currentVersion":"7","message":"M"})"},
         edit,
         APIError::server(409, "M")},
        {"version conflict, no version",
         {409, R"({"error":"version_conflict"})"},
         edit,
         APIError::server(409, "version_conflict")},
        {"not JSON", {409, "<html>", "text/html"}, edit, APIError::server(409, "Conflict")},
        {"empty body", {409, ""}, edit, APIError::server(409, "Conflict")},
        {"stage in use",
         {409, R"({"error":"stage_in_use","entries":[3,5],"message":"In use"})"},
         retireStage,
         HarnessConflict::stageInUse({3, 5}, "In use")},
        {"stage in use, no entries, on an entry write",
         {409, R"({"error":"stage_in_use"})"},
         edit,
         HarnessConflict::stageInUse({}, fixed)},
        {"version list, 409",
         {409, R"({"error":"version_conflict","currentVersion":7})"},
         versions,
         APIError::server(409, "version_conflict")},
        {"201 is success", {201, R"({"entry":{"number":1}})"}, edit, std::monostate{}},
        {"entry answer without entry",
         {200, R"({"changed":true})"},
         edit,
         APIError::server(200, "Unexpected response shape: No value at \u201Centry\u201D.")},
        {"versions answer without versions",
         {200, "{}"},
         versions,
         APIError::server(200, "Unexpected response shape: No value at \u201Cversions\u201D.")},
        {"unauthorized", {401, ""}, read, APIError::unauthorized()},
        {"not found", {404, ""}, read, APIError::notFound()},
        {"invalid", {422, R"({"message":"Title required"})"}, edit, APIError::invalid("Title required")},
        {"harness without entries",
         {200, R"({"stages":[]})"},
         read,
         APIError::server(200, "Unexpected response shape: No value at \u201Centries\u201D.")},
    };
    // One server and client serve every case, and each case sets the server's reply just before
    // making its call.
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.reply);
        EXPECT_EQ(outcome([&] { c.call(client); }), c.expected);
    }
}

// A board of "" or "..", a stage of "." or "..", and a client without a token are refused with the
// errors below. A name like "x/.." in the first test still passes.
TEST(HarnessEndpoints, NothingIsSentForAMissingTokenOrAKeyThatNamesNothing) {
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Built without a token, this client is signed out.
    PennoakClient signedOut(server.url(), std::make_shared<CurlHTTPSession>());
    struct Case {
        std::function<void()> call;
        APIError error;
    };
    const Case cases[] = {
        {[&] { HarnessEndpoints::harness(client, ".."); }, APIError::invalid(R"(".." isn't a board.)")},
        {[&] { HarnessEndpoints::createHarnessEntry(client, "", {}); }, APIError::invalid(R"("" isn't a board.)")},
        {[&] { HarnessEndpoints::editHarnessStage(client, "b", ".", {}); }, APIError::invalid(R"("." isn't a stage.)")},
        {[&] { HarnessEndpoints::retireHarnessStage(client, "b", ".."); }, APIError::invalid(R"(".." isn't a stage.)")},
        {[&] { HarnessEndpoints::retireHarnessEntry(signedOut, "b", 1, {}); }, APIError::unauthorized()},
        {[&] { HarnessEndpoints::harness(signedOut, "b", HarnessReadStatus::all); }, APIError::unauthorized()},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.call), Outcome(c.error)) << c.error.what();
    // The server received no request from any case, so every refusal happened before sending.
    EXPECT_TRUE(server.requests().empty());
}
