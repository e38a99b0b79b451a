#pragma once
// The map inspector's flow list: each flow of the loaded maps with the names of the areas it passes
// through, in the order it first reaches them, optionally only one map's flows and only those
// whose title, actor or id holds the search text. Pure.
#include "QuillmarshCore/Map/MapFacts.h"

#include <optional>
#include <string>
#include <vector>

struct MapFlowRow {
    int map = 0;  // the index of the map the flow is written in
    MapFlow flow;
    std::vector<std::string> areas;  // each name once, in the order the flow reaches them
    std::string id() const;          // "0/checkout"

    // Maps in index order, flows by id; titles and actors are searched lower-cased, ids as written.
    static std::vector<MapFlowRow> rows(const MapSystem& system, std::optional<int> repo, std::string_view query);

    bool operator==(const MapFlowRow&) const = default;
};
