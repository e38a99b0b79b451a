#pragma once
// The person's record of logs recently assigned to them, kept in the workbench document under
// "assigned". Times are stored as whole milliseconds since 1970.
#include "Platform/JsonFwd.h"
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Feed.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct AssignedLogs {
    struct Entry {
        std::string by;  // who made the assignment
        Date at{};       // when it happened
        std::optional<Date> seen = std::nullopt;
        std::optional<Date> learned = std::nullopt;

        // Not yet seen, or reassigned after it was last seen.
        bool isNew() const { return !seen || *seen < at; }

        bool operator==(const Entry&) const = default;

        // "by" and "at" are required; "seen" and "learned" that are not integers read as absent.
        static Entry fromJson(const Json::Value& value);
        Json::Value toJson() const;
    };

    std::optional<std::string> user;    // the person the record belongs to
    std::optional<std::string> cursor;  // the feed cursor; present means connected
    std::map<std::string, Entry> logs;  // by log key ("web#42")

    // One arrival to announce, made by the caller from an event `receive` returned.
    struct Arrival {
        std::string by;
        std::string ref;  // the log's reference, such as KEP-12
        std::string title;
        bool operator==(const Arrival&) const = default;
    };

    static constexpr double recentDays = 7;
    static constexpr double keepDays = 30;
    static constexpr std::size_t cap = 300;

    bool operator==(const AssignedLogs&) const = default;

    // Makes the record the given person's, emptying it when it was someone else's (or no one's);
    // true when it changed hands.
    bool belong(const std::string& user);
    bool connected() const { return cursor.has_value(); }
    // The next page goes through `connect` again; entries stay.
    void forgetCursor() { cursor.reset(); }

    // Takes in the first page after connecting: its assignments count as already seen.
    void connect(const std::string& cursor, const std::vector<Pennoak::FeedEvent>& history, Date now);
    // Takes in a later page and answers the events that assign a log anew, oldest first, except
    // those of the log open on screen (stored as seen).
    std::vector<Pennoak::FeedEvent> receive(const std::vector<Pennoak::FeedEvent>& events, const std::string& cursor,
                                            const std::optional<std::string>& open, Date now);
    // Forgets entries older than `keepDays`, then keeps the newest `cap`.
    void trim(Date now);

    // Marks the log's current assignment seen; true when it was new.
    bool open(const std::string& key);
    // Forgets this board's entries whose logs, on a board read after they were learned, are no
    // longer the person's (gone, done or assigned elsewhere).
    void prune(const Pennoak::Board& board, Date readAt, const std::string& me, Date now);
    // The person's open logs on the board whose assignment is new, by number.
    std::map<std::int64_t, Entry> newOn(const Pennoak::Board& board, const std::optional<std::string>& me) const;
    // The numbers of the person's open logs on the board assigned within `recentDays`.
    std::set<std::int64_t> recent(const Pennoak::Board& board, const std::optional<std::string>& me, Date now) const;

    // `shown` when it was opened or is the one shown before; else none.
    static std::optional<std::string> held(const std::optional<std::string>& shown, const std::set<std::string>& opened,
                                           const std::optional<std::string>& before);
    static std::string key(const std::string& slug, std::int64_t number);
    // Cuts at the last "#": the slug, and the signed whole number after it.
    static std::optional<std::pair<std::string, std::int64_t>> split(const std::string& key);

    static std::string line(const std::string& by);
    static std::string meta(Date at, Date now);
    static std::string help(const std::string& by, Date at, Date now, bool epic);
    static std::string spoken(const std::string& by, Date at, Date now);
    // None for no arrivals; one is named, more are counted.
    static std::optional<std::string> announcement(const std::vector<Arrival>& arrivals);

    // Fails only when the value is not an object; "logs" with any unreadable part is empty.
    static AssignedLogs fromJson(const Json::Value& value);
    Json::Value toJson() const;
};
