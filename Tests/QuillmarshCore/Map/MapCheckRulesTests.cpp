/*
 * Checks MapCheck::run, which validates a map's manifest, node files and flow files against each
 * other and against a repository's file list. It sorts what it finds into errors, drift and info,
 * and adds a coverage figure and an exit code. validNode and flow build file texts, check wraps
 * them in a MapCheck::Input with manifestText by default, all flattens every finding to JSON, and
 * expectCases compares that JSON for each named case. In the expected arrays, errors run by file,
 * then code, then key, and file paths gain a "nodes/" or "flows/" prefix.
 */
#include "QuillmarshCore/Map/MapCheck.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

namespace {

// Declares the bands edge, core and data and no ignore patterns; node files default to band
// "core".
const std::string manifestText = R"j({"version": 1, "title": "Shop", "ignore": [], "bands": [
    {"id": "edge", "title": "Edge"}, {"id": "core", "title": "Core"}, {"id": "data", "title": "Data"}]})j";

// A valid node file for `id` with `members` (an object's inner JSON text) put over its own.
MapCheck::File validNode(const std::string& id, const std::string& members = "", std::string name = "") {
    // Every key a node needs is present and valid, so each case adds only the fault it means to
    // test.
    auto value = Json::parse(R"j({"title": "T", "kind": "module", "band": "core", "parent": null, "order": 1,
        "summary": "S", "description": "", "paths": [], "uses": [], "risks": []})j");
    value["id"] = id;
    // members is parsed as an object and merged over the defaults, replacing keys of the same
    // name.
    if (!members.empty()) value.update(Json::parse("{" + members + "}"));
    // The file name defaults to the id plus ".json"; passing another name sets up an id-mismatch.
    return {name.empty() ? id + ".json" : std::move(name), Json::compact(value)};
}

MapCheck::File flow(const std::string& id, const std::string& steps) {
    // steps is raw JSON text, so a case can pass a wrong type such as "{}".
    return {id + ".json", R"j({"id": ")j" + id + R"j(", "title": "F", "actor": "shopper", "steps": )j" + steps + "}"};
}

MapCheck::Result check(std::vector<MapCheck::File> nodes, std::vector<MapCheck::File> flows = {},
                       std::vector<std::string> files = {}, std::optional<std::string> manifest = manifestText) {
    MapCheck::Input input;
    input.manifest = std::move(manifest);
    input.nodes = std::move(nodes);
    input.flows = std::move(flows);
    input.files = std::move(files);
    return MapCheck::run(input);
}

Json::Value all(const MapCheck::Result& result) {
    auto array = Json::Value::array();
    for (const auto& found : result.all()) array.push_back(found.toJson());
    return array;
}

struct Case {
    const char* name;
    std::vector<MapCheck::File> nodes;
    std::vector<MapCheck::File> flows;
    std::string findings;  // every finding of the result, errors then drift then info, as JSON
};

void expectCases(const std::vector<Case>& cases) {
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(all(check(row.nodes, row.flows)), Json::parse(row.findings));
    }
}

// Makes count valid nodes named prefix0, prefix1 and so on, all with the same members.
std::vector<MapCheck::File> numbered(const std::string& prefix, int count, const std::string& members) {
    std::vector<MapCheck::File> files;
    for (int index = 0; index < count; ++index) files.push_back(validNode(prefix + std::to_string(index), members));
    return files;
}

TEST(MapNodeRules, IdsAndTheirFiles) {
    // When two files claim one id, the file named after the id keeps it, so a.json is the copy and
    // gets both duplicate-id and id-mismatch. "Api" draws only the kebab-case error, and web's
    // edge to api draws no unknown-node. A file that is not valid JSON, or not an object, still
    // counts as a node under its file name, so api's uses of db and cache and the flow step to db
    // raise nothing; only the ghost parent does.
    expectCases({
        {"copy of b", {validNode("b", "", "a.json"), validNode("b")}, {}, R"j([
            {"code": "duplicate-id", "file": "nodes/a.json", "id": "b", "key": "id",
             "message": "node id \"b\" is already used by nodes/b.json"},
            {"code": "id-mismatch", "file": "nodes/a.json", "id": "b", "key": "id",
             "message": "id \"b\" does not match the file name \"a.json\""}])j"},
        {"not kebab-case", {validNode("Api", "", "api.json"), validNode("web", R"j("uses": [{"to": "api", "how": "calls"}])j")},
         {}, R"j([{"code": "invalid-value", "file": "nodes/api.json", "key": "id",
             "message": "id: must be lowercase kebab-case (a-z, 0-9, single hyphens)"}])j"},
        {"broken file still a known id", {{"db.json", "{"}, {"cache.json", "[]"},
            validNode("api", R"j("parent": "ghost", "uses": [{"to": "db", "how": "reads"}, {"to": "cache", "how": "reads"}])j")},
         {flow("f", R"j([{"from": null, "to": "db", "label": "l"}])j")}, R"j([
            {"code": "unknown-node", "file": "nodes/api.json", "id": "ghost", "key": "parent",
             "message": "parent \"ghost\" is not a node"},
            {"code": "invalid-value", "file": "nodes/cache.json", "message": "must be an object"},
            {"code": "invalid-json", "file": "nodes/db.json", "message": "invalid JSON: expected a property name at byte 1"}])j"},
    });
}

TEST(MapNodeRules, StemFallbackReportsTheMissingIdThenTheCopy) {
    // Without an "id", a.json falls back to its stem "a", so z.json, which says "a", is the copy
    // even though it comes first in the input.
    auto withoutID = Json::parse(validNode("a").text);
    withoutID.erase("id");
    auto result = check({validNode("a", "", "z.json"), {"a.json", Json::compact(withoutID)}});
    std::vector<std::string> messages;
    // The messages come in file order: a.json's missing id comes before both of z.json's findings.
    for (const auto& found : result.errors) messages.push_back(*found.file + ": " + found.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"nodes/a.json: missing \"id\"",
                                                  "nodes/z.json: node id \"a\" is already used by nodes/a.json",
                                                  "nodes/z.json: id \"a\" does not match the file name \"z.json\""}));
}

// Edges repeat when to, how and at all match. uses[1] copies uses[0], while uses[2] differs by its
// at; uses[5]'s explicit null at still repeats uses[4], which has none. An at needs a service with
// a repo at one end, which db only is in the next case. A widget with a repo draws misplaced-key,
// a kind of 3 draws only invalid-value, and an unknown kind comes after the errors. A risk id may
// appear only once per node, and an id-less risk is counted from 1 in its message.
TEST(MapNodeRules, KeysEdgesAndRisks) {
    const std::string eighty(80, 'x');
    // Limits count characters as the messages do: 78 letters and the two escaped characters make
    // the 80 of the case name and pass, while "e" with a combining accent counts as two, making
    // 81. An order that is a string or null draws "must be a number", and an absent order draws
    // missing-key.
    expectCases({
        {"80 scalars", {validNode("a", R"j("summary": ")j" + std::string(78, 'x') + "\\u00e9\\ud83d\\ude00\"")}, {}, "[]"},
        {"81 with a combining accent", {validNode("a", R"j("summary": ")j" + std::string(79, 'x') + "e\\u0301\"")}, {},
         R"j([{"code": "invalid-value", "file": "nodes/a.json", "key": "summary",
               "message": "summary is 81 characters; at most 80"}])j"},
        {"order", {validNode("a", R"j("order": "3")j"), validNode("b", R"j("order": null)j"), {"c.json",
            R"j({"id": "c", "title": "T", "kind": "module", "band": "core", "parent": null, "summary": "S",
                "description": "", "paths": [], "uses": [], "risks": []})j"}}, {}, R"j([
            {"code": "invalid-value", "file": "nodes/a.json", "key": "order", "message": "order must be a number"},
            {"code": "invalid-value", "file": "nodes/b.json", "key": "order", "message": "order must be a number"},
            {"code": "missing-key", "file": "nodes/c.json", "key": "order", "message": "missing \"order\""}])j"},
        {"repeated edges", {validNode("db"), validNode("a", R"j("uses": [{"to": "db", "how": "reads"}, {"to": "db", "how": "reads"},
            {"to": "db", "how": "reads", "at": "orders-api"}, {"how": "reads"}, {"to": "db", "how": "pulls"},
            {"to": "db", "how": "pulls", "at": null}])j")}, {}, R"j([
            {"code": "duplicate-edge", "file": "nodes/a.json", "id": "db", "key": "uses[1]",
             "message": "uses[0] already goes to \"db\" (reads)"},
            {"code": "duplicate-edge", "file": "nodes/a.json", "id": "db", "key": "uses[5]",
             "message": "uses[4] already goes to \"db\" (pulls, at null)"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "uses[4].how",
             "message": "uses[4].how: must be one of calls, reads, writes, reads-writes, renders, emits, imports"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "uses[5].at",
             "message": "uses[5].at: must be lowercase kebab-case (a-z, 0-9, single hyphens)"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "uses[5].how",
             "message": "uses[5].how: must be one of calls, reads, writes, reads-writes, renders, emits, imports"},
            {"code": "misplaced-key", "file": "nodes/a.json", "id": "db", "key": "uses[2].at",
             "message": "at is only for an edge to or from a service node with a repo; neither \"a\" nor \"db\" is one"},
            {"code": "misplaced-key", "file": "nodes/a.json", "id": "db", "key": "uses[5].at",
             "message": "at is only for an edge to or from a service node with a repo; neither \"a\" nor \"db\" is one"},
            {"code": "missing-key", "file": "nodes/a.json", "key": "uses[3].to", "message": "missing \"uses[3].to\""}])j"},
        {"repeated edges with at", {validNode("db", R"j("kind": "service", "repo": "acme/db")j"),
            validNode("a", R"j("uses": [{"to": "db", "how": "reads", "at": "orders-api"},
                                   {"to": "db", "how": "reads", "at": "orders-api"}])j")}, {}, R"j([
            {"code": "duplicate-edge", "file": "nodes/a.json", "id": "db", "key": "uses[1]",
             "message": "uses[0] already goes to \"db\" (reads, at orders-api)"}])j"},
        {"repo, kind, feature and risks", {validNode("a", R"j("repo": "acme/shop", "kind": "widget", "feature": null,
            "contract": "yes", "risks": [{"level": "high", "note": "n"}, {"id": "x", "level": "bad", "note": ""},
            {"id": "x", "level": "info", "note": "n"}, 3])j"), validNode("b", R"j("repo": "acme/shop", "kind": 3)j")}, {}, R"j([
            {"code": "duplicate-id", "file": "nodes/a.json", "id": "x", "key": "risks[2].id",
             "message": "risk id \"x\" is used twice in this node"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "contract", "message": "contract: must be true or false"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "feature",
             "message": "feature: must be lowercase kebab-case (a-z, 0-9, single hyphens)"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "risks[1].level",
             "message": "risks[1].level: must be one of info, watch, high"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "risks[1].note",
             "message": "risks[1].note: must be a non-empty string"},
            {"code": "invalid-value", "file": "nodes/a.json", "key": "risks[3]", "message": "risks[3]: must be an object"},
            {"code": "misplaced-key", "file": "nodes/a.json", "key": "repo",
             "message": "repo is only for service nodes (this one is a widget): it names the other repo a service is"},
            {"code": "invalid-value", "file": "nodes/b.json", "key": "kind", "message": "kind: must be a non-empty string"},
            {"code": "risk-no-id", "file": "nodes/a.json", "key": "risks[0]", "node": "a",
             "message": "risk 1 has no id, so nothing can refer to it"},
            {"code": "unknown-kind", "file": "nodes/a.json", "kind": "widget", "node": "a",
             "message": "kind \"widget\" is not one of surface, route, module, job, table, store, data, library, service; viewers draw it as a module"}])j"},
    });
}

TEST(MapCrossNodeRules, ReferencesAndNesting) {
    // The chain a → b → c draws only nesting-depth, though a's band edge also differs from b's. A
    // child in a band other than its parent's draws band-mismatch. In the last case s is a service
    // with a repo, so its at passes, and only w's kind of 3 is expected.
    expectCases({
        {"parent chain", {validNode("a", R"j("parent": "b", "band": "edge")j"), validNode("b", R"j("parent": "c")j"), validNode("c")}, {},
         R"j([{"code": "nesting-depth", "file": "nodes/a.json", "id": "b", "key": "parent",
               "message": "parent \"b\" is itself a child; one level of nesting only"}])j"},
        {"own parent", {validNode("a", R"j("parent": "a")j")}, {}, R"j([{"code": "nesting-depth", "file": "nodes/a.json",
            "id": "a", "key": "parent", "message": "a node cannot be its own parent"}])j"},
        {"child in another band", {validNode("p"), validNode("c", R"j("parent": "p", "band": "edge")j")}, {}, R"j([
            {"code": "band-mismatch", "band": "edge", "file": "nodes/c.json", "key": "band", "parent": "p",
             "message": "band \"edge\" differs from parent \"p\"'s band \"core\"; a child sits in its parent's band"}])j"},
        {"unknown band, feature and target", {validNode("a", R"j("band": "ops", "feature": "billing",
            "uses": [{"to": "ghost", "how": "calls"}])j")}, {}, R"j([
            {"band": "ops", "code": "unknown-band", "file": "nodes/a.json", "key": "band",
             "message": "band \"ops\" is not in map.json"},
            {"code": "unknown-feature", "feature": "billing", "file": "nodes/a.json", "key": "feature",
             "message": "feature \"billing\" is not in map.json's features"},
            {"code": "unknown-node", "file": "nodes/a.json", "id": "ghost", "key": "uses[0].to",
             "message": "uses \"ghost\", which is not a node"}])j"},
        {"at between services", {validNode("s", R"j("kind": "service", "repo": "acme/s",
            "uses": [{"to": "m", "how": "calls", "at": "v1"}])j"), validNode("m", R"j("uses": [{"to": "w", "how": "calls", "at": "v1"}])j"),
            validNode("w", R"j("kind": 3)j")}, {}, R"j([{"code": "invalid-value", "file": "nodes/w.json", "key": "kind",
            "message": "kind: must be a non-empty string"}])j"},
    });
}

TEST(MapCrossNodeRules, HighRisksAndSizeLimits) {
    // The first `high` risks are high and the rest are watch, with ids r0, r1 and so on.
    auto risks = [](int all, int high) {
        std::string list;
        for (int index = 0; index < all; ++index)
            list += std::string(index ? "," : "") + R"j({"id": "r)j" + std::to_string(index) + R"j(", "level": ")j" +
                    (index < high ? "high" : "watch") + R"j(", "note": "n"})j";
        return R"j("risks": [)j" + list + "]";
    };
    auto children = numbered("c", 13, R"j("parent": "api")j");
    children.push_back(validNode("api"));
    auto many = numbered("m", 61, R"j("band": "x")j");
    auto libraries = numbered("l", 21, R"j("kind": "library", "band": "y")j");
    // Merging the libraries into one list lets a single run exceed both system-wide limits.
    many.insert(many.end(), libraries.begin(), libraries.end());
    const std::string dash = "\u2014";
    // With 12 risks, four high are too many and three are not; 11 risks draw nothing even when all
    // are high, and the finding names no file. 13 children of api go over the limit of 12, while
    // 12 top-level nodes in one band stay within it.
    expectCases({
        {"3 of 12 high", {validNode("a", risks(12, 3))}, {}, "[]"},
        {"4 of 12 high", {validNode("a", risks(12, 4))}, {}, (R"j([{"code": "many-high-risks", "message": "4 of 12 risks are high; when everything is high, nothing is )j" + dash + R"j( keep high for data loss or exposure, lost money, an outage, or a silent failure people rely on"}])j")},
        {"11 all high", {validNode("a", risks(11, 11))}, {}, "[]"},
        {"12 top-level in core", numbered("n", 12, ""), {}, "[]"},
        {"13 children", children, {}, R"j([{"code": "size-limit", "file": "nodes/api.json", "parent": "api",
            "message": "\"api\" has 13 children; at most 12"}])j"},
    });
    // A thirteenth top-level node in a band is reported on map.json together with the band.
    EXPECT_EQ(all(check(numbered("n", 13, ""))), Json::parse(R"j([{"band": "core", "code": "size-limit",
        "file": "map.json", "message": "band \"core\" has 13 top-level nodes; at most 12"}])j"));
    std::vector<std::string> messages;
    // Findings that carry a band, including the unknown-band reports for x and y, are left out, so
    // only the two system-wide limits remain: 21 libraries exceed 20, and 61 other nodes exceed
    // 60.
    for (const auto& found : check(many).errors)
        if (!found.band) messages.push_back(found.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"21 top-level library and service nodes; at most 20",
                                                  "61 top-level nodes other than library and service; at most 60"}));
}

TEST(MapCrossNodeRules, AreasWithDeclaredFeatures) {
    auto manifest = Json::parse(manifestText);
    manifest["features"] = Json::parse(R"j([{"id": "pay", "title": "Pay"}])j");
    auto result = check({validNode("a", R"j("feature": "pay")j"), validNode("b"), validNode("c", R"j("feature": null)j"),
                         validNode("d", R"j("parent": "b")j")},
                        {}, {}, Json::compact(manifest));
    // b has no feature and draws the one info finding; d, b's child, draws none, and neither does
    // c with its null feature. Without features in the manifest, areas has no value.
    EXPECT_EQ(result.areas, (MapCheck::Areas{3, 1}));
    ASSERT_EQ(result.info.size(), 1u);
    EXPECT_EQ(result.info[0].message, "top-level node \"b\" has no feature, so it belongs to no area");
    EXPECT_FALSE(check({validNode("b")}).areas.has_value());
}

// An end that names no node draws unknown-node with its key, and an empty end draws invalid-value.
// An empty steps array, a steps object, a reused flow id and a non-object step each draw their own
// error.
TEST(MapFlowRules, StepsAgainstEdges) {
    // broken.json is in every case, so each expected array carries its invalid-json finding at
    // byte 0.
    auto nodes = [] {
        return std::vector<MapCheck::File>{validNode("web"), validNode("api", R"j("uses": [{"to": "web", "how": "renders"}])j"),
                                           validNode("db"), validNode("cache"), {"broken.json", "?"}};
    };
    auto withBroken = nodes();
    // Step 1 web → api raises nothing, though the only edge runs api → web. Step 2 db → cache
    // follows no edge and starts where the flow has not been. Messages count steps from 1, the
    // "step" field from 0. A step from the actor after the first is a jump unless marked
    // meanwhile, and a meanwhile that is not a boolean is an error and leaves the step a jump.
    expectCases({
        {"jump without an edge", nodes(), {flow("f", R"j([{"from": "web", "to": "api", "label": "l"},
            {"from": "db", "to": "cache", "label": "l"}])j")}, R"j([
            {"code": "invalid-json", "file": "nodes/broken.json", "message": "invalid JSON: unexpected character at byte 0"},
            {"code": "unmatched-step", "file": "flows/f.json", "flow": "f", "from": "db", "step": 1, "to": "cache",
             "message": "step 2 db \u2192 cache follows no edge in uses"},
            {"code": "flow-jump", "file": "flows/f.json", "flow": "f", "from": "db", "step": 1,
             "message": "step 2 starts at \"db\", where the flow has not been; mark it meanwhile if that is deliberate"}])j"},
        {"actor again", nodes(), {flow("f", R"j([{"from": null, "to": "web", "label": "l"},
            {"from": null, "to": "api", "label": "l"}, {"from": null, "to": "db", "label": "l", "meanwhile": true},
            {"from": "broken", "to": "db", "label": "l", "meanwhile": "yes"}])j")}, R"j([
            {"code": "invalid-value", "file": "flows/f.json", "key": "steps[3].meanwhile",
             "message": "steps[3].meanwhile: must be true or false"},
            {"code": "invalid-json", "file": "nodes/broken.json", "message": "invalid JSON: unexpected character at byte 0"},
            {"code": "flow-jump", "file": "flows/f.json", "flow": "f", "from": null, "step": 1,
             "message": "step 2 starts at the actor again, where the flow has not been; mark it meanwhile if that is deliberate"},
            {"code": "flow-jump", "file": "flows/f.json", "flow": "f", "from": "broken", "step": 3,
             "message": "step 4 starts at \"broken\", where the flow has not been; mark it meanwhile if that is deliberate"}])j"},
        {"ends that are no node", nodes(), {flow("f", R"j([{"from": "ghost", "to": "web", "label": "l"},
            {"from": "web", "to": "nowhere", "label": "l"}, {"from": "api", "to": "", "label": "l"}])j")}, R"j([
            {"code": "invalid-value", "file": "flows/f.json", "key": "steps[2].to", "message": "steps[2].to: must be a non-empty string"},
            {"code": "unknown-node", "file": "flows/f.json", "id": "ghost", "key": "steps[0].from",
             "message": "step 1 from \"ghost\", which is not a node"},
            {"code": "unknown-node", "file": "flows/f.json", "id": "nowhere", "key": "steps[1].to",
             "message": "step 2 to \"nowhere\", which is not a node"},
            {"code": "invalid-json", "file": "nodes/broken.json", "message": "invalid JSON: unexpected character at byte 0"}])j"},
        {"empty, wrong and repeated flows", nodes(), {flow("a", "[]"), flow("b", "{}"),
            {"c.json", R"j({"id": "a", "title": "F", "actor": "x", "steps": [3]})j"}}, R"j([
            {"code": "invalid-value", "file": "flows/a.json", "key": "steps", "message": "a flow needs at least one step"},
            {"code": "invalid-value", "file": "flows/b.json", "key": "steps", "message": "steps: must be an array"},
            {"code": "duplicate-id", "file": "flows/c.json", "id": "a", "key": "id",
             "message": "flow id \"a\" is already used by flows/a.json"},
            {"code": "id-mismatch", "file": "flows/c.json", "id": "a", "key": "id",
             "message": "id \"a\" does not match the file name \"c.json\""},
            {"code": "invalid-value", "file": "flows/c.json", "key": "steps[0]", "message": "steps[0]: must be an object"},
            {"code": "invalid-json", "file": "nodes/broken.json", "message": "invalid JSON: unexpected character at byte 0"}])j"},
    });
}

TEST(MapFlowRules, TheWholeAcceptanceMap) {
    // Version "1" as a string draws unsupported-version and the empty title draws invalid-value.
    // The flow's db → cache step adds unmatched-step and flow-jump after them, and the errors make
    // the exit code 1.
    auto result = check({validNode("web", R"j("uses": [{"to": "api", "how": "calls"}])j"), validNode("api"), validNode("db"), validNode("cache")},
                        {flow("f", R"j([{"from": "web", "to": "api", "label": "l"}, {"from": "db", "to": "cache", "label": "l"}])j")},
                        {}, R"j({"version": "1", "title": "", "ignore": [], "bands": [{"id": "edge", "title": "E"},
                             {"id": "core", "title": "C"}, {"id": "data", "title": "D"}]})j");
    std::vector<std::string> codes;
    for (const auto& found : result.all()) codes.push_back(found.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"invalid-value", "unsupported-version", "unmatched-step", "flow-jump"}));
    EXPECT_EQ(result.exitCode(), 1);
}

TEST(MapCoverageRules, ClaimsDeadPatternsAndFigures) {
    struct Figure {
        std::vector<std::string> files;
        MapCheck::Coverage coverage;
    };
    auto claiming = [] { return std::vector<MapCheck::File>{validNode("a", R"j("paths": ["src/**"])j")}; };
    const Figure figures[] = {
        {{"src/a", "src/b", "lib/c"}, {2, 3, 66.7}},
        {{"src/a", "b", "c", "d", "e", "f", "g", "h"}, {1, 8, 12.5}},
        {{"src/a", "b", "c"}, {1, 3, 33.3}},
        {{"src/a", "src/a", "b", "c"}, {1, 3, 33.3}},
        {{".pennoak/map/map.json"}, {0, 0, 100}},
        {{"b", "c", "d", "e", "f"}, {0, 5, 0}},
    };
    for (const auto& row : figures) EXPECT_EQ(check(claiming(), {}, row.files).coverage, row.coverage);

    auto manifest = Json::parse(manifestText);
    manifest["ignore"] = Json::parse(R"j(["docs/**"])j");
    auto result = check({validNode("a", R"j("paths": ["README.md", "*.txt", "gone/", "gone/"])j"),
                         validNode("b", R"j("paths": ["README.md", ".pennoak/**"])j"),
                         validNode("api", R"j("paths": ["src/api/"])j"),
                         validNode("auth", R"j("parent": "api", "paths": ["src/api/auth/"])j")},
                        {}, {"README.md", "src/api/auth/login.ts", "docs/x.md", "notes.txt", "lib/y.c", "README.md",
                             ".pennoak/map/nodes/a.json"},
                        Json::compact(manifest));
    EXPECT_EQ(all(result), Json::parse(R"j([
        {"code": "unclaimed", "message": "lib/y.c is claimed by no node and not ignored", "path": "lib/y.c"},
        {"code": "dead", "file": "nodes/a.json", "message": "\"gone/\" matches no file", "node": "a", "pattern": "gone/"},
        {"code": "dead", "file": "nodes/a.json", "message": "\"gone/\" matches no file", "node": "a", "pattern": "gone/"},
        {"code": "multi-claim", "message": "README.md is claimed by a, b", "nodes": ["a", "b"], "path": "README.md"}])j"));
    EXPECT_EQ(result.coverage, (MapCheck::Coverage{3, 4, 75}));
}

TEST(MapCoverageRules, PatternsUnderOneFolderClaimOnlyTheirOwnPaths) {
    auto result = check({validNode("api", R"j("paths": ["src/api/**", "src/api"])j"),
                         validNode("auth", R"j("parent": "api", "paths": ["src/api/auth.ts"])j"),
                         validNode("util", R"j("paths": ["src/*/util/"])j"),
                         validNode("snaps", R"j("paths": ["src/**/*.snap", "src/api/x/y/z"])j"),
                         validNode("docs", R"j("paths": ["src/api/auth.ts/", "src/ap*"])j")},
                        {}, {"src/api", "src/api/auth.ts", "src/api/util/h.ts", "src/web/util/a.ts", "src/web/x.snap",
                             "src/api/deep/y.snap", "src", "srcx/a.ts", "src/web/b.ts", "src/apple"});
    EXPECT_EQ(all(result), Json::parse(R"j([
        {"code": "unclaimed", "message": "src is claimed by no node and not ignored", "path": "src"},
        {"code": "unclaimed", "message": "src/web/b.ts is claimed by no node and not ignored", "path": "src/web/b.ts"},
        {"code": "unclaimed", "message": "srcx/a.ts is claimed by no node and not ignored", "path": "srcx/a.ts"},
        {"code": "dead", "file": "nodes/docs.json", "message": "\"src/api/auth.ts/\" matches no file", "node": "docs",
         "pattern": "src/api/auth.ts/"},
        {"code": "dead", "file": "nodes/snaps.json", "message": "\"src/api/x/y/z\" matches no file", "node": "snaps",
         "pattern": "src/api/x/y/z"},
        {"code": "multi-claim", "message": "src/api is claimed by api, docs", "nodes": ["api", "docs"], "path": "src/api"},
        {"code": "multi-claim", "message": "src/api/deep/y.snap is claimed by api, snaps", "nodes": ["api", "snaps"],
         "path": "src/api/deep/y.snap"},
        {"code": "multi-claim", "message": "src/api/util/h.ts is claimed by api, util", "nodes": ["api", "util"],
         "path": "src/api/util/h.ts"}])j"));
    EXPECT_EQ(result.coverage, (MapCheck::Coverage{7, 10, 70}));
}

TEST(MapCoverageRules, RealRepositoryPathList) {
    GitFixtures::Repository repository;
    // The map files written under .pennoak/map are tracked as well but left out of the coverage,
    // which counts src/main.c, the second C file, README.md and Makefile.
    repository.write(".pennoak/map/map.json", manifestText);
    repository.write(".pennoak/map/nodes/app.json", validNode("app", R"j("paths": ["src/**", "*.md"])j").text);
    repository.write("src/main.c", "int main;\n");
    repository.write("src/deep/\xc3\xa9t\xc3\xa9.c", "\n");
    repository.write("README.md", "x\n");
    repository.write("Makefile", "all:\n");
    repository.run("git add -A");
    auto listed = repository.run("git ls-files -z");
    MapCheck::Input input;
    // git ls-files -z ends every path with a NUL, so each find yields one path and the loop stops
    // with nothing left after the last.
    for (std::size_t start = 0, end; (end = listed.find('\0', start)) != std::string::npos; start = end + 1)
        input.files.push_back(listed.substr(start, end - start));
    input.manifest = manifestText;
    // The node file goes into the input directly rather than being read back from the repository.
    input.nodes = {{"app.json", validNode("app", R"j("paths": ["src/**", "*.md"])j").text}};
    auto result = MapCheck::run(input);
    EXPECT_EQ(all(result), Json::parse(R"j([{"code": "unclaimed", "path": "Makefile",
        "message": "Makefile is claimed by no node and not ignored"}])j"));
    EXPECT_EQ(result.coverage, (MapCheck::Coverage{3, 4, 75}));
    // With only an unclaimed finding and no errors, the exit code is 2.
    EXPECT_EQ(result.exitCode(), 2);
}

}
