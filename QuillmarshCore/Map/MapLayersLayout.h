#pragma once
// One repository's map laid out as a row of band columns, left to right in manifest order. Every
// top-level node is a card in its band's column; an open parent shows its children as smaller cards
// under it, framed together. The edges between visible cards are grouped, given ports, and routed
// as curves through the free height between the cards of every column they cross, on lanes handed
// out by counters so parallel edges stay apart and the same map always lays out the same.
//
// Computed in one pass from its inputs; keeps no reference to them. The first card of the first
// column sits at (0, 0) and the column headers lie above y 0.
#include "QuillmarshCore/Map/MapGeometry.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct MapLayersLayout {
    static constexpr double columnWidth = 192;
    static constexpr double gutter = 112;
    static constexpr double step = 304;  // columnWidth + gutter
    static constexpr double cardHeight = 68;
    static constexpr double childHeight = 28;
    static constexpr double childWrapExtra = 14;
    static constexpr double gap = 12;       // below each top-level card or open group
    static constexpr double childGap = 4;   // below each child card
    static constexpr double headerHeight = 30;
    static constexpr double portPad = 8;
    static constexpr double zoomFloor = 0.8;
    static constexpr const char* unknownBand = "__unknown";
    static constexpr double noBottom = 1'000'000;  // the bottom of a column's last gap

    struct Column {
        MapBand band;
        int index = 0;
        Geometry::Rect rect;  // the backdrop, header included
        int count = 0;  // top-level cards; children are not counted
        bool operator==(const Column&) const = default;
    };

    // Free height in one column below a span (a top-level card with its shown children).
    struct Gap {
        double top = 0;
        double bottom = 0;
        std::optional<int> index;  // the span above; absent for the open space below the last
        bool operator==(const Gap&) const = default;
    };

    // Hands out lanes through the columns' gaps for one routing pass.
    struct Router {
        std::vector<std::vector<Gap>> gaps;  // per column, top to bottom and apart, as the layout makes them
        int columnCount = 0;
        std::unordered_map<std::string, int> laneUse;  // lanes handed out per lane key

        // The path of one edge and its waypoints: a loop out to the side within one column, else
        // S-curves between columns joined by straight runs along a lane of each crossed column.
        std::pair<MapPath, std::vector<Geometry::Point>> route(Geometry::Point from, int fromColumn, Geometry::Point to,
                                                               int toColumn, bool loopLeft);
        // The y of a lane through `column` near `near`: the cheapest gap, priced by distance and
        // by the lanes already handed out there.
        double lane(int column, double near);
    };

    int map = 0;
    std::vector<Column> columns;
    std::vector<MapCardFrame> cards;  // column by column, each top-level card followed by its shown children
    std::map<MapNodeKey, Geometry::Rect> groupFrames;
    std::vector<MapDrawnEdge> edges;  // in grouping order, routed
    std::vector<std::vector<Gap>> gaps;  // per column, top to bottom
    Geometry::Rect worldBox;

    // `map` must index the system's maps; `open` holds the ids of the parents whose children show.
    MapLayersLayout(const MapSystem& system, int map, const std::set<std::string>& open, const MapMeasure& measure);

    std::optional<MapCardFrame> frame(const MapNodeKey& key) const;

    // The manifest's bands, each id once, the first listing winning: a band listed twice would
    // otherwise give the same cards two columns and one key two cards.
    static std::vector<MapBand> bands(const LoadedMap& map);

    bool operator==(const MapLayersLayout&) const = default;
};
