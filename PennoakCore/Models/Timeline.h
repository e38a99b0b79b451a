#pragma once
// A board's timeline as the service reports it: its items with the dates the timeline draws
// (filed, started, done, due) and the numbers that block each, and the dependency edges between
// them; and the body of a change of one item's blockers. Reading is strict: a missing or mistyped
// required key, or any item or edge that does not read, fails the whole answer. Unfamiliar
// status and priority words read as `unknown`; keys nobody asked for are ignored.
#include "PennoakCore/Models/Item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct TimelineItem {
    std::int64_t number = 0;
    std::string ref;
    std::string title;
    Status status = Status::backlog;
    Priority priority = Priority::medium;
    std::string kind;  // "epic" marks an epic
    std::optional<std::int64_t> epic = std::nullopt;
    std::vector<Person> assignees;
    Date createdAt;
    std::optional<Date> startedAt = std::nullopt;
    std::optional<Date> doneAt = std::nullopt;
    std::optional<std::string> dueOn = std::nullopt;  // the due day as sent ("2025-03-30"), read with DueDate
    std::vector<std::int64_t> blockedBy;              // numbers of the items that block this one

    // An item numbered `number`; without a ref, "KEP-" and the number. The caller sets the rest.
    static TimelineItem make(std::int64_t number, std::optional<std::string> ref = std::nullopt);

    std::int64_t id() const { return number; }
    bool isEpic() const { return kind == "epic"; }

    static TimelineItem fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const TimelineItem&) const = default;
};

// `from` blocks `to`.
struct TimelineEdge {
    std::int64_t from = 0;
    std::int64_t to = 0;

    static TimelineEdge fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const TimelineEdge&) const = default;
    auto operator<=>(const TimelineEdge&) const = default;
};

struct Timeline {
    std::int64_t days = 0;  // how many days the answer covers, as the service says
    Date now;               // the service's clock when it answered
    std::vector<TimelineItem> items;
    std::vector<TimelineEdge> edges;

    static Timeline fromJson(const Json::Value&);
    Json::Value toJson() const;
};

// The complete list of an item's blockers, sent and answered.
struct Dependencies {
    std::vector<std::int64_t> blockedBy;

    static Dependencies fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Dependencies&) const = default;
};

}
