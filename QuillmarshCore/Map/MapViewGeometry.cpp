/*
 * Works out what the map views draw over a finished layout. MapFlowGeometry turns each step of a
 * flow route into exactly one leg. A leg reuses the drawn edge between two cards when the stage
 * has one; otherwise it gets a fresh lane from the layers router or a curve between facing sides,
 * and actor steps get boxes placed beside their card. MapCompare merges base into head so that
 * removed nodes and edges can still be shown, then marks nodes and edges from the diff. MapCamera
 * is a scale-and-offset value whose methods return new cameras rather than changing this one.
 * MapMinimap and MapSearch derive an overview and a node filter from the same world data.
 */
#include "QuillmarshCore/Map/MapViewGeometry.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>
#include <map>

using Geometry::Point;
using Geometry::Rect;
using Geometry::Size;

namespace {

Point centre(const Rect& r) { return {r.midX(), r.midY()}; }

// The point halfway along the given side of the rectangle; left and right use the vertical middle,
// top and bottom the horizontal middle.
Point middleOf(const Rect& r, MapSide side) {
    switch (side) {
    case MapSide::left: return {r.minX(), r.midY()};
    case MapSide::right: return {r.maxX(), r.midY()};
    case MapSide::top: return {r.midX(), r.minY()};
    case MapSide::bottom: return {r.midX(), r.maxY()};
    }
    // Reached only for a value outside the four enumerators; returning the centre keeps the result
    // defined.
    return centre(r);
}

// The cards and drawn edges every stage offers.
struct StageParts {
    const std::vector<MapCardFrame>* cards;
    const std::vector<MapDrawnEdge>* edges;
};

// Every stage alternative must have `cards` and `edges` members. The returned pointers point into
// the layout, so they are valid only while that layout lives.
StageParts partsOf(const MapFlowGeometry::Stage& stage) {
    return std::visit([](const auto* layout) { return StageParts{&layout->cards, &layout->edges}; }, stage);
}

}  // namespace

// Prefers a vertical link unless the horizontal gap is more than 1.2 times the vertical one.
// Centres 100 apart in x and 50 in y give 60 < 100, so right/left. Centres 100 apart in x and 90
// in y give 108 ≥ 100, so bottom/top. Equal centres give top/bottom.
std::pair<MapSide, MapSide> MapFlowGeometry::openSides(const Rect& a, const Rect& b) {
    double dx = b.midX() - a.midX(), dy = b.midY() - a.midY();
    if (1.2 * std::abs(dy) < std::abs(dx)) return dx > 0 ? std::pair{MapSide::right, MapSide::left} : std::pair{MapSide::left, MapSide::right};
    return dy > 0 ? std::pair{MapSide::bottom, MapSide::top} : std::pair{MapSide::top, MapSide::bottom};
}

// For a reversed path the parameter is mirrored, so 0 still means where the leg starts. Hop and
// Stay give their one point for every `at`, and Hidden gives nothing.
std::optional<Point> MapFlowGeometry::Leg::point(double at) const {
    if (auto path = std::get_if<Path>(&value)) return path->path.point(path->reversed ? 1 - at : at);
    if (auto hop = std::get_if<Hop>(&value)) return hop->to;
    if (auto stay = std::get_if<Stay>(&value)) return stay->at;
    return std::nullopt;
}

// A reversed leg ends at the start of its stored path.
std::optional<Point> MapFlowGeometry::Leg::end() const {
    if (auto path = std::get_if<Path>(&value)) return path->reversed ? path->path.start : path->path.end();
    if (auto hop = std::get_if<Hop>(&value)) return hop->to;
    if (auto stay = std::get_if<Stay>(&value)) return stay->at;
    return std::nullopt;
}

// Every branch of the step loop pushes exactly one leg, so `legs[i]` always belongs to
// `route.steps[i]`.
MapFlowGeometry::MapFlowGeometry(const MapFlowRoute& route, const Stage& on, const Resolve& resolve) {
    auto parts = partsOf(on);
    std::map<MapNodeKey, const MapCardFrame*> cards;
    // `emplace` keeps the first card for a repeated key. The maps hold pointers into the stage's
    // vectors, which must not change while the constructor runs.
    for (const auto& card : *parts.cards) cards.emplace(card.key, &card);
    std::map<std::string, const MapDrawnEdge*> drawn;
    for (const auto& edge : *parts.edges) drawn.emplace(edge.id, &edge);

    // At most one of `layers` and `areas` is set; a focus stage leaves both null and takes the
    // generic branches.
    const auto* layers = std::holds_alternative<const MapLayersLayout*>(on) ? std::get<const MapLayersLayout*>(on) : nullptr;
    const auto* areas = std::holds_alternative<const MapAreasLayout*>(on) ? std::get<const MapAreasLayout*>(on) : nullptr;
    // Flows keep lanes of their own, apart from the layout's edges and from other flows.
    std::optional<MapLayersLayout::Router> router;
    if (layers) router = MapLayersLayout::Router{layers->gaps, int(layers->columns.size()), {}};
    // Maps the card an actor step reaches to that actor's index in `actors`. Later actor steps to
    // the same card reuse the box instead of adding another.
    std::map<MapNodeKey, std::size_t> actorIndex;

    auto cardOf = [&](const std::optional<MapNodeKey>& key) -> const MapCardFrame* {
        if (!key) return nullptr;
        auto found = cards.find(*key);
        return found == cards.end() ? nullptr : found->second;
    };

    for (const auto& step : route.steps) {
        if (step.missingNode) {
            legs.push_back({Hidden{}});
            continue;
        }
        // `resolve` turns the step's key into a card key on this stage; no key, or a key with no
        // card, hides the leg.
        auto to = resolve(step.to);
        const MapCardFrame* T = cardOf(to);
        if (!T) {
            legs.push_back({Hidden{}});
            continue;
        }
        // Only targets that reach a card are recorded. Sources are added later, and only for legs
        // that leave one card for another.
        nodes.insert(*to);

        if (!step.from) {
            double y = T->rect.midY();
            // The index stored is the size before the push, which is the index the new actor will
            // get. When `added` is false the existing box is used.
            auto [known, added] = actorIndex.try_emplace(*to, actors.size());
            if (added) {
                double x = 0, width = actorWidth;
                MapSide side = MapSide::right;
                if (layers) {
                    int n = int(layers->columns.size());
                    // Cards right of the middle column get their actor past the last column,
                    // facing left. With 5 columns the middle is 2: columns 3 and 4 go right, and 0
                    // to 2 go left.
                    if (T->column > double(n - 1) / 2) {
                        x = MapLayersLayout::step * (n - 1) + MapLayersLayout::columnWidth + 0.55 * MapLayersLayout::gutter;
                        side = MapSide::left;
                    } else {
                        // The box ends 0.55 of a gutter before x = 0, left of the first column.
                        x = -0.55 * MapLayersLayout::gutter - actorWidth;
                    }
                } else if (areas) {
                    // The box sits in the gap left of the card's region, inset 12 on each side. It
                    // falls back to the card's own rectangle when the card has no region or the
                    // region is not found.
                    Rect R = T->rect;
                    if (T->region)
                        if (auto region = areas->region(*T->region)) R = region->rect;
                    x = R.minX() - MapAreasLayout::regionGap + 12;
                    width = MapAreasLayout::regionGap - 24;
                } else {
                    // The box ends 24 points left of the card.
                    x = T->rect.minX() - 24 - actorWidth;
                }
                // The box is 34 high and centred on the card's middle height.
                actors.push_back({{x, y - 17, width, 34}, route.flow.actor, side});
            }
            const Actor& A = actors[known->second];
            MapPath path;
            if (layers) {
                int n = int(layers->columns.size());
                // The actor enters the router as a column just outside the grid on its own side:
                // -1 on the left, n on the right. It runs to the card's near edge.
                path = A.side == MapSide::right ? router->route({A.rect.maxX(), y}, -1, {T->rect.minX(), y}, T->column, false).first
                                                : router->route({A.rect.minX(), y}, n, {T->rect.maxX(), y}, T->column, false).first;
            } else {
                // Horizontal handles are 40% of the gap, clamped to [28, 260]. A gap of 100 gives
                // 40, a gap of 1000 gives 260, and a gap of 20 gives 28. This curve always runs
                // from the actor's right edge to the card's left edge.
                double d = std::clamp(0.4 * std::abs(T->rect.minX() - A.rect.maxX()), 28.0, 260.0);
                path = {{A.rect.maxX(), y}, {MapPath::Curve{{T->rect.minX(), y}, {A.rect.maxX() + d, y}, {T->rect.minX() - d, y}}}};
            }
            legs.push_back({Path{path, false, false, true}});
            continue;
        }

        // A meanwhile step never resolves its source, so the source card is not added to `nodes`.
        if (step.meanwhile) {
            legs.push_back({Hop{centre(T->rect)}});
            continue;
        }
        auto from = resolve(*step.from);
        const MapCardFrame* F = cardOf(from);
        // An unresolvable source, or a step within one card, stays at the target's centre.
        if (!F || *from == *to) {
            legs.push_back({Stay{centre(T->rect)}});
            continue;
        }
        nodes.insert(*from);
        // Drawn edge ids are looked up as "lo|hi", so ordering the two keys finds the edge
        // whichever way the step runs. The leg is reversed when the edge's `a` is not the source,
        // and it drifts when the step does not follow the edge.
        const MapNodeKey& lo = *to < *from ? *to : *from;
        const MapNodeKey& hi = *to < *from ? *from : *to;
        if (auto edge = drawn.find(lo.description() + "|" + hi.description()); edge != drawn.end()) {
            legs.push_back({Path{edge->second->path, !(edge->second->a == *from), !step.followsEdge, false}});
        } else if (layers) {
            // Leaves the source from the side facing the target's column, and enters the target
            // from the side facing the source's. Going from column 2 to column 4 uses the source's
            // right edge and the target's left edge; in the same column both use right edges.
            Point start = T->column >= F->column ? Point{F->rect.maxX(), F->rect.midY()} : Point{F->rect.minX(), F->rect.midY()};
            Point end = F->column >= T->column ? Point{T->rect.maxX(), T->rect.midY()} : Point{T->rect.minX(), T->rect.midY()};
            legs.push_back({Path{router->route(start, F->column, end, T->column, false).first, false, true, false}});
        } else {
            // On other stages the curve joins the facing sides chosen by `openSides`.
            auto [sF, sT] = openSides(F->rect, T->rect);
            legs.push_back({Path{MapPath::curve(middleOf(F->rect, sF), sF, middleOf(T->rect, sT), sT), false, true, false}});
        }
    }
}

// Starts from the head's nodes. Each removed node is put back from the base, or dropped if the
// base lacks it too.
MapCompare::MapCompare(const LoadedMap& base, const LoadedMap& head) : diff(MapDiff::from(base, head)) {
    auto nodes = head.nodes;
    for (const auto& id : diff.nodesRemoved) {
        if (auto found = base.nodes.find(id); found != base.nodes.end()) nodes.insert_or_assign(id, found->second);
        else nodes.erase(id);
    }
    // Removed edges are restored onto their writer in the merged map. The edge is skipped when the
    // writer was itself removed, since its base copy already carries its edges. It is also skipped
    // when either end is absent, or when no base entry matches on target, kind and position.
    for (const auto& ref : diff.edgesRemoved) {
        if (std::find(diff.nodesRemoved.begin(), diff.nodesRemoved.end(), ref.from) != diff.nodesRemoved.end()) continue;
        if (!nodes.contains(ref.from) || !nodes.contains(ref.to)) continue;
        auto writer = base.nodes.find(ref.from);
        if (writer == base.nodes.end()) continue;
        const auto& uses = writer->second.uses;
        auto entry = std::find_if(uses.begin(), uses.end(),
                                  [&](const MapEdge& e) { return e.to == ref.to && e.how == ref.how && e.at == ref.at; });
        // `at` cannot throw here, because `contains` was checked above.
        if (entry != uses.end()) nodes.at(ref.from).uses.push_back(*entry);
    }
    // The manifest, flows and problems come from the head only; just the nodes are merged.
    map = LoadedMap(head.manifest, std::move(nodes), head.flows, head.problems);
}

// A node listed in several diff lists gets the first match, checking added, then removed, then
// changed.
std::optional<MapCompare::Mark> MapCompare::mark(const std::string& node) const {
    auto holds = [&](const std::vector<std::string>& ids) { return std::find(ids.begin(), ids.end(), node) != ids.end(); };
    if (holds(diff.nodesAdded)) return Mark::added;
    if (holds(diff.nodesRemoved)) return Mark::removed;
    if (diff.nodesChanged.contains(node)) return Mark::changed;
    return std::nullopt;
}

std::optional<MapCompare::Mark> MapCompare::mark(const MapSystemEdge& edge) const {
    if (edge.writtenOn.map != 0) return std::nullopt;
    // The diff records an edge under its `via` node when there is one distinct from the writer,
    // else under its target. The same choice rebuilds the key here.
    const std::string& target = edge.via && !(*edge.via == edge.writtenOn) ? edge.via->id : edge.to.id;
    MapDiff::EdgeRef ref{edge.writtenOn.id, target, edge.how, edge.at};
    auto holds = [&](const std::vector<MapDiff::EdgeRef>& refs) { return std::find(refs.begin(), refs.end(), ref) != refs.end(); };
    if (holds(diff.edgesRemoved)) return Mark::removed;
    if (holds(diff.edgesAdded)) return Mark::added;
    if (holds(diff.edgesChanged)) return Mark::changed;
    return std::nullopt;
}

// Every edge on the drawn line is marked, then the strongest mark wins. A line with one removed
// and one added edge shows as removed.
std::optional<MapCompare::Mark> MapCompare::mark(const MapDrawnEdge& drawn) const {
    std::set<Mark> marks;
    for (const auto& edge : drawn.edges)
        if (auto m = mark(edge)) marks.insert(*m);
    for (Mark m : {Mark::removed, Mark::added, Mark::changed})
        if (marks.contains(m)) return m;
    return std::nullopt;
}

// The inverse of `toScreen`. At scale 2 and offset (10, 0), world (5, 5) shows at (20, 10), and
// (20, 10) maps back to (5, 5).
Point MapCamera::toWorld(Point p) const { return {(p.x - offset.x) / scale, (p.y - offset.y) / scale}; }
Point MapCamera::toScreen(Point p) const { return {p.x * scale + offset.x, p.y * scale + offset.y}; }
Rect MapCamera::rectToScreen(const Rect& r) const {
    return {r.minX() * scale + offset.x, r.minY() * scale + offset.y, r.width * scale, r.height * scale};
}
// The world rectangle under screen origin (0, 0) spanning the viewport; a larger scale shows a
// smaller world.
Rect MapCamera::visibleWorld(Size viewport) const {
    return {-offset.x / scale, -offset.y / scale, viewport.width / scale, viewport.height / scale};
}

namespace {

// The camera at scale `s` that keeps the world point under screen point `p` in place.
MapCamera about(const MapCamera& camera, Point p, double s) {
    // Finds the world point w = (p − offset) / scale under p, then picks the offset that puts w ×
    // s back at p. From scale 1 and offset 0, zooming to 2 about (100, 100) gives offset (−100,
    // −100), and world 100 still shows at 100.
    return {s, {p.x - (p.x - camera.offset.x) / camera.scale * s, p.y - (p.y - camera.offset.y) / camera.scale * s}};
}

}  // namespace

MapCamera MapCamera::zoomed(double by, Point at, double floor, double ceiling) const {
    return about(*this, at, std::min(std::max(by * scale, floor), ceiling));
}

MapCamera MapCamera::clamped(double floor, double ceiling, Size viewport) const {
    if (floor <= scale && scale <= ceiling) return *this;
    // An out-of-range scale is clamped to the nearer bound, zooming about the viewport's centre.
    return about(*this, {viewport.width / 2, viewport.height / 2}, std::min(ceiling, std::max(floor, scale)));
}

MapCamera MapCamera::panned(Size by) const { return {scale, {offset.x + by.width, offset.y + by.height}}; }

MapCamera MapCamera::fit(const Rect& r, Size in, double floor, double ceiling, std::optional<double> cap, double padding,
                         std::optional<double> bottomPadding, bool centreVertically) {
    // The room inside the padding; the bottom padding may differ from the other three.
    double roomWidth = in.width - 2 * padding, roomHeight = in.height - padding - bottomPadding.value_or(padding);
    // The largest scale at which both dimensions fit, clamped to the range, then lowered to `cap`.
    // The final `max` makes the floor win over the cap: s = 3, ceiling 2.5, cap 1 and floor 1.2
    // give 1.2.
    double s = std::min(roomWidth / r.width, roomHeight / r.height);
    s = std::max(std::min(s, ceiling), floor);
    if (cap) s = std::min(s, *cap);
    s = std::max(s, floor);
    // Centred across when it fits, else pinned at the left padding. Vertical centring also needs
    // `centreVertically`, and otherwise keeps the top padding.
    double left = r.width * s <= roomWidth ? (roomWidth - s * r.width) / 2 + padding : padding;
    double top = r.height * s <= roomHeight && centreVertically ? (roomHeight - s * r.height) / 2 + padding : padding;
    // The offset puts the rectangle's top-left corner at (left, top) on screen.
    return {s, {left - s * r.minX(), top - s * r.minY()}};
}

MapCamera MapCamera::frame(const Rect& r, Size in, double zoom, double padding) {
    // Each axis centres the rectangle when it fits inside the padding, and otherwise pins its near
    // edge at the padding.
    double x = r.width * zoom <= in.width - 2 * padding ? in.width / 2 - r.midX() * zoom : padding - r.minX() * zoom;
    double y = r.height * zoom <= in.height - 2 * padding ? in.height / 2 - r.midY() * zoom : padding - r.minY() * zoom;
    return {zoom, {x, y}};
}

MapCamera MapCamera::frameRegion(const Rect& r, Size in, double midZoom) { return frame(r, in, midZoom + 0.01, 30); }

MapCamera MapCamera::frameRepo(const Rect& r, Size in, double floor) {
    // Fits inside 24 points on each side, then clamps to [floor, 1]. The 1.0 is applied last, so
    // it wins over a floor above 1.
    double z = std::min((in.width - 48) / r.width, (in.height - 48) / r.height);
    return frame(r, in, std::min(std::max(z, floor), 1.0), 24);
}

MapCamera MapCamera::revealing(const Rect& r, Size in, std::optional<double> minimum, double margin) const {
    // Below `minimum`, it jumps to at least scale 0.95 with the rectangle centred, instead of
    // panning.
    if (minimum && *minimum > scale) {
        double s = std::max(*minimum, 0.95);
        return {s, {in.width / 2 - s * r.midX(), in.height / 2 - s * r.midY()}};
    }
    Rect R = rectToScreen(r);
    // Past the far edge it moves 24 further than the margin; the near edge wins over the far one.
    auto shift = [&](double low, double high, double extent) {
        double d = 0;
        if (high > extent - margin) d = extent - margin - high - 24;
        if (low + d < margin) d = margin - low;
        return d;
    };
    return panned({shift(R.minX(), R.maxX(), in.width), shift(R.minY(), R.maxY(), in.height)});
}

MapCamera MapCamera::framing(const Rect& r, Size in, double minimum, double margin) const {
    // If the rectangle fits at the current scale, only the offending edge is panned to the margin,
    // and the scale is kept.
    if (r.width * scale <= in.width - 2 * margin && r.height * scale <= in.height - 2 * margin) {
        Rect R = rectToScreen(r);
        auto shift = [&](double low, double high, double extent) {
            if (low < margin) return margin - low;
            if (high > extent - margin) return extent - margin - high;
            return 0.0;
        };
        return panned({shift(R.minX(), R.maxX(), in.width), shift(R.minY(), R.maxY(), in.height)});
    }
    // Otherwise it takes the scale that fits, never zooming in past the current scale and never
    // below `minimum`; `minimum` wins if they conflict.
    double z = std::min((in.width - 2 * margin) / r.width, (in.height - 2 * margin) / r.height);
    z = std::max(std::min(z, scale), minimum);
    return frame(r, in, z, margin);
}

MapCamera MapCamera::between(const MapCamera& a, const MapCamera& b, double t) {
    // From a = 1 to b = 4 at t = 0.5, s = 2 and u = (2 − 1) / (4 − 1) = 1/3, so the offsets are a
    // third of the way across. With equal scales, u falls back to t.
    double s = a.scale * std::pow(b.scale / a.scale, t);
    double u = a.scale == b.scale ? t : (s - a.scale) / (b.scale - a.scale);
    return {s, {a.offset.x + (b.offset.x - a.offset.x) * u, a.offset.y + (b.offset.y - a.offset.y) * u}};
}

MapMinimap::MapMinimap(const Rect& world_, const std::vector<Rect>& boxes_, const MapCamera& camera, Size viewport_, Size limit)
    : world(world_) {
    // The largest uniform scale that fits the world in `limit`. World sides under 1 count as 1, so
    // an empty or tiny world cannot blow up the scale.
    scale = std::min(limit.width / std::max(world.width, 1.0), limit.height / std::max(world.height, 1.0));
    size = {world.width * scale, world.height * scale};
    // World coordinates relative to the world's top-left corner, scaled into minimap points.
    auto mapped = [&](const Rect& b) {
        return Rect{scale * (b.minX() - world.minX()), scale * (b.minY() - world.minY()), scale * b.width, scale * b.height};
    };
    for (const auto& box : boxes_) boxes.push_back(mapped(box));
    // The camera's visible world in minimap points; it may reach beyond `size` when the view shows
    // more than the world.
    viewport = mapped(camera.visibleWorld(viewport_));
}

MapCamera MapMinimap::camera(Point centredOn, const MapCamera& current, Size viewport_) const {
    // Undoes `mapped` for a point, then picks the offset that puts that world point at the
    // viewport's centre.
    Point w{world.minX() + centredOn.x / scale, world.minY() + centredOn.y / scale};
    return {current.scale, {viewport_.width / 2 - w.x * current.scale, viewport_.height / 2 - w.y * current.scale}};
}

namespace MapSearch {

std::vector<MapNodeKey> matches(std::string_view query, const MapSystem& system) {
    std::string wanted = Text::lowercased(Text::trimmed(query));
    if (wanted.empty()) return {};
    // The query is lowercased once, and each candidate text is lowercased per test.
    auto contains = [&](const std::string& text) { return Text::lowercased(text).find(wanted) != std::string::npos; };
    std::vector<MapNodeKey> found;
    // Each key is added at most once, whichever field matches.
    for (const auto& [key, node] : system.nodes) {  // a std::map keeps them in key order
        if (contains(node.node.title) || contains(node.node.id) ||
            std::any_of(node.node.paths.begin(), node.node.paths.end(), contains))
            found.push_back(key);
    }
    return found;
}

}  // namespace MapSearch
