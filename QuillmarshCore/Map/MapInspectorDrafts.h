#pragma once
// Draft logs made from risks of the map: a title of the node's name and the risk's note, and a
// Markdown description that says where the risk comes from and that it is not verified yet.
// Only text is made here; creating the logs on the service is the caller's. Pure.
#include "QuillmarshCore/Map/MapFacts.h"

#include <cstddef>
#include <string>
#include <vector>

struct MapDraftLog {
    // The longest title, in user-perceived characters.
    static constexpr std::size_t titleLimit = 120;

    std::string riskID;  // the risk item's system-wide id
    std::string title;
    std::string description;

    // One draft per item, in order. The items come from `system`.
    static std::vector<MapDraftLog> drafts(const std::vector<MapRiskItem>& items, const MapSystem& system);

    bool operator==(const MapDraftLog&) const = default;
};
