/*
 * Tests `MapLayersLayout`, which lays out one map of a `MapSystem` as columns of cards, one column
 * per band, and routes the edges between cards. The helpers build nodes with a band, an order and
 * an optional parent, and lay out map 0 with a chosen set of open parents and the fixture's
 * `measure`. The tests check column and gap geometry, card order, how an open parent frames its
 * children, title wrapping, and the `Router` that hands out lanes and builds paths. Whole layouts
 * are then compared with a golden file and with a second process.
 */
#include "QuillmarshCore/Map/MapLayersLayout.h"

#include "MapFixtures.h"
#include "MapLayoutDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using Geometry::Point;
using Geometry::Rect;

namespace {

using namespace MapFixtures;

using MapFixtures::measure;

// Every key in these tests belongs to map 0.
MapNodeKey key(const std::string& id) { return {0, id}; }

// Sets the fields the layout reads: band picks the column, order sorts cards within it, and parent
// nests a card under another.
MapNode in(const std::string& id, const std::string& band, std::vector<MapEdge> uses = {}, double order = 0,
           std::optional<std::string> parent = std::nullopt) {
    auto made = node(id, std::move(uses));
    made.band = band;
    made.order = order;
    made.parent = std::move(parent);
    return made;
}

// Manifest named `App` with the given band list; columns appear in this list's order.
MapManifest banded(std::vector<MapBand> bands) { return {1, "App", std::nullopt, std::move(bands), std::nullopt, {}}; }

// Lays out map 0 with the named parents open, measuring text with the fixture's `measure`.
MapLayersLayout layersOf(const std::optional<MapManifest>& manifest, const std::vector<MapNode>& nodes, std::set<std::string> open = {}) {
    return MapLayersLayout(MapSystem(mapOf(manifest, nodes)), 0, open, measure);
}

// Card keys print as map/id, so the lists below read `"0/a"`.
std::vector<std::string> cardKeys(const MapLayersLayout& layout) {
    std::vector<std::string> keys;
    for (const auto& card : layout.cards) keys.push_back(card.key.description());
    return keys;
}

using Gap = MapLayersLayout::Gap;

TEST(MapLayersLayout, PlacesBandsAsColumns) {
    // With no nodes there are no columns, yet `worldBox` keeps the same size a single one-card
    // column gets.
    auto empty = layersOf(std::nullopt, {});
    EXPECT_TRUE(empty.columns.empty());
    EXPECT_TRUE(empty.cards.empty());
    EXPECT_TRUE(empty.edges.empty());
    EXPECT_EQ(empty.worldBox, (Rect{-8, -38, 208, 248}));

    // Without a manifest every node shares one `"__unknown"` column titled `"Unknown band"`.
    auto unbanded = layersOf(std::nullopt, {in("a", "ui"), in("b", "core")});
    ASSERT_EQ(unbanded.columns.size(), 1u);
    EXPECT_EQ(unbanded.columns[0].band, (MapBand{"__unknown", "Unknown band"}));
    EXPECT_EQ(unbanded.columns[0].count, 2);

    // A listed band gets a column even when empty. An empty column has one gap covering all of it,
    // while other gaps lie between and below cards.
    auto listed = layersOf(banded({{"ui", "Interface"}, {"core", "Core"}}), {in("a", "core"), in("b", "core"), in("c", "core")});
    ASSERT_EQ(listed.columns.size(), 2u);
    EXPECT_EQ(listed.columns[0].count, 0);
    EXPECT_EQ(listed.gaps[0], (std::vector<Gap>{{0, 1'000'000, std::nullopt}}));
    // Cards 68 high are stacked 80 apart from y 0, giving gaps 68–80 and 148–160 and a last gap
    // from 228 down. The third field is 0 and 1 for the inner gaps and empty for the last.
    EXPECT_EQ(listed.gaps[1], (std::vector<Gap>{{68, 80, 0}, {148, 160, 1}, {228, 1'000'000, std::nullopt}}));
    // The reach of three cards, 240, outgrows the least height of 204.
    EXPECT_EQ(listed.columns[1].rect, (Rect{296, -38, 208, 30 + 246 + 8}));
    EXPECT_EQ(listed.worldBox, (Rect{-8, -38, 304 + 208, 246 + 38}));
    // Columns sit 304 apart and cards are inset 8 within their column, so column 1 starts at x 296
    // and card b sits at x 304, y 80.
    EXPECT_EQ(listed.frame(key("b"))->rect, (Rect{304, 80, 192, 68}));
    // Asking for the frame of an unknown key gives an empty result, not a failure.
    EXPECT_FALSE(listed.frame(key("ghost")));

    auto one = layersOf(banded({{"core", "Core"}}), {in("a", "core")});
    // A lone card leaves only the gap below it.
    EXPECT_EQ(one.gaps[0], (std::vector<Gap>{{68, 1'000'000, std::nullopt}}));
    EXPECT_EQ(one.worldBox, (Rect{-8, -38, 208, 248}));
}

TEST(MapLayersLayout, OrdersByOrderThenUTF16Ids) {
    // U+1F600 is written with a surrogate below U+FF5A in UTF-16, though its UTF-8 bytes sort after.
    auto layout = layersOf(banded({{"core", "Core"}}), {in("b", "core"), in("B", "core"), in("\uFF5A", "core"),
                                                        in("\U0001F600", "core"), in("first", "core", {}, -1)});
    // Lower order comes first, then UTF-16 order breaks ties, putting B before b and U+1F600
    // before U+FF5A.
    EXPECT_EQ(cardKeys(layout), (std::vector<std::string>{"0/first", "0/B", "0/b", "0/\U0001F600", "0/\uFF5A"}));
}

TEST(MapLayersLayout, NestsAnOpenParentsChildrenInAFrame) {
    std::vector<MapNode> nodes{in("p", "core"),
                               in("c1", "ignored", {}, 0, "p"),
                               in("c2", "ignored", {}, 1, "p"),
                               in("deep", "core", {}, 5, "c1"),  // its parent has a parent: a card of its own
                               in("self", "core", {}, 6, "self"),
                               in("q", "core", {use("c2"), use("deep")}, 2)};
    auto open = layersOf(banded({{"core", "Core"}}), nodes, {"p"});
    // With p open, its children follow it, ordered by their own order. `deep`, whose parent is
    // itself a child, and `self`, its own parent, stay separate cards and sort after q by order.
    EXPECT_EQ(cardKeys(open), (std::vector<std::string>{"0/p", "0/c1", "0/c2", "0/q", "0/deep", "0/self"}));
    // Child cards are inset 12 and are 28 high, stacked 32 apart. The group frame covers y 66 to
    // 140, and q sits 12 below it at y 152.
    EXPECT_EQ(open.frame(key("c1"))->rect, (Rect{12, 73, 174, 28}));
    EXPECT_EQ(open.frame(key("c2"))->rect, (Rect{12, 105, 174, 28}));
    EXPECT_TRUE(open.frame(key("c2"))->isChild);
    EXPECT_EQ(open.groupFrames.at(key("p")), (Rect{0, 66, 192, 74}));
    EXPECT_EQ(open.frame(key("q"))->rect.y, 152);
    EXPECT_EQ(open.gaps[0][0], (Gap{140, 152, 0}));
    // Edge ids list both keys in sorted order whichever node uses the other, so q's use of c2 is
    // `"0/c2|0/q"`.
    EXPECT_EQ(open.edges.size(), 2u);
    EXPECT_EQ(open.edges[0].id, "0/c2|0/q");

    auto closed = layersOf(banded({{"core", "Core"}}), nodes);
    // When p is closed its children are hidden, and q moves up to 80, the slot right after p.
    EXPECT_EQ(cardKeys(closed), (std::vector<std::string>{"0/p", "0/q", "0/deep", "0/self"}));
    EXPECT_TRUE(closed.groupFrames.empty());
    EXPECT_EQ(closed.frame(key("q"))->rect.y, 80);
    ASSERT_EQ(closed.edges.size(), 2u);
    EXPECT_EQ(closed.edges[0].id, "0/p|0/q");  // the hidden child's edge lands on its parent
    EXPECT_TRUE(closed.edges[0].backward);
}

TEST(MapLayersLayout, MeasuresWhetherTitlesWrap) {
    // Room 156 for a plain card: 21 characters of 7.2 fit, 22 do not; a high risk takes 26 more.
    auto risky = in("r", "core");
    risky.title = std::string(20, 'x');
    risky.risks = {{std::nullopt, MapRiskLevel::high, "careful"}};
    auto plain = in("s", "core");
    plain.title = std::string(21, 'x');
    auto wide = in("w", "core");
    wide.title = std::string(22, 'x');
    auto layout = layersOf(banded({{"core", "Core"}}), {risky, plain, wide});
    EXPECT_TRUE(layout.frame(key("r"))->titleWraps);
    EXPECT_FALSE(layout.frame(key("s"))->titleWraps);
    EXPECT_TRUE(layout.frame(key("w"))->titleWraps);

    // A child's room is 140: 20 characters of 6.9 fit in `childTitle`; 25 do not, and the card grows to 42.
    auto kid = in("kid", "core", {}, 0, "s");
    kid.title = std::string(25, 'x');
    auto parented = layersOf(banded({{"core", "Core"}}), {plain, kid}, {"s"});
    EXPECT_TRUE(parented.frame(key("kid"))->titleWraps);
    EXPECT_EQ(parented.frame(key("kid"))->rect.height, 42);
}

TEST(MapLayersLayout, KeepsEachBandAndCardOnce) {
    // A band listed twice keeps its first title and makes one column, and each node still gets
    // exactly one card.
    auto twice = layersOf(banded({{"api", "API"}, {"core", "Core"}, {"api", "Again"}}), {in("a", "api"), in("b", "core")});
    ASSERT_EQ(twice.columns.size(), 2u);
    EXPECT_EQ(twice.columns[0].band, (MapBand{"api", "API"}));
    EXPECT_EQ(cardKeys(twice), (std::vector<std::string>{"0/a", "0/b"}));

    // Listing `"__unknown"` in the manifest puts unlisted bands in that column under the listed
    // title, with no second column.
    auto unknownListed = layersOf(banded({{"__unknown", "Elsewhere"}}), {in("a", "__unknown"), in("b", "misc")});
    ASSERT_EQ(unknownListed.columns.size(), 1u);
    EXPECT_EQ(unknownListed.columns[0].band.title, "Elsewhere");
    EXPECT_EQ(cardKeys(unknownListed), (std::vector<std::string>{"0/a", "0/b"}));
}

TEST(MapLayersLayoutRouter, HandsOutNarrowLanesAroundTheMiddle) {
    // The router takes the gap lists for each column, the column count and an empty lane-use map.
    // Here there is one column with a single narrow gap from 100 to 120.
    MapLayersLayout::Router router{{{{100, 120, 0}}}, 1, {}};
    std::vector<double> lanes;
    // In a narrow gap, lanes spread from the requested y in steps of 3, first above then below
    // (110, 107, 113), then in half steps. The sixth returns to the middle, and all six share one
    // use count keyed column:gap.
    for (int i = 0; i < 6; ++i) lanes.push_back(router.lane(0, 110));
    EXPECT_EQ(lanes, (std::vector<double>{110, 107, 113, 108.5, 111.5, 110}));
    EXPECT_EQ(router.laneUse, (std::unordered_map<std::string, int>{{"0:0", 6}}));
    EXPECT_EQ(router.lane(1, 55), 55);  // outside the columns: nothing handed out
    EXPECT_EQ(router.lane(-1, 55), 55);
    EXPECT_EQ(router.laneUse.size(), 1u);
}

TEST(MapLayersLayoutRouter, PricesWideLanesByUseAndDistance) {
    // In a wide gap use is counted per slot, keyed column:gap:slot, so a repeated y moves to a
    // nearby free slot instead of stacking.
    MapLayersLayout::Router router{{{{0, 100, 0}, {120, 1'000'000, std::nullopt}}}, 1, {}};
    EXPECT_EQ(router.lane(0, 50), 50);
    EXPECT_EQ(router.lane(0, 50), 53);  // 3 lower, costing 4 + 3
    EXPECT_EQ(router.laneUse, (std::unordered_map<std::string, int>{{"0:0:8", 1}, {"0:0:9", 1}}));  // 53 / 6 rounds to slot 9
    EXPECT_EQ(router.lane(0, 5), 10);   // clamped 10 in from the gap's top
    EXPECT_EQ(router.lane(0, 112), 130);  // the lower gap's top + 10 is nearer than 90
    // Two narrow gaps: once used, the first offers 107 at 16 + 3, and the free one 18 off wins.
    MapLayersLayout::Router narrow{{{{100, 120, 0}, {120, 136, 1}}}, 1, {}};
    EXPECT_EQ(narrow.lane(0, 110), 110);
    EXPECT_EQ(narrow.lane(0, 110), 128);
}

TEST(MapLayersLayoutRouter, LoopsWithinAColumnAndCrossesColumnsOnLanes) {
    // Three columns, with gaps only in the middle one.
    MapLayersLayout::Router router{{{}, {{0, 1'000'000, std::nullopt}}, {}}, 3, {}};
    // Within one column a line leaves and returns on the right side. A loop on one point bulges
    // out by 20, and the backward route between far-apart points bends through control points at x
    // 102.
    auto [near, nearPoints] = router.route({192, 20}, 0, {192, 20}, 0, false);
    EXPECT_EQ(near, (MapPath{{192, 20}, {MapPath::Curve{{192, 20}, {212, 20}, {212, 20}}}}));
    auto [far, farPoints] = router.route({192, 0}, 0, {192, 1000}, 0, true);
    EXPECT_EQ(far, (MapPath{{192, 0}, {MapPath::Curve{{192, 1000}, {102, 0}, {102, 1000}}}}));

    auto [across, points] = router.route({192, 34}, 0, {608, 134}, 2, false);
    // The straight line meets column 1's middle (x 400) at y 84.
    EXPECT_EQ(points, (std::vector<Point>{{192, 34}, {295, 84}, {505, 84}, {608, 134}}));
    // A crossing is a curve to the lane at column 1's left edge (295), a straight run along the
    // lane to 505, and a curve out. Each curve's control points sit midway in x between its ends,
    // for example (192 + 295) / 2 = 243.5.
    EXPECT_EQ(across.segments, (std::vector<MapPath::Segment>{MapPath::Curve{{295, 84}, {243.5, 34}, {243.5, 84}},
                                                             MapPath::Line{{505, 84}},
                                                             MapPath::Curve{{608, 134}, {556.5, 84}, {556.5, 134}}}));
    auto [back, backPoints] = router.route({608, 134}, 2, {192, 34}, 0, true);
    EXPECT_EQ(backPoints, (std::vector<Point>{{608, 134}, {505, 87}, {295, 87}, {192, 34}}));  // the next lane down
    EXPECT_EQ(back.segments.size(), 3u);
}

// Three bands, a skipping edge, a same-column edge, an edge leftwards, an open parent and an
// unlisted band: every routing rule at once.
MapSystem layered() {
    // `list` and `edit` are children of `orders`, and `stray`'s band `misc` is unlisted, so it
    // lands in a fourth column.
    return MapSystem(mapOf(banded({{"ui", "Interface"}, {"api", "API"}, {"data", "Data"}}),
                           {in("web", "ui", {use("orders"), use("db")}), in("admin", "ui", {use("orders"), use("db")}, 1),
                            in("orders", "api", {use("db")}), in("list", "x", {use("db")}, 0, "orders"),
                            in("edit", "x", {use("web")}, 1, "orders"), in("billing", "api", {use("orders")}, 2),
                            in("db", "data", {use("billing")}), in("stray", "misc", {use("web")})}));
}

TEST(MapLayersLayout, RoutesEveryEdgeBetweenFacingSides) {
    // Opening `orders` gives its children their own cards, so their edges are routed from those
    // cards.
    MapLayersLayout layout(layered(), 0, {"orders"}, measure);
    ASSERT_EQ(layout.columns.size(), 4u);
    EXPECT_EQ(layout.columns[3].band.id, "__unknown");
    std::map<std::string, std::pair<std::string, std::string>> sides;
    // Side pairs are gathered by edge id so single edges can be checked.
    for (const auto& edge : layout.edges) sides[edge.id] = {std::string(rawValue(*edge.startSide)), std::string(rawValue(*edge.endSide))};
    // Ends in the same column both attach on the right. A leftwards edge leaves from the left side
    // and enters on the right.
    EXPECT_EQ(sides.at("0/billing|0/orders"), std::make_pair(std::string("right"), std::string("right")));  // one column
    EXPECT_EQ(sides.at("0/db|0/list"), std::make_pair(std::string("left"), std::string("right")));  // leftwards
    EXPECT_EQ(sides.at("0/admin|0/db"), std::make_pair(std::string("right"), std::string("left")));
    // Each path must begin at its first waypoint and end at its last.
    for (const auto& edge : layout.edges) {
        SCOPED_TRACE(edge.id);
        ASSERT_FALSE(edge.waypoints.empty());
        EXPECT_EQ(edge.path.start, edge.waypoints.front());
        EXPECT_EQ(edge.path.end(), edge.waypoints.back());
    }
    // The two edges skipping the api column cross it on lanes of their own.
    const auto& web = *std::find_if(layout.edges.begin(), layout.edges.end(), [](const auto& e) { return e.id == "0/db|0/web"; });
    const auto& admin = *std::find_if(layout.edges.begin(), layout.edges.end(), [](const auto& e) { return e.id == "0/admin|0/db"; });
    // The four waypoints are the two ends plus the lane entry and exit across the api column. The
    // two edges must get different lanes.
    ASSERT_EQ(web.waypoints.size(), 4u);
    ASSERT_EQ(admin.waypoints.size(), 4u);
    EXPECT_NE(web.waypoints[1].y, admin.waypoints[1].y);
}

// Two repositories' maps whose nodes share ids: the second map's view draws its own lines only,
// never the first map's between same-named nodes nor one that leaves for the other repository.
TEST(MapLayersLayout, DrawsOnlyItsOwnMapsLines) {
    // Both maps have nodes named api, ledger and web, and billing's web is built by the `service`
    // fixture with `"acme/web"`.
    auto web = mapOf(manifest("Web", "acme/web"),
                     {node("api", {use("db")}), node("db"), node("ledger", {use("web")}), node("web", {use("api")})});
    auto billing = mapOf(manifest("Billing", "acme/billing"),
                         {node("api", {use("ledger"), use("web")}), node("ledger", {use("api")}), service("web", "acme/web", {use("db")})});
    MapSystem system(std::vector<LoadedMap>{web, billing});
    // Lays out map 1, the billing map.
    MapLayersLayout layout(system, 1, {}, measure);
    std::vector<std::string> ids;
    for (const auto& edge : layout.edges) {
        ids.push_back(edge.id);
        // Every written edge behind a drawn line must start in map 1.
        for (const auto& written : edge.edges) EXPECT_EQ(written.from.map, 1) << edge.id;
    }
    // Both directions between api and ledger share one id. Web's use of db finds no db in this
    // map, so only two lines remain.
    EXPECT_EQ(ids, (std::vector<std::string>{"1/api|1/ledger", "1/api|1/web"}));
    for (const auto& edge : layout.edges) EXPECT_EQ(edge.waypoints.size(), 2u) << edge.id;  // one column
}

// Sixty nodes in four bands, each using its next neighbour and two nodes anywhere, with some
// parents open: lines cross columns both ways and crowd the same gaps, so lanes are priced by use.
MapSystem tangled() {
    const std::vector<std::string> bands{"ui", "api", "domain", "data"};
    std::uint32_t seed = 7;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };  // the high bits: the low ones cycle
    std::vector<MapNode> nodes;
    for (int i = 0; i < 60; ++i) {
        std::vector<MapEdge> uses{use("n" + std::to_string((i + 1) % 60))};
        for (int k = 0; k < 2; ++k) uses.push_back(use("n" + std::to_string(next() % 60)));
        // Every seventh node (6, 13, ...) is a child of the node before it.
        auto parent = i % 7 == 6 ? std::optional("n" + std::to_string(i - 1)) : std::nullopt;
        // Band and order come from the generator too, so the seed fixes the whole tangle.
        nodes.push_back(in("n" + std::to_string(i), bands[std::size_t(next() % 4)], uses, double(next() % 10), parent));
    }
    return MapSystem(mapOf(banded({{"ui", "UI"}, {"api", "API"}, {"domain", "Domain"}, {"data", "Data"}}), nodes));
}

TEST(MapLayersLayout, RoutesATangledMapAsTheGoldenFile) {
    // The three opened nodes are the parents of n6, n20 and n41.
    auto dump = MapLayoutDump::layers(MapLayersLayout(tangled(), 0, {"n5", "n19", "n40"}, measure));
    auto path = std::filesystem::path(QM_FIXTURES) / "Map" / "layers-tangled.json";
    // With `QM_WRITE_GOLDENS` set, the golden file is rewritten from the current output before the
    // comparison, which then passes.
    if (std::getenv("QM_WRITE_GOLDENS")) TestSupport::writeFile(path, dump + "\n");
    EXPECT_EQ(dump + "\n", TestSupport::readFile(path));
}

// Run by the test below in a second process: prints the fixture's dump.
TEST(MapLayersLayout, DumpsTheSameInAnotherProcess) {
    auto dump = MapLayoutDump::layers(MapLayersLayout(layered(), 0, {"orders"}, measure));
    // In the child process, print the dump on its own marked line and leave through `_Exit`,
    // skipping gtest's report and exit handlers.
    if (std::getenv("QM_MAP_LAYOUT_DUMP")) {
        std::printf("\ndump=%s\n", dump.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Laying out twice in one process must give the same dump.
    EXPECT_EQ(MapLayoutDump::layers(MapLayersLayout(layered(), 0, {"orders"}, measure)), dump);
    // Reruns this binary, found through `/proc/self/exe`, filtered to this test. grep keeps only
    // the marked line, which must match byte for byte, so any layout output that varies between
    // processes fails here.
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto result = TestSupport::shell("QM_MAP_LAYOUT_DUMP=1 '" + self.string() +
                                     "' --gtest_filter=MapLayersLayout.DumpsTheSameInAnotherProcess 2>/dev/null | grep '^dump='");
    EXPECT_EQ(result.output, "dump=" + dump + "\n");
}

}  // namespace
