// The areas view's value: its box key, levels, lookups and sizing rules, and what the drawing side
// asks of a finished layout (shown lines, badge places). Placement is MapAreasPlacement.cpp, the
// routing of lines and bundles MapAreasRouting.cpp.
#include "QuillmarshCore/Map/MapAreasLayout.h"

#include "Platform/Text.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using Geometry::Point;
using Geometry::Rect;

namespace {

constexpr double titleLineHeight = 11.5 * 1.12;  // `nodeTitle` at 1.12 line spacing
constexpr double farTitleLine = 15 * 1.2;
constexpr double farMetaLine = 11.5 * 1.4;

// True when any risk is high; room then keeps 24 points of title width free.
bool hasHighRisk(const MapNode& node) {
    return std::any_of(node.risks.begin(), node.risks.end(), [](const MapRisk& risk) { return risk.level == MapRiskLevel::high; });
}

// The width a mid-level card's title may take at zoom `z`, in world points.
double room(const MapNode& node, double z) {
    // At z = 0.5 a card without a high risk gets 92 − 8 − 17 = 67, and 43 with one.
    return MapAreasLayout::cardWidth * z - 16 * z - 17 - (hasHighRisk(node) ? 24 : 0);
}

// Titles may break after a hyphen.
std::string hyphenBroken(const std::string& title) {
    // A space after each hyphen makes it a break point for word splitting and wrapping:
    // "read-only" becomes "read- only".
    std::string broken;
    for (char c : title) {
        broken += c;
        if (c == '-') broken += ' ';
    }
    return broken;
}

// True only when the node has a parent under `parent` that lies in another area; such a card needs
// 13 more points for its context line.
bool isAway(const MapNodeKey& key, const MapSystem& system, const MapAreasLayout::ParentOf& parent) {
    auto p = parent(key);
    return p && !(MapFacts::area(*p, system) == MapFacts::area(key, system));
}

bool fits(const MapNodeKey& key, double z, const MapSystem& system, const MapAreasLayout::ParentOf& parent, const MapMeasure& measure) {
    const MapNode* node = system.node(key);
    if (!node) return false;
    double r = room(*node, z);
    if (r < 24) return false;
    auto title = hyphenBroken(node->title);
    for (const auto& word : Text::words(title))
        if (measure(word, MapTextStyle::nodeTitle).width > r) return false;
    auto n = double(MapText::wrap(title, MapTextStyle::nodeTitle, r, measure).size());
    if (n > 3) return false;
    double extra = isAway(key, system, parent) ? 13 : 0;
    return 12 * z + (n * titleLineHeight + extra) + 4 <= MapAreasLayout::cardHeight * z;
}

// Whether two rectangles overlap. Rectangles that only share an edge do not: a badge may touch a
// box or another badge's margin, since the margins already keep them apart on screen.
bool overlaps(const Rect& a, const Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

std::string MapAreasBox::description() const {
    if (isRepo()) return "@" + std::to_string(std::get<int>(value));
    return std::get<MapAreaID>(value).description();
}

bool MapAreasBox::operator<(const MapAreasBox& other) const {
    if (isRepo() != other.isRepo()) return !isRepo();
    if (isRepo()) return std::get<int>(value) < std::get<int>(other.value);
    return std::get<MapAreaID>(value) < std::get<MapAreaID>(other.value);
}

double MapAreasLayout::Bundle::lineWidth() const {
    // Zero or less keeps log2 away from zero; otherwise 1 gives 1, 8 gives 4, and 64 gives 7, held
    // at 4.5.
    if (count <= 0) return 1;
    return std::clamp(std::log2(double(count)) + 1, 1.0, 4.5);
}

// A zoom equal to a threshold belongs to the level above it.
MapAreasLayout::Level MapAreasLayout::level(double zoom) const {
    if (zoom < midZoom) return Level::far;
    if (zoom < closeZoom) return Level::mid;
    return Level::close;
}

std::optional<MapCardFrame> MapAreasLayout::frame(const MapNodeKey& key) const {
    for (const auto& card : cards)
        if (card.key == key) return card;
    return std::nullopt;
}

std::optional<MapAreasLayout::Region> MapAreasLayout::region(const MapAreaID& id) const {
    for (const auto& region : regions)
        if (region.id == id) return region;
    return std::nullopt;
}

std::string MapAreasLayout::count(int n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// From h = 0.3, a key that fits costs nothing, one failing at 0.9 sets h to 0.9, and any other
// gets 16 halvings of [h, 0.9], leaving hi at a fitting zoom; this assumes fitting only gets
// easier as zoom grows. A final h of 0.52 gives 0.53, an unfittable title 0.85.
double MapAreasLayout::midZoomFor(const std::vector<MapNodeKey>& keys, const MapSystem& system, const ParentOf& parent,
                                  const MapMeasure& measure) {
    if (keys.empty()) return 0.4;
    double h = 0.3;
    for (const auto& key : keys) {
        if (fits(key, h, system, parent, measure)) continue;
        if (!fits(key, 0.9, system, parent, measure)) {
            h = 0.9;
            continue;
        }
        double lo = h, hi = 0.9;
        for (int i = 0; i < 16; ++i) {
            double m = (lo + hi) * 0.5;
            if (fits(key, m, system, parent, measure)) hi = m;
            else lo = m;
        }
        h = std::max(h, hi);
    }
    return std::min(0.85, std::max(0.4, h + 0.01));
}

// Counts lines at the same room as fits, floored at 24 and held to 1…3, adds 6 points to the sum
// fits checks and divides by z to get world height. At z = 0.5, one line, not away: (6 + 12.88 + 4
// + 6) / 0.5 = 57.76, rounded up to 58.
double MapAreasLayout::compactHeight(const MapNodeKey& key, const MapSystem& system, double z, bool away, const MapMeasure& measure) {
    const MapNode* node = system.node(key);
    if (!node) return cardHeight;
    double width = std::max(24.0, room(*node, z));
    auto n = double(std::clamp<std::size_t>(MapText::wrap(hyphenBroken(node->title), MapTextStyle::nodeTitle, width, measure).size(), 1, 3));
    double extra = away ? 13 : 0;
    return std::min(cardHeight, std::max(minCardHeight, std::ceil((12 * z + (extra + n * titleLineHeight) + 4 + 6) / z)));
}

MapCardText MapAreasLayout::text(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                                 bool parentShown, const MapMeasure& measure) {
    // A hub's own card gets no chips; every other card gets those MapFacts finds for it among the
    // hubs.
    auto chips = hubs.contains(key) ? std::vector<MapHubChip>{} : MapFacts::hubChips(key, system, hubs);
    return text(key, system, hubs, chips, parentShown, measure);
}

MapCardText MapAreasLayout::text(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                                 const std::vector<MapHubChip>& hubChips, bool parentShown, const MapMeasure& measure) {
    const MapNode* node = system.node(key);
    if (!node) {
        MapCardText empty;
        empty.height = cardHeight;
        return empty;
    }
    int high = int(std::count_if(node->risks.begin(), node->risks.end(), [](const MapRisk& r) { return r.level == MapRiskLevel::high; }));
    return MapCardText::layout(node->title, MapCardText::contextOf(key, system, parentShown), node->summary,
                               MapCardText::chipsOf(key, system, hubs, hubChips), cardWidth, MapCardText::flagsWidth(high, 0, measure), measure);
}

MapAreasLayout::FarContent MapAreasLayout::farContent(const std::string& title, const std::vector<std::string>& meta,
                                                      const std::vector<int>& squares, double screenWidth, const MapMeasure& measure) {
    FarContent content;
    // Meta lines wider than the inner width are dropped, not wrapped. At screenWidth 150 the inner
    // width is 124 and a square line holds floor(127 / 11) = 11; band rows of 5 and 12 take 3
    // lines, so 33 + 10 + 4 = 47 points, 4 per gap between band rows. No lines make the block 0.
    double inner = screenWidth - 2 * farPad - 2;
    content.title = MapText::wrap(title, MapTextStyle::farTitle, inner, measure);
    for (const auto& line : meta)
        if (measure(line, MapTextStyle::farMeta).width <= inner) content.meta.push_back(line);
    content.squaresPerLine = std::max(1, int(std::floor((inner + 3) / squareStep)));
    int rows = 0;
    for (int c : squares) rows += c <= 0 ? 0 : (c + content.squaresPerLine - 1) / content.squaresPerLine;
    double squareHeight = rows > 0 ? rows * squareStep + 10 + double(squares.size() - 1) * 4 : 0;
    content.height = squareHeight + 2 * farPad + double(content.title.size()) * farTitleLine + 6 +
                     double(content.meta.size()) * farMetaLine + 4;
    return content;
}

// Folds each UTF-16 code unit in as h·31 + unit, wrapping at 32 bits, takes the magnitude of h
// read as signed and maps its last three decimal digits onto the spread. For "a" (unit 97) the
// result is (0.097 − 0.5)·amount.
double MapAreasLayout::jitter(std::string_view key, double amount) {
    auto units = icu::UnicodeString::fromUTF8(icu::StringPiece(key.data(), int32_t(key.size())));
    std::uint32_t h = 0;  // a 32-bit signed hash, kept unsigned so it wraps without undefined behaviour
    for (int32_t i = 0; i < units.length(); ++i) h = h * 31u + std::uint32_t(units.charAt(i));
    std::uint32_t magnitude = (h & 0x80000000u) ? 0u - h : h;
    return (double(magnitude % 1000u) / 1000 - 0.5) * amount;
}

// Vertical separation wins, touching edges included; boxes overlapping in height face sideways by
// their centres, equal centres putting a's left against b's right.
std::pair<MapSide, MapSide> MapAreasLayout::facingSides(const Rect& a, const Rect& b) {
    if (a.maxY() <= b.minY()) return {MapSide::bottom, MapSide::top};
    if (b.maxY() <= a.minY()) return {MapSide::top, MapSide::bottom};
    if (a.midX() < b.midX()) return {MapSide::right, MapSide::left};
    return {MapSide::left, MapSide::right};
}

// Level means under 1 apart in y and over 30 in x; legs of equal length keep polyline order. A leg
// from x = 0 to 100 offers 50, 30, 70, 15, 85, 40, 60, all at its first end's y.
std::vector<Point> MapAreasLayout::badgeCandidates(const std::vector<Point>& points) {
    struct Leg {
        Point p, q;
    };
    std::vector<Leg> legs;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        Point p = points[i], q = points[i + 1];
        if (std::abs(q.y - p.y) < 1 && std::abs(q.x - p.x) > 30) legs.push_back({p, q});
    }
    std::stable_sort(legs.begin(), legs.end(), [](const Leg& x, const Leg& y) { return std::abs(x.q.x - x.p.x) > std::abs(y.q.x - y.p.x); });
    std::vector<Point> candidates;
    for (const auto& leg : legs)
        for (double f : {0.5, 0.3, 0.7, 0.15, 0.85, 0.4, 0.6}) candidates.push_back({leg.p.x + (leg.q.x - leg.p.x) * f, leg.p.y});
    return candidates;
}

std::vector<MapDrawnEdge> MapAreasLayout::shownEdges(Level at, bool showShared) const {
    std::vector<MapDrawnEdge> shown;
    // Edge kinds other than node and hub are never shown.
    if (at == Level::far) return shown;
    for (const auto& edge : edges)
        if (edge.kind == MapDrawnEdge::Kind::node || (edge.kind == MapDrawnEdge::Kind::hub && showShared)) shown.push_back(edge);
    return shown;
}

// At far a region blocks only its far card: that card's screen height over zoom, at least 1 world
// point. Repository headers block at every level.
std::map<std::string, Point> MapAreasLayout::badgePositions(Level at, double zoom) const {
    std::vector<Rect> obstacles;
    for (const auto& region : regions) {
        const Rect& r = region.rect;
        obstacles.push_back(at == Level::far ? Rect{r.x, r.y, r.width, std::max(region.farCardHeight / zoom, 1.0)} : r);
    }
    for (const auto& frame : repoFrames) obstacles.push_back(frame.header);

    std::map<std::string, Point> placed;
    std::vector<Rect> badges;
    for (const auto& bundle : bundles) {
        double digits = double(std::to_string(bundle.count).size());
        // Screen sizes over zoom keep badges steady on screen: count 12 at zoom 0.5 gives width
        // (2·7.2 + 12) / 0.5 = 52.8, height 34, margin 6.
        double w = (digits * 7.2 + 12) / zoom, h = 17 / zoom, m = 3 / zoom;
        for (const auto& c : bundle.badgeCandidates) {
            Rect badge{c.x - w / 2 - m, c.y - h / 2 - m, w + 2 * m, h + 2 * m};
            auto blocked = [&](const Rect& other) { return overlaps(badge, other); };
            // Greedy in bundle order: earlier bundles' badges block later ones.
            if (std::any_of(badges.begin(), badges.end(), blocked) || std::any_of(obstacles.begin(), obstacles.end(), blocked)) continue;
            placed[bundle.id] = c;
            badges.push_back(badge);
            break;
        }
    }
    return placed;
}
