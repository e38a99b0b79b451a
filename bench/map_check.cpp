// The whole map check of a large repository: 300 nodes with two patterns each, in 30 top folders
// (30 of the 600 patterns start with "**"),
// over 100,000 paths. The check tries each path only against the patterns whose literal first
// segment is its own (plus the wildcard ones); beside it, the matching alone done the naive way,
// every path against every pattern, shows what that index saves. Then the check of a repository
// whose code all sits under src/, at growing sizes (arguments: the node counts), with 20 paths per
// node: its time per node should stay flat.
#include "BenchTiming.h"
#include "ScaledMaps.h"
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapGlob.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// `count` nodes in 20 feature folders under src/, each claiming its own folder and its own entry
// file; one node in ten also claims a folder that is not there. Per node 18 files in its folder,
// its entry file and one file nobody claims. One node in ten is the child of the one before and
// also claims its folder, which is no multiple claim; ten nodes claim every snapshot anywhere.
MapCheck::Input underSource(int count) {
    MapCheck::Input input;
    input.manifest = R"({"version": 1, "title": "Src", "ignore": ["vendor/**"], "bands": [{"id": "core", "title": "Core"}]})";
    for (int n = 0; n < count; ++n) {
        auto id = "m" + std::to_string(n);
        auto folder = "src/f" + std::to_string(n % 20) + "/" + id;
        std::string paths = "\"" + folder + "/**\", \"" + folder + ".ts\"";
        if (n % 10 == 0) paths += ", \"" + folder + "/gone/\"";
        if (n < 10) paths += ", \"**/*.snap\"";
        std::string parent = "null";
        if (n % 10 == 9) {
            parent = "\"m" + std::to_string(n - 1) + "\"";
            paths += ", \"src/f" + std::to_string((n - 1) % 20) + "/m" + std::to_string(n - 1) + "/**\"";
        }
        input.nodes.push_back({id + ".json", R"({"id": ")" + id + R"(", "title": "T", "kind": "module", "band": "core",
            "parent": )" + parent + R"(, "order": 1, "summary": "S", "description": "", "paths": [)" + paths +
            R"(], "uses": [{"to": "m)" + std::to_string((n + 1) % count) + R"(", "how": "calls"}], "risks": []})"});
        for (int k = 0; k < 18; ++k)
            input.files.push_back(folder + "/part" + std::to_string(k % 3) + "/file" + std::to_string(k) + (k == 17 ? ".snap" : ".ts"));
        input.files.push_back(folder + ".ts");
        input.files.push_back(folder + ".md");
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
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

    std::printf("\n| Repository | Nodes | Check | Per node | Coverage, drift, info |\n|---|---|---|---|---|\n");
    for (int count : ScaledMaps::sizes(argc, argv)) {
        auto scaled = underSource(count);
        double ms = ScaledMaps::timed(count, [&] { result = MapCheck::run(scaled); });
        char extra[96];
        std::snprintf(extra, sizeof extra, "%.1f%%, %zu, %zu", result.coverage ? result.coverage->percent : 0.0,
                      result.drift.size(), result.info.size());
        ScaledMaps::row("all under src/", count, ms, extra);
    }
}
