#pragma once
// Maps made in code for the map tests, and written to folders on disk to be read back by the loader.
#include "QuillmarshCore/Map/LoadedMap.h"
#include "QuillmarshCore/Map/MapGeometry.h"
#include "QuillmarshCore/Map/MapLoader.h"
#include "QuillmarshCore/Map/MapSystem.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ostream>

inline void PrintTo(const MapNodeKey& key, std::ostream* out) { *out << key.description(); }

namespace MapFixtures {

// Text measured at 0.6 of the font size per character.
inline const MapMeasure measure = MapText::fixedWidth(0.6);

inline MapNodeKey key(int map, const std::string& id) { return {map, id}; }

inline MapNode node(const std::string& id, std::vector<MapEdge> uses = {}) {
    MapNode node;
    node.id = id;
    node.title = id;
    node.rawKind = "module";
    node.band = "core";
    node.uses = std::move(uses);
    return node;
}

inline MapEdge use(const std::string& to, std::optional<std::string> at = std::nullopt, MapEdgeHow how = MapEdgeHow::calls) {
    return {to, how, std::move(at), false, std::nullopt};
}

// A service node standing for the repository `repo`.
inline MapNode service(const std::string& id, const std::string& repo, std::vector<MapEdge> uses = {}) {
    auto stand = node(id, std::move(uses));
    stand.kind = MapNodeKind::service;
    stand.rawKind = "service";
    stand.repo = repo;
    return stand;
}

inline MapManifest manifest(const std::string& title, std::optional<std::string> repo = std::nullopt,
                            std::optional<std::vector<MapFeature>> features = std::nullopt) {
    return {1, title, std::move(repo), {{"core", "Core"}}, std::move(features), {}};
}

inline LoadedMap mapOf(std::optional<MapManifest> manifest, const std::vector<MapNode>& nodes) {
    std::map<std::string, MapNode> byID;
    for (const auto& node : nodes) byID.emplace(node.id, node);
    return LoadedMap(std::move(manifest), std::move(byID), {}, {});
}

// Writes the map's files into a folder and reads them back with the loader, so what a test builds
// in code passes through the files' JSON as an agent would write it.
inline LoadedMap throughFiles(const TestSupport::TempDir& dir, const std::string& name, const LoadedMap& map) {
    auto folder = dir.path() / name;
    if (map.manifest) TestSupport::writeFile(folder / "map.json", map.manifest->toMapJSON().pretty());
    for (const auto& [id, node] : map.nodes) TestSupport::writeFile(folder / "nodes" / (id + ".json"), node.toMapJSON().pretty());
    for (const auto& [id, flow] : map.flows) TestSupport::writeFile(folder / "flows" / (id + ".json"), flow.toMapJSON().pretty());
    auto loaded = MapLoader::load(folder);
    EXPECT_EQ(loaded, map) << name;
    return loaded;
}

}
