/*
 * Builds the region lookup once from `MapFacts::regions`, keeping each region's index in that list
 * and its title. Both queries are answered from that map; `emplace` never overwrites, so an
 * earlier region keeps a duplicated id.
 */
#include "QuillmarshCore/Map/MapInspector.h"

#include "Platform/Text.h"

namespace MapInspector {

std::string searchText(std::string_view query) { return Text::lowercased(Text::trimmed(query)); }

AreaTitles::AreaTitles(const MapSystem& system) {
    auto regions = MapFacts::regions(system);
    for (std::size_t i = 0; i < regions.size(); ++i) listed_.emplace(regions[i].id, Listed{i, regions[i].title});
}

std::optional<std::size_t> AreaTitles::position(const MapAreaID& area) const {
    auto found = listed_.find(area);
    if (found == listed_.end()) return std::nullopt;
    return found->second.position;
}

std::string AreaTitles::title(const MapAreaID& area) const {
    if (auto found = listed_.find(area); found != listed_.end()) return found->second.title;
    return area.feature.value_or("No area yet");
}

}
