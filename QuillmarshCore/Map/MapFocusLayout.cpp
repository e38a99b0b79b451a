/*
 * Builds the whole focus view in its constructor. It takes the focus node's neighbourhood from
 * MapFacts and stacks each column's cards, centring every column against the tallest one. It then
 * indexes the cards by key and groups the system's edges among the shown cards. Only edges between
 * adjacent columns are kept, and each gets facing sides and a curve between ports. After
 * construction, frame and isFromOtherRepo only read the stored cards and keys.
 */
#include "QuillmarshCore/Map/MapFocusLayout.h"

#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

MapFocusLayout::MapFocusLayout(const MapSystem& system, const MapNodeKey& focusKey) : focus(focusKey) {
    using Role = Column::Role;
    auto around = MapFacts::neighbourhood(focusKey, system);
    struct Spec {
        Role role;
        std::vector<MapNodeKey> nodes;
        std::string title;
    };
    const Spec specs[] = {
        {Role::usedBy, around.usedBy, "Used by " + std::to_string(around.usedBy.size())},
        {Role::focus, {focusKey}, "Focus"},
        {Role::uses, around.uses, "Uses " + std::to_string(around.uses.size())},
        {Role::thenUses, around.usesTwoHops, "Then uses " + std::to_string(around.usesTwoHops.size())},
    };

    // Every card has the same height, which is 12 taller when the system holds several maps.
    double h = MapLayersLayout::cardHeight + (system.isMulti() ? 12 : 0);
    auto heightOf = [&](const Spec& spec) {
        auto n = double(spec.nodes.size());
        // A column is n cards plus n−1 gaps, and an empty column measures 0. With h 60 and three
        // cards: 3·60 + 2·14 = 208.
        return n * h + gap * (std::max(n, 1.0) - 1);
    };
    // Starting at one card height keeps the centre band a card tall even when every column is
    // empty.
    double tallest = h;
    for (const auto& spec : specs) tallest = std::max(tallest, heightOf(spec));

    std::map<MapNodeKey, MapCardFrame> index;
    for (int j = 0; j < 4; ++j) {
        const auto& spec = specs[j];
        double x = columnStep * j;
        double y = (tallest - heightOf(spec)) / 2;
        for (const auto& key : spec.nodes) {
            MapCardFrame card{key, {x, y, cardWidth, h}, false, j, std::nullopt, false};
            cards.push_back(card);
            // emplace keeps the first frame if one key appears in two columns; cards still holds
            // both.
            index.emplace(key, card);
            y += h + gap;
        }
        std::optional<Geometry::Rect> empty;
        // The placeholder strip is 20 high, centred on the middle of the tallest column.
        if (spec.nodes.empty()) empty = Geometry::Rect{x, tallest / 2 - 10, cardWidth, 20};
        columns.push_back({spec.role, spec.nodes, spec.title, {x, -34, cardWidth, 20}, empty});
    }

    std::set<int> maps;
    for (const auto& card : cards) maps.insert(card.key.map);
    repoCount = int(maps.size());

    auto shown = [&](const MapNodeKey& key) -> std::optional<MapNodeKey> {
        if (index.contains(key)) return key;
        return std::nullopt;
    };
    // Only keys that have a card resolve, so edges to nodes outside the four columns are dropped
    // before grouping.
    for (auto& edge : MapEdgeGrouping::group(system.edges, shown)) {
        int a = index.at(edge.a).column, b = index.at(edge.b).column;
        // Edges inside one column, or skipping a column (used-by straight to uses), are not drawn.
        if (std::abs(a - b) != 1) continue;
        edge.startSide = a < b ? MapSide::right : MapSide::left;
        edge.endSide = a < b ? MapSide::left : MapSide::right;
        edges.push_back(std::move(edge));
    }
    std::vector<int> positions;
    for (std::size_t i = 0; i < edges.size(); ++i) positions.push_back(int(i));
    MapEdgeGrouping::curveBetweenPorts(positions, edges, index, MapLayersLayout::portPad);

    // There is a 20 margin left and right; the top reaches −96 to take in the titles at −34.
    worldBox = {-20, -96, 3 * columnStep + cardWidth + 40, tallest + 116};
}

std::optional<MapCardFrame> MapFocusLayout::frame(const MapNodeKey& key) const {
    for (const auto& card : cards)
        if (card.key == key) return card;
    // A linear scan that returns the first card with this key.
    return std::nullopt;
}
