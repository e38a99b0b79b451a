#include "QuillmarshCore/Map/MapSystem.h"

#include <set>
#include <tuple>
#include <utility>

namespace {

using NoteKind = MapSystemNote::Kind;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A crossing edge's identity: both ends and how.
using Identity = std::tuple<MapNodeKey, MapNodeKey, MapEdgeHow>;
// The two sides of a precise crossing that a vague landing may name: (from's map, to) and (from, to's map).
using ToSide = std::pair<int, MapNodeKey>;
using FromSide = std::pair<MapNodeKey, int>;

class Stitcher {
public:
    explicit Stitcher(MapSystem& system) : s_(system) {}

    void build() {
        placeNodes();
        rememberRepositories();
        standIn();
        writeEdges();
        // With one map, `standIn` can only find a node's own map, so nothing stands in and the
        // edges are the written uses unchanged.
        if (!s_.isMulti()) {
            s_.edges = s_.writtenEdges;
            return;
        }
        carry();
        absorbWholeRepoLandings();
    }

private:
    void note(NoteKind kind, int map, std::optional<std::string> node, std::string message) {
        s_.notes.push_back({kind, map, std::move(node), std::move(message)});
    }

    void placeNodes() {
        for (std::size_t i = 0; i < s_.maps.size(); ++i)
            for (const auto& [id, node] : s_.maps[i].nodes) {
                MapNodeKey key{int(i), id};
                s_.nodes.emplace(key, MapSystemNode{key, node, std::nullopt, std::nullopt});
            }
    }

    void rememberRepositories() {
        for (std::size_t i = 0; i < s_.maps.size(); ++i) {
            auto repo = s_.maps[i].repo();
            if (!repo) continue;
            auto [first, added] = repositories_.emplace(*repo, int(i));
            if (!added)
                note(NoteKind::duplicateRepo, int(i), std::nullopt,
                     s_.maps[i].title() + " and " + s_.maps[first->second].title() + " are both maps of " + *repo +
                         "; only the first is stitched");
        }
    }

    void standIn() {
        for (auto& [key, placed] : s_.nodes) {
            if (placed.node.kind != MapNodeKind::service || !placed.node.repo) continue;
            auto repository = repositories_.find(*placed.node.repo);
            if (repository == repositories_.end()) {
                // unloadedRepo is set whatever the map count, but the note is raised only with
                // several maps.
                placed.unloadedRepo = placed.node.repo;
                if (s_.isMulti())
                    note(NoteKind::repoNotLoaded, key.map, key.id,
                         quoted(key.id) + " stands for " + *placed.node.repo + ", which is not loaded");
            } else if (repository->second != key.map) {
                placed.standsFor = repository->second;
            }
        }
    }

    void writeEdges() {
        for (const auto& [key, placed] : s_.nodes)
            for (const auto& use : placed.node.uses) {
                MapNodeKey to{key.map, use.to};
                // Targets resolve only within the user's own map; an unknown id is dropped with an
                // unknownTarget note and never becomes an edge.
                if (!s_.nodes.contains(to)) {
                    note(NoteKind::unknownTarget, key.map, key.id,
                         quoted(key.id) + " uses " + quoted(use.to) + ", which does not exist");
                    continue;
                }
                // writtenOn starts as the user node. via and missingAt stay empty and both flags
                // stay false until `carry` runs.
                s_.writtenEdges.push_back({key, to, use.how, use.at, use.contract, use.note, key, std::nullopt, std::nullopt, false, false});
            }
    }

    // Moves one end through the stand-in at it into map `k`: onto the node `at` names there, or
    // onto the repository as a whole.
    void carryEnd(MapSystemEdge& edge, MapNodeKey& end, int k) {
        edge.via = end;
        // For example, a use api → billing with at "charge", where billing stands for map 2, lands
        // on 2/charge if map 2 has that node. Otherwise it lands on 2/@repo with missingAt
        // "charge"; without an at it lands on 2/@repo and sets no missingAt.
        if (edge.at && s_.maps[std::size_t(k)].nodes.contains(*edge.at)) {
            end = {k, *edge.at};
            return;
        }
        end = MapNodeKey::wholeRepo(k);
        if (edge.at) edge.missingAt = edge.at;
    }

    void carry() {
        std::map<Identity, std::size_t> crossings;
        // Each written edge is copied, so writtenEdges stays as written, and `written` keeps the
        // ends as they were before carrying, for the note.
        for (auto edge : s_.writtenEdges) {
            auto written = edge;
            auto fromStands = s_.nodes.at(edge.from).standsFor, toStands = s_.nodes.at(edge.to).standsFor;
            // Only one end is carried: if both ends stand in, or neither does, the edge keeps its
            // written ends.
            if (toStands && !fromStands) carryEnd(edge, edge.to, *toStands);
            else if (fromStands && !toStands) carryEnd(edge, edge.from, *fromStands);
            if (edge.from == edge.to) continue;
            edge.crossesRepos = edge.from.map != edge.to.map;
            if (edge.missingAt) {
                // Picks the target map by the same rule that chose which end `carryEnd` moved.
                int k = (toStands && !fromStands) ? *toStands : *fromStands;
                note(NoteKind::missingAt, edge.writtenOn.map, edge.writtenOn.id,
                     written.from.id + " \u2192 " + written.to.id + ": at " + quoted(*edge.missingAt) +
                         " names a node that does not exist in " + s_.title(k));
            }
            if (!edge.crossesRepos) {
                s_.edges.push_back(std::move(edge));
                continue;
            }
            auto [found, added] = crossings.emplace(Identity{edge.from, edge.to, edge.how}, s_.edges.size());
            if (added) {
                s_.edges.push_back(std::move(edge));
            } else if (s_.edges[found->second].writtenOn.map != edge.writtenOn.map) {
                // The same use listed twice by one map is no word from the other repository.
                s_.edges[found->second].writtenOnBothSides = true;
            }
        }
    }

    void absorbWholeRepoLandings() {
        std::set<ToSide> toSides;
        std::set<FromSide> fromSides;
        for (const auto& edge : s_.edges)
            if (edge.crossesRepos && !edge.touchesWholeRepo()) {
                toSides.insert({edge.from.map, edge.to});
                fromSides.insert({edge.from, edge.to.map});
            }
        // The maps that wrote each absorbed landing, so only the other side's word confirms an edge.
        std::map<ToSide, std::set<int>> absorbedTo;
        std::map<FromSide, std::set<int>> absorbedFrom;
        std::vector<MapSystemEdge> kept;
        int loose = 0;
        for (auto& edge : s_.edges) {
            // A whole-repository landing is dropped when a precise crossing already links the same
            // map to the same node, and its writing map is recorded. Edges with a missingAt are
            // never absorbed.
            if (!edge.missingAt && edge.from.isWholeRepo() && toSides.contains({edge.from.map, edge.to})) {
                absorbedTo[{edge.from.map, edge.to}].insert(edge.writtenOn.map);
                continue;
            }
            if (!edge.missingAt && edge.to.isWholeRepo() && fromSides.contains({edge.from, edge.to.map})) {
                absorbedFrom[{edge.from, edge.to.map}].insert(edge.writtenOn.map);
                continue;
            }
            // Counts whole-repository edges that no precise crossing absorbed, for the note below.
            if (edge.touchesWholeRepo()) ++loose;
            kept.push_back(std::move(edge));
        }
        auto confirms = [](const auto& absorbed, const auto& side, int writtenOn) {
            auto found = absorbed.find(side);
            if (found == absorbed.end()) return false;
            // A precise edge is confirmed when an absorbed landing on its side came from another
            // map. Written on map 0, the set {1} confirms and {0} does not; {0, 1} always
            // confirms.
            return found->second.size() > 1 || !found->second.contains(writtenOn);
        };
        for (auto& edge : kept)
            if (edge.crossesRepos && !edge.touchesWholeRepo() &&
                (confirms(absorbedTo, ToSide{edge.from.map, edge.to}, edge.writtenOn.map) ||
                 confirms(absorbedFrom, FromSide{edge.from, edge.to.map}, edge.writtenOn.map)))
                edge.writtenOnBothSides = true;
        if (loose > 0) {
            bool one = loose == 1;
            // The note sums loose landings over all maps, so it is filed against map 0 with no
            // node.
            note(NoteKind::looseLandings, 0, std::nullopt,
                 std::to_string(loose) + " call" + (one ? "" : "s") + " between repos land" + (one ? "s" : "") +
                     " on a whole repo: neither side's edge has an at saying which node");
        }
        // Replaces the edges, leaving out every absorbed landing.
        s_.edges = std::move(kept);
    }

    MapSystem& s_;
    std::map<std::string, int> repositories_;  // repo text to the first map of it
};

}

std::string MapNodeKey::description() const { return std::to_string(map) + "/" + id; }

bool MapNodeKey::operator<(const MapNodeKey& other) const {
    if (map != other.map) return map < other.map;
    // Comparing the map index first keeps each map's keys next to each other in `nodes`, which
    // `keys` depends on.
    return jsLess(id, other.id);
}

// Stitching runs inside the constructor, so a system built from maps is always stitched; a default
// one is empty.
MapSystem::MapSystem(std::vector<LoadedMap> loaded) : maps(std::move(loaded)) { Stitcher(*this).build(); }

MapSystem::MapSystem(LoadedMap map) : MapSystem(std::vector<LoadedMap>{std::move(map)}) {}

const MapNode* MapSystem::node(const MapNodeKey& key) const {
    auto found = nodes.find(key);
    return found == nodes.end() ? nullptr : &found->second.node;
}

std::vector<MapNodeKey> MapSystem::keys(int map) const {
    std::vector<MapNodeKey> found;
    // Starts at the first key at or after (map, "") and stops at the first key of another map.
    for (auto it = nodes.lower_bound({map, ""}); it != nodes.end() && it->first.map == map; ++it) found.push_back(it->first);
    return found;
}

bool MapSystem::isPlacedInAreas(const MapNodeKey& key) const {
    auto found = nodes.find(key);
    if (found == nodes.end()) return false;
    return !isMulti() || !found->second.standsFor;
}

std::string MapSystem::title(int map) const {
    if (map >= 0 && std::size_t(map) < maps.size() && maps[std::size_t(map)].manifest)
        return maps[std::size_t(map)].manifest->title;
    // The fallback counts from 1, so index 0 reads "map 1".
    return "map " + std::to_string(map + 1);
}

std::optional<MapNodeKey> MapSystem::standInTarget(const MapNodeKey& key) const {
    auto found = nodes.find(key);
    if (found == nodes.end() || !found->second.standsFor) return std::nullopt;
    int k = *found->second.standsFor;
    for (const auto& edge : edges) {
        if (edge.via != key) continue;
        const auto& far = edge.from.map == k ? edge.from : edge.to;
        if (!far.isWholeRepo()) return far;
    }
    // Falls back to map k's whole-repository key when every carried edge landed on the whole
    // repository, or none was carried.
    return MapNodeKey::wholeRepo(k);
}
