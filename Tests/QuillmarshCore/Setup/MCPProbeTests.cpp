/*
 * Points URLSessionMCPProbe, on curl, at a LoopbackServer on this machine and checks what it sends
 * and how it judges the reply. It should send one MCP initialize POST with the key as a bearer
 * token. Statuses should map to accepted, refused or unreachable, and a redirect should not be
 * followed. A key should go over plain HTTP only to the loopback server, and a reply slower than
 * the probe's time limit should count as unreachable.
 */
#include "QuillmarshCore/Setup/MCPProbe.h"

#include "Platform/CurlHTTPSession.h"

#include <gtest/gtest.h>

#include "Support/LoopbackServer.h"

namespace {

using TestSupport::LoopbackServer;
using TestSupport::Reply;

struct ProbeFixture : ::testing::Test {
    LoopbackServer server;
    // The second argument is the time limit; further down, 0.3 gives up on a server that waits
    // 3000 ms.
    URLSessionMCPProbe probe{std::make_shared<CurlHTTPSession>(), 5};
    SetupSecret key = *SetupSecret::make("pnok_probe123");
    // Each check goes to the fixture's server, at /api/mcp unless another path is given.
    MCPProbeResult check(const std::string& path = "/api/mcp") {
        return probe.check(key, *Url::parse(server.url(path)));
    }
};

TEST_F(ProbeFixture, SendsOneInitializeRequestAndReadsOnlyTheStatus) {
    // A 204 with an empty body still counts as accepted, because only the status decides.
    server.answer(Reply{204, ""});
    EXPECT_EQ(check(), MCPProbeResult::accepted());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/mcp");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer pnok_probe123");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Accept"), "application/json, text/event-stream");
    EXPECT_EQ(
        requests[0].body,
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"Quillmarsh setup check","version":"1"}}})");
    // Pinning the size catches any extra byte, such as whitespace, that a string compare might
    // hide in a failure message.
    EXPECT_EQ(requests[0].body.size(), 167u);
}

TEST_F(ProbeFixture, StatusesGiveVerdicts) {
    struct Case {
        int status;
        MCPProbeResult result;
    };
    // A 200 is accepted, 401 and 403 are refused, and any other status is unreachable, with the
    // status number in the text.
    for (const auto& c :
         {Case{200, MCPProbeResult::accepted()}, Case{401, MCPProbeResult::refused()},
          Case{403, MCPProbeResult::refused()}, Case{404, MCPProbeResult::unreachable("Pennoak answered 404.")},
          Case{500, MCPProbeResult::unreachable("Pennoak answered 500.")}}) {
        server.answer(Reply{c.status, "{}"});
        EXPECT_EQ(check(), c.result) << c.status;
    }
    // isAccepted has three answers: true, false, or nullopt when the server couldn't be reached.
    EXPECT_EQ(MCPProbeResult::accepted().isAccepted(), true);
    EXPECT_EQ(MCPProbeResult::refused().isAccepted(), false);
    EXPECT_EQ(MCPProbeResult::unreachable("x").isAccepted(), std::nullopt);
}

TEST_F(ProbeFixture, ARedirectIsNotFollowed) {
    // The handler answers 302 only on the probe's path. So a followed redirect would show up as a
    // second recorded request for /elsewhere.
    server.answer([](const TestSupport::RecordedRequest& request) {
        if (request.target == "/api/mcp") return Reply{302, "", "text/plain", {{"Location", "/elsewhere"}}};
        return Reply{200, "{}"};
    });
    EXPECT_EQ(check(), MCPProbeResult::unreachable("Pennoak answered 302."));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/mcp");
}

TEST_F(ProbeFixture, AKeyGoesOverPlainHTTPOnlyToThisMachine) {
    for (const char* address : {"http://example.invalid/api/mcp", "ftp://127.0.0.1/api/mcp", "https:///api/mcp"})
        EXPECT_EQ(probe.check(key, *Url::parse(address)),
                  MCPProbeResult::unreachable("Quillmarsh only sends a key over HTTPS."))
            << address;
    EXPECT_TRUE(server.requests().empty());

    LoopbackServer silent;
    // The silent server holds its reply for 3000 ms, far past the 0.3 limit of the impatient
    // probe.
    silent.answer(Reply{200, "{}", "application/json", {}, std::chrono::milliseconds(3000)});
    URLSessionMCPProbe impatient{std::make_shared<CurlHTTPSession>(), 0.3};
    auto result = impatient.check(key, *Url::parse(silent.url("/api/mcp")));
    EXPECT_EQ(result.kind, MCPProbeResult::Kind::unreachable);
    EXPECT_FALSE(result.text.empty());
}

}
