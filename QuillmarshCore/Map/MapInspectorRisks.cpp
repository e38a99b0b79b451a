/*
 * Splits the system's risks by level, in the fixed order high, watch, info. It keeps those that
 * pass the filter and search, groups each level by area, and orders the areas by region position.
 * Filter builders each return a changed copy and leave the original alone. The selection is an
 * ordered list of ids in tick order, toggled one at a time or as a set. It is mapped back to risk
 * items by id.
 */
#include "QuillmarshCore/Map/MapInspectorRisks.h"

#include "Platform/EnumWords.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Map/MapInspector.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>

namespace {

bool found(const std::string& in, const std::string& text) { return in.find(text) != std::string::npos; }

// The note and node title are lower-cased before searching; the node id and risk id are searched
// as written.
bool matches(const MapRiskItem& risk, const std::string& text, const MapSystem& system) {
    if (text.empty()) return true;
    if (found(Text::lowercased(risk.note), text)) return true;
    if (const MapNode* node = system.node(risk.node); node && found(Text::lowercased(node->title), text)) return true;
    if (found(risk.node.id, text)) return true;
    return risk.riskID && found(*risk.riskID, text);
}

bool kept(const MapRiskItem& risk, const MapRiskList::Filter& filter) {
    // A risk passes only if its level is in the set; an unset area or repo restricts nothing.
    return filter.levels.contains(risk.level) && (!filter.area || risk.area == *filter.area) &&
           (!filter.repo || risk.node.map == *filter.repo);
}

}

MapRiskList::Filter MapRiskList::Filter::withLevels(std::set<MapRiskLevel> shown) const {
    auto filter = *this;
    filter.levels = std::move(shown);
    return filter;
}

MapRiskList::Filter MapRiskList::Filter::inArea(MapAreaID only) const {
    auto filter = *this;
    filter.area = std::move(only);
    return filter;
}

MapRiskList::Filter MapRiskList::Filter::onMap(int only) const {
    auto filter = *this;
    filter.repo = only;
    return filter;
}

MapRiskList::Filter MapRiskList::Filter::matching(std::string text) const {
    auto filter = *this;
    filter.query = std::move(text);
    return filter;
}

MapRiskList::MapRiskList(const MapSystem& system) : MapRiskList(system, Filter()) {}

MapRiskList::MapRiskList(const MapSystem& system, const Filter& filter) {
    auto all = MapFacts::risks(system);
    // `total` counts every risk before filtering, so comparing `shown()` with it tells how many
    // the filter hides.
    total = int(all.size());
    MapInspector::AreaTitles titles(system);
    auto text = MapInspector::searchText(filter.query);

    // The fixed order puts groups high first. A level with no kept risk gets no group at all.
    for (auto level : {MapRiskLevel::high, MapRiskLevel::watch, MapRiskLevel::info}) {
        std::map<MapAreaID, std::vector<MapRiskItem>> byArea;
        for (const auto& risk : all)
            if (risk.level == level && kept(risk, filter) && matches(risk, text, system)) byArea[risk.area].push_back(risk);
        if (byArea.empty()) continue;

        // The map already holds the areas by map index, then feature; the regions' order goes first,
        // and an area the view does not draw follows every drawn one.
        LevelGroup group{level, {}};
        // `byArea` already holds one entry per area, so each area appears once within a level.
        for (auto& [area, risks] : byArea) group.areas.push_back({area, titles.title(area), std::move(risks)});
        // Undrawn areas get the largest `size_t`. The stable sort keeps their key order among
        // themselves and the drawn areas' key order among any ties.
        auto place = [&](const AreaGroup& g) { return titles.position(g.area).value_or(std::numeric_limits<std::size_t>::max()); };
        std::stable_sort(group.areas.begin(), group.areas.end(),
                         [&](const AreaGroup& a, const AreaGroup& b) { return place(a) < place(b); });
        groups.push_back(std::move(group));
    }
}

// The sum of every area's risk count in this level.
int MapRiskList::LevelGroup::count() const {
    int sum = 0;
    for (const auto& area : areas) sum += int(area.risks.size());
    return sum;
}

std::vector<MapRiskItem> MapRiskList::LevelGroup::risks() const {
    std::vector<MapRiskItem> all;
    for (const auto& area : areas) all.insert(all.end(), area.risks.begin(), area.risks.end());
    return all;
}

std::string MapRiskList::LevelGroup::id() const { return std::string(rawValue(level)); }

// Equals the length of `risks()`: every kept risk, across all levels.
int MapRiskList::shown() const {
    int sum = 0;
    for (const auto& group : groups) sum += group.count();
    return sum;
}

// Level order first, then area order within each level, then the system's order within an area.
std::vector<MapRiskItem> MapRiskList::risks() const {
    std::vector<MapRiskItem> all;
    for (const auto& group : groups) {
        auto risks = group.risks();
        all.insert(all.end(), risks.begin(), risks.end());
    }
    return all;
}

bool MapRiskSelection::contains(const std::string& id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }

// A new id goes at the end, so `ids_` stays in tick order and never holds a duplicate.
void MapRiskSelection::toggle(const std::string& id) {
    if (auto at = std::find(ids_.begin(), ids_.end(), id); at != ids_.end())
        ids_.erase(at);
    else
        ids_.push_back(id);
}

// An empty list never counts as all ticked, so `toggleAll` on an empty list changes nothing.
bool MapRiskSelection::allTicked(const std::vector<std::string>& ids) const {
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return contains(id); });
}

// Removes exactly the given ids only when all are ticked, leaving other ticks alone. Otherwise it
// appends only the missing ones. Ticked [a] with ids [a, b] gives [a, b], and a second call gives
// [].
void MapRiskSelection::toggleAll(const std::vector<std::string>& ids) {
    if (allTicked(ids)) {
        std::erase_if(ids_, [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
        return;
    }
    for (const auto& id : ids)
        if (!contains(id)) ids_.push_back(id);
}

// Erases every copy, although toggling never adds one twice.
void MapRiskSelection::remove(const std::string& id) { std::erase(ids_, id); }

// Results come in tick order. An id with no matching item is skipped but stays selected. Of items
// sharing an id, the first is taken.
std::vector<MapRiskItem> MapRiskSelection::risks(const std::vector<MapRiskItem>& items) const {
    std::vector<MapRiskItem> ticked;
    for (const auto& id : ids_) {
        auto item = std::find_if(items.begin(), items.end(), [&](const MapRiskItem& i) { return i.id == id; });
        if (item != items.end()) ticked.push_back(*item);
    }
    return ticked;
}
