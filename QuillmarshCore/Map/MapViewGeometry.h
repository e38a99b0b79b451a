#pragma once
// What every map view lays over a finished layout: a flow as legs and actor boxes
// (`MapFlowGeometry`), a map compared with its base with marks for what was added, changed or
// removed (`MapCompare`), the view transform between world and screen (`MapCamera`), the overview
// of a world (`MapMinimap`) and the search of a system's nodes (`MapSearch`). Pure values.
#include "QuillmarshCore/Map/MapAreasLayout.h"
#include "QuillmarshCore/Map/MapDiff.h"
#include "QuillmarshCore/Map/MapFocusLayout.h"
#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct MapFlowGeometry {
    static constexpr double actorWidth = 132;

    struct Actor {
        Geometry::Rect rect;
        std::string text;
        MapSide side = MapSide::right;  // faces the cards; its legs leave from it
        bool operator==(const Actor&) const = default;
    };

    struct Path {
        MapPath path;
        bool reversed = false;   // the leg runs from the path's end to its start
        bool drift = false;      // made for this leg, or a drawn edge the step does not follow
        bool fromActor = false;
        bool operator==(const Path&) const = default;
    };
    struct Hop {  // a `meanwhile` step: the target's centre, reached without a path
        Geometry::Point to;
        bool operator==(const Hop&) const = default;
    };
    struct Stay {  // a step that does not leave its card
        Geometry::Point at;
        bool operator==(const Stay&) const = default;
    };
    struct Hidden {
        bool operator==(const Hidden&) const = default;
    };
    struct Leg {
        std::variant<Path, Hop, Stay, Hidden> value;
        std::optional<Geometry::Point> point(double at) const;
        std::optional<Geometry::Point> end() const;
        bool operator==(const Leg&) const = default;
    };

    // The view the flow is drawn over; the layout must outlive the call that makes the geometry.
    using Stage = std::variant<const MapLayersLayout*, const MapAreasLayout*, const MapFocusLayout*>;
    using Resolve = std::function<std::optional<MapNodeKey>(const MapNodeKey&)>;

    std::vector<Actor> actors;  // in the order first needed
    std::vector<Leg> legs;      // one per step
    std::set<MapNodeKey> nodes;  // the cards the flow touches

    MapFlowGeometry(const MapFlowRoute& route, const Stage& on, const Resolve& resolve);

    // The side of `a` facing `b` and the side of `b` facing `a`.
    static std::pair<MapSide, MapSide> openSides(const Geometry::Rect& a, const Geometry::Rect& b);

    bool operator==(const MapFlowGeometry&) const = default;
};

struct MapCompare {
    enum class Mark { added, changed, removed };

    LoadedMap map;  // the head, with what the base had and the head lost put back
    MapDiff diff;   // from the base to the head

    MapCompare(const LoadedMap& base, const LoadedMap& head);

    bool isEmpty() const { return diff.isEmpty(); }
    std::optional<Mark> mark(const std::string& node) const;
    // Only edges written on map 0, the compared map, are marked.
    std::optional<Mark> mark(const MapSystemEdge& edge) const;
    // Removed beats added beats changed over the line's edges.
    std::optional<Mark> mark(const MapDrawnEdge& drawn) const;

    bool operator==(const MapCompare&) const = default;
};

template <>
struct EnumWords<MapCompare::Mark> {
    static constexpr std::pair<MapCompare::Mark, std::string_view> cases[] = {
        {MapCompare::Mark::added, "added"}, {MapCompare::Mark::changed, "changed"}, {MapCompare::Mark::removed, "removed"}};
};

// A world point w shows on screen at w × scale + offset.
struct MapCamera {
    static constexpr double maxScale = 2.5;

    double scale = 1;
    Geometry::Point offset;

    // A point and a rectangle convert under different names: a braced pair would fit either.
    Geometry::Point toWorld(Geometry::Point p) const;
    Geometry::Point toScreen(Geometry::Point p) const;
    Geometry::Rect rectToScreen(const Geometry::Rect& r) const;
    Geometry::Rect visibleWorld(Geometry::Size viewport) const;

    // Keeps the world point under `at` in place; the ceiling wins over the floor.
    MapCamera zoomed(double by, Geometry::Point at, double floor, double ceiling) const;
    // Unchanged when the scale is already in range; else zoomed about the viewport's centre.
    MapCamera clamped(double floor, double ceiling, Geometry::Size viewport) const;
    MapCamera panned(Geometry::Size by) const;

    static MapCamera fit(const Geometry::Rect& r, Geometry::Size in, double floor, double ceiling,
                         std::optional<double> cap, double padding, std::optional<double> bottomPadding,
                         bool centreVertically);
    static MapCamera frame(const Geometry::Rect& r, Geometry::Size in, double zoom, double padding);
    static MapCamera frameRegion(const Geometry::Rect& r, Geometry::Size in, double midZoom);
    static MapCamera frameRepo(const Geometry::Rect& r, Geometry::Size in, double floor);
    // Moves (or zooms in to `minimum`) just enough to show `r` inside the margins.
    MapCamera revealing(const Geometry::Rect& r, Geometry::Size in, std::optional<double> minimum, double margin) const;
    // Moves to show `r` whole, zooming out (not below `minimum`) only when it does not fit.
    MapCamera framing(const Geometry::Rect& r, Geometry::Size in, double minimum, double margin) const;
    // Geometric in scale; the offsets follow the scale's progress.
    static MapCamera between(const MapCamera& a, const MapCamera& b, double t);

    bool operator==(const MapCamera&) const = default;
};

struct MapMinimap {
    Geometry::Size size;
    double scale = 1;  // minimap points per world point
    Geometry::Rect world;
    std::vector<Geometry::Rect> boxes;
    Geometry::Rect viewport;

    MapMinimap(const Geometry::Rect& world, const std::vector<Geometry::Rect>& boxes, const MapCamera& camera,
               Geometry::Size viewport, Geometry::Size limit);
    // The camera at the current scale that centres the view on the world point under `centredOn`.
    MapCamera camera(Geometry::Point centredOn, const MapCamera& current, Geometry::Size viewport) const;

    bool operator==(const MapMinimap&) const = default;
};

namespace MapSearch {

// The keys, in key order, whose node's title, id or one of its paths contains the query, trimmed
// and lowercased; nothing for a blank query.
std::vector<MapNodeKey> matches(std::string_view query, const MapSystem& system);

}
