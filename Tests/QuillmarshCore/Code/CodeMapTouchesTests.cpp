/*
 * Checks CodeMapTouches, which finds a working tree's map folder, works out the prefix of a folder
 * within a root, and reports which map nodes claim the changed files of a CodeChangeList, with
 * their risk. read ties these together through a load callback, so tests can count or replace
 * loads.
 */
#include "QuillmarshCore/Code/CodeMapTouches.h"

#include "QuillmarshCore/Map/MapFixtures.h"
#include "QuillmarshCore/Map/MapLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace MapFixtures;

// An untracked change is made as added, any other as modified.
CodeChange mapChange(const std::string& path, bool untracked = false) {
    CodeChange made;
    made.path = path;
    made.status = untracked ? CodeChange::Status::added : CodeChange::Status::modified;
    made.untracked = untracked;
    return made;
}

MapNode claiming(const std::string& id, std::vector<std::string> paths, std::vector<MapRisk> risks = {}) {
    auto made = node(id);
    made.paths = std::move(paths);
    made.risks = std::move(risks);
    return made;
}

// Two nodes overlap on web/app.js, with a watch risk on web and a high one on app; docs claims
// nothing under web.
LoadedMap webMap() {
    return mapOf(manifest("Shop"), {claiming("web", {"web/**"}, {{std::nullopt, MapRiskLevel::watch, "w"}}),
                                    claiming("app", {"web/app.js"}, {{std::nullopt, MapRiskLevel::high, "h"}}),
                                    claiming("docs", {"docs/**"})});
}

CodeChangeList listAt(const std::filesystem::path& root, std::vector<CodeChange> files) {
    return CodeChangeList("topic", "main", "abc123", root, std::move(files));
}

TEST(CodeMapTouches, FindsOnlyAMapFolder) {
    TestSupport::TempDir dir;
    int loads = 0;
    auto load = [&](const std::filesystem::path&) {
        ++loads;
        return webMap();
    };
    auto list = listAt(dir.path(), {mapChange("web/index.js")});
    EXPECT_EQ(CodeMapTouches::mapFolder(dir.path()), std::nullopt);
    // Without a map folder, read gives nullopt.
    EXPECT_EQ(CodeMapTouches::read(list, dir.path(), load), std::nullopt);

    // A file where the folder should be is not taken for the map.
    TestSupport::writeFile(dir / ".pennoak/map", "not a folder");
    EXPECT_EQ(CodeMapTouches::mapFolder(dir.path()), std::nullopt);
    EXPECT_EQ(CodeMapTouches::read(list, dir.path(), load), std::nullopt);
    // load ran in neither case.
    EXPECT_EQ(loads, 0);

    std::filesystem::remove(dir / ".pennoak/map");
    std::filesystem::create_directories(dir / ".pennoak/map");
    EXPECT_EQ(CodeMapTouches::mapFolder(dir.path()), dir / ".pennoak/map");
    std::filesystem::path asked;
    // The loader is called with the map folder; a map with neither manifest nor nodes counts as no
    // map.
    auto empty = CodeMapTouches::read(list, dir.path(), [&](const std::filesystem::path& folder) {
        asked = folder;
        return LoadedMap();
    });
    EXPECT_EQ(empty, std::nullopt);  // neither manifest nor nodes
    EXPECT_EQ(asked, dir / ".pennoak/map");
    EXPECT_NE(CodeMapTouches::read(list, dir.path(), load), std::nullopt);
}

// The folder and the root cannot trade places in a call, nor come as bare paths.
template <class Of, class In>
concept PrefixTakes = requires(const Of& of, const In& in) { CodeMapTouches::prefix(of, in); };
static_assert(PrefixTakes<CodeMapTouches::Folder, CodeMapTouches::Root>);
static_assert(!PrefixTakes<CodeMapTouches::Root, CodeMapTouches::Folder>);
static_assert(!PrefixTakes<std::filesystem::path, std::filesystem::path>);

TEST(CodeMapTouches, PrefixOfAFolderInsideTheRoot) {
    TestSupport::TempDir dir;
    auto root = dir / "r";
    std::filesystem::create_directories(root / "web" / "deep");
    std::filesystem::create_directories(dir / "s");
    std::filesystem::create_directory_symlink(root / "web", dir / "into-web");
    std::filesystem::create_directory_symlink(root, dir / "root-link");
    struct Case {
        const char* name;
        std::filesystem::path of;
        std::filesystem::path in;
        std::string prefix;
    };
    // Each case gives a folder, a root and the prefix expected: the folder's path under the root
    // with a trailing slash, or empty when it is the root itself or outside it. Paths compare by
    // whole components, so /rr isn't under /r; dots are folded and links on either side are
    // followed.
    const Case cases[] = {
        {"the root itself", "/r", "/r", ""},
        {"a folder", "/r/web", "/r", "web/"},
        {"a root with a trailing slash", "/r/web", "/r/", "web/"},
        {"outside", "/s", "/r", ""},
        {"a name that merely starts like the root", "/rr/web", "/r", ""},
        {"dots", "/r/web/../web/./deep", "/r", "web/deep/"},
        {"a link into the root", dir / "into-web", root, "web/"},
        {"a root reached through a link", root / "web", dir / "root-link", "web/"},
        {"a real folder outside", dir / "s", root, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeMapTouches::prefix(CodeMapTouches::Folder(c.of), CodeMapTouches::Root(c.in)), c.prefix);
    }
}

TEST(CodeMapTouches, LooksUpUntrackedPathsBehindThePrefixAndKeysThemAsListed) {
    auto list = listAt("/r", {mapChange("app.js", true), mapChange("web/index.js"), mapChange("README.md")});
    // web/ is put in front of the untracked app.js, so web/app.js is claimed by app and web, while
    // the tracked web/index.js is looked up as it stands. Each touch counts the listed files it
    // claims: app 1, web 2. Claims are keyed by the listed path, and README.md, which no node
    // claims, is left out.
    auto touches = CodeMapTouches::touches(list, webMap(), "web/");
    EXPECT_EQ(touches.nodes, (std::vector<MapTouch>{{"app", "app", 1, MapRiskLevel::high}, {"web", "web", 2, MapRiskLevel::watch}}));
    EXPECT_EQ(touches.claims, (std::map<std::string, std::vector<std::string>>{{"app.js", {"app", "web"}}, {"web/index.js", {"web"}}}));

    // Without the prefix the untracked file is read from the root, where no node claims it.
    auto fromRoot = CodeMapTouches::touches(list, webMap(), "");
    EXPECT_EQ(fromRoot.claims, (std::map<std::string, std::vector<std::string>>{{"web/index.js", {"web"}}}));
    // A list that no node claims gives an empty result.
    EXPECT_TRUE(CodeMapTouches::touches(listAt("/r", {mapChange("src/main.c")}), webMap(), "").isEmpty());
}

TEST(CodeMapTouches, ReadsTheMapOfAWorkingTreeFromAFolderInside) {
    TestSupport::TempDir dir;
    auto map = webMap();
    auto folder = dir / ".pennoak/map";
    // The map is written as the JSON files MapLoader reads, under dir/.pennoak/map.
    TestSupport::writeFile(folder / "map.json", map.manifest->toMapJSON().pretty());
    for (const auto& [id, node] : map.nodes) TestSupport::writeFile(folder / "nodes" / (id + ".json"), node.toMapJSON().pretty());
    std::filesystem::create_directories(dir / "web");

    auto list = listAt(dir.path(), {mapChange("app.js", true), mapChange("docs/guide.md")});
    // The folder passed is web, so the untracked app.js is read as web/app.js, while the map comes
    // from the worktree's .pennoak/map.
    auto touches = CodeMapTouches::read(list, dir / "web", [](const std::filesystem::path& at) { return MapLoader::load(at); });
    ASSERT_TRUE(touches);
    EXPECT_EQ(touches->claims, (std::map<std::string, std::vector<std::string>>{{"app.js", {"app", "web"}}, {"docs/guide.md", {"docs"}}}));
    // app, web and docs each claim a file.
    EXPECT_EQ(touches->nodes.size(), 3u);
}

}
