/*
 * Tests for `MapFocusLayout`, which arranges the nodes around one focus node into four columns:
 * used by, focus, uses, and then uses. Each column holds cards of a fixed size. Shorter columns
 * are centred on the tallest, empty columns get a placeholder frame, and edges are drawn only
 * between neighbouring columns. The expected numbers follow from a 330 column pitch, 192 by 68
 * cards (80 once a second map is loaded), a 14 gap between cards, and margins that give the world
 * box.
 */
#include "QuillmarshCore/Map/MapFocusLayout.h"

#include "MapFixtures.h"
#include "MapLayoutDump.h"

#include <gtest/gtest.h>

using Geometry::Point;
using Geometry::Rect;

namespace {

using namespace MapFixtures;

using MapFixtures::key;

// Collects the column titles in left-to-right order.
std::vector<std::string> titles(const MapFocusLayout& layout) {
    std::vector<std::string> all;
    for (const auto& column : layout.columns) all.push_back(column.title);
    return all;
}

// Column j starts at x 330·j, with cards 192 wide. The world box runs from x −20 to 990+192+20, a
// width of 1222. It runs from y −96 to 68+20, a height of 184.
TEST(MapFocusLayout, LaysOutALoneNodeBesideEmptyColumns) {
    MapSystem system(mapOf(manifest("App"), {node("lone"), node("other")}));
    MapFocusLayout layout(system, key(0, "lone"));
    EXPECT_EQ(titles(layout), (std::vector<std::string>{"Used by 0", "Focus", "Uses 0", "Then uses 0"}));
    ASSERT_EQ(layout.cards.size(), 1u);
    EXPECT_EQ(layout.cards[0], (MapCardFrame{key(0, "lone"), {330, 0, 192, 68}, false, 1, std::nullopt, false}));
    for (int j : {0, 2, 3}) EXPECT_EQ(layout.columns[std::size_t(j)].emptyFrame, (Rect{330.0 * j, 24, 192, 20})) << j;
    EXPECT_FALSE(layout.columns[1].emptyFrame);
    EXPECT_EQ(layout.columns[3].titleFrame, (Rect{990, -34, 192, 20}));
    EXPECT_EQ(layout.columns[2].role, MapFocusLayout::Column::Role::uses);
    EXPECT_TRUE(layout.edges.empty());
    EXPECT_EQ(layout.repoCount, 1);
    EXPECT_EQ(layout.worldBox, (Rect{-20, -96, 1222, 184}));
    // Only shown nodes have frames. A key counts as from another repo when its map index differs
    // from the focus's.
    EXPECT_FALSE(layout.frame(key(0, "other")));
    EXPECT_FALSE(layout.isFromOtherRepo(key(0, "lone")));
    EXPECT_TRUE(layout.isFromOtherRepo(key(1, "lone")));

    // A key naming no node still gets its card.
    EXPECT_EQ(MapFocusLayout(system, key(0, "ghost")).frame(key(0, "ghost"))->rect, (Rect{330, 0, 192, 68}));
}

// Three cards at a pitch of 82 (68 plus a 14 gap) make the tallest column 232 high. The focus and
// "d" sit at (232−68)/2 = 82, and the empty placeholder sits at (232−20)/2 = 106.
TEST(MapFocusLayout, CentresColumnsAgainstTheTallest) {
    MapSystem system(mapOf(manifest("App"), {node("a", {use("focus")}), node("b", {use("focus")}), node("c", {use("focus")}),
                                             node("focus", {use("d")}), node("d")}));
    MapFocusLayout layout(system, key(0, "focus"));
    EXPECT_EQ(layout.frame(key(0, "a"))->rect, (Rect{0, 0, 192, 68}));
    EXPECT_EQ(layout.frame(key(0, "c"))->rect, (Rect{0, 164, 192, 68}));
    EXPECT_EQ(layout.frame(key(0, "focus"))->rect.y, 82);
    EXPECT_EQ(layout.frame(key(0, "d"))->rect, (Rect{660, 82, 192, 68}));
    EXPECT_EQ(layout.columns[3].emptyFrame, (Rect{990, 106, 192, 20}));
    // The 116 is the vertical margin, the same 96 + 20 as in a single-card layout.
    EXPECT_EQ(layout.worldBox.height, 232 + 116);

    // With a second map every card is 80 high, shown or not.
    MapSystem two(std::vector<LoadedMap>{mapOf(manifest("App"), {node("lone")}), mapOf(manifest("Other"), {node("x")})});
    EXPECT_EQ(MapFocusLayout(two, key(0, "lone")).frame(key(0, "lone"))->rect, (Rect{330, 0, 192, 80}));
}

// "both" is used by the focus and uses it, and it goes in the uses column, not used by. "user"
// using "both" skips the focus column, and "user" using "peer" stays within one column, so neither
// edge is drawn.
TEST(MapFocusLayout, DrawsOnlyEdgesBetweenNeighbouringColumns) {
    // "both" is used by the focus and uses it; "user" uses "both" (usedBy to uses) and "peer", of its own column.
    MapSystem system(mapOf(manifest("App"), {node("focus", {use("both"), use("next")}), node("both", {use("focus"), use("far")}),
                                             node("next", {use("both")}), node("user", {use("focus"), use("both"), use("peer")}),
                                             node("peer", {use("focus")}), node("far")}));
    MapFocusLayout layout(system, key(0, "focus"));
    EXPECT_EQ(layout.columns[0].nodes, (std::vector<MapNodeKey>{key(0, "peer"), key(0, "user")}));
    EXPECT_EQ(layout.columns[2].nodes, (std::vector<MapNodeKey>{key(0, "both"), key(0, "next")}));
    EXPECT_EQ(layout.columns[3].nodes, std::vector<MapNodeKey>{key(0, "far")});

    std::vector<std::string> ids;
    for (const auto& edge : layout.edges) ids.push_back(edge.id);
    // Each edge ID joins the lesser key with the other, so a pair of opposite uses becomes one
    // edge with both directions set.
    EXPECT_EQ(ids, (std::vector<std::string>{"0/both|0/focus", "0/both|0/far", "0/focus|0/next", "0/focus|0/peer", "0/focus|0/user"}));
    const auto& both = layout.edges[0];
    EXPECT_TRUE(both.forward);
    EXPECT_TRUE(both.backward);
    // "both" lies right of the focus: the edge leaves its left side and enters the focus's right.
    EXPECT_EQ(both.startSide, MapSide::left);
    EXPECT_EQ(both.endSide, MapSide::right);
    // The focus's right side holds two ports (y 41 + 21 and 41 + 47), the one towards "both" higher.
    EXPECT_EQ(both.waypoints, (std::vector<Point>{{660, 34}, {522, 62}}));
    EXPECT_EQ(both.path, MapPath::curve({660, 34}, MapSide::left, {522, 62}, MapSide::right));
    const auto& peer = layout.edges[3];
    EXPECT_EQ(peer.startSide, MapSide::left);  // from the focus, the lesser key, leftwards
    EXPECT_EQ(peer.waypoints.front(), (Point{330, 62}));
}

TEST(MapFocusLayout, CountsTheRepositoriesOfItsCards) {
    MapSystem system(std::vector<LoadedMap>{
        mapOf(manifest("Web", "acme/web"), {node("checkout", {use("billing-svc", "charge")}), service("billing-svc", "acme/billing")}),
        mapOf(manifest("Docs", "acme/docs"), {node("page")}),
        mapOf(manifest("Billing", "acme/billing"), {node("charge")})});
    MapFocusLayout layout(system, key(0, "checkout"));
    EXPECT_EQ(layout.columns[2].nodes, std::vector<MapNodeKey>{key(2, "charge")});
    EXPECT_EQ(layout.repoCount, 2);
    EXPECT_TRUE(layout.isFromOtherRepo(key(2, "charge")));
    // Two builds of the same layout must dump identically, so the layout's output does not depend
    // on which build produced it.
    EXPECT_EQ(MapLayoutDump::focus(layout), MapLayoutDump::focus(MapFocusLayout(system, key(0, "checkout"))));
}

}  // namespace
