#pragma once
// The one seam through which the system makes HTTP requests: a session object that performs one
// request at a time on the caller's thread and hands back the status and body, or the transport's
// own description of why no HTTP answer came. Callers receive a session; they never make one.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HTTPRequest {
    std::string method;  // "GET", "POST", "PATCH", "PUT", "DELETE"
    std::string url;     // absolute and already percent-encoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;  // absent: the request carries no body at all
    std::chrono::milliseconds timeout{20'000};
    // When set, an answer whose announced length or whose body grows past this many bytes is cut
    // off and fails as a transport failure.
    std::optional<size_t> maximumBodyBytes = std::nullopt;
    bool operator==(const HTTPRequest&) const = default;
};

struct HTTPResponse {
    int status = 0;  // the HTTP status code, 0 when the answer was not an HTTP answer
    std::string body;
    bool operator==(const HTTPResponse&) const = default;
};

// No HTTP answer came: no connection, time-out, TLS failure. `description` is the transport's sentence.
struct HTTPTransportFailure {
    std::string description;
    bool operator==(const HTTPTransportFailure&) const = default;
};

class HTTPSession {
public:
    virtual ~HTTPSession() = default;
    // Blocks until the answer has arrived or the request's time-out has passed. Safe to call from
    // several threads at once.
    virtual std::expected<HTTPResponse, HTTPTransportFailure> perform(const HTTPRequest& request) = 0;
};

namespace HTTPStatus {
// The standard short description of a status code ("Not Found", "Bad Gateway"); codes without a
// registered phrase get the phrase of their class ("Server Error").
std::string reasonPhrase(int status);
}
