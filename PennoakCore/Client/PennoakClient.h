#pragma once
// The one HTTP client of the work-tracking service. A `PennoakClient` is an immutable value: the
// service's base address, the signed-in person's bearer token (if any) and the injected HTTP
// session. It holds the request routines only: `exchange` sends one request, `send` is the JSON
// layer over it, and every failure reaches the caller as one `APIError` carrying a sentence the
// person can read. Nothing is retried, cached or queued.
//
// The service's calls live with their features, as free functions taking the client, each
// feature's in its `<Feature>Endpoints.h`: sign-in and set-up here in `Client/`, the person, work,
// boards, logs, the feed and messages in `Models/`, unattended runs in `Runs/`. A caller includes
// the endpoints it uses, never all of them.
#include "Platform/HTTPSession.h"
#include "Platform/JsonFwd.h"
#include "PennoakCore/Client/MergedPR.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A failed service call. Equal when the cases and all their payloads are equal.
class APIError : public std::exception {
public:
    struct Invalid {  // the service rejected the request; the text is its sentence
        std::string text;
        bool operator==(const Invalid&) const = default;
    };
    struct Server {  // any other refusal, or a success answer that does not decode
        int status = 0;
        std::string text;
        bool operator==(const Server&) const = default;
    };
    struct AlreadyRunning {
        std::string activeRunId;
        std::string message;
        bool operator==(const AlreadyRunning&) const = default;
    };
    struct AlreadyMerged {
        std::vector<Pennoak::MergedPR> prs;
        std::string message;
        bool operator==(const AlreadyMerged&) const = default;
    };
    struct Network {  // no HTTP answer; the text is the transport's description
        std::string text;
        bool operator==(const Network&) const = default;
    };
    struct Unauthorized {  // the token is not accepted, or a call that needs one had none
        bool operator==(const Unauthorized&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Case = std::variant<Invalid, Server, AlreadyRunning, AlreadyMerged, Network, Unauthorized, NotFound>;

    explicit APIError(Case value);
    static APIError invalid(std::string text) { return APIError(Invalid{std::move(text)}); }
    static APIError server(int status, std::string text) { return APIError(Server{status, std::move(text)}); }
    static APIError alreadyRunning(std::string activeRunId, std::string message) {
        return APIError(AlreadyRunning{std::move(activeRunId), std::move(message)});
    }
    static APIError alreadyMerged(std::vector<Pennoak::MergedPR> prs, std::string message) {
        return APIError(AlreadyMerged{std::move(prs), std::move(message)});
    }
    static APIError network(std::string text) { return APIError(Network{std::move(text)}); }
    static APIError unauthorized() { return APIError(Unauthorized{}); }
    static APIError notFound() { return APIError(NotFound{}); }

    const Case& value() const { return value_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&value_);
    }

    // The sentence shown to the person.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const APIError& other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string description_;
};

class PennoakClient {
public:
    // The answer of calls whose body is ignored: any 2xx status is success.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    // What `exchange` hands back: any status, success or not.
    struct Answer {
        std::string body;
        int status = 0;
    };

    std::string baseURL;
    std::optional<std::string> token;
    std::shared_ptr<HTTPSession> session;

    PennoakClient(std::string baseURL, std::optional<std::string> token, std::shared_ptr<HTTPSession> session)
        : baseURL(std::move(baseURL)), token(std::move(token)), session(std::move(session)) {}
    PennoakClient(std::string baseURL, std::shared_ptr<HTTPSession> session)
        : PennoakClient(std::move(baseURL), std::nullopt, std::move(session)) {}

    static constexpr std::chrono::seconds defaultTimeout{20};

    // One request. `path` is resolved against `baseURL`. Throws only `invalid` ("Bad path ..."
    // when no address can be formed), `unauthorized` (a token is needed and there is none) and
    // `network`; in the first two cases nothing is sent.
    Answer exchange(std::string_view method, std::string_view path, const std::optional<std::string>& json,
                    bool authorized, std::string_view accept, std::chrono::milliseconds timeout) const;

    // The JSON layer: `exchange` with Accept "application/json" and a 20-second time-out; a status
    // outside 2xx throws `refusal`; the answer is decoded as `T` (not at all for `Empty`), and an
    // answer that does not decode throws `server` with "Unexpected response shape: ...". Defined in
    // PennoakClientSend.h, which the source files that make calls include.
    template <class T>
    T send(std::string_view method, std::string_view path, const std::optional<std::string>& json = std::nullopt,
           bool authorized = true) const;
    // The same with a body to encode.
    template <class T>
    T send(std::string_view method, std::string_view path, const Json::Value& body, bool authorized = true) const;

    // The `APIError` for a refused request's status and answer body.
    static APIError refusal(int status, std::string_view body);

    // The shared decoding of service answers (strict; dates with, then without, fractional
    // seconds). A type declaring `static constexpr bool exactNumbers = true` reads its numbers with
    // every digit they were sent with (`Json::Numbers::exact`). Throws Json::DecodeError.
    template <class T>
    static T decode(std::string_view body);

    // `text` as one path segment for the calls to build their paths with: percent-encoded so that a
    // "/" cannot start another segment (with `unicodeName`, Unicode letters, marks and digits stay),
    // or byte by byte when it is not UTF-8. "", "." and ".." name nothing and would reach another
    // place: they throw `invalid` with "\"<text>\" isn't a <what>.".
    static std::string segment(std::string_view text, std::string_view what, bool unicodeName);
    // `board` as one safe path segment, Unicode letters kept; "", "." and ".." throw `invalid`.
    static std::string pathSegment(std::string_view board);
};
