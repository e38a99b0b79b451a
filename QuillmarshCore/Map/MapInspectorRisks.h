#pragma once
// The map inspector's risk list: every risk written on the nodes of a system of maps, filtered by
// level, area, map and search text and grouped by level (high first) and, inside a level, by area
// in the order the map view lays the areas out. Beside it, the tick list of risks a person picks,
// which names risks by their system-wide id so ticks survive the system being rebuilt. Plain
// values: no disk, no clock.
#include "QuillmarshCore/Map/MapFacts.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct MapRiskList {
    // The defaults show every risk.
    struct Filter {
        std::set<MapRiskLevel> levels;
        std::optional<MapAreaID> area;
        std::optional<int> repo;  // a map index
        // Lower-cased notes and node titles are searched, and node and risk ids as written.
        std::string query;

        explicit Filter(std::set<MapRiskLevel> levels = allLevels(), std::optional<MapAreaID> area = std::nullopt,
                        std::optional<int> repo = std::nullopt, std::string query = "")
            : levels(std::move(levels)), area(std::move(area)), repo(repo), query(std::move(query)) {}
        static std::set<MapRiskLevel> allLevels() { return {MapRiskLevel::info, MapRiskLevel::watch, MapRiskLevel::high}; }
        bool operator==(const Filter&) const = default;
    };

    struct AreaGroup {
        MapAreaID area;
        std::string title;
        std::vector<MapRiskItem> risks;  // in the system's risk order
        std::string id() const;          // "0/billing", "1/-"
        bool operator==(const AreaGroup&) const = default;
    };

    struct LevelGroup {
        MapRiskLevel level = MapRiskLevel::info;
        std::vector<AreaGroup> areas;
        std::size_t count() const;
        std::vector<MapRiskItem> risks() const;
        std::string id() const;  // the level's word
        bool operator==(const LevelGroup&) const = default;
    };

    std::vector<LevelGroup> groups;  // high, watch, info; a level without risks has no group
    std::size_t total = 0;           // every risk of the system, before filtering

    MapRiskList() = default;
    explicit MapRiskList(const MapSystem& system, const Filter& filter = Filter());

    std::size_t shown() const;
    std::vector<MapRiskItem> risks() const;  // in display order

    bool operator==(const MapRiskList&) const = default;
};

// The ticked risks, by id, in the order they were ticked.
class MapRiskSelection {
public:
    MapRiskSelection() = default;
    explicit MapRiskSelection(std::vector<std::string> ids) : ids_(std::move(ids)) {}

    const std::vector<std::string>& ids() const { return ids_; }
    std::size_t count() const { return ids_.size(); }
    bool isEmpty() const { return ids_.empty(); }
    bool contains(const std::string& id) const;

    // Unticks the first occurrence, or ticks at the end.
    void toggle(const std::string& id);
    // Unticks them all when `allTicked(ids)`; otherwise ticks each missing one once, in list order.
    void toggleAll(const std::vector<std::string>& ids);
    // False for an empty list.
    bool allTicked(const std::vector<std::string>& ids) const;
    void remove(const std::string& id);
    void clear() { ids_.clear(); }
    // For each tick in order, the first item with its id; ticks naming no item are skipped (and
    // stay ticked).
    std::vector<MapRiskItem> risks(const std::vector<MapRiskItem>& items) const;

    bool operator==(const MapRiskSelection&) const = default;

private:
    std::vector<std::string> ids_;
};

namespace MapInspector {
// The search text as filters compare it: trimmed of white space and line breaks, lower-cased.
std::string normalizedQuery(std::string_view query);
}
