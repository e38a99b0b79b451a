#pragma once
// What the map inspector's lists share: the search text a person typed, made ready for matching,
// and the areas of a system as the map view draws them, with the place and title of each.
#include "QuillmarshCore/Map/MapFacts.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace MapInspector {

// The query without white space and line breaks at either end, lower-cased in full Unicode.
std::string searchText(std::string_view query);

// The regions of a system by area; of two regions with one id the first counts.
class AreaTitles {
public:
    explicit AreaTitles(const MapSystem& system);

    // The area's place among the regions, or none for an area the map view does not draw.
    std::optional<std::size_t> position(const MapAreaID& area) const;
    // The region's title, else the area's feature id, else "No area yet".
    std::string title(const MapAreaID& area) const;

private:
    struct Listed {
        std::size_t position = 0;
        std::string title;
    };
    std::map<MapAreaID, Listed> listed_;
};

}
