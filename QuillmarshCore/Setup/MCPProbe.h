#pragma once
// Whether the service's MCP server still accepts a kept key: one MCP "initialize" request with the
// key as bearer token, of which only the HTTP status is read. The key goes over plain HTTP only to
// this machine's loopback names, and no redirect is followed (the session follows none), so the
// key reaches no address but the one checked.
#include "Platform/HTTPSession.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Setup/SetupSecret.h"

#include <memory>
#include <optional>
#include <string>

struct MCPProbeResult {
    enum class Kind {
        accepted,     // a success status: the key works
        refused,      // 401 or 403
        unreachable,  // no verdict; `text` says why
    };
    Kind kind = Kind::unreachable;
    std::string text = {};

    static MCPProbeResult accepted() { return {Kind::accepted, {}}; }
    static MCPProbeResult refused() { return {Kind::refused, {}}; }
    static MCPProbeResult unreachable(std::string text) { return {Kind::unreachable, std::move(text)}; }
    // True for accepted, false for refused, nothing for unreachable.
    std::optional<bool> isAccepted() const;
    bool operator==(const MCPProbeResult&) const = default;
};

class MCPProbe {
public:
    virtual ~MCPProbe() = default;
    // Blocks until the check is done; never fails.
    virtual MCPProbeResult check(const SetupSecret& key, const Url& address) const = 0;
};

// The real probe, over the injected HTTP session.
class URLSessionMCPProbe final : public MCPProbe {
public:
    URLSessionMCPProbe(std::shared_ptr<HTTPSession> session, double timeout);
    MCPProbeResult check(const SetupSecret& key, const Url& address) const override;

    // 2xx accepted, 401 and 403 refused, anything else "Pennoak answered <status>.".
    static MCPProbeResult result(int status);
    // The JSON-RPC "initialize" request the check sends.
    static const std::string& body();

private:
    std::shared_ptr<HTTPSession> session_ = {};
    double timeout_ = {};
};
