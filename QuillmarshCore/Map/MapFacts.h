#pragma once
// Facts derived on demand from a system of maps, or from one loaded map: each node's area, the
// regions a system is drawn in, hubs and hub chips; a node's neighbourhood, a flow's route over the
// written edges and every risk; and the nodes a set of changed files touches. Pure functions of
// their arguments: nothing is cached and nothing reads files.
#include "QuillmarshCore/Map/MapSystem.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One area of one map: a feature, or none ("no area": the map's nodes that belong to no feature).
struct MapAreaID {
    int map = 0;
    std::optional<std::string> feature;

    bool isNone() const { return !feature; }
    std::string description() const;  // "0/billing", "2/-"
    bool operator==(const MapAreaID&) const = default;
    // By map, then by feature in jsLess order; no feature sorts as U+FFFF, after the named ones.
    bool operator<(const MapAreaID& other) const;
};

struct MapRegion {
    MapAreaID id;
    std::string title;
    int map = 0;
    bool unlisted = false;  // a feature nodes name that the manifest does not declare
    bool operator==(const MapRegion&) const = default;
};

struct MapHub {
    MapNodeKey key;
    bool declared = false;         // marked shared by the map, rather than inferred from its users
    std::set<MapAreaID> areas;     // the other areas with an edge into the hub
    std::set<MapNodeKey> users;    // the nodes of other areas with an edge into the hub
    bool operator==(const MapHub&) const = default;
};

struct MapHubChip {
    MapNodeKey hub;
    bool uses = false;  // the card's node uses the hub; false: the hub uses the node
    bool operator==(const MapHubChip&) const = default;
};

struct MapNeighbourhood {
    MapNodeKey node;
    std::vector<MapNodeKey> usedBy;
    std::vector<MapNodeKey> usedByTwoHops;
    std::vector<MapNodeKey> uses;
    std::vector<MapNodeKey> usesTwoHops;
    bool operator==(const MapNeighbourhood&) const = default;
};

struct MapFlowRoute {
    struct Step {
        int index = 0;
        std::optional<MapNodeKey> from;
        MapNodeKey to;
        std::string label;
        std::optional<std::string> carries;
        bool meanwhile = false;
        bool missingNode = false;  // a node the step names is not in the system
        bool followsEdge = false;  // an edge joins its nodes, or it has no `from`
        bool jumps = false;        // it does not go on from where the route has been
        std::optional<MapSystemEdge> edge;  // the written edge joining its nodes, either way round

        bool drawsPath() const { return from && !missingNode && !meanwhile; }
        bool reversed() const { return edge && from && edge->from != *from; }
        bool operator==(const Step&) const = default;
    };
    MapFlow flow;
    int map = 0;
    std::vector<Step> steps;
    std::vector<MapNodeKey> nodes;     // each once, in order of first reaching
    std::vector<MapSystemEdge> edges;  // each once, in order of first use
    bool operator==(const MapFlowRoute&) const = default;
};

struct MapRiskItem {
    std::string id;  // "<repo or map index>/<node>/<risk id or #position>"
    MapNodeKey node;
    std::optional<std::string> riskID;
    int index = 0;
    MapRiskLevel level = MapRiskLevel::info;
    std::string note;
    MapAreaID area;
    bool contract = false;
    bool operator==(const MapRiskItem&) const = default;
};

struct MapTouch {
    std::string id;
    std::string title;  // the id when the title is empty
    int files = 0;      // how many of the distinct files the node claims
    std::optional<MapRiskLevel> risk;  // the highest of the node's risks
    bool risky() const { return risk.has_value(); }
    bool operator==(const MapTouch&) const = default;
};

struct MapTouches {
    std::vector<MapTouch> nodes;  // riskiest first, then most files, then by id
    std::map<std::string, std::vector<std::string>> claims;  // path to claiming node ids, in the order of `nodes`
    bool isEmpty() const { return nodes.empty(); }
    // The touches of the nodes that claim `path`, in the order of its claims.
    std::vector<MapTouch> chips(const std::string& path) const;
    bool operator==(const MapTouches&) const = default;
};

namespace MapFacts {

inline constexpr int hubAreaThreshold = 4;

// The node's feature, else its direct parent's (same map), else none.
MapAreaID area(const MapNodeKey& key, const MapSystem& system);
// Per map: declared features in manifest order, then unlisted ones, then the no-area region.
std::vector<MapRegion> regions(const MapSystem& system);
std::map<MapAreaID, std::vector<MapNodeKey>> members(const MapSystem& system);
std::map<MapNodeKey, MapHub> hubs(const MapSystem& system, int threshold);
std::vector<MapHubChip> hubChips(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs);
// Every card's hub chips at once, each list as `hubChips` gives it, in one pass over the edges;
// cards without a chip are left out.
std::map<MapNodeKey, std::vector<MapHubChip>> hubChips(const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs);

// Display order: map, band position in the manifest, `order`, then id.
std::vector<MapNodeKey> sorted(std::vector<MapNodeKey> keys, const MapSystem& system);
MapNeighbourhood neighbourhood(const MapNodeKey& key, const MapSystem& system);
MapFlowRoute route(const MapFlow& flow, int map, const MapSystem& system);
std::vector<MapRiskItem> risks(const MapSystem& system);

MapTouches touches(const std::vector<std::string>& files, const LoadedMap& map);
// The ids of the nodes whose patterns match `path`, in id order.
std::vector<std::string> nodes(const std::string& path, const LoadedMap& map);
// Those of `files` that the node claims (duplicates kept), in jsLess order.
std::vector<std::string> files(const std::string& claimedBy, const LoadedMap& map, const std::vector<std::string>& files);

}
