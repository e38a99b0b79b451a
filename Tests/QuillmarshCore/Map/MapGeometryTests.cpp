/*
 * Checks the map's layout geometry: measuring and wrapping text, paths built from line and Bézier
 * segments, and turning system edges into drawn lines with ports on card sides. The text tests
 * measure with fixedWidth, so every expected width is a character count times the style's width
 * times the factor. Path tests compare segments exactly and sampled points within 1e-9. The
 * grouping tests cover two stages: edges are first grouped into one line per pair of shown cards,
 * then ports() gives each line whose sides are already set a point along each card's side.
 */
#include "QuillmarshCore/Map/MapGeometry.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

using Geometry::Point;
using Geometry::Rect;

namespace {

// Factor 1: every character of `cardTitle` is 12 wide, of `chip` 9.5.
const MapMeasure unitWidth = MapText::fixedWidth(1);

using MapFixtures::key;

// Builds an edge with only its ends and kind set; every other field keeps its default, so tests
// that need a missing `at` or a repo crossing set those fields afterwards.
MapSystemEdge edge(MapNodeKey from, MapNodeKey to, MapEdgeHow how = MapEdgeHow::calls) {
    MapSystemEdge made;
    made.from = std::move(from);
    made.to = std::move(to);
    made.how = how;
    return made;
}

// Compares each coordinate within 1e-9 rather than exactly, because the points come from
// interpolation and may carry rounding; `what` names the failing check.
void expectPoint(Point actual, Point expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(MapText, WrapsWholeWordsAtTheWidth) {
    struct Case {
        std::string name;
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    // At 12 per character a space counts like any other character. Runs of white space of any kind
    // collapse to one, and leading or trailing white space is dropped. A word wider than the width
    // still gets a line of its own and is not split. "a b" is exactly 36 and fits, while "a b c"
    // would be 60.
    const std::vector<Case> cases = {
        {"empty", "", 100, {}},
        {"white space only", "  \n\t\u2003 ", 100, {}},
        {"runs of spaces and breaks", "  ab  \n\n cd ", 60, {"ab cd"}},  // "ab cd" is exactly 60
        {"just too narrow", "ab cd", 59.9, {"ab", "cd"}},
        {"narrower than every word", "abc de fgh", 10, {"abc", "de", "fgh"}},
        {"fills then breaks", "a b c d", 36, {"a b", "c d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MapText::wrap(c.text, MapTextStyle::cardTitle, c.width, unitWidth), c.lines);
    }
}

TEST(MapText, MinWidthIsTheNarrowestWidthForTheLineBudget) {
    // An empty text still gets 10, and so does a chip whose one character is only 0.95 wide, so 10
    // acts as the floor of minWidth.
    EXPECT_EQ(MapText::minWidth("", MapTextStyle::cardTitle, 1, unitWidth), 10);
    EXPECT_EQ(MapText::minWidth("a", MapTextStyle::chip, 1, MapText::fixedWidth(0.1)), 10);
    // Two lines already suffice at the widest word, "abcd" at 4 × 12 = 48, so the result is
    // exactly that word's width.
    EXPECT_EQ(MapText::minWidth("abcd ab", MapTextStyle::cardTitle, 2, unitWidth), 48);  // the widest word already fits
    // "ab cd ef" on two lines needs "ab cd" (60); bisection between 24 and 97 closes in from above.
    double width = MapText::minWidth("ab cd ef", MapTextStyle::cardTitle, 2, unitWidth);
    // Because the search closes in from above, the result never drops below the true 60, so 60 is
    // checked as a floor.
    EXPECT_GE(width, 60);
    // 24 is the widest word "ab" and 97 is one more than the whole text's 8 × 12; the tolerance is
    // that span of 73 halved 17 times.
    EXPECT_NEAR(width, 60, 73.0 / (1 << 17));
    // The returned width must itself wrap to two lines, not merely lie near 60.
    EXPECT_EQ(MapText::wrap("ab cd ef", MapTextStyle::cardTitle, width, unitWidth).size(), 2u);
}

TEST(MapText, FixedWidthCountsUserPerceivedCharacters) {
    auto sixTenths = MapText::fixedWidth(0.6);
    auto size = sixTenths("abcd", MapTextStyle::chip);
    // 22.8 is 4 characters × chip's 9.5 × 0.6. The height 11.4 is 19 × 0.6, twice chip's character
    // width. Further down, an empty cardTitle still gets the full 24 × 0.6 = 14.4.
    EXPECT_NEAR(size.width, 22.8, 1e-9);
    EXPECT_NEAR(size.height, 11.4, 1e-9);
    // The text is an e with a combining mark, then two code points joined by U+200D. That makes
    // two grapheme clusters, so the width is 2 × 12 × 0.6, not a per-code-point count.
    EXPECT_NEAR(sixTenths("e\u0301\U0001F469\u200D\U0001F4BB", MapTextStyle::cardTitle).width, 2 * 12 * 0.6, 1e-9);
    EXPECT_NEAR(sixTenths("", MapTextStyle::cardTitle).height, 14.4, 1e-9);
    EXPECT_EQ(pointSize(MapTextStyle::systemTitle), 18);
    EXPECT_TRUE(isMonospaced(MapTextStyle::repoHeader));
    EXPECT_TRUE(isMedium(MapTextStyle::nodeTitle));
    EXPECT_FALSE(isMedium(MapTextStyle::childTitle));
    EXPECT_EQ(rawValue(MapTextStyle::regionMeta), "regionMeta");
}

TEST(MapPath, SamplesCurvesAndLines) {
    MapPath line{{0, 0}, {MapPath::Line{{10, 0}}}};
    // A line flattens to its start and its end only, whatever the sample count.
    EXPECT_EQ(line.flattened(12).size(), 2u);
    // Curve holds its end point first and then its two control points. Twelve samples plus the
    // start give 13 points, and the last is exactly the end.
    MapPath curve{{0, 0}, {MapPath::Curve{{30, 40}, {10, 0}, {20, 40}}}};
    auto samples = curve.flattened(12);
    ASSERT_EQ(samples.size(), 13u);
    EXPECT_EQ(samples.back(), (Point{30, 40}));
    // A quad starts where the previous segment ended.
    MapPath both{{0, 0}, {MapPath::Line{{10, 0}}, MapPath::Quad{{10, 10}, {20, 0}}}};
    // The line adds only its end and the quad adds its points at t 0.5 and t 1, so with the start
    // there are four. At t 0.5 the quad from (10,0) to (10,10) with control (20,0) gives
    // 0.25·(10,0) + 0.5·(20,0) + 0.25·(10,10) = (15, 2.5).
    auto quad = both.flattened(2);
    ASSERT_EQ(quad.size(), 4u);
    expectPoint(quad[2], {15, 2.5}, "quad at t 0.5");
    // end() is the last segment's end point; a Quad lists its end before its control.
    EXPECT_EQ(both.end(), (Point{10, 10}));
    // A single point rounds to a path with no segments, whose end is its start.
    EXPECT_EQ(MapPath::rounded({{3, 4}}, 1).end(), (Point{3, 4}));
}

TEST(MapPath, PointsAlongTheLength) {
    // point() takes a fraction of the total length, here 20. At 0.25 it is 5 along the first leg;
    // at 0.75 it is 15, which is 5 down the second leg. Fractions below 0 or above 1 clamp to the
    // ends.
    MapPath corner{{0, 0}, {MapPath::Line{{10, 0}}, MapPath::Line{{10, 10}}}};
    struct Case {
        double at;
        Point point;
    };
    for (const auto& c : {Case{-1, {0, 0}}, Case{0, {0, 0}}, Case{0.25, {5, 0}}, Case{0.75, {10, 5}}, Case{2, {10, 10}}})
        expectPoint(corner.point(c.at), c.point, "at " + std::to_string(c.at));
    // The midpoint is the point at 0.5: 10 of 20 lands exactly on the corner.
    expectPoint(corner.midpoint(), {10, 0}, "midpoint");
    // A one-point path has no length, so any fraction gives that point and its bounds are a
    // zero-size rect there.
    auto still = MapPath::rounded({{7, 8}}, 1);
    EXPECT_EQ(still.point(0.5), (Point{7, 8}));
    EXPECT_EQ(still.bounds(), (Rect{7, 8, 0, 0}));
    // A leg of no length is passed over, not divided by.
    MapPath standing{{0, 0}, {MapPath::Line{{0, 0}}, MapPath::Line{{4, 0}}}};
    expectPoint(standing.point(0), {0, 0}, "standing at 0");
    // Half the total length of 4 is 2 along the second leg, so the zero leg contributes nothing.
    expectPoint(standing.point(0.5), {2, 0}, "standing at 0.5");
    // Bounds are x, y, width and height of the box spanning the line from (5,5) to (1,9),
    // whichever way the line runs.
    EXPECT_EQ((MapPath{{5, 5}, {MapPath::Line{{1, 9}}}}).bounds(), (Rect{1, 5, 4, 4}));
    // The box holds the curve, not its control points.
    auto bulge = MapPath{{0, 0}, {MapPath::Quad{{20, 0}, {10, 20}}}}.bounds();
    // The quad from (0,0) to (20,0) with control (10,20) peaks at t 0.5 at y 0.5 × 20 = 10, half
    // the control's height.
    EXPECT_NEAR(bulge.height, 10, 1e-9);
}

TEST(MapPath, RoundsCornersByAtMostHalfALeg) {
    // Each inner corner is cut back by the radius along both legs. With radius 4 the corner (10,0)
    // becomes a line to (6,0) and a quad to (14,0) with the corner as its control. This happens
    // even on a straight run, which keeps the height at 0.
    auto flat = MapPath::rounded({{0, 0}, {10, 0}, {20, 0}}, 4);
    EXPECT_EQ(flat.segments, (std::vector<MapPath::Segment>{MapPath::Line{{6, 0}}, MapPath::Quad{{14, 0}, {10, 0}},
                                                           MapPath::Line{{20, 0}}}));
    EXPECT_EQ(flat.bounds().height, 0);
    // The radius is capped at half of each adjacent leg. The first leg is 4 long, so 10 shrinks to
    // 2, giving (0,2) and then a quad to (2,4).
    auto tight = MapPath::rounded({{0, 0}, {0, 4}, {100, 4}}, 10);
    EXPECT_EQ(tight.segments, (std::vector<MapPath::Segment>{MapPath::Line{{0, 2}}, MapPath::Quad{{2, 4}, {0, 4}},
                                                            MapPath::Line{{100, 4}}}));
    // Half of that counted length gives a radius of 0.5. Cutting back along the zero leg stays at
    // (0,0), and the quad ends 0.5 along the next leg.
    auto repeated = MapPath::rounded({{0, 0}, {0, 0}, {10, 0}}, 4);  // the zero leg counts as 1
    EXPECT_EQ(repeated.segments, (std::vector<MapPath::Segment>{MapPath::Line{{0, 0}}, MapPath::Quad{{0.5, 0}, {0, 0}},
                                                               MapPath::Line{{10, 0}}}));
    // With no inner corner, two points give one line and a single point gives no segments at all.
    EXPECT_EQ(MapPath::rounded({{1, 2}, {3, 4}}, 5), (MapPath{{1, 2}, {MapPath::Line{{3, 4}}}}));
    EXPECT_EQ(MapPath::rounded({{1, 2}}, 5), (MapPath{{1, 2}, {}}));
}

TEST(MapPath, CurvesLeaveAndEnterPerpendicularWithClampedReach) {
    // Each end's control lies along that side's outward normal at the same reach. The reach is 28
    // for ends 10 apart, 260 for ends 1000 apart and 200 for the 3-4-5 pair 500 apart, so it is
    // clamped between 28 and 260. The entering control on the left side therefore sits at 10 − 28
    // = −18.
    EXPECT_EQ(MapPath::curve({0, 0}, MapSide::right, {10, 0}, MapSide::left),
              (MapPath{{0, 0}, {MapPath::Curve{{10, 0}, {28, 0}, {-18, 0}}}}));
    EXPECT_EQ(MapPath::curve({0, 0}, MapSide::bottom, {0, 1000}, MapSide::top),
              (MapPath{{0, 0}, {MapPath::Curve{{0, 1000}, {0, 260}, {0, 740}}}}));
    EXPECT_EQ(MapPath::curve({0, 0}, MapSide::top, {300, 400}, MapSide::right),
              (MapPath{{0, 0}, {MapPath::Curve{{300, 400}, {0, -200}, {500, 400}}}}));
    // y grows downward, so the outward normal of top is (0, −1).
    EXPECT_EQ(normal(MapSide::top), (Point{0, -1}));
    EXPECT_TRUE(isVertical(MapSide::bottom));
    EXPECT_FALSE(isVertical(MapSide::left));
}

TEST(MapDrawnEdge, LabelsAndFlagsComeFromItsEdges) {
    MapDrawnEdge line;
    EXPECT_EQ(line.label(), "");
    EXPECT_TRUE(line.movesData());
    // Three edges carry two distinct words, listed in first-seen order, and the total ×3 is
    // appended. The data line below has two edges with two words and gets no count. A calls edge
    // makes movesData false, and a reversed edge alone does not make the line cross repos.
    line.edges = {edge(key(0, "a"), key(0, "b")), edge(key(0, "a"), key(0, "b")), edge(key(0, "b"), key(0, "a"), MapEdgeHow::reads)};
    EXPECT_EQ(line.label(), "calls, reads ×3");
    EXPECT_FALSE(line.movesData());
    EXPECT_FALSE(line.crossesRepos());

    MapDrawnEdge missing;
    // A missing `at` adds "(at: missing)" after the word, and crossesRepos comes from the edge's
    // own flag.
    missing.edges = {edge(key(0, "a"), key(1, "@repo"))};
    missing.edges[0].missingAt = "charge";
    missing.edges[0].crossesRepos = true;
    EXPECT_EQ(missing.label(), "calls (at: missing)");
    EXPECT_TRUE(missing.hasMissingAt());
    EXPECT_TRUE(missing.crossesRepos());

    MapDrawnEdge data;
    // Both reads-writes and writes count as moving data.
    data.edges = {edge(key(0, "a"), key(0, "b"), MapEdgeHow::readsWrites), edge(key(0, "a"), key(0, "b"), MapEdgeHow::writes)};
    EXPECT_EQ(data.label(), "reads-writes, writes");
    EXPECT_TRUE(data.movesData());
}

// Every node shown as its own card except "hidden"; "child" shown on "parent".
std::optional<MapNodeKey> showing(const MapNodeKey& node) {
    // nullopt means the node has no card, so its edges vanish; a different key moves the end onto
    // the card it is drawn on.
    if (node.id == "hidden") return std::nullopt;
    if (node.id == "child") return MapNodeKey{node.map, "parent"};
    return node;
}

TEST(MapEdgeGrouping, GroupsOneLinePerPairOfCards) {
    // Edge 3 ends on a hidden node, and edge 4 becomes parent to parent once the child shows on
    // its parent; both are dropped. The rest form three lines, in the order their first edge
    // appears.
    std::vector<MapSystemEdge> edges = {
        edge(key(0, "b"), key(0, "a")),       edge(key(1, "a"), key(0, "z")),      edge(key(0, "a"), key(0, "b"), MapEdgeHow::reads),
        edge(key(0, "a"), key(0, "hidden")),  edge(key(0, "child"), key(0, "parent")), edge(key(0, "child"), key(0, "a")),
    };
    auto lines = MapEdgeGrouping::group(edges, showing);
    ASSERT_EQ(lines.size(), 3u);
    // The id joins both ends in sorted order and `a` is the smaller key. An edge from a to b sets
    // forward, and one from b to a sets backward. Edge 0 runs b to a and edge 2 runs a to b, so
    // both flags are set.
    EXPECT_EQ(lines[0].id, "0/a|0/b");
    EXPECT_EQ(lines[0].a, key(0, "a"));
    EXPECT_TRUE(lines[0].forward);
    EXPECT_TRUE(lines[0].backward);
    EXPECT_EQ(lines[0].edges, (std::vector<MapSystemEdge>{edges[0], edges[2]}));
    EXPECT_EQ(lines[1].id, "0/z|1/a");
    // Map 0 sorts before map 1, so a is 0/z; the edge runs from 1/a, the b end, so only backward
    // is set.
    EXPECT_EQ(lines[1].a, key(0, "z"));
    EXPECT_FALSE(lines[1].forward);
    EXPECT_TRUE(lines[1].backward);
    EXPECT_EQ(lines[2].id, "0/a|0/parent");  // the child's edge to "a" lands on its parent
    EXPECT_TRUE(lines[2].backward);
    // Grouping leaves routing unset: a node kind, an empty path and no sides.
    EXPECT_EQ(lines[2].kind, MapDrawnEdge::Kind::node);
    EXPECT_EQ(lines[2].path, MapPath{});
    EXPECT_FALSE(lines[2].startSide);
}

// Frames card `id` of map 0 at `rect`, with the remaining fields at zero or empty.
MapCardFrame frame(const std::string& id, Rect rect, bool isChild = false) { return {key(0, id), rect, isChild, 0, std::nullopt, false}; }

// Builds a line between two map-0 cards with its sides already chosen, which is the input ports()
// works on.
MapDrawnEdge sided(const std::string& a, const std::string& b, std::optional<MapSide> start, std::optional<MapSide> end) {
    MapDrawnEdge line;
    line.id = "0/" + a + "|0/" + b;
    line.a = key(0, a);
    line.b = key(0, b);
    line.startSide = start;
    line.endSide = end;
    return line;
}

TEST(MapEdgeGrouping, SpreadsPortsEvenlyInTheOrderOfTheirFarEnds) {
    std::map<MapNodeKey, MapCardFrame> frames;
    // a is the 100-square at the origin. low and high sit to its left with centres at y 90 and 10,
    // and kid is a child card to its right. t1 and t2 lie below with centres at x 20 and 80, and
    // same1 and same2 are level with a's centre at y 50.
    for (const auto& card : {frame("a", {0, 0, 100, 100}), frame("low", {-200, 80, 50, 20}), frame("high", {-200, 0, 50, 20}),
                             frame("kid", {300, 0, 100, 100}, true), frame("t1", {0, 300, 40, 10}), frame("t2", {60, 300, 40, 10}),
                             frame("same1", {-200, 40, 50, 20}), frame("same2", {-300, 40, 50, 20})})
        frames.emplace(card.key, card);
    std::vector<MapDrawnEdge> lines = {
        sided("a", "low", MapSide::left, MapSide::right),     // 0
        sided("a", "high", MapSide::left, MapSide::right),    // 1
        sided("a", "kid", MapSide::right, MapSide::left),     // 2
        sided("a", "kid", MapSide::bottom, MapSide::left),    // 3
        sided("a", "t2", MapSide::bottom, MapSide::top),      // 4
        sided("a", "t1", MapSide::bottom, MapSide::top),      // 5
        sided("a", "low", std::nullopt, MapSide::right),      // 6: no start side
        sided("a", "ghost", MapSide::left, MapSide::right),   // 7: no frame
    };
    // ports() takes the indices of the lines to place, the lines, the frames and the end inset 8.
    // For each placed index it returns the start port and the end port. Index 6 lacks a start side
    // and index 7 has no frame for its far end, so neither is placed.
    auto ports = MapEdgeGrouping::ports({0, 1, 2, 3, 4, 5, 6, 7}, lines, frames, 8);
    EXPECT_EQ(ports.size(), 6u);
    EXPECT_FALSE(ports.contains(6));
    EXPECT_FALSE(ports.contains(7));
    // Two on a's left, over 100 less 8 at each end: the higher far card first.
    EXPECT_EQ(ports[1].first, (Point{0, 29}));
    EXPECT_EQ(ports[0].first, (Point{0, 71}));
    EXPECT_EQ(ports[0].second, (Point{-150, 90}));  // alone on low's right: its middle
    // The child's left side is inset 5: 5 + 90 × 0.25 and × 0.75; a's y centre 50 for both.
    EXPECT_EQ(ports[2].second, (Point{300, 27.5}));
    EXPECT_EQ(ports[3].second, (Point{300, 72.5}));
    // Three on a's bottom, inset 18: ordered by the far centres x 20 (t1), 80 (t2), 350 (kid).
    EXPECT_NEAR(ports[5].first.x, 18 + 64.0 / 6, 1e-9);
    EXPECT_NEAR(ports[4].first.x, 18 + 64.0 / 2, 1e-9);
    EXPECT_NEAR(ports[3].first.x, 18 + 64.0 * 5 / 6, 1e-9);
    // A bottom port sits on a's bottom edge at y 0 + 100.
    EXPECT_EQ(ports[3].first.y, 100);
    EXPECT_EQ(ports[5].second, (Point{20, 300}));  // top of t1, inset 18 on a 40-wide side

    // Far ends at the same height keep the order they were collected in.
    std::vector<MapDrawnEdge> level = {sided("a", "same2", MapSide::left, MapSide::right), sided("a", "same1", MapSide::left, MapSide::right)};
    // The indices are passed as 1 then 0, and with both far centres at y 50 that order decides, so
    // same1 at index 1 takes the upper slot.
    auto kept = MapEdgeGrouping::ports({1, 0}, level, frames, 8);
    EXPECT_EQ(kept[1].first, (Point{0, 29}));
    EXPECT_EQ(kept[0].first, (Point{0, 71}));
    // A lone port sits at the middle of its side, whatever the inset.
    EXPECT_EQ(MapEdgeGrouping::ports({0}, level, frames, 10)[0].first, (Point{0, 50}));
}

}  // namespace
