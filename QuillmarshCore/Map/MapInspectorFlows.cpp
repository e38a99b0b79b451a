#include "QuillmarshCore/Map/MapInspectorFlows.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Map/MapInspectorRisks.h"

#include <algorithm>
#include <map>

std::string MapFlowRow::id() const { return std::to_string(map) + "/" + flow.id; }

std::vector<MapFlowRow> MapFlowRow::rows(const MapSystem& system, std::optional<int> repo, std::string_view query) {
    std::map<MapAreaID, std::string> regionTitles;
    for (const auto& region : MapFacts::regions(system)) regionTitles.emplace(region.id, region.title);
    auto search = MapInspector::normalizedQuery(query);

    auto label = [&](const MapNodeKey& key) {
        auto found = system.nodes.find(key);
        if (found != system.nodes.end() && found->second.standsFor) return system.title(*found->second.standsFor);
        auto area = MapFacts::area(key, system);
        if (auto title = regionTitles.find(area); title != regionTitles.end()) return title->second;
        return area.feature ? *area.feature : std::string("No area yet");
    };

    std::vector<MapFlowRow> rows;
    for (std::size_t index = 0; index < system.maps.size(); ++index) {
        int map = int(index);
        if (repo && *repo != map) continue;
        for (const auto& flow : system.maps[index].sortedFlows()) {
            if (!search.empty() && Text::lowercased(flow.title).find(search) == std::string::npos &&
                Text::lowercased(flow.actor).find(search) == std::string::npos &&
                flow.id.find(search) == std::string::npos)
                continue;
            std::vector<std::string> areas;
            for (const auto& key : MapFacts::route(flow, map, system).nodes) {
                auto name = label(key);
                if (std::ranges::find(areas, name) == areas.end()) areas.push_back(std::move(name));
            }
            rows.push_back({map, flow, std::move(areas)});
        }
    }
    return rows;
}
