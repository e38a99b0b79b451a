/*
 * Implements the channel and work-session calls over `PennoakClient`. Each call builds its JSON
 * body and goes through `itemCall`, which sends one request, parses the body loosely and turns
 * non-2xx answers into `ChannelRefusal` cases or the client's refusal. Reads that need an object
 * pass through `objectAnswer`; `post`, `openSession` and `itemRun` check the answer's shape and
 * throw a server `APIError` when it is wrong. `itemRunPages` loops over `itemRun`, merging each
 * page into the run it holds.
 */
#include "PennoakCore/Channel/ChannelEndpoints.h"

#include "PennoakCore/Client/ServiceKey.h"
#include "Platform/Json.h"
#include "Platform/Text.h"

#include <algorithm>

namespace {

// Builds the fallback text for each case. `NoLiveSession` prefers the service's message, and
// `SessionEnded` always has one, because `itemCall` fills in a default.
std::string describe(const ChannelRefusal::Case& value) {
    struct Sentence {
        std::string operator()(const ChannelRefusal::NoLiveSession& r) const {
            return r.message.value_or("No session is live on this log.");
        }
        std::string operator()(const ChannelRefusal::SessionEnded& r) const { return r.message; }
        std::string operator()(const ChannelRefusal::Absent&) const {
            return "This pennoak doesn't offer this part of the channel yet.";
        }
        std::string operator()(const ChannelRefusal::NotFound&) const {
            return "That log or session doesn't exist, or you're no longer a member.";
        }
    };
    return std::visit(Sentence{}, value);
}

// Callers pass the status expected of a success (200 for reads, 201 for post and open), because
// `itemCall` hands back only the parsed body and not the real status.
APIError unexpectedShape(int status, std::string_view what) {
    return APIError::server(status, "Unexpected response shape: " + std::string(what));
}

// Sessions and the channel answer with an object; anything else (an error page a proxy answered with
// 200) is a fault, not an empty read that would wipe what the workbench holds.
LooseJSON objectAnswer(const PennoakClient& client, std::string_view path, std::chrono::milliseconds timeout) {
    auto answer = ChannelEndpoints::itemCall(client, "GET", path, std::nullopt, timeout);
    // A body that was no JSON parses to null, so it also lands here instead of reading as an empty
    // list.
    if (!answer.object()) throw unexpectedShape(200, "not a JSON object");
    return answer;
}

bool holdsWhiteSpace(std::string_view text) {
    // Any character that `Text::isWhiteSpace` accepts, anywhere in the text, makes this true.
    for (auto character : Text::characters(text))
        if (Text::isWhiteSpace(character)) return true;
    return false;
}

}

// `describe` reads `value_`, not `value`, because `value` has already been moved from; `value_` is
// declared before `description_`, so it is initialized first.
ChannelRefusal::ChannelRefusal(Case value) : value_(std::move(value)), description_(describe(value_)) {}

namespace Pennoak {

std::optional<OpenedSession> OpenedSession::read(const LooseJSON& answer) {
    // A non-object answer or an empty object yields nothing.
    if (!Loose::filledObject(&answer)) return std::nullopt;
    auto* sessionValue = answer["session"];
    auto session = sessionValue ? WorkSession::read(*sessionValue) : std::nullopt;
    if (!session) return std::nullopt;
    auto token = Loose::words(answer["sessionToken"]);
    // The token must begin with the key prefix followed by "_", and must hold no white space.
    // Otherwise the whole answer is rejected, and `openSession` throws "no session token" without
    // the token in the message.
    if (!token || !token->starts_with(std::string(keyPrefix) + "_") || holdsWhiteSpace(*token)) return std::nullopt;
    auto item = ChannelItem::make(answer["item"]);
    if (!item) return std::nullopt;
    return OpenedSession{std::move(*item), std::move(*session), std::move(*token), Loose::date(answer["expiresAt"]),
                         Loose::integer(answer["ttlSeconds"])};
}

RenewedSession RenewedSession::read(const LooseJSON& answer) {
    // A non-object answer leaves both fields absent, so `renewSession` never throws over the shape
    // of the answer.
    if (!answer.object()) return {};
    auto* session = answer["session"];
    return {session ? WorkSession::read(*session) : std::nullopt, Loose::date(answer["expiresAt"])};
}

}

namespace ChannelEndpoints {

std::chrono::seconds channelTimeout(const ChannelRead& read) {
    auto* since = std::get_if<ChannelRead::Since>(&read.value);
    // Any read other than `Since`, or a `Since` with a wait below 1, uses the plain 20 s. A wait
    // of 5 gives 17 s; a wait of 60 is capped at 20, giving 32 s.
    if (!since || since->wait < 1) return timeout;
    return std::chrono::seconds(std::min<std::int64_t>(since->wait, 20) + 12);
}

LooseJSON itemCall(const PennoakClient& client, std::string_view method, std::string_view path,
                   const std::optional<Json::Value>& body, std::chrono::milliseconds timeout) {
    std::optional<std::string> json;
    if (body) json = Json::compact(*body);
    auto answer = client.exchange(method, path, json, true, "application/json", timeout);
    // A body that is not JSON becomes a default value, so a 2xx answer without JSON is returned as
    // that value, and a refusal without JSON carries no error code.
    auto value = LooseJSON::parse(answer.body).value_or(LooseJSON());
    if (answer.status >= 200 && answer.status <= 299) return value;

    auto code = Loose::words(value["error"]);
    // A 409 with any other code falls through to the client's refusal at the end.
    if (answer.status == 409 && code == "no_live_session")
        throw ChannelRefusal(ChannelRefusal::NoLiveSession{Loose::words(value["message"]), Loose::words(value["runId"]),
                                                           Loose::words(value["runStatus"])});
    if (answer.status == 409 && code == "session_ended")
        throw ChannelRefusal(
            ChannelRefusal::SessionEnded{Loose::words(value["message"]).value_or("This session has ended.")});
    // Every 404 is a channel refusal: code "not_found" means `NotFound`, and any other code, or
    // none, means `Absent`.
    if (answer.status == 404) {
        if (code == "not_found") throw ChannelRefusal(ChannelRefusal::NotFound{});
        throw ChannelRefusal(ChannelRefusal::Absent{});
    }
    throw PennoakClient::refusal(answer.status, answer.body);
}

Pennoak::WorkSessionList sessions(const PennoakClient& client, const ChannelSource& source) {
    return Pennoak::WorkSessionList::read(objectAnswer(client, ItemChannelRoutes::sessions(source), timeout));
}

Pennoak::ChannelFeed channel(const PennoakClient& client, const ChannelSource& source, const ChannelRead& read,
                             bool heartbeats) {
    return Pennoak::ChannelFeed::read(
        objectAnswer(client, ItemChannelRoutes::channel(source, read, heartbeats), channelTimeout(read)));
}

Pennoak::ChannelEvent post(const PennoakClient& client, const ChannelSource& source, const ChannelPost& post) {
    // Sends {"body":{"text":…},"kind":…}, adding "runId", "target.sessionId" and "key" only when
    // they are present.
    Json::Value body = {{"body", {{"text", post.text}}}, {"kind", std::string(rawValue(post.kind))}};
    if (source.run) body["runId"] = *source.run;
    if (post.session) body["target"] = {{"sessionId", *post.session}};
    if (post.key) body["key"] = *post.key;
    auto answer = itemCall(client, "POST", ItemChannelRoutes::post(source), body, timeout);
    auto* event = answer["event"];
    // A missing `event` member is treated like an event that cannot be read. Both cases, and an
    // event of another version, throw "no event" with status 201.
    auto read = event ? Pennoak::ChannelEvent::read(*event)
                      : std::unexpected(Pennoak::ChannelEvent::SkipError{Pennoak::ChannelEvent::Skip::unreadable()});
    if (!read) throw unexpectedShape(201, "no event");
    return std::move(*read);
}

Pennoak::OpenedSession openSession(const PennoakClient& client, const ChannelSource& source, std::string_view client_,
                                   std::optional<std::int64_t> ttlSeconds, std::chrono::milliseconds timeout) {
    Json::Value body = {{"client", std::string(client_)}};
    if (ttlSeconds) body["ttlSeconds"] = *ttlSeconds;
    auto opened = Pennoak::OpenedSession::read(itemCall(client, "POST", ItemChannelRoutes::open(source), body, timeout));
    if (!opened) throw unexpectedShape(201, "no session token");
    return std::move(*opened);
}

Pennoak::RenewedSession renewSession(const PennoakClient& client, std::string_view item, std::string_view session,
                                     std::optional<std::int64_t> ttlSeconds) {
    // The body is an object even when nothing is set, so "{}" is sent as JSON.
    Json::Value body = Json::Value::object();
    if (ttlSeconds) body["ttlSeconds"] = *ttlSeconds;
    return Pennoak::RenewedSession::read(
        itemCall(client, "POST", ItemChannelRoutes::session(item, session, true), body, timeout));
}

void recordSession(const PennoakClient& client, std::string_view item, std::string_view session,
                   const std::optional<std::string>& cloudSessionId, const std::optional<Url>& url) {
    Json::Value body = Json::Value::object();
    if (cloudSessionId) body["cloudSessionId"] = *cloudSessionId;
    if (url) body["url"] = url->text;
    // The answer is discarded; only a refusal, thrown by `itemCall`, reaches the caller.
    itemCall(client, "PATCH", ItemChannelRoutes::session(item, session, false), body, timeout);
}

void endSession(const PennoakClient& client, std::string_view item, std::string_view session,
                std::chrono::milliseconds timeout) {
    itemCall(client, "DELETE", ItemChannelRoutes::session(item, session, false), std::nullopt, timeout);
}

}

namespace ChannelEndpoints {

Pennoak::ItemRunRead itemRun(const PennoakClient& client, const ChannelSource& source,
                             std::optional<std::int64_t> after, std::optional<std::int64_t> limit) {
    auto read = Pennoak::ItemRunRead::read(
        itemCall(client, "GET", ItemChannelRoutes::run(source, after, limit), std::nullopt, timeout));
    if (!read) throw unexpectedShape(200, "no run");
    return std::move(*read);
}

Pennoak::ItemRunRead itemRunPages(const PennoakClient& client, const ChannelSource& source,
                                  std::optional<Pennoak::ItemRun> held, std::optional<std::int64_t> limit) {
    for (;;) {
        // The held run's last sequence number, or nothing when no run is held yet.
        auto before = held ? held->steps.lastSeq() : std::nullopt;
        auto page = itemRun(client, source, before, limit);
        // A page without a run is returned exactly as it was read.
        if (!page.run) return page;
        // `nextAfter` is read before the page's run is moved into `held` on the next line.
        bool more = page.run->steps.nextAfter.has_value();
        // The first page becomes the held run, and each later page is merged in with `appending`.
        held = held ? held->appending(*page.run) : std::move(*page.run);
        // Stops when the page announces no more steps, or when merging did not move `lastSeq` past
        // `before`. For example, a service that keeps sending steps up to 40 after being asked for
        // steps after 40 ends the loop on the first repeat.
        if (!more || held->steps.lastSeq() == before) return {std::move(page.item), std::move(held)};
    }
}

}
