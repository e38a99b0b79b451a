/*
 * Converts a gate record to and from the workbench document's JSON. Reading tolerates missing
 * optional fields, and writing leaves absent optionals out.
 */
#include "QuillmarshCore/Gates/GateRecord.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

using JsonFields::as;

GateRecord GateRecord::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a gate record");
    GateRecord record;
    record.name = Json::required<std::string>(value, "name");
    record.outcome = Json::valueOr(value, "outcome", Outcome::stopped);
    record.exitCode = Json::optional<int>(value, "exitCode");
    record.head = Json::optional<std::string>(value, "head");
    record.tree = Json::optional<std::string>(value, "tree");
    record.dirty = Json::valueOr(value, "dirty", false);
    record.command = Json::optional<std::string>(value, "command");
    // A missing startedAt becomes the default Date, and finishedAt then falls back to it. A record
    // with neither date has both at the default.
    record.startedAt = JsonFields::member(value, "startedAt", TarnJSON::date).value_or(Date{});
    record.finishedAt = JsonFields::member(value, "finishedAt", TarnJSON::date).value_or(record.startedAt);
    return record;
}

Json::Value GateRecord::toJson() const {
    Json::Value out = Json::Value::object();
    out["name"] = name;
    // The outcome is written as its EnumWords word (passed, failed or stopped), the same words
    // fromJson reads back.
    out["outcome"] = std::string(rawValue(outcome));
    Json::put(out, "exitCode", exitCode);
    Json::put(out, "head", head);
    Json::put(out, "tree", tree);
    out["dirty"] = dirty;
    Json::put(out, "command", command);
    out["startedAt"] = TarnJSON::encode(startedAt);
    out["finishedAt"] = TarnJSON::encode(finishedAt);
    return out;
}
