#pragma once
// The drawing vocabulary every map layout shares: text styles and the caller's measure function,
// word wrapping, the sides of a card, a placed card, a line drawn between two cards and a drawable
// path; and `MapEdgeGrouping`, which turns the system's edges into one line per pair of cards and
// spreads the lines meeting a card side evenly along it.
//
// Everything is a pure function of its arguments, computed with <cmath> alone so a layout comes out
// the same on every run and machine. Text is measured only through the `MapMeasure` the caller
// passes in (the desktop application's fonts); tests use `MapText::fixedWidth`.
#include "Platform/EnumWords.h"
#include "Platform/Geometry.h"
#include "QuillmarshCore/Map/MapFacts.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

enum class MapTextStyle {
    cardTitle, childTitle, nodeTitle, summary, chip, farTitle, farMeta,
    systemTitle, systemMeta, systemArea, regionMeta, repoHeader
};

template <>
struct EnumWords<MapTextStyle> {
    static constexpr std::pair<MapTextStyle, std::string_view> cases[] = {
        {MapTextStyle::cardTitle, "cardTitle"},     {MapTextStyle::childTitle, "childTitle"},
        {MapTextStyle::nodeTitle, "nodeTitle"},     {MapTextStyle::summary, "summary"},
        {MapTextStyle::chip, "chip"},               {MapTextStyle::farTitle, "farTitle"},
        {MapTextStyle::farMeta, "farMeta"},         {MapTextStyle::systemTitle, "systemTitle"},
        {MapTextStyle::systemMeta, "systemMeta"},   {MapTextStyle::systemArea, "systemArea"},
        {MapTextStyle::regionMeta, "regionMeta"},   {MapTextStyle::repoHeader, "repoHeader"}};
};

// The font a style is drawn in: its size in points, a monospaced design, a medium weight.
double pointSize(MapTextStyle style);
bool isMonospaced(MapTextStyle style);
bool isMedium(MapTextStyle style);

// The size of a text drawn in a style. Called many times per layout and possibly from any thread.
using MapMeasure = std::function<Geometry::Size(std::string_view text, MapTextStyle style)>;

namespace MapText {

// Lines of whole words at most `width` wide; a word wider than that stands alone, overflowing.
// No words, no lines.
std::vector<std::string> wrap(std::string_view text, MapTextStyle style, double width, const MapMeasure& measure);
// The narrowest width (at least 10 and the widest word) at which the text wraps to at most
// `maxLines` lines, found by bisection.
double minWidth(std::string_view text, MapTextStyle style, int maxLines, const MapMeasure& measure);
// A measure needing no font: characters × point size × `factor` wide, 1.2 × point size high.
MapMeasure fixedWidth(double factor);

}

enum class MapSide { left, right, top, bottom };

template <>
struct EnumWords<MapSide> {
    static constexpr std::pair<MapSide, std::string_view> cases[] = {
        {MapSide::left, "left"}, {MapSide::right, "right"}, {MapSide::top, "top"}, {MapSide::bottom, "bottom"}};
};

// The side's outward unit vector (y grows downwards, so `top` is (0, -1)).
Geometry::Point normal(MapSide side);
bool isVertical(MapSide side);  // top and bottom: a line leaves them vertically

struct MapCardFrame {
    MapNodeKey key;
    Geometry::Rect rect;
    bool isChild = false;  // a child node placed under its parent
    int column = 0;
    std::optional<MapAreaID> region;
    bool titleWraps = false;

    bool isWholeRepo() const { return key.isWholeRepo(); }
    bool operator==(const MapCardFrame&) const = default;
};

struct MapPath {
    struct Line {
        Geometry::Point to;
        bool operator==(const Line&) const = default;
    };
    struct Curve {  // cubic Bézier
        Geometry::Point to;
        Geometry::Point control1;
        Geometry::Point control2;
        bool operator==(const Curve&) const = default;
    };
    struct Quad {  // quadratic Bézier
        Geometry::Point to;
        Geometry::Point control;
        bool operator==(const Quad&) const = default;
    };
    using Segment = std::variant<Line, Curve, Quad>;

    Geometry::Point start;
    std::vector<Segment> segments;

    static Geometry::Point end(const Segment& segment);
    Geometry::Point end() const;  // the last segment's end, or `start`

    // `start`, then each line's end and `steps` samples of each curve (`steps` at least 1).
    std::vector<Geometry::Point> flattened(int steps) const;
    // The point at fraction `at` (clamped to 0…1) of the length of the path sampled with 12 steps.
    Geometry::Point point(double at) const;
    Geometry::Point midpoint() const { return point(0.5); }
    // The box of the 12-step samples (control points left out).
    Geometry::Rect bounds() const;

    // A polyline through `points` (at least one) whose corners are quadratic arcs of at most
    // `radius`, never cutting more than half of an adjoining leg.
    static MapPath rounded(const std::vector<Geometry::Point>& points, double radius);
    // One cubic curve leaving `from` perpendicular to `fromSide` and entering `to` perpendicular to
    // `toSide`, each from outside its card.
    static MapPath curve(Geometry::Point from, MapSide fromSide, Geometry::Point to, MapSide toSide);

    bool operator==(const MapPath&) const = default;
};

// One line between two cards, standing for every system edge between them.
struct MapDrawnEdge {
    enum class Kind { node, cross, hub };

    std::string id;  // "0/api|1/db": `a` then `b`, each as map index "/" id
    MapNodeKey a;    // before `b` in key order
    MapNodeKey b;
    std::vector<MapSystemEdge> edges;
    bool forward = false;   // some edge runs from `a` to `b`
    bool backward = false;  // some edge runs from `b` to `a`
    Kind kind = Kind::node;
    MapPath path;
    std::vector<Geometry::Point> waypoints;  // what `path` was built from, from `a` to `b`
    std::optional<MapSide> startSide;
    std::optional<MapSide> endSide;

    bool crossesRepos() const;
    bool movesData() const;  // every edge moves data; true without edges
    bool hasMissingAt() const;
    // The distinct `how` words in order of first appearance, " ×<count>" when some repeat, and
    // " (at: missing)" when an edge's `at` named no node: "calls, reads ×3".
    std::string label() const;

    bool operator==(const MapDrawnEdge&) const = default;
};

template <>
struct EnumWords<MapDrawnEdge::Kind> {
    static constexpr std::pair<MapDrawnEdge::Kind, std::string_view> cases[] = {
        {MapDrawnEdge::Kind::node, "node"}, {MapDrawnEdge::Kind::cross, "cross"}, {MapDrawnEdge::Kind::hub, "hub"}};
};

namespace MapEdgeGrouping {

// The card that shows a node, or nothing when the layout draws none for it.
using Resolve = std::function<std::optional<MapNodeKey>(const MapNodeKey&)>;

// One line per unordered pair of distinct shown cards, in order of first appearance; each line's
// edges keep the system's order. Lines are made as `node` lines with an empty path and no sides.
std::vector<MapDrawnEdge> group(const std::vector<MapSystemEdge>& edges, const Resolve& resolve);

// The start and end points of the lines at `positions` that have both sides set and both cards
// framed: the ends meeting one card side are spread evenly over it, less an inset (18 on top and
// bottom, 5 on a child's left and right, else `pad`), ordered by where their far ends lie.
std::map<int, std::pair<Geometry::Point, Geometry::Point>> ports(const std::vector<int>& positions,
                                                                 const std::vector<MapDrawnEdge>& lines,
                                                                 const std::map<MapNodeKey, MapCardFrame>& frames,
                                                                 double pad);

// The frames of each line's two cards, `a`'s then `b`'s, by the line's position; null where the
// layout frames no such card.
using LineFrames = std::vector<std::pair<const MapCardFrame*, const MapCardFrame*>>;

// `ports` for a layout that has found each line's frames already, by the line's position: nothing
// for a line that gets no ports.
std::vector<std::optional<std::pair<Geometry::Point, Geometry::Point>>> ports(const std::vector<int>& positions,
                                                                              const std::vector<MapDrawnEdge>& lines,
                                                                              const LineFrames& frames, double pad);

// `ports` for the lines at `positions`, each then drawn as one `MapPath::curve` between its two
// points, leaving and entering by its sides; its waypoints are the two points.
void curveBetweenPorts(const std::vector<int>& positions, std::vector<MapDrawnEdge>& lines,
                       const std::map<MapNodeKey, MapCardFrame>& frames, double pad);

}
