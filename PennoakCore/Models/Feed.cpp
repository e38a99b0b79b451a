/*
 * Reads and writes the feed models as JSON. Every member is `required` except an item's kind,
 * status and epic, and an event's item. `assignsYou` is the one rule here, read straight from the
 * decoded fields.
 */
#include "PennoakCore/Models/Feed.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

FeedEvent::ProjectLite FeedEvent::ProjectLite::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "slug"), required<std::string>(v, "name")};
}

Json::Value FeedEvent::ProjectLite::toJson() const { return {{"slug", slug}, {"name", name}}; }

FeedEvent::EpicLite FeedEvent::EpicLite::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "number"), required<std::string>(v, "ref"), required<std::string>(v, "title")};
}

Json::Value FeedEvent::EpicLite::toJson() const { return {{"number", number}, {"ref", ref}, {"title", title}}; }

// A word `fromRawValue` does not know gives none, while the raw text stays in `status` unchanged.
std::optional<Status> FeedEvent::ItemLite::currentStatus() const {
    if (!status) return std::nullopt;
    return fromRawValue<Status>(*status);
}

FeedEvent::ItemLite FeedEvent::ItemLite::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "number"), required<std::string>(v, "ref"),    required<std::string>(v, "title"),
            optional<std::string>(v, "kind"),    optional<std::string>(v, "status"), optional<EpicLite>(v, "epic")};
}

Json::Value FeedEvent::ItemLite::toJson() const {
    Json::Value out = {{"number", number}, {"ref", ref}, {"title", title}};
    put(out, "kind", kind);
    put(out, "status", status);
    put(out, "epic", epic);
    return out;
}

// `createdAt` must decode as a Date and `isMessage` must be present; without either, the event
// does not decode.
FeedEvent FeedEvent::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"),    required<std::string>(v, "type"), required<std::string>(v, "message"),
            required<std::string>(v, "actor"), required<Date>(v, "createdAt"),   required<ProjectLite>(v, "project"),
            optional<ItemLite>(v, "item"),     required<bool>(v, "isMessage")};
}

Json::Value FeedEvent::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "type", type);
    put(out, "message", message);
    put(out, "actor", actor);
    put(out, "createdAt", createdAt);
    put(out, "project", project);
    put(out, "item", item);
    put(out, "isMessage", isMessage);
    return out;
}

// The cursor is required even on a page with no events.
FeedPage FeedPage::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "cursor"), required<std::vector<FeedEvent>>(v, "events")};
}

Json::Value FeedPage::toJson() const { return {{"cursor", cursor}, {"events", Json::encode(events)}}; }

// A plain, case-sensitive substring search. "Sam assigned you KEP-3" matches and "Assigned you"
// does not. A message event never matches, whatever its type.
bool FeedEvent::assignsYou() const {
    return !isMessage && type == "assigned" && message.find("assigned you") != std::string::npos;
}

}
