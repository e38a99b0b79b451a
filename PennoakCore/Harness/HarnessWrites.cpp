/*
 * Reads a stored version and an entry write's answer with the same key-by-key defaults as the read
 * models. Each write body is built from its required keys plus optional ones passed through
 * Json::put.
 */
#include "PennoakCore/Harness/HarnessWrites.h"

#include "PennoakCore/Harness/HarnessJson.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"

namespace Pennoak {

namespace {

using HarnessJson::orNull;
using JsonFields::lenientMember;

}

HarnessVersion HarnessVersion::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v, "a version");
    HarnessVersion h;
    h.version = Json::required<std::int64_t>(v, "version");
    // A version with no readable "change" counts as an edit.
    h.change = lenientMember<std::string>(v, "change").value_or("edit");
    h.title = lenientMember<std::string>(v, "title").value_or("");
    h.stages = lenientMember<std::vector<std::string>>(v, "stages").value_or(std::vector<std::string>{});
    h.tier = lenientMember<std::string>(v, "tier");
    h.core = lenientMember<bool>(v, "core").value_or(false);
    h.status = lenientMember<std::string>(v, "status").value_or("active");
    h.note = lenientMember<std::string>(v, "note");
    h.author = lenientMember<std::string>(v, "author").value_or("");
    h.at = lenientMember<Date>(v, "at");
    h.body = lenientMember<std::string>(v, "body");
    // As with an entry, chars falls back to the body's count, so the body must be read first.
    h.chars = lenientMember<std::int64_t>(v, "chars").value_or(HarnessEntry::charsOf(h.body));
    return h;
}

Json::Value HarnessVersion::toJson() const {
    Json::Value v = {{"version", version},   {"change", change}, {"title", title},   {"stages", stages},
                     {"tier", orNull(tier)}, {"core", core},     {"status", status}, {"note", orNull(note)},
                     {"author", author},     {"chars", chars}};
    // at goes through Json::put and body is written only when present, unlike tier and note.
    Json::put(v, "at", at);
    if (body) v["body"] = *body;
    return v;
}

HarnessEntryWrite HarnessEntryWrite::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v, "an entry write");
    HarnessEntryWrite w;
    // The entry is required: an answer whose entry fails to read fails whole, while a version that
    // fails to read is just absent.
    w.entry = Json::required<HarnessEntry>(v, "entry");
    w.version = lenientMember<HarnessVersion>(v, "version");
    // A missing or unreadable "changed" counts as a change.
    w.changed = lenientMember<bool>(v, "changed").value_or(true);
    return w;
}

Json::Value HarnessNewEntry::toJson() const {
    // These five keys always go out, empty strings and false included; tier and note go only
    // through Json::put.
    Json::Value v = {{"kind", kind}, {"title", title}, {"body", body}, {"stages", stages}, {"core", core}};
    Json::put(v, "tier", tier);
    Json::put(v, "note", note);
    return v;
}

Json::Value HarnessEntryPatch::toJson() const {
    // Every key is optional; with none set, the body is an empty object.
    Json::Value v = Json::Value::object();
    Json::put(v, "title", title);
    Json::put(v, "body", body);
    Json::put(v, "stages", stages);
    Json::put(v, "tier", tier);
    Json::put(v, "core", core);
    Json::put(v, "note", note);
    Json::put(v, "expectedVersion", expectedVersion);
    return v;
}

Json::Value HarnessRetire::toJson() const {
    Json::Value v = Json::Value::object();
    Json::put(v, "note", note);
    Json::put(v, "expectedVersion", expectedVersion);
    return v;
}

Json::Value HarnessNewStage::toJson() const {
    Json::Value v = {{"name", name}, {"attachesTo", attachesTo}};
    Json::put(v, "description", description);
    return v;
}

Json::Value HarnessStagePatch::toJson() const {
    Json::Value v = Json::Value::object();
    Json::put(v, "name", name);
    Json::put(v, "attachesTo", attachesTo);
    Json::put(v, "position", position);
    // A present description is written and wins. Only without one does clearsDescription write
    // null, and with neither the key is left out.
    if (description)
        v["description"] = *description;
    else if (clearsDescription)
        v["description"] = nullptr;
    return v;
}

}
