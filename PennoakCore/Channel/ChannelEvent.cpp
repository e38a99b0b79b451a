/*
 * Reads channel events, their kind, their actor and the log they belong to from loose JSON, and
 * reads a whole feed of them. `ChannelFeed::read` walks the events array and hands each entry to
 * `ChannelEvent::read`. That function checks the version, id and kind word, then builds the kind
 * with `ChannelKind::make` and the actor with `ChannelActor::make`; failures are counted by the
 * feed rather than thrown. `inOrder` sorts by the numeric id that `numericId` yields, falling back
 * to `seq` and then the id text. `name()` gives back the wire word that `make` matched.
 */
#include "PennoakCore/Channel/ChannelEvent.h"

#include "Platform/LooseJSON.h"

#include <charconv>

namespace Pennoak {
namespace {

// The member `key` of `body`, when `body` is an object; nothing otherwise.
const LooseJSON* field(const LooseJSON* body, std::string_view key) { return body ? (*body)[key] : nullptr; }

// A null `body` makes every field read through this helper absent.
std::optional<std::string> words(const LooseJSON* body, std::string_view key) {
    return Loose::words(field(body, key));
}

// The event ids the channel numbers: digits with an optional "+", or "-" before zeros only.
std::optional<std::uint64_t> numericId(std::string_view id) {
    // For example, "+12" gives 12, "-000" gives 0, and "-5", "+", "", "1a" and digits past the
    // `uint64` maximum give nothing.
    bool negative = false;
    if (!id.empty() && (id.front() == '+' || id.front() == '-')) {
        negative = id.front() == '-';
        id.remove_prefix(1);
    }
    if (id.empty()) return std::nullopt;
    // Only digits may remain here. `from_chars` then fails on overflow, and the end check rejects
    // any partial read.
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    // A minus sign is accepted only before a value of zero, which is the only way the result can
    // stay unsigned.
    if (negative && number != 0) return std::nullopt;
    return number;
}

}

ChannelKind ChannelKind::make(std::string_view word, const LooseJSON* body) {
    auto text = [&](std::string_view key) { return words(body, key); };
    // Words are matched exactly and with case. With a null body, every payload field is absent.
    if (word == "session_started") return {SessionStarted{text("claudeSessionId"), text("client")}};
    if (word == "round_started") return {RoundStarted{Loose::integer(field(body, "round"))}};
    if (word == "heartbeat") return {Heartbeat{text("lastTool")}};
    if (word == "gate") return {Gate{text("name"), Loose::flag(field(body, "ok")), text("summary")}};
    if (word == "waiting_on_person") return {WaitingOnPerson{text("type"), text("message")}};
    if (word == "round_done") {
        auto* artifacts = field(body, "artifacts");
        // Only the count is kept; a missing or non-list `artifacts` member counts as 0.
        auto list = artifacts ? artifacts->list() : std::nullopt;
        return {RoundDone{Loose::integer(field(body, "round")), text("headSha"), text("branch"), text("finalMessage"),
                          list ? std::int64_t(list->size()) : 0}};
    }
    if (word == "turn_done") return {TurnDone{text("finalMessage")}};
    if (word == "said") return {Said{text("text")}};
    if (word == "status") {
        // A status line is its text: without one there is nothing to show as a status.
        if (auto statusText = text("text")) return {Status{*statusText, text("state")}};
    }
    if (word == "session_ended") return {SessionEnded{text("reason")}};
    if (word == "message") return {Message{text("text")}};
    if (word == "cancel") return {Cancel{text("reason")}};
    if (word == "wrap_up") return {WrapUp{text("text")}};
    // The word is kept as it was read, so `name()` returns it unchanged.
    return {Unknown{std::string(word)}};
}

std::string ChannelKind::name() const {
    struct Name {
        std::string operator()(const SessionStarted&) const { return "session_started"; }
        std::string operator()(const RoundStarted&) const { return "round_started"; }
        std::string operator()(const Heartbeat&) const { return "heartbeat"; }
        std::string operator()(const Gate&) const { return "gate"; }
        std::string operator()(const WaitingOnPerson&) const { return "waiting_on_person"; }
        std::string operator()(const RoundDone&) const { return "round_done"; }
        std::string operator()(const TurnDone&) const { return "turn_done"; }
        std::string operator()(const Said&) const { return "said"; }
        std::string operator()(const Status&) const { return "status"; }
        std::string operator()(const SessionEnded&) const { return "session_ended"; }
        std::string operator()(const Message&) const { return "message"; }
        std::string operator()(const Cancel&) const { return "cancel"; }
        std::string operator()(const WrapUp&) const { return "wrap_up"; }
        std::string operator()(const Unknown& u) const { return u.kind; }
    };
    return std::visit(Name{}, value);
}

ChannelActor ChannelActor::make(const LooseJSON* value) {
    if (!Loose::filledObject(value)) return {};
    ChannelActor actor;
    // Type and role are set only when their text is present; otherwise they stay absent instead of
    // becoming an unknown case.
    if (auto type = words(value, "type")) actor.type = ChannelActorType::of(*type);
    actor.sessionId = words(value, "sessionId");
    if (auto role = words(value, "role")) actor.role = SessionRole::of(*role);
    actor.userId = words(value, "userId");
    actor.userName = words(value, "userName");
    actor.client = words(value, "client");
    return actor;
}

std::optional<ChannelItem> ChannelItem::make(const LooseJSON* value) {
    if (!Loose::filledObject(value)) return std::nullopt;
    auto id = words(value, "id");
    if (!id) return std::nullopt;
    return ChannelItem{*id, words(value, "ref"), words(value, "title"), words(value, "board")};
}

std::expected<ChannelEvent, ChannelEvent::SkipError> ChannelEvent::read(const LooseJSON& value) {
    auto unreadable = std::unexpected(SkipError{Skip::unreadable()});
    if (!Loose::filledObject(&value)) return unreadable;
    // A missing or null `v` is taken as version 1. A non-integer `v` makes the event unreadable,
    // and `v` 2 becomes `otherVersion(2)`, which the feed counts separately.
    if (auto* v = value["v"]; v && !v->isNull()) {
        auto carried = v->integer();
        if (!carried) return unreadable;
        if (*carried != version) return std::unexpected(SkipError{Skip::otherVersion(*carried)});
    }
    auto id = Loose::text(value["id"]);
    if (!id || id->empty()) return unreadable;
    auto kindWord = Loose::words(value["kind"]);
    if (!kindWord) return unreadable;

    ChannelEvent event;
    event.id = *id;
    event.seq = Loose::integer(value["seq"]);
    event.at = Loose::date(value["at"]);
    event.runId = Loose::words(value["runId"]);
    // Read from the nested item's `ref`; a null or non-object item leaves it absent.
    event.itemRef = words(value["item"], "ref");
    event.key = Loose::words(value["key"]);
    event.kind = ChannelKind::make(*kindWord, value["body"]);
    event.direction = Loose::words(value["direction"]);
    event.actor = ChannelActor::make(value["actor"]);
    event.targetSessionId = words(value["target"], "sessionId");
    return event;
}

bool ChannelEvent::isFromSession() const {
    // Needs a session id. A missing direction or a missing actor type does not disqualify the
    // event; only a different value does.
    return actor.sessionId && (!direction || *direction == "from_session") &&
           (!actor.type || *actor.type == ChannelActorType(ChannelActorTypeCase::session));
}

bool ChannelEvent::inOrder(const ChannelEvent& a, const ChannelEvent& b) {
    // "7" comes before "10" numerically, and "7" comes before "abc" because numeric ids go first.
    // Two non-numeric ids with equal `seq` compare as text. "7" and "007" are neither before the
    // other.
    auto numberA = numericId(a.id), numberB = numericId(b.id);
    if (numberA && numberB) return *numberA < *numberB;
    if (numberA || numberB) return numberA.has_value();
    auto seqA = a.seq.value_or(0), seqB = b.seq.value_or(0);
    if (seqA != seqB) return seqA < seqB;
    return a.id < b.id;
}

ChannelFeed ChannelFeed::read(const LooseJSON& value) {
    ChannelFeed feed;
    if (!value.object()) return feed;
    std::optional<std::string> lastId;
    std::optional<std::int64_t> largestSeq;
    auto* entries = value["events"];
    // A missing or non-list `events` member gives no entries, so the feed is empty apart from
    // `cursor`, `since` and `item`.
    for (const auto& element : entries ? entries->list().value_or(LooseJSON::Array{}) : LooseJSON::Array{}) {
        // Skipped entries still move the read position on, so the next read does not ask for them again.
        if (Loose::filledObject(&element)) {
            // Tracks the last non-empty id in array order and the largest `seq`, counting entries
            // that are skipped below.
            if (auto id = Loose::text(element["id"]); id && !id->empty()) lastId = id;
            if (auto seq = Loose::integer(element["seq"]); seq && (!largestSeq || *seq > *largestSeq)) largestSeq = seq;
        }
        auto event = ChannelEvent::read(element);
        if (event)
            feed.events.push_back(std::move(*event));
        else if (event.error().why.version)
            ++feed.otherVersions;
        else
            ++feed.unreadable;
    }
    auto cursor = Loose::text(value["cursor"]);
    // The service's cursor wins unless it is absent or empty; otherwise the last id seen is used.
    // `since` falls back to the largest `seq` in the same way.
    feed.cursor = cursor && !cursor->empty() ? cursor : lastId;
    auto since = Loose::integer(value["since"]);
    feed.since = since ? since : largestSeq;
    // Absent unless `item` is an object with a text id.
    feed.item = ChannelItem::make(value["item"]);
    return feed;
}

}
