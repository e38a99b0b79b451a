#pragma once
// Draft logs from risks on the map: for each risk a title and a Markdown description that say what
// the map claims and where, for a person to check before the log goes to the service. Only text is
// put together here; nothing is sent.
#include "QuillmarshCore/Map/MapFacts.h"

#include <cstddef>
#include <string>
#include <vector>

struct MapDraftLog {
    // The longest title, in user-perceived characters.
    static constexpr std::size_t titleLimit = 120;

    std::string riskID;  // the risk item's system-wide id, not the risk's own
    std::string title;   // "<node name>: <note>", cut to `titleLimit` with "…"
    std::string description;

    // One draft per risk, in order. A risk whose node is missing from the system is described by
    // its node id, with no paths; one naming a map the system lacks is labelled "map <index + 1>".
    static std::vector<MapDraftLog> drafts(const std::vector<MapRiskItem>& risks, const MapSystem& system);

    bool operator==(const MapDraftLog&) const = default;
};
