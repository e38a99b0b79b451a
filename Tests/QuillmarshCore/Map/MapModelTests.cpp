/*
 * Checks that the map model types decode from parsed JSON, report the first decoding fault as a
 * path-prefixed message, and write themselves back as JSON. The types covered are nodes,
 * manifests, flow steps and the small enums. Tests start from complete JSON, either a full node
 * from `nodeWith` or a manifest base. They change one member at a time and read the outcome
 * through `failureOf`, which turns a thrown `MapDecodeError` into its message. A decoded value is
 * then written back and compared again.
 */
#include "QuillmarshCore/Map/MapModel.h"

#include <gtest/gtest.h>

namespace {

// Parses test-written JSON. A parse failure is recorded as a non-fatal failure tagged with the
// text, and an empty `MapJSON` is returned so the test can carry on.
MapJSON json(std::string_view text) {
    auto result = MapJSON::parse(text);
    EXPECT_TRUE(std::holds_alternative<MapJSON>(result)) << text;
    return std::holds_alternative<MapJSON>(result) ? std::get<MapJSON>(result) : MapJSON();
}

// A whole node file with the members of `changes` laid over it.
MapJSON nodeWith(std::string_view changes = "{}") {
    // Holds every member the node decoder needs, so a test that breaks one member sees exactly
    // that fault.
    auto node = json(R"({"id":"api","title":"API","kind":"module","band":"core","parent":"app","order":2.5,
        "summary":"s","description":"d","paths":["src/"],"uses":[{"to":"db","how":"reads"}],
        "risks":[{"level":"watch","note":"n"}]})");
    auto over = json(changes);
    // Each member of `changes` replaces the base's. A JSON null here keeps the key with a null
    // value, while removing a key needs `set(key, std::nullopt)` as the tests below do. `changes`
    // must be an object, since `objectValue()` is dereferenced.
    for (const auto& [key, value] : *over.objectValue()) node.set(key, value);
    return node;
}

template <class T>
std::string failureOf(const MapJSON& value) {
    try {
        T::fromMapJSON(value);
    } catch (const MapDecodeError& error) { return error.what(); }
    return "decoded";
}

TEST(MapModelNode, DecodesAndWritesBack) {
    // The kind "widget" is unknown, so it decodes to `module` but keeps its raw text. A null
    // contract reads as absent, and a null parent makes the node top-level.
    auto node = MapNode::fromMapJSON(nodeWith(R"({"kind":"widget","contract":null,"parent":null})"));
    EXPECT_EQ(node.kind, MapNodeKind::module);
    EXPECT_EQ(node.rawKind, "widget");
    EXPECT_TRUE(node.hasUnknownKind());
    EXPECT_FALSE(node.contract);
    EXPECT_TRUE(node.isTopLevel());
    EXPECT_EQ(node.order, 2.5);
    ASSERT_EQ(node.uses.size(), 1u);
    EXPECT_EQ(node.uses[0].how, MapEdgeHow::reads);
    // The raw kind is written back rather than "module". The null parent stays as an explicit
    // null, while the absent contract is left out entirely.
    auto written = node.toMapJSON();
    EXPECT_EQ(written["kind"]->stringValue(), "widget");
    EXPECT_TRUE(written["parent"]->isNull());
    EXPECT_EQ(written["contract"], nullptr);
    EXPECT_EQ(MapNode::fromMapJSON(written), node);

    // A node built in code has no raw kind, so its kind is written from the enum.
    MapNode inCode;
    inCode.kind = MapNodeKind::service;
    EXPECT_FALSE(inCode.hasUnknownKind());
    EXPECT_EQ(inCode.toMapJSON()["kind"]->stringValue(), "service");
}

TEST(MapModelNode, ReportsTheFirstFaultInKeyOrder) {
    // Faults are reported in the decoder's own key order, not alphabetically. In the first case
    // both title and band are null, but title is reported. Enum raw values match case-sensitively
    // ("Calls" fails), and array faults carry their index, as in `uses[1].to`.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"parent":"x","title":null,"band":null})", "title: wrong type"},
        {R"({"title":3})", "title: wrong type"},
        {R"({"contract":"yes"})", "contract: wrong type"},
        {R"({"order":"2"})", "order: wrong type"},
        {R"({"uses":[{"to":"db","how":"Calls"}]})", "uses[0].how: \"Calls\" is not a known how"},
        {R"({"uses":[{"to":"db","how":"calls"},{"how":"calls"}]})", "missing \"uses[1].to\""},
        {R"({"uses":[1]})", "uses[0]: wrong type"},
        {R"({"paths":["a",null]})", "paths[1]: wrong type"},
        {R"({"risks":[{"level":"urgent","note":"n"}]})", "risks[0].level: \"urgent\" is not a known level"},
    };
    for (const auto& [changes, message] : cases) EXPECT_EQ(failureOf<MapNode>(nodeWith(changes)), message) << changes;

    auto withoutParent = nodeWith();
    withoutParent.set("parent", std::nullopt);
    // A key removed outright gives "missing", whereas a key set to null (first case above) gives
    // "wrong type".
    EXPECT_EQ(failureOf<MapNode>(withoutParent), "missing \"parent\"");
    auto withoutTitleAndBand = nodeWith();
    withoutTitleAndBand.set("title", std::nullopt);
    withoutTitleAndBand.set("band", std::nullopt);
    EXPECT_EQ(failureOf<MapNode>(withoutTitleAndBand), "missing \"title\"");
    auto withoutOrder = nodeWith();
    withoutOrder.set("order", std::nullopt);
    EXPECT_EQ(failureOf<MapNode>(withoutOrder), "missing \"order\"");
    // A top-level value that is not an object fails at the empty path, hence the message starting
    // with a colon.
    EXPECT_EQ(failureOf<MapNode>(json("[]")), ": wrong type");
    EXPECT_EQ(failureOf<MapNode>(json("null")), ": wrong type");
}

TEST(MapModelManifest, ChecksTheVersionAndKeepsAbsentFeatures) {
    const char* base = R"({"title":"Shop","bands":[{"id":"ui","title":"UI"}],"ignore":[]})";
    auto manifest = [&](std::string_view changes) {
        auto value = json(base);
        auto over = json(changes);
        for (const auto& [key, member] : *over.objectValue()) value.set(key, member);
        return value;
    };
    // `1.0` is accepted as version 1. An absent `features` stays unset, as opposed to an empty
    // array.
    auto one = MapManifest::fromMapJSON(manifest(R"({"version":1.0})"));
    EXPECT_FALSE(one.features);
    EXPECT_EQ(one.bands, (std::vector<MapBand>{{"ui", "UI"}}));
    EXPECT_EQ(MapManifest::fromMapJSON(manifest(R"({"version":1,"features":[]})")).features, std::vector<MapFeature>{});
    EXPECT_EQ(failureOf<MapManifest>(manifest(R"({"version":"1"})")), "version: wrong type");
    EXPECT_EQ(failureOf<MapManifest>(manifest(R"({"version":2})")), "version: version 2 is not supported");
    EXPECT_EQ(failureOf<MapManifest>(manifest(R"({"version":1.5})")), "version: version 1.5 is not supported");
    auto noIgnore = manifest(R"({"version":1})");
    noIgnore.set("ignore", std::nullopt);
    EXPECT_EQ(failureOf<MapManifest>(noIgnore), "missing \"ignore\"");
    auto written = one.toMapJSON();
    // Written keys come out in alphabetical order, the absent features key is omitted and the
    // version prints as the integer 1.
    EXPECT_EQ(written.compact(), R"({"bands":[{"id":"ui","title":"UI"}],"ignore":[],"title":"Shop","version":1})");
}

TEST(MapModelFlow, NeedsAFromKeyThatMayBeNull) {
    // The third step has no `to`. `from` must be present but may be null, and an absent or null
    // `meanwhile` reads as false.
    auto flow = json(R"({"id":"f","title":"F","actor":"a","steps":[{"from":null,"to":"a","label":"l","meanwhile":null},
        {"from":"a","to":"b","label":"l"},{"from":"b","label":"l"}]})");
    EXPECT_EQ(failureOf<MapFlow>(flow), "missing \"steps[2].to\"");
    EXPECT_EQ(failureOf<MapFlowStep>(json(R"({"to":"a","label":"l"})")), "missing \"from\"");
    auto step = MapFlowStep::fromMapJSON(json(R"({"from":null,"to":"a","label":"l","carries":"c"})"));
    EXPECT_FALSE(step.from);
    EXPECT_FALSE(step.meanwhile);
    // When written back, a null `from` stays as null, but an unset `meanwhile` is left out.
    EXPECT_EQ(step.toMapJSON().compact(), R"({"carries":"c","from":null,"label":"l","to":"a"})");
}

TEST(MapModelEnums, RankAndMoveData) {
    using enum MapRiskLevel;
    // `highest` picks the top level, `high` here, and returns nullopt for an empty list.
    EXPECT_EQ(highest({watch, info, high, watch}), high);
    EXPECT_EQ(highest({}), std::nullopt);
    EXPECT_TRUE(info < watch);
    EXPECT_FALSE(movesData(MapEdgeHow::calls));
    EXPECT_TRUE(movesData(*fromRawValue<MapEdgeHow>("reads-writes")));
    EXPECT_TRUE(isLibraryOrService(MapNodeKind::service));
    // `mapNodeKind` matches case-sensitively and falls back to `module` for an unknown name.
    EXPECT_EQ(mapNodeKind("Service"), MapNodeKind::module);
}

}
