/*
 * Checks how MapAreasLayout turns a MapSystem into region boxes per map and feature, repository
 * frames, node cards, routed edges and bundles with badges, and how it picks zoom levels from
 * title widths. Each test builds a small system with the MapFixtures helpers and the local placed,
 * app and regionsOf builders. It then runs Layout::system or one static step and compares numbers
 * worked out from the fixed character widths of `measure`. The tests go from sizing through
 * placement to routing, and end with a three-repository layout compared against a stored JSON
 * dump.
 */
#include "QuillmarshCore/Map/MapAreasLayout.h"

#include "MapFixtures.h"
#include "MapLayoutDump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using Geometry::Point;
using Geometry::Rect;

namespace {

using namespace MapFixtures;
using Layout = MapAreasLayout;

// Characters 6.9 wide in `nodeTitle`.
using MapFixtures::measure;

using MapFixtures::key;

// Builds a node through the fixture `node`, then sets its feature and band; the band defaults to
// "core", the band most manifests here declare.
MapNode placed(const std::string& id, std::optional<std::string> feature, const std::string& band = "core", std::vector<MapEdge> uses = {}) {
    auto made = node(id, std::move(uses));
    made.feature = std::move(feature);
    made.band = band;
    return made;
}

// Builds a version 1 manifest with the given bands; features and repo stay empty unless given, and
// the title defaults to "App".
MapManifest app(std::vector<MapBand> bands, std::optional<std::vector<MapFeature>> features = std::nullopt,
                std::optional<std::string> repo = std::nullopt, const std::string& title = "App") {
    return {1, title, std::move(repo), std::move(bands), std::move(features), {}};
}

// Lists each card's key description in card order, so a test can sort the list and look for a key
// placed twice.
std::vector<std::string> keysOf(const Layout& layout) {
    std::vector<std::string> keys;
    for (const auto& card : layout.cards) keys.push_back(card.key.description());
    return keys;
}

// Even with no maps the layout keeps its defaults: mid zoom 0.4, a 412-wide column, a far floor of
// 150 / 412 ≈ 0.364, one row of height 0 at y 0, and a world box reaching 24 beyond the origin on
// every side.
TEST(MapAreasLayout, EmptySystem) {
    auto layout = Layout::system(MapSystem(std::vector<LoadedMap>{}), measure);
    EXPECT_TRUE(layout.regions.empty());
    EXPECT_TRUE(layout.repoFrames.empty());
    EXPECT_TRUE(layout.cards.empty());
    EXPECT_EQ(layout.midZoom, 0.4);
    EXPECT_EQ(layout.columnWidth, 412);
    EXPECT_NEAR(layout.farFloor, 150.0 / 412, 1e-12);
    EXPECT_EQ(layout.zoomFloor(), layout.farFloor);
    EXPECT_EQ(layout.closeZoom, 0.86);
    EXPECT_EQ(layout.rowY, std::vector<double>{0});
    EXPECT_EQ(layout.rowHeights, std::vector<double>{0});
    EXPECT_EQ(layout.worldBox, (Rect{-24, -24, 48, 48}));
}

TEST(MapAreasLayout, LevelsCountsAndBoxes) {
    Layout layout;
    layout.midZoom = 0.5;
    layout.closeZoom = 0.86;
    // The levels split at midZoom and closeZoom, and each bound belongs to the higher level: 0.49
    // is far, 0.5 and 0.859 are mid, 0.86 is close.
    for (auto [zoom, level] : {std::pair{0.49, Layout::Level::far}, {0.5, Layout::Level::mid}, {0.859, Layout::Level::mid},
                               {0.86, Layout::Level::close}})
        EXPECT_EQ(layout.level(zoom), level) << zoom;
    // The noun takes an "s" for every count except exactly 1, so zero reads "0 areas".
    EXPECT_EQ(Layout::count(0, "area"), "0 areas");
    EXPECT_EQ(Layout::count(1, "flow"), "1 flow");
    EXPECT_EQ(Layout::count(2, "contract"), "2 contracts");

    // The expected order puts regions by map index, a named feature before the featureless region
    // of the same map, and every region before every repository box; repository boxes then follow
    // their map index. Descriptions read "index/feature", with "-" for no feature, and "@index"
    // for a repository.
    std::vector<MapAreasBox> ordered{MapAreasBox::region({0, "billing"}), MapAreasBox::region({0, std::nullopt}),
                                     MapAreasBox::region({1, "alpha"}), MapAreasBox::repo(0), MapAreasBox::repo(3)};
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
    EXPECT_EQ(ordered[0].description(), "0/billing");
    EXPECT_EQ(ordered[1].description(), "0/-");
    EXPECT_EQ(MapAreasBox::region({2, std::nullopt}).description(), "2/-");
    EXPECT_EQ(ordered[4].description(), "@3");

    Layout::Bundle bundle;
    // Line width never falls below 1 and grows with the edge count: 2 gives 2, 8 gives 4, and from
    // 12 on it holds at 4.5.
    for (auto [count, width] : {std::pair{0, 1.0}, {1, 1.0}, {2, 2.0}, {8, 4.0}, {12, 4.5}, {100, 4.5}}) {
        bundle.count = count;
        EXPECT_EQ(bundle.lineWidth(), width) << count;
    }
}

TEST(MapAreasLayoutSizing, CompactHeightsFollowTheTitleRoom) {
    // At zoom 0.5 the room is 67, or 43 beside a high risk: "aaaa bbbb" (62.1) fits one line only without.
    auto plain = placed("plain", std::nullopt);
    plain.title = "aaaa bbbb";
    auto risky = plain;
    risky.id = "risky";
    risky.risks = {{std::nullopt, MapRiskLevel::high, "careful"}};
    auto longer = plain;
    longer.id = "long";
    longer.title = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
    MapSystem system(mapOf(app({{"core", "Core"}}), {plain, risky, longer}));
    // With false as the fourth argument, the room of 67 holds the 62.1-wide title on one line,
    // giving 58. Passing true gives 84, the same height as the two-line wrap beside a high risk.
    EXPECT_EQ(Layout::compactHeight(key(0, "plain"), system, 0.5, false, measure), 58);
    EXPECT_EQ(Layout::compactHeight(key(0, "plain"), system, 0.5, true, measure), 84);
    EXPECT_EQ(Layout::compactHeight(key(0, "risky"), system, 0.5, false, measure), 84);  // two lines
    // The eight-word title reaches 120 at zoom 0.4, which is also the height an unknown key gets
    // below.
    EXPECT_EQ(Layout::compactHeight(key(0, "long"), system, 0.4, true, measure), 120);
    EXPECT_EQ(Layout::compactHeight(key(0, "ghost"), system, 0.5, false, measure), 120);

    // Text for a key with no node has an empty title and falls back to the same 120 height.
    auto missing = Layout::text(key(0, "ghost"), system, {}, false, measure);
    EXPECT_EQ(missing.height, 120);
    EXPECT_TRUE(missing.title.empty());
}

TEST(MapAreasLayoutSizing, MidZoomIsTheLeastZoomAtWhichTitlesFit) {
    auto parentOf = [](const MapNodeKey&) { return std::optional<MapNodeKey>(); };
    auto word = placed("word", std::nullopt);
    word.title = std::string(20, 'x');  // 138 wide, over the room of 134.2 at 0.9
    auto small = placed("small", std::nullopt);
    small.title = "a";
    auto mid = placed("mid", std::nullopt);
    mid.title = "aaaaaaaa";  // 55.2: fits once 168 z − 17 ≥ 55.2, at z ≈ 0.43
    MapSystem system(mapOf(app({{"core", "Core"}}), {word, small, mid}));
    // 0.4 is the floor: with no keys, or with only titles that already fit there, the result stays
    // at 0.4.
    EXPECT_EQ(Layout::midZoomFor({}, system, parentOf, measure), 0.4);
    EXPECT_EQ(Layout::midZoomFor({key(0, "small")}, system, parentOf, measure), 0.4);
    // A single word wider than the room even at 0.9 can never fit, so the zoom stops at 0.85.
    EXPECT_EQ(Layout::midZoomFor({key(0, "small"), key(0, "word")}, system, parentOf, measure), 0.85);
    // Otherwise the zoom solves 168 z − 17 = width and adds 0.01: (55.2 + 17) / 168 + 0.01 ≈
    // 0.4398.
    EXPECT_NEAR(Layout::midZoomFor({key(0, "mid")}, system, parentOf, measure), (55.2 + 17) / 168 + 0.01, 1e-4);

    // The whole-system layout takes the same 0.85 from the long word. Close zoom then sits at 0.9,
    // and the far floor stays at or under 0.92 × 0.85 = 0.782.
    auto layout = Layout::system(system, measure);
    EXPECT_EQ(layout.midZoom, 0.85);
    EXPECT_NEAR(layout.closeZoom, 0.9, 1e-12);
    EXPECT_LE(layout.farFloor, 0.92 * layout.midZoom);
}

TEST(MapAreasLayoutSizing, FarContentDropsWideMetaLines) {
    // Of the width of 200 the squares get 174, enough for 16 per line. The 40-character meta line
    // is wider than that room and is left out rather than wrapped.
    auto content = Layout::farContent("Billing", {"3 nodes", std::string(40, 'm')}, {5, 12}, 200, measure);
    EXPECT_EQ(content.squaresPerLine, 16);  // inner 174
    EXPECT_EQ(content.title, std::vector<std::string>{"Billing"});
    EXPECT_EQ(content.meta, std::vector<std::string>{"3 nodes"});
    EXPECT_NEAR(content.height, 36 + 24 + 18 + 6 + 16.1 + 4, 1e-9);
    // With no title, no meta and one empty group of squares, only the fixed parts remain: 24 + 6 +
    // 4 = 34.
    EXPECT_NEAR(Layout::farContent("", {}, {0}, 10, measure).height, 24 + 6 + 4, 1e-9);
}

// A map whose features hold the given numbers of nodes, each node in band "core".
MapSystem regionsOf(const std::vector<std::pair<std::string, int>>& sizes) {
    std::vector<MapNode> nodes;
    std::vector<MapFeature> features;
    for (const auto& [feature, n] : sizes) {
        features.push_back({feature, feature});
        // Node ids are the feature name plus 100 + i, as in a100 and a101, so each feature's nodes
        // get distinct ids.
        for (int i = 0; i < n; ++i) nodes.push_back(placed(feature + std::to_string(100 + i), feature));
    }
    return MapSystem(mapOf(app({{"core", "Core"}}, features), nodes));
}

TEST(MapAreasLayoutPlacement, SpansAndCardsPerRow) {
    auto layout = Layout::system(regionsOf({{"a", 24}, {"b", 25}, {"c", 88}, {"d", 87}}), measure);
    ASSERT_EQ(layout.regions.size(), 4u);
    std::vector<int> spans;
    for (const auto& region : layout.regions) spans.push_back(region.span);
    // Spans follow the node count: 24 nodes take one column, 25 take two, 87 take two and 88 take
    // three. Once any region spans more than one column, every column widens to 608.
    EXPECT_EQ(spans, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(layout.columnWidth, 608);

    // With two cards a column is 412 wide and the cards sit 196 apart; with four cards the column
    // grows to 608 and holds three cards per row.
    auto pairs = Layout::system(regionsOf({{"a", 2}}), measure);
    EXPECT_EQ(pairs.columnWidth, 412);
    EXPECT_EQ(pairs.cards[1].rect.x - pairs.cards[0].rect.x, 196);
    auto threes = Layout::system(regionsOf({{"a", 4}}), measure);
    EXPECT_EQ(threes.columnWidth, 608);
    EXPECT_EQ(threes.cards[3].rect.x, threes.cards[0].rect.x);  // the fourth starts a second row
    EXPECT_GT(threes.cards[3].rect.y, threes.cards[0].rect.y);
}

TEST(MapAreasLayoutPlacement, BandRowsNestChildrenAndCollectUnknownBands) {
    auto parent = placed("parent", "f", "core");
    auto child = placed("child", std::nullopt, "elsewhere");
    child.parent = "parent";
    auto grandchild = placed("grandchild", std::nullopt, "core");
    grandchild.parent = "child";
    auto deeper = placed("deeper", std::nullopt, "core");
    deeper.parent = "grandchild";
    auto stray = placed("stray", "f", "misc");
    auto away = placed("away", "g", "core");
    away.parent = "parent";
    auto other = placed("other", "g", "core");
    other.order = 1;
    // "core" is declared twice, first as "Core" and then as "Again"; the expected row labels and
    // card count treat it as one band.
    MapSystem system(mapOf(app({{"core", "Core"}, {"core", "Again"}}, std::vector<MapFeature>{{"f", "F"}, {"g", "G"}}),
                           {parent, child, grandchild, deeper, stray, away, other}));
    auto layout = Layout::system(system, measure);
    auto f = layout.region({0, "f"});
    ASSERT_TRUE(f);
    // Region f gets a "Core" row for parent and an "Unknown band" row that gathers stray, whose
    // "misc" band the manifest lacks. The child sits under parent even though its own band is
    // "elsewhere".
    ASSERT_EQ(f->rowLabels.size(), 2u);
    EXPECT_EQ(f->rowLabels[0].second, "Core");
    EXPECT_EQ(f->rowLabels[1].second, "Unknown band");
    EXPECT_EQ(f->nodes, (std::vector<MapNodeKey>{key(0, "parent"), key(0, "child"), key(0, "stray")}));
    EXPECT_TRUE(layout.frame(key(0, "child"))->isChild);
    auto none = layout.region({0, std::nullopt});
    ASSERT_TRUE(none);
    // Neither is nested: each parent has a parent of its own. So "deeper" is a card once, not
    // also listed under "grandchild".
    EXPECT_EQ(none->nodes, (std::vector<MapNodeKey>{key(0, "deeper"), key(0, "grandchild")}));
    // grandchild's parent is itself a child, so grandchild is laid out as a top-level card rather
    // than nested.
    EXPECT_FALSE(layout.frame(key(0, "grandchild"))->isChild);

    // "away" sorts where its parent's order puts it and makes room for its "in parent" line.
    auto g = layout.region({0, "g"});
    EXPECT_EQ(g->nodes, (std::vector<MapNodeKey>{key(0, "away"), key(0, "other")}));
    EXPECT_TRUE(layout.frame(key(0, "away"))->isChild);
    EXPECT_GT(layout.frame(key(0, "away"))->rect.height, layout.frame(key(0, "other"))->rect.height);

    // Every key once, though the manifest lists "core" twice.
    auto keys = keysOf(layout);
    std::sort(keys.begin(), keys.end());
    // On the sorted list, adjacent_find returning end means no description repeats, and seven keys
    // for seven nodes means none is left out either.
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(keys.size(), 7u);
    // Looking up a region for an undeclared feature gives an empty result instead of a box.
    EXPECT_FALSE(layout.region({0, "zzz"}));
}

TEST(MapAreasLayoutPlacement, FramesEachRepositoryInAMultiRepositoryView) {
    auto billing = app({{"core", "Core"}}, std::nullopt, "acme/billing", "Billing");
    MapSystem system(std::vector<LoadedMap>{mapOf(app({{"core", "Core"}}), {placed("a", std::nullopt)}),
                                            mapOf(billing, {placed("b", std::nullopt)})});
    auto narrow = MapText::fixedWidth(0.3);  // header lines 3.6 per character
    auto layout = Layout::system(system, narrow);
    // The second column starts at 812, and each frame's rect begins 50 to the left of its column,
    // at −50 and 762.
    EXPECT_EQ(layout.columnX, (std::vector<double>{0, 812}));
    ASSERT_EQ(layout.repoFrames.size(), 2u);
    const auto& first = layout.repoFrames[0];
    EXPECT_EQ(first.rect.x, -50);
    EXPECT_EQ(first.rect.y, 0);
    EXPECT_EQ(layout.repoFrames[1].rect.x, 762);
    // The first header line is the repository name, or "no repo name" when the manifest has none;
    // the second counts the map's areas, nodes and flows.
    EXPECT_EQ(first.headerLines, (std::vector<std::string>{"no repo name", "1 area · 1 node · 0 flows"}));
    EXPECT_EQ(layout.repoFrames[1].headerLines[0], "acme/billing");
    // The first row starts below the header: the header's text height divided by the far floor,
    // plus 90, and never less than 150.
    double top = std::max(150.0, (18 * 1.25 + 28 + 12 * 3 * 1.45) / layout.farFloor + 90);
    EXPECT_NEAR(layout.rowY[0], top, 1e-9);
    EXPECT_EQ(first.header.height, top - 90);
    // A repository's port sits at its frame's horizontal middle, at y top − 91, one below the
    // header height of top − 90.
    EXPECT_EQ(layout.ports.at(1), (Point{layout.repoFrames[1].rect.midX(), top - 91}));

    // A line too wide for the header at the far floor is dropped, not wrapped.
    auto named = app({{"core", "Core"}}, std::nullopt, "acme/" + std::string(200, 'x'), "Long");
    MapSystem wide(std::vector<LoadedMap>{mapOf(named, {placed("a", std::nullopt)}), mapOf(billing, {placed("b", std::nullopt)})});
    // Once the 205-character name is dropped, only the count line is left.
    EXPECT_EQ(Layout::system(wide, narrow).repoFrames[0].headerLines, std::vector<std::string>{"1 area · 1 node · 0 flows"});
}

TEST(MapAreasLayoutRouting, GuttersLanesAndRoutes) {
    Layout::GridRouter router({0, 304}, 184, {0, 500}, {400, 300}, {{{0, 184}}, {{0, 488}}});
    // The router keeps three vertical lanes: 60 left of the first column, midway between the
    // columns at (184 + 304) / 2 = 244, and 60 right of the last column's edge at 488.
    EXPECT_EQ(router.verticals, (std::vector<double>{-60, 244, 548}));
    std::vector<double> gutters;
    for (int g : {-3, 0, 1, 2, 7}) gutters.push_back(router.gutterY(g));
    // Gutter indexes are clamped: anything at or below 0 gives −60, anything at or above 2 gives
    // 860, and 1 gives 440, between the rows.
    EXPECT_EQ(gutters, (std::vector<double>{-60, -60, 440, 860, 860}));

    std::vector<double> offsets;
    for (int i = 0; i < 10; ++i) offsets.push_back(router.offset("h9"));
    // Successive calls with one id hand out lanes 0, −7, +7, −14, +14 and so on out to ±28, then
    // start again at 0 on the tenth call.
    EXPECT_EQ(offsets, (std::vector<double>{0, -7, 7, -14, 14, -21, 21, -28, 28, 0}));

    // Row 1's box spans both columns, so its inner gutter at 244 is passed over for 548.
    EXPECT_EQ(router.nearestVertical(1, 250), 548);
    EXPECT_EQ(router.nearestVertical(0, 250), 244);
    EXPECT_EQ(router.nearestVertical(5, 0), -60);  // outside the grid nothing blocks

    Layout::BoxGeometry a{{0, 0, 184, 300}, 0, false}, b{{304, 0, 184, 200}, 0, false};
    // Both boxes are in row 0, so the route leaves a's bottom at x 90, runs along the gutter below
    // the row at 440 and rises into b's bottom at y 200.
    EXPECT_EQ(router.route(a, b, 90, 400), (std::vector<Point>{{90, 300}, {90, 440}, {400, 440}, {400, 200}}));
    Layout::BoxGeometry below{{304, 500, 184, 100}, 1, false};
    // Using the 440 gutter again takes its next lane, 440 − 7 = 433, and the route ends on the top
    // of the box in row 1.
    EXPECT_EQ(router.route(a, below, 90, 400), (std::vector<Point>{{90, 300}, {90, 433}, {400, 433}, {400, 500}}));
    Layout::GridRouter three({0, 304}, 184, {0, 500, 1000}, {400, 300, 300}, {{}, {{304, 600}}, {}});  // 548 blocked
    Layout::BoxGeometry bottom{{304, 1000, 184, 100}, 2, false};
    // With 548 blocked in row 1, the route goes down the 244 lane from the gutter at 440 to the
    // one at 940. It then crosses to x 400 and enters the row 2 box from above.
    EXPECT_EQ(three.route(a, bottom, 90, 400),
              (std::vector<Point>{{90, 300}, {90, 440}, {244, 440}, {244, 940}, {400, 940}, {400, 1000}}));
    // Upwards into a repository header (row −1): out of the box's top, into the header's bottom.
    Layout::BoxGeometry header{{-50, 0, 300, 100}, -1, true};
    Layout::BoxGeometry lower{{0, 500, 184, 100}, 0, false};
    Layout::GridRouter shifted({0}, 184, {500}, {100}, {{{0, 184}}});
    EXPECT_EQ(shifted.route(lower, header, 90, 100), (std::vector<Point>{{90, 500}, {90, 440}, {100, 440}, {100, 100}}));

    // An empty key gives −20, half the range below zero, and "a" gives −16.12. The loop below
    // checks that every key stays within [−20, 20).
    EXPECT_EQ(Layout::jitter("", 40), -20);
    EXPECT_NEAR(Layout::jitter("a", 40), -16.12, 1e-12);
    for (const char* key : {"0/a|0/b", "\U0001F600", "a very long key that wraps the hash many times over"}) {
        double j = Layout::jitter(key, 40);
        EXPECT_GE(j, -20);
        EXPECT_LT(j, 20);
    }
}

TEST(MapAreasLayoutRouting, FacingSidesAndBadgeCandidates) {
    using Sides = std::pair<MapSide, MapSide>;
    // Boxes stacked vertically face bottom to top. Boxes side by side face right to left, even
    // when their vertical spans overlap, as with y 5 to 15 and y 0 to 10.
    EXPECT_EQ(Layout::facingSides({0, 0, 10, 10}, {0, 10, 10, 10}), (Sides{MapSide::bottom, MapSide::top}));
    EXPECT_EQ(Layout::facingSides({0, 20, 10, 10}, {0, 0, 10, 10}), (Sides{MapSide::top, MapSide::bottom}));
    EXPECT_EQ(Layout::facingSides({0, 0, 10, 10}, {20, 5, 10, 10}), (Sides{MapSide::right, MapSide::left}));
    EXPECT_EQ(Layout::facingSides({20, 5, 10, 10}, {0, 0, 10, 10}), (Sides{MapSide::left, MapSide::right}));

    // This path yields no candidate, and neither does the single point below.
    EXPECT_TRUE(Layout::badgeCandidates({{0, 0}, {30, 0}, {30, 100}, {0, 100.5}}).empty());
    auto candidates = Layout::badgeCandidates({{0, 0}, {0, 50}, {40, 50}, {40, 90}, {140, 90.5}});
    ASSERT_EQ(candidates.size(), 14u);
    EXPECT_EQ(candidates[0], (Point{90, 90}));  // the longest leg first, at its middle
    EXPECT_EQ(candidates[1], (Point{70, 90}));
    EXPECT_EQ(candidates[7], (Point{20, 50}));
    EXPECT_TRUE(Layout::badgeCandidates({{1, 1}}).empty());
}

TEST(MapAreasLayoutRouting, BadgesKeepClearOfBoxesAndEachOther) {
    Layout layout;
    Layout::Bundle twelve;
    twelve.id = "twelve";
    twelve.count = 12;
    twelve.badgeCandidates = {{0, 0}, {100, 0}};
    layout.bundles = {twelve};
    // At zoom 1 the badge with its margins is 32.4 × 23: it reaches x 16.2 and y 11.5.
    Layout::Region touching;
    touching.rect = {16.2, -50, 10, 100};
    layout.regions = {touching};
    EXPECT_EQ(layout.badgePositions(Layout::Level::mid, 1).at("twelve"), (Point{0, 0}));  // sharing an edge is no overlap
    layout.regions[0].rect.x = 16.1;
    // Moving the box 0.1 further left makes it overlap the first candidate, so the badge takes the
    // next one at (100, 0).
    EXPECT_EQ(layout.badgePositions(Layout::Level::mid, 1).at("twelve"), (Point{100, 0}));
    layout.regions[0].rect.x = 8.2;  // at zoom 2 the badge is 16.2 × 11.5 and reaches 8.1
    EXPECT_EQ(layout.badgePositions(Layout::Level::mid, 2).at("twelve"), (Point{0, 0}));
    // At far a box blocks only its far card's height on screen.
    layout.regions[0].rect = {-100, -200, 200, 300};
    layout.regions[0].farCardHeight = 100;
    // On screen the far box covers y −200 to −100, clear of the badge's reach of 11.5 above and
    // below 0, so the first candidate is kept.
    EXPECT_EQ(layout.badgePositions(Layout::Level::far, 1).at("twelve"), (Point{0, 0}));
    // The close level places no badges at all.
    EXPECT_TRUE(layout.badgePositions(Layout::Level::close, 1).empty());
    // A later bundle does not take an earlier one's place.
    auto second = twelve;
    second.id = "second";
    layout.regions.clear();
    layout.bundles.push_back(second);
    auto both = layout.badgePositions(Layout::Level::mid, 1);
    EXPECT_EQ(both.at("twelve"), (Point{0, 0}));
    // Once "twelve" holds (0, 0), the second bundle of the same size passes over it to (100, 0).
    EXPECT_EQ(both.at("second"), (Point{100, 0}));
}

// Three repositories: web with two features, a shared hub, a child and an unlisted band, using
// billing through a stand-in node, once at a named node and once as a whole; docs without a repo.
std::vector<LoadedMap> threeMaps() {
    // cart's uses include billing-svc at its "charge" node and two identical uses of orders.
    auto cart = placed("cart", "checkout", "ui", {use("billing-svc", "charge"), use("session"), use("orders"), use("orders")});
    cart.risks = {{std::nullopt, MapRiskLevel::high, "money"}};
    auto item = placed("cart-item", std::nullopt, "api", {use("cart")});
    item.parent = "cart";
    auto session = placed("session", "account", "api");
    session.shared = true;
    session.title = "Session and tokens";
    auto orders = placed("orders", "checkout", "api", {use("cart")});
    orders.contract = true;
    auto login = placed("login", "account", "ui", {use("session"), use("billing-svc")});
    auto legacy = placed("legacy", std::nullopt, "old", {use("login")});
    // The billing-svc service names the billing repository and is put into the checkout feature.
    auto stand = service("billing-svc", "acme/billing");
    stand.feature = "checkout";
    std::vector<MapFeature> features{{"checkout", "Checkout"}, {"account", "Account"}};
    return {mapOf(app({{"ui", "Interface"}, {"api", "API"}}, features, "acme/web", "Web"), {cart, item, session, orders, login, legacy, stand}),
            mapOf(app({{"core", "Core"}}, std::nullopt, std::nullopt, "Docs"), {placed("page", std::nullopt)}),
            mapOf(app({{"core", "Core"}}, std::nullopt, "acme/billing", "Billing"),
                  {placed("charge", std::nullopt, "core", {use("ledger")}), placed("ledger", std::nullopt)})};
}

TEST(MapAreasLayout, LaysOutThreeRepositoriesAsTheGoldenFile) {
    MapSystem system(threeMaps());
    auto layout = Layout::system(system, measure);
    auto dump = MapLayoutDump::areas(layout);
    auto path = std::filesystem::path(QM_FIXTURES) / "Map" / "areas-three-maps.json";
    // With QM_WRITE_GOLDENS set, the current dump is written to the fixture first, so the
    // comparison that follows matches it.
    if (std::getenv("QM_WRITE_GOLDENS")) TestSupport::writeFile(path, dump + "\n");
    EXPECT_EQ(dump + "\n", TestSupport::readFile(path));

    std::map<std::string, MapDrawnEdge::Kind> kinds;
    for (const auto& edge : layout.edges) kinds[edge.id] = edge.kind;
    // Edges inside one region are node edges, and an edge to the shared session node is a hub
    // edge. Edges that leave their region are cross edges, whether they go to another repository
    // or, like legacy's, to another region of the same map. A use without an at node ends at
    // "2/@repo".
    EXPECT_EQ(kinds.at("0/cart|0/orders"), MapDrawnEdge::Kind::node);
    EXPECT_EQ(kinds.at("0/cart|0/session"), MapDrawnEdge::Kind::hub);
    EXPECT_EQ(kinds.at("0/cart|2/charge"), MapDrawnEdge::Kind::cross);
    EXPECT_EQ(kinds.at("0/login|2/@repo"), MapDrawnEdge::Kind::cross);
    EXPECT_EQ(kinds.at("0/legacy|0/login"), MapDrawnEdge::Kind::cross);
    std::vector<std::string> ids;
    for (const auto& bundle : layout.bundles) ids.push_back(bundle.id);
    // A region without a feature orders after the named ones, so "account" is the bundle's `a`.
    EXPECT_EQ(ids, (std::vector<std::string>{"0/account|0/-", "0/account|@2", "0/checkout|2/-"}));
    // The account-to-billing bundle spans two maps, so it is marked as crossing repositories.
    EXPECT_TRUE(layout.bundles[1].crossesRepos);

    // The whole-repository line meets the billing header's bottom within 20 of its port.
    const auto& whole = *std::find_if(layout.edges.begin(), layout.edges.end(), [](const auto& e) { return e.id == "0/login|2/@repo"; });
    Point port = layout.ports.at(2);
    // The line ends exactly on the billing header's bottom edge.
    EXPECT_EQ(whole.waypoints.back().y, layout.repoFrames[2].header.maxY());
    EXPECT_LE(std::abs(whole.waypoints.back().x - port.x), 20);

    // Far shows no single edges, close lists the four ids below, and mid with true gives five.
    EXPECT_TRUE(layout.shownEdges(Layout::Level::far, true).empty());
    std::vector<std::string> close;
    for (const auto& edge : layout.shownEdges(Layout::Level::close, false)) close.push_back(edge.id);
    EXPECT_EQ(close, (std::vector<std::string>{"0/cart|0/orders", "0/cart|0/cart-item", "0/login|0/session", "2/charge|2/ledger"}));
    EXPECT_EQ(layout.shownEdges(Layout::Level::mid, true).size(), 5u);
}

TEST(MapAreasLayoutRouting, BundlesTallyEdgesBetweenTwoBoxes) {
    MapSystem system(mapOf(app({{"core", "Core"}}, std::vector<MapFeature>{{"x", "X"}, {"y", "Y"}}),
                           {placed("a", "x", "core", {use("b"), use("c")}), placed("b", "y", "core", {use("a")}), placed("c", "y")}));
    auto layout = Layout::system(system, measure);
    ASSERT_EQ(layout.bundles.size(), 1u);
    const auto& bundle = layout.bundles[0];
    EXPECT_EQ(bundle.id, "0/x|0/y");
    // a's two uses run from x to y and count forward; b's one use of a counts backward, making 3
    // in all.
    EXPECT_EQ(bundle.count, 3);
    EXPECT_EQ(bundle.forward, 2);
    EXPECT_EQ(bundle.backward, 1);
    EXPECT_FALSE(bundle.crossesRepos);
    // The bundle's path is its waypoints rounded with radius 16.
    EXPECT_EQ(bundle.path, MapPath::rounded(bundle.waypoints, 16));
    // a → b and b → a make one drawn edge, so three uses give two edges.
    EXPECT_EQ(layout.edges.size(), 2u);
    EXPECT_EQ(MapAreasBox::region({0, "x"}).description() + "|" + MapAreasBox::repo(1).description(), "0/x|@1");
    EXPECT_TRUE(MapAreasBox::region({0, "x"}) < MapAreasBox::repo(1));
}

}  // namespace
