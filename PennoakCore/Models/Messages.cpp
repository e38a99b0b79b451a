/*
 * Converts messages and the message list to and from JSON. Required keys must be present and
 * readable, and optional ones become absent when they are missing. Writing uses `put` for every
 * member, so absent optionals stay out.
 */
#include "PennoakCore/Models/Messages.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

Message::ItemRef Message::ItemRef::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "number"), required<std::string>(v, "ref")};
}

Json::Value Message::ItemRef::toJson() const { return {{"number", number}, {"ref", ref}}; }

Message Message::fromJson(const Json::Value& v) {
    // The braces fill Message's members by position, so each key must sit at its member's place; a
    // new member needs its key here in the same order.
    return {required<std::string>(v, "id"),
            required<std::string>(v, "body"),
            required<std::string>(v, "from"),
            optional<std::string>(v, "fromSession"),
            required<MessageScope>(v, "scope"),
            required<bool>(v, "informational"),
            optional<Date>(v, "ackedAt"),
            required<Date>(v, "createdAt"),
            required<FeedEvent::ProjectLite>(v, "project"),
            optional<ItemRef>(v, "item"),
            optional<std::string>(v, "replyToId")};
}

Json::Value Message::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "body", body);
    put(out, "from", from);
    put(out, "fromSession", fromSession);
    put(out, "scope", scope);
    put(out, "informational", informational);
    put(out, "ackedAt", ackedAt);
    put(out, "createdAt", createdAt);
    put(out, "project", project);
    put(out, "item", item);
    put(out, "replyToId", replyToId);
    return out;
}

Messages Messages::fromJson(const Json::Value& v) {
    // `total` is taken as the service sends it; it is not counted from the two lists.
    return {required<std::vector<Message>>(v, "unread"), required<std::vector<Message>>(v, "read"),
            required<std::int64_t>(v, "total")};
}

Json::Value Messages::toJson() const {
    return {{"unread", Json::encode(unread)}, {"read", Json::encode(read)}, {"total", total}};
}

}
