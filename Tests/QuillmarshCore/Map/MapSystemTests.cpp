/*
 * Checks how `MapSystem` stitches loaded maps into one graph. `writtenEdges` keeps each use as its
 * map wrote it. `edges` carries a use through a service node onto the node its `at` names in
 * another loaded repository, or onto the whole repository when none matches. A crossing written by
 * both repositories becomes one edge, and whatever cannot be stitched becomes a `MapSystemNote`.
 * `webAndBilling` writes both maps to a temporary folder and reads them back through the loader.
 */
#include "QuillmarshCore/Map/MapSystem.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapFixtures;
using NoteKind = MapSystemNote::Kind;

using MapFixtures::key;

// The note for exactly one loose landing. The plural form appears in the vague case further down.
const std::string looseOne = "1 call between repos lands on a whole repo: neither side's edge has an at saying which node";

// Two repositories on disk: web (acme/web), whose checkout calls billing through a stand-in, and
// billing (acme/billing), given the nodes `billing` and read back through the loader.
std::vector<LoadedMap> webAndBilling(const TestSupport::TempDir& dir, std::vector<MapEdge> checkoutUses,
                                     const std::vector<MapNode>& billing) {
    // billing-svc is the web map's service node for acme/billing. Checkout's uses aimed at it are
    // what the system tries to carry into the billing map.
    auto web = mapOf(manifest("Web", "acme/web"), {node("checkout", std::move(checkoutUses)), service("billing-svc", "acme/billing")});
    return {throughFiles(dir, "web", web), throughFiles(dir, "billing", mapOf(manifest("Billing", "acme/billing"), billing))};
}

TEST(MapSystemOneMap, KeepsTheUsesAsWritten) {
    // The use of "nowhere" is dropped with an unknownTarget note. The use of "api" is kept as a
    // self-edge, so two edges remain.
    MapSystem system(mapOf(manifest("App"), {node("api", {use("db"), use("api"), use("nowhere")}), node("db"),
                                             service("ledger", "acme/ledger")}));
    ASSERT_EQ(system.writtenEdges.size(), 2u);
    EXPECT_EQ(system.edges, system.writtenEdges);
    const auto& edge = system.edges[0];
    EXPECT_EQ(edge.from, key(0, "api"));
    EXPECT_EQ(edge.to, key(0, "db"));
    EXPECT_EQ(edge.writtenOn, key(0, "api"));
    EXPECT_FALSE(edge.via);
    EXPECT_FALSE(edge.crossesRepos);
    EXPECT_EQ(system.edges[1].to, key(0, "api"));  // a self-edge stays when nothing is stitched
    EXPECT_EQ(system.notes, (std::vector<MapSystemNote>{
                                {NoteKind::unknownTarget, 0, "api", "\"api\" uses \"nowhere\", which does not exist"}}));
    EXPECT_EQ(system.nodes.at(key(0, "ledger")).unloadedRepo, "acme/ledger");
    // ledger points at a repository that is not loaded, so it stays in the area view. A service
    // whose repository is loaded is taken out, as billing-svc shows in the next test.
    EXPECT_TRUE(system.isPlacedInAreas(key(0, "ledger")));
    EXPECT_FALSE(system.isPlacedInAreas(key(0, "ghost")));
    EXPECT_EQ(system.title(0), "App");
    // With no manifest, the title falls back to "map" and the 1-based index.
    EXPECT_EQ(MapSystem(mapOf(std::nullopt, {})).title(0), "map 1");
}

TEST(MapSystemTwoMaps, CarriesAUseOntoTheNodeItsAtNames) {
    TestSupport::TempDir dir;
    MapSystem system(webAndBilling(dir, {use("billing-svc", "charge")}, {node("charge")}));
    ASSERT_EQ(system.edges.size(), 1u);
    const auto& edge = system.edges[0];
    EXPECT_EQ(edge.from, key(0, "checkout"));
    // The `at` "charge" names a node in the billing map, so the edge lands there with billing-svc
    // recorded in `via`. `writtenEdges` still points at billing-svc.
    EXPECT_EQ(edge.to, key(1, "charge"));
    EXPECT_EQ(edge.via, key(0, "billing-svc"));
    EXPECT_TRUE(edge.crossesRepos);
    EXPECT_FALSE(edge.writtenOnBothSides);
    EXPECT_TRUE(system.notes.empty());
    EXPECT_EQ(system.nodes.at(key(0, "billing-svc")).standsFor, 1);
    EXPECT_EQ(system.standInTarget(key(0, "billing-svc")), key(1, "charge"));
    EXPECT_EQ(system.standInTarget(key(0, "checkout")), std::nullopt);
    EXPECT_FALSE(system.isPlacedInAreas(key(0, "billing-svc")));
    EXPECT_EQ(system.writtenEdges[0].to, key(0, "billing-svc"));
}

TEST(MapSystemTwoMaps, LandsOnTheWholeRepoWhenAtNamesNothing) {
    TestSupport::TempDir dir;
    MapSystem system(webAndBilling(dir, {use("billing-svc", "charge")}, {node("refund")}));
    ASSERT_EQ(system.edges.size(), 1u);
    // Billing has no "charge", so the edge lands on the whole repository. It keeps the unmatched
    // name in `missingAt` and adds both a missingAt and a looseLandings note.
    EXPECT_EQ(system.edges[0].to, MapNodeKey::wholeRepo(1));
    EXPECT_EQ(system.edges[0].missingAt, "charge");
    EXPECT_TRUE(system.edges[0].touchesWholeRepo());
    EXPECT_EQ(system.notes, (std::vector<MapSystemNote>{
                                {NoteKind::missingAt, 0, "checkout",
                                 "checkout \u2192 billing-svc: at \"charge\" names a node that does not exist in Billing"},
                                {NoteKind::looseLandings, 0, std::nullopt, looseOne}}));
    EXPECT_EQ(system.standInTarget(key(0, "billing-svc")), MapNodeKey::wholeRepo(1));

    // Three uses without an `at`, differing only in how, each land on the whole repository. They
    // are counted in one pluralised note and produce no missingAt note.
    MapSystem vague(webAndBilling(dir, {use("billing-svc"), use("billing-svc", std::nullopt, MapEdgeHow::reads),
                                        use("billing-svc", std::nullopt, MapEdgeHow::writes)}, {node("refund")}));
    ASSERT_EQ(vague.notes.size(), 1u);
    EXPECT_EQ(vague.notes[0].message,
              "3 calls between repos land on a whole repo: neither side's edge has an at saying which node");
}

TEST(MapSystemTwoMaps, MergesACrossingWrittenOnBothSides) {
    TestSupport::TempDir dir;
    auto precise = webAndBilling(dir, {use("billing-svc", "charge")},
                                 {node("charge"), service("web-svc", "acme/web", {use("charge", "checkout")})});
    // web-svc in billing uses charge at checkout, the same crossing seen from the other side. The
    // two become one edge whose `writtenOn` is the web map's checkout.
    MapSystem both(precise);
    ASSERT_EQ(both.edges.size(), 1u);
    EXPECT_EQ(both.edges[0].writtenOn, key(0, "checkout"));
    EXPECT_TRUE(both.edges[0].writtenOnBothSides);
    // The merged edge is the one carried through billing-svc, so web-svc leads to the repository.
    EXPECT_EQ(both.standInTarget(key(1, "web-svc")), MapNodeKey::wholeRepo(0));

    // The other side only names the repository: its landing is absorbed by the precise edge.
    MapSystem vague(webAndBilling(dir, {use("billing-svc", "charge")},
                                  {node("charge"), service("web-svc", "acme/web", {use("charge")})}));
    ASSERT_EQ(vague.edges.size(), 1u);
    EXPECT_EQ(vague.edges[0].to, key(1, "charge"));
    EXPECT_TRUE(vague.edges[0].writtenOnBothSides);
    EXPECT_TRUE(vague.notes.empty());
}

// One map saying the same thing twice is no word from the other repository.
TEST(MapSystemTwoMaps, AUseWrittenTwiceByOneMapIsNotConfirmed) {
    TestSupport::TempDir dir;
    // Both copies come from map 0, so the crossing is not confirmed by the other repository.
    MapSystem twice(webAndBilling(dir, {use("billing-svc", "charge"), use("billing-svc", "charge")}, {node("charge")}));
    ASSERT_EQ(twice.edges.size(), 1u);
    EXPECT_FALSE(twice.edges[0].writtenOnBothSides);

    // The map's own vague use is absorbed by its precise one and adds no loose-landing note.
    MapSystem ownVague(webAndBilling(dir, {use("billing-svc", "charge"), use("billing-svc")}, {node("charge")}));
    ASSERT_EQ(ownVague.edges.size(), 1u);
    EXPECT_FALSE(ownVague.edges[0].writtenOnBothSides);
    EXPECT_TRUE(ownVague.notes.empty());
}

TEST(MapSystemNotes, NameWhatCannotBeStitched) {
    TestSupport::TempDir dir;
    auto maps = webAndBilling(dir, {use("billing-svc", "charge")}, {node("charge"), service("own", "acme/billing")});
    maps[0].nodes.emplace("ledger-svc", service("ledger-svc", "acme/ledger"));
    // A third map claims acme/billing again. Only the first map of a repository is stitched, and
    // the later one gets a duplicateRepo note.
    maps.push_back(throughFiles(dir, "again", mapOf(manifest("Billing again", "acme/billing"), {node("charge")})));
    MapSystem system(maps);
    // The duplicate note comes before the repoNotLoaded note in this list.
    EXPECT_EQ(system.notes, (std::vector<MapSystemNote>{
                                {NoteKind::duplicateRepo, 2, std::nullopt,
                                 "Billing again and Billing are both maps of acme/billing; only the first is stitched"},
                                {NoteKind::repoNotLoaded, 0, "ledger-svc", "\"ledger-svc\" stands for acme/ledger, which is not loaded"}}));
    EXPECT_EQ(system.nodes.at(key(0, "billing-svc")).standsFor, 1);
    // "own" points at its own map's repository, so it neither stands for another map nor counts as
    // unloaded.
    EXPECT_EQ(system.nodes.at(key(1, "own")).standsFor, std::nullopt);
    EXPECT_EQ(system.nodes.at(key(1, "own")).unloadedRepo, std::nullopt);
    EXPECT_EQ(system.title(5), "map 6");
    EXPECT_TRUE(system.isMulti());
}

TEST(MapSystemKeys, OrderByMapThenUtf16) {
    MapSystem system(std::vector<LoadedMap>{mapOf(manifest("A"), {node("z")}), mapOf(manifest("B"), {node("b"), node("B"), node("a")})});
    // Ids sort by UTF-16 code units, so "B" (0x42) comes before "a" and "b". A map index the
    // system lacks gives no keys.
    EXPECT_EQ(system.keys(1), (std::vector<MapNodeKey>{key(1, "B"), key(1, "a"), key(1, "b")}));
    EXPECT_TRUE(system.keys(7).empty());
    EXPECT_EQ(key(1, "api").description(), "1/api");
    EXPECT_TRUE(key(0, "z") < key(1, "A"));
    // Keys order by map index first, then by id, with a prefix sorting before the longer id.
    EXPECT_TRUE(key(0, "a") < key(0, "ab"));
}

}
