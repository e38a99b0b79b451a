/*
 * Reads and writes a time entry and its log link as JSON objects, and measures how long an entry
 * ran. Every date goes through TimeJSON, so the store and wire forms differ only there. Optional
 * members are written only when they are set, and reading an absent key gives back the same unset
 * value.
 */
#include "PennoakCore/Time/TimeEntry.h"

#include "Platform/Json.h"

LogLink LogLink::fromJson(const Json::Value& value) {
    return {Json::required<std::string>(value, "slug"), Json::required<std::int64_t>(value, "number"),
            Json::required<std::string>(value, "ref"), Json::required<std::string>(value, "title")};
}

Json::Value LogLink::toJson() const { return {{"slug", slug}, {"number", number}, {"ref", ref}, {"title", title}}; }

double TimeEntry::duration(Date now) const {
    // A running entry has no end and counts up to `now`: start 10:00:00, no end, now 10:00:30
    // gives 30.
    double seconds = std::chrono::duration<double>(end.value_or(now) - start).count();
    // An end earlier than the start, or a `now` earlier than the start, gives 0 rather than a
    // negative duration.
    return seconds > 0 ? seconds : 0;
}

TimeEntry TimeEntry::fromJson(const Json::Value& value) {
    TimeEntry out;
    out.id = TimeJSON::requiredUuid(value, "id");
    out.projectId = TimeJSON::requiredUuid(value, "projectId");
    out.start = TimeJSON::requiredDate(value, "start");
    out.end = TimeJSON::dateIfPresent(value, "end");
    out.note = Json::required<std::string>(value, "note");
    out.activity = Json::optional<EntryActivity>(value, "activity");
    out.log = Json::optional<LogLink>(value, "log");
    out.updatedAt = TimeJSON::dateIfPresent(value, "updatedAt");
    // Passing false makes an unknown word throw; only an absent or null "kind" falls back to
    // `person`.
    out.kind = TimeJSON::wordIfPresent<EntryKind>(value, "kind", false).value_or(EntryKind::person);
    return out;
}

Json::Value TimeEntry::toJson(TimeJSON::Dates dates) const {
    Json::Value out = {{"id", id}, {"projectId", projectId}, {"start", TimeJSON::date(start, dates)}, {"note", note}};
    if (end) out["end"] = TimeJSON::date(*end, dates);
    if (activity) out["activity"] = activity->toJson();
    Json::put(out, "log", log);
    // `stamp`, not `date`, so a store file keeps the milliseconds of an update time that has them.
    if (updatedAt) out["updatedAt"] = TimeJSON::stamp(*updatedAt, dates);
    // Leaving out the default keeps the read default and the written form in step on a round trip.
    if (kind != EntryKind::person) out["kind"] = rawValue(kind);
    return out;
}
