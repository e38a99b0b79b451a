/*
 * Reads and writes the review package and each of its parts as JSON, with one fromJson and toJson
 * pair per record. Package::fromJson reads the nested records and lists by type through required
 * and optional, so a failure deep in a criterion or file surfaces from the top call. Each toJson
 * puts its members back under the same keys its fromJson reads. Decoded values are passed
 * positionally, so each initializer list follows the member order declared in the header.
 */
#include "PennoakCore/Runs/Package.h"

#include "Platform/Json.h"
#include "Platform/Lenient.h"

namespace Pennoak {

using Json::optional;
using Json::put;
using Json::required;

Package::Shot Package::Shot::fromJson(const Json::Value& v) {
    // Only the artifact id is required: a missing caption stays nullopt, while a missing artifact
    // fails the shot.
    return {required<std::string>(v, "artifact"), optional<std::string>(v, "caption")};
}

Json::Value Package::Shot::toJson() const {
    Json::Value out = {{"artifact", artifact}};
    put(out, "caption", caption);
    return out;
}

Package::Criterion Package::Criterion::fromJson(const Json::Value& v) {
    // Braced values bind by position, so this order must match Criterion's members: id, text,
    // state, evidence, screenshots, log. Swapping two of the string fields would still compile and
    // would mislabel them.
    return {required<std::string>(v, "id"),
            required<std::string>(v, "text"),
            required<CriterionState>(v, "state"),
            optional<std::string>(v, "evidence"),
            optional<std::vector<Shot>>(v, "screenshots"),
            optional<std::string>(v, "log")};
}

Json::Value Package::Criterion::toJson() const {
    Json::Value out = {{"id", id}, {"text", text}};
    put(out, "state", state);
    put(out, "evidence", evidence);
    put(out, "screenshots", screenshots);
    put(out, "log", log);
    return out;
}

Package::Video Package::Video::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "artifact"), required<std::string>(v, "title"),
            optional<std::string>(v, "caption")};
}

Json::Value Package::Video::toJson() const {
    Json::Value out = {{"artifact", artifact}, {"title", title}};
    put(out, "caption", caption);
    return out;
}

Package::Gate Package::Gate::fromJson(const Json::Value& v) {
    // Only the state word reads leniently; a missing name still fails the gate and the list
    // holding it.
    return {required<std::string>(v, "name"), required<GateState>(v, "state"), optional<std::string>(v, "detail")};
}

Json::Value Package::Gate::toJson() const {
    Json::Value out = {{"name", name}};
    put(out, "state", state);
    put(out, "detail", detail);
    return out;
}

Package::Check Package::Check::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "name"), required<CheckState>(v, "state"), optional<Url>(v, "url")};
}

Json::Value Package::Check::toJson() const {
    Json::Value out = {{"name", name}};
    put(out, "state", state);
    put(out, "url", url);
    return out;
}

Package::CI Package::CI::fromJson(const Json::Value& v) {
    return {required<CIState>(v, "state"), optional<Url>(v, "url"), optional<std::vector<Check>>(v, "checks")};
}

Json::Value Package::CI::toJson() const {
    // Starts from an empty object rather than a braced list because every key here goes through
    // put, including the required state.
    Json::Value out = Json::Value::object();
    put(out, "state", state);
    put(out, "url", url);
    put(out, "checks", checks);
    return out;
}

Package::File Package::File::fromJson(const Json::Value& v) {
    // The additions and deletions counts are required integers, so a count sent as a string fails
    // the file and, with it, the changes.
    return {required<std::string>(v, "path"), required<std::int64_t>(v, "additions"),
            required<std::int64_t>(v, "deletions"), optional<std::string>(v, "repo")};
}

Json::Value Package::File::toJson() const {
    Json::Value out = {{"path", path}, {"additions", additions}, {"deletions", deletions}};
    put(out, "repo", repo);
    return out;
}

Package::RepoDiff Package::RepoDiff::fromJson(const Json::Value& v) {
    return {required<std::string>(v, "repo"), required<std::string>(v, "diff")};
}

Json::Value Package::RepoDiff::toJson() const { return {{"repo", repo}, {"diff", diff}}; }

Package::Changes Package::Changes::fromJson(const Json::Value& v) {
    // The files list is required even when empty. The whole-change diff and the per-repository
    // diffs are both optional and are read independently, so both may be present.
    return {required<std::vector<File>>(v, "files"), optional<std::string>(v, "diff"),
            optional<std::vector<RepoDiff>>(v, "diffs")};
}

Json::Value Package::Changes::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "files", files);
    put(out, "diff", diff);
    put(out, "diffs", diffs);
    return out;
}

Package Package::fromJson(const Json::Value& v) {
    // The version is read as any integer and is not compared to a known value here. Criteria,
    // videos and gates are required lists, so an absent key fails the package even when there is
    // nothing to list, while mergeOrder and logs keep absent apart from empty.
    return {required<std::int64_t>(v, "version"),
            required<std::string>(v, "summary"),
            required<std::vector<Criterion>>(v, "criteria"),
            required<std::vector<Video>>(v, "videos"),
            required<std::vector<Gate>>(v, "gates"),
            required<CI>(v, "ci"),
            required<Changes>(v, "changes"),
            optional<std::vector<std::string>>(v, "mergeOrder"),
            optional<std::string>(v, "mergeNote"),
            optional<std::vector<PackageLog>>(v, "logs")};
}

Json::Value Package::toJson() const {
    Json::Value out = Json::Value::object();
    put(out, "version", version);
    put(out, "summary", summary);
    put(out, "criteria", criteria);
    put(out, "videos", videos);
    put(out, "gates", gates);
    put(out, "ci", ci);
    put(out, "changes", changes);
    put(out, "mergeOrder", mergeOrder);
    put(out, "mergeNote", mergeNote);
    put(out, "logs", logs);
    return out;
}

}
