/*
 * Tests for `MapFacts`, the queries that views build on a loaded `MapSystem`. Areas come from a
 * node's own feature or its direct parent's. Regions and members group nodes by those areas. Hubs
 * are nodes used from many other areas or marked shared, and hub chips link a card to hubs outside
 * its area. Other queries sort nodes by band, order and ID, collect one- and two-hop neighbours,
 * walk a flow's steps along edges, list risks with stable IDs, and count which nodes claim a set
 * of changed files. Fixtures come from `MapFixtures`, so every node starts in band "core" with its
 * ID as title.
 */
#include "QuillmarshCore/Map/MapFacts.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapFixtures;

using MapFixtures::key;

// Builds a fixture node with a given feature, parent and uses.
MapNode inFeature(const std::string& id, std::optional<std::string> feature, std::optional<std::string> parent = std::nullopt,
                  std::vector<MapEdge> uses = {}) {
    auto made = node(id, std::move(uses));
    made.feature = std::move(feature);
    made.parent = std::move(parent);
    return made;
}

std::vector<std::string> titles(const std::vector<MapRegion>& regions) {
    std::vector<std::string> all;
    for (const auto& region : regions) all.push_back(region.title);
    return all;
}

// "grandchild" gets no area: only its direct parent is consulted, and that parent has no feature
// of its own. A node's own feature beats its parent's, and an unknown key still yields its map's
// no-area ID.
TEST(MapFactsAreas, ComeFromTheNodeOrItsDirectParent) {
    MapSystem system(mapOf(manifest("App"), {inFeature("top", "billing"), inFeature("child", std::nullopt, "top"),
                                             inFeature("grandchild", std::nullopt, "child"), inFeature("own", "search", "top")}));
    EXPECT_EQ(MapFacts::area(key(0, "child"), system), (MapAreaID{0, "billing"}));
    EXPECT_EQ(MapFacts::area(key(0, "grandchild"), system), (MapAreaID{0, std::nullopt}));
    EXPECT_EQ(MapFacts::area(key(0, "own"), system), (MapAreaID{0, "search"}));
    EXPECT_EQ(MapFacts::area(key(3, "ghost"), system), (MapAreaID{3, std::nullopt}));
    EXPECT_EQ((MapAreaID{0, "billing"}).description(), "0/billing");
    EXPECT_EQ((MapAreaID{2, std::nullopt}).description(), "2/-");
    // Areas order by map index first. Within a map, a named feature comes before none.
    EXPECT_TRUE((MapAreaID{0, "zzz"}) < (MapAreaID{0, std::nullopt}));
    EXPECT_TRUE((MapAreaID{0, std::nullopt}) < (MapAreaID{1, "a"}));
}

// Declared features come first in manifest order, but only those with members, so "billing" is
// dropped. A duplicate declaration keeps the first title. Undeclared features used by nodes follow
// in byte order ("Zeta" before "alpha") and are flagged unlisted. Featureless nodes come last.
TEST(MapFactsRegions, ListDeclaredThenUnlistedThenNoArea) {
    std::vector<MapFeature> declared{{"billing", "Billing"}, {"search", "Search"}, {"search", "Again"}};
    MapSystem one(mapOf(manifest("App", std::nullopt, declared),
                        {inFeature("a", "search"), inFeature("b", "alpha"), inFeature("c", "Zeta"), inFeature("d", std::nullopt)}));
    auto regions = MapFacts::regions(one);
    EXPECT_EQ(titles(regions), (std::vector<std::string>{"Search", "Zeta", "alpha", "No area yet"}));
    EXPECT_TRUE(regions[1].unlisted);
    EXPECT_FALSE(regions[0].unlisted);
    EXPECT_EQ(regions[3].id, (MapAreaID{0, std::nullopt}));

    MapSystem undeclared(mapOf(manifest("App"), {inFeature("a", "search"), inFeature("b", std::nullopt)}));
    // Without a declared feature list, the feature ID serves as the title and the featureless
    // group is called "Whole map".
    EXPECT_EQ(titles(MapFacts::regions(undeclared)), (std::vector<std::string>{"search", "Whole map"}));

    MapSystem two(std::vector<LoadedMap>{mapOf(manifest("Web", "acme/web", std::vector<MapFeature>{}), {node("a")}),
                                         mapOf(manifest("Billing", "acme/billing"), {node("b")})});
    // With two maps, each map's featureless nodes form a region titled after its manifest, even
    // where an empty feature list is declared.
    EXPECT_EQ(titles(MapFacts::regions(two)), (std::vector<std::string>{"Web", "Billing"}));
    EXPECT_TRUE(MapFacts::regions(MapSystem(std::vector<LoadedMap>{})).empty());
    EXPECT_TRUE(MapFacts::members(MapSystem(std::vector<LoadedMap>{})).empty());
}

TEST(MapFactsRegions, LeaveStandInsOutOfTheAreas) {
    MapSystem system(std::vector<LoadedMap>{mapOf(manifest("Web", "acme/web"), {node("a"), service("billing-svc", "acme/billing")}),
                                            mapOf(manifest("Billing", "acme/billing"), {node("b")})});
    auto members = MapFacts::members(system);
    EXPECT_EQ(members.at(MapAreaID{0, std::nullopt}), (std::vector<MapNodeKey>{key(0, "a")}));
    EXPECT_EQ(MapFacts::area(key(0, "billing-svc"), system), (MapAreaID{0, std::nullopt}));
}

// A map with features where `hub` is used from `areas` other features.
MapSystem usedFrom(int areas, bool sharedElsewhere = false) {
    // "same" shares hub's area, so its use does not count. Each user adds one other area for
    // "hub". Since "other" sits in f0, it is used from one area fewer than hub.
    std::vector<MapNode> nodes{inFeature("hub", "core"), inFeature("same", "core", std::nullopt, {use("hub")})};
    for (int i = 0; i < areas; ++i)
        nodes.push_back(inFeature("user" + std::to_string(i), "f" + std::to_string(i), std::nullopt, {use("hub"), use("other")}));
    nodes.push_back(inFeature("other", "f0"));
    if (sharedElsewhere) {
        nodes.push_back(inFeature("lonely", "x"));
        nodes.back().shared = true;
    }
    return MapSystem(mapOf(manifest("App", std::nullopt, std::vector<MapFeature>{{"core", "Core"}}), nodes));
}

TEST(MapFactsHubs, AreUsedFromManyAreasOrMarkedShared) {
    // Four areas qualify hub, while "other" at three does not. `usedFrom(3)` then yields nothing,
    // which puts the threshold between 3 and 4.
    auto hubs = MapFacts::hubs(usedFrom(4), MapFacts::hubAreaThreshold);
    ASSERT_EQ(hubs.size(), 1u);
    const auto& hub = hubs.at(key(0, "hub"));
    EXPECT_FALSE(hub.declared);
    EXPECT_EQ(hub.areas.size(), 4u);
    EXPECT_EQ(hub.users.size(), 4u);
    EXPECT_TRUE(MapFacts::hubs(usedFrom(3), MapFacts::hubAreaThreshold).empty());

    // Hub here is used from five areas and would pass the count, yet only the shared-marked node
    // is returned. Once a node is marked shared, the marks decide instead of the count.
    auto declared = MapFacts::hubs(usedFrom(5, true), MapFacts::hubAreaThreshold);
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_TRUE(declared.at(key(0, "lonely")).declared);
    EXPECT_TRUE(declared.at(key(0, "lonely")).areas.empty());

    MapSystem featureless(mapOf(manifest("App"), {node("hub"), inFeature("a", "a", std::nullopt, {use("hub")}),
                                                  inFeature("b", "b", std::nullopt, {use("hub")})}));
    // A hub without a feature, in a map that declares none, is not reported even at threshold 1.
    EXPECT_TRUE(MapFacts::hubs(featureless, 1).empty());
}

// Both "hub" and "near" are hubs, but "near" shares card's area "search", so it gets no chip. Hub
// and card use each other, yet the chip appears once, with `true` taken from the first edge found,
// card's own use of hub.
TEST(MapFactsHubs, ChipOnceWithTheFirstEdgesDirection) {
    auto hub = inFeature("hub", "core", std::nullopt, {use("card")});
    MapSystem system(mapOf(manifest("App", std::nullopt, std::vector<MapFeature>{{"core", "Core"}}),
                           {hub, inFeature("card", "search", std::nullopt, {use("hub"), use("near")}), inFeature("near", "search")}));
    std::map<MapNodeKey, MapHub> hubs{{key(0, "hub"), {}}, {key(0, "near"), {}}};
    EXPECT_EQ(MapFacts::hubChips(key(0, "card"), system, hubs), (std::vector<MapHubChip>{{key(0, "hub"), true}}));
    EXPECT_EQ(MapFacts::hubChips(key(0, "hub"), system, hubs), std::vector<MapHubChip>{});
    // Every card's at once: the same lists, and none for a card without chips.
    EXPECT_EQ(MapFacts::hubChips(system, hubs),
              (std::map<MapNodeKey, std::vector<MapHubChip>>{{key(0, "card"), {{key(0, "hub"), true}}}}));
}

// Bands follow the manifest order: ui before core. A node with an unlisted band comes after them,
// and an unknown key comes last. Within core, "B" and "a" without an order precede "first" with
// order 1, and "B" precedes "a" by byte order.
TEST(MapFactsOrder, SortsByBandThenOrderThenId) {
    auto manifestWithBands = manifest("App");
    manifestWithBands.bands = {{"ui", "UI"}, {"core", "Core"}};
    auto ui = node("ui");
    ui.band = "ui";
    ui.order = 9;
    auto first = node("first");
    first.order = 1;
    auto stray = node("stray");
    stray.band = "elsewhere";
    MapSystem system(mapOf(manifestWithBands, {ui, first, node("B"), node("a"), stray}));
    EXPECT_EQ(MapFacts::sorted({key(0, "ghost"), key(0, "stray"), key(0, "a"), key(0, "first"), key(0, "B"), key(0, "ui")}, system),
              (std::vector<MapNodeKey>{key(0, "ui"), key(0, "B"), key(0, "a"), key(0, "first"), key(0, "stray"), key(0, "ghost")}));
    EXPECT_TRUE(MapFacts::sorted({}, system).empty());
}

// Self-use is ignored, and a node already listed is not repeated. "x" both uses and is used by
// focus, but appears only in `uses`. Two-hop users come from `usedBy` only, giving "top" and not
// the users of x.
TEST(MapFactsNeighbourhood, ListsEachNodeOnce) {
    MapSystem system(mapOf(manifest("App"), {node("focus", {use("x"), use("focus")}), node("x", {use("focus"), use("far")}),
                                             node("user", {use("x")}), node("far", {use("x")}), node("caller", {use("focus")}),
                                             node("top", {use("caller")})}));
    auto around = MapFacts::neighbourhood(key(0, "focus"), system);
    EXPECT_EQ(around.uses, (std::vector<MapNodeKey>{key(0, "x")}));
    EXPECT_EQ(around.usedBy, (std::vector<MapNodeKey>{key(0, "caller")}));
    EXPECT_EQ(around.usesTwoHops, (std::vector<MapNodeKey>{key(0, "far")}));
    EXPECT_EQ(around.usedByTwoHops, (std::vector<MapNodeKey>{key(0, "top")}));
    auto alone = MapFacts::neighbourhood(key(0, "ghost"), system);
    EXPECT_TRUE(alone.uses.empty() && alone.usedBy.empty() && alone.usesTwoHops.empty() && alone.usedByTwoHops.empty());
}

MapFlowStep step(std::optional<std::string> from, const std::string& to, bool meanwhile = false) {
    return {meanwhile, std::move(from), to, "label", std::nullopt};
}

// Step checks: 0 starts the flow without an edge. 1 follows a→b. 2 follows c→b but jumps because c
// was never reached. 3 has no from after the start. 4 names a missing node. 5 runs meanwhile with
// no edge. 6 reuses step 1's edge.
TEST(MapFactsRoute, FollowsTheWrittenEdges) {
    MapSystem system(mapOf(manifest("App"), {node("a", {use("b")}), node("b"), node("c", {use("b")}), node("d")}));
    MapFlow flow{"f", "F", "person",
                 {step(std::nullopt, "a"), step("a", "b"), step("c", "b"), step(std::nullopt, "d"), step("b", "ghost"),
                  step("d", "a", true), step("a", "b")}};
    auto route = MapFacts::route(flow, 0, system);
    ASSERT_EQ(route.steps.size(), 7u);
    const auto& s = route.steps;
    EXPECT_TRUE(s[0].followsEdge && !s[0].jumps && !s[0].edge && !s[0].drawsPath());
    EXPECT_TRUE(s[1].followsEdge && !s[1].jumps && !s[1].reversed() && s[1].drawsPath());
    EXPECT_TRUE(s[2].followsEdge && s[2].jumps && !s[2].reversed());  // c was never reached
    EXPECT_TRUE(s[3].followsEdge && s[3].jumps);                     // no from, not the first step
    EXPECT_TRUE(s[4].missingNode && !s[4].followsEdge && !s[4].jumps && !s[4].drawsPath());
    EXPECT_TRUE(!s[5].followsEdge && !s[5].jumps && !s[5].drawsPath());  // meanwhile, no edge between d and a
    EXPECT_EQ(s[6].edge, s[1].edge);
    // Route nodes are listed in first-reached order without the missing node. The edge list holds
    // a→b once and c→b, so the repeat at step 6 adds nothing.
    EXPECT_EQ(route.nodes, (std::vector<MapNodeKey>{key(0, "a"), key(0, "b"), key(0, "c"), key(0, "d")}));
    ASSERT_EQ(route.edges.size(), 2u);
    EXPECT_EQ(route.edges[1].from, key(0, "c"));

    // Going from b to a along the written a→b edge follows it in reverse.
    auto back = MapFacts::route(MapFlow{"r", "R", "p", {step("b", "a")}}, 0, system);
    EXPECT_TRUE(back.steps[0].followsEdge && back.steps[0].reversed());
}

// A risk's ID is the map's repository, or its index when there is none, then the node ID, then the
// risk's own ID or "#" and its index. This keeps the same node in two maps apart:
// "owner/app/api/slow-start" versus "1/api/#1".
TEST(MapFactsRisks, ListEveryRiskWithItsId) {
    auto api = node("api");
    api.risks = {{"slow-start", MapRiskLevel::high, "cold"}, {std::nullopt, MapRiskLevel::info, "second"}};
    api.contract = true;
    MapSystem system(std::vector<LoadedMap>{mapOf(manifest("App", "owner/app"), {api}), mapOf(manifest("Other"), {api})});
    auto risks = MapFacts::risks(system);
    ASSERT_EQ(risks.size(), 4u);
    EXPECT_EQ(risks[0].id, "owner/app/api/slow-start");
    EXPECT_EQ(risks[0].riskID, "slow-start");
    EXPECT_TRUE(risks[0].contract);
    EXPECT_EQ(risks[3].id, "1/api/#1");
    EXPECT_EQ(risks[3].index, 1);
    EXPECT_EQ(risks[3].area, (MapAreaID{1, std::nullopt}));
    EXPECT_TRUE(MapFacts::risks(MapSystem(mapOf(manifest("App"), {}))).empty());
}

// Builds a node claiming `paths`, with one untitled risk per level given.
MapNode claiming(const std::string& id, std::vector<std::string> paths, std::vector<MapRiskLevel> levels = {}) {
    auto made = node(id);
    made.paths = std::move(paths);
    for (auto level : levels) made.risks.push_back({std::nullopt, level, ""});
    return made;
}

// Duplicate files count once, so "web" (prefix "src/") claims 3 distinct files and "api" claims 2.
// Order: highest risk first (watch, then info), then claim count. Ties go by byte order: "Zeta"
// before "alpha", "odd" before "untitled".
TEST(MapFactsTouches, CountClaimsAndOrderByRisk) {
    auto untitled = claiming("untitled", {"docs/**"});
    untitled.title = "";
    auto map = mapOf(manifest("App"), {claiming("web", {"src/"}, {MapRiskLevel::watch, MapRiskLevel::info}),
                                       claiming("api", {"src/api/**"}), claiming("Zeta", {"z/*"}, {MapRiskLevel::info}),
                                       claiming("alpha", {"z/*"}, {MapRiskLevel::info}), untitled, claiming("odd", {"a//b"})});
    auto touches = MapFacts::touches({"src/api/x.ts", "src/api/x.ts", "src/api/y.ts", "src/web.ts", "z/1", "docs/a", "lost", "a//b"}, map);
    std::vector<std::string> order;
    for (const auto& touch : touches.nodes) order.push_back(touch.id);
    EXPECT_EQ(order, (std::vector<std::string>{"web", "Zeta", "alpha", "api", "odd", "untitled"}));
    EXPECT_EQ(touches.nodes[0], (MapTouch{"web", "web", 3, MapRiskLevel::watch}));
    EXPECT_EQ(touches.nodes[3], (MapTouch{"api", "api", 2, std::nullopt}));
    // An empty title falls back to the node's ID.
    EXPECT_EQ(touches.nodes[5].title, "untitled");
    // Claims per file list node IDs in the touch order. A file no node claims has no entry, and
    // its chips are empty.
    EXPECT_EQ(touches.claims.at("src/api/x.ts"), (std::vector<std::string>{"web", "api"}));
    EXPECT_FALSE(touches.claims.contains("lost"));
    EXPECT_EQ(touches.chips("src/api/x.ts").size(), 2u);
    EXPECT_TRUE(touches.chips("lost").empty());
    EXPECT_TRUE(MapFacts::touches({}, map).isEmpty());

    // Here the claiming nodes come back in ID order, "api" before "web", unlike the touch order
    // above.
    EXPECT_EQ(MapFacts::nodes("src/api/x.ts", map), (std::vector<std::string>{"api", "web"}));
    EXPECT_TRUE(MapFacts::nodes("nowhere", map).empty());
    // Only files matching the node's paths are kept. They are sorted with duplicates kept, and
    // "z/Zeta.md" comes first by byte order.
    EXPECT_EQ(MapFacts::files("Zeta", map, {"z/alpha.md", "z/Zeta.md", "z/alpha.md", "y/x"}),
              (std::vector<std::string>{"z/Zeta.md", "z/alpha.md", "z/alpha.md"}));
    EXPECT_TRUE(MapFacts::files("ghost", map, {"z/a"}).empty());
}

}
