/*
 * Computes the loop's geometry from a board harness and a bounds rectangle. The constructor picks
 * a size variant, derives the ring radius from the bounds, places the ring stages evenly from the
 * top, then places each ring stage's satellites on a wider circle, aimed along the mean direction
 * of the ring stages they attach to, with tethers to those stages. Labels are placed by a node's
 * angle. `hit` searches satellites before ring nodes and the core last, and `between` interpolates
 * two layouts while keeping the structure of one.
 */
#include "QuillmarshCore/Harness/HarnessLoopLayout.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using Geometry::Point;
using Geometry::Rect;
using Geometry::Size;

namespace {

struct Variant {
    // Margins are kept clear of the bounds. Satellites sit at `spread` times the ring radius, and
    // the ring radius is clamped between `smallest` and `largest`. The core disc is `coreShare` of
    // the ring radius.
    double horizontalMargin, verticalMargin, spread, largest, smallest, ringNode, satelliteNode, gap, coreShare;
};
constexpr Variant regular{130, 56, 1.55, 250, 60, 10, 7, 14, 0.34};
constexpr Variant small{40, 24, 1.4, 90, 28, 6, 4, 6, 0.3};

constexpr double shortSideShare = 0.3;
constexpr double satelliteStep = 0.42;
constexpr double loneOffset = 0.5;
constexpr double leastResultant = 0.01;
// A node with |cos| below `sideways` is near the vertical and gets a centred label. In compact
// form only a node with sin below `upwards`, near the top, gets its label above.
constexpr double sideways = 0.35;
constexpr double upwards = -0.7;
constexpr double nodeMargin = 6;
constexpr double coreMargin = 4;

Point onCircle(Point centre, double radius, double angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// Where a node's label goes, and how its text sits there.
std::pair<Rect, HarnessLoopLayout::Align> label(Point at, double radius, double angle, Size size, double gap,
                                                bool compact) {
    using Align = HarnessLoopLayout::Align;
    auto centred = [&](bool above) {
        double top = above ? at.y - radius - gap - size.height : at.y + radius + gap;
        return std::pair(Rect{at.x - size.width / 2, top, size.width, size.height}, Align::centre);
    };
    // Compact labels are always centred: above the node near the top, below it elsewhere.
    if (compact) return centred(std::sin(angle) < upwards);
    if (std::abs(std::cos(angle)) < sideways) return centred(std::sin(angle) < 0);
    double top = at.y - size.height / 2;
    // Right half: the label starts right of the dot and reads leading. Left half: it ends left of
    // the dot and reads trailing.
    if (std::cos(angle) > 0) return {Rect{at.x + radius + gap, top, size.width, size.height}, Align::leading};
    return {Rect{at.x - radius - gap - size.width, top, size.width, size.height}, Align::trailing};
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
Point lerp(Point a, Point b, double t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }
// Linear interpolation, t = 0 giving `a`; `between` keeps t within [0, 1].
Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
}

}

Rect HarnessLoopLayout::Node::hitBox() const {
    // The dot's square is grown by `nodeMargin` on each side, so a press slightly off the dot
    // still hits.
    Rect dot{centre.x - radius - nodeMargin, centre.y - radius - nodeMargin, 2 * radius + 2 * nodeMargin,
             2 * radius + 2 * nodeMargin};
    return dot.united(label);
}

Size HarnessLoopLayout::estimate(std::string_view name, std::string_view counts) {
    double letters = double(Text::characterCount(name));
    // The width comes from the longer of the name and 95% of the counts line, at 6.6 per character
    // plus 4. For "REVIEW" beside "00 rules · 00 docs" (18 characters, giving trunc(17.1) = 17):
    // 17 × 6.6 + 4 = 116.2 wide, 30 high.
    double countLetters = std::trunc(double(Text::characterCount(counts)) * 0.95);
    return {std::max(letters, countLetters) * 6.6 + 4, 30};
}

HarnessLoopLayout::HarnessLoopLayout(const BoardHarness& harness, Rect bounds, bool compact, const Measure& measure)
    : bounds(bounds), compact(compact) {
    const Variant& v = compact ? small : regular;
    auto measured = [&](std::string_view key) -> Size {
        if (measure) return measure(key, compact);
        // Without a measure, the uppercased display name is estimated against a two-digit counts
        // line.
        auto name = Text::uppercased(harness.name(key));
        if (compact) return {double(Text::characterCount(name)) * 6 + 4, 14};
        return estimate(name, "00 rules · 00 docs");
    };

    // With no satellites the spread is 1, so the ring may use all of the bounds inside the
    // margins.
    double spread = harness.satellites().empty() ? 1 : v.spread;
    double rx = (bounds.width / 2 - v.horizontalMargin) / spread;
    double ry = (bounds.height / 2 - v.verticalMargin) / spread;
    // Example, regular, 800 × 600 with satellites: rx = 270/1.55 ≈ 174.2, ry = 244/1.55 ≈ 157.4,
    // 0.3 × 600 = 180, cap 250. The radius is 157.4, above the 60 floor, so the core is about
    // 53.5.
    double r = std::min({rx, ry, shortSideShare * std::min(bounds.width, bounds.height), v.largest});
    radius = std::max(r, v.smallest);
    coreRadius = radius * v.coreShare;
    centre = {bounds.midX(), bounds.midY()};

    auto ring = harness.ring();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // i × 2π/n − π/2 puts the first stage straight up and the rest clockwise. The `max` only
        // guards the division.
        double angle =
            double(i) * 2 * std::numbers::pi / double(std::max<std::size_t>(ring.size(), 1)) - std::numbers::pi / 2;
        Point at = onCircle(centre, radius, angle);
        auto [box, align] = label(at, v.ringNode, angle, measured(ring[i].key), v.gap, compact);
        nodes.push_back({ring[i].key, at, v.ringNode, angle, false, box, align});
    }
    // Fixed before satellites are appended, so ring lookups never match a satellite.
    std::size_t ringCount = nodes.size();
    auto ringNode = [&](std::string_view key) -> const Node* {
        for (std::size_t i = 0; i < ringCount; ++i)
            if (nodes[i].key == key) return &nodes[i];
        return nullptr;
    };

    for (std::size_t h = 0; h < ringCount; ++h) {
        // Copied by value because the `push_back` below may reallocate `nodes`. The pointers in
        // `attached` and from `ringNode` are used before that push in each pass.
        Node host = nodes[h];
        auto hanging = harness.satellites(host.key);
        for (std::size_t k = 0; k < hanging.size(); ++k) {
            const auto& stage = hanging[k];
            std::vector<const Node*> attached;
            for (std::size_t i = 0; i < ringCount; ++i)
                if (std::find(stage.attachesTo.begin(), stage.attachesTo.end(), nodes[i].key) != stage.attachesTo.end())
                    attached.push_back(&nodes[i]);
            // The default direction is 0.5 rad clockwise of the host. It is used when fewer than
            // two ring stages are attached, or when their directions cancel, as for two stages
            // facing each other across the ring.
            double direction = host.angle + loneOffset;
            if (attached.size() >= 2) {
                double sx = 0, sy = 0;
                for (auto n : attached) {
                    sx += std::cos(n->angle);
                    sy += std::sin(n->angle);
                }
                if (std::hypot(sx, sy) >= leastResultant) direction = std::atan2(sy, sx);
            }
            // The k-th satellite of the same host is turned a further 0.42 rad per step.
            double angle = direction + double(k) * satelliteStep;
            Point at = onCircle(centre, spread * radius, angle);
            auto [box, align] = label(at, v.satelliteNode, angle, measured(stage.key), v.gap, compact);
            std::vector<Tether> lines;
            for (const auto& key : stage.attachesTo)
                if (auto target = ringNode(key)) lines.push_back({stage.key, key, at, target->centre});
            // A satellite attached to no ring stage is tethered to its host.
            if (lines.empty()) lines.push_back({stage.key, host.key, at, host.centre});
            nodes.push_back({stage.key, at, v.satelliteNode, angle, true, box, align});
            tethers.insert(tethers.end(), lines.begin(), lines.end());
        }
    }
}

const HarnessLoopLayout::Node* HarnessLoopLayout::node(std::string_view key) const {
    auto found = std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.key == key; });
    // The first match wins, so ring nodes are found before satellites.
    return found == nodes.end() ? nullptr : &*found;
}

Point HarnessLoopLayout::point(double phase) const {
    // A negative phase gives a negative fraction and still lands at the same spot: −0.25 and 0.75
    // both give angle π, the left side.
    double fraction = phase - std::trunc(phase);
    return onCircle(centre, radius, fraction * 2 * std::numbers::pi - std::numbers::pi / 2);
}

std::optional<std::string> HarnessLoopLayout::hit(Point p) const {
    // Satellites come first so their boxes win where they overlap a ring node's box; the core is
    // tried only after every node misses.
    std::vector<const Node*> ordered;
    for (const auto& n : nodes)
        if (n.isSatellite) ordered.push_back(&n);
    for (const auto& n : nodes)
        if (!n.isSatellite) ordered.push_back(&n);
    for (auto n : ordered)
        if (n->hitBox().contains(p)) return n->key;
    // The core takes presses up to `coreMargin` beyond its disc.
    if (std::hypot(p.x - centre.x, p.y - centre.y) <= coreRadius + coreMargin) return std::string(harnessCoreKey);
    return std::nullopt;
}

HarnessLoopLayout HarnessLoopLayout::between(const HarnessLoopLayout& a, const HarnessLoopLayout& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The end points return the input layouts exactly, free of rounding.
    if (t == 0) return a;
    if (t == 1) return b;
    // Node list, tethers, keys, angles, alignments and the compact flag all come from the nearer
    // layout; only positions and sizes are blended.
    HarnessLoopLayout out = t < 0.5 ? a : b;
    out.bounds = lerp(a.bounds, b.bounds, t);
    out.centre = lerp(a.centre, b.centre, t);
    out.radius = lerp(a.radius, b.radius, t);
    out.coreRadius = lerp(a.coreRadius, b.coreRadius, t);
    for (auto& n : out.nodes) {
        auto from = a.node(n.key), to = b.node(n.key);
        // A node present in only one layout keeps the position it has in the chosen one.
        if (!from || !to) continue;
        n.centre = lerp(from->centre, to->centre, t);
        n.radius = lerp(from->radius, to->radius, t);
        n.label = lerp(from->label, to->label, t);
    }
    for (auto& line : out.tethers) {
        // Tether ends follow the blended node centres rather than blending their own end points.
        if (auto s = out.node(line.satellite)) line.from = s->centre;
        if (auto h = out.node(line.host)) line.to = h->centre;
    }
    return out;
}
