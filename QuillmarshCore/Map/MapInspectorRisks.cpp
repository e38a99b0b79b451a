#include "QuillmarshCore/Map/MapInspectorRisks.h"

#include "Platform/Text.h"

#include <algorithm>
#include <climits>
#include <map>

namespace MapInspector {

std::string normalizedQuery(std::string_view query) { return Text::lowercased(Text::trimmed(query)); }

}

namespace {

struct RegionTable {
    std::map<MapAreaID, std::size_t> position;
    std::map<MapAreaID, std::string> title;
};

RegionTable regionTable(const MapSystem& system) {
    RegionTable table;
    auto regions = MapFacts::regions(system);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        table.position.emplace(regions[i].id, i);  // the first region of an id counts
        table.title.emplace(regions[i].id, regions[i].title);
    }
    return table;
}

bool matches(const MapRiskItem& risk, const MapSystem& system, const std::string& query) {
    if (query.empty()) return true;
    if (Text::lowercased(risk.note).find(query) != std::string::npos) return true;
    if (const auto* node = system.node(risk.node); node && Text::lowercased(node->title).find(query) != std::string::npos)
        return true;
    // Ids are searched as written: a capital in an id is never found by a lower-cased query.
    if (risk.node.id.find(query) != std::string::npos) return true;
    return risk.riskID && risk.riskID->find(query) != std::string::npos;
}

}

std::string MapRiskList::AreaGroup::id() const {
    return std::to_string(area.map) + "/" + (area.feature ? *area.feature : "-");
}

std::size_t MapRiskList::LevelGroup::count() const {
    std::size_t count = 0;
    for (const auto& area : areas) count += area.risks.size();
    return count;
}

std::vector<MapRiskItem> MapRiskList::LevelGroup::risks() const {
    std::vector<MapRiskItem> all;
    for (const auto& area : areas) all.insert(all.end(), area.risks.begin(), area.risks.end());
    return all;
}

std::string MapRiskList::LevelGroup::id() const { return std::string(rawValue(level)); }

MapRiskList::MapRiskList(const MapSystem& system, const Filter& filter) {
    auto all = MapFacts::risks(system);
    total = all.size();
    auto regions = regionTable(system);
    auto query = MapInspector::normalizedQuery(filter.query);

    std::vector<MapRiskItem> kept;
    for (auto& risk : all) {
        if (!filter.levels.contains(risk.level)) continue;
        if (filter.area && risk.area != *filter.area) continue;
        if (filter.repo && risk.node.map != *filter.repo) continue;
        if (!matches(risk, system, query)) continue;
        kept.push_back(std::move(risk));
    }

    auto rank = [&](const MapAreaID& area) {
        auto found = regions.position.find(area);
        return found == regions.position.end() ? SIZE_MAX : found->second;  // unlisted areas last
    };
    for (auto level : {MapRiskLevel::high, MapRiskLevel::watch, MapRiskLevel::info}) {
        std::vector<AreaGroup> areas;
        for (const auto& risk : kept) {
            if (risk.level != level) continue;
            auto group = std::ranges::find_if(areas, [&](const AreaGroup& g) { return g.area == risk.area; });
            if (group == areas.end()) {
                auto title = regions.title.find(risk.area);
                std::string shown = title != regions.title.end() ? title->second
                                    : risk.area.feature        ? *risk.area.feature
                                                               : "No area yet";
                group = areas.insert(areas.end(), AreaGroup{risk.area, std::move(shown), {}});
            }
            group->risks.push_back(risk);
        }
        if (areas.empty()) continue;
        std::stable_sort(areas.begin(), areas.end(), [&](const AreaGroup& a, const AreaGroup& b) {
            auto ra = rank(a.area), rb = rank(b.area);
            if (ra != rb) return ra < rb;
            return a.area < b.area;  // map index, then feature, no feature as U+FFFF
        });
        groups.push_back({level, std::move(areas)});
    }
}

std::size_t MapRiskList::shown() const {
    std::size_t count = 0;
    for (const auto& group : groups) count += group.count();
    return count;
}

std::vector<MapRiskItem> MapRiskList::risks() const {
    std::vector<MapRiskItem> all;
    for (const auto& group : groups) {
        auto risks = group.risks();
        all.insert(all.end(), risks.begin(), risks.end());
    }
    return all;
}

bool MapRiskSelection::contains(const std::string& id) const { return std::ranges::find(ids_, id) != ids_.end(); }

void MapRiskSelection::toggle(const std::string& id) {
    auto found = std::ranges::find(ids_, id);
    if (found != ids_.end()) {
        ids_.erase(found);
    } else {
        ids_.push_back(id);
    }
}

void MapRiskSelection::toggleAll(const std::vector<std::string>& ids) {
    if (allTicked(ids)) {
        std::erase_if(ids_, [&](const std::string& id) { return std::ranges::find(ids, id) != ids.end(); });
        return;
    }
    for (const auto& id : ids)
        if (!contains(id)) ids_.push_back(id);
}

bool MapRiskSelection::allTicked(const std::vector<std::string>& ids) const {
    return !ids.empty() && std::ranges::all_of(ids, [&](const std::string& id) { return contains(id); });
}

void MapRiskSelection::remove(const std::string& id) { std::erase(ids_, id); }

std::vector<MapRiskItem> MapRiskSelection::risks(const std::vector<MapRiskItem>& items) const {
    std::vector<MapRiskItem> picked;
    for (const auto& id : ids_) {
        auto found = std::ranges::find_if(items, [&](const MapRiskItem& item) { return item.id == id; });
        if (found != items.end()) picked.push_back(*found);
    }
    return picked;
}
