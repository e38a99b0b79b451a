/*
 * Converts findings to and from JSON objects, along with the check's Coverage and Areas counts,
 * field by field with the Platform Json helpers. A finding needs `code` and `message`; each of its
 * other fields is read as optional and written through Json::put. Result::all flattens the
 * findings into one list.
 */
#include "QuillmarshCore/Map/MapFinding.h"

#include "Platform/Json.h"

MapFinding MapFinding::fromJson(const Json::Value& value) {
    // A non-object is handed to Json::typeMismatch with the kind that was expected.
    if (!value.is_object()) Json::typeMismatch(value, "an object");
    MapFinding finding;
    finding.code = Json::required<std::string>(value, "code");
    finding.message = Json::required<std::string>(value, "message");
    finding.file = Json::optional<std::string>(value, "file");
    finding.key = Json::optional<std::string>(value, "key");
    finding.id = Json::optional<std::string>(value, "id");
    finding.node = Json::optional<std::string>(value, "node");
    finding.path = Json::optional<std::string>(value, "path");
    finding.pattern = Json::optional<std::string>(value, "pattern");
    finding.flow = Json::optional<std::string>(value, "flow");
    finding.step = Json::optional<int>(value, "step");
    // `from` is assigned only when the key yields a string; otherwise it keeps its default.
    if (auto from = Json::optional<std::string>(value, "from")) finding.from = from;
    finding.to = Json::optional<std::string>(value, "to");
    finding.band = Json::optional<std::string>(value, "band");
    finding.parent = Json::optional<std::string>(value, "parent");
    finding.feature = Json::optional<std::string>(value, "feature");
    finding.kind = Json::optional<std::string>(value, "kind");
    finding.nodes = Json::optional<std::vector<std::string>>(value, "nodes");
    finding.repo = Json::optional<std::string>(value, "repo");
    finding.maps = Json::optional<std::vector<std::string>>(value, "maps");
    finding.map = Json::optional<std::string>(value, "map");
    return finding;
}

Json::Value MapFinding::toJson() const {
    Json::Value value = Json::Value::object();
    Json::put(value, "code", code);
    Json::put(value, "message", message);
    Json::put(value, "file", file);
    Json::put(value, "key", key);
    Json::put(value, "id", id);
    Json::put(value, "node", node);
    Json::put(value, "path", path);
    Json::put(value, "pattern", pattern);
    Json::put(value, "flow", flow);
    Json::put(value, "step", step);
    // `from` has two layers: an unset outer value writes no key, and a set outer with an empty
    // inner value writes an explicit JSON null.
    if (from) value["from"] = *from ? Json::Value(**from) : Json::Value(nullptr);
    Json::put(value, "to", to);
    Json::put(value, "band", band);
    Json::put(value, "parent", parent);
    Json::put(value, "feature", feature);
    Json::put(value, "kind", kind);
    Json::put(value, "nodes", nodes);
    Json::put(value, "repo", repo);
    Json::put(value, "maps", maps);
    Json::put(value, "map", map);
    return value;
}

namespace MapCheck {

Coverage Coverage::fromJson(const Json::Value& value) {
    if (!value.is_object()) Json::typeMismatch(value, "an object");
    // The braces fill claimed, total and percent in declaration order, so reordering the members
    // would silently swap values.
    return {Json::required<int>(value, "claimed"), Json::required<int>(value, "total"),
            Json::required<double>(value, "percent")};
}

Json::Value Coverage::toJson() const {
    return Json::Value{{"claimed", claimed}, {"total", total}, {"percent", percent}};
}

Areas Areas::fromJson(const Json::Value& value) {
    if (!value.is_object()) Json::typeMismatch(value, "an object");
    // Fills topLevel and missing in declaration order.
    return {Json::required<int>(value, "topLevel"), Json::required<int>(value, "missing")};
}

Json::Value Areas::toJson() const { return Json::Value{{"topLevel", topLevel}, {"missing", missing}}; }

std::vector<MapFinding> Result::all() const {
    // Errors come first, then drift, then info; each keeps its own order and nothing is
    // deduplicated.
    std::vector<MapFinding> findings = errors;
    findings.insert(findings.end(), drift.begin(), drift.end());
    findings.insert(findings.end(), info.begin(), info.end());
    return findings;
}

}
