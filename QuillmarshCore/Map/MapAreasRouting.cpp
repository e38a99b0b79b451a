/*
 * Turns the system's edges into drawn lines and per-box-pair bundles for the areas layout, routing
 * them through the gutters between grid rows and columns. One GridRouter is built per call from
 * the layout's columns, rows and the per-row blocked extents. Every line and then every bundle is
 * routed through it. Its lane counters spread repeated uses of one gutter or channel apart, so the
 * order of routing calls changes the result. Edges inside one box become curved node lines; the
 * rest get orthogonal waypoints, and cross lines are also tallied by box pair into bundles.
 */
#include "QuillmarshCore/Map/MapAreasRouting.h"

#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <algorithm>
#include <cmath>

using Geometry::Point;
using Geometry::Rect;

using Layout = MapAreasLayout;
using Router = MapAreasLayout::GridRouter;

// Channels run half a region gap outside each column edge. With columns at 0 and 200, width 180
// and a gap of 20, this gives -10, 190, 190, 390. Sorting and unique leave -10, 190, 390, so
// neighbouring columns share one channel.
Router::GridRouter(std::vector<double> columnX_, double columnWidth_, std::vector<double> rowY_, std::vector<double> rowHeights_,
                   std::vector<std::vector<std::pair<double, double>>> blocked_)
    : columnX(std::move(columnX_)), columnWidth(columnWidth_), rowY(std::move(rowY_)), rowHeights(std::move(rowHeights_)),
      blocked(std::move(blocked_)) {
    for (double cx : columnX) {
        verticals.push_back(cx - Layout::regionGap / 2);
        verticals.push_back(cx + columnWidth + Layout::regionGap / 2);
    }
    std::sort(verticals.begin(), verticals.end());
    verticals.erase(std::unique(verticals.begin(), verticals.end()), verticals.end());
}

// Gutter g is the band just above row g. A g of 0 or less gives the band above the first row, g at
// or past the row count gives the band below the last row, and no rows gives 0.
double Router::gutterY(int g) const {
    int rows = int(rowY.size());
    if (rows == 0) return 0;
    if (g > 0 && g < rows) return rowY[std::size_t(g)] - Layout::regionGap / 2;
    if (g >= rows) return rowY.back() + rowHeights.back() + Layout::regionGap / 2;
    return rowY[0] - Layout::regionGap / 2;
}

// A channel is blocked in this row only when it lies more than one unit inside an extent. If every
// channel is blocked, all channels are used again; if there are none, x is kept. A tie keeps the
// leftmost, because the comparison is strict.
double Router::nearestVertical(int row, double x) const {
    std::vector<double> candidates;
    for (double v : verticals) {
        bool inside = false;
        if (row >= 0 && std::size_t(row) < blocked.size())
            for (const auto& [low, high] : blocked[std::size_t(row)])
                if (low + 1 < v && v < high - 1) inside = true;
        if (!inside) candidates.push_back(v);
    }
    if (candidates.empty()) candidates = verticals;
    if (candidates.empty()) return x;
    double best = candidates.front();
    for (double v : candidates)
        if (std::abs(v - x) < std::abs(best - x)) best = v;
    return best;
}

// Successive uses of one key alternate 7 units either side of centre: the first use gives 0, the
// third 7 and the ninth 28, and the tenth wraps to 0. laneUse lasts as long as the router, so
// every route shares the counts.
double Router::offset(const std::string& key) {
    static constexpr double lanes[] = {0, -7, 7, -14, 14, -21, 21, -28, 28};
    int n = laneUse[key]++;
    return lanes[n % 9];
}

std::vector<Point> Router::route(const Layout::BoxGeometry& from, const Layout::BoxGeometry& to, double x1, double x2) {
    auto horizontal = [&](int g) { return gutterY(g) + offset("h" + std::to_string(g)); };
    // Boxes in one row are joined through the gutter below it, so both ends sit on bottom edges.
    if (from.row == to.row) {
        double y = horizontal(from.row + 1);
        return {{x1, from.rect.maxY()}, {x1, y}, {x2, y}, {x2, to.rect.maxY()}};
    }
    bool down = from.row < to.row;
    std::vector<Point> points{{x1, down ? from.rect.maxY() : from.rect.minY()}};
    double x = x1;
    int i = from.row;
    // Each step drops into the gutter toward the next row. If that row is the target's, the line
    // crosses to x2 and ends; otherwise it moves to the free channel of that row nearest x2 and
    // passes down it. After 200 steps the points so far are returned.
    for (int step = 0; step < 200; ++step) {
        double y = horizontal(down ? i + 1 : i);
        points.push_back({x, y});
        int next = down ? i + 1 : i - 1;
        if (next == to.row) {
            points.push_back({x2, y});
            points.push_back({x2, down ? to.rect.minY() : to.rect.maxY()});
            return points;
        }
        double v = nearestVertical(next, x2);
        // The key joins the rounded channel x with the row, so channel 190.4 in row 2 uses
        // "v190:2" and lines sharing it fan out.
        x = v + offset("v" + std::to_string(static_cast<long long>(std::floor(v + 0.5))) + ":" + std::to_string(next));
        points.push_back({x, y});
        i = next;
    }
    return points;
}

// A whole-repo port starts at its middle shifted by jitter(key, 40) and keeps the route as is. A
// card swaps the route's first point for a stub from its right edge's middle to half a card gap
// beyond. A card target swaps the last point for a run back into its right edge, and ">" gives
// that end its own jitter.
std::vector<Point> Router::nodeRoute(const Rect& a, bool isPortA, const Layout::BoxGeometry& boxA, const Rect& b, bool isPortB,
                                     const Layout::BoxGeometry& boxB, const std::string& key) {
    double startX = isPortA ? a.midX() + Layout::jitter(key, 40) : a.maxX() + Layout::cardGapX / 2;
    double endX = isPortB ? b.midX() + Layout::jitter(key + ">", 40) : b.maxX() + Layout::cardGapX / 2;
    auto r = route(boxA, boxB, startX, endX);
    std::vector<Point> points;
    if (isPortA) {
        points = r;
    } else {
        points = {{a.maxX(), a.midY()}, {startX, a.midY()}};
        points.insert(points.end(), r.begin() + 1, r.end());
    }
    if (!isPortB) {
        points.pop_back();
        points.push_back({endX, b.midY()});
        points.push_back({b.maxX(), b.midY()});
    }
    return points;
}

namespace MapAreasRouting {

void route(Layout& layout, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
           std::vector<std::vector<std::pair<double, double>>> blocked) {
    Router router(layout.columnX, layout.columnWidth, layout.rowY, layout.rowHeights, std::move(blocked));

    std::map<MapNodeKey, MapCardFrame> cards;
    std::map<MapNodeKey, MapAreasBox> boxOf;
    for (const auto& card : layout.cards) {
        cards.emplace(card.key, card);
        if (card.region) boxOf.emplace(card.key, MapAreasBox::region(*card.region));
    }
    // Each repo frame gets a 2×2 card centred on its port, keyed as the whole repo, so repo-level
    // lines have a card to leave from.
    for (const auto& frame : layout.repoFrames) {
        Point p = layout.ports.at(frame.map);
        auto key = MapNodeKey::wholeRepo(frame.map);
        cards.emplace(key, MapCardFrame{key, {p.x - 1, p.y - 1, 2, 2}, false, 0, std::nullopt, false});
        boxOf.emplace(key, MapAreasBox::repo(frame.map));
    }
    std::map<MapAreasBox, Layout::BoxGeometry> geometry;
    // Repo frames route from their header with row -1, which gutterY treats as above the first
    // row.
    for (const auto& region : layout.regions) geometry[MapAreasBox::region(region.id)] = {region.rect, region.row, false};
    for (const auto& frame : layout.repoFrames) geometry[MapAreasBox::repo(frame.map)] = {frame.header, -1, true};

    auto resolve = [&](const MapNodeKey& key) -> std::optional<MapNodeKey> {
        if (cards.contains(key)) return key;
        if (system.isMulti())
            if (auto target = system.standInTarget(key); target && cards.contains(*target)) return target;
        return std::nullopt;
    };
    auto lines = MapEdgeGrouping::group(system.edges, resolve);

    std::vector<int> inside;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto& line = lines[i];
        const auto& a = cards.at(line.a);
        const auto& b = cards.at(line.b);
        const auto& boxA = boxOf.at(line.a);
        const auto& boxB = boxOf.at(line.b);
        // Lines inside one box only get facing sides here; their indices go to curveBetweenPorts
        // after the loop.
        if (boxA == boxB) {
            line.kind = MapDrawnEdge::Kind::node;
            std::tie(line.startSide, line.endSide) = Layout::facingSides(a.rect, b.rect);
            inside.push_back(int(i));
            continue;
        }
        bool isHub = hubs.contains(line.a) || hubs.contains(line.b);
        line.kind = isHub && !line.crossesRepos() ? MapDrawnEdge::Kind::hub : MapDrawnEdge::Kind::cross;
        line.waypoints = router.nodeRoute(a.rect, line.a.isWholeRepo(), geometry.at(boxA), b.rect, line.b.isWholeRepo(),
                                          geometry.at(boxB), line.id);
        line.path = MapPath::rounded(line.waypoints, 12);
    }
    MapEdgeGrouping::curveBetweenPorts(inside, lines, cards, MapLayersLayout::portPad);

    struct Count {
        MapAreasBox a, b;
        int count = 0, ab = 0, ba = 0;
        bool drift = false;
    };
    // Edges of cross lines are counted per unordered box pair, keyed "lower|higher" by
    // description, so A→B and B→A share a bundle. ab counts edges leaving the lower box and ba the
    // reverse. Unresolved or same-box edges are skipped.
    std::map<std::string, Count> tally;
    for (const auto& line : lines) {
        if (line.kind != MapDrawnEdge::Kind::cross) continue;
        for (const auto& edge : line.edges) {
            auto from = resolve(edge.from), to = resolve(edge.to);
            if (!from || !to || !boxOf.contains(*from) || !boxOf.contains(*to)) continue;
            const auto& fromBox = boxOf.at(*from);
            const auto& toBox = boxOf.at(*to);
            if (fromBox == toBox) continue;
            const auto& lo = toBox < fromBox ? toBox : fromBox;
            const auto& hi = toBox < fromBox ? fromBox : toBox;
            auto [found, added] = tally.try_emplace(lo.description() + "|" + hi.description(), Count{lo, hi});
            auto& count = found->second;
            count.count += 1;
            (fromBox == lo ? count.ab : count.ba) += 1;
            if (edge.missingAt) count.drift = true;
        }
    }
    std::vector<std::string> keys;
    for (const auto& [key, count] : tally) keys.push_back(key);
    // Bundles are routed in jsSort order after all lines, so their lanes continue from the lines'
    // counts in a repeatable order.
    jsSort(keys);
    for (const auto& key : keys) {
        const auto& count = tally.at(key);
        const auto& A = geometry.at(count.a);
        const auto& B = geometry.at(count.b);
        double x1 = A.rect.midX() + Layout::jitter(key, A.rect.width * (A.port ? 0.3 : 0.5));
        double x2 = B.rect.midX() + Layout::jitter(key + ">", B.rect.width * (B.port ? 0.3 : 0.5));
        Layout::Bundle bundle;
        bundle.id = key;
        bundle.a = count.a;
        bundle.b = count.b;
        bundle.count = count.count;
        bundle.forward = count.ab;
        bundle.backward = count.ba;
        bundle.crossesRepos = count.a.map() != count.b.map();
        bundle.hasMissingAt = count.drift;
        bundle.waypoints = router.route(A, B, x1, x2);
        bundle.path = MapPath::rounded(bundle.waypoints, 16);
        bundle.badgeCandidates = Layout::badgeCandidates(bundle.waypoints);
        layout.bundles.push_back(std::move(bundle));
    }
    layout.edges = std::move(lines);
}

}  // namespace MapAreasRouting
