#pragma once
// The shared planner as the service sends it: blocks of planned time with their logs, guests and
// Google copy, the activity sessions beside them, and the page that carries both. Blocks and
// sessions are read key by key: only the keys that identify and place a record are required, every
// other key falls back to its stated value. A nested list (a block's items or guests, a session's
// items) is read whole; the page, though, keeps every block and session it can read and counts
// the ones it skipped, so that one bad record cannot empty a week. Blocks are written exactly
// (absent keys left out, never null).
#include "Platform/DateInterval.h"
#include "Platform/EnumWords.h"
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"
#include "Platform/Url.h"
#include "PennoakCore/Models/Item.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Schedule {

// The person a planner block belongs to. Both keys are required.
struct Person {
    std::string id;
    std::string name;

    static Person fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Person&) const = default;
};

// A log planned in a block.
struct BlockItem {
    std::string board;
    std::int64_t number = 0;
    std::string ref;  // "KEP-<number>" when the service sends none
    std::string title;
    std::optional<Pennoak::Status> status;

    static BlockItem make(std::string board, std::int64_t number, std::optional<std::string> ref = std::nullopt,
                          std::string title = {}, std::optional<Pennoak::Status> status = std::nullopt);
    // The board slug, "#" and the number.
    std::string id() const;

    static BlockItem fromJson(const Json::Value&);
    Json::Value toJson() const;  // a status of `unknown` is left out
    bool operator==(const BlockItem&) const = default;
};

// One guest as sent to the service. "optional" is written only when true.
struct GuestInput {
    std::string email;
    std::optional<std::string> name;
    bool optional = false;

    // "email" is required; a "name" or "optional" of another type is left out.
    static GuestInput fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const GuestInput&) const = default;
};

// A person invited to a block.
struct Guest {
    enum class Response { needsAction, accepted, declined, tentative };

    std::string email;  // letter case as given
    std::optional<std::string> name;
    Response response = Response::needsAction;
    bool optional = false;

    // The e-mail address lower-cased: two guests differing only in case are the same guest.
    std::string id() const;
    // The name, else the address before its first "@" (the whole address without one).
    std::string label() const;
    // The guest without the answer.
    GuestInput input() const { return {email, name, optional}; }

    static Guest fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Guest&) const = default;
};

// The block's event in Google Calendar.
struct GoogleEvent {
    std::string eventId;
    std::optional<std::string> calendarId;
    std::optional<Url> htmlLink;

    static GoogleEvent fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const GoogleEvent&) const = default;
};

// One planned block. Its identity is `id`; two values of one block differing in any field are unequal.
struct Block {
    std::string id;
    Person user;
    Date start;
    Date end;  // nothing guarantees it is after `start`
    std::string title;
    std::optional<std::string> clientKey;  // the time-tracking project's id as text
    std::optional<std::string> orgId;
    std::vector<BlockItem> items;
    std::optional<std::string> createdBy;
    std::optional<Date> createdAt;
    std::optional<Date> updatedAt;
    bool billable = true;
    std::vector<Guest> guests;
    bool notifyGuests = true;
    std::optional<GoogleEvent> google;
    std::optional<std::string> googleSyncError;  // never empty after reading

    // From `start` to the later of `start` and `end`.
    DateInterval interval() const;
    std::size_t guestCount(Guest::Response response) const;

    static Block fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Block&) const = default;
};

// What happened to a log; the smaller is the stronger.
enum class Action { closed = 0, created = 1, noted = 2, updated = 3 };
// The action of one of the service's words, lower-cased (untrimmed): every unknown word is `updated`.
Action action(std::string_view word);
std::optional<Action> actionFromRawValue(int rawValue);
std::string_view word(Action);

// A board as a session names it.
struct BoardLite {
    std::string slug;
    std::string name;  // the slug when the service sends none

    static BoardLite fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const BoardLite&) const = default;
};

// One log touched in a session, with the action words recorded for it, as sent.
struct SessionItem {
    std::int64_t number = 0;
    std::string ref;
    std::string title;
    std::vector<std::string> actions;

    static SessionItem make(std::int64_t number, std::optional<std::string> ref = std::nullopt,
                            std::string title = {}, std::vector<std::string> actions = {});
    std::int64_t id() const { return number; }
    // The strongest of its actions; `updated` when it has none.
    Action headline() const;

    static SessionItem fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const SessionItem&) const = default;
};

// One stretch of activity on one board, by a person or an agent.
struct Session {
    Date start;
    Date end;  // as sent, even before `start`
    BoardLite board;
    bool agent = false;
    std::vector<SessionItem> items;

    // "<slug>|<whole seconds since 1970, cut toward zero>|a" (agent) or "|p" (person).
    std::string id() const;
    DateInterval interval() const;

    static Session fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Session&) const = default;
};

// A log named by board and number.
struct ItemRef {
    std::string board;
    std::int64_t number = 0;

    static ItemRef fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ItemRef&) const = default;
};

// One planned block as a log's detail lists it. All keys are required.
struct Planned {
    std::string blockId;
    Person user;
    Date start;
    Date end;

    const std::string& id() const { return blockId; }

    static Planned fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Planned&) const = default;
};

// The planner page of a span of days. A block or session that cannot be read is skipped and
// counted; the counts are not part of the page's equality and are not written.
struct Page {
    std::vector<Block> blocks;
    std::vector<Session> activity;
    std::size_t skippedBlocks = 0;
    std::size_t skippedSessions = 0;

    // A number beyond a double's range fails only the block or session holding it.
    static constexpr bool readsRecordsApart = true;

    static Page fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Page& other) const { return blocks == other.blocks && activity == other.activity; }
};

}

template <>
struct EnumWords<Schedule::Guest::Response> {
    static constexpr std::pair<Schedule::Guest::Response, std::string_view> cases[] = {
        {Schedule::Guest::Response::needsAction, "needsAction"},
        {Schedule::Guest::Response::accepted, "accepted"},
        {Schedule::Guest::Response::declined, "declined"},
        {Schedule::Guest::Response::tentative, "tentative"},
    };
    static constexpr Schedule::Guest::Response unknown = Schedule::Guest::Response::needsAction;
};
