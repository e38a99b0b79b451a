/*
 * Derives display facts from a MapSystem or a single LoadedMap. area() is the building block:
 * regions, members, hubs, hub chips and risks all group nodes by it. hubs() first tallies, for
 * each edge target, the other areas and nodes with an edge into it, then picks hubs per map; the
 * chip functions take that hub map as input, so it must be computed first. File claims compile
 * each node's path patterns with MapGlob and test paths against them. touches() then ranks the
 * claiming nodes and reorders each path's claim list to that ranking.
 */
#include "QuillmarshCore/Map/MapFacts.h"

#include "QuillmarshCore/Map/MapGlob.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// U+FFFF: where no area sorts among a map's features.
const std::string noFeatureOrder = "\xEF\xBF\xBF";

// Patterns are compiled once per node, so the same compiled list can be tested against many paths.
std::vector<MapGlob::Compiled> compiled(const MapNode& node) {
    std::vector<MapGlob::Compiled> patterns;
    for (const auto& pattern : node.paths) patterns.emplace_back(pattern);
    return patterns;
}

bool claims(const std::vector<MapGlob::Compiled>& patterns, const MapGlob::Compiled::Path& path) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const auto& pattern) { return pattern.matches(path); });
}

struct Claimer {
    std::string id;
    std::vector<MapGlob::Compiled> patterns;
};

// Every node with its compiled patterns, in id order.
std::vector<Claimer> claimers(const LoadedMap& map) {
    std::vector<Claimer> all;
    for (const auto& node : map.sortedNodes()) all.push_back({node.id, compiled(node)});
    return all;
}

// A node is listed at most once per path however many of its patterns match, and ids keep the
// claimers' id order.
std::vector<std::string> claimingIDs(const std::vector<Claimer>& all, const MapGlob::Compiled::Path& path) {
    std::vector<std::string> ids;
    for (const auto& claimer : all)
        if (claims(claimer.patterns, path)) ids.push_back(claimer.id);
    return ids;
}

// The chips an edge gives the cards at its ends: a hub in another area than the card's, used by
// the card (its `from`) or using it. The card at `from` is offered its chip first.
template <class Add>
void chipsOfEdge(const MapSystemEdge& edge, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs, Add add) {
    // Either end can be a hub. When both are hubs in different areas, each card gets a chip, with
    // `uses` true for the card at `from`.
    bool usesHub = hubs.contains(edge.to), usedByHub = hubs.contains(edge.from);
    if (!usesHub && !usedByHub) return;
    // An edge inside one area never yields a chip, even into a declared hub.
    if (MapFacts::area(edge.from, system) == MapFacts::area(edge.to, system)) return;
    if (usesHub) add(edge.from, MapHubChip{edge.to, true});
    if (usedByHub) add(edge.to, MapHubChip{edge.from, false});
}

std::optional<MapRiskLevel> highestRisk(const MapNode& node) {
    std::vector<MapRiskLevel> levels;
    for (const auto& risk : node.risks) levels.push_back(risk.level);
    return highest(levels);
}

}

// Example: map 2 with no feature gives "2/-".
std::string MapAreaID::description() const { return std::to_string(map) + "/" + feature.value_or("-"); }

bool MapAreaID::operator<(const MapAreaID& other) const {
    if (map != other.map) return map < other.map;
    const auto& a = feature ? *feature : noFeatureOrder;
    const auto& b = other.feature ? *other.feature : noFeatureOrder;
    // jsLess is tried both ways so that only equal strings reach the tie-break below. Example:
    // "billing" against no feature compares "billing" with U+FFFF, and the named area sorts first.
    if (jsLess(a, b)) return true;
    if (jsLess(b, a)) return false;
    return feature.has_value() && !other.feature.has_value();  // a feature named U+FFFF still comes first
}

// An unclaimed path yields an empty list; each claimed id is looked up linearly in `nodes`, and an
// id absent there is skipped.
std::vector<MapTouch> MapTouches::chips(const std::string& path) const {
    std::vector<MapTouch> found;
    auto claimed = claims.find(path);
    if (claimed == claims.end()) return found;
    for (const auto& id : claimed->second) {
        auto touch = std::find_if(nodes.begin(), nodes.end(), [&](const MapTouch& t) { return t.id == id; });
        if (touch != nodes.end()) found.push_back(*touch);
    }
    return found;
}

namespace MapFacts {

// Only one parent level is consulted, and only within the same map: a parent without a feature
// gives no area, even if a grandparent has one. An unknown key also lands in its map's no-area.
MapAreaID area(const MapNodeKey& key, const MapSystem& system) {
    const MapNode* node = system.node(key);
    if (!node) return {key.map, std::nullopt};
    if (node->feature) return {key.map, node->feature};
    if (node->parent)
        if (const MapNode* parent = system.node({key.map, *node->parent}); parent && parent->feature)
            return {key.map, parent->feature};
    return {key.map, std::nullopt};
}

std::vector<MapRegion> regions(const MapSystem& system) {
    std::vector<MapRegion> all;
    for (std::size_t index = 0; index < system.maps.size(); ++index) {
        int i = int(index);
        // Only nodes placed in areas count, so a declared feature with no such node produces no
        // region.
        std::set<MapAreaID> used;
        for (const auto& key : system.keys(i))
            if (system.isPlacedInAreas(key)) used.insert(area(key, system));
        std::set<std::string> emitted;
        auto features = system.maps[index].features();
        // `emitted` guards against a feature id repeated in the manifest; its first title is kept.
        for (const auto& feature : features)
            if (used.contains({i, feature.id}) && emitted.insert(feature.id).second)
                all.push_back({{i, feature.id}, feature.title, i, false});
        // Unlisted features come out in MapAreaID order, which is jsLess on the feature, after all
        // the declared ones.
        for (const auto& id : used)
            if (id.feature && !emitted.contains(*id.feature)) all.push_back({id, *id.feature, i, true});
        if (used.contains({i, std::nullopt})) {
            // Example: a map declaring features gets "No area yet". A single-map system without
            // features gets "Whole map". Otherwise the map's own title is used.
            auto title = !features.empty() ? "No area yet" : system.maps.size() == 1 ? "Whole map" : system.title(i);
            all.push_back({{i, std::nullopt}, title, i, false});
        }
    }
    return all;
}

std::map<MapAreaID, std::vector<MapNodeKey>> members(const MapSystem& system) {
    std::map<MapAreaID, std::vector<MapNodeKey>> byArea;
    for (const auto& [key, node] : system.nodes)
        if (system.isPlacedInAreas(key)) byArea[area(key, system)].push_back(key);
    return byArea;
}

std::map<MapNodeKey, MapHub> hubs(const MapSystem& system, int threshold) {
    std::map<MapNodeKey, std::pair<std::set<MapAreaID>, std::set<MapNodeKey>>> usage;
    for (const auto& edge : system.edges) {
        // Whole-repo edges and edges within one area never count toward a hub.
        if (edge.touchesWholeRepo()) continue;
        auto from = area(edge.from, system), to = area(edge.to, system);
        if (from == to) continue;
        auto& [areas, users] = usage[edge.to];
        areas.insert(from);
        users.insert(edge.from);
    }
    std::map<MapNodeKey, MapHub> found;
    auto hubOf = [&](const MapNodeKey& key, bool declared) {
        MapHub hub{key, declared, {}, {}};
        // The tallied sets are copied into the hub; a declared hub with no cross-area users keeps
        // empty sets.
        if (auto used = usage.find(key); used != usage.end()) std::tie(hub.areas, hub.users) = used->second;
        found.emplace(key, std::move(hub));
    };
    for (std::size_t index = 0; index < system.maps.size(); ++index) {
        auto keys = system.keys(int(index));
        std::vector<MapNodeKey> shared;
        for (const auto& key : keys)
            if (system.node(key)->shared) shared.push_back(key);
        // A map with any shared node gets exactly its shared nodes as hubs and no inferred ones.
        // Without shared nodes, hubs are inferred only if the map declares features. Example: with
        // threshold 4, a node reached from four distinct other areas becomes a hub and one reached
        // from three does not.
        if (!shared.empty()) {
            for (const auto& key : shared) hubOf(key, true);
        } else if (!system.maps[index].features().empty()) {
            for (const auto& key : keys)
                if (auto used = usage.find(key); used != usage.end() && int(used->second.first.size()) >= threshold)
                    hubOf(key, false);
        }
    }
    return found;
}

std::vector<MapHubChip> hubChips(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs) {
    std::set<MapNodeKey> chipped;
    std::vector<MapHubChip> chips;
    for (const auto& edge : system.edges)
        if (edge.from == key || edge.to == key)
            chipsOfEdge(edge, system, hubs, [&](const MapNodeKey& card, const MapHubChip& chip) {
                // Chips are deduplicated by hub in edge order, so if the card both uses and is
                // used by one hub, only the first edge's direction is kept.
                if (card == key && chipped.insert(chip.hub).second) chips.push_back(chip);
            });
    return chips;
}

std::map<MapNodeKey, std::vector<MapHubChip>> hubChips(const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs) {
    std::map<MapNodeKey, std::pair<std::set<MapNodeKey>, std::vector<MapHubChip>>> found;
    for (const auto& edge : system.edges)
        chipsOfEdge(edge, system, hubs, [&](const MapNodeKey& card, const MapHubChip& chip) {
            auto& [chipped, chips] = found[card];
            if (chipped.insert(chip.hub).second) chips.push_back(chip);
        });
    std::map<MapNodeKey, std::vector<MapHubChip>> all;
    // `found` is already in key order, so each entry is hinted at the end.
    for (auto& [card, chips] : found) all.emplace_hint(all.end(), card, std::move(chips.second));
    return all;
}

std::vector<MapNodeKey> sorted(std::vector<MapNodeKey> keys, const MapSystem& system) {
    auto rank = [&](const MapNodeKey& key) {
        const MapNode* node = system.node(key);
        // A missing node ranks after every real one (INT_MAX); a node whose band the manifest does
        // not list ranks just before that (INT_MAX - 1).
        if (!node) return INT_MAX;
        auto bands = system.maps[std::size_t(key.map)].bands();
        for (std::size_t i = 0; i < bands.size(); ++i)
            if (bands[i].id == node->band) return int(i);
        return INT_MAX - 1;
    };
    auto order = [&](const MapNodeKey& key) {
        const MapNode* node = system.node(key);
        // A missing node sorts as order 0.
        return node ? node->order : 0.0;
    };
    // Bands are re-read on every comparison; stable_sort keeps input order only for fully equal
    // keys, which needs equal ids.
    std::stable_sort(keys.begin(), keys.end(), [&](const MapNodeKey& a, const MapNodeKey& b) {
        if (a.map != b.map) return a.map < b.map;
        if (int ra = rank(a), rb = rank(b); ra != rb) return ra < rb;
        if (double oa = order(a), ob = order(b); oa != ob) return oa < ob;
        return jsLess(a.id, b.id);
    });
    return keys;
}

MapNeighbourhood neighbourhood(const MapNodeKey& key, const MapSystem& system) {
    // Seeding `taken` with the node itself keeps it out of every list. Lists are filled in the
    // order uses, usedBy, usesTwoHops, usedByTwoHops, so a node appears only in the first list
    // that reaches it. Example: a node both used by and using the centre shows only under `uses`.
    std::set<MapNodeKey> taken{key};
    auto take = [&](const auto& wanted) {
        std::vector<MapNodeKey> kept;
        for (const auto& edge : system.edges)
            if (auto candidate = wanted(edge); candidate && taken.insert(*candidate).second) kept.push_back(*candidate);
        return sorted(std::move(kept), system);
    };
    auto in = [](const std::vector<MapNodeKey>& keys, const MapNodeKey& k) {
        return std::find(keys.begin(), keys.end(), k) != keys.end();
    };
    using Maybe = std::optional<MapNodeKey>;
    MapNeighbourhood result{key, {}, {}, {}, {}};
    result.uses = take([&](const MapSystemEdge& e) { return e.from == key ? Maybe(e.to) : std::nullopt; });
    result.usedBy = take([&](const MapSystemEdge& e) { return e.to == key ? Maybe(e.from) : std::nullopt; });
    // Two-hop lists grow from the direct lists already built, so they must be computed after them.
    result.usesTwoHops = take([&](const MapSystemEdge& e) { return in(result.uses, e.from) ? Maybe(e.to) : std::nullopt; });
    result.usedByTwoHops = take([&](const MapSystemEdge& e) { return in(result.usedBy, e.to) ? Maybe(e.from) : std::nullopt; });
    return result;
}

MapFlowRoute route(const MapFlow& flow, int map, const MapSystem& system) {
    std::vector<const MapSystemEdge*> candidates;
    // Only written edges starting in the flow's map can join steps.
    for (const auto& edge : system.writtenEdges)
        if (edge.from.map == map) candidates.push_back(&edge);
    MapFlowRoute route{flow, map, {}, {}, {}};
    std::set<MapNodeKey> reached;
    for (std::size_t i = 0; i < flow.steps.size(); ++i) {
        const auto& step = flow.steps[i];
        MapFlowRoute::Step routed;
        routed.index = int(i);
        routed.to = {map, step.to};
        if (step.from) routed.from = MapNodeKey{map, *step.from};
        routed.label = step.label;
        routed.carries = step.carries;
        routed.meanwhile = step.meanwhile;
        // The first step and meanwhile steps never jump.
        bool goesOn = i > 0 && !step.meanwhile;
        // A step naming an unknown node records nothing in `reached`, so a later step from that
        // node counts as a jump.
        if (!system.node(routed.to) || (routed.from && !system.node(*routed.from))) {
            routed.missingNode = true;
        } else if (!routed.from) {
            routed.followsEdge = true;
            routed.jumps = goesOn;
        } else {
            const auto& f = *routed.from;
            const auto& t = routed.to;
            auto joins = std::find_if(candidates.begin(), candidates.end(), [&](const MapSystemEdge* e) {
                return (e->from == f && e->to == t) || (e->from == t && e->to == f);
            });
            if (joins != candidates.end()) routed.edge = **joins;
            routed.followsEdge = routed.edge.has_value();
            // `reached` is updated only after this check, so a step's own `from` counts only for
            // later steps. Example: A→B, B→C, D→E: the second step continues from B; the third
            // jumps, because D was never reached.
            routed.jumps = goesOn && !reached.contains(f);
        }
        if (!routed.missingNode) {
            for (const auto& key : {routed.from, std::optional(routed.to)})
                if (key && reached.insert(*key).second) route.nodes.push_back(*key);
            if (routed.edge && std::find(route.edges.begin(), route.edges.end(), *routed.edge) == route.edges.end())
                route.edges.push_back(*routed.edge);
        }
        route.steps.push_back(std::move(routed));
    }
    return route;
}

std::vector<MapRiskItem> risks(const MapSystem& system) {
    std::vector<MapRiskItem> items;
    for (const auto& [key, placed] : system.nodes) {
        // Example: the third unnamed risk of node "api" in a map without a repo at index 1 gets
        // the id "1/api/#2".
        auto owner = system.maps[std::size_t(key.map)].repo().value_or(std::to_string(key.map));
        for (std::size_t i = 0; i < placed.node.risks.size(); ++i) {
            const auto& risk = placed.node.risks[i];
            auto own = risk.id ? *risk.id : "#" + std::to_string(i);
            items.push_back({owner + "/" + key.id + "/" + own, key, risk.id, int(i), risk.level, risk.note,
                             area(key, system), placed.node.contract});
        }
    }
    return items;
}

MapTouches touches(const std::vector<std::string>& files, const LoadedMap& map) {
    auto all = claimers(map);
    MapTouches result;
    std::map<std::string, int> counts;
    for (const auto& path : files) {
        // A repeated path is tested once, so `counts` tallies distinct files; unclaimed paths are
        // not recorded and are simply re-tested.
        if (result.claims.contains(path)) continue;
        auto ids = claimingIDs(all, MapGlob::Compiled::Path(path));
        if (ids.empty()) continue;
        for (const auto& id : ids) ++counts[id];
        result.claims.emplace(path, std::move(ids));
    }
    for (const auto& [id, count] : counts) {
        // Ids come from this same map's claimers, so the lookup always finds the node.
        const auto& node = map.nodes.at(id);
        result.nodes.push_back({id, node.title.empty() ? id : node.title, count, highestRisk(node)});
    }
    std::sort(result.nodes.begin(), result.nodes.end(), [](const MapTouch& a, const MapTouch& b) {
        // Nodes with a risk come before those without, and a greater level comes first.
        if (a.risk != b.risk) {
            if (!a.risk || !b.risk) return a.risk.has_value();
            return *a.risk > *b.risk;
        }
        if (a.files != b.files) return a.files > b.files;
        return jsLess(a.id, b.id);
    });
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < result.nodes.size(); ++i) position[result.nodes[i].id] = i;
    for (auto& [path, ids] : result.claims)
        std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) { return position.at(a) < position.at(b); });
    return result;
}

std::vector<std::string> nodes(const std::string& path, const LoadedMap& map) {
    // Patterns for every node are recompiled on each call.
    return claimingIDs(claimers(map), MapGlob::Compiled::Path(path));
}

std::vector<std::string> files(const std::string& claimedBy, const LoadedMap& map, const std::vector<std::string>& files) {
    auto node = map.nodes.find(claimedBy);
    // An unknown node claims nothing, so the result is empty.
    if (node == map.nodes.end()) return {};
    auto patterns = compiled(node->second);
    std::vector<std::string> kept;
    for (const auto& path : files)
        if (claims(patterns, MapGlob::Compiled::Path(path))) kept.push_back(path);
    jsSort(kept);
    return kept;
}

}
