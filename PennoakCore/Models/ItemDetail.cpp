/*
 * Reads and writes a log's detail. The service sends it as one flat object: Item::fromJson reads
 * the item's keys from it, and the detail's own keys sit beside them. Texts and core lists fall
 * back to empty through valueOr, four lists are strict but optional, and the remaining extras are
 * read through bestEffort. toJson mirrors this by adding the detail's keys to the item's object.
 */
#include "PennoakCore/Models/ItemDetail.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;
using Json::valueOr;

Note Note::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "actor"), required<std::string>(v, "body"),
            required<Date>(v, "createdAt")};
}

Json::Value Note::toJson() const {
    return {{"id", id}, {"actor", actor}, {"body", body}, {"createdAt", Json::encode(createdAt)}};
}

Task Task::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "title"), required<bool>(v, "done"),
            optional<std::string>(v, "doneBy")};
}

Json::Value Task::toJson() const {
    Json::Value out = {{"id", id}, {"title", title}, {"done", done}};
    put(out, "doneBy", doneBy);
    return out;
}

Link Link::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "kind"), required<std::string>(v, "value")};
}

Json::Value Link::toJson() const { return {{"kind", kind}, {"value", value}}; }

namespace {

// A member that is absent whenever it cannot be read, so that a malformed extra leaves the
// rest of the detail readable.
template <class T>
std::optional<T> bestEffort(const Json::Value& v, std::string_view key) {
    // Reads the key as Lenient<T>, with an empty Lenient as the fallback, and returns its value
    // member. A key that is missing or cannot be read therefore gives nothing instead of failing
    // the detail.
    return valueOr<Lenient<T>>(v, key, {}).value;
}

}

// Every other member keeps its default: empty texts and lists and every optional absent. The
// detail then holds only what the service answered plus the description that was sent.
ItemDetail ItemDetail::filed(Item item, std::string description) {
    ItemDetail detail;
    detail.item = std::move(item);
    detail.description = std::move(description);
    return detail;
}

ItemDetail ItemDetail::fromJson(const Json::Value& v) {
    ItemDetail d;
    // The item is read from the same object, not from a nested key, so any unreadable item key
    // fails the whole detail.
    d.item = Item::fromJson(v);
    d.problem = valueOr<std::string>(v, "problem", {});
    d.description = valueOr<std::string>(v, "description", {});
    d.resolution = valueOr<std::string>(v, "resolution", {});
    d.tasks = valueOr<std::vector<Task>>(v, "tasks", {});
    d.notes = valueOr<std::vector<Note>>(v, "notes", {});
    d.links = valueOr<std::vector<Link>>(v, "links", {});
    // These four may be absent, but when present they are read strictly: one bad entry fails the
    // detail.
    d.children = optional<std::vector<Item>>(v, "children");
    d.related = optional<std::vector<Related>>(v, "related");
    d.activity = optional<std::vector<Activity>>(v, "activity");
    d.documents = optional<std::vector<Document>>(v, "documents");
    // planned and the overview fields are read last and are the only members that cannot fail the
    // detail.
    d.planned = bestEffort<std::vector<Schedule::Planned>>(v, "planned");
    d.summary = bestEffort<std::string>(v, "summary");
    d.overview = bestEffort<std::string>(v, "overview");
    d.overviewStale = bestEffort<bool>(v, "overviewStale");
    d.overviewUpdatedAt = bestEffort<Date>(v, "overviewUpdatedAt");
    return d;
}

Json::Value ItemDetail::toJson() const {
    // Starts from the item's own object so the output stays flat, like the input fromJson reads.
    Json::Value out = item.toJson();
    put(out, "problem", problem);
    put(out, "description", description);
    put(out, "resolution", resolution);
    put(out, "tasks", tasks);
    put(out, "notes", notes);
    put(out, "links", links);
    put(out, "children", children);
    put(out, "related", related);
    put(out, "activity", activity);
    put(out, "documents", documents);
    put(out, "planned", planned);
    put(out, "summary", summary);
    put(out, "overview", overview);
    put(out, "overviewStale", overviewStale);
    put(out, "overviewUpdatedAt", overviewUpdatedAt);
    return out;
}

}
