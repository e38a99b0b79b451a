#pragma once
// A whole system of maps drawn as boxes: one box per region (an area of one map) holding its nodes
// as cards in band rows, the boxes on a grid of rows and columns, and around each repository's
// block of columns a frame with a header when several repositories are shown. The view has three
// zoom levels (far: one far card per region; mid: card titles; close: full card text) and the
// layout sizes everything for all three and holds the zoom thresholds between them.
//
// Lines inside a box are curves between facing card sides; lines between boxes run through the
// gutters of the grid on lanes handed out by counters, and the lines between two boxes are tallied
// into one bundle with a count badge. Deterministic throughout: where lines are spread apart, the
// spread comes from a hash of their ids. Made only by `system`; a pure function of its inputs.
#include "QuillmarshCore/Map/MapCardText.h"
#include "QuillmarshCore/Map/MapGeometry.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// A box that lines between boxes are bundled between: a region box, or a repository's header.
struct MapAreasBox {
    std::variant<MapAreaID, int> value;

    static MapAreasBox region(MapAreaID id) { return {std::move(id)}; }
    static MapAreasBox repo(int map) { return {map}; }
    bool isRepo() const { return std::holds_alternative<int>(value); }
    int map() const { return isRepo() ? std::get<int>(value) : std::get<MapAreaID>(value).map; }
    std::string description() const;  // "0/billing", "2/-", "@1"

    bool operator==(const MapAreasBox&) const = default;
    // Region boxes first, by map then feature (jsLess, no feature last); then repositories by index.
    bool operator<(const MapAreasBox& other) const;
};

struct MapAreasLayout {
    enum class Level { far, mid, close };

    struct Region {
        MapAreaID id;
        std::string title;
        int map = 0;
        Geometry::Rect rect;  // the box: its grid cell's left and top, its own width and content height
        double cellHeight = 0;
        int row = 0;
        int column = 0;  // index into `columnX` of its first column
        int span = 1;
        std::vector<std::pair<double, std::string>> rowLabels;  // (y, band title) per band row
        std::vector<MapNodeKey> nodes;  // placement order
        int highRisks = 0;
        int contracts = 0;
        int dependents = 0;  // distinct users of the region's hubs
        std::vector<std::pair<MapNodeKind, int>> kinds;
        std::vector<std::string> farMeta;
        std::vector<std::vector<MapNodeKind>> squares;  // per band row
        double farCardHeight = 0;  // screen points
        std::vector<std::string> headerMeta;  // joined with " · " at mid and close
        bool operator==(const Region&) const = default;
    };

    struct RepoFrame {
        int map = 0;
        std::string title;
        Geometry::Rect rect;
        Geometry::Rect header;
        std::vector<std::string> headerLines;  // at most three
        bool operator==(const RepoFrame&) const = default;
    };

    // All cross lines between one pair of boxes.
    struct Bundle {
        std::string id;  // "0/billing|0/web"
        MapAreasBox a;   // before `b`
        MapAreasBox b;
        int count = 0;
        int forward = 0;   // edges from `a` to `b`
        int backward = 0;  // edges from `b` to `a`
        bool crossesRepos = false;
        bool hasMissingAt = false;
        MapPath path;
        std::vector<Geometry::Point> waypoints;
        std::vector<Geometry::Point> badgeCandidates;  // best first

        double lineWidth() const;  // log2(count) + 1, held between 1 and 4.5
        bool operator==(const Bundle&) const = default;
    };

    // Where a box lies for the router: its rectangle, its grid row (−1 for a repository header,
    // above the first row) and whether it is a repository header.
    struct BoxGeometry {
        Geometry::Rect rect;
        int row = 0;
        bool port = false;
    };

    // Routes lines between boxes through the horizontal gutters between grid rows and the vertical
    // gutters beside the columns, each reuse of a gutter line on its next lane. Lives for one
    // construction; the hub and cross lines, then the bundles, draw from one `laneUse`.
    struct GridRouter {
        std::vector<double> columnX;
        double columnWidth = 0;
        std::vector<double> rowY;
        std::vector<double> rowHeights;
        std::vector<std::vector<std::pair<double, double>>> blocked;  // per row: the boxes' x extents
        std::vector<double> verticals;  // ascending, each once
        std::map<std::string, int> laneUse;

        GridRouter(std::vector<double> columnX, double columnWidth, std::vector<double> rowY, std::vector<double> rowHeights,
                   std::vector<std::vector<std::pair<double, double>>> blocked);
        double gutterY(int gutter) const;             // the gutter above grid row `gutter`
        double nearestVertical(int row, double x) const;  // avoiding the boxes of that row when it can
        double offset(const std::string& key);          // 0, −7, 7, −14, … per use of the key
        std::vector<Geometry::Point> route(const BoxGeometry& from, const BoxGeometry& to, double startX, double endX);
        std::vector<Geometry::Point> nodeRoute(const Geometry::Rect& a, bool isPortA, const BoxGeometry& boxA,
                                               const Geometry::Rect& b, bool isPortB, const BoxGeometry& boxB,
                                               const std::string& key);
    };

    struct FarContent {
        std::vector<std::string> title;
        std::vector<std::string> meta;
        int squaresPerLine = 1;
        double height = 0;  // screen points
        bool operator==(const FarContent&) const = default;
    };

    using ParentOf = std::function<std::optional<MapNodeKey>(const MapNodeKey&)>;

    static constexpr double cardWidth = 184;
    static constexpr double cardHeight = 120;
    static constexpr double minCardHeight = 56;
    static constexpr double cardGapX = 12;
    static constexpr double cardGapY = 12;
    static constexpr int perRow = 3;
    static constexpr double pad = 16;
    static constexpr double headerHeight = 66;
    static constexpr double rowLabelHeight = 26;
    static constexpr double rowGap = 14;
    static constexpr double regionGap = 120;
    static constexpr double repoGap = 300;
    static constexpr double repoHeader = 150;
    static constexpr double frameInset = 50;
    static constexpr double farPad = 12;
    static constexpr double systemPad = 16;
    static constexpr double squareSize = 8;
    static constexpr double squareStep = 11;
    static constexpr int spanThreshold = 24;
    static constexpr double detailZoom = 0.86;

    std::vector<Region> regions;
    std::vector<RepoFrame> repoFrames;  // only with several maps
    std::vector<MapCardFrame> cards;
    std::vector<MapDrawnEdge> edges;
    std::vector<Bundle> bundles;
    double farFloor = 0;
    double midZoom = 0;
    double closeZoom = 0;
    Geometry::Rect worldBox;
    bool isMulti = false;
    std::vector<double> columnX;
    double columnWidth = 0;
    std::vector<double> rowY;
    std::vector<double> rowHeights;
    std::map<int, Geometry::Point> ports;  // per map: where whole-repository lines meet its header

    // The one way to make the layout.
    static MapAreasLayout system(const MapSystem& system, const MapMeasure& measure);

    Level level(double zoom) const;
    std::optional<MapCardFrame> frame(const MapNodeKey& key) const;
    std::optional<Region> region(const MapAreaID& id) const;
    double zoomFloor() const { return farFloor; }
    // None at far; at mid and close the node lines, and the hub lines when `showShared`.
    std::vector<MapDrawnEdge> shownEdges(Level level, bool showShared) const;
    // Per bundle id, the centre of its count badge at this level and zoom, clear of other badges,
    // the boxes and the repository headers; bundles without a free place are missing.
    std::map<std::string, Geometry::Point> badgePositions(Level level, double zoom) const;

    // "1 node", "0 areas".
    static std::string count(int n, const std::string& noun);
    // The least zoom (to about 0.01, held in 0.4…0.85) at which every title fits its card in at
    // most three lines.
    static double midZoomFor(const std::vector<MapNodeKey>& keys, const MapSystem& system, const ParentOf& parent,
                             const MapMeasure& measure);
    // The world height a card needs at the mid zoom for its title, and its context line when `away`.
    static double compactHeight(const MapNodeKey& key, const MapSystem& system, double midZoom, bool away, const MapMeasure& measure);
    static MapCardText text(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                            bool parentShown, const MapMeasure& measure);
    // The same with the card's hub chips found beforehand, as a whole layout does for every card.
    static MapCardText text(const MapNodeKey& key, const MapSystem& system, const std::map<MapNodeKey, MapHub>& hubs,
                            const std::vector<MapHubChip>& hubChips, bool parentShown, const MapMeasure& measure);
    // A far card's lines and height at `screenWidth`, one square per node of each band row.
    static FarContent farContent(const std::string& title, const std::vector<std::string>& meta, const std::vector<int>& squares,
                                 double screenWidth, const MapMeasure& measure);

    // A spread in [−amount / 2, amount / 2) from a hash of the key's UTF-16 code units.
    static double jitter(std::string_view key, double amount);
    static std::pair<MapSide, MapSide> facingSides(const Geometry::Rect& a, const Geometry::Rect& b);
    // Places on the level legs longer than 30 of a polyline, longest leg first.
    static std::vector<Geometry::Point> badgeCandidates(const std::vector<Geometry::Point>& points);

    bool operator==(const MapAreasLayout&) const = default;
};

template <>
struct EnumWords<MapAreasLayout::Level> {
    static constexpr std::pair<MapAreasLayout::Level, std::string_view> cases[] = {
        {MapAreasLayout::Level::far, "far"}, {MapAreasLayout::Level::mid, "mid"}, {MapAreasLayout::Level::close, "close"}};
};
