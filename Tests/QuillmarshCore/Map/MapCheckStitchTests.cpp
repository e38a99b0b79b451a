/*
 * Exercises MapCheck::stitch, which checks a map's service nodes and their edges against the maps
 * of other repositories, and MapCheck::merge, which folds the stitch findings into a check result.
 * Helpers build node files and manifests as raw JSON text, so tests can also feed malformed or
 * oddly typed values. shop builds the map under check and other builds a map for another
 * repository. Each test calls stitch with a label for the primary map, then inspects the errors,
 * drift and info lists field by field or as compact JSON. The map from payNodes is the usual other
 * map.
 */
#include "QuillmarshCore/Map/MapCheckStitch.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace {

// The repo value is spliced in as raw JSON, so callers pass a quoted string, a number or any other
// text to see what repoOf refuses.
std::string manifestOf(const std::string& repoJSON) { return R"j({"version": 1, "title": "T", "repo": )j" + repoJSON + "}"; }

// Names the file after the id with a .json suffix; uses is raw JSON and extra is text placed just
// before the closing brace, so it must begin with a comma.
MapCheck::File nodeFile(const std::string& id, const std::string& uses = "[]", const std::string& kind = "module",
                    const std::string& extra = "") {
    return {id + ".json", R"j({"id": ")j" + id + R"j(", "kind": ")j" + kind + R"j(", "uses": )j" + uses + extra + "}"};
}

MapCheck::File serviceFile(const std::string& id, const std::string& repo, const std::string& uses = "[]") {
    // The repo field goes in through extra, making the node a service of the given owner/name.
    return nodeFile(id, uses, "service", R"j(, "repo": ")j" + repo + "\"");
}

// The repo argument is raw JSON as in manifestOf; nullopt leaves the manifest unset, which gives a
// map under check that names no repository.
MapCheck::Input shop(std::vector<MapCheck::File> nodes, std::optional<std::string> repo = "\"acme/shop\"") {
    MapCheck::Input input;
    if (repo) input.manifest = manifestOf(*repo);
    input.nodes = std::move(nodes);
    return input;
}

// The repo is always quoted here, so an other map built this way names a well-formed repository
// unless the test builds OtherMap itself.
MapCheck::OtherMap other(const std::string& label, const std::string& repo, std::vector<MapCheck::File> nodes = {}) {
    return {label, manifestOf("\"" + repo + "\""), std::move(nodes)};
}

// The findings of a stitch merged into an empty check result, as compact JSON per list, so a test
// sees every field the way the view and the brief read them.
std::string merged(const MapCheck::Input& input, const std::vector<MapCheck::OtherMap>& others,
                   const std::string& primary = "shop") {
    // Merging into a default Result leaves only the stitch's findings; the three lines come out in
    // the order errors, drift, info.
    auto result = MapCheck::merge({}, MapCheck::stitch(input, others, primary));
    std::string text;
    for (const auto* list : {&result.errors, &result.drift, &result.info}) {
        auto array = Json::Value::array();
        for (const auto& finding : *list) array.push_back(finding.toJson());
        text += Json::compact(array) + "\n";
    }
    return text;
}

// The payments repository: its node "charge" takes calls; "refund.json" declares another id;
// "ledger.json" does not parse.
std::vector<MapCheck::File> payNodes(const std::string& shopServiceUses = "") {
    // Covers each way an at value can match: "charge" by id and stem, "refunds" by id alone,
    // "refund" by stem alone, "ledger" by the stem of a file that does not parse, and "notes" by a
    // file name with no suffix.
    std::vector<MapCheck::File> nodes = {nodeFile("charge"),
                                         {"refund.json", R"({"id": "refunds", "kind": "route"})"},
                                         {"ledger.json", "{not json"},
                                         {"notes", "[]"}};
    // When given, adds the other map's own service node for acme/shop, whose uses decide which
    // calls from shop count as recorded on both sides.
    if (!shopServiceUses.empty()) nodes.push_back(serviceFile("shop", "acme/shop", shopServiceUses));
    return nodes;
}

// Only a string of exactly two slash-separated parts is taken: one part, three parts, a ".." part
// or a non-string are refused, while letter case and dots are kept as given.
TEST(MapCheckStitch, RepoOfTakesOnlyAValidOwnerAndName) {
    struct Case {
        std::optional<std::string> manifest;
        std::optional<std::string> repo;
    };
    std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"{not json", std::nullopt},
        {"[]", std::nullopt},
        {R"({"title": "T"})", std::nullopt},
        {manifestOf("5"), std::nullopt},
        {manifestOf("\"solo\""), std::nullopt},
        {manifestOf("\"a/b/c\""), std::nullopt},
        {manifestOf("\"../x\""), std::nullopt},
        {manifestOf("\"Acme/Pay.js\""), "Acme/Pay.js"},
    };
    // The manifest text, or "none", is streamed in so a failing case can be told apart.
    for (const auto& one : cases) EXPECT_EQ(MapCheck::Stitch::repoOf(one.manifest), one.repo) << one.manifest.value_or("none");
}

TEST(MapCheckStitch, WithoutOtherMapsOnlyForeignServicesAreNotLoaded) {
    // A service of another repo, one of the map's own repo, one whose repo "solo" is invalid, and
    // a plain node calling into pay.
    std::vector<MapCheck::File> nodes = {serviceFile("pay", "acme/pay"), serviceFile("self", "acme/shop"),
                                         nodeFile("odd", "[]", "service", R"(, "repo": "solo")"),
                                         nodeFile("web", R"([{"to": "pay", "at": "charge"}])")};
    // With acme/shop as the map's repo only pay is reported: self is local, odd has no valid repo,
    // and web's edge into pay draws no finding because there is no map to test "charge" against.
    EXPECT_EQ(merged(shop(nodes), {}),
              "[]\n[]\n"
              R"j([{"code":"repo-not-loaded","file":"nodes/pay.json","message":"\"pay\" is acme/pay, whose map was not loaded (add --with <path to its checkout>)","node":"pay","repo":"acme/pay"}])j"
              "\n");
    // A map that names no repository of its own: every service node is elsewhere.
    auto unnamed = MapCheck::stitch(shop(nodes, std::nullopt), {}, "shop");
    ASSERT_EQ(unnamed.info.size(), 2u);
    EXPECT_EQ(unnamed.info[0].node, "pay");
    EXPECT_EQ(unnamed.info[1].node, "self");
    EXPECT_TRUE(unnamed.errors.empty());
}

TEST(MapCheckStitch, AnOtherMapWithoutAValidRepoIsUnnamedAndNotRead) {
    std::vector<std::optional<std::string>> manifests = {std::nullopt, manifestOf("5"), manifestOf("\"a/b/c\""),
                                                         manifestOf("\"solo\""), "{not json"};
    auto input = shop({serviceFile("pay", "acme/pay", R"([{"to": "web", "at": "missing"}])"), nodeFile("web")});
    for (const auto& manifest : manifests) {
        // Each invalid manifest gives the same unnamed-map error and the pay nodes are ignored, so
        // pay stays not loaded and its edge at "missing" draws no drift.
        MapCheck::OtherMap map{"../pay", manifest, payNodes()};
        EXPECT_EQ(merged(input, {map}),
                  R"([{"code":"unnamed-map","map":"../pay","message":"the map at ../pay names no repo, so it cannot be stitched: add \"repo\": \"<owner>/<name>\" to ../pay/.pennoak/map/map.json, after \"title\""}])"
                  "\n[]\n"
                  R"j([{"code":"repo-not-loaded","file":"nodes/pay.json","message":"\"pay\" is acme/pay, whose map was not loaded (add --with <path to its checkout>)","node":"pay","repo":"acme/pay"}])j"
                  "\n")
            << manifest.value_or("none");
    }
}

TEST(MapCheckStitch, DuplicateRepositoriesAreNamedAndNotStitched) {
    // Another checkout of the map under check's own repository.
    auto again = MapCheck::stitch(shop({nodeFile("web")}), {other("../shop-copy", "acme/shop")}, "./shop");
    // The primary label comes first in the maps list, ahead of the other map that repeats its
    // repository.
    ASSERT_EQ(again.errors.size(), 1u);
    EXPECT_EQ(Json::compact(again.errors[0].toJson()),
              R"({"code":"duplicate-repo","maps":["./shop","../shop-copy"],"message":"./shop and ../shop-copy are all maps of acme/shop","repo":"acme/shop"})");

    // Three maps of one repository given out of label order: one finding, and the service node for
    // it gives neither "repo-not-loaded" nor edge findings.
    auto input = shop({serviceFile("pay", "acme/pay"), nodeFile("web", R"([{"to": "pay", "at": "missing"}])")});
    // Labels are given as c-pay, a-pay, b-pay yet come back sorted; since none of the three maps
    // is used, pay's edge at "missing" is never tested.
    auto three = MapCheck::stitch(
        input, {other("c-pay", "acme/pay", payNodes()), other("a-pay", "acme/pay"), other("b-pay", "acme/pay")}, "shop");
    ASSERT_EQ(three.errors.size(), 1u);
    EXPECT_EQ(three.errors[0].message, "a-pay and b-pay and c-pay are all maps of acme/pay");
    EXPECT_EQ(three.errors[0].maps, (std::vector<std::string>{"a-pay", "b-pay", "c-pay"}));
    EXPECT_TRUE(three.drift.empty());
    EXPECT_TRUE(three.info.empty());
}

TEST(MapCheckStitch, RepositoriesCompareWithLetterCase) {
    // "Acme/Pay" and "acme/pay" are treated as different repositories, so pay is not loaded and
    // its edge at "missing" draws no drift.
    auto result = MapCheck::stitch(shop({serviceFile("pay", "Acme/Pay", R"([{"to": "x", "at": "missing"}])")}),
                                   {other("../pay", "acme/pay", payNodes())}, "shop");
    ASSERT_EQ(result.info.size(), 1u);
    EXPECT_EQ(result.info[0].code, "repo-not-loaded");
    EXPECT_EQ(result.info[0].repo, "Acme/Pay");
    EXPECT_TRUE(result.drift.empty());
}

TEST(MapCheckStitch, AtValuesAreTestedAgainstTheOtherMapsIdsAndStems) {
    struct Case {
        std::string name;
        std::vector<MapCheck::File> nodes;
        std::optional<std::string> repo;  // of the map under check
        std::string drift;                // compact JSON of the drift list
    };
    auto pay = serviceFile("pay", "acme/pay");
    // Builds the expected drift list: one unknown-remote-node finding for at "nope", carrying the
    // file and uses key of the edge, with node set to the service node the edge enters.
    auto unknown = [](const std::string& file, const std::string& key, const std::string& node) {
        return R"([{"code":"unknown-remote-node","file":"nodes/)" + file + R"(","id":"nope","key":")" + key +
               R"(","message":"at \"nope\" is not a node in acme/pay's map","node":")" + node + R"(","repo":"acme/pay"}])";
    };
    // Indexes count every element of uses, and elements with no string at are passed over
    // silently; edges between ordinary nodes or into the map's own repo are not tested, while a
    // map naming no repo still has its edges into acme/pay tested.
    std::vector<Case> cases = {
        {"ids, stems and broken files all count",
         {pay, nodeFile("web", R"([{"to": "pay", "at": "charge"}, {"to": "pay", "at": "refund"}, {"to": "pay", "at": "refunds"},
                              {"to": "pay", "at": "ledger"}, {"to": "pay", "at": "notes"}])")},
         "\"acme/shop\"", "[]"},
        {"an edge into the other repository", {pay, nodeFile("web", R"([{"to": "pay", "at": "nope"}])")}, "\"acme/shop\"",
         unknown("web.json", "uses[0].at", "pay")},
        {"positions count elements that are not edges",
         {pay, nodeFile("web", R"([5, {"to": "pay", "at": "nope"}, {"to": "pay"}, {"to": "pay", "at": 3}])")}, "\"acme/shop\"",
         unknown("web.json", "uses[1].at", "pay")},
        {"an edge held by the service node",
         {serviceFile("pay", "acme/pay", R"([{"to": "web", "at": "nope"}])"), nodeFile("web")}, "\"acme/shop\"",
         unknown("pay.json", "uses[0].at", "pay")},
        {"an edge between ordinary nodes", {pay, nodeFile("web", R"([{"to": "api", "at": "nope"}])"), nodeFile("api")},
         "\"acme/shop\"", "[]"},
        {"the map under check names no repository", {pay, nodeFile("web", R"([{"to": "pay", "at": "nope"}])")},
         std::nullopt, unknown("web.json", "uses[0].at", "pay")},
        {"a service of the own repository", {serviceFile("self", "acme/shop"), nodeFile("web", R"([{"to": "self", "at": "nope"}])")},
         "\"acme/shop\"", "[]"},
    };
    for (const auto& one : cases) {
        // The pay map is always present and named acme/pay, so every case tests at values against
        // payNodes.
        auto result = MapCheck::stitch(shop(one.nodes, one.repo), {other("../pay", "acme/pay", payNodes())}, "shop");
        auto array = Json::Value::array();
        for (const auto& finding : result.drift) array.push_back(finding.toJson());
        EXPECT_EQ(Json::compact(array), one.drift) << one.name;
        // An unknown at is only ever drift; no case should produce an error.
        EXPECT_TRUE(result.errors.empty()) << one.name;
    }
}

TEST(MapCheckStitch, OneSidedLinksNeedTheOtherMapToNameUs) {
    // web calls pay at "charge" and "refunds"; hook is a second acme/pay service whose own edge to
    // web is never reported, as every finding checked below lies in web.json.
    auto input = shop({serviceFile("pay", "acme/pay"), nodeFile("web", R"([{"to": "pay", "at": "charge"}, {"to": "pay", "at": "refunds"}])"),
                       serviceFile("hook", "acme/pay", R"([{"to": "web", "at": "charge"}])")});
    struct Case {
        std::string name;
        std::string shopServiceUses;  // of the other map's service node for acme/shop; empty for none
        std::optional<std::string> repo;
        std::vector<std::string> links;  // the keys of the one-sided links, in report order
    };
    // A shop service with no uses records nothing, so both calls are one-sided; in the second case
    // only the element whose to is the string "charge" records a call, while 7 and the numeric to
    // are skipped; with no shop service, or no repo for the map under check, no link is checked.
    std::vector<Case> cases = {
        {"a service for us without uses", R"({"id": "shop", "kind": "service", "repo": "acme/shop"})", "\"acme/shop\"",
         {"uses[0].at", "uses[1].at"}},
        {"one call recorded on both sides", "[{\"to\": \"charge\"}, 7, {\"to\": 3}]", "\"acme/shop\"", {"uses[1].at"}},
        {"both calls recorded", R"([{"to": "charge"}, {"to": "refunds"}])", "\"acme/shop\"", {}},
        {"no service for us", "", "\"acme/shop\"", {}},
        {"the map under check names no repository", "[]", std::nullopt, {}},
    };
    for (const auto& one : cases) {
        auto nodes = payNodes();
        // A value starting with a brace is a whole node file, used to give a service with no uses
        // key at all.
        if (one.shopServiceUses.starts_with("{"))
            nodes.push_back({"shop.json", one.shopServiceUses});
        else if (!one.shopServiceUses.empty())
            nodes.push_back(serviceFile("shop", "acme/shop", one.shopServiceUses));
        auto result = MapCheck::stitch(shop(input.nodes, one.repo), {other("../pay", "acme/pay", nodes)}, "shop");
        std::vector<std::string> keys;
        // Findings arrive in web's uses order, matching the expected key lists.
        for (const auto& finding : result.info) {
            EXPECT_EQ(finding.code, "one-sided-link") << one.name;
            EXPECT_EQ(finding.file, "nodes/web.json") << one.name;
            keys.push_back(finding.key.value_or(""));
        }
        EXPECT_EQ(keys, one.links) << one.name;
        EXPECT_TRUE(result.drift.empty()) << one.name;
    }
    // payNodes("[]") adds a shop service with empty uses, so the charge call is one-sided; the
    // first finding is then compared in full.
    auto result = MapCheck::stitch(shop(input.nodes), {other("../pay", "acme/pay", payNodes("[]"))}, "shop");
    ASSERT_FALSE(result.info.empty());
    EXPECT_EQ(Json::compact(result.info[0].toJson()),
              R"({"code":"one-sided-link","file":"nodes/web.json","id":"charge","key":"uses[0].at","message":"acme/pay's map names this repo as a client but has no edge from it to \"charge\"; the same call should appear on both sides","node":"pay","repo":"acme/pay"})");
}

TEST(MapCheckStitch, TheFirstFileOfAServiceIdCounts) {
    // "a-pay.json" and "pay.json" both declare "pay"; the name that sorts first wins whatever the
    // order they are given in.
    MapCheck::File second = serviceFile("pay", "acme/gone", R"([{"to": "web", "at": "nope"}])");
    MapCheck::File first{"a-pay.json", R"({"id": "pay", "kind": "service", "repo": "acme/pay"})"};
    // a-pay.json is passed last yet wins, so pay is taken as acme/pay: acme/gone draws no
    // repo-not-loaded, and both edges at "nope" are tested against the pay map.
    auto result = MapCheck::stitch(shop({second, nodeFile("web", R"([{"to": "pay", "at": "nope"}])"), first}),
                                   {other("../pay", "acme/pay", payNodes())}, "shop");
    EXPECT_TRUE(result.info.empty());
    ASSERT_EQ(result.drift.size(), 2u);
    // Drift is ordered by file here, pay.json before web.json.
    EXPECT_EQ(result.drift[0].file, "nodes/pay.json");  // the holder's own file, its id still "pay"
    EXPECT_EQ(result.drift[1].file, "nodes/web.json");
    for (const auto& finding : result.drift) EXPECT_EQ(finding.repo, "acme/pay");
}

TEST(MapCheckStitch, MergeKeepsCoverageAndSortsEachList) {
    MapCheck::Result result;
    MapFinding dead;
    dead.code = "dead";
    dead.message = "\"x/**\" matches no file";
    dead.file = "nodes/web.json";
    result.drift = {dead};
    // merge must carry these over unchanged; the test checks only equality, not what the numbers
    // mean.
    result.coverage = MapCheck::Coverage{1, 2, 50};
    result.areas = MapCheck::Areas{3, 1};
    auto stitch = MapCheck::stitch(shop({serviceFile("pay", "acme/pay"), nodeFile("web", R"([{"to": "pay", "at": "nope"}])")}),
                                   {other("../pay", "acme/pay", payNodes())}, "shop");
    // The stitch adds one unknown-remote-node drift for web's at "nope", placed after the existing
    // dead finding.
    auto combined = MapCheck::merge(result, stitch);
    ASSERT_EQ(combined.drift.size(), 2u);
    EXPECT_EQ(combined.drift[0].code, "dead");
    EXPECT_EQ(combined.drift[1].code, "unknown-remote-node");
    EXPECT_EQ(combined.coverage, result.coverage);
    EXPECT_EQ(combined.areas, result.areas);
    // With findings in drift and none in errors, the combined result's exit code is 2.
    EXPECT_EQ(combined.exitCode(), 2);
}

}
