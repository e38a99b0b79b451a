// The folders of each library form one order: no folder reaches back to itself through the
// includes of its headers and sources. A folder that did could not be read before the others.
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// For each folder of `layer` (its first level below `root/layer`), the folders of the same layer its
// files include, each with the first include line that shows it ("Runs/Review.h includes ...").
using FolderGraph = std::map<std::string, std::map<std::string, std::string>>;

std::optional<std::string> folderOf(const std::string& path, const std::string& layer) {
    if (!path.starts_with(layer + "/")) return std::nullopt;
    auto rest = path.substr(layer.size() + 1);
    auto slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;  // a layer-wide header at the top
    return rest.substr(0, slash);
}

FolderGraph includes(const fs::path& root, const std::string& layer) {
    FolderGraph graph;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        auto path = fs::relative(entry.path(), root).generic_string();
        auto from = folderOf(path, layer);
        if (!from) continue;
        graph[*from];
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            auto start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] != '#') continue;
            auto open = line.find("include \"", start);
            if (open == std::string::npos) continue;
            open += 9;
            auto close = line.find('"', open);
            if (close == std::string::npos) continue;
            auto to = folderOf(line.substr(open, close - open), layer);
            if (to && *to != *from) graph[*from].try_emplace(*to, path + " includes " + line.substr(open, close - open));
        }
    }
    return graph;
}

// One cycle between folders, each step with the include that makes it; none when the folders
// form one order.
std::optional<std::vector<std::string>> cycle(const FolderGraph& graph) {
    enum class Mark { open, done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::optional<std::vector<std::string>> found;
    auto visit = [&](auto& self, const std::string& folder) -> void {
        marks[folder] = Mark::open;
        path.push_back(folder);
        if (auto edges = graph.find(folder); edges != graph.end())
            for (const auto& [to, why] : edges->second) {
                if (found) return;
                auto mark = marks.find(to);
                if (mark == marks.end()) {
                    self(self, to);
                } else if (mark->second == Mark::open) {
                    std::vector<std::string> steps;
                    auto start = std::find(path.begin(), path.end(), to);
                    for (auto it = start; it != path.end(); ++it) {
                        auto next = std::next(it) == path.end() ? to : *std::next(it);
                        steps.push_back(*it + " -> " + next + " (" + graph.at(*it).at(next) + ")");
                    }
                    found = steps;
                    return;
                }
            }
        path.pop_back();
        marks[folder] = Mark::done;
    };
    for (const auto& [folder, edges] : graph)
        if (!found && !marks.contains(folder)) visit(visit, folder);
    return found;
}

std::string described(const std::vector<std::string>& steps) {
    std::string text;
    for (const auto& step : steps) text += "\n  " + step;
    return text;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

TEST(FolderOrder, NoFolderOfALibraryReachesBackToItself) {
    for (std::string layer : {"PennoakCore", "QuillmarshCore"}) {
        auto graph = includes(QM_SOURCE_DIR, layer);
        ASSERT_GT(graph.size(), 5u) << layer;
        auto found = cycle(graph);
        EXPECT_FALSE(found) << layer << " folders include each other:" << described(*found);
    }
}

TEST(FolderOrder, ACycleThroughAnyFileIsFound) {
    TestSupport::TempDir root;
    // Low does not include High; High includes Low; Middle sits between them.
    write(root.path() / "Lib/Low/A.h", "#pragma once\n#include <vector>\n#include \"Platform/Json.h\"\n");
    write(root.path() / "Lib/Middle/B.h", "#include \"Lib/Low/A.h\"\n");
    write(root.path() / "Lib/High/C.cpp", "  #  include \"Lib/Middle/B.h\"\n#include \"Lib/Top.h\"\n");
    write(root.path() / "Lib/Top.h", "#include \"Lib/High/C.h\"\n");
    EXPECT_EQ(cycle(includes(root.path(), "Lib")), std::nullopt);

    // A source file (not only a header) closing the loop through a folder in between.
    write(root.path() / "Lib/Low/A.cpp", "#include \"Lib/Low/A.h\"\n#include \"Lib/High/C.h\"\n");
    auto found = cycle(includes(root.path(), "Lib"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3u) << described(*found);
    EXPECT_NE(described(*found).find("Lib/Low/A.cpp includes Lib/High/C.h"), std::string::npos) << described(*found);

    // A commented-out include is no include.
    write(root.path() / "Lib/Low/A.cpp", "#include \"Lib/Low/A.h\"\n// #include \"Lib/High/C.h\"\n");
    EXPECT_EQ(cycle(includes(root.path(), "Lib")), std::nullopt);
}
