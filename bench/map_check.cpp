// The whole map check of a large repository: 300 nodes with two patterns each, in 30 top folders
// (30 of the 600 patterns start with "**"),
// over 100,000 paths. The check tries each path only against the patterns whose literal first
// segment is its own (plus the wildcard ones); beside it, the matching alone done the naive way,
// every path against every pattern, shows what that index saves.
#include "BenchTiming.h"
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapGlob.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
    MapCheck::Input input;
    input.manifest = R"({"version": 1, "title": "Big", "ignore": ["vendor/**"], "bands": [
        {"id": "edge", "title": "Edge"}, {"id": "core", "title": "Core"}, {"id": "data", "title": "Data"}]})";
    std::vector<std::string> patterns;
    for (int n = 0; n < 300; ++n) {
        auto id = "node-" + std::to_string(n);
        auto folder = "top" + std::to_string(n % 30) + "/part" + std::to_string(n / 30);
        auto parent = n >= 30 ? "\"node-" + std::to_string(n % 30) + "\"" : std::string("null");
        patterns.push_back(folder + "/**");
        // Most patterns start with a literal folder; one node in ten also claims a name anywhere.
        patterns.push_back(n % 10 == 0 ? "**/" + id + ".md" : "docs/" + id + ".md");
        input.nodes.push_back({id + ".json", R"({"id": ")" + id + R"(", "title": "T", "kind": "module", "band": "core",
            "parent": )" + parent + R"(, "order": 1, "summary": "S", "description": "", "paths": [")" + patterns[patterns.size() - 2] +
            R"(", ")" + patterns.back() + R"("], "uses": [{"to": "node-)" + std::to_string((n + 1) % 300) +
            R"(", "how": "calls"}], "risks": []})"});
    }
    for (int n = 0; n < 100000; ++n)
        input.files.push_back("top" + std::to_string(n % 30) + "/part" + std::to_string(n % 11) + "/src/file" +
                              std::to_string(n) + ".c");

    MapCheck::Result result;
    double indexedMs = bestMilliseconds(3, [&] { result = MapCheck::run(input); });
    std::printf("check of 300 nodes over 100,000 paths (indexed): %.1f ms (coverage %.1f%%, %zu drift)\n", indexedMs,
                result.coverage ? result.coverage->percent : 0.0, result.drift.size());

    std::vector<MapGlob::Compiled> compiled(patterns.begin(), patterns.end());
    long matches = 0;
    double naiveMs = bestMilliseconds(3, [&] {
        matches = 0;
        for (const auto& file : input.files) {
            MapGlob::Compiled::Path path(file);
            for (const auto& pattern : compiled) matches += pattern.matches(path);
        }
    });
    std::printf("the same paths against every pattern (no index, matching only): %.1f ms (%ld matches)\n", naiveMs,
                matches);
}
