#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

using Geometry::Point;

namespace {

using Layout = MapLayersLayout;

// A child shows under its parent: its parent is another node of the map with no parent of its own.
// Deeper nodes stand as top-level cards in their own band.
bool isChild(const MapNode& node, const LoadedMap& map) {
    if (!node.parent || *node.parent == node.id) return false;
    auto parent = map.nodes.find(*node.parent);
    return parent != map.nodes.end() && !parent->second.parent;
}

std::vector<const MapNode*> inOrder(std::vector<const MapNode*> nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const MapNode* a, const MapNode* b) { return LoadedMap::byOrder(*a, *b); });
    return nodes;
}

int highRisks(const MapNode& node) {
    return int(std::count_if(node.risks.begin(), node.risks.end(), [](const MapRisk& risk) { return risk.level == MapRiskLevel::high; }));
}

struct Span {
    double top;
    double bottom;
};

std::vector<Layout::Gap> gapsOf(const std::vector<Span>& spans) {
    std::vector<Layout::Gap> gaps;
    for (std::size_t j = 0; j + 1 < spans.size(); ++j) gaps.push_back({spans[j].bottom, spans[j + 1].top, int(j)});
    gaps.push_back({spans.empty() ? 0 : spans.back().bottom, Layout::noBottom, std::nullopt});
    return gaps;
}

// A lane offer through one gap: its key in `laneUse`, the y offered and its price.
struct Offer {
    bool wide = false;
    std::string prefix;  // "<column>:<label>"
    double y = 0;
    double cost = 0;
};

std::string slotKey(const std::string& prefix, double y) {
    return prefix + ":" + std::to_string(static_cast<long long>(std::floor(y / 6 + 0.5)));
}

}  // namespace

std::vector<MapBand> MapLayersLayout::bands(const LoadedMap& map) {
    std::vector<MapBand> unique;
    for (const auto& band : map.bands())
        if (std::none_of(unique.begin(), unique.end(), [&](const MapBand& kept) { return kept.id == band.id; })) unique.push_back(band);
    return unique;
}

MapLayersLayout::MapLayersLayout(const MapSystem& system, int mapIndex, const std::set<std::string>& open, const MapMeasure& measure)
    : map(mapIndex) {
    const LoadedMap& loaded = system.maps.at(std::size_t(mapIndex));
    auto bandList = bands(loaded);
    std::set<std::string> listed;
    for (const auto& band : bandList) listed.insert(band.id);

    // Each node's standing is worked out once, and what is looked up by id later is hashed: the
    // nodes are kept in a tree of strings, and a walk down it per look-up grows with the map.
    struct Standing {
        const MapNode* node;
        bool child;
        const std::string* band;  // its column's; null when the manifest lists no such band
    };
    std::vector<Standing> standings;
    std::unordered_map<std::string_view, std::vector<const MapNode*>> children;  // by parent id
    for (const auto& [id, node] : loaded.nodes) {
        bool child = isChild(node, loaded);
        const std::string& band = child ? loaded.nodes.at(*node.parent).band : node.band;
        standings.push_back({&node, child, listed.contains(band) ? &band : nullptr});
        if (child) children[*node.parent].push_back(&node);
    }
    for (auto& [parent, kids] : children) kids = inOrder(std::move(kids));

    bool anyUnknown = std::any_of(standings.begin(), standings.end(), [](const Standing& s) { return !s.band; });
    if (anyUnknown && !listed.contains(unknownBand)) bandList.push_back({unknownBand, "Unknown band"});
    std::unordered_map<std::string_view, std::size_t> columnOf;  // by band id
    for (std::size_t i = 0; i < bandList.size(); ++i) columnOf.emplace(bandList[i].id, i);
    std::vector<std::vector<const MapNode*>> topLevel(bandList.size());
    for (const auto& standing : standings)
        if (!standing.child) topLevel[columnOf.at(standing.band ? *standing.band : unknownBand)].push_back(standing.node);

    double reach = 0;
    for (std::size_t i = 0; i < bandList.size(); ++i) {
        int column = int(i);
        double x = step * double(i);
        auto nodes = inOrder(std::move(topLevel[i]));

        std::vector<Span> spans;
        double y = 0;
        for (const MapNode* node : nodes) {
            int high = highRisks(*node);
            auto kids = children.find(node->id);
            bool hasKids = kids != children.end() && !kids->second.empty();
            double room = columnWidth - 36 - (high > 0 ? 26 : 0) - (hasKids ? 34 : 0);
            bool wraps = room < measure(node->title, MapTextStyle::cardTitle).width;
            cards.push_back({{mapIndex, node->id}, {x, y, columnWidth, cardHeight}, false, column, std::nullopt, wraps});
            double bottom = y + cardHeight;
            if (hasKids && open.contains(node->id)) {
                bottom += 5;
                for (const MapNode* child : kids->second) {
                    double childRoom = columnWidth - 52 - (highRisks(*child) > 0 ? 26 : 0);
                    bool childWraps = childRoom < measure(child->title, MapTextStyle::childTitle).width;
                    double h = childWraps ? childHeight + childWrapExtra : childHeight;
                    cards.push_back({{mapIndex, child->id}, {x + 12, bottom, columnWidth - 18, h}, true, column, std::nullopt, childWraps});
                    bottom += h + childGap;
                }
                bottom += 3;
                groupFrames[{mapIndex, node->id}] = {x, y + cardHeight - 2, columnWidth, bottom - y - cardHeight + 2};
            }
            spans.push_back({y, bottom});
            y = bottom + gap;
        }
        reach = std::max(reach, y);
        gaps.push_back(gapsOf(spans));
        columns.push_back({bandList[i], column, {}, int(nodes.size())});
    }

    double height = std::max(reach, 3 * cardHeight) + 6;
    for (auto& column : columns) column.rect = {step * column.index - 8, -8 - headerHeight, columnWidth + 16, headerHeight + height + 8};
    worldBox = {-8, -8 - headerHeight, step * double(std::max(int(columns.size()) - 1, 0)) + columnWidth + 16, height + headerHeight + 8};

    // The card each node shows on: its own, or its parent's while the parent is closed.
    std::unordered_map<std::string_view, std::size_t> shownOn;  // by node id, a position in `cards`
    for (std::size_t i = 0; i < cards.size(); ++i) shownOn.emplace(cards[i].key.id, i);
    for (const auto& standing : standings)
        if (standing.child && !open.contains(*standing.node->parent)) shownOn.emplace(standing.node->id, shownOn.at(*standing.node->parent));
    // Other maps' nodes show on no card here, so their edges drop out of the grouping.
    auto visible = [&](const MapNodeKey& key) -> std::optional<MapNodeKey> {
        if (key.map != mapIndex) return std::nullopt;
        auto shown = shownOn.find(key.id);
        if (shown == shownOn.end()) return std::nullopt;
        return cards[shown->second].key;
    };
    edges = MapEdgeGrouping::group(system.writtenEdges, visible);

    // Each line's cards are found once, and the passes below read them by the line's position.
    MapEdgeGrouping::LineFrames frames;
    frames.reserve(edges.size());
    for (const auto& edge : edges) frames.emplace_back(&cards[shownOn.at(edge.a.id)], &cards[shownOn.at(edge.b.id)]);
    std::vector<int> positions;
    std::vector<std::pair<int, int>> ends;  // the columns of each edge's cards
    for (std::size_t i = 0; i < edges.size(); ++i) {
        auto& edge = edges[i];
        int a = frames[i].first->column, b = frames[i].second->column;
        edge.startSide = b >= a ? MapSide::right : MapSide::left;
        edge.endSide = a >= b ? MapSide::right : MapSide::left;
        positions.push_back(int(i));
        ends.emplace_back(a, b);
    }
    auto ports = MapEdgeGrouping::ports(positions, edges, frames, portPad);  // every edge has both its cards framed

    // The shortest edges take their lanes first, by id among equals. The ids are copied side by side
    // for the sort, which would otherwise reach into a different edge at every comparison.
    std::string idText;
    for (const auto& edge : edges) idText += edge.id;
    std::vector<std::string_view> ids;
    std::size_t at = 0;
    for (const auto& edge : edges) {
        ids.push_back(std::string_view(idText).substr(at, edge.id.size()));
        at += edge.id.size();
    }
    auto distance = [&](int i) { return std::abs(ends[std::size_t(i)].second - ends[std::size_t(i)].first); };
    std::stable_sort(positions.begin(), positions.end(), [&](int x, int y) {
        if (distance(x) != distance(y)) return distance(x) < distance(y);
        return jsLess(ids[std::size_t(x)], ids[std::size_t(y)]);
    });
    Router router{gaps, int(columns.size()), {}};
    for (int i : positions) {
        auto& edge = edges[std::size_t(i)];
        auto [from, to] = *ports[std::size_t(i)];
        auto [a, b] = ends[std::size_t(i)];
        std::tie(edge.path, edge.waypoints) = router.route(from, a, to, b, edge.startSide == MapSide::left);
    }
}

std::optional<MapCardFrame> MapLayersLayout::frame(const MapNodeKey& key) const {
    for (const auto& card : cards)
        if (card.key == key) return card;
    return std::nullopt;
}

std::pair<MapPath, std::vector<Point>> MapLayersLayout::Router::route(Point from, int fromColumn, Point to, int toColumn, bool loopLeft) {
    if (fromColumn == toColumn) {
        double d = std::min(std::abs(to.y - from.y) * 0.16, 70.0) + 20;
        if (loopLeft) d = -d;
        return {MapPath{from, {MapPath::Curve{to, {from.x + d, from.y}, {to.x + d, to.y}}}}, {from, to}};
    }
    int s = fromColumn < toColumn ? 1 : -1;
    std::vector<Point> points;
    points.reserve(std::size_t(2 * std::abs(toColumn - fromColumn)));  // both ends and two per column crossed
    points.push_back(from);
    for (int c = fromColumn + s; c != toColumn; c += s) {
        if (c < 0 || c >= columnCount) continue;
        double left = step * c, right = left + columnWidth;
        double guess = to.x == from.x ? from.y : from.y + (to.y - from.y) * (((left + right) / 2 - from.x) / (to.x - from.x));
        double laneY = lane(c, guess);
        if (s > 0) {
            points.push_back({left - 9, laneY});
            points.push_back({right + 9, laneY});
        } else {
            points.push_back({right + 9, laneY});
            points.push_back({left - 9, laneY});
        }
    }
    points.push_back(to);
    MapPath path{from, {}};
    path.segments.reserve(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Point p = points[i], q = points[i + 1];
        if (i % 2 == 0) path.segments.push_back(MapPath::Curve{q, {p.x + (q.x - p.x) / 2, p.y}, {q.x - (q.x - p.x) / 2, q.y}});
        else path.segments.push_back(MapPath::Line{q});
    }
    return {path, points};
}

double MapLayersLayout::Router::lane(int column, double near) {
    if (column < 0 || column >= columnCount || std::size_t(column) >= gaps.size() || gaps[std::size_t(column)].empty()) return near;
    const auto& list = gaps[std::size_t(column)];
    static constexpr double narrowOffsets[] = {0, -3, 3, -1.5, 1.5};
    auto used = [&](const std::string& key) {
        auto found = laneUse.find(key);
        return found == laneUse.end() ? 0 : found->second;
    };
    auto offer = [&](const Gap& gap) {
        Offer offer;
        offer.prefix = std::to_string(column) + ":" + (gap.index ? std::to_string(*gap.index) : "end");
        if (gap.bottom - gap.top >= 40) {
            offer.wide = true;
            double clamped = std::min(gap.bottom - 10, std::max(gap.top + 10, near));
            int u = used(slotKey(offer.prefix, clamped));
            offer.y = clamped + 3 * u;
            offer.cost = 4 * u + std::abs(offer.y - near);
        } else {
            int u = used(offer.prefix);
            offer.y = (gap.top + gap.bottom) / 2 + narrowOffsets[u % 5];
            offer.cost = 16 * u + std::abs(offer.y - near);
        }
        return offer;
    };
    // The cheapest gap, the topmost of equals. No offer costs less than its gap's distance from
    // `near` less 10 (a wide lane stays 10 inside its gap, a narrow one within 3 of the middle), so
    // the search goes out from `near` both ways and stops once that least price passes the best
    // found: the gaps lie top to bottom, so it only grows on the way out.
    auto leastPrice = [&](std::size_t at) {
        const Gap& gap = list[at];
        return std::max({gap.top - near, near - gap.bottom, 0.0}) - 10;
    };
    std::optional<Offer> chosen;
    std::size_t chosenAt = 0;
    auto consider = [&](std::size_t at) {
        Offer priced = offer(list[at]);
        if (!chosen || priced.cost < chosen->cost || (priced.cost == chosen->cost && at < chosenAt)) chosen = priced, chosenAt = at;
    };
    if (std::isnan(near)) {
        for (std::size_t at = 0; at < list.size(); ++at) consider(at);
    } else {
        auto first = std::lower_bound(list.begin(), list.end(), near, [](const Gap& gap, double y) { return gap.bottom < y; });
        std::size_t down = std::size_t(first - list.begin()), up = down;  // the next to price below, and one past the next above
        while (down < list.size() || up > 0) {
            bool goDown = up == 0 || (down < list.size() && leastPrice(down) <= leastPrice(up - 1));
            std::size_t at = goDown ? down : up - 1;
            if (chosen && leastPrice(at) > chosen->cost + 1) break;  // 1 covers rounding in the prices
            consider(at);
            if (goDown) ++down;
            else --up;
        }
    }
    // A wide gap counts the lane under the slot of the y handed out, which may lie one slot past the
    // one that was priced.
    laneUse[chosen->wide ? slotKey(chosen->prefix, chosen->y) : chosen->prefix] += 1;
    return chosen->y;
}
