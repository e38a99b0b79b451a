/*
 * Takes each map in index order, or only the one asked for, and walks its sorted flows, skipping
 * those the search text misses. For each kept flow it lists the distinct area labels along its
 * route in first-seen order. Area titles and the search text are prepared once per call, not per
 * flow.
 */
#include "QuillmarshCore/Map/MapInspectorFlows.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Map/MapInspector.h"

#include <algorithm>

namespace {

bool matches(const MapFlow& flow, const std::string& text) {
    // An empty query keeps every flow, and so does one that was only white space before trimming.
    if (text.empty()) return true;
    auto holds = [&](const std::string& in) { return in.find(text) != std::string::npos; };
    return holds(Text::lowercased(flow.title)) || holds(Text::lowercased(flow.actor)) || holds(flow.id);
}

std::string areaLabel(const MapNodeKey& key, const MapSystem& system, const MapInspector::AreaTitles& titles) {
    // A node that stands for something else is labelled with `system.title` of what it stands for,
    // not with an area title.
    if (auto placed = system.nodes.find(key); placed != system.nodes.end() && placed->second.standsFor)
        return system.title(*placed->second.standsFor);
    return titles.title(MapFacts::area(key, system));
}

}

std::vector<MapFlowRow> MapFlowRow::rows(const MapSystem& system, std::optional<int> repo, std::string_view query) {
    MapInspector::AreaTitles titles(system);
    auto text = MapInspector::searchText(query);
    std::vector<MapFlowRow> rows;
    for (int map = 0; std::size_t(map) < system.maps.size(); ++map) {
        if (repo && *repo != map) continue;
        for (auto& flow : system.maps[std::size_t(map)].sortedFlows()) {
            if (!matches(flow, text)) continue;
            std::vector<std::string> areas;
            for (const auto& key : MapFacts::route(flow, map, system).nodes) {
                auto label = areaLabel(key, system, titles);
                // The linear lookup keeps first-appearance order, so a route that passes through
                // an area twice lists it once.
                if (std::find(areas.begin(), areas.end(), label) == areas.end()) areas.push_back(std::move(label));
            }
            rows.push_back({map, std::move(flow), std::move(areas)});
        }
    }
    return rows;
}
