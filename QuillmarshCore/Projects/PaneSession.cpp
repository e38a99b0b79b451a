/*
 * Reads and writes a pane session as JSON: "item" and "id" must be present, while "expiresAt" is
 * optional and written only when set.
 */
#include "QuillmarshCore/Projects/PaneSession.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

PaneSession PaneSession::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a pane session");
    return {Json::required<std::string>(value, "item"), Json::required<std::string>(value, "id"),
            JsonFields::member(value, "expiresAt", TarnJSON::date)};
}

Json::Value PaneSession::toJson() const {
    Json::Value out = Json::Value::object();
    out["item"] = item;
    out["id"] = id;
    if (expiresAt) out["expiresAt"] = TarnJSON::encode(*expiresAt);
    return out;
}
