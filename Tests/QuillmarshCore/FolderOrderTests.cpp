// The folders of each library form one order: no folder reaches back to itself through the
// includes of its headers and sources, and each includes only the folders ARCHITECTURE.md's folder
// table allows it, of its own layer or of the layers below. A folder that broke either could not be
// read knowing only the ones before it.
#include "Platform/Text.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the bottom up: each includes only the layers before it.
const std::vector<std::string> layers = {"Platform", "PennoakCore", "QuillmarshCore", "QuillmarshHost"};

// The libraries whose folders form one order, each folder's includes named in ARCHITECTURE.md's table.
const std::vector<std::string> libraries = {"PennoakCore", "QuillmarshCore"};

// One include of a file of `layer`: the file and line, and the header as the compiler finds it,
// relative to the root ("PennoakCore/Client/PennoakClient.h"; "<vector>" stays as written).
struct Include {
    std::string file;
    std::size_t line = 0;
    std::string header;
};

// The header an include directive names, or none for any other line. A quoted name is looked up
// beside the including file first, as the compiler does, so "../Map/Map.h" counts as the folder
// it reaches.
std::optional<std::string> includedHeader(const std::string& line, const fs::path& root, const fs::path& file) {
    auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return std::nullopt;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return std::nullopt;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<')) return std::nullopt;
    auto close = line.find(line[at] == '"' ? '"' : '>', at + 1);
    if (close == std::string::npos) return std::nullopt;
    auto name = line.substr(at + 1, close - at - 1);
    if (line[at] == '"') {
        auto beside = (file.parent_path() / name).lexically_normal();
        if (fs::exists(beside)) return beside.lexically_relative(root).generic_string();
    }
    return fs::path(name).lexically_normal().generic_string();
}

std::vector<Include> includesOf(const fs::path& root, const std::string& layer) {
    std::vector<Include> found;
    if (!fs::is_directory(root / layer)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        auto path = fs::relative(entry.path(), root).generic_string();
        std::ifstream file(entry.path());
        std::size_t number = 0;
        for (std::string line; std::getline(file, line);) {
            ++number;
            if (auto header = includedHeader(line, root, entry.path())) found.push_back({path, number, *header});
        }
    }
    return found;
}

std::optional<std::string> folderOf(const std::string& path, const std::string& layer) {
    if (!path.starts_with(layer + "/")) return std::nullopt;
    auto rest = path.substr(layer.size() + 1);
    auto slash = rest.find('/');
    if (slash == std::string::npos) return std::nullopt;  // a layer-wide header at the top
    return rest.substr(0, slash);
}

std::optional<std::string> layerOf(const std::string& path) {
    for (const auto& layer : layers)
        if (path.starts_with(layer + "/")) return layer;
    return std::nullopt;
}

std::size_t rank(const std::string& layer) { return std::find(layers.begin(), layers.end(), layer) - layers.begin(); }

// For each folder of `layer` (its first level below `root/layer`), the folders of the same layer its
// files include, each with the first include line that shows it ("Runs/Review.h includes ...").
using FolderGraph = std::map<std::string, std::map<std::string, std::string>>;

FolderGraph includes(const fs::path& root, const std::string& layer) {
    FolderGraph graph;
    for (const auto& include : includesOf(root, layer)) {
        auto from = folderOf(include.file, layer);
        if (!from) continue;
        graph[*from];
        auto to = folderOf(include.header, layer);
        if (to && *to != *from) graph[*from].try_emplace(*to, include.file + " includes " + include.header);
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

// One row of ARCHITECTURE.md's folder table: a folder of a library ("QuillmarshCore/Map") and the
// folders of its layer that its "May include" column names.
struct FolderRow {
    std::string layer;
    std::string folder;
    std::vector<std::string> mayInclude;
};

// The rows of the table under the header "| Folder | May include | Holds |", in their order, and the
// sentences for rows that do not read.
struct FolderTable {
    std::vector<FolderRow> rows;
    std::vector<std::string> faults;

    const FolderRow* row(const std::string& layer, const std::string& folder) const {
        auto found = std::find_if(rows.begin(), rows.end(),
                                  [&](const FolderRow& row) { return row.layer == layer && row.folder == folder; });
        return found == rows.end() ? nullptr : &*found;
    }
};

std::vector<std::string> backticked(std::string_view text) {
    std::vector<std::string> names;
    for (auto open = text.find('`'); open != std::string_view::npos; open = text.find('`', open + 1)) {
        auto close = text.find('`', open + 1);
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(open + 1, close - open - 1));
        open = close;
    }
    return names;
}

FolderTable folderTable(std::istream& architecture) {
    FolderTable table;
    bool inTable = false;
    for (std::string line; std::getline(architecture, line);) {
        if (line.starts_with("| Folder | May include |")) {
            inTable = true;
            continue;
        }
        if (!inTable || line.starts_with("|---")) continue;
        if (!line.starts_with("|")) break;
        auto cells = line.substr(1);
        auto bar = cells.find('|');
        auto next = bar == std::string::npos ? std::string::npos : cells.find('|', bar + 1);
        auto named = bar == std::string::npos ? std::vector<std::string>{} : backticked(cells.substr(0, bar));
        auto path = named.empty() ? std::string() : named.front();  // "QuillmarshCore/Map/"
        auto layer = layerOf(path);
        auto folder = layer ? folderOf(path, *layer) : std::nullopt;
        if (next == std::string::npos || !folder || path != *layer + "/" + *folder + "/" ||
            std::find(libraries.begin(), libraries.end(), *layer) == libraries.end()) {
            table.faults.push_back("the folder table's row \"" + line.substr(0, 60) +
                                   "\" names no folder of a library");
            continue;
        }
        auto mayInclude = Text::trimmed(cells.substr(bar + 1, next - bar - 1));
        auto names = backticked(mayInclude);
        if (names.empty() && mayInclude != "nothing of its layer")
            table.faults.push_back(path + " may include \"" + mayInclude +
                                   "\": neither folders in backticks nor \"nothing of its layer\"");
        table.rows.push_back({*layer, *folder, names});
    }
    return table;
}

std::string allowed(const FolderRow& row) {
    if (row.mayInclude.empty()) return "nothing of its layer";
    std::string names;
    for (const auto& name : row.mayInclude) names += (names.empty() ? "" : ", ") + name;
    return "only " + names;
}

// Every break of the table and the layers under `root`, one sentence each: a folder's include the
// table does not allow, an include of a higher layer, a folder without a row, and a row that names
// a folder not listed before it (so the table is one order from the bottom up).
std::vector<std::string> breaches(const fs::path& root, const FolderTable& table) {
    auto found = table.faults;
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        const auto& row = table.rows[index];
        for (const auto& name : row.mayInclude) {
            auto earlier = std::any_of(table.rows.begin(), table.rows.begin() + index, [&](const FolderRow& other) {
                return other.layer == row.layer && other.folder == name;
            });
            if (!earlier)
                found.push_back(row.layer + "/" + row.folder + "/ may include " + name +
                                ", which is no folder listed before it in the folder table");
        }
    }
    for (const auto& library : libraries) {
        if (!fs::is_directory(root / library)) continue;
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(root / library))
            if (entry.is_directory()) folders.insert(entry.path().filename().string());
        for (const auto& folder : folders)
            if (!table.row(library, folder))
                found.push_back(library + "/" + folder + "/ has no row in ARCHITECTURE.md's folder table");
    }
    for (const auto& layer : layers)
        for (const auto& include : includesOf(root, layer)) {
            auto where = include.file + ":" + std::to_string(include.line) + " includes " + include.header + ": ";
            auto target = layerOf(include.header);
            if (!target) continue;
            if (rank(*target) > rank(layer)) {
                found.push_back(where + layer + "/ includes nothing of " + *target + "/, a layer above it");
                continue;
            }
            auto from = folderOf(include.file, layer);
            auto to = folderOf(include.header, layer);
            if (*target != layer || !from || !to || *from == *to) continue;
            auto row = table.row(layer, *from);
            if (!row || !table.row(layer, *to)) continue;  // told above: a folder without a row
            if (std::find(row->mayInclude.begin(), row->mayInclude.end(), *to) == row->mayInclude.end())
                found.push_back(where + layer + "/" + *from + "/ may include " + allowed(*row));
        }
    return found;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

FolderTable folderTable(const fs::path& root) {
    std::ifstream architecture(root / "ARCHITECTURE.md");
    return folderTable(architecture);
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

TEST(FolderOrder, EveryIncludeIsOneTheFolderTableAllows) {
    auto table = folderTable(QM_SOURCE_DIR);
    for (const auto& library : libraries)
        ASSERT_GT(std::count_if(table.rows.begin(), table.rows.end(),
                                [&](const FolderRow& row) { return row.layer == library; }),
                  5)
            << "ARCHITECTURE.md's folder table lists few folders of " << library;
    auto found = breaches(QM_SOURCE_DIR, table);
    EXPECT_TRUE(found.empty()) << "includes the folder table or the layers do not allow:" << described(found);
}

TEST(FolderOrder, AnIncludeTheTableDoesNotAllowIsNamed) {
    // Low, Middle and High in that order; High uses Low alone, so its include of Middle is refused
    // although the folders would still form one order.
    const std::string architecture = "# Architecture\n\n| Folder | May include | Holds |\n|---|---|---|\n"
                                     "| `PennoakCore/Low/` | nothing of its layer | the lowest |\n"
                                     "| `PennoakCore/Middle/` | `Low` | between |\n"
                                     "| `PennoakCore/High/` | `Low` | the highest |\n"
                                     "| `QuillmarshCore/Top/` | nothing of its layer | above the service |\n\n"
                                     "One source file per feature.\n";
    auto base = [&](const fs::path& root) {
        write(root / "ARCHITECTURE.md", architecture);
        write(root / "Platform/Base.h", "#pragma once\n#include <vector>\n#include \"Platform/Other.h\"\n");
        write(root / "PennoakCore/Low/A.h", "#pragma once\n#include \"Platform/Base.h\"\n");
        write(root / "PennoakCore/Middle/M.h", "#include \"PennoakCore/Low/A.h\"\n");
        write(root / "PennoakCore/High/B.h", "#include \"PennoakCore/Low/A.h\"\n#include \"B2.h\"\n");
        write(root / "PennoakCore/High/B2.h", "#pragma once\n");
        write(root / "QuillmarshCore/Top/C.cpp", "#include \"PennoakCore/High/B.h\"\n#include \"Platform/Base.h\"\n");
        write(root / "QuillmarshHost/main.cpp", "#include \"QuillmarshCore/Top/C.h\"\n");
    };
    {
        TestSupport::TempDir root;
        base(root.path());
        EXPECT_EQ(breaches(root.path(), folderTable(root.path())), std::vector<std::string>{});
    }

    struct Case {
        std::string_view name;
        std::string file;
        std::string text;
        std::string breach;  // empty: none
    };
    const Case cases[] = {
        {"a folder of a later row", "PennoakCore/Low/A.cpp",
         "#include \"PennoakCore/Low/A.h\"\n#include \"PennoakCore/High/B.h\"\n",
         "PennoakCore/Low/A.cpp:2 includes PennoakCore/High/B.h: PennoakCore/Low/ may include nothing of its layer"},
        {"an earlier row the row does not name", "PennoakCore/High/B.cpp",
         "\n\n  #  include \"PennoakCore/Middle/M.h\"\n",
         "PennoakCore/High/B.cpp:3 includes PennoakCore/Middle/M.h: PennoakCore/High/ may include only Low"},
        {"a path beside the file", "PennoakCore/Low/D.h", "#include \"../High/B.h\"\n",
         "PennoakCore/Low/D.h:1 includes PennoakCore/High/B.h: PennoakCore/Low/ may include nothing of its layer"},
        {"angle brackets", "PennoakCore/Low/D.h", "#include <PennoakCore/Middle/M.h>\n",
         "PennoakCore/Low/D.h:1 includes PennoakCore/Middle/M.h: PennoakCore/Low/ may include nothing of its layer"},
        {"Platform reaching up", "Platform/Other.h", "#include \"PennoakCore/Low/A.h\"\n",
         "Platform/Other.h:1 includes PennoakCore/Low/A.h: Platform/ includes nothing of PennoakCore/, a layer above "
         "it"},
        {"the service reaching the workbench", "PennoakCore/Middle/N.cpp", "#include \"QuillmarshCore/Top/C.h\"\n",
         "PennoakCore/Middle/N.cpp:1 includes QuillmarshCore/Top/C.h: PennoakCore/ includes nothing of "
         "QuillmarshCore/, a layer above it"},
        {"a folder without a row", "PennoakCore/Stray/S.h", "#pragma once\n",
         "PennoakCore/Stray/ has no row in ARCHITECTURE.md's folder table"},
        {"a commented-out include", "PennoakCore/Low/A.cpp", "// #include \"PennoakCore/High/B.h\"\n", ""},
        {"the same folder", "PennoakCore/High/B.cpp", "#include \"PennoakCore/High/B.h\"\n", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir root;
        base(root.path());
        write(root.path() / row.file, row.text);
        auto expected = row.breach.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.breach};
        EXPECT_EQ(breaches(root.path(), folderTable(root.path())), expected);
    }
}

TEST(FolderOrder, ATableThatIsNoOrderFromTheBottomIsRefused) {
    auto breachesOf = [](const std::string& rows) {
        std::istringstream architecture("| Folder | May include | Holds |\n|---|---|---|\n" + rows +
                                        "\nAfter the table.\n");
        TestSupport::TempDir root;
        return breaches(root.path(), folderTable(architecture));
    };
    EXPECT_EQ(breachesOf("| `PennoakCore/Low/` | nothing of its layer | a |\n| `PennoakCore/High/` | `Low` | b |"),
              std::vector<std::string>{});
    EXPECT_EQ(breachesOf("| `PennoakCore/Low/` | `High` | a |\n| `PennoakCore/High/` | `Low` | b |"),
              std::vector<std::string>{
                  "PennoakCore/Low/ may include High, which is no folder listed before it in the folder table"});
    EXPECT_EQ(breachesOf("| `PennoakCore/Low/` | nothing of its layer | a |\n| `QuillmarshCore/High/` | `Low` | b |"),
              std::vector<std::string>{
                  "QuillmarshCore/High/ may include Low, which is no folder listed before it in the folder table"});
    EXPECT_EQ(breachesOf("| `PennoakCore/Low/` | whatever it likes | a |"),
              std::vector<std::string>{"PennoakCore/Low/ may include \"whatever it likes\": neither folders in "
                                       "backticks nor \"nothing of its layer\""});
    EXPECT_EQ(
        breachesOf("| `Platform/Low/` | nothing of its layer | a |"),
        std::vector<std::string>{
            "the folder table's row \"| `Platform/Low/` | nothing of its layer | a |\" names no folder of a library"});
}
