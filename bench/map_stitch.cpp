// The check of one map against twenty loaded maps of 300 nodes each. The map under check has a
// service node per other repository and 300 nodes whose edges each call into one of them, so every
// edge is tested against a remote map; the indexes keep the check linear in the number of edges.
#include "BenchTiming.h"
#include "QuillmarshCore/Map/MapCheck.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string repoName(int n) { return "acme/repo-" + std::to_string(n); }

}

int main() {
    constexpr int maps = 20, nodesPerMap = 300;
    std::vector<MapCheck::OtherMap> others;
    for (int m = 0; m < maps; ++m) {
        MapCheck::OtherMap other{"../repo-" + std::to_string(m), R"({"title": "R", "repo": ")" + repoName(m) + "\"}", {}};
        std::string fromUs = "[";
        for (int n = 0; n < nodesPerMap; ++n) {
            auto id = "node-" + std::to_string(n);
            other.nodes.push_back({id + ".json", R"({"id": ")" + id + R"(", "kind": "module", "uses": []})"});
            if (n % 2 == 0) fromUs += std::string(n ? "," : "") + R"({"to": ")" + id + "\"}";
        }
        other.nodes.push_back({"shop.json", R"({"id": "shop", "kind": "service", "repo": "acme/shop", "uses": )" + fromUs + "]}"});
        others.push_back(std::move(other));
    }

    MapCheck::Input input;
    input.manifest = R"({"title": "Shop", "repo": "acme/shop"})";
    for (int m = 0; m < maps; ++m)
        input.nodes.push_back({"svc-" + std::to_string(m) + ".json", R"({"id": "svc-)" + std::to_string(m) +
                                                                         R"(", "kind": "service", "repo": ")" + repoName(m) + "\"}"});
    int edges = 0;
    for (int n = 0; n < nodesPerMap; ++n) {
        std::string uses = "[";
        for (int e = 0; e < 10; ++e, ++edges)
            uses += std::string(e ? "," : "") + R"({"to": "svc-)" + std::to_string((n + e) % maps) + R"(", "at": "node-)" +
                    std::to_string((n * 7 + e) % (nodesPerMap + 10)) + "\"}";
        input.nodes.push_back({"own-" + std::to_string(n) + ".json",
                               R"({"id": "own-)" + std::to_string(n) + R"(", "kind": "module", "uses": )" + uses + "]}"});
    }

    MapCheck::StitchResult result;
    double ms = bestMilliseconds(3, [&] { result = MapCheck::stitch(input, others, "."); });
    std::printf("stitch of %d edges against %d maps of %d nodes: %.1f ms (%zu drift, %zu info)\n", edges, maps,
                nodesPerMap, ms, result.drift.size(), result.info.size());
}
