/*
 * Reads and writes the assigned-logs record as JSON, with each entry's times as whole
 * milliseconds. The record's optional fields are read leniently, so a damaged part reads as absent
 * instead of failing. `toJson` writes back the same keys that `fromJson` reads.
 */
#include "QuillmarshCore/AssignedLogs.h"

#include "QuillmarshCore/TarnJSON.h"

#include <cstdint>

namespace {

Date fromMilliseconds(std::int64_t ms) { return Date{std::chrono::milliseconds(ms)}; }
std::int64_t milliseconds(Date date) { return date.time_since_epoch().count(); }

}

AssignedLogs::Entry AssignedLogs::Entry::fromJson(const Json::Value& value) {
    TarnJSON::requireObject(value, "an assignment");
    Entry entry;
    entry.by = Json::required<std::string>(value, "by");
    entry.at = fromMilliseconds(Json::required<std::int64_t>(value, "at"));
    // A "seen" or "learned" that is missing or not an integer leaves the field empty, while a bad
    // "by" or "at" fails the whole entry.
    if (auto seen = TarnJSON::lenient(value, "seen", TarnJSON::as<std::int64_t>)) entry.seen = fromMilliseconds(*seen);
    if (auto learned = TarnJSON::lenient(value, "learned", TarnJSON::as<std::int64_t>))
        entry.learned = fromMilliseconds(*learned);
    return entry;
}

Json::Value AssignedLogs::Entry::toJson() const {
    Json::Value out = Json::Value::object();
    out["by"] = by;
    out["at"] = milliseconds(at);
    if (seen) out["seen"] = milliseconds(*seen);
    if (learned) out["learned"] = milliseconds(*learned);
    return out;
}

AssignedLogs AssignedLogs::fromJson(const Json::Value& value) {
    using TarnJSON::as;
    TarnJSON::requireObject(value, "an assigned-logs record");
    AssignedLogs record;
    record.user = TarnJSON::lenient(value, "user", as<std::string>);
    record.cursor = TarnJSON::lenient(value, "cursor", as<std::string>);
    // An unreadable "logs" value gives an empty map, so a damaged record loses its entries but
    // keeps its user and cursor.
    record.logs =
        TarnJSON::lenient(value, "logs", as<std::map<std::string, Entry>>).value_or(std::map<std::string, Entry>{});
    return record;
}

Json::Value AssignedLogs::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "user", user);
    Json::put(out, "cursor", cursor);
    out["logs"] = Json::encode(logs);
    return out;
}
