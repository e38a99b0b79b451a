#pragma once
// One repository's map of any size, as the layout benchmarks grow it: nodes in five bands and eight
// features, one in ten the child of the node before it. A tidy map's nodes use their near
// neighbours in drawing order; a tangled one's also use two nodes anywhere in the map. With hubs,
// one node in a hundred is used by every third node, from every feature, so the areas view marks it
// shared and gives its users a chip.
#include "BenchTiming.h"
#include "QuillmarshCore/Map/MapSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ScaledMaps {

enum class Shape { tidy, tangled };

inline LoadedMap make(int count, Shape shape, bool hubs) {
    MapManifest manifest{1, "Scaled", "acme/scaled", {}, std::vector<MapFeature>{}, {}};
    for (const char* band : {"ui", "api", "domain", "data", "infra"}) manifest.bands.push_back({band, band});
    for (int f = 0; f < 8; ++f) manifest.features->push_back({"f" + std::to_string(f), "Feature " + std::to_string(f)});
    int hubCount = std::max(1, count / 100);
    auto id = [](int i) { return "n" + std::to_string(i); };
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::map<std::string, MapNode> nodes;
    for (int i = 0; i < count; ++i) {
        MapNode node;
        node.id = id(i);
        node.title = "Node number " + std::to_string(i);
        node.band = manifest.bands[std::size_t(i % 5)].id;
        node.feature = "f" + std::to_string(i % 8);
        node.order = i;
        node.summary = "Does the work of node " + std::to_string(i) + " and hands it on to the next ones.";
        if (i % 10 == 9) node.parent = id(i - 1);
        auto use = [&](int to) {
            if (to != i && to < count) node.uses.push_back({id(to), MapEdgeHow::calls, std::nullopt, false, std::nullopt});
        };
        for (int d : {1, 2, 7}) use(i + d);
        if (shape == Shape::tangled)
            for (int k = 0; k < 2; ++k) use(int(next() % std::uint32_t(count)));
        if (hubs && i % 3 == 0) use(100 * ((i / 3) % hubCount));
        nodes.emplace(node.id, node);
    }
    return LoadedMap(manifest, nodes, {}, {});
}

// The sizes to run: those given on the command line, else 1,000, 4,000, 10,000 and 40,000.
inline std::vector<int> sizes(int argc, char** argv) {
    std::vector<int> chosen;
    for (int i = 1; i < argc; ++i) chosen.push_back(std::atoi(argv[i]));
    if (chosen.empty()) chosen = {1000, 4000, 10000, 40000};
    return chosen;
}

// Best of three runs up to 10,000 items, else one.
template <class Body>
double timed(int items, Body body) {
    return bestMilliseconds(items <= 10000 ? 3 : 1, body);
}

inline void row(const char* what, int items, double ms, const std::string& extra = "") {
    std::printf("| %s | %d | %.1f ms | %.2f µs | %s |\n", what, items, ms, ms * 1000 / items, extra.c_str());
    std::fflush(stdout);
}

}  // namespace ScaledMaps
