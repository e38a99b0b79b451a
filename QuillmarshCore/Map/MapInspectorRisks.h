#pragma once
// The map inspector's risk list and tick list.
//
// `MapRiskList` is every risk written on a system's nodes after a filter (levels, area, map, search
// text), grouped by level (high first) and inside each level by area, in the order the map view
// draws the areas. `MapRiskSelection` is the risks a person has ticked, named by their system-wide
// ids so that the ticks outlive a rebuilt system. Both are plain values; nothing reads files.
#include "QuillmarshCore/Map/MapFacts.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct MapRiskList {
    // A filter built from its defaults shows every risk; each named setter narrows one field, so a
    // call site reads `Filter().withLevels({MapRiskLevel::high}).matching("load")`. The default
    // constructor is explicit so that `Filter({})`, which names no field, does not compile.
    struct Filter {
        std::set<MapRiskLevel> levels{MapRiskLevel::info, MapRiskLevel::watch, MapRiskLevel::high};
        std::optional<MapAreaID> area;  // only the risks of this area
        std::optional<int> repo;        // only the risks of nodes on this map of the system
        // Found in the note or the node's title (both lower-cased), or in the node id or the risk's
        // own id as written: capitals in the query never find an id.
        std::string query;

        explicit Filter() = default;

        [[nodiscard]] Filter withLevels(std::set<MapRiskLevel> shown) const;
        [[nodiscard]] Filter inArea(MapAreaID only) const;
        [[nodiscard]] Filter onMap(int only) const;
        [[nodiscard]] Filter matching(std::string text) const;

        bool operator==(const Filter&) const = default;
    };

    struct AreaGroup {
        MapAreaID area;
        std::string title;
        std::vector<MapRiskItem> risks;  // in the order of the system's risk list
        std::string id() const { return area.description(); }  // "0/billing", "1/-"
        bool operator==(const AreaGroup&) const = default;
    };

    struct LevelGroup {
        MapRiskLevel level = MapRiskLevel::info;
        std::vector<AreaGroup> areas;
        int count() const;
        std::vector<MapRiskItem> risks() const;  // area by area
        std::string id() const;                  // the level's word
        bool operator==(const LevelGroup&) const = default;
    };

    std::vector<LevelGroup> groups;  // one per level with risks left, high, watch, info
    int total = 0;                   // every risk of the system, before filtering

    MapRiskList() = default;
    explicit MapRiskList(const MapSystem& system);  // with the default filter
    MapRiskList(const MapSystem& system, const Filter& filter);

    int shown() const;
    std::vector<MapRiskItem> risks() const;  // in display order

    bool operator==(const MapRiskList&) const = default;
};

class MapRiskSelection {
public:
    MapRiskSelection() = default;
    explicit MapRiskSelection(std::vector<std::string> ids) : ids_(std::move(ids)) {}

    const std::vector<std::string>& ids() const { return ids_; }  // in tick order
    int count() const { return int(ids_.size()); }
    bool isEmpty() const { return ids_.empty(); }
    bool contains(const std::string& id) const;

    // Unticks the id's first tick, or ticks it at the end.
    void toggle(const std::string& id);
    // When every id of a non-empty list is ticked, unticks them all; otherwise ticks those that are
    // not, once each, in the list's order.
    void toggleAll(const std::vector<std::string>& ids);
    // False for an empty list.
    bool allTicked(const std::vector<std::string>& ids) const;
    void remove(const std::string& id);
    void clear() { ids_.clear(); }

    // The ticked items in tick order: for each tick, the first of `items` with its id. A tick whose
    // risk is gone is skipped and stays ticked, so it comes back with its risk.
    std::vector<MapRiskItem> risks(const std::vector<MapRiskItem>& items) const;

    bool operator==(const MapRiskSelection&) const = default;

private:
    std::vector<std::string> ids_;
};
