/*
 * Tests the manifest rules in `MapCheck::run`. Each case starts from a valid manifest built by
 * `manifestWith`, overrides a few members, and runs `check`, which fills only the manifest and
 * nodes of the input. The errors are then turned into a JSON array by `listed`, which keeps their
 * order, and compared whole with expected JSON, so both the wording and the order of findings are
 * pinned. Further cases cover a missing manifest, when areas are computed, and texts built to
 * exhaust the parser.
 */
#include "QuillmarshCore/Map/MapCheck.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

// Three bands sit within the allowed 3 to 7, so the base manifest raises no size finding.
const std::string bands = R"j([{"id": "edge", "title": "Edge"}, {"id": "core", "title": "Core"},
                              {"id": "data", "title": "Data"}])j";

// A valid manifest with `members` (a JSON object's inner text) put over its own.
std::string manifestWith(const std::string& members) {
    // Members parsed from `members` replace the base's top-level keys of the same name. Empty text
    // leaves the base unchanged, and the result is written back out as compact JSON.
    auto base = Json::parse(R"j({"version": 1, "title": "Shop", "ignore": [], "bands": )j" + bands + "}");
    if (!members.empty()) base.update(Json::parse("{" + members + "}"));
    return Json::compact(base);
}

// The findings keep their order. In the expected arrays below, findings are ordered by code, then
// by key.
Json::Value listed(const std::vector<MapFinding>& findings) {
    auto array = Json::Value::array();
    for (const auto& found : findings) array.push_back(found.toJson());
    return array;
}

// Every other input field keeps its default, so only manifest and node findings can arise.
MapCheck::Result check(std::optional<std::string> manifestText, std::vector<MapCheck::File> nodes = {}) {
    MapCheck::Input input;
    input.manifest = std::move(manifestText);
    input.nodes = std::move(nodes);
    return MapCheck::run(input);
}

TEST(MapManifestRules, NoMapAtAllEndsAtOnce) {
    // With no manifest and no nodes, checking stops at one finding. There is then no coverage or
    // areas, and the exit code is 1.
    auto result = check(std::nullopt);
    EXPECT_EQ(listed(result.errors), Json::parse(R"j([{"code": "missing-manifest", "file": "map.json",
        "message": "no map: .pennoak/map/map.json does not exist"}])j"));
    EXPECT_TRUE(result.drift.empty() && result.info.empty());
    EXPECT_FALSE(result.coverage || result.areas);
    EXPECT_EQ(result.exitCode(), 1);

    // With nodes present, the missing manifest gets the shorter wording and coverage is still
    // computed. Areas are not.
    auto nodesOnly = check(std::nullopt, {{"api.json", "{}"}});
    ASSERT_FALSE(nodesOnly.errors.empty());
    EXPECT_EQ(nodesOnly.errors.front().toJson(), Json::parse(R"j({"code": "missing-manifest", "file": "map.json",
        "message": "no .pennoak/map/map.json"})j"));
    EXPECT_TRUE(nodesOnly.coverage.has_value());
    EXPECT_FALSE(nodesOnly.areas.has_value());
}

TEST(MapManifestRules, EachRuleWithItsWording) {
    struct Case {
        const char* name;
        std::string text;
        const char* errors;  // a JSON array of findings
    };
    const Case cases[] = {
        {"valid", manifestWith(""), "[]"},
        {"whole number as a fraction", manifestWith(R"j("version": 1.0)j"), "[]"},
        {"exponent", manifestWith(R"j("version": 1e0, "repo": "acme/shop")j"), "[]"},
        {"not an object", "[]", R"j([{"code": "invalid-value", "file": "map.json", "message": "must be an object"}])j"},
        {"not JSON", "{\"version\": 1,", R"j([{"code": "invalid-json", "file": "map.json",
            "message": "invalid JSON: expected a property name at byte 14"}])j"},
        {"version 2", manifestWith(R"j("version": 2)j"), R"j([{"code": "unsupported-version", "file": "map.json",
            "key": "version", "message": "version 2 is not supported (expected 1)"}])j"},
        {"version text", manifestWith(R"j("version": "1")j"), R"j([{"code": "unsupported-version", "file": "map.json",
            "key": "version", "message": "version \"1\" is not supported (expected 1)"}])j"},
        {"version fraction", manifestWith(R"j("version": 0.0000001)j"), R"j([{"code": "unsupported-version",
            "file": "map.json", "key": "version", "message": "version 1e-07 is not supported (expected 1)"}])j"},
        {"version object", manifestWith(R"j("version": {"b": [1.5, null], "a": true})j"), R"j([{"code":
            "unsupported-version", "file": "map.json", "key": "version",
            "message": "version {\"a\":true,\"b\":[1.5,null]} is not supported (expected 1)"}])j"},
        {"empty title", manifestWith(R"j("title": "")j"), R"j([{"code": "invalid-value", "file": "map.json",
            "key": "title", "message": "title: must be a non-empty string"}])j"},
        {"bad repo", manifestWith(R"j("repo": "acme")j"), R"j([{"code": "invalid-value", "file": "map.json",
            "key": "repo", "message": "repo: must be a repo as owner/name"}])j"},
        {"nothing but an object", "{}", R"j([
            {"code": "missing-key", "file": "map.json", "key": "bands", "message": "missing \"bands\""},
            {"code": "missing-key", "file": "map.json", "key": "ignore", "message": "missing \"ignore\""},
            {"code": "missing-key", "file": "map.json", "key": "title", "message": "missing \"title\""},
            {"code": "missing-key", "file": "map.json", "key": "version", "message": "missing \"version\""}])j"},
        {"null members are present", manifestWith(R"j("bands": null, "ignore": null, "title": null)j"), R"j([
            {"code": "invalid-value", "file": "map.json", "key": "bands", "message": "bands: must be an array"},
            {"code": "invalid-value", "file": "map.json", "key": "ignore", "message": "ignore: must be an array"},
            {"code": "invalid-value", "file": "map.json", "key": "title",
             "message": "title: must be a non-empty string"}])j"},
        {"empty bands", manifestWith(R"j("bands": [])j"), R"j([{"code": "size-limit", "file": "map.json", "key": "bands",
            "message": "0 bands; a map has 3 to 7"}])j"},
        {"eight bands", manifestWith(R"j("bands": [{"id": "a", "title": "A"}, {"id": "b", "title": "B"},
            {"id": "c", "title": "C"}, {"id": "d", "title": "D"}, {"id": "e", "title": "E"},
            {"id": "f", "title": "F"}, {"id": "g", "title": "G"}, {"id": "h", "title": "H"}])j"),
         R"j([{"code": "size-limit", "file": "map.json", "key": "bands", "message": "8 bands; a map has 3 to 7"}])j"},
        {"broken bands", manifestWith(R"j("bands": ["core", {"title": "No id"}, {"id": "core", "title": "C"},
            {"id": "core", "title": ""}, {"id": "Core", "title": "C"}])j"), R"j([
            {"code": "duplicate-id", "file": "map.json", "id": "core", "key": "bands[3].id",
             "message": "band id \"core\" is used twice"},
            {"code": "invalid-value", "file": "map.json", "key": "bands[0]", "message": "bands[0]: must be an object"},
            {"code": "invalid-value", "file": "map.json", "key": "bands[3].title",
             "message": "bands[3].title: must be a non-empty string"},
            {"code": "invalid-value", "file": "map.json", "key": "bands[4].id",
             "message": "bands[4].id: must be lowercase kebab-case (a-z, 0-9, single hyphens)"},
            {"code": "missing-key", "file": "map.json", "key": "bands[1].id", "message": "missing \"bands[1].id\""}])j"},
        {"features", manifestWith(R"j("features": [{"id": "pay", "title": "Pay"}, {"id": "pay"}, 3])j"), R"j([
            {"code": "duplicate-id", "file": "map.json", "id": "pay", "key": "features[1].id",
             "message": "feature id \"pay\" is used twice"},
            {"code": "invalid-value", "file": "map.json", "key": "features[2]",
             "message": "features[2]: must be an object"},
            {"code": "missing-key", "file": "map.json", "key": "features[1].title",
             "message": "missing \"features[1].title\""}])j"},
        {"features not a list", manifestWith(R"j("features": {})j"), R"j([{"code": "invalid-value", "file": "map.json",
            "key": "features", "message": "features: must be an array"}])j"},
        {"bad ignore patterns", manifestWith(R"j("ignore": ["/abs", 7, "a//b", "docs/**"])j"), R"j([
            {"code": "invalid-value", "file": "map.json", "key": "ignore[0]",
             "message": "ignore[0]: bad pattern \"/abs\": must be relative to the repo root (no leading /)"},
            {"code": "invalid-value", "file": "map.json", "key": "ignore[1]", "message": "ignore[1]: must be a string"},
            {"code": "invalid-value", "file": "map.json", "key": "ignore[2]",
             "message": "ignore[2]: bad pattern \"a//b\": empty path segment (//)"}])j"},
    };
    // Every row, even text that does not parse, must leave drift and info empty and still produce
    // coverage.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto result = check(row.text);
        EXPECT_EQ(listed(result.errors), Json::parse(row.errors));
        EXPECT_TRUE(result.drift.empty() && result.info.empty());
        EXPECT_TRUE(result.coverage.has_value());
    }
}

// Areas exist only when features is an array, even an empty one. A features object, or a manifest
// that is not an object, gives none.
TEST(MapManifestRules, AreasOnlyWhenFeaturesAreDeclared) {
    EXPECT_FALSE(check(manifestWith("")).areas.has_value());
    EXPECT_FALSE(check(manifestWith(R"j("features": {})j")).areas.has_value());
    EXPECT_TRUE(check(manifestWith(R"j("features": [])j")).areas.has_value());
    EXPECT_FALSE(check("[]").areas.has_value());
}

// Fifty megabytes of "[" and six hundred nested brackets both stop at byte 512 with one nesting
// finding, so nothing past that point is parsed.
TEST(MapManifestRules, HostileTextsEndInOneFinding) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"50 MB of [", std::string(50 << 20, '['), "invalid JSON: nested too deeply at byte 512"},
        {"600 deep", std::string(600, '[') + std::string(600, ']'), "invalid JSON: nested too deeply at byte 512"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto result = check(row.text);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code, "invalid-json");
        EXPECT_EQ(result.errors[0].message, row.message);
    }
}

}
