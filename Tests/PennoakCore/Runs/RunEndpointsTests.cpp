/*
 * Checks the run endpoint wrappers against a local HTTP server. Each wrapper must send the
 * expected method, percent-encoded path and JSON body, and decode the reply. Refusals must become
 * the matching APIError, and ids that name nothing must be refused before any request goes out.
 * Artifacts may carry the bearer token only to the service's own origin. The first test feeds a
 * table of Endpoint rows to EndpointTable::check. The others set a canned Reply on a
 * LoopbackServer, call through a PennoakClient and compare what is thrown. A reply set with answer
 * keeps serving later requests until replaced, so one reply can cover several calls.
 */
#include "PennoakCore/Runs/RunEndpoints.h"

#include "PennoakCore/Client/EndpointTable.h"
#include "Platform/CurlHTTPSession.h"
#include "RunSamples.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Pennoak;
using TestSupport::LoopbackServer;
using TestSupport::Reply;

namespace {

// The shared samples are compacted into reply text, so every row that answers with a detail or a
// progress page decodes a full, valid record.
std::string detailJson() { return Json::compact(RunSamples::detail()); }
std::string progressJson() { return Json::compact(RunSamples::progress()); }
// The reply for addComment; the "c9" id is what the first addComment row reads back.
const std::string commentJson =
    R"({"id":"c9","body":"Looks good","ref":"tab:run","createdAt":"2026-03-01T09:00:00Z","mine":true})";
// The escalation sits under a "group" key; the refusal test shows that the same record without
// that wrapper is rejected.
const std::string escalationJson = R"({"group":{"runId":"r2","status":"queued","logs":["KEP-12","KEP-13"]}})";
// It has exactly one linked entry, which is why the linkedLogs row expects a size of 1.
const std::string previewJson =
    R"({"ref":"KEP-12","linked":[{"ref":"KEP-13","number":13,"title":"T","relation":"blocks","of":"KEP-12","status":"backlog"}]})";

using EndpointTable::Endpoint;
using EndpointTable::RecordingSession;

// Each row gives a case name, a lambda that calls one wrapper (some also check the decoded value),
// the method and path it must send, the body it must send (nullopt for none) and the reply text
// the server answers with.
TEST(RunEndpoints, SendExactlyTheirMethodPathAndBodyAndDecodeTheirAnswer) {
    // Ids are percent-encoded byte by byte, so an id stays a single path segment. For example, "r
    // 1/../x?y" becomes "r%201%2F..%2Fx%3Fy", "ä" becomes its two UTF-8 bytes "%C3%A4", and the
    // invalid byte 0xFF still goes out as "%FF". Dots are left unescaped. Optional arguments are
    // left out of the body when nullopt but sent when empty. An empty note gives {"note":""}, and
    // an empty logs vector gives "logs":[] while leaving it out sends no logs key. deleteComment
    // ignores the reply body, so even HTML passes.
    const Endpoint endpoints[] = {
        {"agentRuns", [](auto& c) { EXPECT_EQ(RunEndpoints::agentRuns(c).at(0).id, "r1"); }, "GET",
         "/api/desktop/agent-runs", std::nullopt, R"({"runs":[)" + Json::compact(RunSamples::bareSummary()) + "]}"},
        {"agentRuns, mine", [](auto& c) { EXPECT_TRUE(RunEndpoints::agentRuns(c, true).empty()); }, "GET",
         "/api/desktop/agent-runs?mine=1", std::nullopt, R"({"runs":[]})"},
        {"agentRun", [](auto& c) { EXPECT_EQ(RunEndpoints::agentRun(c, "r1").holder->runner, "mac-mini"); }, "GET",
         "/api/desktop/agent-runs/r1", std::nullopt, detailJson()},
        {"agentRun, id with slash and question mark", [](auto& c) { RunEndpoints::agentRun(c, "r 1/../x?y"); }, "GET",
         "/api/desktop/agent-runs/r%201%2F..%2Fx%3Fy", std::nullopt, detailJson()},
        {"agentRun, letters of any script", [](auto& c) { RunEndpoints::agentRun(c, "läuft-7"); }, "GET",
         "/api/desktop/agent-runs/l%C3%A4uft-7", std::nullopt, detailJson()},
        {"agentRun, not UTF-8", [](auto& c) { RunEndpoints::agentRun(c, "r\xff"); }, "GET",
         "/api/desktop/agent-runs/r%FF", std::nullopt, detailJson()},
        {"artifactLink",
         [](auto& c) { EXPECT_EQ(RunEndpoints::artifactLink(c, "r1", "a 1").url.text, "https://cdn.example/a1"); },
         "POST", "/api/desktop/agent-runs/r1/artifacts/a%201/link", std::nullopt,
         R"({"url":"https://cdn.example/a1","expiresAt":"2026-03-01T09:05:00Z"})"},
        {"clearDecision", [](auto& c) { RunEndpoints::clearDecision(c, "r1", "d1"); }, "DELETE",
         "/api/desktop/agent-runs/r1/decisions/d1", std::nullopt, detailJson()},
        {"answerDecision, nothing given", [](auto& c) { RunEndpoints::answerDecision(c, "r1", "d1"); }, "PUT",
         "/api/desktop/agent-runs/r1/decisions/d1", "{}", detailJson()},
        {"answerDecision", [](auto& c) { RunEndpoints::answerDecision(c, "r1", "d1", "redis", "Faster"); }, "PUT",
         "/api/desktop/agent-runs/r1/decisions/d1", R"({"answer":"redis","note":"Faster"})", detailJson()},
        {"answerDecision, note only", [](auto& c) { RunEndpoints::answerDecision(c, "r1", "d1", std::nullopt, ""); },
         "PUT", "/api/desktop/agent-runs/r1/decisions/d1", R"({"note":""})", detailJson()},
        {"sendBack, whole run", [](auto& c) { RunEndpoints::sendBack(c, "r1", ""); }, "POST",
         "/api/desktop/agent-runs/r1/send-back", R"({"note":""})", detailJson()},
        {"sendBack, no logs", [](auto& c) { RunEndpoints::sendBack(c, "r1", "Fix", std::vector<std::string>{}); },
         "POST", "/api/desktop/agent-runs/r1/send-back", R"({"note":"Fix","logs":[]})", detailJson()},
        {"sendBack, logs", [](auto& c) { RunEndpoints::sendBack(c, "r1", "Fix", std::vector<std::string>{"KEP-13"}); },
         "POST", "/api/desktop/agent-runs/r1/send-back", R"({"note":"Fix","logs":["KEP-13"]})", detailJson()},
        {"approve", [](auto& c) { EXPECT_EQ(RunEndpoints::approve(c, "r1").id(), "r1"); }, "POST",
         "/api/desktop/agent-runs/r1/approve", std::nullopt, detailJson()},
        {"cancel", [](auto& c) { RunEndpoints::cancel(c, "a b"); }, "POST", "/api/desktop/agent-runs/a%20b/cancel",
         std::nullopt, detailJson()},
        {"addComment", [](auto& c) { EXPECT_EQ(RunEndpoints::addComment(c, "r1", "Looks good").id, "c9"); }, "POST",
         "/api/desktop/agent-runs/r1/comments", R"({"body":"Looks good"})", commentJson},
        {"addComment, ref", [](auto& c) { RunEndpoints::addComment(c, "r1", "Here", "line:a.c#L3-5"); }, "POST",
         "/api/desktop/agent-runs/r1/comments", R"({"body":"Here","ref":"line:a.c#L3-5"})", commentJson},
        {"deleteComment, any 2xx body", [](auto& c) { RunEndpoints::deleteComment(c, "r1", "c9"); }, "DELETE",
         "/api/desktop/agent-runs/r1/comments/c9", std::nullopt, "<html>gone</html>"},
        {"setReviewers, none", [](auto& c) { RunEndpoints::setReviewers(c, "r1", {}); }, "PUT",
         "/api/desktop/agent-runs/r1/reviewers", R"({"reviewerIds":[]})", detailJson()},
        {"setReviewers",
         [](auto& c) {
             // Reviewer ids go out in the order given under "reviewerIds"; the row above shows
             // that an empty list is still sent as [].
             RunEndpoints::setReviewers(c, "r1", {"u1", "u2"});
         },
         "PUT", "/api/desktop/agent-runs/r1/reviewers", R"({"reviewerIds":["u1","u2"]})", detailJson()},
        {"escalate, nothing to send", [](auto& c) { RunEndpoints::escalate(c, "alpha", 12); }, "POST",
         "/api/desktop/boards/alpha/items/12/escalate", std::nullopt, detailJson()},
        {"escalate, confirm only", [](auto& c) { RunEndpoints::escalate(c, "alpha", 12, std::nullopt, true); }, "POST",
         "/api/desktop/boards/alpha/items/12/escalate", R"({"confirm":true})", detailJson()},
        {"escalate, repos",
         [](auto& c) { RunEndpoints::escalate(c, "my board", 12, std::vector<std::string>{"o/web"}); }, "POST",
         "/api/desktop/boards/my%20board/items/12/escalate", R"({"repos":["o/web"]})", detailJson()},
        {"agentRunProgress", [](auto& c) { EXPECT_EQ(RunEndpoints::agentRunProgress(c, "r/1").nextSeq, 2); }, "GET",
         "/api/desktop/agent-runs/r%2F1/progress", std::nullopt, progressJson()},
        {"agentRunProgress, since 0", [](auto& c) { RunEndpoints::agentRunProgress(c, "r1", 0); }, "GET",
         "/api/desktop/agent-runs/r1/progress?since=0", std::nullopt, progressJson()},
        {"agentRunProgress, since", [](auto& c) { RunEndpoints::agentRunProgress(c, "r1", 42); }, "GET",
         "/api/desktop/agent-runs/r1/progress?since=42", std::nullopt, progressJson()},
        {"linkedLogs", [](auto& c) { EXPECT_EQ(RunEndpoints::linkedLogs(c, "alpha", 12).linked.size(), 1u); }, "GET",
         "/api/desktop/boards/alpha/items/12/linked", std::nullopt, previewJson},
        {"escalateGroup, epic",
         [](auto& c) {
             // When an epic is given, only {"epic":7} is sent and the numbers 12 and 13 are left
             // out. The runId is read from inside the reply's "group" object.
             EXPECT_EQ(RunEndpoints::escalateGroup(c, "alpha", 7, {12, 13}).runId, "r2");
         },
         "POST", "/api/desktop/boards/alpha/escalate", R"({"epic":7})", escalationJson},
        {"escalateGroup, numbers",
         [](auto& c) {
             // With no epic, the numbers are sent and "group":true is added on its own; the next
             // row shows this happens even with no numbers. The empty repos vector still goes out
             // as [], and the two true arguments become includeLinked and confirm.
             RunEndpoints::escalateGroup(c, "alpha", std::nullopt, {12, 13}, true, std::vector<std::string>{}, true);
         },
         "POST", "/api/desktop/boards/alpha/escalate",
         R"({"numbers":[12,13],"group":true,"includeLinked":true,"repos":[],"confirm":true})", escalationJson},
        {"escalateGroup, no numbers", [](auto& c) { RunEndpoints::escalateGroup(c, "alpha", std::nullopt, {}); },
         "POST", "/api/desktop/boards/alpha/escalate", R"({"numbers":[],"group":true})", escalationJson},
    };

    // Runs every row with a twenty-second duration; the artifact test further down expects
    // artifact downloads to use 120 seconds instead.
    EndpointTable::check(endpoints, std::chrono::seconds(20));
}

// The service's own message must reach the caller. An "already_running" error becomes
// alreadyRunning only when activeRunId is present, and falls back to a plain server error without
// it. A 200 reply of the wrong shape is still a server error, with status 200 and a message naming
// the missing key.
TEST(RunEndpoints, RefusalsReachTheCallerAsTheServiceWordedThem) {
    // One refusal: the reply the server gives, the call that meets it, and the exact error
    // expected.
    struct Case {
        std::string name;
        Reply reply;
        std::function<void(const PennoakClient&)> call;
        APIError error;
    };
    const Case cases[] = {
        {"conflict", Reply{409, R"({"error":"conflict","message":"Busy"})"},
         [](auto& c) { RunEndpoints::approve(c, "r1"); }, APIError::server(409, "Busy")},
        {"already running without its run", Reply{409, R"({"error":"already_running","message":"Running"})"},
         [](auto& c) { RunEndpoints::escalate(c, "alpha", 12); }, APIError::server(409, "Running")},
        {"already running", Reply{409, R"({"error":"already_running","activeRunId":"r0","message":"Running"})"},
         [](auto& c) { RunEndpoints::escalateGroup(c, "alpha", 7, {}); }, APIError::alreadyRunning("r0", "Running")},
        {"already merged",
         Reply{409, R"({"error":"already_merged","message":"Merged","prs":[{"url":"u","repo":"o/web","number":4}]})"},
         [](auto& c) { RunEndpoints::escalate(c, "alpha", 12); },
         APIError::alreadyMerged({MergedPR{"u", "o/web", 4}}, "Merged")},
        {"not found", Reply{404, ""}, [](auto& c) { RunEndpoints::agentRun(c, "r1"); }, APIError::notFound()},
        {"invalid", Reply{422, R"({"message":"Note required"})"}, [](auto& c) { RunEndpoints::sendBack(c, "r1", ""); },
         APIError::invalid("Note required")},
        {"group answer without group", Reply{200, R"({"runId":"r2","status":"queued","logs":[]})"},
         [](auto& c) { RunEndpoints::escalateGroup(c, "alpha", 7, {}); },
         APIError::server(200, "Unexpected response shape: No value at \u201Cgroup\u201D.")},
        {"artifact refused", Reply{403, ""},
         [](auto& c) {
             // The body is empty, so the error text falls back to "Forbidden" for the 403 status.
             RunEndpoints::artifact(c, Artifact{"a1", "f.png", "image/png", 1, "/files/a1"});
         },
         APIError::server(403, "Forbidden")},
    };
    // The server starts with no reply set; each loop pass sets one before calling.
    LoopbackServer server;
    // Token "tok" is given, so the calls are actually sent and it is the server's refusal that
    // gets tested.
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    for (const auto& c : cases) {
        // Names the failing case in gtest output, since every case runs against the same client.
        SCOPED_TRACE(c.name);
        // Must come before the call, because the reply replaces whatever the previous case left.
        server.answer(c.reply);
        try {
            c.call(client);
            // Reached only if the call returned normally, which counts as a failure because every
            // case expects a throw.
            ADD_FAILURE() << "nothing thrown";
        } catch (const APIError& e) { EXPECT_EQ(e, c.error) << e.what(); }
    }
    // errorDescription puts the status in parentheses after a fixed lead-in, followed by the
    // service's message.
    EXPECT_EQ(APIError::server(409, "Busy").errorDescription(), "pennoak returned an error (409): Busy");

    // The empty 204 reply stays set for both calls below. deleteComment does not read the body, so
    // it accepts the reply.
    server.answer(Reply{204, ""});
    EXPECT_NO_THROW(RunEndpoints::deleteComment(client, "r1", "c9"));
    // cancel must decode a run detail, so an empty body fails as a shape error that still carries
    // status 204.
    try {
        RunEndpoints::cancel(client, "r1");
        ADD_FAILURE() << "an empty 204 decoded as a detail";
    } catch (const APIError& e) {
        // ASSERT stops the test here, so the dereferences below never run on a null result.
        ASSERT_TRUE(e.as<APIError::Server>());
        EXPECT_EQ(e.as<APIError::Server>()->status, 204);
        EXPECT_TRUE(e.as<APIError::Server>()->text.starts_with("Unexpected response shape: ")) << e.what();
    }
}

// Ids "", "." and ".." are refused locally with an invalid error that names the kind of thing
// expected. Dots pass through encoding unchanged, as the agentRun row in the first test shows, so
// these ids would otherwise form empty or dot path segments. A client with no token must also fail
// without sending.
TEST(RunEndpoints, NothingIsSentForAMissingTokenOrAnIdThatNamesNothing) {
    struct Case {
        std::function<void(const PennoakClient&)> call;
        APIError error;
    };
    const Case cases[] = {
        {[](auto& c) { RunEndpoints::agentRun(c, ".."); }, APIError::invalid(R"(".." isn't a run.)")},
        {[](auto& c) { RunEndpoints::cancel(c, ""); }, APIError::invalid(R"("" isn't a run.)")},
        {[](auto& c) { RunEndpoints::clearDecision(c, "r1", "."); }, APIError::invalid(R"("." isn't a decision.)")},
        {[](auto& c) { RunEndpoints::deleteComment(c, "r1", ".."); }, APIError::invalid(R"(".." isn't a comment.)")},
        {[](auto& c) { RunEndpoints::artifactLink(c, "r1", ""); }, APIError::invalid(R"("" isn't an artifact.)")},
        {[](auto& c) { RunEndpoints::escalate(c, "..", 1); }, APIError::invalid(R"(".." isn't a board.)")},
        {[](auto& c) { RunEndpoints::linkedLogs(c, ".", 1); }, APIError::invalid(R"("." isn't a board.)")},
        {[](auto& c) { RunEndpoints::agentRunProgress(c, "..", 3); }, APIError::invalid(R"(".." isn't a run.)")},
    };
    LoopbackServer server;
    PennoakClient client(server.url(), "tok", std::make_shared<CurlHTTPSession>());
    // Built without a token, for the signed-out checks at the end.
    PennoakClient signedOut(server.url(), std::make_shared<CurlHTTPSession>());
    for (const auto& c : cases) {
        try {
            c.call(client);
            // The message names the expected error, because these cases carry no name of their
            // own.
            ADD_FAILURE() << "nothing thrown for " << c.error.what();
        } catch (const APIError& e) { EXPECT_EQ(e, c.error); }
    }
    EXPECT_THROW(RunEndpoints::agentRuns(signedOut), APIError);
    EXPECT_THROW(RunEndpoints::artifact(signedOut, Artifact{"a1", "f", "image/png", 1, "/files/a1"}), APIError);
    // No reply was ever set, so an empty request log proves that none of the refused calls,
    // invalid ids or signed-out calls, reached the server.
    EXPECT_TRUE(server.requests().empty());
}

// The token goes out only with requests to the service's origin. Requests to other origins go
// without it, and a base using https only allows other origins that are also https.
TEST(RunEndpoints, ArtifactsCarryTheTokenOnlyToTheService) {
    // Two servers on different ports count as two origins.
    LoopbackServer service, elsewhere;
    // RecordingSession keeps each request so the timeout can be read back afterwards.
    auto session = std::make_shared<RecordingSession>();
    // The base has a path prefix, so relative artifact urls are expected to land under "/prefix".
    PennoakClient client(service.url("/prefix"), "tok", session);
    // The length 9 is given explicitly so the embedded NUL stays in the body; the call must return
    // all nine bytes, not stop at the NUL.
    service.answer(Reply{200, std::string("PNG\0bytes", 9), "image/png"});
    elsewhere.answer(Reply{200, "MP4", "video/mp4"});

    // The relative url "files/a 1" resolves under the prefix with its space encoded, giving
    // "/prefix/files/a%201".
    EXPECT_EQ(RunEndpoints::artifact(client, Artifact{"a1", "s.png", "image/png", 9, "files/a 1"}),
              std::string("PNG\0bytes", 9));
    auto relative = service.requests().at(0);
    EXPECT_EQ(relative.target, "/prefix/files/a%201");
    // Accept comes from the artifact's contentType, not from a fixed value.
    EXPECT_EQ(relative.header("Accept"), "image/png");
    EXPECT_EQ(relative.header("Authorization"), "Bearer tok");
    // Artifact downloads use 120 seconds, unlike the twenty used for the endpoint table.
    EXPECT_EQ(session->seen.at(0).timeout, std::chrono::seconds(120));

    // Clears the recorded requests so that at(0) below refers to the absolute-url request.
    service.clear();
    // An absolute url on the service's own origin still carries the token.
    RunEndpoints::artifact(client, Artifact{"a1", "s.png", "image/png", 9, service.url("/files/a1")});
    EXPECT_EQ(service.requests().at(0).header("Authorization"), "Bearer tok");

    // A different port makes this a different origin, so the bytes come back but no Authorization
    // header is sent.
    EXPECT_EQ(RunEndpoints::artifact(client, Artifact{"a2", "v.mp4", "video/mp4", 3, elsewhere.url("/v.mp4")}), "MP4");
    auto foreign = elsewhere.requests().at(0);
    EXPECT_EQ(foreign.target, "/v.mp4");
    EXPECT_EQ(foreign.header("Accept"), "video/mp4");
    EXPECT_EQ(foreign.header("Authorization"), std::nullopt);

    // Under an https base, another origin must be https too; other schemes are never fetched.
    PennoakClient secure("https://127.0.0.1:1/", "tok", std::make_shared<CurlHTTPSession>());
    // An http url on another origin is refused under an https base, and file and ftp urls are
    // refused under any base. Each one must throw an Invalid error.
    for (std::string url :
         {elsewhere.url("/v.mp4"), std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x")}) {
        try {
            RunEndpoints::artifact(secure, Artifact{"a3", "x", "video/mp4", 1, url});
            ADD_FAILURE() << url;
        } catch (const APIError& e) { EXPECT_TRUE(e.as<APIError::Invalid>()) << url << ": " << e.what(); }
    }
    // Still only the one earlier request, so the refused http url never reached the other server.
    EXPECT_TRUE(elsewhere.requests().size() == 1u);
}

}
