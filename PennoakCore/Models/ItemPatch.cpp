/*
 * Encodes a partial change to a log as a PATCH body. Status and priority pass through known. dueOn
 * and epic have three states: unset, cleared or given a value.
 */
#include "PennoakCore/Models/ItemPatch.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

namespace {

// No member writes no key, a cleared one writes JSON null, and any other writes its encoded value:
// an epic of 7 writes 7.
template <class T>
void putClearable(Json::Value& out, std::string_view key, const std::optional<Clearable<T>>& member) {
    if (!member) return;
    out[std::string(key)] = member->isClear() ? Json::Value(nullptr) : Json::encode(*member->value());
}

}

Json::Value ItemPatch::toJson() const {
    Json::Value out = Json::Value::object();
    if (status) Json::put(out, "status", known(*status));
    if (priority) Json::put(out, "priority", known(*priority));
    Json::put(out, "assigneeIds", assigneeIds);
    Json::put(out, "title", title);
    Json::put(out, "sortOrder", sortOrder);
    Json::put(out, "resolution", resolution);
    Json::put(out, "labels", labels);
    putClearable(out, "dueOn", dueOn);
    putClearable(out, "epic", epic);
    return out;
}

}
