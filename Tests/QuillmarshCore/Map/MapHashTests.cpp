/*
 * Checks that each map model type has a std::hash consistent with its ==. Equal values must hash
 * alike whether built in code, parsed from JSON or round-tripped, and each field that tells values
 * apart must change the hash. Each test lists groups of equal values, each group usually differing
 * from a base value in one field. One checker compares values within and across groups and counts
 * how many entries an unordered_set keeps.
 */
#include "QuillmarshCore/Map/MapModel.h"

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Satisfied when std::hash<T> can be called on a const T and yields std::size_t, which
// std::unordered_set needs.
template <class T>
concept Hashable = requires(const T& value) {
    { std::hash<T>{}(value) } -> std::same_as<std::size_t>;
};
// Checked at compile time, so a model type without a usable hash fails the build rather than a
// test.
static_assert(Hashable<MapJSON> && Hashable<MapManifest> && Hashable<MapBand> && Hashable<MapFeature> &&
              Hashable<MapNode> && Hashable<MapEdge> && Hashable<MapRisk> && Hashable<MapFlow> &&
              Hashable<MapFlowStep> && Hashable<MapNodeKind> && Hashable<MapEdgeHow> && Hashable<MapRiskLevel>);

MapJSON json(std::string_view text) {
    // parse yields either a value or an error; on an error the test fails and a null value is
    // returned so the caller can carry on.
    auto result = MapJSON::parse(text);
    EXPECT_TRUE(std::holds_alternative<MapJSON>(result)) << text;
    return std::holds_alternative<MapJSON>(result) ? std::get<MapJSON>(result) : MapJSON();
}

// Values that are equal to one another, made in different ways.
template <class T>
struct Alike {
    std::string name;
    std::vector<T> values;
};

// Every value hashes as the others of its group and lands on the first in a set; no two groups
// compare equal, and their hashes differ too, so a field left out of the hash shows.
template <class T>
void expectHashesAgreeWithEquality(const std::vector<Alike<T>>& groups) {
    // Requiring different hashes across groups is stricter than std::hash demands; it exposes a
    // field left out of the hash, but a chance collision would fail the test as well.
    std::hash<T> hash;
    std::unordered_set<T> set;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(groups[g].name);
        const auto& first = groups[g].values.front();
        for (const auto& value : groups[g].values) {
            EXPECT_TRUE(value == first);
            EXPECT_EQ(hash(value), hash(first));
            set.insert(value);
        }
        for (std::size_t other = 0; other < g; ++other) {
            SCOPED_TRACE("against " + groups[other].name);
            EXPECT_FALSE(groups[other].values.front() == first);
            EXPECT_NE(hash(groups[other].values.front()), hash(first));
        }
    }
    // Equal values collapse in the set, leaving one entry per group.
    EXPECT_EQ(set.size(), groups.size());
}

TEST(MapHash, JSONValuesHashAsTheyCompare) {
    // Keys are set in reverse order, so the comparison shows that an object's key order does not
    // matter.
    MapJSON inCode = MapJSON::Object{};
    inCode.set("b", MapJSON::Array{2.0});
    inCode.set("a", 1);
    // Numbers compare as doubles: 0, -0.0 and 0e5 are one value, as are 1, 1.0 and 10e-1. A
    // duplicated key keeps its last value, arrays keep their order, and objects do not.
    expectHashesAgreeWithEquality<MapJSON>({
        {"null", {MapJSON(), nullptr, json("null")}},
        {"false", {false, json("false")}},
        {"true", {true, json(" true ")}},
        {"zero", {0, 0.0, -0.0, json("-0"), json("0e5"), json("-0.0")}},
        {"one", {1, 1.0, json("1.0"), json("10e-1")}},
        {"minus one", {-1, json("-1")}},
        {"a fraction", {0.1, json("0.1"), json("1e-1")}},
        {"the text 1", {"1", json(R"("1")")}},
        {"the empty text", {"", json(R"("")")}},
        {"the empty array", {MapJSON::Array{}, json("[ ]")}},
        {"the empty object", {MapJSON::Object{}, json("{}")}},
        {"an array of one", {MapJSON::Array{1}, json("[1.0]")}},
        {"an array", {MapJSON::Array{0, "a"}, MapJSON::Array{-0.0, "a"}, json(R"([-0, "a"])")}},
        {"the array reversed", {MapJSON::Array{"a", 0}, json(R"(["a", 0])")}},
        {"nested arrays", {MapJSON::Array{MapJSON::Array{}, MapJSON::Array{1}}, json("[[],[1]]")}},
        {"the nesting moved", {MapJSON::Array{MapJSON::Array{1}, MapJSON::Array{}}, json("[[1],[]]")}},
        {"an object",
         {inCode, json(R"({"a":1,"b":[2]})"), json(R"({"b":[2.0],"a":1})"), json(R"({"a":5,"b":[2],"a":1})")}},
        {"its values swapped", {json(R"({"a":[2],"b":1})")}},
        {"a key more", {json(R"({"a":1,"b":[2],"c":null})")}},
        {"a key for a value", {json(R"({"a":"b"})")}},
        {"that swapped", {json(R"({"b":"a"})")}},
        {"a zero inside", {json(R"({"x":{"y":[0]}})"), json(R"({"x":{"y":[-0.0]}})")}},
    });
}

// The base node: one use of db by reading and one watch risk, with every other field at its
// default.
MapNode node() {
    MapNode node;
    node.id = "api";
    node.title = "API";
    node.rawKind = "module";
    node.band = "core";
    node.uses = {{"db", MapEdgeHow::reads, std::nullopt, false, std::nullopt}};
    node.risks = {{std::nullopt, MapRiskLevel::watch, "slow"}};
    return node;
}

template <class Change>
MapNode nodeWith(Change change) {
    auto changed = node();
    change(changed);
    return changed;
}

TEST(MapHash, NodesHashAsTheyCompare) {
    // The JSON spells every default out, adds an unknown key that is ignored, and gives an order
    // of -0.0 that equals the default order.
    auto written = json(R"({"id":"api","title":"API","kind":"module","band":"core","parent":null,"order":-0.0,
        "contract":null,"summary":"","description":"","paths":[],"uses":[{"to":"db","how":"reads","note":null}],
        "risks":[{"level":"watch","note":"slow"}],"unnamed":1})");
    // Changes only the kind word as written, which covers words the parser does not know.
    auto widget = [](std::string raw) { return [raw](MapNode& n) { n.rawKind = raw; }; };
    // An unknown kind word survives a JSON round trip, and kind words match case-sensitively.
    // Setting the kind with and without its word gives different values, so both fields take part.
    // An empty parent, note or at differs from none, and paths and risks compare in order.
    expectHashesAgreeWithEquality<MapNode>({
        {"a node",
         {node(), MapNode::fromMapJSON(written), MapNode::fromMapJSON(node().toMapJSON()),
          nodeWith([](MapNode& n) { n.order = -0.0; })}},
        {"an unknown kind", {nodeWith(widget("widget")), MapNode::fromMapJSON(nodeWith(widget("widget")).toMapJSON())}},
        {"another unknown kind", {nodeWith(widget("gadget"))}},
        {"a known kind written as another", {nodeWith(widget("Module"))}},
        {"a kind made in code", {nodeWith([](MapNode& n) { n.kind = MapNodeKind::library; })}},
        {"its word as written", {nodeWith([](MapNode& n) {
             n.kind = MapNodeKind::library;
             n.rawKind = "library";
         })}},
        {"an order", {nodeWith([](MapNode& n) { n.order = 2.5; })}},
        {"a parent", {nodeWith([](MapNode& n) { n.parent = "app"; })}},
        {"an empty parent", {nodeWith([](MapNode& n) { n.parent = ""; })}},
        {"that as the feature", {nodeWith([](MapNode& n) { n.feature = "app"; })}},
        {"a repository", {nodeWith([](MapNode& n) { n.repo = "app"; })}},
        {"a contract", {nodeWith([](MapNode& n) { n.contract = true; })}},
        {"shared", {nodeWith([](MapNode& n) { n.shared = true; })}},
        {"a summary", {nodeWith([](MapNode& n) { n.summary = "API"; })}},
        {"that as the description", {nodeWith([](MapNode& n) { n.description = "API"; })}},
        {"a path", {nodeWith([](MapNode& n) { n.paths = {"src/"}; })}},
        {"another path", {nodeWith([](MapNode& n) {
             n.paths = {"src/", "lib/"};
         })}},
        {"the paths reversed", {nodeWith([](MapNode& n) {
             n.paths = {"lib/", "src/"};
         })}},
        {"no uses", {nodeWith([](MapNode& n) { n.uses.clear(); })}},
        {"a use noted", {nodeWith([](MapNode& n) { n.uses[0].note = ""; })}},
        {"a use elsewhere", {nodeWith([](MapNode& n) { n.uses[0].at = ""; })}},
        {"a use written", {nodeWith([](MapNode& n) { n.uses[0].how = MapEdgeHow::writes; })}},
        {"a use as contract", {nodeWith([](MapNode& n) { n.uses[0].contract = true; })}},
        {"a risk named", {nodeWith([](MapNode& n) { n.risks[0].id = "slow"; })}},
        {"a risk high", {nodeWith([](MapNode& n) { n.risks[0].level = MapRiskLevel::high; })}},
        {"a risk more", {nodeWith([](MapNode& n) { n.risks.push_back(n.risks[0]); })}},
    });
}

TEST(MapHash, ManifestsAndTheirPartsHashAsTheyCompare) {
    // The base manifest: a title, one band and one ignored path.
    MapManifest manifest;
    manifest.title = "Shop";
    manifest.bands = {{"core", "Core"}};
    manifest.ignore = {"vendor/"};
    auto with = [&](auto change) {
        auto changed = manifest;
        change(changed);
        return changed;
    };
    // A version of 1.0 equals 1, a null repo equals none, and extra band keys are ignored. An
    // empty features list differs from having no list, and a band's id and title are positional,
    // so swapping them changes the value.
    expectHashesAgreeWithEquality<MapManifest>({
        {"a manifest", {manifest, MapManifest::fromMapJSON(json(R"({"version":1.0,"title":"Shop","repo":null,
              "bands":[{"id":"core","title":"Core","extra":true}],"ignore":["vendor/"]})"))}},
        {"features empty",
         {with([](MapManifest& m) { m.features.emplace(); }),
          MapManifest::fromMapJSON(json(R"({"version":1,"title":"Shop",
              "bands":[{"id":"core","title":"Core"}],"features":[],"ignore":["vendor/"]})"))}},
        {"a feature", {with([](MapManifest& m) {
             m.features = std::vector<MapFeature>{{"core", "Core"}};
         })}},
        {"a repository", {with([](MapManifest& m) { m.repo = "Shop"; })}},
        {"no bands", {with([](MapManifest& m) { m.bands.clear(); })}},
        {"the band's words swapped", {with([](MapManifest& m) {
             m.bands = {{"Core", "core"}};
         })}},
        {"nothing left aside", {with([](MapManifest& m) { m.ignore.clear(); })}},
    });
    expectHashesAgreeWithEquality<MapBand>({
        {"a band", {{"core", "Core"}, MapBand::fromMapJSON(json(R"({"title":"Core","id":"core","x":1})"))}},
        {"its words swapped", {{"Core", "core"}}},
        {"empty", {{}, MapBand::fromMapJSON(json(R"({"id":"","title":""})"))}},
    });
    expectHashesAgreeWithEquality<MapFeature>({
        {"a feature", {{"cart", "Cart"}, MapFeature::fromMapJSON(json(R"({"id":"cart","title":"Cart"})"))}},
        {"its words swapped", {{"Cart", "cart"}}},
    });
}

TEST(MapHash, FlowsAndTheirStepsHashAsTheyCompare) {
    // The fields are in the order meanwhile, from, to, label, carries; in JSON a null meanwhile
    // reads as false.
    MapFlowStep step{false, std::nullopt, "api", "asks", std::nullopt};
    auto stepWith = [&](auto change) {
        auto changed = step;
        change(changed);
        return changed;
    };
    // An empty from or carries differs from none.
    expectHashesAgreeWithEquality<MapFlowStep>({
        {"a step",
         {step, MapFlowStep::fromMapJSON(json(R"({"meanwhile":null,"from":null,"to":"api","label":"asks"})"))}},
        {"meanwhile", {stepWith([](MapFlowStep& s) { s.meanwhile = true; })}},
        {"from somewhere", {stepWith([](MapFlowStep& s) { s.from = "api"; })}},
        {"from nowhere named", {stepWith([](MapFlowStep& s) { s.from = ""; })}},
        {"carrying", {stepWith([](MapFlowStep& s) { s.carries = ""; })}},
        {"its words swapped", {stepWith([](MapFlowStep& s) {
             s.to = "asks";
             s.label = "api";
         })}},
    });
    // The fields are in the order id, title, actor, steps; "its words moved" rotates the three
    // words across them.
    MapFlow flow{"checkout", "Checkout", "buyer", {step}};
    auto flowWith = [&](auto change) {
        auto changed = flow;
        change(changed);
        return changed;
    };
    expectHashesAgreeWithEquality<MapFlow>({
        {"a flow", {flow, MapFlow::fromMapJSON(flow.toMapJSON())}},
        {"no steps", {flowWith([](MapFlow& f) { f.steps.clear(); })}},
        {"a step more", {flowWith([](MapFlow& f) { f.steps.push_back(f.steps[0]); })}},
        {"its words moved", {flowWith([](MapFlow& f) {
             f.id = "Checkout";
             f.title = "buyer";
             f.actor = "checkout";
         })}},
    });
}

TEST(MapHash, EnumerationsHashByCase) {
    // Turns each (value, word) pair of an enumeration's case table into a group of its own, so
    // every case must hash apart from all the others.
    auto each = [](const auto& words) {
        using Case = std::decay_t<decltype(words[0].first)>;
        std::vector<Alike<Case>> groups;
        for (const auto& [value, word] : words) groups.push_back({std::string(word), {value}});
        expectHashesAgreeWithEquality(groups);
    };
    each(EnumWords<MapNodeKind>::cases);
    each(EnumWords<MapEdgeHow>::cases);
    each(EnumWords<MapRiskLevel>::cases);
}

}
