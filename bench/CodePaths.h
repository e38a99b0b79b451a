#pragma once
// The generated path list that quick open's and the folder tree's benchmarks share: folders one to
// five deep over a small vocabulary, so that queries match many paths in many ways.
#include <random>
#include <string>
#include <vector>

inline std::vector<std::string> generatedPaths(std::size_t count) {
    const char* words[] = {"src", "lib", "core", "view", "model", "util", "test", "app", "net", "store",
                           "tab", "code", "search", "index", "parser", "render", "session", "config"};
    const char* extensions[] = {".c", ".h", ".ts", ".swift", ".md", ".json", ".rs", ".py"};
    std::mt19937 random(7);
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        std::string path;
        auto depth = 1 + random() % 5;
        for (std::size_t level = 0; level < depth; ++level) path += std::string(words[random() % 18]) + "/";
        path += std::string(words[random() % 18]) + (random() % 2 ? "View" : "_impl") + std::to_string(at % 97) +
                extensions[random() % 8];
        paths.push_back(std::move(path));
    }
    return paths;
}
