#include "PennoakCore/Models/Item.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"
#include "Platform/Uuid.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

// The unknown case breaks out to the return below, which also covers any value outside the listed
// enumerators.
std::string label(Status status) {
    switch (status) {
    case Status::backlog: return "Backlog";
    case Status::inProgress: return "In progress";
    case Status::stuck: return "Stuck";
    case Status::done: return "Done";
    case Status::unknown: break;
    }
    return "Unknown";
}

// Takes the wire word and shifts its first letter from lower to upper case by arithmetic, so
// "urgent" gives "Urgent". The shift holds only for a first letter from 'a' to 'z', which every
// word in the Priority table has.
std::string label(Priority priority) {
    std::string word(rawValue(priority));
    word[0] = char(word[0] - 'a' + 'A');
    return word;
}

// The braces fill the fields in declaration order, so the arguments must follow the order of the
// struct's members. Six keys are required; only accent may be missing.
ProjectRef ProjectRef::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"),    required<std::string>(v, "slug"),    required<std::string>(v, "name"),
            required<std::string>(v, "orgId"), required<std::string>(v, "orgName"), required<bool>(v, "personal"),
            optional<std::string>(v, "accent")};
}

// Writes each field under the key fromJson reads it from; when a field is added, keep both lists
// of keys in step.
Json::Value ProjectRef::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "slug", slug);
    put(out, "name", name);
    put(out, "orgId", orgId);
    put(out, "orgName", orgName);
    put(out, "personal", personal);
    put(out, "accent", accent);
    return out;
}

Person Person::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "name")};
}

Json::Value Person::toJson() const { return {{"id", id}, {"name", name}}; }

// The in-progress count travels as "in_progress". total is taken as sent, not summed from the four
// counts, so fractionDone uses the service's total: done 3 with total 4 gives 0.75.
EpicProgress EpicProgress::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "backlog"), required<std::int64_t>(v, "in_progress"),
            required<std::int64_t>(v, "done"), required<std::int64_t>(v, "stuck"), required<std::int64_t>(v, "total")};
}

Json::Value EpicProgress::toJson() const {
    return {{"backlog", backlog}, {"in_progress", inProgress}, {"done", done}, {"stuck", stuck}, {"total", total}};
}

Related Related::fromJson(const Json::Value& v) {
    return {required<std::int64_t>(v, "number"), required<std::string>(v, "ref"), required<std::string>(v, "title"),
            required<Status>(v, "status")};
}

Json::Value Related::toJson() const {
    return {{"number", number}, {"ref", ref}, {"title", title}, {"status", Json::encode(status)}};
}

Activity Activity::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "type"), required<std::string>(v, "actor"),
            required<std::string>(v, "message"), required<Date>(v, "createdAt")};
}

Json::Value Activity::toJson() const {
    return {{"id", id}, {"type", type}, {"actor", actor}, {"message", message}, {"createdAt", Json::encode(createdAt)}};
}

Document Document::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"), required<std::string>(v, "filename"), required<std::string>(v, "author"),
            required<std::int64_t>(v, "size"), required<Date>(v, "createdAt")};
}

Json::Value Document::toJson() const {
    return {
        {"id", id}, {"filename", filename}, {"author", author}, {"size", size}, {"createdAt", Json::encode(createdAt)}};
}

// rfind takes the last dash, so a prefix that itself holds a dash keeps it: "ab-cd-12" with 7
// gives "ab-cd-7". A ref without a dash, such as the empty ref of a pending item, gives "#7".
std::string Item::refOnThisBoard(std::int64_t n) const {
    size_t dash = ref.rfind('-');
    if (dash == std::string::npos) return "#" + std::to_string(n);
    return ref.substr(0, dash) + "-" + std::to_string(n);
}

// The epic number is formatted with this item's own prefix, so the epic is taken to be on the same
// board.
std::optional<std::string> Item::epicRef() const {
    if (!epic) return std::nullopt;
    return refOnThisBoard(*epic);
}

// Fields not set here keep their defaults: empty ref, labels and assignees, and no doneAt, dueOn
// or progress. createdAt and updatedAt both take the caller's `now`.
Item Item::pending(std::string title, Status status, ProjectRef project, double sortOrder,
                   std::optional<std::string> createdBy, Url url, std::optional<std::int64_t> epic, Date now) {
    Item item;
    // The prefix marks the item as a placeholder, and the fresh UUID keeps two placeholders filed
    // at once apart.
    item.id = std::string(pendingPrefix) + Uuid::make();
    item.number = 0;
    item.title = std::move(title);
    item.status = status;
    item.priority = Priority::medium;
    item.kind = "log";
    item.project = std::move(project);
    item.sortOrder = sortOrder;
    item.createdAt = now;
    item.updatedAt = now;
    item.url = std::move(url);
    item.epic = epic;
    item.createdBy = std::move(createdBy);
    return item;
}

// Labels, assignees and project are required even when empty, so a missing list fails the whole
// item. Only doneAt, dueOn, epic, progress and createdBy may be missing or null.
Item Item::fromJson(const Json::Value& v) {
    Item item;
    item.id = required<std::string>(v, "id");
    item.ref = required<std::string>(v, "ref");
    item.number = required<std::int64_t>(v, "number");
    item.title = required<std::string>(v, "title");
    item.status = required<Status>(v, "status");
    item.priority = required<Priority>(v, "priority");
    item.kind = required<std::string>(v, "kind");
    item.labels = required<std::vector<std::string>>(v, "labels");
    item.assignees = required<std::vector<Person>>(v, "assignees");
    item.project = required<ProjectRef>(v, "project");
    item.sortOrder = required<double>(v, "sortOrder");
    item.createdAt = required<Date>(v, "createdAt");
    item.updatedAt = required<Date>(v, "updatedAt");
    item.doneAt = optional<Date>(v, "doneAt");
    item.url = required<Url>(v, "url");
    item.dueOn = optional<std::string>(v, "dueOn");
    item.epic = optional<std::int64_t>(v, "epic");
    item.progress = optional<EpicProgress>(v, "progress");
    item.createdBy = optional<std::string>(v, "createdBy");
    return item;
}

// ItemDetail::toJson starts from this object and adds its own keys, so the detail's key names must
// not reuse any of these.
Json::Value Item::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "ref", ref);
    put(out, "number", number);
    put(out, "title", title);
    put(out, "status", status);
    put(out, "priority", priority);
    put(out, "kind", kind);
    put(out, "labels", labels);
    put(out, "assignees", assignees);
    put(out, "project", project);
    put(out, "sortOrder", sortOrder);
    put(out, "createdAt", createdAt);
    put(out, "updatedAt", updatedAt);
    put(out, "doneAt", doneAt);
    put(out, "url", url);
    put(out, "dueOn", dueOn);
    put(out, "epic", epic);
    put(out, "progress", progress);
    put(out, "createdBy", createdBy);
    return out;
}

}
