#pragma once
// A table of service calls, each made once against a loopback server and checked for its exact
// method, target, token, accepted type and JSON body (compared as a value).
#include "PennoakCore/Client/PennoakClient.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace EndpointTable {

// Hands each request on to curl and keeps it, for what the loopback server cannot see (the time-out).
struct RecordingSession : HTTPSession {
    CurlHTTPSession curl;
    std::vector<HTTPRequest> seen;
    std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest& request) override {
        seen.push_back(request);
        return curl.perform(request);
    }
};

struct Endpoint {
    std::string name;
    std::function<void(const PennoakClient&)> call;  // makes the call and checks what it returned
    std::string method;
    std::string target;
    std::optional<std::string> body;  // JSON, compared as a value; absent: no body and no Content-Type
    std::string answer;
};

// Every call signed with the token "tok"; with `timeout`, each request must also carry that time-out.
inline void check(std::span<const Endpoint> endpoints,
                  std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    TestSupport::LoopbackServer server;
    auto session = std::make_shared<RecordingSession>();
    PennoakClient client(server.url(), "tok", session);
    for (const auto& e : endpoints) {
        SCOPED_TRACE(e.name);
        server.clear();
        session->seen.clear();
        server.answer(TestSupport::Reply{200, e.answer});
        try {
            e.call(client);
        } catch (const std::exception& error) { ADD_FAILURE() << error.what(); }
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        EXPECT_EQ(r.method, e.method);
        EXPECT_EQ(r.target, e.target);
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
        EXPECT_EQ(r.header("Accept"), "application/json");
        if (timeout) {
            ASSERT_EQ(session->seen.size(), 1u);
            EXPECT_EQ(session->seen[0].timeout, *timeout);
        }
        if (e.body) {
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(Json::tryParse(r.body), Json::parse(*e.body)) << r.body;
        } else {
            EXPECT_EQ(r.header("Content-Type"), std::nullopt);
            EXPECT_EQ(r.body, "");
        }
    }
}

}
