#pragma once
// The calls of a log's channel and work sessions: the list of work sessions, reading (the latest
// events, or a long poll after a sequence number) and posting to the channel, opening, renewing,
// recording and ending a person's work session, and reading the log's run record page by page. Each is one blocking request with the token,
// through `itemCall`, which reads any answer as a loose value and throws the channel's own refusals
// as `ChannelRefusal`; every other refusal is the client's `APIError`. Nothing is retried or cached.
//
// A 2xx answer of the wrong shape is `APIError` `server` "Unexpected response shape: ...", so an
// error page from a proxy never reads as an empty channel. An opened session's token is a secret: no
// error of these calls holds it.
#include "PennoakCore/Channel/ChannelEvent.h"
#include "PennoakCore/Channel/ItemChannel.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "PennoakCore/Models/WorkSession.h"
#include "PennoakCore/Channel/ItemRun.h"
#include "Platform/LooseJSON.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The channel's own refusals, told apart from the client's. Callers word them for the person; the
// `what()` is only a plain fallback.
class ChannelRefusal : public std::exception {
public:
    struct NoLiveSession {  // 409 "no_live_session": nobody would read a message now
        std::optional<std::string> message = std::nullopt;
        std::optional<std::string> runId = std::nullopt;
        std::optional<std::string> runStatus = std::nullopt;  // the run's status word, as sent
        bool operator==(const NoLiveSession&) const = default;
    };
    struct SessionEnded {  // 409 "session_ended"
        std::string message;
        bool operator==(const SessionEnded&) const = default;
    };
    struct Absent {  // 404 without "not_found": this service has no such route
        bool operator==(const Absent&) const = default;
    };
    struct NotFound {  // 404 "not_found": the log or session does not exist
        bool operator==(const NotFound&) const = default;
    };
    using Case = std::variant<NoLiveSession, SessionEnded, Absent, NotFound>;

    explicit ChannelRefusal(Case value);
    const Case& value() const { return value_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&value_);
    }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const ChannelRefusal& other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string description_;
};

namespace Pennoak {

// The answer to opening a work session.
struct OpenedSession {
    ChannelItem item;
    WorkSession session;
    std::string token;  // begins with the service's key prefix, holds no white space
    std::optional<Date> expiresAt = std::nullopt;
    std::optional<std::int64_t> ttlSeconds = std::nullopt;

    // Nothing unless the answer holds a readable session, a well-formed token and an item.
    static std::optional<OpenedSession> read(const LooseJSON& answer);
    bool operator==(const OpenedSession&) const = default;
};

struct RenewedSession {
    std::optional<WorkSession> session = std::nullopt;
    std::optional<Date> expiresAt = std::nullopt;

    static RenewedSession read(const LooseJSON& answer);  // never fails
    bool operator==(const RenewedSession&) const = default;
};

}

namespace ChannelEndpoints {

inline constexpr std::chrono::seconds timeout{20};

// The time-out of a channel read: a long poll gets its wait (at most 20 s) and 12 s more.
std::chrono::seconds channelTimeout(const ChannelRead& read);

// One request with the token and "Accept: application/json"; `body` (an object) is sent as compact
// JSON. Answers the 2xx answer as a loose value (`null` when it is no JSON); throws `ChannelRefusal`
// for the channel's refusals and the client's `APIError` for the rest.
LooseJSON itemCall(const PennoakClient& client, std::string_view method, std::string_view path,
                   const std::optional<Json::Value>& body, std::chrono::milliseconds timeout);

Pennoak::WorkSessionList sessions(const PennoakClient& client, const ChannelSource& source);
Pennoak::ChannelFeed channel(const PennoakClient& client, const ChannelSource& source, const ChannelRead& read,
                             bool heartbeats);
Pennoak::ChannelEvent post(const PennoakClient& client, const ChannelSource& source, const ChannelPost& post);
Pennoak::OpenedSession openSession(const PennoakClient& client, const ChannelSource& source, std::string_view client_,
                                   std::optional<std::int64_t> ttlSeconds, std::chrono::milliseconds timeout);
Pennoak::RenewedSession renewSession(const PennoakClient& client, std::string_view item, std::string_view session,
                                     std::optional<std::int64_t> ttlSeconds = std::nullopt);
void recordSession(const PennoakClient& client, std::string_view item, std::string_view session,
                   const std::optional<std::string>& cloudSessionId, const std::optional<Url>& url);
void endSession(const PennoakClient& client, std::string_view item, std::string_view session,
                std::chrono::milliseconds timeout);
// One page of the log's run record: its steps after `after`, at most `limit` of them. A reader that
// follows a run sends its held `lastSeq` as `after`, merges with `ItemRun::appending` and asks again
// while the page's `nextAfter` is present.
Pennoak::ItemRunRead itemRun(const PennoakClient& client, const ChannelSource& source,
                             std::optional<std::int64_t> after = std::nullopt,
                             std::optional<std::int64_t> limit = std::nullopt);
// The log's run with every step after those of `held`: pages are asked for from the held run's
// `lastSeq` on and merged into it while the service says more follow. A page that brings no newer
// step ends the reading, so a service that repeats itself cannot hold the reader in a loop.
Pennoak::ItemRunRead itemRunPages(const PennoakClient& client, const ChannelSource& source,
                                  std::optional<Pennoak::ItemRun> held = std::nullopt,
                                  std::optional<std::int64_t> limit = std::nullopt);

}
