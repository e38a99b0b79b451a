/*
 * Reads and writes the sleep record, applying per-key fallbacks on reading and leaving out absent
 * optionals on writing.
 */
#include "QuillmarshCore/Projects/PaneSleep.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

PaneSleep PaneSleep::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a sleep record");
    PaneSleep sleep;
    sleep.since = JsonFields::lenient(value, "since", TarnJSON::date).value_or(Date{});
    auto title = JsonFields::lenient(value, "title", JsonFields::as<std::string>);
    if (title && !title->empty()) sleep.title = title;
    const Json::Value* fresh = Json::member(value, "fresh");
    // Only true sets `fresh`, matching the rule in `make` that false is stored as absent.
    if (fresh && fresh->is_boolean() && fresh->get<bool>()) sleep.fresh = true;
    return sleep;
}

Json::Value PaneSleep::toJson() const {
    Json::Value out = Json::Value::object();
    out["since"] = TarnJSON::encode(since);
    Json::put(out, "title", title);
    Json::put(out, "fresh", fresh);
    return out;
}
