/*
 * Provides the display labels for the three status words and the JSON codecs for group and log
 * records. Most decoders are strict positional aggregate initialisations over `required`,
 * `optional` and `valueOr`. `RunGroup::fromJson` differs: it reads `kind` and `epic` through
 * `dropFailure`, so a failure there leaves the defaults, and it sorts the members by position.
 * Each `toJson` writes the keys its `fromJson` reads.
 */
#include "PennoakCore/Runs/RunGroup.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

#include <algorithm>
#include <exception>

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;
using Json::valueOr;

namespace {

// `read()`'s value, or nothing when it fails for any reason: the group's kind and epic are
// decoration that must never cost the person the whole run.
template <class T, class Read>
std::optional<T> dropFailure(Read read) {
    // Only `std::exception` and its subclasses are caught; anything else thrown still propagates.
    try {
        return read();
    } catch (const std::exception&) { return std::nullopt; }
}

}

// `unknown`, and any value outside the listed enumerators, leaves the switch and gets "Unknown".
std::string label(MemberStatus status) {
    switch (status) {
    case MemberStatus::pending: return "Not built yet";
    case MemberStatus::built: return "Built";
    case MemberStatus::needsPerson: return "Needs a person";
    case MemberStatus::skipped: return "Skipped";
    case MemberStatus::unknown: break;
    }
    return "Unknown";
}

std::string label(LogProgressState state) {
    switch (state) {
    case LogProgressState::pending: return "Up next";
    case LogProgressState::active: return "Working";
    case LogProgressState::done: return "Done";
    case LogProgressState::needsPerson: return "Needs a person";
    case LogProgressState::skipped: return "Skipped";
    case LogProgressState::unknown: break;
    }
    return "Unknown";
}

// Here an unknown relation reads "Linked", not "Unknown".
std::string label(LinkRelation relation) {
    switch (relation) {
    case LinkRelation::blockedBy: return "Blocked by";
    case LinkRelation::blocks: return "Waiting on it";
    case LinkRelation::related: return "Related";
    case LinkRelation::epicSibling: return "Same epic";
    case LinkRelation::unknown: break;
    }
    return "Linked";
}

RunGroup::Epic RunGroup::Epic::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "ref"), required<std::int64_t>(v, "number"), required<std::string>(v, "title"),
            required<Url>(v, "url")};
}

Json::Value RunGroup::Epic::toJson() const {
    Json::Value out = {{"ref", ref}, {"number", number}, {"title", title}};
    put(out, "url", url);
    return out;
}

RunGroup::Member RunGroup::Member::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "ref"),       required<std::int64_t>(v, "number"),
            required<std::string>(v, "title"),     required<Url>(v, "url"),
            required<std::int64_t>(v, "position"), required<MemberStatus>(v, "status"),
            optional<std::string>(v, "reason"),    optional<CriteriaCounts>(v, "criteria")};
}

Json::Value RunGroup::Member::toJson() const {
    Json::Value out = {{"ref", ref}, {"number", number}, {"title", title}, {"position", position}};
    put(out, "url", url);
    put(out, "status", status);
    put(out, "reason", reason);
    put(out, "criteria", criteria);
    return out;
}

RunGroup RunGroup::fromJson(const Json::Value& v) {
    // A non-object fails outright, before any leniency applies, so a null or array group is an
    // error rather than an empty group.
    if (!v.is_object()) Json::typeMismatch(v, "an object");
    RunGroup group;
    // The optional is nested. An empty outer optional means the read threw, and `kind` keeps its
    // default "set". An empty inner one means the read gave no value, and it becomes "set". For
    // example, `"kind": 5` throws and keeps "set".
    if (auto kind = dropFailure<std::optional<std::string>>([&] { return optional<std::string>(v, "kind"); }))
        group.kind = kind->value_or("set");
    // An epic that fails to decode leaves `epic` empty, and the rest of the group still loads.
    if (auto epic = dropFailure<std::optional<Epic>>([&] { return optional<Epic>(v, "epic"); })) group.epic = *epic;
    // Members are strict: one bad member fails the whole group, and so the detail that holds it.
    group.items = valueOr<std::vector<Member>>(v, "items", {});
    // The stable sort keeps the service's order on ties. For example, A@2, B@1, C@2 becomes B, A,
    // C.
    std::stable_sort(group.items.begin(), group.items.end(),
                     [](const Member& a, const Member& b) { return a.position < b.position; });
    return group;
}

Json::Value RunGroup::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "kind", kind);
    put(out, "epic", epic);
    put(out, "items", items);
    return out;
}

PackageLog PackageLog::fromJson(const Json::Value& v) {
    // The state is read from the key `state`, not `status`, yet it uses the same words as
    // `Member::status`.
    return {required<std::string>(v, "ref"), required<MemberStatus>(v, "state"), optional<std::string>(v, "summary"),
            optional<std::string>(v, "reason"), optional<std::vector<std::string>>(v, "commits")};
}

Json::Value PackageLog::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "ref", ref);
    put(out, "state", state);
    put(out, "summary", summary);
    put(out, "reason", reason);
    put(out, "commits", commits);
    return out;
}

LogVerdict LogVerdict::fromJson(const Json::Value& v) {
    // A missing `requiredChanges` gives an empty list, but a bad entry in a present list still
    // fails.
    return {required<std::string>(v, "ref"), required<Verdict>(v, "verdict"),
            valueOr<std::vector<std::string>>(v, "requiredChanges", {})};
}

Json::Value LogVerdict::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "ref", ref);
    put(out, "verdict", verdict);
    put(out, "requiredChanges", requiredChanges);
    return out;
}

LogProgress LogProgress::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "ref"), required<std::string>(v, "title"), required<LogProgressState>(v, "state"),
            optional<Date>(v, "at")};
}

Json::Value LogProgress::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "ref", ref);
    put(out, "title", title);
    put(out, "state", state);
    put(out, "at", at);
    return out;
}

LinkedLog LinkedLog::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "ref"),        required<std::int64_t>(v, "number"),
            required<std::string>(v, "title"),      required<LinkRelation>(v, "relation"),
            required<std::string>(v, "of"),         required<std::string>(v, "status"),
            optional<std::string>(v, "activeRunId")};
}

Json::Value LinkedLog::toJson() const {
    Json::Value out = {{"ref", ref}, {"number", number}, {"title", title}, {"of", of}, {"status", status}};
    put(out, "relation", relation);
    put(out, "activeRunId", activeRunId);
    return out;
}

LinkedPreview LinkedPreview::fromJson(const Json::Value& v) {
    // `linked` is required here, whereas in `GroupEscalation` it defaults to empty.
    return {required<std::string>(v, "ref"), required<std::vector<LinkedLog>>(v, "linked"),
            optional<std::string>(v, "hint")};
}

Json::Value LinkedPreview::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "ref", ref);
    put(out, "linked", linked);
    put(out, "hint", hint);
    return out;
}

GroupSkip GroupSkip::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "ref"), required<std::string>(v, "reason"),
            optional<std::string>(v, "activeRunId")};
}

Json::Value GroupSkip::toJson() const {
    Json::Value out = {{"ref", ref}, {"reason", reason}};
    put(out, "activeRunId", activeRunId);
    return out;
}

GroupEscalation GroupEscalation::fromJson(const Json::Value& v) {
    // `runId`, `status` and `logs` are required. `skipped` and `linked` default to empty, and
    // `hint` may be absent.
    return {required<std::string>(v, "runId"),
            required<RunStatus>(v, "status"),
            required<std::vector<std::string>>(v, "logs"),
            valueOr<std::vector<GroupSkip>>(v, "skipped", {}),
            valueOr<std::vector<LinkedLog>>(v, "linked", {}),
            optional<std::string>(v, "hint")};
}

Json::Value GroupEscalation::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "runId", runId);
    put(out, "status", status);
    put(out, "logs", logs);
    put(out, "skipped", skipped);
    put(out, "linked", linked);
    put(out, "hint", hint);
    return out;
}

}
