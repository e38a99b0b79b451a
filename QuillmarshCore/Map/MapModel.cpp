/*
 * Decodes the parsed JSON of a map's files into the model types and writes them back. `Reader`
 * wraps one object together with the path that leads to it, and every typed read throws a
 * `MapDecodeError` at the first fault, with the key or array position appended, so messages can
 * name spots like `uses[1].to`. The element decoders (`band`, `feature`, `edge`, `risk`, `step`,
 * `text`) are handed to `Reader::array`, which appends each element's position to the path. Each
 * `toMapJSON` always writes the required keys, writes optional keys only when set and writes flags
 * only when true, and each hash combines the fields that `==` compares.
 */
#include "QuillmarshCore/Map/MapModel.h"

#include "Platform/Hashing.h"

#include <algorithm>
#include <utility>

namespace {

using Path = std::vector<MapDecodeError::PathKey>;
using Kind = MapDecodeError::Kind;

// A null value reads as "wrong type" just like a real type mismatch; only `dataCorrupted` carries
// the detail. For example, path ["uses", 1, "to"] gives `missing "uses[1].to"` for a missing key
// and `uses[1].to: wrong type` for a number there; with an empty path only the detail remains.
std::string describe(Kind kind, const Path& path, const std::string& detail) {
    auto text = MapDecodeError::pathText(path);
    switch (kind) {
    case Kind::keyNotFound: return "missing \"" + text + "\"";
    case Kind::valueNotFound:
    case Kind::typeMismatch: return text + ": wrong type";
    case Kind::dataCorrupted: break;
    }
    return text.empty() ? detail : text + ": " + detail;
}

// Takes the path by value, so the reader's own path is never changed by building a longer one.
Path appended(Path path, MapDecodeError::PathKey key) {
    path.push_back(std::move(key));
    return path;
}

// One object being decoded, with the path that leads to it. Each read names the key; the first
// failure throws.
class Reader {
public:
    // The error for a null or non-object value carries the reader's own path, not one with a key
    // appended.
    Reader(const MapJSON& value, Path path) : path_(std::move(path)) {
        if (value.isNull()) throw MapDecodeError(Kind::valueNotFound, path_, {});
        object_ = value.objectValue();
        if (!object_) throw MapDecodeError(Kind::typeMismatch, path_, {});
    }

    const Path& path() const { return path_; }

    // The present, non-null value under `key`.
    const MapJSON& required(const std::string& key) const {
        const MapJSON* value = find(key);
        if (!value) throw MapDecodeError(Kind::keyNotFound, appended(path_, key), {});
        if (value->isNull()) throw MapDecodeError(Kind::valueNotFound, appended(path_, key), {});
        return *value;
    }
    // A null counts as absent here, so `"note": null` decodes the same as no `note` key at all.
    const MapJSON* optional(const std::string& key) const {
        const MapJSON* value = find(key);
        return value && !value->isNull() ? value : nullptr;
    }

    std::string text(const std::string& key) const { return textOf(required(key), appended(path_, key)); }
    double number(const std::string& key) const { return numberOf(required(key), appended(path_, key)); }

    std::optional<std::string> optionalText(const std::string& key) const {
        const MapJSON* value = optional(key);
        if (!value) return std::nullopt;
        return textOf(*value, appended(path_, key));
    }
    // Absent or null reads as false; any other non-boolean, such as the string "true", throws
    // `typeMismatch`.
    bool flag(const std::string& key) const {
        const MapJSON* value = optional(key);
        if (!value) return false;
        auto flag = value->boolValue();
        if (!flag) throw MapDecodeError(Kind::typeMismatch, appended(path_, key), {});
        return *flag;
    }
    // A key that must be there but may be null.
    std::optional<std::string> nullableText(const std::string& key) const {
        const MapJSON* value = find(key);
        if (!value) throw MapDecodeError(Kind::keyNotFound, appended(path_, key), {});
        if (value->isNull()) return std::nullopt;
        return textOf(*value, appended(path_, key));
    }
    // Required text that must be one of the enum's words.
    template <class E>
    E oneOf(const std::string& key) const {
        auto word = text(key);
        if (auto value = fromRawValue<E>(word)) return *value;
        throw MapDecodeError(Kind::dataCorrupted, appended(path_, key), "\"" + word + "\" is not a known " + key);
    }
    template <class T, class Element>
    std::vector<T> array(const MapJSON& value, const std::string& key, Element element) const {
        auto at = appended(path_, key);
        const auto* elements = value.arrayValue();
        if (!elements) throw MapDecodeError(Kind::typeMismatch, at, {});
        std::vector<T> result;
        result.reserve(elements->size());
        for (std::size_t i = 0; i < elements->size(); ++i) result.push_back(element((*elements)[i], appended(at, i)));
        return result;
    }
    template <class T, class Element>
    std::vector<T> requiredArray(const std::string& key, Element element) const {
        return array<T>(required(key), key, element);
    }

    // Shared by the keyed reads and by `text`, which decodes string arrays; a null array element
    // therefore fails as `valueNotFound`.
    static std::string textOf(const MapJSON& value, const Path& at) {
        if (value.isNull()) throw MapDecodeError(Kind::valueNotFound, at, {});
        if (auto text = value.stringValue()) return *text;
        throw MapDecodeError(Kind::typeMismatch, at, {});
    }
    // There is no null check here, so a null reaching this point reports as `typeMismatch`;
    // `number` only passes it values that `required` has already found non-null.
    static double numberOf(const MapJSON& value, const Path& at) {
        if (auto number = value.numberValue()) return *number;
        throw MapDecodeError(Kind::typeMismatch, at, {});
    }

private:
    const MapJSON* find(const std::string& key) const {
        auto found = object_->find(key);
        return found == object_->end() ? nullptr : &found->second;
    }

    // Set by the constructor, which throws instead of returning while this is still null.
    const MapJSON::Object* object_ = nullptr;
    Path path_;
};

// A band or a feature: both are an id and a title.
template <class T>
T idAndTitle(const MapJSON& value, const Path& path) {
    Reader r(value, path);
    T named;
    named.id = r.text("id");
    named.title = r.text("title");
    return named;
}
// Plain function values of the template, so they can be passed as the element decoder to
// `Reader::array`.
constexpr auto band = idAndTitle<MapBand>;
constexpr auto feature = idAndTitle<MapFeature>;

// Keys are read in this order, and the first fault is the one reported.
MapEdge edge(const MapJSON& value, const Path& path) {
    Reader r(value, path);
    MapEdge edge;
    edge.to = r.text("to");
    edge.how = r.oneOf<MapEdgeHow>("how");
    edge.at = r.optionalText("at");
    edge.contract = r.flag("contract");
    edge.note = r.optionalText("note");
    return edge;
}

MapRisk risk(const MapJSON& value, const Path& path) {
    Reader r(value, path);
    MapRisk risk;
    risk.id = r.optionalText("id");
    risk.level = r.oneOf<MapRiskLevel>("level");
    risk.note = r.text("note");
    return risk;
}

MapFlowStep step(const MapJSON& value, const Path& path) {
    Reader r(value, path);
    MapFlowStep step;
    step.meanwhile = r.flag("meanwhile");
    step.from = r.nullableText("from");
    step.to = r.text("to");
    step.label = r.text("label");
    step.carries = r.optionalText("carries");
    return step;
}

// Lets string arrays such as `paths` and `ignore` use the same element-decoder shape as the object
// decoders.
std::string text(const MapJSON& value, const Path& path) { return Reader::textOf(value, path); }

MapJSON::Array texts(const std::vector<std::string>& values) { return MapJSON::Array(values.begin(), values.end()); }

template <class T>
MapJSON::Array written(const std::vector<T>& values) {
    MapJSON::Array array;
    for (const auto& value : values) array.push_back(value.toMapJSON());
    return array;
}

// Leaves the key out when the value is absent, so decoding the output gives back an absent value.
void putOptional(MapJSON::Object& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

MapJSON orNull(const std::optional<std::string>& value) { return value ? MapJSON(*value) : MapJSON(); }

}

MapDecodeError::MapDecodeError(Kind kind, std::vector<PathKey> path, std::string detail)
    : std::runtime_error(describe(kind, path, detail)), kind(kind), path(std::move(path)), detail(std::move(detail)) {}

// A key gets a dot before it only when text precedes it; a position never does. For example,
// ["uses", 1, "to"] gives `uses[1].to`, and [2, "id"] gives `[2].id`.
std::string MapDecodeError::pathText(const std::vector<PathKey>& path) {
    std::string text;
    for (const auto& key : path) {
        if (const auto* name = std::get_if<std::string>(&key)) {
            if (!text.empty()) text += '.';
            text += *name;
        } else {
            text += "[" + std::to_string(std::get<std::size_t>(key)) + "]";
        }
    }
    return text;
}

// Any unrecognised word becomes `module`; `MapNode` keeps the written word in `rawKind` so it is
// not lost.
MapNodeKind mapNodeKind(std::string_view raw) { return fromRawValue<MapNodeKind>(raw).value_or(MapNodeKind::module); }

bool isLibraryOrService(MapNodeKind kind) { return kind == MapNodeKind::library || kind == MapNodeKind::service; }

bool movesData(MapEdgeHow how) {
    return how == MapEdgeHow::reads || how == MapEdgeHow::writes || how == MapEdgeHow::readsWrites;
}

// Relies on the enum's declaration order info < watch < high; for [watch, high, info] the result
// is high.
std::optional<MapRiskLevel> highest(const std::vector<MapRiskLevel>& levels) {
    if (levels.empty()) return std::nullopt;
    return *std::max_element(levels.begin(), levels.end());
}

MapBand MapBand::fromMapJSON(const MapJSON& value) { return band(value, {}); }
MapJSON MapBand::toMapJSON() const { return MapJSON::Object{{"id", id}, {"title", title}}; }

MapFeature MapFeature::fromMapJSON(const MapJSON& value) { return feature(value, {}); }
MapJSON MapFeature::toMapJSON() const { return MapJSON::Object{{"id", id}, {"title", title}}; }

// Any version other than 1, such as 2 or 1.5, throws `dataCorrupted` at the path `version`,
// reading `version: version 2 is not supported`; the stored `version` keeps its default of 1.
MapManifest MapManifest::fromMapJSON(const MapJSON& value) {
    Reader r(value, {});
    MapManifest manifest;
    double version = r.number("version");
    if (version != 1)
        throw MapDecodeError(Kind::dataCorrupted, {std::string("version")},
                             "version " + MapJSON::numberText(version) + " is not supported");
    manifest.title = r.text("title");
    manifest.repo = r.optionalText("repo");
    manifest.bands = r.requiredArray<MapBand>("bands", band);
    // Absent or null `features` leaves the optional empty, while `[]` gives an empty list, so the
    // two stay distinct.
    if (const auto* features = r.optional("features")) manifest.features = r.array<MapFeature>(*features, "features", feature);
    manifest.ignore = r.requiredArray<std::string>("ignore", text);
    return manifest;
}

// The version is always written as 1. `features` is written only when set, so an empty list comes
// back as `[]` and an absent one stays absent.
MapJSON MapManifest::toMapJSON() const {
    MapJSON::Object object{{"version", 1}, {"title", title}, {"bands", written(bands)}, {"ignore", texts(ignore)}};
    putOptional(object, "repo", repo);
    if (features) object["features"] = written(*features);
    return object;
}

MapEdge MapEdge::fromMapJSON(const MapJSON& value) { return edge(value, {}); }

// `contract` is written only when true, which is consistent with `flag` reading an absent key as
// false.
MapJSON MapEdge::toMapJSON() const {
    MapJSON::Object object{{"to", to}, {"how", std::string(rawValue(how))}};
    putOptional(object, "at", at);
    if (contract) object["contract"] = true;
    putOptional(object, "note", note);
    return object;
}

MapRisk MapRisk::fromMapJSON(const MapJSON& value) { return risk(value, {}); }

MapJSON MapRisk::toMapJSON() const {
    MapJSON::Object object{{"level", std::string(rawValue(level))}, {"note", note}};
    putOptional(object, "id", id);
    return object;
}

// The written word wins, so a node read with kind "widget" writes "widget" back even though `kind`
// is `module`. A node built in code with an empty `rawKind` writes the word for `kind`.
std::string MapNode::kindWord() const { return rawKind.empty() ? std::string(rawValue(kind)) : rawKind; }

// True for a written word such as "widget"; false when `rawKind` is empty, because `kindWord` then
// falls back to a known word.
bool MapNode::hasUnknownKind() const { return !fromRawValue<MapNodeKind>(kindWord()); }

// `parent` must be present but may be null (a top-level node); `order` takes any number the JSON
// holds.
MapNode MapNode::fromMapJSON(const MapJSON& value) {
    Reader r(value, {});
    MapNode node;
    node.id = r.text("id");
    node.title = r.text("title");
    node.rawKind = r.text("kind");
    node.kind = mapNodeKind(node.rawKind);
    node.band = r.text("band");
    node.parent = r.nullableText("parent");
    node.feature = r.optionalText("feature");
    node.contract = r.flag("contract");
    node.shared = r.flag("shared");
    node.repo = r.optionalText("repo");
    node.order = r.number("order");
    node.summary = r.text("summary");
    node.description = r.text("description");
    node.paths = r.requiredArray<std::string>("paths", text);
    node.uses = r.requiredArray<MapEdge>("uses", edge);
    node.risks = r.requiredArray<MapRisk>("risks", risk);
    return node;
}

// `parent` is always written, as null for a top-level node, because decoding requires the key.
MapJSON MapNode::toMapJSON() const {
    MapJSON::Object object{{"id", id},
                           {"title", title},
                           {"kind", kindWord()},
                           {"band", band},
                           {"parent", orNull(parent)},
                           {"order", order},
                           {"summary", summary},
                           {"description", description},
                           {"paths", texts(paths)},
                           {"uses", written(uses)},
                           {"risks", written(risks)}};
    putOptional(object, "feature", feature);
    if (contract) object["contract"] = true;
    if (shared) object["shared"] = true;
    putOptional(object, "repo", repo);
    return object;
}

MapFlowStep MapFlowStep::fromMapJSON(const MapJSON& value) { return step(value, {}); }

// `from` is always written, as null when absent, to match `nullableText` on decoding.
MapJSON MapFlowStep::toMapJSON() const {
    MapJSON::Object object{{"from", orNull(from)}, {"to", to}, {"label", label}};
    if (meanwhile) object["meanwhile"] = true;
    putOptional(object, "carries", carries);
    return object;
}

MapFlow MapFlow::fromMapJSON(const MapJSON& value) {
    Reader r(value, {});
    MapFlow flow;
    flow.id = r.text("id");
    flow.title = r.text("title");
    flow.actor = r.text("actor");
    flow.steps = r.requiredArray<MapFlowStep>("steps", step);
    return flow;
}

MapJSON MapFlow::toMapJSON() const {
    return MapJSON::Object{{"id", id}, {"title", title}, {"actor", actor}, {"steps", written(steps)}};
}

std::size_t std::hash<MapBand>::operator()(const MapBand& band) const noexcept {
    return Hashing::combine(band.id, band.title);
}

std::size_t std::hash<MapFeature>::operator()(const MapFeature& feature) const noexcept {
    return Hashing::combine(feature.id, feature.title);
}

std::size_t std::hash<MapManifest>::operator()(const MapManifest& manifest) const noexcept {
    return Hashing::combine(manifest.version, manifest.title, manifest.repo, manifest.bands, manifest.features,
                            manifest.ignore);
}

std::size_t std::hash<MapEdge>::operator()(const MapEdge& edge) const noexcept {
    return Hashing::combine(edge.to, edge.how, edge.at, edge.contract, edge.note);
}

std::size_t std::hash<MapRisk>::operator()(const MapRisk& risk) const noexcept {
    return Hashing::combine(risk.id, risk.level, risk.note);
}

// Hashes both `kind` and `rawKind`, as `==` compares both, so nodes that differ only in their
// written word hash apart.
std::size_t std::hash<MapNode>::operator()(const MapNode& node) const noexcept {
    return Hashing::combine(node.id, node.title, node.kind, node.rawKind, node.band, node.parent, node.feature,
                            node.contract, node.shared, node.repo, node.order, node.summary, node.description,
                            node.paths, node.uses, node.risks);
}

std::size_t std::hash<MapFlowStep>::operator()(const MapFlowStep& step) const noexcept {
    return Hashing::combine(step.meanwhile, step.from, step.to, step.label, step.carries);
}

std::size_t std::hash<MapFlow>::operator()(const MapFlow& flow) const noexcept {
    return Hashing::combine(flow.id, flow.title, flow.actor, flow.steps);
}
