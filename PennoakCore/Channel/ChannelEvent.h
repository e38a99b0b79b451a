#pragma once
// One event of a log's channel (format version 1), who wrote it, the log a channel belongs to, and
// one read of a channel. Reading is lenient: an event of another format version or one that cannot
// be read is skipped and counted by the feed, never an error; an unfamiliar kind or actor type keeps
// its word. `ChannelEvent::inOrder` is the one order in which events are shown and merged.
#include "PennoakCore/Models/WorkSession.h"
#include "Platform/Iso8601.h"
#include "Platform/Worded.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class LooseJSON;

namespace Pennoak {

enum class ChannelActorTypeCase { session, person, orchestrator, pennoak, unknown };

}

template <>
struct EnumWords<Pennoak::ChannelActorTypeCase> {
    using T = Pennoak::ChannelActorTypeCase;
    static constexpr std::pair<T, std::string_view> cases[] = {{T::session, "session"},
                                                               {T::person, "person"},
                                                               {T::orchestrator, "orchestrator"},
                                                               {T::pennoak, "pennoak"},
                                                               {T::unknown, "unknown"}};
    static constexpr T unknown = T::unknown;
};

namespace Pennoak {

// Who wrote an event: a work session, a person, the orchestrator, the service itself, or another.
using ChannelActorType = Worded<ChannelActorTypeCase>;

// What happened, with the payload read from the event's `body` (every field optional unless said).
struct ChannelKind {
    struct SessionStarted {
        std::optional<std::string> claudeSessionId, client;
        bool operator==(const SessionStarted&) const = default;
    };
    struct RoundStarted {
        std::optional<std::int64_t> round;
        bool operator==(const RoundStarted&) const = default;
    };
    struct Heartbeat {
        std::optional<std::string> lastTool;
        bool operator==(const Heartbeat&) const = default;
    };
    struct Gate {
        std::optional<std::string> name;
        std::optional<bool> ok;
        std::optional<std::string> summary;
        bool operator==(const Gate&) const = default;
    };
    struct WaitingOnPerson {
        std::optional<std::string> type, message;
        bool operator==(const WaitingOnPerson&) const = default;
    };
    struct RoundDone {
        std::optional<std::int64_t> round;
        std::optional<std::string> headSha, branch, finalMessage;
        std::int64_t artifacts = 0;  // how many the `artifacts` array held
        bool operator==(const RoundDone&) const = default;
    };
    struct TurnDone {
        std::optional<std::string> finalMessage;
        bool operator==(const TurnDone&) const = default;
    };
    struct Said {
        std::optional<std::string> text;
        bool operator==(const Said&) const = default;
    };
    struct Status {
        std::string text;  // never empty: a status without text is an unknown kind
        std::optional<std::string> state;
        bool operator==(const Status&) const = default;
    };
    struct SessionEnded {
        std::optional<std::string> reason;
        bool operator==(const SessionEnded&) const = default;
    };
    struct Message {
        std::optional<std::string> text;
        bool operator==(const Message&) const = default;
    };
    struct Cancel {
        std::optional<std::string> reason;
        bool operator==(const Cancel&) const = default;
    };
    struct WrapUp {
        std::optional<std::string> text;
        bool operator==(const WrapUp&) const = default;
    };
    struct Unknown {
        std::string kind;  // the word as read
        bool operator==(const Unknown&) const = default;
    };
    using Case = std::variant<SessionStarted, RoundStarted, Heartbeat, Gate, WaitingOnPerson, RoundDone, TurnDone,
                              Said, Status, SessionEnded, Message, Cancel, WrapUp, Unknown>;

    Case value = Unknown{};

    // The case whose wire word is exactly `word`, its payload read from `body`; never fails.
    static ChannelKind make(std::string_view word, const LooseJSON* body);
    // The wire word ("session_started", ...), or the unknown kind's own word.
    std::string name() const;
    bool isUnknown() const { return std::holds_alternative<Unknown>(value); }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&value);
    }
    bool operator==(const ChannelKind&) const = default;
};

struct ChannelActor {
    std::optional<ChannelActorType> type = std::nullopt;
    std::optional<std::string> sessionId = std::nullopt;
    std::optional<SessionRole> role = std::nullopt;
    std::optional<std::string> userId = std::nullopt;
    std::optional<std::string> userName = std::nullopt;
    std::optional<std::string> client = std::nullopt;

    // Every field absent unless `value` is an object with members.
    static ChannelActor make(const LooseJSON* value);
    bool operator==(const ChannelActor&) const = default;
};

// The log a channel belongs to.
struct ChannelItem {
    std::string id{};
    std::optional<std::string> ref = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> board = std::nullopt;

    // Nothing unless `value` is an object whose `id` is a non-blank text (a number is not taken).
    static std::optional<ChannelItem> make(const LooseJSON* value);
    bool operator==(const ChannelItem&) const = default;
};

struct ChannelEvent {
    static constexpr std::int64_t version = 1;  // the format version read

    // Why an entry was not read: it carries another format version, or it cannot be read at all.
    struct Skip {
        std::optional<std::int64_t> version = std::nullopt;  // absent: unreadable
        static Skip unreadable() { return {}; }
        static Skip otherVersion(std::int64_t v) { return {v}; }
        bool operator==(const Skip&) const = default;
    };
    struct SkipError {
        Skip why;
        bool operator==(const SkipError&) const = default;
    };

    std::string id{};
    std::optional<std::int64_t> seq = std::nullopt;
    std::optional<Date> at = std::nullopt;
    std::optional<std::string> runId = std::nullopt;
    std::optional<std::string> itemRef = std::nullopt;
    std::optional<std::string> key = std::nullopt;
    ChannelKind kind{};
    std::optional<std::string> direction = std::nullopt;  // "from_session" marks a work session's event
    ChannelActor actor{};
    std::optional<std::string> targetSessionId = std::nullopt;

    static std::expected<ChannelEvent, SkipError> read(const LooseJSON& value);

    // Written by a work session: the actor names one, no other direction, no other actor type.
    bool isFromSession() const;
    // Whether `a` is shown before `b`: numeric ids first in numeric order, then the others by `seq`
    // (absent as 0) and id text. Ids 7 and 007 are equal in this order.
    static bool inOrder(const ChannelEvent& a, const ChannelEvent& b);

    bool operator==(const ChannelEvent&) const = default;
};

// One read of a channel.
struct ChannelFeed {
    std::vector<ChannelEvent> events{};
    std::int64_t otherVersions = 0;  // entries of another format version, skipped
    std::int64_t unreadable = 0;     // entries that could not be read, skipped
    std::optional<std::string> cursor = std::nullopt;
    std::optional<std::int64_t> since = std::nullopt;  // the `seq` the feed reaches
    std::optional<ChannelItem> item = std::nullopt;

    // Never fails: an answer that is not an object is an empty feed.
    static ChannelFeed read(const LooseJSON& value);
    bool operator==(const ChannelFeed&) const = default;
};

}
