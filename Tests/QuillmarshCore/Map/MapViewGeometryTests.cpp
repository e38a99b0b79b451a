/*
 * Checks the geometry the map view draws from. `MapFlowGeometry` places actor boxes and legs for a
 * flow route over a layers, areas or focus layout. `MapCompare` merges a base and a head map and
 * marks what changed. The rest covers `MapCamera` zoom, fit and frame arithmetic, `MapMinimap`
 * scaling and `MapSearch` matching. Most cases use `columns`, one map whose three bands lay x, y
 * and z out left to right.
 */
#include "QuillmarshCore/Map/MapViewGeometry.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

using Geometry::Point;
using Geometry::Rect;
using Geometry::Size;

namespace {

using namespace MapFixtures;
using Flow = MapFlowGeometry;

using MapFixtures::measure;

// Every key here lives in map 0.
MapNodeKey key(const std::string& id) { return {0, id}; }

MapNode banded(const std::string& id, const std::string& band, std::vector<MapEdge> uses = {}) {
    auto made = node(id, std::move(uses));
    made.band = band;
    return made;
}

// Three band columns: x, then y (x uses y), then z; "kid" is a child of y.
MapSystem columns() {
    auto kid = banded("kid", "b");
    kid.parent = "y";
    return MapSystem(mapOf(MapManifest{1, "App", std::nullopt, {{"a", "A"}, {"b", "B"}, {"c", "C"}}, std::nullopt, {}},
                           {banded("x", "a", {use("y")}), banded("y", "b"), banded("z", "c"), kid}));
}

// A step without `from` starts at the flow's actor.
MapFlowRoute::Step step(std::optional<std::string> from, const std::string& to, bool followsEdge = true) {
    MapFlowRoute::Step made;
    if (from) made.from = key(*from);
    made.to = key(to);
    made.followsEdge = followsEdge;
    return made;
}

MapFlowRoute routeOf(std::vector<MapFlowRoute::Step> steps) {
    MapFlowRoute route;
    route.flow.actor = "Shopper";
    route.steps = std::move(steps);
    return route;
}

// Visibility resolver that shows every node as itself.
std::optional<MapNodeKey> itself(const MapNodeKey& k) { return k; }

TEST(MapFlowGeometry, PlacesActorBoxesBesideTheLayersColumns) {
    MapLayersLayout layers(columns(), 0, {}, measure);
    // Hides kid inside its parent y by resolving kid's key to y.
    auto hidden = [](const MapNodeKey& k) -> std::optional<MapNodeKey> { return k.id == "kid" ? key("y") : k; };
    Flow flow(routeOf({step(std::nullopt, "x"), step(std::nullopt, "z"), step(std::nullopt, "x"), step("kid", "y"), step("y", "x", false)}),
              &layers, hidden);
    // The five steps make two actor boxes, not three. One sits left of x and faces right, the
    // other right of z and faces left, and the second step to x reuses the first box.
    ASSERT_EQ(flow.actors.size(), 2u);
    EXPECT_NEAR(flow.actors[0].rect.x, -193.6, 1e-9);
    EXPECT_EQ(flow.actors[0].rect.y, 17);  // 34 high, centred on the card's middle at 34
    EXPECT_EQ(flow.actors[0].rect.height, 34);
    EXPECT_EQ(flow.actors[0].text, "Shopper");
    EXPECT_EQ(flow.actors[0].side, MapSide::right);
    EXPECT_NEAR(flow.actors[1].rect.x, 861.6, 1e-9);
    EXPECT_EQ(flow.actors[1].side, MapSide::left);
    ASSERT_EQ(flow.legs.size(), 5u);
    const auto& first = std::get<Flow::Path>(flow.legs[0].value);
    EXPECT_TRUE(first.fromActor);
    ASSERT_EQ(first.path.segments.size(), 1u);
    // The first leg is a single segment from the actor box at x = -61.6 to x's left edge at (0,
    // 34).
    EXPECT_NEAR(first.path.start.x, -61.6, 1e-9);
    EXPECT_EQ(first.path.end(), (Point{0, 34}));
    EXPECT_EQ(flow.legs[2], flow.legs[0]);  // the same box, the same way in
    // kid resolves to y, so the step kid → y both starts and ends at y's card and becomes a Stay
    // at its centre.
    EXPECT_EQ(flow.legs[3], (Flow::Leg{Flow::Stay{{400, 34}}}));  // kid and y share a card

    // Against the drawn edge x → y, whose `a` is the step's target.
    const auto& back = std::get<Flow::Path>(flow.legs[4].value);
    // The step y → x does not follow an edge and runs against the drawn edge x → y. It reuses that
    // edge's path reversed, so the leg ends where the edge starts.
    EXPECT_TRUE(back.reversed);
    EXPECT_TRUE(back.drift);
    EXPECT_EQ(flow.legs[4].end(), layers.edges[0].path.start);
    EXPECT_EQ(flow.legs[4].point(0), layers.edges[0].path.end());
    // kid counts as y, so only three nodes are touched.
    EXPECT_EQ(flow.nodes, (std::set<MapNodeKey>{key("x"), key("y"), key("z")}));

    Flow none(routeOf({}), &layers, itself);
    EXPECT_TRUE(none.legs.empty());
    EXPECT_TRUE(none.actors.empty());
    EXPECT_TRUE(none.nodes.empty());
}

TEST(MapFlowGeometry, HidesHopsAndRoutesStepsWithoutEdges) {
    MapLayersLayout layers(columns(), 0, {}, measure);
    auto meanwhile = step("x", "z");
    meanwhile.meanwhile = true;
    auto missing = step("x", "ghost");
    missing.missingNode = true;
    Flow flow(routeOf({meanwhile, missing, step("x", "ghost"), step("ghost", "z"), step("x", "z")}), &layers, itself);
    // A meanwhile step becomes a Hop at its target's centre, which is z's at (704, 34).
    EXPECT_EQ(flow.legs[0], (Flow::Leg{Flow::Hop{{704, 34}}}));
    // A step flagged missingNode, or one whose target has no frame, is Hidden and has no end
    // point.
    EXPECT_EQ(flow.legs[1], (Flow::Leg{Flow::Hidden{}}));
    EXPECT_EQ(flow.legs[2], (Flow::Leg{Flow::Hidden{}}));
    EXPECT_FALSE(flow.legs[2].end());
    // A step from an absent node to z stays at z's centre.
    EXPECT_EQ(flow.legs[3], (Flow::Leg{Flow::Stay{{704, 34}}}));
    // No drawn edge joins x and z: a path of its own through a lane of column 1.
    const auto& own = std::get<Flow::Path>(flow.legs[4].value);
    EXPECT_TRUE(own.drift);
    // Runs from x's right edge at x = 192 to z's left edge at 608 (z is 192 wide, centred at 704),
    // with three segments through column 1.
    EXPECT_EQ(own.path.start, (Point{192, 34}));
    EXPECT_EQ(own.path.end(), (Point{608, 34}));
    EXPECT_EQ(own.path.segments.size(), 3u);
}

TEST(MapFlowGeometry, CurvesBetweenAreaCardsAndBesideTheFocus) {
    // "top" and "below" in one region, one band row each, so one stands over the other.
    MapSystem system(mapOf(MapManifest{1, "App", std::nullopt, {{"a", "A"}, {"b", "B"}}, std::nullopt, {}},
                           {banded("top", "a"), banded("below", "b")}));
    auto areas = MapAreasLayout::system(system, measure);
    Flow flow(routeOf({step("top", "below"), step(std::nullopt, "top")}), &areas, itself);
    auto top = *areas.frame(key("top")), below = *areas.frame(key("below"));
    ASSERT_EQ(top.rect.x, below.rect.x);
    const auto& down = std::get<Flow::Path>(flow.legs[0].value);
    // The two cards share an x, so the path curves from top's bottom middle down to below's top
    // middle.
    EXPECT_EQ(down.path, MapPath::curve({top.rect.midX(), top.rect.maxY()}, MapSide::bottom, {below.rect.midX(), below.rect.minY()}, MapSide::top));
    // The actor stands in the gap left of the region box.
    EXPECT_EQ(flow.actors[0].rect, (Rect{areas.regions[0].rect.minX() - 108, top.rect.midY() - 17, 96, 34}));

    MapFocusLayout focus(columns(), key("y"));
    Flow beside(routeOf({step(std::nullopt, "y")}), &focus, itself);
    // In the focus layout the actor box ends 24 left of the focused card.
    EXPECT_EQ(beside.actors[0].rect.maxX(), focus.frame(key("y"))->rect.minX() - 24);

    using Sides = std::pair<MapSide, MapSide>;
    // Identical rectangles face each other top and bottom. A rectangle 30 to the left and 20 lower
    // gets left and right, with the first side belonging to the first rectangle.
    EXPECT_EQ(Flow::openSides({0, 0, 10, 10}, {0, 0, 10, 10}), (Sides{MapSide::top, MapSide::bottom}));
    EXPECT_EQ(Flow::openSides({0, 0, 10, 10}, {-30, 20, 10, 10}), (Sides{MapSide::left, MapSide::right}));
}

TEST(MapCompare, PutsBackWhatTheHeadLostAndMarksIt) {
    TestSupport::TempDir dir;
    // The head drops gone and kept's uses, retitles same and gives it a use, and adds new.
    auto base = throughFiles(dir, "base", mapOf(manifest("App"), {node("gone", {use("kept")}), node("kept", {use("other"), use("ghost")}),
                                                                  node("other"), node("same")}));
    auto kept = node("kept");
    auto same = node("same", {use("other")});
    same.title = "Changed";
    auto head = throughFiles(dir, "head", mapOf(manifest("App"), {kept, node("other"), same, node("new")}));
    MapCompare compare(base, head);
    EXPECT_FALSE(compare.isEmpty());
    // The merged map puts back gone and its use of kept, since kept still exists.
    ASSERT_TRUE(compare.map.nodes.contains("gone"));
    EXPECT_EQ(compare.map.nodes.at("gone").uses, std::vector<MapEdge>{use("kept")});
    // Its target is present, so kept → other comes back; kept → ghost names nothing and does not.
    EXPECT_EQ(compare.map.nodes.at("kept").uses, std::vector<MapEdge>{use("other")});
    EXPECT_EQ(compare.mark("gone"), MapCompare::Mark::removed);
    EXPECT_EQ(compare.mark("new"), MapCompare::Mark::added);
    EXPECT_EQ(compare.mark("same"), MapCompare::Mark::changed);
    EXPECT_EQ(compare.mark("other"), std::nullopt);

    MapSystem system(compare.map);
    auto edgeTo = [&](const std::string& from, const std::string& to) {
        for (const auto& edge : system.edges)
            if (edge.from.id == from && edge.to.id == to) return edge;
        ADD_FAILURE() << from << " → " << to;
        return MapSystemEdge{};
    };
    // kept → other exists only in the base, and same → other only in the head. The same edge
    // written on another map gets no mark.
    EXPECT_EQ(compare.mark(edgeTo("kept", "other")), MapCompare::Mark::removed);
    EXPECT_EQ(compare.mark(edgeTo("same", "other")), MapCompare::Mark::added);
    auto elsewhere = edgeTo("same", "other");
    elsewhere.writtenOn.map = 1;
    EXPECT_EQ(compare.mark(elsewhere), std::nullopt);

    MapDrawnEdge drawn;
    drawn.edges = {edgeTo("same", "other"), edgeTo("kept", "other")};
    // A drawn edge holding both an added and a removed edge is marked removed. With only the added
    // one left, it is marked added.
    EXPECT_EQ(compare.mark(drawn), MapCompare::Mark::removed);
    drawn.edges.pop_back();
    EXPECT_EQ(compare.mark(drawn), MapCompare::Mark::added);
    // Mark raw values match case-sensitively, and a map compared with itself has no changes.
    EXPECT_EQ(fromRawValue<MapCompare::Mark>("Added"), std::nullopt);
    EXPECT_TRUE(MapCompare(base, base).isEmpty());
}

TEST(MapCamera, ZoomsFitsAndFrames) {
    MapCamera camera{1.5, {40, -20}};
    auto zoomed = camera.zoomed(2, camera.toScreen({0, 0}), 0.1, MapCamera::maxScale);
    // 1.5 × 2 = 3, lowered to the 2.5 ceiling. The anchor point keeps its screen position.
    EXPECT_EQ(zoomed.scale, 2.5);  // 3 lowered to the ceiling
    EXPECT_EQ(zoomed.toScreen({0, 0}), camera.toScreen({0, 0}));
    EXPECT_EQ(camera.zoomed(2, {100, 100}, 4, 3).scale, 3);  // the ceiling wins
    // Screen x = 10 × 1.5 + 40 = 55 and y = 20 × 1.5 − 20 = 10. The size scales to 6 × 3.
    EXPECT_EQ(camera.rectToScreen({10, 20, 4, 2}), (Rect{55, 10, 6, 3}));

    MapCamera odd{0.1 + 0.2, {1.0 / 3, 2.0 / 7}};
    // A camera already inside the bounds comes back exactly equal, despite its inexact floating
    // values.
    EXPECT_EQ(odd.clamped(0.1, 1, {800, 600}), odd);
    auto clamped = MapCamera{4, {0, 0}}.clamped(0.5, 2, {800, 600});
    EXPECT_EQ(clamped.scale, 2);
    // At scale 4 with zero offset, the viewport centre (400, 300) shows world (100, 75). Clamping
    // to 2 keeps that world point under the centre.
    EXPECT_EQ(clamped.toWorld({400, 300}), (Point{100, 75}));

    // The 1000-wide rect would need scale 0.5 to fit in 500, but the floor of 2 wins.
    EXPECT_EQ(MapCamera::fit({0, 0, 1000, 1000}, {500, 500}, 2, 3, 1.0, 0, std::nullopt, true).scale, 2);
    auto fitted = MapCamera::fit({100, 100, 100, 50}, {400, 400}, 0.1, 2.5, std::nullopt, 20, 40, true);
    EXPECT_EQ(fitted.scale, 2.5);  // min(360 / 100, 340 / 50) lowered to the ceiling
    // The rect is 250 × 125 on screen at 2.5. Centred in the 360 × 340 area from (20, 20), it
    // starts at x = 20 + 110 / 2 = 75 and y = 20 + 215 / 2 = 127.5.
    EXPECT_EQ(fitted.toScreen({100, 100}), (Point{75, 127.5}));  // centred in 360 × 340

    auto revealed = MapCamera{1, {0, 0}}.revealing({700, 100, 100, 50}, {800, 600}, std::nullopt, 10);
    EXPECT_EQ(revealed.offset, (Point{-34, 0}));
    auto zoomedIn = MapCamera{0.5, {0, 0}}.revealing({0, 0, 100, 100}, {800, 600}, 0.8, 10);
    // Scale 0.95 makes the box 95 wide, so centring it in 800 × 600 puts its corner at 400 − 47.5,
    // 300 − 47.5.
    EXPECT_EQ(zoomedIn, (MapCamera{0.95, {400 - 47.5, 300 - 47.5}}));

    // 100 × 100 at scale 2 is 200 on screen, centred with offset (800 − 200) / 2 = 300 and (600 −
    // 200) / 2 = 200.
    EXPECT_EQ(MapCamera::frame({0, 0, 100, 100}, {800, 600}, 2, 30), (MapCamera{2, {300, 200}}));
    // At scale 1 the 1000-wide rect is wider than 800, so its left edge goes to the 30 margin (50
    // − 20 = 30), while y is still centred at (600 − 100) / 2 = 250.
    EXPECT_EQ(MapCamera::frame({50, 0, 1000, 100}, {800, 600}, 1, 30), (MapCamera{1, {-20, 250}}));
    // At scale 0.2 the repo becomes 2000 × 20. x starts at 24, and y is centred at (600 − 20) / 2
    // = 290.
    EXPECT_EQ(MapCamera::frameRepo({0, 0, 10000, 100}, {848, 600}, 0.2), (MapCamera{0.2, {24, 290}}));
    auto framed = MapCamera{1, {0, 0}}.framing({-50, 0, 100, 100}, {800, 600}, 0.1, 20);
    // The rect's top-left corner (−50, 0) lands at the 20 padding.
    EXPECT_EQ(framed.offset, (Point{70, 20}));

    MapCamera a{1, {0, 0}}, b{4, {30, -60}};
    EXPECT_EQ(MapCamera::between(a, b, 0), a);
    EXPECT_EQ(MapCamera::between(a, b, 1), b);
    // The ends are returned exactly. Halfway, the scale is 2, but the offset (10, −20) is not the
    // midpoint of the offsets when the scales differ; with equal scales it is (5, 5).
    auto half = MapCamera::between(a, b, 0.5);
    EXPECT_NEAR(half.scale, 2, 1e-12);
    EXPECT_NEAR(half.offset.x, 10, 1e-12);
    EXPECT_NEAR(half.offset.y, -20, 1e-12);
    EXPECT_EQ(MapCamera::between(a, MapCamera{1, {10, 10}}, 0.5).offset, (Point{5, 5}));
}

TEST(MapMinimap, ScalesTheWorldAndCentresOnAClick) {
    // The scale is min(200 / 0.5, 50 / 100) = 0.5, so the world maps to 0.25 × 50.
    MapMinimap narrow({0, 0, 0.5, 100}, {}, MapCamera{}, {10, 10}, {200, 50});
    EXPECT_EQ(narrow.scale, 0.5);
    EXPECT_EQ(narrow.size, (Size{0.25, 50}));

    // The scale is min(200 / 1000, 200 / 500) = 0.2. The box is shifted by the world origin (−100,
    // −50) and scaled to (20, 10, 20, 20).
    MapMinimap minimap({-100, -50, 1000, 500}, {{0, 0, 100, 100}}, MapCamera{2, {200, 100}}, {400, 200}, {200, 200});
    EXPECT_EQ(minimap.scale, 0.2);
    EXPECT_EQ(minimap.boxes, std::vector<Rect>{(Rect{20, 10, 20, 20})});
    // At camera scale 2 with offset (200, 100), the 400 × 200 view shows world −100..100 by
    // −50..50, which is minimap (0, 0, 40, 20).
    EXPECT_EQ(minimap.viewport, (Rect{0, 0, 40, 20}));
    // A click at minimap (20, 10) is world (0, 0). Centring it in 400 × 200 at scale 2 gives
    // offset (200, 100).
    EXPECT_EQ(minimap.camera({20, 10}, MapCamera{2, {0, 0}}, {400, 200}), (MapCamera{2, {200, 100}}));
}

TEST(MapSearch, FindsTitlesIdsAndPathsInAnyCase) {
    auto school = node("school");
    school.title = "école";
    auto api = node("API-gateway");
    api.paths = {"src/Gateway/**"};
    MapSystem system(mapOf(manifest("App"), {school, api, node("other")}));
    // The query is trimmed and matched regardless of case, including accented letters, against
    // titles, ids and paths.
    EXPECT_EQ(MapSearch::matches(" ÉCOLE \n", system), std::vector<MapNodeKey>{key("school")});
    EXPECT_EQ(MapSearch::matches("gateway", system), std::vector<MapNodeKey>{key("API-gateway")});
    EXPECT_EQ(MapSearch::matches("SRC/gATEWAY", system), std::vector<MapNodeKey>{key("API-gateway")});
    // Results come back in key order, so "other" precedes "school".
    EXPECT_EQ(MapSearch::matches("o", system), (std::vector<MapNodeKey>{key("other"), key("school")}));
    EXPECT_TRUE(MapSearch::matches("  ", system).empty());
}

}  // namespace
