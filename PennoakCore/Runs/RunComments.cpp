/*
 * Reads and writes a run's comments, send-back rules and stored files as JSON, with one fromJson
 * and toJson pair per record; each toJson puts back the keys its fromJson reads. A thread comment
 * carries an optional Person as its author. A bundled comment holds its author as plain text and
 * its id as optional.
 */
#include "PennoakCore/Runs/RunComments.h"

#include "Platform/Json.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

RunComment RunComment::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "id"),  optional<Person>(v, "author"),  required<std::string>(v, "body"),
            optional<std::string>(v, "ref"), required<Date>(v, "createdAt"), required<bool>(v, "mine")};
}

Json::Value RunComment::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "author", author);
    put(out, "body", body);
    put(out, "ref", ref);
    put(out, "createdAt", createdAt);
    put(out, "mine", mine);
    return out;
}

BundledComment BundledComment::fromJson(const Json::Value& v) {
    return {optional<std::string>(v, "id"), required<std::string>(v, "author"), required<std::string>(v, "body"),
            optional<std::string>(v, "ref")};
}

Json::Value BundledComment::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "id", id);
    put(out, "author", author);
    put(out, "body", body);
    put(out, "ref", ref);
    return out;
}

SendBack SendBack::fromJson(const Json::Value& v) {
    // Unlike in Instructions::Person, decisions and comments are required lists here: a send-back
    // missing either key fails, even when there is nothing to carry.
    return {required<bool>(v, "allowed"),
            optional<std::string>(v, "reason"),
            required<bool>(v, "noteRequired"),
            required<Date>(v, "since"),
            required<std::vector<AnsweredDecision>>(v, "decisions"),
            required<std::vector<BundledComment>>(v, "comments")};
}

Json::Value SendBack::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "allowed", allowed);
    put(out, "reason", reason);
    put(out, "noteRequired", noteRequired);
    put(out, "since", since);
    put(out, "decisions", decisions);
    put(out, "comments", comments);
    return out;
}

Artifact Artifact::fromJson(const Json::Value& v) {
    // The url stays a plain string rather than a Url, so a relative address reads as it is. The
    // size is required, but its value is not checked.
    return {required<std::string>(v, "id"), required<std::string>(v, "filename"),
            required<std::string>(v, "contentType"), required<std::int64_t>(v, "size"),
            required<std::string>(v, "url")};
}

Json::Value Artifact::toJson() const {
    return {{"id", id}, {"filename", filename}, {"contentType", contentType}, {"size", size}, {"url", url}};
}

ArtifactLink ArtifactLink::fromJson(const Json::Value& v) {
    // Both keys are required; expiresAt is kept as read and is not compared to the clock here.
    return {required<Url>(v, "url"), required<Date>(v, "expiresAt")};
}

Json::Value ArtifactLink::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "url", url);
    put(out, "expiresAt", expiresAt);
    return out;
}

}
