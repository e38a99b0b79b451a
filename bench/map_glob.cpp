// How long the map's globs take on their hardest shapes: 30 "**" segments against a path of 60
// segments (which a naive backtracking matcher would never finish), and a "**" pattern against the
// files of a large repository.
#include "BenchTiming.h"
#include "QuillmarshCore/Map/MapGlob.h"

#include <cstdio>
#include <string>
#include <vector>

int main() {
    std::string pattern, path;
    // "**/b/" thirty times and "x": the quick rejections pass on a path of "a"s ending in "x", and
    // only the search can tell that no "b" is there.
    for (int i = 0; i < 30; ++i) pattern += "**/b/";
    pattern += "x";
    for (int i = 0; i < 59; ++i) path += "a/";
    path += "x";
    MapGlob::Compiled stars(pattern);
    MapGlob::Compiled::Path deep(path);
    bool matched = false;
    double starsMs = bestMilliseconds(20, [&] { matched = stars.matches(deep); });
    std::printf("30 ** segments against 60 segments: %.3f ms (%s)\n", starsMs, matched ? "match" : "no match");

    std::vector<MapGlob::Compiled::Path> files;
    for (int i = 0; i < 50'000; ++i)
        files.emplace_back("src/module" + std::to_string(i % 100) + "/part" + std::to_string(i) + "/file.json");
    MapGlob::Compiled json("src/**/*.json");
    int count = 0;
    double filesMs = bestMilliseconds(5, [&] {
        count = 0;
        for (const auto& file : files) count += json.matches(file);
    });
    std::printf("src/**/*.json against 50,000 paths: %.2f ms (%d matches)\n", filesMs, count);
}
