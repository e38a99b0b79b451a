/*
 * Tests for `MapDiff::from`, which compares a base and a head map. It lists node IDs added and
 * removed, the node fields changed per node, and edge references added, removed or changed, plus
 * flows added, removed or changed. An edge reference is identified by from, to, how and `at`, so a
 * change to any of these shows up as a removal plus an addition. Only a note or contract change on
 * the same reference counts as "changed". The first test sends both maps through files on disk, so
 * the diff runs on what the loader reads back.
 */
#include "QuillmarshCore/Map/MapDiff.h"

#include "MapFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace MapFixtures;
using Field = MapDiff::NodeField;
using Ref = MapDiff::EdgeRef;

// Builds an expected edge reference. It defaults to a `calls` edge with no `at`.
Ref ref(const std::string& from, const std::string& to, MapEdgeHow how = MapEdgeHow::calls, std::optional<std::string> at = std::nullopt) {
    return {from, to, how, std::move(at)};
}

TEST(MapDiff, ListsNodesAddedRemovedAndChangedFields) {
    TestSupport::TempDir dir;
    auto older = node("api", {use("db")});
    older.paths = {"src/api/**", "src/shared/**"};
    older.order = 1;
    auto newer = older;
    newer.title = "API";
    newer.paths = {"src/shared/**", "src/api/**"};  // only reordered
    newer.order = 1.0;
    newer.uses = {use("db", std::nullopt, MapEdgeHow::reads)};  // edges are diffed on their own
    auto base = throughFiles(dir, "base", mapOf(manifest("App"), {older, node("db"), node("zeta"), node("Beta")}));
    auto head = throughFiles(dir, "head", mapOf(manifest("App"), {newer, node("db"), node("alpha"), node("Alpha")}));
    auto diff = MapDiff::from(base, head);
    // IDs sort by byte value, so uppercase "Alpha" comes before lowercase "alpha".
    EXPECT_EQ(diff.nodesAdded, (std::vector<std::string>{"Alpha", "alpha"}));
    EXPECT_EQ(diff.nodesRemoved, (std::vector<std::string>{"Beta", "zeta"}));
    // Reordering `paths` still counts as a paths change. Only title and paths are listed, because
    // the order values are equal and `uses` is not a node field.
    EXPECT_EQ(diff.nodesChanged, (std::map<std::string, std::set<Field>>{{"api", {Field::title, Field::paths}}}));
    // Changing `how` from calls to reads makes a different reference: one removal and one
    // addition, with nothing listed as changed.
    EXPECT_EQ(diff.edgesRemoved, (std::vector<Ref>{ref("api", "db", MapEdgeHow::calls)}));
    EXPECT_EQ(diff.edgesAdded, (std::vector<Ref>{ref("api", "db", MapEdgeHow::reads)}));
    EXPECT_TRUE(diff.edgesChanged.empty());
    EXPECT_FALSE(diff.isEmpty());
    EXPECT_TRUE(MapDiff::from(base, base).isEmpty());
    EXPECT_EQ(fromRawValue<Field>("description"), Field::description);
    // "uses" is not a `NodeField` raw value, which is why edge differences never appear in
    // `nodesChanged`.
    EXPECT_EQ(fromRawValue<Field>("uses"), std::nullopt);
}

TEST(MapDiff, EdgesChangeOnlyByContractOrNote) {
    auto plain = node("api", {use("db"), use("db", "x"), use("cache")});
    auto noted = node("api", {use("db"), use("db", "y"), use("cache")});
    noted.uses[0].note = "now batched";
    noted.uses[2].contract = true;
    auto diff = MapDiff::from(mapOf(manifest("App"), {plain}), mapOf(manifest("App"), {noted}));
    // The db note and the cache contract changed on the same references, listed in order cache
    // before db. The `at` "x" to "y" change is a remove plus an add instead.
    EXPECT_EQ(diff.edgesChanged, (std::vector<Ref>{ref("api", "cache", MapEdgeHow::calls), ref("api", "db", MapEdgeHow::calls)}));
    EXPECT_EQ(diff.edgesRemoved, (std::vector<Ref>{ref("api", "db", MapEdgeHow::calls, "x")}));
    EXPECT_EQ(diff.edgesAdded, (std::vector<Ref>{ref("api", "db", MapEdgeHow::calls, "y")}));

    // A repeated use keeps its first entry; an absent and an empty `at` are different references.
    auto twice = node("api", {use("db"), use("db")});
    twice.uses[1].note = "ignored";
    auto empty = node("api", {use("db", ""), use("db")});
    // The repeated use with its differing note is dropped, so the head matches the base exactly.
    EXPECT_TRUE(MapDiff::from(mapOf(manifest("App"), {node("api", {use("db")})}), mapOf(manifest("App"), {twice})).isEmpty());
    auto both = MapDiff::from(mapOf(manifest("App"), {node("api", {use("db")})}), mapOf(manifest("App"), {empty}));
    // The plain `use("db")` still matches in both maps. The one with `at` "" is new.
    EXPECT_EQ(both.edgesAdded, (std::vector<Ref>{ref("api", "db", MapEdgeHow::calls, "")}));
    EXPECT_TRUE(both.edgesRemoved.empty());

    // References sort by how's word: "emits" before "reads".
    EXPECT_TRUE(ref("a", "b", MapEdgeHow::emits) < ref("a", "b", MapEdgeHow::reads));
}

// A flow counts as changed when its steps differ, and reordering alone is enough. The untouched
// "kept" flow is not reported.
TEST(MapDiff, FlowsChangeWithTheirSteps) {
    auto map = [](std::vector<MapFlowStep> steps) {
        auto loaded = mapOf(manifest("App"), {node("a"), node("b")});
        // `MapFlow` fields here are ID, title, a third text and the steps.
        loaded.flows.emplace("login", MapFlow{"login", "Log in", "User", std::move(steps)});
        loaded.flows.emplace("kept", MapFlow{"kept", "Kept", "User", {}});
        return loaded;
    };
    // `MapFlowStep` fields are: meanwhile flag, optional from, to, label, and a final optional
    // left empty.
    MapFlowStep first{false, std::nullopt, "a", "opens", std::nullopt}, second{false, "a", "b", "asks", std::nullopt};
    auto older = map({first, second});
    auto diff = MapDiff::from(older, map({second, first}));
    EXPECT_EQ(diff.flowsChanged, std::vector<std::string>{"login"});
    auto gone = older;
    gone.flows.erase("kept");
    EXPECT_EQ(MapDiff::from(older, gone).flowsRemoved, std::vector<std::string>{"kept"});
    EXPECT_EQ(MapDiff::from(gone, older).flowsAdded, std::vector<std::string>{"kept"});
}

}  // namespace
