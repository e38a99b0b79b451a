#pragma once
// The map inspector's flow list: the flows written on the system's maps, each with the names of the
// areas it passes through in the order it reaches them, narrowed to one map and a search text.
#include "QuillmarshCore/Map/MapFacts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MapFlowRow {
    int map = 0;  // the map the flow is written on
    MapFlow flow;
    std::vector<std::string> areas;  // each name once; a stand-in node gives its map's title

    std::string id() const { return std::to_string(map) + "/" + flow.id; }

    // Map by map, flows by id. The search text is found in the lower-cased title or actor, or in
    // the id as written; steps and areas are not searched.
    static std::vector<MapFlowRow> rows(const MapSystem& system, std::optional<int> repo, std::string_view query);

    bool operator==(const MapFlowRow&) const = default;
};
