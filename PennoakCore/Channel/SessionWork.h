#pragma once
// The agent work on one run or log as the person reads it, folded in one call from the item's
// work-session records and its channel events: each session's state (working, waiting on the person,
// ended), last tool and last sign of life; the question waiting on the person; a feed of short toned
// lines, newest first; and the latest result of each gate. A pure value: the caller builds a new one
// whenever its sessions or events change.
#include "PennoakCore/Channel/ChannelEvent.h"
#include "PennoakCore/Models/WorkSession.h"
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct SessionWork {
    // How a line of this view or of the channel timeline is coloured; the application picks colours.
    enum class Tone { plain, good, bad, asking, quiet };

    struct SessionState {
        struct Ended {
            std::optional<std::string> reason;
            bool operator==(const Ended&) const = default;
        };
        struct Working {
            bool operator==(const Working&) const = default;
        };
        struct Waiting {  // its latest event is a question to the person
            bool operator==(const Waiting&) const = default;
        };
        std::variant<Ended, Working, Waiting> value = Working{};

        static SessionState ended(std::optional<std::string> reason = std::nullopt) { return {Ended{std::move(reason)}}; }
        static SessionState working() { return {Working{}}; }
        static SessionState waiting() { return {Waiting{}}; }
        bool isWaiting() const { return std::holds_alternative<Waiting>(value); }
        bool operator==(const SessionState&) const = default;
    };

    struct Session {
        std::string id;
        std::optional<Pennoak::SessionRole> role = std::nullopt;
        std::optional<std::int64_t> round = std::nullopt;
        std::optional<std::string> client = std::nullopt;
        std::optional<Url> url = std::nullopt;
        SessionState state = SessionState::working();
        std::optional<Date> lastSeen = std::nullopt;
        std::optional<std::string> lastTool = std::nullopt;

        // "Reviewer · round 2"; "Session" without a role.
        std::string title() const;
        bool operator==(const Session&) const = default;
    };

    struct Waiting {
        std::string sessionID;
        std::optional<Url> url = std::nullopt;
        std::optional<std::string> type = std::nullopt;     // the kind of question, a wire word
        std::optional<std::string> message = std::nullopt;  // the question itself
        std::optional<Date> since = std::nullopt;

        // The question, else its type in words, else that the session stopped for a person.
        std::string sentence() const;
        bool operator==(const Waiting&) const = default;
    };

    struct Entry {
        std::string id;
        std::optional<Date> at = std::nullopt;
        std::string title;
        std::optional<std::string> detail = std::nullopt;  // one line, at most 240 characters
        Tone tone = Tone::plain;
        std::string kind;        // the event kind's wire word
        bool isGeneric = false;  // an event of a kind this version does not know
        bool operator==(const Entry&) const = default;
    };

    struct Gate {
        std::string name;
        std::optional<bool> ok = std::nullopt;  // absent: no verdict
        std::optional<std::string> summary = std::nullopt;
        std::optional<Date> at = std::nullopt;

        const std::string& id() const { return name; }
        bool operator==(const Gate&) const = default;
    };

    // The records' sessions in their order, then those known only from events, in order of first event.
    std::vector<Session> sessions{};
    std::optional<Waiting> waiting = std::nullopt;
    std::vector<Entry> feed{};      // newest first, at most the limit
    std::int64_t feedCount = 0;     // entries before the limit
    std::vector<Gate> gates{};      // each name's latest result, in order of first occurrence

    // `events` in any order; `live` is the caller's verdict that the work goes on (a session of work
    // that is no longer live is ended); at most `limit` feed entries are kept.
    static SessionWork build(const std::vector<Pennoak::WorkSession>& sessions,
                             const std::vector<Pennoak::ChannelEvent>& events, bool live, std::int64_t limit);

    // The feed line of one event; nothing for a heartbeat or empty speech.
    static std::optional<Entry> entry(const Pennoak::ChannelEvent& event);
    // The first non-empty line of `text`, cut to 239 characters and "…" when longer than 240.
    static std::string firstLine(std::string_view text);

    const Entry* latest() const { return feed.empty() ? nullptr : &feed.front(); }
    // The newest entry of a kind this version knows; the newest of all when every one is generic.
    const Entry* headline() const;
    bool isEmpty() const { return sessions.empty() && feed.empty(); }
    // The sessions with a web link, the last first.
    std::vector<Session> links() const;

    bool operator==(const SessionWork&) const = default;
};
