/*
 * Checks how LoadedMap turns a manifest text plus named node and flow texts into a manifest, nodes
 * and flows, with a problem recorded for each unusable file. Problems come out ordered by file
 * path. When two files share an id, the file named after that id wins. Nodes can be listed by id,
 * or by drawing order within a band or under a parent.
 */
#include "QuillmarshCore/Map/LoadedMap.h"

#include <gtest/gtest.h>

namespace {

using Kind = MapLoadProblem::Kind;

// Builds a complete node text. extra is appended after every field, so a key repeated in it
// replaces the earlier value, as the title from a shows.
std::string nodeJson(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","title":"T","kind":"module","band":"core","parent":null,"order":1,)"
           R"("summary":"","description":"","paths":[],"uses":[],"risks":[])" + extra + "}";
}

// Parses the node and rewrites order, band and parent as typed values, so order becomes a number
// and an absent parent becomes JSON null.
std::string nodeText(const std::string& id, double order, const std::optional<std::string>& parent, const std::string& band = "core") {
    auto value = std::get<MapJSON>(MapJSON::parse(nodeJson(id)));
    value.set("order", MapJSON(order));
    value.set("band", MapJSON(band));
    value.set("parent", parent ? MapJSON(*parent) : MapJSON());
    return value.compact();
}

const std::string manifestJson = R"({"version":1,"title":"Shop","bands":[],"ignore":[]})";

std::vector<std::string> ids(const std::vector<MapNode>& nodes) {
    std::vector<std::string> ids;
    for (const auto& node : nodes) ids.push_back(node.id);
    return ids;
}

TEST(LoadedMap, ReportsAMissingOrBrokenManifest) {
    LoadedMap empty(MapCheck::Input{});
    // A default input has no manifest text at all, which differs from the empty text below,
    // reported as invalid JSON at byte 0. Without a manifest the title falls back to map and there
    // are no bands.
    EXPECT_EQ(empty.problems, (std::vector<MapLoadProblem>{{Kind::missingManifest, "map.json", "no .pennoak/map/map.json"}}));
    EXPECT_TRUE(empty.nodes.empty());
    EXPECT_EQ(empty.title(), "map");
    EXPECT_TRUE(empty.bands().empty());

    LoadedMap blank(MapCheck::Input{{}, "", {}, {}});
    EXPECT_EQ(blank.problems, (std::vector<MapLoadProblem>{{Kind::invalidJSON, "map.json", "invalid JSON: unexpected end of input at byte 0"}}));
    EXPECT_FALSE(blank.manifest);

    LoadedMap good(MapCheck::Input{{}, manifestJson, {}, {}});
    EXPECT_TRUE(good.problems.empty());
    EXPECT_EQ(good.title(), "Shop");
    EXPECT_EQ(good.repo(), std::nullopt);
}

TEST(LoadedMap, ReportsEachUnusableFile) {
    auto flow = R"({"id":"z","title":"Z","actor":"a","steps":[{"from":null,"to":"a","label":""},{"from":"a","to":"b","label":""},{"from":"b","label":""}]})";
    // The broken manifest does not stop the node and flow files from being checked. A step may
    // start from null, but the third step lacks to. a.json holds an array, so the path before the
    // colon is empty, and b.json gives order as a string. Because its only flow is rejected, flows
    // stays empty.
    LoadedMap map(MapCheck::Input{{}, "{", {{"a.json", "[]"}, {"b.json", nodeJson("b", R"(,"order":"1")")}}, {{"z.json", flow}}});
    EXPECT_EQ(map.problems, (std::vector<MapLoadProblem>{
                                {Kind::invalidShape, "flows/z.json", "missing \"steps[2].to\""},
                                {Kind::invalidJSON, "map.json", "invalid JSON: expected a property name at byte 1"},
                                {Kind::invalidShape, "nodes/a.json", ": wrong type"},
                                {Kind::invalidShape, "nodes/b.json", "order: wrong type"},
                            }));
    EXPECT_TRUE(map.flows.empty());
}

TEST(LoadedMap, TheFileNamedAfterAnIdWins) {
    // a.json matches its id, so it keeps the node. 0.json is reported both as mismatched and as a
    // duplicate.
    LoadedMap named(MapCheck::Input{{}, manifestJson, {{"a.json", nodeJson("a", R"(,"title":"from a")")}, {"0.json", nodeJson("a")}}, {}});
    EXPECT_EQ(named.problems, (std::vector<MapLoadProblem>{
                                  {Kind::idMismatch, "nodes/0.json", "id \"a\" does not match the file name \"0.json\""},
                                  {Kind::duplicateID, "nodes/0.json", "id \"a\" is already used by nodes/a.json"},
                              }));
    EXPECT_EQ(named.nodes.at("a").title, "from a");

    // With no a.json, x.json wins over y.json, and each file's mismatch is listed before its
    // duplicate. A file named api, without .json, still loads its node.
    LoadedMap unnamed(MapCheck::Input{{}, manifestJson, {{"y.json", nodeJson("a")}, {"x.json", nodeJson("a", R"(,"title":"from x")")}, {"api", nodeJson("api")}}, {}});
    EXPECT_EQ(unnamed.problems, (std::vector<MapLoadProblem>{
                                    {Kind::idMismatch, "nodes/x.json", "id \"a\" does not match the file name \"x.json\""},
                                    {Kind::idMismatch, "nodes/y.json", "id \"a\" does not match the file name \"y.json\""},
                                    {Kind::duplicateID, "nodes/y.json", "id \"a\" is already used by nodes/x.json"},
                                }));
    EXPECT_EQ(unnamed.nodes.at("a").title, "from x");
    EXPECT_TRUE(unnamed.nodes.contains("api"));
}

TEST(LoadedMap, SortsNodesByIdAndByDrawingOrder) {
    LoadedMap map(MapCheck::Input{{}, manifestJson,
                                  {{"b.json", nodeText("b", 1, std::nullopt)},
                                   {"B.json", nodeText("B", 3, std::nullopt)},
                                   {"a.json", nodeText("a", 3, std::nullopt)},
                                   {"x.json", nodeText("x", 0, "x")},
                                   {"c.json", nodeText("c", 2, "x")},
                                   {"d.json", nodeText("d", 1, "x")},
                                   {"e.json", nodeText("e", 0, "missing")},
                                   {"f.json", nodeText("f", 0, std::nullopt, "edge")}},
                                  {}});
    // Ids compare bytewise, so B sorts before a.
    EXPECT_EQ(ids(map.sortedNodes()), (std::vector<std::string>{"B", "a", "b", "c", "d", "e", "f", "x"}));
    // Top-level nodes have no parent and band core, and are ordered by order, then by id: b at 1,
    // then B and a at 3. e names an absent parent and x names itself, so neither is top-level. f
    // is in another band.
    EXPECT_EQ(ids(map.topLevel("core")), (std::vector<std::string>{"b", "B", "a"}));
    // Children are listed by order, d at 1 before c at 2, and x is not listed as its own child.
    EXPECT_EQ(ids(map.children("x")), (std::vector<std::string>{"d", "c"}));
}

}
