/*
 * Holds the geometry shared by the map layouts. It gives font traits per text style and wraps text
 * greedily, and it finds the narrowest width at which text fits a number of lines. MapPath builds
 * paths from lines and Bézier segments, which can be flattened, sampled by length and bounded.
 * MapEdgeGrouping folds the system's edges into one drawn line per node pair. It then spreads each
 * line's ends along the card sides, ordered by where the far card lies. Finally curveBetweenPorts
 * turns each pair of ends into a curve that leaves and enters along the side normals.
 */
#include "QuillmarshCore/Map/MapGeometry.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

using Geometry::Point;
using Geometry::Rect;
using Geometry::Size;

namespace {

struct StyleFont {
    double pointSize;
    bool monospaced;
    bool medium;
};

// Gives point size, monospacing and medium weight per style. The return after the switch covers
// values outside the enum.
StyleFont font(MapTextStyle style) {
    switch (style) {
    case MapTextStyle::cardTitle: return {12, false, true};
    case MapTextStyle::childTitle: return {11.5, false, false};
    case MapTextStyle::nodeTitle: return {11.5, false, true};
    case MapTextStyle::summary: return {10.5, false, false};
    case MapTextStyle::chip: return {9.5, true, false};
    case MapTextStyle::farTitle: return {15, false, true};
    case MapTextStyle::farMeta: return {11.5, true, false};
    case MapTextStyle::systemTitle: return {18, false, true};
    case MapTextStyle::systemMeta: return {12, true, false};
    case MapTextStyle::systemArea: return {12, false, false};
    case MapTextStyle::regionMeta: return {11, true, false};
    case MapTextStyle::repoHeader: return {11.5, true, false};
    }
    return {12, false, false};
}

Point plus(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
Point minus(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
Point times(Point p, double k) { return {p.x * k, p.y * k}; }
double distance(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }

Point cubic(Point p0, Point c1, Point c2, Point p3, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

Point quadratic(Point p0, Point c, Point p2, double t) {
    double u = 1 - t;
    double a = u * u, b = 2 * u * t, d = t * t;
    return {a * p0.x + b * c.x + d * p2.x, a * p0.y + b * c.y + d * p2.y};
}

constexpr int samplingSteps = 12;

}  // namespace

double pointSize(MapTextStyle style) { return font(style).pointSize; }
bool isMonospaced(MapTextStyle style) { return font(style).monospaced; }
bool isMedium(MapTextStyle style) { return font(style).medium; }

namespace MapText {

// Greedy wrapping: a word joins the current line only if the joined text still measures within
// width. A word wider than width still gets its own line and is never split. Text with no words
// gives no lines.
std::vector<std::string> wrap(std::string_view text, MapTextStyle style, double width, const MapMeasure& measure) {
    std::vector<std::string> lines;
    std::string current;
    for (auto& word : Text::words(text)) {
        if (word.empty()) continue;
        if (current.empty()) {
            current = std::move(word);
            continue;
        }
        std::string candidate = current + " " + word;
        if (measure(candidate, style).width <= width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = std::move(word);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// Because wrap never splits words, the widest word (at least 10) is the lower bound, and it is
// returned at once if it fits. Otherwise 18 halvings between it and the one-line width plus 1
// narrow the range about 262000-fold, and high is always a width seen to fit or the starting
// bound. A maxLines of 0 or less fits only text without words.
double minWidth(std::string_view text, MapTextStyle style, int maxLines, const MapMeasure& measure) {
    double widest = 0;
    for (const auto& word : Text::words(text))
        if (!word.empty()) widest = std::max(widest, measure(word, style).width);
    double low = std::max(widest, 10.0);
    auto fits = [&](double width) { return wrap(text, style, width, measure).size() <= std::size_t(std::max(maxLines, 0)); };
    if (fits(low)) return low;
    double high = measure(text, style).width + 1;
    for (int i = 0; i < 18; ++i) {
        double mid = (high + low) / 2;
        if (fits(mid)) high = mid;
        else low = mid;
    }
    return high;
}

// Gives an estimate without a font: characters × point size × factor wide, 1.2 × point size high.
// A 10-character chip at factor 0.6 measures 10·9.5·0.6 = 57 by 11.4.
MapMeasure fixedWidth(double factor) {
    return [factor](std::string_view text, MapTextStyle style) {
        double size = pointSize(style);
        return Size{double(Text::characterCount(text)) * size * factor, size * 1.2};
    };
}

}  // namespace MapText

// Returns the outward unit vector of a side; top points to negative y.
Point normal(MapSide side) {
    switch (side) {
    case MapSide::left: return {-1, 0};
    case MapSide::right: return {1, 0};
    case MapSide::top: return {0, -1};
    case MapSide::bottom: return {0, 1};
    }
    return {};
}

bool isVertical(MapSide side) { return side == MapSide::top || side == MapSide::bottom; }

Point MapPath::end(const Segment& segment) {
    return std::visit([](const auto& s) { return s.to; }, segment);
}

// A path with no segments ends where it starts.
Point MapPath::end() const { return segments.empty() ? start : end(segments.back()); }

// A line adds only its end. A curve adds steps−1 evenly spaced parameter samples and then its end,
// starting from the previous segment's end. A steps value below 1 counts as 1.
std::vector<Point> MapPath::flattened(int steps) const {
    steps = std::max(steps, 1);
    std::vector<Point> points{start};
    Point current = start;
    for (const auto& segment : segments) {
        if (auto line = std::get_if<Line>(&segment)) {
            points.push_back(line->to);
        } else if (auto curve = std::get_if<Curve>(&segment)) {
            for (int k = 1; k < steps; ++k) points.push_back(cubic(current, curve->control1, curve->control2, curve->to, double(k) / steps));
            points.push_back(curve->to);
        } else if (auto quad = std::get_if<Quad>(&segment)) {
            for (int k = 1; k < steps; ++k) points.push_back(quadratic(current, quad->control, quad->to, double(k) / steps));
            points.push_back(quad->to);
        }
        current = end(segment);
    }
    return points;
}

// Finds a point by fraction of length along the flattened polyline, with at clamped to 0…1. For
// (0,0)→(10,0)→(10,10) and at 0.75, the target is 15: the second piece with f 0.5 gives (10,5).
Point MapPath::point(double at) const {
    auto points = flattened(samplingSteps);
    if (points.size() < 2) return start;
    std::vector<double> cumulative{0};
    for (std::size_t i = 1; i < points.size(); ++i) cumulative.push_back(cumulative.back() + distance(points[i - 1], points[i]));
    double target = std::clamp(at, 0.0, 1.0) * cumulative.back();
    for (std::size_t j = 1; j < points.size(); ++j) {
        if (cumulative[j] < target) continue;
        double piece = cumulative[j] - cumulative[j - 1];
        // A zero-length piece returns its start rather than dividing by zero.
        if (piece == 0) return points[j - 1];
        double f = (target - cumulative[j - 1]) / piece;
        return plus(points[j - 1], times(minus(points[j], points[j - 1]), f));
    }
    return points.back();
}

// The box covers the sampled points only, so a curve bulging between samples can reach slightly
// past it. The start is always sampled, so points[0] exists.
Rect MapPath::bounds() const {
    auto points = flattened(samplingSteps);
    double minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Each interior corner becomes a line stopping r short of it and a quadratic to r past it, with
// the corner as control. r is capped at half of each leg so neighbouring roundings never overlap,
// and a zero-length leg counts as 1 to avoid dividing by zero. For (0,0),(100,0),(100,100) with
// radius 20: line to (80,0), quad to (100,20), line to (100,100).
MapPath MapPath::rounded(const std::vector<Point>& points, double radius) {
    MapPath path;
    if (points.empty()) return path;
    path.start = points.front();
    if (points.size() == 1) return path;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        Point a = points[i - 1], p = points[i], b = points[i + 1];
        double lenIn = distance(a, p), lenOut = distance(p, b);
        if (lenIn == 0) lenIn = 1;
        if (lenOut == 0) lenOut = 1;
        double r = std::min({radius, lenIn / 2, lenOut / 2});
        path.segments.push_back(Line{minus(p, times(minus(p, a), r / lenIn))});
        path.segments.push_back(Quad{plus(p, times(minus(b, p), r / lenOut)), p});
    }
    path.segments.push_back(Line{points.back()});
    return path;
}

// Control points sit out along each side's normal at 0.4 × the end distance, held to 28…260. Ends
// 100 apart get a reach of 40.
MapPath MapPath::curve(Point from, MapSide fromSide, Point to, MapSide toSide) {
    double reach = std::clamp(0.4 * distance(from, to), 28.0, 260.0);
    return {from, {Curve{to, plus(from, times(normal(fromSide), reach)), plus(to, times(normal(toSide), reach))}}};
}

bool MapDrawnEdge::crossesRepos() const {
    return std::any_of(edges.begin(), edges.end(), [](const auto& edge) { return edge.crossesRepos; });
}

bool MapDrawnEdge::movesData() const {
    return std::all_of(edges.begin(), edges.end(), [](const auto& edge) { return ::movesData(edge.how); });
}

bool MapDrawnEdge::hasMissingAt() const {
    return std::any_of(edges.begin(), edges.end(), [](const auto& edge) { return edge.missingAt.has_value(); });
}

// Lists the distinct how words in first-seen order and adds ×count when any word repeats. Edges
// calls, calls, reads give "calls, reads ×3".
std::string MapDrawnEdge::label() const {
    std::vector<std::string> words;
    for (const auto& edge : edges) {
        std::string word(rawValue(edge.how));
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    std::string text = Text::joined(words, ", ");
    if (edges.size() >= 2 && words.size() < edges.size()) text += " ×" + std::to_string(edges.size());
    if (hasMissingAt()) text += " (at: missing)";
    return text;
}

namespace MapEdgeGrouping {

// Keys each edge by its ordered endpoint pair, lower key first, so A→B and B→A share one line.
// That line is marked forward, backward or both. An edge whose ends do not both resolve, or that
// resolve to one node, is dropped.
std::vector<MapDrawnEdge> group(const std::vector<MapSystemEdge>& edges, const Resolve& resolve) {
    std::vector<MapDrawnEdge> lines;
    // Only finds a line by its id; a hashed index keeps that look-up flat as the map grows.
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(edges.size());
    lines.reserve(edges.size());  // room for the most there can be: moving lines as the list grew cost more
    for (const auto& edge : edges) {
        auto a = resolve(edge.from), b = resolve(edge.to);
        if (!a || !b || *a == *b) continue;
        const MapNodeKey& lo = *b < *a ? *b : *a;
        const MapNodeKey& hi = *b < *a ? *a : *b;
        std::string id = lo.description() + "|" + hi.description();
        auto [found, added] = index.try_emplace(id, lines.size());
        if (added) {
            MapDrawnEdge line;
            line.id = std::move(id);
            line.a = lo;
            line.b = hi;
            lines.push_back(std::move(line));
        }
        auto& line = lines[found->second];
        if (*a == lo) line.forward = true;
        else line.backward = true;
        line.edges.push_back(edge);
    }
    // Capacity is released when less than half of it is used.
    if (lines.size() * 2 < lines.capacity()) lines.shrink_to_fit();
    return lines;
}

namespace {

// edge is the line's position, and atA marks its a end. other is the far card's centre along this
// side, which orders the ports; seq keeps input order among ties.
struct Item {
    int edge = 0;
    bool atA = false;
    double other = 0;
    int seq = 0;
};

double centreAlong(const Rect& rect, MapSide side) { return isVertical(side) ? rect.midX() : rect.midY(); }

// One side of one card. Frames stay where they are while ports are placed, so a frame's address
// names its card.
struct CardSide {
    const MapCardFrame* card;
    MapSide side;
    bool operator==(const CardSide&) const = default;
};

struct CardSideHash {
    std::size_t operator()(const CardSide& key) const {
        // Mixes the frame's pointer hash with the side, so the four sides of one card hash apart.
        return std::hash<const MapCardFrame*>()(key.card) * 4 + static_cast<std::size_t>(key.side);
    }
};

}  // namespace

// A key without a frame gives a null frame, so its line is skipped. The result keeps only placed
// lines, keyed by position.
std::map<int, std::pair<Point, Point>> ports(const std::vector<int>& positions, const std::vector<MapDrawnEdge>& lines,
                                             const std::map<MapNodeKey, MapCardFrame>& frames, double pad) {
    auto frameOf = [&](const MapNodeKey& key) -> const MapCardFrame* {
        auto found = frames.find(key);
        return found == frames.end() ? nullptr : &found->second;
    };
    LineFrames lineFrames;
    lineFrames.reserve(lines.size());
    for (const auto& line : lines) lineFrames.emplace_back(frameOf(line.a), frameOf(line.b));
    std::map<int, std::pair<Point, Point>> result;
    auto placed = ports(positions, lines, lineFrames, pad);
    for (std::size_t edge = 0; edge < placed.size(); ++edge)
        if (placed[edge]) result.emplace_hint(result.end(), int(edge), *placed[edge]);
    return result;
}

std::vector<std::optional<std::pair<Point, Point>>> ports(const std::vector<int>& positions,
                                                          const std::vector<MapDrawnEdge>& lines,
                                                          const LineFrames& frames, double pad) {
    // The ends meeting each card side, the sides in order of first appearance.
    struct Side {
        const MapCardFrame* card;
        std::vector<Item> items;
    };
    std::vector<Side> groups;
    std::unordered_map<CardSide, std::size_t, CardSideHash> groupOf;
    auto collect = [&](const MapCardFrame* card, MapSide side, Item item) {
        auto [found, added] = groupOf.try_emplace(CardSide{card, side}, groups.size());
        if (added) groups.push_back({card, {}});
        groups[found->second].items.push_back(item);
    };
    int seq = 0;
    for (int position : positions) {
        // Positions out of range, and lines lacking a frame or either side, are skipped and get no
        // ends.
        if (position < 0 || std::size_t(position) >= lines.size()) continue;
        const auto& line = lines[std::size_t(position)];
        auto [a, b] = frames[std::size_t(position)];
        if (!a || !b || !line.startSide || !line.endSide) continue;
        collect(a, *line.startSide, {position, true, centreAlong(b->rect, *line.startSide), seq});
        // Each line puts its a end on a's start side and its b end on b's end side, each ordered
        // by the other card's centre.
        collect(b, *line.endSide, {position, false, centreAlong(a->rect, *line.endSide), seq + 1});
        seq += 2;
    }

    // Both ends of each line, by its position.
    std::vector<std::optional<std::pair<Point, Point>>> ends(lines.size());
    for (auto& [frame, items] : groups) {
        std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            if (x.other != y.other) return x.other < y.other;
            return x.seq < y.seq;
        });
        const auto& first = lines[std::size_t(items.front().edge)];
        // All items in a group share one card side, so the first item's side stands for all.
        MapSide side = items.front().atA ? *first.startSide : *first.endSide;
        const MapCardFrame& card = *frame;
        const Rect& rect = card.rect;
        // The inset is 18 on top and bottom, 5 on a child card's left and right, and pad
        // otherwise.
        double inset = isVertical(side) ? 18 : card.isChild ? 5 : pad;
        double length = isVertical(side) ? rect.width : rect.height;
        auto n = double(items.size());
        for (std::size_t j = 0; j < items.size(); ++j) {
            const Item& item = items[j];
            // Ends sit at the centres of n equal slots. With length 100, inset 10 and two ends,
            // they land at 10 + 80·0.25 = 30 and 10 + 80·0.75 = 70.
            double offset = inset + (length - 2 * inset) * (double(j) + 0.5) / n;
            Point point;
            switch (side) {
            case MapSide::left: point = {rect.minX(), rect.minY() + offset}; break;
            case MapSide::right: point = {rect.maxX(), rect.minY() + offset}; break;
            case MapSide::top: point = {rect.minX() + offset, rect.minY()}; break;
            case MapSide::bottom: point = {rect.minX() + offset, rect.maxY()}; break;
            }
            auto& pair = ends[std::size_t(item.edge)];
            if (!pair) pair.emplace();
            (item.atA ? pair->first : pair->second) = point;
        }
    }
    return ends;
}

// Only lines that ports placed are rewritten, and those always have both sides set. Other lines
// keep their path and waypoints.
void curveBetweenPorts(const std::vector<int>& positions, std::vector<MapDrawnEdge>& lines,
                       const std::map<MapNodeKey, MapCardFrame>& frames, double pad) {
    auto points = ports(positions, lines, frames, pad);
    for (const auto& [position, ends] : points) {
        auto& line = lines[std::size_t(position)];
        line.path = MapPath::curve(ends.first, *line.startSide, ends.second, *line.endSide);
        line.waypoints = {ends.first, ends.second};
    }
}

}  // namespace MapEdgeGrouping
