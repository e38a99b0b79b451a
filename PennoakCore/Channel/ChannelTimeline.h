#pragma once
// The channel of one log or run as lines the person reads, oldest first: who did what, in words,
// with a tone. Repeated gate results of one session merge into one line, consecutive speech of one
// session is marked as continuing, a question still waiting on the person is open, and an agent's
// final report is hidden when it only repeats what the agent just said. Only the newest `limit`
// lines are kept; the older ones are counted. A pure value, built whole from its inputs.
#include "PennoakCore/Channel/ChannelEvent.h"
#include "PennoakCore/Channel/SessionWork.h"
#include "PennoakCore/Models/WorkSession.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ChannelTimeline {
    struct Check {
        std::string name;
        std::optional<bool> ok = std::nullopt;  // absent: the gate gave no verdict
        std::optional<std::string> summary = std::nullopt;
        bool operator==(const Check&) const = default;
    };

    // What a line carries.
    struct Content {
        struct Checks {  // gate results
            std::vector<Check> checks;
            bool operator==(const Checks&) const = default;
        };
        struct Report {  // an agent's final message of a round or turn
            std::string text;
            bool operator==(const Report&) const = default;
        };
        struct Asking {  // a question waiting on the person
            std::string text;
            bool operator==(const Asking&) const = default;
        };
        struct Said {  // a message or wrap-up request sent to the session
            std::string text;
            bool operator==(const Said&) const = default;
        };
        struct Spoke {  // what a session said
            std::string text;
            bool operator==(const Spoke&) const = default;
        };
        struct Status {
            std::optional<std::string> label;
            std::string text;
            bool operator==(const Status&) const = default;
        };
        struct Line {
            bool operator==(const Line&) const = default;
        };
        std::variant<Checks, Report, Asking, Said, Spoke, Status, Line> value = Line{};
        bool operator==(const Content&) const = default;
    };

    struct Entry {
        std::string id;  // the event's (a merged gate line keeps its first gate's)
        std::optional<Date> at = std::nullopt;
        std::string who;
        bool mine = false;  // the actor is the signed-in person
        std::string title;
        std::optional<std::string> detail = std::nullopt;
        Content content{};
        SessionWork::Tone tone = SessionWork::Tone::plain;
        std::string kind;       // the event kind's wire word
        bool isOpen = false;     // a question that still waits on the person
        bool continues = false;  // speech continuing the previous line of the same session

        bool isSpeech() const { return std::holds_alternative<Content::Spoke>(content.value); }
        // "You: <title>", or "<who>: <title>".
        std::string summary() const;
        bool operator==(const Entry&) const = default;
    };

    struct Who {
        std::string name;
        bool mine = false;
        bool operator==(const Who&) const = default;
    };

    std::vector<Entry> entries{};
    std::int64_t earlier = 0;                 // lines built but dropped by the limit
    std::optional<Date> lastSeen = std::nullopt;  // the latest sign of life of any session

    // `events` in any order; `me` is the signed-in person's user id; a question is open only when
    // the caller follows the channel `live`.
    static ChannelTimeline build(const std::vector<Pennoak::ChannelEvent>& events,
                                 const std::vector<Pennoak::WorkSession>& sessions, const std::optional<std::string>& me,
                                 bool live, std::int64_t limit);

    // The last open question; nothing when none is open.
    const Entry* waiting() const;
    // The last line that is not quiet, else the last line.
    const Entry* newest() const;
    bool isEmpty() const { return entries.empty(); }

    static Who who(const Pennoak::ChannelActor& actor, const std::map<std::string, Pennoak::WorkSession>& sessions,
                   const std::optional<std::string>& me);
    static std::string title(const std::vector<Check>& checks);
    static SessionWork::Tone tone(const std::vector<Check>& checks);
    // The words for a question that came without a message.
    static std::string ask(const std::optional<std::string>& type);
    // The final message, unless it repeats `after` (the session's last speech) but for spacing.
    static std::optional<std::string> report(const std::optional<std::string>& finalMessage,
                                             const std::optional<std::string>& after);
    // The first line of `text` with letters or numbers, Markdown marks dropped, cut to 90 characters.
    static std::string firstWords(std::string_view text);
    static std::optional<std::string> ending(const std::optional<std::string>& reason);
    // The label of a status event's state: "Plan", "Progress", "Blocked", "Decision", "Done" in any
    // letter case, else the state in plain words; nothing for a blank state.
    static std::optional<std::string> stateLabel(const std::optional<std::string>& state);

    bool operator==(const ChannelTimeline&) const = default;
};
