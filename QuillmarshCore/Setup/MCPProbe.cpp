/*
 * Sends the key check. `check` turns away any address that may not carry a key before sending
 * anything, then posts the fixed initialize body with the key as bearer token and maps the reply
 * status through `result`.
 */
#include "QuillmarshCore/Setup/MCPProbe.h"

#include "QuillmarshCore/Setup/PennoakWiring.h"

#include <chrono>
#include <cmath>

std::optional<bool> MCPProbeResult::isAccepted() const {
    switch (kind) {
    case Kind::accepted: return true;
    case Kind::refused: return false;
    case Kind::unreachable: return std::nullopt;
    }
    // Reached only for a Kind value outside the three named ones.
    return std::nullopt;
}

URLSessionMCPProbe::URLSessionMCPProbe(std::shared_ptr<HTTPSession> session, double timeout)
    : session_(std::move(session)), timeout_(timeout) {}

const std::string& URLSessionMCPProbe::body() {
    // Built once on the first call, then returned by reference on every later call.
    static const std::string text =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
        R"("capabilities":{},"clientInfo":{"name":"Quillmarsh setup check","version":"1"}}})";
    return text;
}

MCPProbeResult URLSessionMCPProbe::result(int status) {
    if (status >= 200 && status <= 299) return MCPProbeResult::accepted();
    if (status == 401 || status == 403) return MCPProbeResult::refused();
    return MCPProbeResult::unreachable("Pennoak answered " + std::to_string(status) + ".");
}

MCPProbeResult URLSessionMCPProbe::check(const SetupSecret& key, const Url& address) const {
    if (!PennoakWiring::mayCarryKey(address))
        return MCPProbeResult::unreachable("Quillmarsh only sends a key over HTTPS.");
    HTTPRequest request;
    request.method = "POST";
    request.url = address.text;
    request.headers = {{"Authorization", "Bearer " + key.value()},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json, text/event-stream"}};
    request.body = body();
    // `timeout_` is in seconds; for example 2.5 becomes 2500 milliseconds after rounding.
    request.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(timeout_ * 1000)));
    auto answer = session_->perform(request);
    if (!answer) return MCPProbeResult::unreachable(answer.error().description);
    // A status of 0 is treated as no answer at all rather than as a code to classify.
    if (answer->status == 0) return MCPProbeResult::unreachable("no HTTP answer");
    return result(answer->status);
}
