/*
 * Builds a `LoadedMap` from file texts. Each manifest, node and flow text is parsed and decoded,
 * each failure becomes a problem, and `owned` keys the surviving values by id and settles
 * duplicates. Problems are then sorted by file and message. The query methods read the manifest,
 * with defaults when it is absent, and list nodes by id or in drawing order through `byOrder`.
 */
#include "QuillmarshCore/Map/LoadedMap.h"

#include <algorithm>
#include <utility>

namespace {

using Kind = MapLoadProblem::Kind;

// Decodes one file's text into T, or adds its problem and gives nothing. The map's own parser runs
// first so that text that is not JSON is reported with its reason and byte.
template <class T>
std::optional<T> decode(const std::string& text, const std::string& file, std::vector<MapLoadProblem>& problems) {
    // Text that fails to parse becomes `invalidJSON`. A throw from `fromMapJSON` becomes
    // `invalidShape`, with the exception's own text.
    auto parsed = MapJSON::parse(text);
    if (const auto* error = std::get_if<MapJSON::ParseError>(&parsed)) {
        problems.push_back({Kind::invalidJSON, file, "invalid JSON: " + error->description()});
        return std::nullopt;
    }
    try {
        return T::fromMapJSON(std::get<MapJSON>(parsed));
    } catch (const std::exception& error) {
        problems.push_back({Kind::invalidShape, file, LoadedMap::describe(error)});
        return std::nullopt;
    }
}

// "api.json" gives "api"; any other name is returned unchanged.
std::string stem(const std::string& name) {
    return name.ends_with(".json") ? name.substr(0, name.size() - 5) : name;
}

// The values of one folder's files by id. When several files hold one id, the file named after it
// wins, whatever its place by name; among the others the first by name wins.
template <class T>
std::map<std::string, T> owned(std::vector<MapCheck::File> files, const std::string& folder,
                               std::vector<MapLoadProblem>& problems) {
    // Sorting by name with `jsLess` makes "first by name" well defined for the files that do not
    // own their id.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return jsLess(a.name, b.name); });
    std::vector<std::pair<const MapCheck::File*, T>> decoded;
    for (const auto& file : files)
        if (auto value = decode<T>(file.text, folder + "/" + file.name, problems)) decoded.emplace_back(&file, std::move(*value));
    // Values whose id matches their file's stem move to the front, in name order on each side.
    // Take "a.json" and "b.json", both with id "b": "b.json" claims the id, and "a.json" gets both
    // `idMismatch` and `duplicateID`.
    std::stable_partition(decoded.begin(), decoded.end(), [](const auto& pair) { return pair.second.id == stem(pair.first->name); });
    std::map<std::string, std::string> owners;
    std::map<std::string, T> result;
    for (auto& [file, value] : decoded) {
        auto report = folder + "/" + file->name;
        // A mismatched value is still kept if no one has claimed its id yet.
        if (value.id != stem(file->name))
            problems.push_back({Kind::idMismatch, report,
                                "id \"" + value.id + "\" does not match the file name \"" + file->name + "\""});
        if (auto owner = owners.find(value.id); owner != owners.end()) {
            problems.push_back({Kind::duplicateID, report, "id \"" + value.id + "\" is already used by " + owner->second});
            // The later value is dropped and the first owner stays.
            continue;
        }
        owners.emplace(value.id, report);
        // The id is copied first so that the key is never read from a moved-from value.
        auto id = value.id;
        result.emplace(std::move(id), std::move(value));
    }
    return result;
}

template <class T>
std::vector<T> sortedByID(const std::map<std::string, T>& values) {
    std::vector<T> sorted;
    for (const auto& [id, value] : values) sorted.push_back(value);
    // Re-sorts with `jsLess`, because the map's own ordering by `std::less` can differ from it.
    std::sort(sorted.begin(), sorted.end(), [](const T& a, const T& b) { return jsLess(a.id, b.id); });
    return sorted;
}

std::vector<MapNode> inDrawingOrder(std::vector<MapNode> nodes) {
    std::sort(nodes.begin(), nodes.end(), LoadedMap::byOrder);
    return nodes;
}

}

LoadedMap::LoadedMap(std::optional<MapManifest> manifest, std::map<std::string, MapNode> nodes,
                     std::map<std::string, MapFlow> flows, std::vector<MapLoadProblem> problems)
    : manifest(std::move(manifest)), nodes(std::move(nodes)), flows(std::move(flows)), problems(std::move(problems)) {}

LoadedMap::LoadedMap(const MapCheck::Input& input) {
    // A manifest that cannot be decoded leaves `manifest` empty, with its problem recorded.
    if (input.manifest) manifest = decode<MapManifest>(*input.manifest, "map.json", problems);
    else problems.push_back({Kind::missingManifest, "map.json", "no .pennoak/map/map.json"});
    nodes = owned<MapNode>(input.nodes, "nodes", problems);
    flows = owned<MapFlow>(input.flows, "flows", problems);
    // The stable sort keeps insertion order among problems with the same file and message.
    std::stable_sort(problems.begin(), problems.end(), [](const MapLoadProblem& a, const MapLoadProblem& b) {
        if (a.file != b.file) return jsLess(a.file, b.file);
        return jsLess(a.message, b.message);
    });
}

std::string LoadedMap::describe(const std::exception& error) { return error.what(); }

std::string LoadedMap::title() const { return manifest ? manifest->title : "map"; }

std::optional<std::string> LoadedMap::repo() const { return manifest ? manifest->repo : std::nullopt; }

std::vector<MapBand> LoadedMap::bands() const { return manifest ? manifest->bands : std::vector<MapBand>{}; }

std::vector<MapFeature> LoadedMap::features() const {
    return manifest && manifest->features ? *manifest->features : std::vector<MapFeature>{};
}

std::vector<MapNode> LoadedMap::sortedNodes() const { return sortedByID(nodes); }

std::vector<MapFlow> LoadedMap::sortedFlows() const { return sortedByID(flows); }

// Ties in `order` are broken by id, so the order is total for distinct ids.
bool LoadedMap::byOrder(const MapNode& a, const MapNode& b) {
    if (a.order != b.order) return a.order < b.order;
    return jsLess(a.id, b.id);
}

std::vector<MapNode> LoadedMap::topLevel(const std::string& band) const {
    std::vector<MapNode> found;
    // Scans every node on each call.
    for (const auto& [id, node] : nodes)
        if (!node.parent && node.band == band) found.push_back(node);
    return inDrawingOrder(std::move(found));
}

std::vector<MapNode> LoadedMap::children(const std::string& id) const {
    std::vector<MapNode> found;
    for (const auto& [nodeID, node] : nodes)
        if (node.parent == id && node.id != id) found.push_back(node);
    return inDrawingOrder(std::move(found));
}
