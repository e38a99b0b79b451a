#pragma once
// The HTTP session over libcurl. Ephemeral: no cookies are kept, nothing is cached, redirects are
// not followed (a 3xx answer reaches the caller as it came), and only http and https are spoken.
// Each request gets its own handle, so concurrent calls share nothing.
#include "Platform/HTTPSession.h"

class CurlHTTPSession final : public HTTPSession {
public:
    CurlHTTPSession();
    std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest& request) override;
};
