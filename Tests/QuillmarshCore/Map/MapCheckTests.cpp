/*
 * Tests for the map checker and its findings. They cover the ID and repository text rules, how
 * `jsText` renders JSON values, the JSON round trip of a finding, the sort order of findings, and
 * how a result's error, drift and info lists give its exit code and merge with a stitch result.
 * The last test loads a small repository from disk. It checks that `load.check()` gives the same
 * result as running the checker on the input the load kept, and looks at the manifest errors that
 * come out.
 */
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapJSON.h"
#include "QuillmarshCore/Map/MapLoader.h"

#include "Platform/Json.h"
#include "QuillmarshCore/Git/GitFixtures.h"

#include <gtest/gtest.h>

namespace {

// Builds a finding with only a code, a message and an optional file set. Each test then fills in
// the fields it means to exercise.
MapFinding finding(std::string code, std::string message, std::optional<std::string> file = std::nullopt) {
    MapFinding made;
    made.code = std::move(code);
    made.message = std::move(message);
    made.file = std::move(file);
    return made;
}

// Reduces findings to their messages, in order, so order checks can compare plain strings.
std::vector<std::string> messages(const std::vector<MapFinding>& findings) {
    std::vector<std::string> texts;
    for (const auto& found : findings) texts.push_back(found.message);
    return texts;
}

// IDs are lowercase letters and digits joined by single hyphens. Repositories must be exactly two
// non-empty parts around one slash, where neither part is "." or "..". That is why "a/..b" passes
// and "a/." fails.
TEST(MapCheckValues, IDAndRepoTextsAsTheLanguageDefinesThem) {
    for (auto text : {"api-gateway", "auth2", "a", "0-9"}) EXPECT_TRUE(MapCheck::isIDString(text)) << text;
    for (auto text : {"", "-api", "api-", "api--gw", "Api", "api_gw", "api gw", "é"})
        EXPECT_FALSE(MapCheck::isIDString(text)) << text;
    for (auto text : {"owner/name", "my.org/map_tools-2", "a/..b"}) EXPECT_TRUE(MapCheck::isRepoString(text)) << text;
    for (auto text : {"a/b/c", "/b", "a/", "./b", "../b", "a/.", "a b/c", "a/b\xc3\xa9", "ab", ""})
        EXPECT_FALSE(MapCheck::isRepoString(text)) << text;
    // `isRepo` accepts only a JSON string that passes the repository rule. A number or a null
    // pointer gives false.
    MapJSON number(3), text("o/n");
    EXPECT_TRUE(MapCheck::isRepo(&text));
    EXPECT_FALSE(MapCheck::isRepo(&number));
    EXPECT_FALSE(MapCheck::isRepo(nullptr));
}

// Arrays flatten with commas and nulls inside them become empty. Objects become "[object Object]".
// Whole numbers lose ".0". Exponent form appears at 1e21 and for values below 0.0001, with a
// two-digit exponent such as "1e-05".
TEST(MapCheckValues, JsTextJoinsAsAScriptEngine) {
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {R"([1, null, "a", [2, 3]])", "1,,a,2,3"}, {"{}", "[object Object]"}, {"null", "null"},
        {"true", "true"},  {"\"two words\"", "two words"}, {"1e21", "1e+21"}, {"1.0", "1"},
        {"0.00001", "1e-05"}, {"0.0001", "0.0001"}, {"1e-7", "1e-07"}, {"[[], [null], {}]", ",,[object Object]"},
    };
    for (const auto& row : cases) {
        // `std::get` throws if the parse failed, so a malformed case fails the test instead of
        // being skipped.
        auto parsed = std::get<MapJSON>(MapJSON::parse(row.json));
        EXPECT_EQ(MapCheck::jsText(parsed), row.text) << row.json;
    }
}

// `from` has three states: absent, present but null, and a name. Only writing keeps the null
// state. Reading `"from":null` back yields absent, so the test copies `from` over before
// comparing.
TEST(MapFindingJson, FromKeepsThreeStatesOnlyOnTheWayOut) {
    auto actor = finding("flow-jump", "m", "flows/f.json");
    actor.from = std::optional<std::string>();
    actor.step = 2;
    actor.nodes = std::vector<std::string>{"a", "b"};
    auto json = actor.toJson();
    EXPECT_EQ(Json::compact(json),
              R"({"code":"flow-jump","file":"flows/f.json","from":null,"message":"m","nodes":["a","b"],"step":2})");
    auto back = MapFinding::fromJson(json);
    EXPECT_FALSE(back.from.has_value());
    back.from = actor.from;
    EXPECT_EQ(back, actor);

    auto named = finding("flow-jump", "m");
    named.from = std::optional<std::string>("api");
    EXPECT_EQ(MapFinding::fromJson(named.toJson()), named);
    // A finding with no optional fields writes only its code and message. A finding without a
    // message fails to decode.
    EXPECT_EQ(Json::compact(finding("c", "m").toJson()), R"({"code":"c","message":"m"})");
    EXPECT_THROW(MapFinding::fromJson(Json::parse(R"({"code":"c"})")), Json::DecodeError);
}

// Expected order: the finding without a file comes first. Steps follow by number (9, 10, 1234567),
// not as text. Then come keys "a" before "b", and code "invalid-value" before "same".
TEST(MapCheckOrder, SortsByTheSevenKeysStably) {
    EXPECT_TRUE(MapCheck::sortFindings({}).empty());
    auto step = [](int index, std::string message) {
        auto made = finding("unmatched-step", std::move(message), "flows/f.json");
        made.step = index;
        return made;
    };
    auto first = finding("same", "equal", "nodes/a.json");
    auto second = first;
    second.id = "second";  // not a key: input order decides
    auto keyed = finding("invalid-value", "k", "nodes/a.json");
    keyed.key = "b";
    auto keyedEarlier = keyed;
    keyedEarlier.key = "a";
    auto astral = finding("c", "astral", "\xf0\x9f\x98\x80");   // U+1F600: surrogates sort below U+FF5E
    auto wide = finding("c", "wide", "\xef\xbd\x9e");          // U+FF5E
    std::vector<MapFinding> input = {step(10, "ten"), wide, first, keyed, second, finding("unclaimed", "no file"),
                                     astral, step(9, "nine"), keyedEarlier, step(1234567, "big")};
    EXPECT_EQ(messages(MapCheck::sortFindings(input)),
              (std::vector<std::string>{"no file", "nine", "ten", "big", "k", "k", "equal", "equal", "astral", "wide"}));
    auto sorted = MapCheck::sortFindings(input);
    // The sort puts `keyedEarlier` ahead of `keyed` even though it came later in the input.
    EXPECT_EQ(sorted[4].key, "a");
    EXPECT_FALSE(sorted[6].id.has_value());
    EXPECT_EQ(sorted[7].id, "second");
}

// Info alone gives 0 and stays clean, drift gives 2, and any error gives 1 whatever else is
// present. `all()` lists errors, then drift, then info.
TEST(MapCheckOrder, ExitCodeCleanAndMerge) {
    MapCheck::Result result;
    result.info = {finding("no-area", "i")};
    EXPECT_EQ(result.exitCode(), 0);
    EXPECT_TRUE(result.isClean());
    result.drift = {finding("dead", "d", "nodes/b.json")};
    EXPECT_EQ(result.exitCode(), 2);
    EXPECT_FALSE(result.isClean());
    EXPECT_EQ(MapCheck::merge(result, {}), result);
    result.errors = {finding("x", "e")};
    EXPECT_EQ(result.exitCode(), 1);
    EXPECT_EQ(messages(result.all()), (std::vector<std::string>{"e", "d", "i"}));

    MapCheck::StitchResult stitch;
    stitch.drift = {finding("dead", "first", "nodes/a.json")};
    // The stitch's drift ends up ahead of the run's drift in the merged list.
    auto merged = MapCheck::merge(result, stitch);
    EXPECT_EQ(messages(merged.drift), (std::vector<std::string>{"first", "d"}));
}

TEST(MapCheckOrder, CoverageAndAreasRoundTrip) {
    MapCheck::Coverage coverage{2, 3, 66.7};
    EXPECT_EQ(MapCheck::Coverage::fromJson(coverage.toJson()), coverage);
    // The braces fill `topLevel` then `missing`, while the JSON writes keys alphabetically.
    MapCheck::Areas areas{4, 1};
    EXPECT_EQ(Json::compact(areas.toJson()), R"({"missing":1,"topLevel":4})");
    EXPECT_EQ(MapCheck::Areas::fromJson(areas.toJson()), areas);
}

TEST(MapCheckRun, LoadCheckIsTheRunOfItsKeptInput) {
    GitFixtures::Repository repository;
    // The manifest breaks three rules: the version is a string, the title is empty, and `bands` is
    // missing. The node file is an empty object.
    repository.write(".pennoak/map/map.json", R"({"version": "1", "title": "", "ignore": []})");
    repository.write(".pennoak/map/nodes/api.json", "{}");
    repository.write("src/main.c", "int main;\n");
    auto load = MapLoader::loadWorkingTree(repository.path(), LiveMapGit());
    auto result = load.check();
    // `check()` must equal a fresh `run` over `load.input`, so the load keeps everything the
    // checker needs.
    EXPECT_EQ(result, MapCheck::run(load.input));
    std::vector<MapFinding> manifest;
    for (const auto& found : result.errors)
        if (found.file == "map.json") manifest.push_back(found);
    EXPECT_EQ(messages(manifest), (std::vector<std::string>{"title: must be a non-empty string", "missing \"bands\"",
                                                            "version \"1\" is not supported (expected 1)"}));
    // Coverage is still reported when the manifest has errors.
    EXPECT_TRUE(result.coverage.has_value());
}

}
