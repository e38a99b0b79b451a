// How long the areas view of a 300-node system of three maps takes to lay out, with its lines
// routed and bundled, and how long the layers view of its largest map takes; then the areas view of
// one map at growing sizes (arguments: the node counts), whose time per node should stay flat.
#include "BenchTiming.h"
#include "ScaledMaps.h"
#include "QuillmarshCore/Map/MapAreasLayout.h"
#include "QuillmarshCore/Map/MapLayersLayout.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Nodes spread over six features and three bands, each using the next two and one of another
// feature; the first map also reaches both others through stand-in service nodes.
LoadedMap mapOf(int index, int count, const std::string& repo) {
    MapManifest manifest{1, "Map " + std::to_string(index), repo, {{"ui", "UI"}, {"api", "API"}, {"data", "Data"}}, std::vector<MapFeature>{}, {}};
    for (int f = 0; f < 6; ++f) manifest.features->push_back({"f" + std::to_string(f), "Feature " + std::to_string(f)});
    std::map<std::string, MapNode> nodes;
    for (int i = 0; i < count; ++i) {
        MapNode node;
        node.id = "n" + std::to_string(i);
        node.title = "Node number " + std::to_string(i) + " of map " + std::to_string(index);
        node.band = i % 3 == 0 ? "ui" : i % 3 == 1 ? "api" : "data";
        node.feature = "f" + std::to_string(i % 6);
        node.order = i;
        node.summary = "Does the work of node " + std::to_string(i) + " and hands it on to the next ones.";
        for (int d : {1, 2, 7})
            if (i + d < count) node.uses.push_back({"n" + std::to_string(i + d), MapEdgeHow::calls, std::nullopt, false, std::nullopt});
        if (i % 10 == 0 && i > 0) node.parent = "n" + std::to_string(i - 1);
        nodes.emplace(node.id, node);
    }
    if (index == 0)
        for (int other : {1, 2}) {
            MapNode service;
            service.id = "svc" + std::to_string(other);
            service.title = "Service " + std::to_string(other);
            service.kind = MapNodeKind::service;
            service.rawKind = "service";
            service.band = "api";
            service.repo = "acme/map" + std::to_string(other);
            nodes.emplace(service.id, service);
            for (int i = 0; i < 20; ++i)
                nodes.at("n" + std::to_string(i * 5)).uses.push_back({service.id, MapEdgeHow::calls, "n" + std::to_string(i), false, std::nullopt});
        }
    return LoadedMap(manifest, nodes, {}, {});
}

}  // namespace

int main(int argc, char** argv) {
    MapSystem system(std::vector<LoadedMap>{mapOf(0, 150, "acme/map0"), mapOf(1, 90, "acme/map1"), mapOf(2, 60, "acme/map2")});
    auto measure = MapText::fixedWidth(0.6);
    std::size_t cards = 0, lines = 0, bundles = 0;
    double areasMs = bestMilliseconds(5, [&] {
        auto layout = MapAreasLayout::system(system, measure);
        cards = layout.cards.size(), lines = layout.edges.size(), bundles = layout.bundles.size();
    });
    std::printf("areas layout of %zu cards, %zu lines, %zu bundles: %.1f ms\n", cards, lines, bundles, areasMs);
    std::size_t layered = 0;
    double layersMs = bestMilliseconds(5, [&] { layered = MapLayersLayout(system, 0, {"n9", "n19"}, measure).edges.size(); });
    std::printf("layers layout of map 0 with %zu lines: %.1f ms\n", layered, layersMs);

    std::printf("\n| Map (tidy, with hubs) | Nodes | Areas layout | Per node | Cards, lines, bundles |\n|---|---|---|---|---|\n");
    for (int count : ScaledMaps::sizes(argc, argv)) {
        MapSystem scaled(ScaledMaps::make(count, ScaledMaps::Shape::tidy, true));
        double ms = ScaledMaps::timed(count, [&] {
            auto layout = MapAreasLayout::system(scaled, measure);
            cards = layout.cards.size(), lines = layout.edges.size(), bundles = layout.bundles.size();
        });
        ScaledMaps::row("areas", count, ms, std::to_string(cards) + ", " + std::to_string(lines) + ", " + std::to_string(bundles));
    }
}
