/*
 * Converts the timeline records to and from JSON objects whose keys carry the field names
 * unchanged, using the shared `required`, `optional` and `put` helpers. It also builds bare items
 * for callers that fill in the other fields themselves.
 */
#include "PennoakCore/Models/Timeline.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

TimelineItem TimelineItem::make(std::int64_t number, std::optional<std::string> ref) {
    TimelineItem item;
    item.number = number;
    // A given ref is moved in unchanged, even an empty one; without one, make(42) gives "KEP-42".
    // Status, priority and every other field keep their member defaults.
    item.ref = ref ? std::move(*ref) : "KEP-" + std::to_string(number);
    return item;
}

TimelineItem TimelineItem::fromJson(const Json::Value& v) {
    TimelineItem item;
    item.number = required<std::int64_t>(v, "number");
    item.ref = required<std::string>(v, "ref");
    item.title = required<std::string>(v, "title");
    item.status = required<Status>(v, "status");
    item.priority = required<Priority>(v, "priority");
    item.kind = required<std::string>(v, "kind");
    // Only epic, startedAt, doneAt and dueOn are read with `optional`; every other key of an item
    // must be present.
    item.epic = optional<std::int64_t>(v, "epic");
    item.assignees = required<std::vector<Person>>(v, "assignees");
    item.createdAt = required<Date>(v, "createdAt");
    item.startedAt = optional<Date>(v, "startedAt");
    item.doneAt = optional<Date>(v, "doneAt");
    // dueOn stays the text as sent; nothing here parses it as a day.
    item.dueOn = optional<std::string>(v, "dueOn");
    item.blockedBy = required<std::vector<std::int64_t>>(v, "blockedBy");
    return item;
}

// Writes the same thirteen keys fromJson reads, in declaration order, so a field added to the
// struct needs a line in both.
Json::Value TimelineItem::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "number", number);
    put(out, "ref", ref);
    put(out, "title", title);
    put(out, "status", status);
    put(out, "priority", priority);
    put(out, "kind", kind);
    put(out, "epic", epic);
    put(out, "assignees", assignees);
    put(out, "createdAt", createdAt);
    put(out, "startedAt", startedAt);
    put(out, "doneAt", doneAt);
    put(out, "dueOn", dueOn);
    put(out, "blockedBy", blockedBy);
    return out;
}

TimelineEdge TimelineEdge::fromJson(const Json::Value& v) {
    // The braces fill from and then to in declaration order; swapping the two keys here would
    // invert every dependency.
    return {required<std::int64_t>(v, "from"), required<std::int64_t>(v, "to")};
}

Json::Value TimelineEdge::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "from", from);
    put(out, "to", to);
    return out;
}

Timeline Timeline::fromJson(const Json::Value& v) {
    Timeline timeline;
    // days and now are taken as the service sent them; nothing checks that the items fall inside
    // that window.
    timeline.days = required<std::int64_t>(v, "days");
    timeline.now = required<Date>(v, "now");
    timeline.items = required<std::vector<TimelineItem>>(v, "items");
    timeline.edges = required<std::vector<TimelineEdge>>(v, "edges");
    return timeline;
}

Json::Value Timeline::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "days", days);
    put(out, "now", now);
    put(out, "items", items);
    put(out, "edges", edges);
    return out;
}

Dependencies Dependencies::fromJson(const Json::Value& v) {
    // The one key is required, so a reply without blockedBy fails rather than reading as no
    // blockers.
    return {required<std::vector<std::int64_t>>(v, "blockedBy")};
}

Json::Value Dependencies::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "blockedBy", blockedBy);
    return out;
}

}
